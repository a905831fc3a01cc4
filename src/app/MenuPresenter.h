#pragma once
// Where the program's menus show on this desktop: a menu bar in every
// standard and metal note window, a pop-up of all menus from the menu glyph at
// the right end of a colour note's header, and the menu of a tray icon where
// the desktop has a tray, else a small "Quillpads" window shown while no note
// window is open. Every note window gets the menus' shortcut keys.

#include "platform/MenuViews.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QSystemTrayIcon;

namespace platform {
class MenuItem;
class Window;
}  // namespace platform

namespace app {

/// The small window that carries the menus while no note window is open on a
/// desktop without a tray. Closing it quits the program.
class SmallMenuWindow : public QWidget {
    Q_OBJECT
public:
    explicit SmallMenuWindow(const std::shared_ptr<platform::MenuItem>& bar);

protected:
    void closeEvent(QCloseEvent* event) override;
};

class MenuPresenter : public QObject {
    Q_OBJECT
public:
    /// Shows the bar's menus; with useTray, in a tray icon when the desktop
    /// has a tray. The tray or the small window is set up once start-up has
    /// run: asking the desktop for its tray goes over the session bus, which
    /// must not hold up the first window.
    explicit MenuPresenter(std::shared_ptr<platform::MenuItem> bar, bool useTray = true);
    ~MenuPresenter() override;

    /// Gives a window the menus (note windows only).
    void dress(platform::Window* window);
    /// The small window (none while a tray icon carries the menus, and none
    /// before it was first wanted: it is made when no note is open).
    SmallMenuWindow* smallWindow() const { return m_small.get(); }
    bool usesTray() const { return m_tray != nullptr; }
    /// While suspended (the program quits) the small window stays hidden.
    void setSuspended(bool suspended);
    /// Shows the small window exactly while no note window is open.
    void updateSmallWindow();

private:
    /// Puts the menus in the tray where one exists (once, after start-up).
    void setUpTray();

    std::shared_ptr<platform::MenuItem> m_bar;
    /// The bar's shortcuts, gathered once for every note window it dresses.
    platform::MenuShortcuts m_shortcuts;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<platform::AllMenusView> m_trayMenu;
    std::unique_ptr<SmallMenuWindow> m_small;
    bool m_useTray = true;
    bool m_trayChecked = false;  ///< setUpTray has run
    bool m_suspended = false;
    bool m_updateQueued = false;
};

}  // namespace app
