#pragma once
// The note-file reader's window half: opening a note file in a note window of
// its stored kind, restored as it was saved (title, colour, size, place,
// splitter, selection, scroll positions), entered in the Window menu and
// linked with its Notes-menu entry.

#include "model/NoteFile.h"
#include "platform/FolderItem.h"

#include <memory>

class NoteWindowClass;
class QuillpadFileMenuItemClass;

namespace XMLmodule {

/// Opens a note file. Without an entry, a file the note-file list holds is
/// opened through its entry (which brings an open note's window to the front
/// instead of making a second window); otherwise the note opens in a new
/// window and the file is entered in the note-file list. Nothing happens for
/// no file or a file that does not exist. A file that is not well-formed XML
/// and other failures while the note opens are shown in a message box. The
/// new window, or none.
NoteWindowClass* LoadQuillpad(const platform::FolderItem& file,
                              const std::shared_ptr<QuillpadFileMenuItemClass>& entry);

}  // namespace XMLmodule

namespace commands {

/// Saved values a window cannot take, brought into range: sizes of 0 or
/// below become the kind's new-window size, smaller ones its least size
/// (a shaded colour note keeps its height of 15), places far off every screen
/// come back near them, and a splitter outside the window is put inside it.
/// Values in range stay as they are.
XMLmodule::SavedWindowState SaneWindowState(XMLmodule::SavedWindowState state, model::NoteWindowKind kind);

/// Shows a note read from a file in a new window of its kind (the restoration
/// of a note window) and links it with the file's entry, or enters the file in
/// the note-file list when no entry is given. When a step fails, the
/// half-built window goes without a trace and the failure passes on.
NoteWindowClass* RestoreNoteWindow(const XMLmodule::NoteFileContent& content,
                                   const platform::FolderItem& file,
                                   const std::shared_ptr<QuillpadFileMenuItemClass>& entry);

}  // namespace commands
