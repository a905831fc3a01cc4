#pragma once
// What the output code needs of the application shell, which is built on top
// of it: making a note window the way the shell makes every note window, the
// note window's Window-menu entry, and the folder of old note files. The
// application installs its hooks at start-up (setShellHooks); a hook that is
// not installed falls back to the plain behaviour described with it, which
// is also what tests get unless they install their own.

#include "model/NoteFile.h"
#include "platform/FolderItem.h"

#include <functional>

class NoteWindowClass;

namespace output {

struct ShellHooks {
    /// Makes a new, not yet shown note window of the kind, set up as every
    /// note window of the program (its menus and handlers). The window
    /// deletes itself when it closes. Not installed: the window class of the
    /// kind is made directly.
    std::function<NoteWindowClass*(model::NoteWindowKind kind)> MakeNoteWindow;
    /// Gives a note window its Window-menu entry (`MyMenu`), whose text is
    /// the window's title, at the end of the Window menu. Not installed: none.
    std::function<void(NoteWindowClass& window)> AddWindowMenuEntry;
    /// The folder of old note files (`GlobalModule.SaveFileLocation`). Not
    /// installed: "QuillpadsFiles" in the preferences folder.
    std::function<platform::FolderItem()> SaveFileLocation;
};

/// The hooks in force.
const ShellHooks& shellHooks();
/// Installs hooks; returns the ones they replace.
ShellHooks setShellHooks(ShellHooks hooks);

/// A new note window of the kind through the installed hook, or made directly.
NoteWindowClass* MakeNoteWindow(model::NoteWindowKind kind);
/// Adds the window's Window-menu entry through the installed hook.
void AddWindowMenuEntry(NoteWindowClass& window);
/// The folder of old note files.
platform::FolderItem SaveFileLocation();

/// The number of the folder's items, files and folders alike, whose name does
/// not begin with "."; 0 for a folder that holds none or does not exist.
int CountDataFiles(const platform::FolderItem& folder);

}  // namespace output
