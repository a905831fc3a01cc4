#pragma once
// The note-file writer's window half: what a note window adds to the writing
// of its note. It collects the window's state, commits a cell that is being
// edited, writes the file and then does the bookkeeping of a first save: a
// note titled "Untitled" takes the file's name as its title, and a window
// that has no Notes-menu entry yet gets one.

#include "platform/FileWay.h"
#include "platform/FolderItem.h"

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
/// another open note window has as its own is refused with a message. The
/// modified mark is left to the caller. The note's own file, when it has
/// become a symbolic link since the note was opened or last saved, or when a
/// folder on the way to it leads elsewhere now, is refused with a message
/// (commands::RefuseChangedOwnFile), before anything is written and again
/// right before the written file takes the old one's place. Throws
/// platform::NilObjectException when there is no list, or when a new file is
/// needed and the default save folder cannot be found.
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
/// Why a note is not written into its file's folder, which is not the folder
/// the note came from: what changed on the way, naming the folder's whole path.
QString WayChangedReason(const platform::WayChange& change);
/// Why the file, when it is the window's own note file, is not to be written
/// now: a folder on the way to it leads elsewhere than when the note was
/// opened or last saved (moved, removed, replaced by a symbolic link or by
/// another folder, a link re-pointed), or the file itself has become a
/// symbolic link or its link leads elsewhere. Writing would put the note into
/// another folder or file. Nothing when it may be written: a note opened
/// through links saves through them while they lead where they did.
std::optional<QString> OwnFileChangedReason(const platform::FolderItem& file, const NoteWindowClass& window);
/// True, after a write-failure message with that reason, when
/// OwnFileChangedReason gives one.
bool RefuseChangedOwnFile(const platform::FolderItem& file, const NoteWindowClass& window);

}  // namespace commands
