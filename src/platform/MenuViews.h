#pragma once
// The menu model (MenuItem.h) shown with Qt: as a menu bar inside a window,
// as a pop-up menu of all menus, and as shortcut keys of a window.
//
// Every view is filled from the model when it opens, after the menu update
// (enabled states, check marks and texts as the program's enabling events set
// them), so views never go stale. Choosing an entry calls chooseMenuItem; a
// shortcut calls activateShortcut, which runs the menu update first. The
// views show the shortcut keys only as text; the keys themselves are the
// window's shortcut actions (installMenuShortcuts), so each key is bound once
// per window however many views show it.

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace platform {

class MenuItem;

/// A text typed by the user (a note's title, a colour's name) as a menu
/// shows it: whole, or when very long its start and end around "…".
QString ShownInMenu(const QString& typed);

/// The text a view shows for an item: mnemonic "&" kept in the fixed menus,
/// shown as typed for literal items (a very long one shortened in the middle),
/// and the shortcut after a tab.
QString MenuViewText(const MenuItem& item);

/// A QMenu showing one menu of the model, filled afresh each time it opens.
/// With `runsUpdate` the menu update runs first (a menu opened on its own:
/// from a menu bar or as the root of a pop-up); its submenus leave it out.
class MenuView : public QMenu {
    Q_OBJECT
public:
    MenuView(std::shared_ptr<MenuItem> menu, bool runsUpdate, QWidget* parent = nullptr);
    MenuItem* menu() const { return m_menu.lock().get(); }
    /// Fills the view from the model now.
    void refill();

private:
    std::weak_ptr<MenuItem> m_menu;
    bool m_runsUpdate;
};

/// A menu bar showing the menus of the model's bar (always in the window,
/// never the desktop's global menu). Menu titles are always reachable.
///
/// The bar takes the keyboard focus while the user walks it with the keys
/// (and for a moment as it goes from one menu to the next); its menus then
/// act on the control that had the focus before, focusBefore().
class MenuBarView : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBarView(std::shared_ptr<MenuItem> bar, QWidget* parent = nullptr);
    ~MenuBarView() override;
    /// The control of the bar's window that had the keyboard focus last,
    /// the bar itself left out; nullptr when none had it.
    QWidget* focusBefore() const { return m_focusBefore; }

private:
    QPointer<QWidget> m_focusBefore;
    QMetaObject::Connection m_focusWatch;
};

/// A pop-up menu whose entries are the bar's menus as submenus.
class AllMenusView : public QMenu {
    Q_OBJECT
public:
    explicit AllMenusView(std::shared_ptr<MenuItem> bar, QWidget* parent = nullptr);
    void refill();

private:
    std::weak_ptr<MenuItem> m_bar;
};

/// The items of a menu bar that have a shortcut, gathered by one walk over
/// the bar, so that the shortcut actions of any number of windows are made
/// without walking the menus again: the Notes and Window menus may hold
/// thousands of entries, none of them with a shortcut. The items with a
/// shortcut are those the bar is built with; an item given one later is not
/// among them.
class MenuShortcuts {
public:
    explicit MenuShortcuts(MenuItem& bar);
    /// Adds to a window one shortcut action for each of the items; pressing
    /// the keys while the window is active acts on the item.
    void install(QWidget* window) const;

private:
    struct Shortcut {
        std::weak_ptr<MenuItem> item;
        QKeySequence keys;
        QString name;
    };
    void gather(MenuItem& menu);

    std::vector<Shortcut> m_shortcuts;  ///< depth first, as the menus list them
};

/// Adds to a window one shortcut action for each item of the bar that has a
/// shortcut (MenuShortcuts, gathered now).
void installMenuShortcuts(QWidget* window, const std::shared_ptr<MenuItem>& bar);

}  // namespace platform
