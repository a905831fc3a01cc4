#include "app/MenuPresenter.h"

#include "app/App.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "platform/MenuItem.h"
#include "platform/MenuViews.h"
#include "platform/ProgramIcon.h"
#include "platform/WindowList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

/// F10 opens the first menu of the window's menu bar, as on the other
/// desktops' menu bars.
void openMenuBarOnF10(QWidget* window, QMenuBar* menuBar)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F10), window);
    QObject::connect(key, &QShortcut::activated, menuBar, [menuBar] {
        if (!menuBar->actions().isEmpty())
            menuBar->setActiveAction(menuBar->actions().constFirst());
    });
}

}  // namespace

// ---------------------------------------------------------------- SmallMenuWindow

SmallMenuWindow::SmallMenuWindow(const std::shared_ptr<platform::MenuItem>& bar)
{
    setWindowTitle(QStringLiteral("Quillpads"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menuBar = new platform::MenuBarView(bar, this);
    layout->setMenuBar(menuBar);
    openMenuBarOnF10(this, menuBar);
    auto* hint =
        new QLabel(QStringLiteral("No note is open. Choose New Note or Open Note... from the File menu, "
                                  "or a note from the Notes menu."),
                   this);
    hint->setWordWrap(true);
    hint->setMargin(12);
    layout->addWidget(hint);
    platform::installMenuShortcuts(this, bar);
    resize(360, 110);
}

void SmallMenuWindow::closeEvent(QCloseEvent* event)
{
    // The window's close box quits the program; the window itself stays
    // until the quit has gone through.
    event->ignore();
    if (App* app = App::Instance())
        app->Quit();
}

// ---------------------------------------------------------------- MenuPresenter

MenuPresenter::MenuPresenter(std::shared_ptr<platform::MenuItem> bar, bool useTray)
    : m_bar(std::move(bar)), m_shortcuts(*m_bar), m_useTray(useTray)
{
    connect(&platform::windows(), &platform::WindowList::windowOpened, this, &MenuPresenter::dress);
    connect(&platform::windows(), &platform::WindowList::changed, this, [this] {
        if (m_updateQueued)
            return;
        m_updateQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_updateQueued = false;
            updateSmallWindow();
        });
    });
}

void MenuPresenter::setUpTray()
{
    m_trayChecked = true;
    if (m_useTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>(platform::ProgramIcon());
        m_tray->setToolTip(QStringLiteral("Quillpads"));
        m_trayMenu = std::make_unique<platform::AllMenusView>(m_bar);
        m_tray->setContextMenu(m_trayMenu.get());
        // A plain click on the icon brings the notes to the front.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        if (App* app = App::Instance())
                            app->BringToFront();
                });
        m_tray->show();
    }
    // Without a tray the small window carries the menus; it is made the
    // first time no note is open.
}

MenuPresenter::~MenuPresenter() = default;

void MenuPresenter::dress(platform::Window* window)
{
    auto* note = dynamic_cast<NoteWindowClass*>(window);
    if (!note)
        return;
    if (auto* color = dynamic_cast<QuillpadW*>(note)) {
        QPointer<QuillpadW> target(color);
        const std::weak_ptr<platform::MenuItem> bar = m_bar;
        const auto openMenus = [target, bar](bool fromKeyboard) {
            const std::shared_ptr<platform::MenuItem> menus = bar.lock();
            if (!target || !menus)
                return;
            auto* popup = new platform::AllMenusView(menus, target);
            popup->setAttribute(Qt::WA_DeleteOnClose, true);
            popup->popup(target->mapToGlobal(
                QPoint(target->width() - QuillpadW::MenuGlyphWidth, DragablePlainBox::HeaderHeight)));
            // From the keyboard the first menu is marked, so the arrow keys
            // and Return go on from there.
            if (fromKeyboard && !popup->actions().isEmpty())
                popup->setActiveAction(popup->actions().constFirst());
        };
        color->setMenuGlyph([openMenus] { openMenus(false); });
        // F10 opens the menus from the keyboard, as on the other desktops'
        // menu bars: the colour note has no bar to reach by its letters.
        auto* key = new QShortcut(QKeySequence(Qt::Key_F10), color);
        connect(key, &QShortcut::activated, color, [openMenus] { openMenus(true); });
    } else {
        auto* menuBar = new platform::MenuBarView(m_bar, window);
        window->setTopBar(menuBar);
        openMenuBarOnF10(window, menuBar);
    }
    m_shortcuts.install(window);
}

void MenuPresenter::setSuspended(bool suspended)
{
    m_suspended = suspended;
    if (suspended && m_small)
        m_small->hide();
    if (suspended && m_tray)
        m_tray->hide();
}

void MenuPresenter::updateSmallWindow()
{
    const App* app = App::Instance();
    if (!m_trayChecked) {
        if (!app || !app->Started())
            return;
        setUpTray();
    }
    if (m_tray)
        return;
    const bool show = !m_suspended && app && app->Started() && !commands::AnyNoteWindowOpen();
    if (show && !m_small)
        m_small = std::make_unique<SmallMenuWindow>(m_bar);
    if (!m_small)
        return;
    if (show && !m_small->isVisible())
        m_small->show();
    else if (!show && m_small->isVisible())
        m_small->hide();
}

}  // namespace app
