#include "platform/ReportedWrite.h"

#include "platform/Dialogs.h"
#include "platform/Text.h"

#include <QFileInfo>

namespace platform {

QString WriteFailureMessage(const FolderItem& file, const QString& reason, bool fileExisted)
{
    // Only a file that was there has contents to keep: a note saved for the
    // first time has none, and the user must not look for a file that was
    // never made.
    const QString outcome = fileExisted ? QStringLiteral("Its previous contents were left unchanged.")
                                        : QStringLiteral("The file was not made: nothing was written.");
    return QStringLiteral("The file \"") + file.shownPath() + QStringLiteral("\" could not be written.") +
        kLineEnding + kLineEnding + reason + kLineEnding + kLineEnding + outcome;
}

bool HoldsFileContents(const FolderItem& file)
{
    return !file.isNull() && QFileInfo(file.absolutePath()).isFile();
}

bool WriteFileOrReport(const FolderItem& file, const QByteArray& data, QWidget* parent)
{
    const bool existed = HoldsFileContents(file);
    if (const auto failure = file.writeAllAtomically(data)) {
        dialogs().message(parent, WriteFailureMessage(file, *failure, existed));
        return false;
    }
    return true;
}

}  // namespace platform
