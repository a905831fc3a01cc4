#pragma once
// Menu items as the program's controls and windows see them: an item has a
// name, a text and an enabled state, and is found by its name in the
// application's menu bar. The menu bar itself installs the lookup
// (setMenuItemLookup) when it is built; until then no item is found.
//
// Menu commands are dispatched by item name to the first handler host on the
// way from the focused control up to its window and then the application
// (dispatchMenuCommand): a command that a focused text field handles does not
// also reach its window's handler.

#include <QString>

#include <functional>

class QWidget;

namespace platform {

class MenuItem {
public:
    MenuItem() = default;
    MenuItem(QString name, QString text) : Name(std::move(name)), Text(std::move(text)) { }

    QString Name;
    QString Text;
    bool Enabled = false;
    bool AutoEnable = false;
    bool Checked = false;

    void Enable() { Enabled = true; }
};

/// Finds a menu-bar item by name; nullptr when there is no such item.
using MenuItemLookup = std::function<MenuItem*(const QString& name)>;

/// Installs the lookup of the application's menu bar (nothing: no lookup).
/// Returns the lookup it replaces.
MenuItemLookup setMenuItemLookup(MenuItemLookup lookup);
/// The item of that name in the application's menu bar, or nullptr.
MenuItem* findMenuItem(const QString& name);

/// Something that answers menu commands by item name and takes part in the
/// enabling chain: widgets (controls, windows) and the application.
class MenuHandlerHost {
public:
    virtual ~MenuHandlerHost() = default;
    /// True when a handler for the item is bound here.
    virtual bool hasMenuHandler(const QString& itemName) const = 0;
    /// Runs the bound handler; returns the handler's result.
    virtual bool invokeMenuHandler(const QString& itemName) = 0;
    /// The host's enable-menu-items event.
    virtual void enableMenuItems() { }
};

/// Dispatches a menu command: from `focus` up through its parent widgets
/// (the focused control, then its window), then `application`; the first
/// host that has a handler for the item runs it and ends the dispatch.
/// Returns true when some host handled the command.
bool dispatchMenuCommand(const QString& itemName, QWidget* focus, MenuHandlerHost* application = nullptr);

/// Runs the enabling events along the same way, in reverse order of
/// dispatch: the application, the window, then the focused control.
void runMenuEnabling(QWidget* focus, MenuHandlerHost* application = nullptr);

}  // namespace platform
