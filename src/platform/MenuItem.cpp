#include "platform/MenuItem.h"

#include <QWidget>

#include <vector>

namespace platform {

namespace {
// The menu bar's lookup: the one link to the application's menu bar.
MenuItemLookup& lookupSlot()
{
    static MenuItemLookup lookup;
    return lookup;
}
}  // namespace

MenuItemLookup setMenuItemLookup(MenuItemLookup lookup)
{
    MenuItemLookup previous = std::move(lookupSlot());
    lookupSlot() = std::move(lookup);
    return previous;
}

MenuItem* findMenuItem(const QString& name)
{
    const MenuItemLookup& lookup = lookupSlot();
    return lookup ? lookup(name) : nullptr;
}

bool dispatchMenuCommand(const QString& itemName, QWidget* focus, MenuHandlerHost* application)
{
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        auto* host = dynamic_cast<MenuHandlerHost*>(widget);
        if (host && host->hasMenuHandler(itemName)) {
            host->invokeMenuHandler(itemName);
            return true;
        }
    }
    if (application && application->hasMenuHandler(itemName)) {
        application->invokeMenuHandler(itemName);
        return true;
    }
    return false;
}

void runMenuEnabling(QWidget* focus, MenuHandlerHost* application)
{
    std::vector<MenuHandlerHost*> chain;
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (auto* host = dynamic_cast<MenuHandlerHost*>(widget))
            chain.push_back(host);
    }
    if (application)
        application->enableMenuItems();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->enableMenuItems();
}

}  // namespace platform
