#pragma once
// A program menu bar of just the menus a test needs, in force while the
// fixture lives.

#include "platform/MenuItem.h"

#include <initializer_list>
#include <memory>

namespace qptest {

/// A menu holding one item with its keyboard shortcut (as the menu table
/// writes it, e.g. "Cmd+W").
inline std::shared_ptr<platform::MenuItem> MenuWithItem(const QString& menuName, const QString& menuText,
                                                        const QString& itemName, const QString& itemText,
                                                        const QString& shortcut)
{
    auto menu = std::make_shared<platform::MenuItem>(menuName, menuText);
    auto item = std::make_shared<platform::MenuItem>(itemName, itemText);
    item->KeyboardShortcut = shortcut;
    menu->Append(item);
    return menu;
}

/// The File menu with its Close Window item (Cmd+W).
inline std::shared_ptr<platform::MenuItem> FileMenuWithCloseWindow()
{
    return MenuWithItem(QStringLiteral("FileMenu"), QStringLiteral("File"), QStringLiteral("FileCloseWindow"),
                        QStringLiteral("Close Window"), QStringLiteral("Cmd+W"));
}

/// Installs a menu bar of `menus` and takes it away again.
class ScopedMenuBar {
public:
    explicit ScopedMenuBar(std::initializer_list<std::shared_ptr<platform::MenuItem>> menus)
    {
        auto bar = std::make_shared<platform::MenuItem>();
        for (const auto& menu : menus)
            bar->Append(menu);
        platform::setMenuBar(bar);
    }
    ~ScopedMenuBar() { platform::setMenuBar(nullptr); }
    ScopedMenuBar(const ScopedMenuBar&) = delete;
    ScopedMenuBar& operator=(const ScopedMenuBar&) = delete;
};

}  // namespace qptest
