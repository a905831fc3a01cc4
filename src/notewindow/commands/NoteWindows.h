#pragma once
// Making note windows and their Window-menu entries: the steps every creator
// of a note window shares (a new note, a note read from its file, a change of
// window kind, an imported text).

#include "model/NoteFile.h"

#include <QString>

#include <vector>

class NoteWindowClass;

namespace platform {
class MenuItem;
}

namespace commands {

/// A new note window of the kind, opened and visible at the place and size
/// its kind gives a new window. It deletes itself when it closes.
NoteWindowClass* MakeNoteWindow(model::NoteWindowKind kind);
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

}  // namespace commands
