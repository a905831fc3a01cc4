#include "app/ServiceWiring.h"

#include "app/NoteWindowMaking.h"
#include "app/ShellHooks.h"
#include "notewindow/commands/CommandHooks.h"
#include "notewindow/commands/NoteCommandHandlers.h"
#include "notewindow/frame/NoteWindowClass.h"

namespace app {

namespace {

/// The note windows' services: the close rules of the commands, drawers of
/// the output layer and the colour editor of the settings layer.
class ShellNoteWindowServices : public commands::NoteCloseServices {
public:
    void ShowCustomColors(QuillpadW& window) override
    {
        if (const auto& show = shellHooks().ShowCustomColors)
            show(window);
    }
};

}  // namespace

void InstallServices()
{
    NoteWindowClass::setHandlersFactory([] { return std::make_unique<commands::NoteCommandHandlers>(); });
    frame::NoteWindowServices::setCurrent(std::make_shared<ShellNoteWindowServices>());

    commands::Hooks commandHooks;
    commandHooks.GlobalModule.ChangeWindowType = [](NoteWindowClass& window, const QString& newType) {
        GlobalModule::ChangeWindowType(window, newType);
    };
    // The output layer: ExportModule.SaveAsPlainText / SaveAsHTML /
    // SaveAsBBcode, PrintingModule.PrintNote and CompletedItemsW
    // (commandHooks.CompletedItemsW.NewCompletedItemsW) are wired here when
    // that layer is in the program.
    commands::setHooks(std::move(commandHooks));

    ShellHooks hooks;
    // The output layer: Import.ImportTextFile, Import.MoveOldFilesToNewLocation
    // and PrintingModule.DoPageSetup; the settings layer: SplashW (ShowSplash,
    // ShowAbout), PrefW, HotKeysW, VersionCheckSocket and ShowCustomColors;
    // the remove-from-menu window: RemoveFromMenuW. Each is wired here when
    // it is in the program.
    setShellHooks(std::move(hooks));
}

}  // namespace app
