#pragma once
// What the note window's commands need of the layers built above them: the
// change of window kind of the application shell, and the export, printing
// and completed-items drawer of the output layer. The application installs
// the hooks at start-up (setHooks). A hook that is not installed means the
// service is not available: the menu enabling leaves its item disabled, and
// the command does nothing.

#include <QString>

#include <functional>
#include <memory>

class NoteWindowClass;
class ToDoListClass;

namespace frame {
class CompletedItemsDrawer;
}

namespace commands {

/// GlobalModule of the application shell.
struct GlobalModuleHooks {
    /// GlobalModule.ChangeWindowType(window, newType): replaces the window by
    /// one of the kind named "ColorWindow", "NormalWindow" or "MetalWindow".
    std::function<void(NoteWindowClass& window, const QString& newType)> ChangeWindowType;
};

/// ExportModule of the output layer: each asks for a file and writes the note
/// in its format, leaving out completed items when hideCompleted.
struct ExportModuleHooks {
    std::function<void(ToDoListClass& list, bool hideCompleted)> SaveAsPlainText;
    std::function<void(ToDoListClass& list, bool hideCompleted)> SaveAsHTML;
    std::function<void(ToDoListClass& list, bool hideCompleted)> SaveAsBBcode;
};

/// PrintingModule of the output layer.
struct PrintingModuleHooks {
    /// PrintingModule.PrintNote(list, hideCompleted).
    std::function<void(ToDoListClass& list, bool hideCompleted)> PrintNote;
};

/// CompletedItemsW of the output layer.
struct CompletedItemsHooks {
    /// A new completed-items drawer whose owner field of the window's kind is
    /// set to the window; not yet sized nor shown.
    std::function<std::shared_ptr<frame::CompletedItemsDrawer>(NoteWindowClass& owner)> NewCompletedItemsW;
};

struct Hooks {
    GlobalModuleHooks GlobalModule;
    ExportModuleHooks ExportModule;
    PrintingModuleHooks PrintingModule;
    CompletedItemsHooks CompletedItemsW;
};

/// The hooks in force (none installed: every member empty).
const Hooks& hooks();
/// Installs the hooks; returns the ones they replace.
Hooks setHooks(Hooks replacement);

}  // namespace commands
