#pragma once
// Writing a whole file and telling the user when it failed.

#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>

#include <optional>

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

// The reasons a write of a note's file judged against the record of the file
// (AtomicFileWriter) was refused, in the words every message about it uses.

/// Why a note is not written to its file, which is a symbolic link now
/// leading to `leadsTo`: the file was none when the note read or wrote it
/// (`ledTo` empty), or its link led to `ledTo` then.
QString FileBecameLinkReason(const QString& leadsTo, const QString& ledTo);
/// Why a note is not written into its file's folder, which is not the folder
/// the note came from: what changed on the way, naming the folder's whole
/// path, and what to do.
QString WayChangedReason(const WayChange& change);
/// Why a write nobody answers (a quit without questions, a repair) leaves a
/// note's file that another program has changed as it is.
QString FileChangedUnattendedReason();
/// Why a write of a note's file, judged against `expected`, was refused, in
/// words: one of the reasons above, or the writer's own.
QString RefusalReason(const WriteRefusal& refusal, const std::optional<FileWay>& expected);

}  // namespace platform
