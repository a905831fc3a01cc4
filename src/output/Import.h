#pragma once
// Notes that come from outside: a plain-text file turned into a new note, and
// the start-up offer to move the note files of the old notes folder into a
// folder the user chooses.

#include "notewindow/commands/NoteFilesModule.h"
#include "platform/files/FolderItem.h"

#include <QString>

#include <memory>
#include <optional>

class NoteWindowClass;
class ToDoListClass;

namespace output {

/// The largest text file the import reads: far more than any list typed as
/// text (some hundred thousand lines). A larger file is refused from its
/// size, unread.
inline constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

/// The text of a file to import, or why it cannot be imported.
struct ImportedText {
    std::optional<QString> text;
    QString problem;  ///< the message shown when there is no text
};
/// Reads a text file whole: UTF-16 behind its byte-order mark, UTF-8 (a
/// byte-order mark dropped) when it is valid UTF-8, else Latin-1. A folder, a
/// pipe or device, a file over kMaxImportBytes, a file holding NUL bytes (NUL
/// characters in UTF-16, or UTF-16 that does not decode exactly) or one that
/// cannot be read gives a problem instead: a message that names the file's
/// path.
ImportedText ReadImportText(const platform::FolderItem& file);

/// The note of a text: one top-level item per non-empty line (lines end at
/// CR LF, CR or LF), numbered 1, 2, 3 ... A line longer than 45 characters
/// with a blank at character 45 or later is named by its beginning up to that
/// blank followed by " ...", with the whole line as its note.
std::shared_ptr<ToDoListClass> NoteFromText(const QString& text);

/// The message of a note-file move that left files behind; empty when every
/// file was moved.
QString MoveProblemsMessage(const platform::FolderItem& oldFolder, const QStringList& notCopied,
                            const QStringList& notRemoved);

}  // namespace output

namespace Import {

/// Makes a new, unsaved note from a text file in a new note window of the
/// kind the preference "WindowType" names (the colour note for any other
/// word), titled with the file's name, with its Window-menu entry, shown in
/// front. A file that cannot be imported is reported and makes no window.
/// Returns the new window, or none.
NoteWindowClass* ImportTextFile(const platform::FolderItem& file);

/// At start-up: while the preference "v3.2Update_CheckToMoveFiles" is on and
/// the old notes folder holds items, offers to copy its note files, named
/// after their titles, into a folder the user chooses, make that folder the
/// default save folder and move the old items to the trash. Returns the note
/// files that were copied, each with its copy, for the note-file list to
/// follow (NoteFilesModule::FollowMovedFiles); none when nothing was moved.
QList<NoteFilesModule::MovedFile> MoveOldFilesToNewLocation();

/// The title stored in a note file; empty for no file, a folder, or a file
/// without one. The file is mended first when it holds characters XML
/// forbids. Throws platform::XmlException for a file that is not well-formed
/// XML and platform::NilObjectException for a file that cannot be read.
QString GetNoteTitle(const platform::FolderItem& file);

}  // namespace Import
