#pragma once
// The note-file writer's window half: what a note window adds to the writing
// of its note. It collects the window's state, commits a cell that is being
// edited, writes the file and then does the bookkeeping of a first save: a
// note titled "Untitled" takes the file's name as its title, and a window
// that has no Notes-menu entry yet gets one.

#include "platform/files/AtomicFileWriter.h"
#include "platform/Dialogs.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <optional>

class NoteWindowClass;
class ToDoListClass;

namespace XMLmodule {

/// Writes the note and its window's state to the file; with a null file, to
/// a new file in the default save folder named from the note's title. The
/// list is the window's own tree. True when the file was written.
///
/// Nothing changes besides the committed cell edit unless the write
/// succeeded: a failed write is reported and leaves the title, the Window-
/// and Notes-menu entries and the note-file list as they were. A file that
/// another note has as its own is refused with a message
/// (commands::RefuseFileOfAnotherNote). The modified mark is left to the
/// caller.
///
/// The note's own file is written relative to its folder, judged against the
/// record of the file as the note last read or wrote it (platform::
/// AtomicFileWriter): a path that leads into another folder now, or a file
/// that has become a symbolic link, is refused with a message. A file whose
/// contents another program has changed since is replaced only when the user
/// says so (commands::AskToReplaceChangedFile); a quit without questions
/// leaves it as it is and says so. The file is looked at once more right
/// before the written contents take its place. A note whose file would be
/// larger than a note file the program opens (kMaxNoteFileBytes) is not
/// written: that is reported, and the old file is left as it was. Throws
/// platform::NilObjectException when there is no list, or when a new file is
/// needed and the default save folder cannot be found.
bool SaveQuillpad(const platform::FolderItem& file, ToDoListClass* list, NoteWindowClass& window);

}  // namespace XMLmodule

namespace commands {

/// The message that the note was not saved: `why` says why, and what to do.
QString NoteNotSavedMessage(const QString& why);
/// The message refusing to save a note onto the file of another open note.
QString FileOfAnotherNoteMessage(const platform::FolderItem& file);
/// The message refusing a copy of a note onto the file of a closed note on
/// the Notes menu, named by its title there.
QString FileOfListedNoteMessage(const platform::FolderItem& file, const QString& title);
/// The message refusing a copy of a note onto the note's own file: the note
/// was not saved, but nothing is wrong with it.
QString OwnFileCopyMessage(const platform::FolderItem& file);
/// The message refusing a copy of a note onto the file of another open note.
QString CopyOntoAnotherNoteMessage(const platform::FolderItem& file);
/// Why writing the window's note to the file would replace another note
/// (NoteFilesModule::FindNoteOfFile), as a message: another open note's file
/// (FileOfAnotherNoteMessage), or, for a note that has a file of its own (a
/// copy), the file of a closed note on the Notes menu
/// (FileOfListedNoteMessage). Nothing when it would not.
std::optional<QString> SaveRefusal(const platform::FolderItem& file, const NoteWindowClass& window);
/// Why a copy of the window's note may not be written to the file, as a
/// message: the note's own file (OwnFileCopyMessage), another open note's
/// (CopyOntoAnotherNoteMessage), or as SaveRefusal says. Nothing when it
/// may. The save dialog of a copy asks about none of these files whether to
/// replace it: the refusal is the one answer.
std::optional<QString> CopyRefusal(const platform::FolderItem& file, const NoteWindowClass& window);
/// True (after the message that says why) when SaveRefusal refuses the file.
bool RefuseFileOfAnotherNote(const platform::FolderItem& file, const NoteWindowClass& window);

/// True when the file is the window's own note file (its Notes-menu entry's).
bool IsOwnFile(const platform::FolderItem& file, const NoteWindowClass& window);
/// Why a note whose file would take `size` bytes, more than a note file the
/// program opens, is not written.
QString NoteTooLargeReason(qint64 size);
/// The question before a save replaces the note's file, which another program
/// has changed since the note was opened or last saved: Replace or Cancel
/// (the default, and Escape).
platform::Alert ChangedFileAlert(const platform::FolderItem& file, const QString& title);
/// Asks ChangedFileAlert over the note's window; true to replace the file.
bool AskToReplaceChangedFile(const platform::FolderItem& file, NoteWindowClass& window);

}  // namespace commands
