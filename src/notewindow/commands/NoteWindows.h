#pragma once
// Making note windows and their Window-menu entries: the steps every creator
// of a note window shares (a new note, a note read from its file, a change of
// window kind, an imported text).

#include "model/NoteFile.h"
#include "notewindow/frame/NewNotePlace.h"
#include "platform/files/FolderItem.h"

#include <QString>

#include <vector>

class NoteWindowClass;

namespace platform {
class MenuItem;
}

namespace commands {

/// A new note window of the kind, opened, at the size its kind gives a new
/// window and at the place of a new note (or, ByCaller, at none: the caller
/// puts it). It deletes itself when it closes.
NoteWindowClass* MakeNoteWindow(model::NoteWindowKind kind,
                                frame::Placing placing = frame::Placing::AsNewNote);
/// The kind of a note window.
model::NoteWindowKind KindOf(const NoteWindowClass& window);

/// The menu "WindowMenu" of the menu bar, or none.
platform::MenuItem* WindowMenu();
/// Gives the window its Window-menu entry: a new ShowWindowClass with the
/// window's title, bound to the window, kept in MyMenu and appended at the
/// end of the Window menu.
void AddWindowMenuEntry(NoteWindowClass& window);

/// Every open note window, front first.
std::vector<NoteWindowClass*> OpenNoteWindows();
/// Whether a note window is open (without a list of them all).
bool AnyNoteWindowOpen();
/// The open note window whose own file `file` is (on the Notes menu or
/// taken off it while the note stayed open), however the path to it is
/// spelled (NoteFilesModule::FindNoteOfFile); none when no open note has it.
NoteWindowClass* OpenNoteOfFile(const platform::FolderItem& file);

}  // namespace commands
