#pragma once
// The handlers of every note window: its editing handlers, and its menu
// commands bound by item name when the window is made, with the enabling of
// those items while the window is the front window.
//
// The application makes every note window's handlers with this class
// (NoteWindowClass::setHandlersFactory) and installs NoteCloseServices, which
// runs the close and quit rules.

#include "notewindow/editing/EditingHandlers.h"
#include "notewindow/frame/NoteWindowServices.h"

namespace commands {

class NoteCommandHandlers : public editing::EditingHandlers {
public:
    /// Binds the window's 23 menu handlers (the Type items of the two other
    /// kinds, not its own).
    void Window_AddMenuHandlers(NoteWindowClass& window) override;
    /// Enables and checks the window's items by the note's state.
    void Window_EnableMenuItems(NoteWindowClass& window) override;
};

/// The note windows' services that the commands provide: the close and quit
/// rules, and new completed-items drawers through the output layer's hook.
class NoteCloseServices : public frame::NoteWindowServices {
public:
    bool CancelClose(NoteWindowClass& window, bool appQuitting) override;
    void Close(NoteWindowClass& window) override;
    bool OpenDrawer(NoteWindowClass& owner) override;
};

}  // namespace commands
