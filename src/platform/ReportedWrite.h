#pragma once
// Writing a whole file and telling the user when it failed.

#include "platform/FolderItem.h"

#include <QByteArray>

class QWidget;

namespace platform {

/// Writes the whole file atomically. When the write fails, the old file is
/// left as it was and the user is told with a message box naming the file and
/// the reason. True when written.
bool WriteFileOrReport(const FolderItem& file, const QByteArray& data, QWidget* parent = nullptr);

/// The text of the message shown by WriteFileOrReport; it says the old
/// contents were kept only when the file existed before the write.
QString WriteFailureMessage(const FolderItem& file, const QString& reason, bool fileExisted = true);
/// Whether a file with contents stands at the item's path (a plain file, or
/// a link to one): what a failed write says it left unchanged. A folder, a
/// pipe or a link to nothing holds no contents of a file.
bool HoldsFileContents(const FolderItem& file);

}  // namespace platform
