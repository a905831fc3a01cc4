#pragma once
// The note-file writer's window half: what a note window adds to the writing
// of its note. It collects the window's state, commits a cell that is being
// edited, writes the file and then does the bookkeeping of a first save: a
// note titled "Untitled" takes the file's name as its title, and a window
// that has no Notes-menu entry yet gets one.

#include "platform/FolderItem.h"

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
/// another open note window has as its own is refused with a message. The
/// modified mark is left to the caller. The note's own file, when it has
/// become a symbolic link since the note was opened or last saved, is refused
/// with a message (commands::RefuseFileBecomeLink). Throws platform::NilObjectException
/// when there is no list, or when a new file is needed and the default save
/// folder cannot be found.
bool SaveQuillpad(const platform::FolderItem& file, ToDoListClass* list, NoteWindowClass& window);

}  // namespace XMLmodule

namespace commands {

/// The message refusing to save a note onto the file of another open note.
QString FileOfAnotherNoteMessage(const platform::FolderItem& file);
/// True (after that message) when the file belongs to another open note window.
bool RefuseFileOfAnotherNote(const platform::FolderItem& file, const NoteWindowClass& window);

/// True when the file is the window's own note file (its Notes-menu entry's).
bool IsOwnFile(const platform::FolderItem& file, const NoteWindowClass& window);
/// Why a note is not written to its file that became a symbolic link.
QString FileBecameLinkReason();
/// True, after a write-failure message with that reason, when the file is the
/// window's own note file and has become a symbolic link (or its link leads
/// elsewhere now) since the note was opened or last saved: writing through it
/// would put the note into whatever file the link leads to. A note opened
/// through a link saves through it while the link leads where it did.
bool RefuseFileBecomeLink(const platform::FolderItem& file, const NoteWindowClass& window);

}  // namespace commands
