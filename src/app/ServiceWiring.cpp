/*
 * Connects the program's layers at start-up. InstallServices fills three hook tables (note-window
 * commands, preferences window, shell) with lambdas that forward to the shell, output and settings
 * modules, and hands each table over once it is filled. It also installs the factory for note
 * windows' command handlers and their services object. ShellNoteWindowServices reaches the colour
 * editor through the shell hooks set at the end of InstallServices.
 */
#include "app/ServiceWiring.h"

#include "app/DeleteFromNotesMenuW.h"
#include "app/NoteWindowMaking.h"
#include "app/ShellHooks.h"
#include "notewindow/commands/CommandHooks.h"
#include "notewindow/commands/NoteCommandHandlers.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "output/CompletedItemsW.h"
#include "output/ExportModule.h"
#include "output/Import.h"
#include "output/PrintingModule.h"
#include "settings/CustomColorW.h"
#include "settings/HotKeysW.h"
#include "settings/PrefW.h"
#include "settings/ShellHooks.h"
#include "settings/SplashW.h"
#include "settings/VersionCheckSocket.h"

namespace app {

namespace {

/// The note windows' services: the close rules of the commands, drawers of
/// the output layer and the colour editor of the settings layer.
class ShellNoteWindowServices : public commands::NoteCloseServices {
public:
    // Does nothing while no ShowCustomColors shell hook is set.
    void ShowCustomColors(QuillpadW& window) override
    {
        // The hook is looked up on each call, not when the services are installed, so the shell
        // hooks set after this object is made still reach it.
        if (const auto& show = shellHooks().ShowCustomColors)
            show(window);
    }
};

}  // namespace

void InstallServices()
{
    // The factory makes a new handlers object on each call, so no two note windows share one.
    NoteWindowClass::setHandlersFactory([] { return std::make_unique<commands::NoteCommandHandlers>(); });
    frame::NoteWindowServices::setCurrent(std::make_shared<ShellNoteWindowServices>());

    // What the note windows' commands ask of the layers above them.
    commands::Hooks commandHooks;
    // The hook returns nothing, so the new window, or null when the kind is unknown or the old
    // window stays open, is dropped here.
    commandHooks.GlobalModule.ChangeWindowType = [](NoteWindowClass& window, const QString& newType) {
        GlobalModule::ChangeWindowType(window, newType);
    };
    commandHooks.ExportModule.SaveAsPlainText = [](ToDoListClass& list, bool hide) {
        ExportModule::SaveAsPlainText(list, hide);
    };
    commandHooks.ExportModule.SaveAsHTML = [](ToDoListClass& list, bool hide) {
        ExportModule::SaveAsHTML(list, hide);
    };
    commandHooks.ExportModule.SaveAsBBcode = [](ToDoListClass& list, bool hide) {
        ExportModule::SaveAsBBcode(list, hide);
    };
    commandHooks.PrintingModule.PrintNote = [](ToDoListClass& list, bool hide) {
        PrintingModule::PrintNote(list, hide);
    };
    // The drawer comes back to the commands layer as the frame's CompletedItemsDrawer, and the
    // owner window is passed through.
    commandHooks.CompletedItemsW.NewCompletedItemsW =
        [](NoteWindowClass& owner) -> std::shared_ptr<frame::CompletedItemsDrawer> {
        return CompletedItemsW::Create(owner);
    };
    commands::setHooks(std::move(commandHooks));

    // What the preferences window asks of the shell.
    settings::ShellHooks settingsHooks;
    settingsHooks.ChangeFontSizes = [] { GlobalModule::ChangeFontSizes(); };
    settings::setShellHooks(std::move(settingsHooks));

    // The services of the output and settings layers the shell's own
    // commands and start-up call.
    ShellHooks hooks;
    hooks.Import.ImportTextFile = [](const platform::FolderItem& file) { Import::ImportTextFile(file); };
    hooks.Import.MoveOldFilesToNewLocation = [] { return Import::MoveOldFilesToNewLocation(); };
    hooks.PrintingModule.DoPageSetup = [] { PrintingModule::DoPageSetup(); };
    hooks.SplashW.ShowSplash = [] { SplashW::ShowSplash(); };
    hooks.SplashW.ShowAbout = [] { SplashW::ShowAbout(); };
    hooks.PrefW = [] { PrefW::_implicitInstance()->Show(); };
    hooks.HotKeysW = [] { HotKeysW::_implicitInstance()->Show(); };
    hooks.VersionCheckSocket = [](bool userInitiated) { VersionCheckSocket::Start(userInitiated); };
    // This is the hook that ShellNoteWindowServices::ShowCustomColors calls for a colour note
    // window.
    hooks.ShowCustomColors = [](QuillpadW& window) { CustomColorW::EditWithin(&window); };
    hooks.RemoveFromMenuW = [] { DeleteFromNotesMenuW::Instance(); };
    setShellHooks(std::move(hooks));
}

}  // namespace app
