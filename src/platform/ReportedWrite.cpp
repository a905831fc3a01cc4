#include "platform/ReportedWrite.h"

#include "platform/Dialogs.h"
#include "platform/Text.h"

namespace platform {

QString WriteFailureMessage(const FolderItem& file, const QString& reason)
{
    return QStringLiteral("The file \"") + file.name() + QStringLiteral("\" could not be written.") +
        kLineEnding + kLineEnding + reason + kLineEnding + kLineEnding +
        QStringLiteral("Its previous contents were left unchanged.");
}

bool WriteFileOrReport(const FolderItem& file, const QByteArray& data, QWidget* parent)
{
    if (const auto failure = file.writeAllAtomically(data)) {
        dialogs().message(parent, WriteFailureMessage(file, *failure));
        return false;
    }
    return true;
}

}  // namespace platform
