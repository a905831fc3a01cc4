#pragma once
// The services that the application shell calls in other layers, and one of
// its own: of the output layer, the import of a text file, the move of old
// note files at start-up and page set-up; of the settings layer, the about
// box and splash, the preferences window, the hot-key list, the version
// check and the colour editor; and the shell's remove-from-menu window. Each
// is a hook named after the operation it stands for; the wiring in
// ServiceWiring.cpp installs what is built. A hook that is not installed
// leaves its menu item disabled and its start-up step out.

#include "notewindow/commands/NoteFilesModule.h"
#include "platform/files/FolderItem.h"

#include <functional>

class QuillpadW;

namespace app {

/// Import (output layer).
struct ImportHooks {
    /// Import.ImportTextFile(file): a new note from a text file, one
    /// top-level item per non-empty line, in a new shown window with its
    /// Window-menu entry.
    std::function<void(const platform::FolderItem& file)> ImportTextFile;
    /// Import.MoveOldFilesToNewLocation(): at start-up, offers to move the
    /// note files of GlobalModule::SaveFileLocation to a folder the user
    /// chooses (when "v3.2Update_CheckToMoveFiles" is on). Gives the note
    /// files it moved, each with its new place.
    std::function<QList<NoteFilesModule::MovedFile>()> MoveOldFilesToNewLocation;
};

/// PrintingModule (output layer).
struct PrintingModuleHooks {
    /// PrintingModule.DoPageSetup(): the page set-up dialog, seeded with and
    /// stored into the preference "PrinterSetup".
    std::function<void()> DoPageSetup;
};

/// SplashW, the about box (settings layer).
struct SplashWHooks {
    /// At start-up: the one about box, made when none exists (its timer
    /// closes it after 2000 ms), shown and painted at once.
    std::function<void()> ShowSplash;
    /// The About command: the one about box with its timer "Timer1" off, shown.
    std::function<void()> ShowAbout;
};

struct ShellHooks {
    ImportHooks Import;
    PrintingModuleHooks PrintingModule;
    SplashWHooks SplashW;
    /// PrefW: shows the one preferences window (settings layer).
    std::function<void()> PrefW;
    /// HotKeysW: shows the one hot-key list window (settings layer).
    std::function<void()> HotKeysW;
    /// VersionCheckSocket: a new version check sends its request and lives
    /// until its answer has been handled; userInitiated also reports an
    /// up-to-date program and connection errors (settings layer).
    std::function<void(bool userInitiated)> VersionCheckSocket;
    /// The colour-list editor, shown modally within a colour note (settings layer).
    std::function<void(QuillpadW& window)> ShowCustomColors;
    /// RemoveFromMenuW: shows the one remove-from-menu window
    /// (DeleteFromNotesMenuW) of the application shell.
    std::function<void()> RemoveFromMenuW;
};

/// The hooks in force (none installed: every member empty).
const ShellHooks& shellHooks();
/// Installs the hooks; returns the ones they replace.
ShellHooks setShellHooks(ShellHooks replacement);

}  // namespace app
