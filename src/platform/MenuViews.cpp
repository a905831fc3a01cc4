#include "platform/MenuViews.h"

#include "platform/MenuItem.h"
#include "platform/text/Text.h"

#include <QAction>
#include <QApplication>
#include <QProxyStyle>

namespace platform {

namespace {

// Longest typed text (a note's title) a menu shows whole: a longer one would
// make the Window and Notes menus wider than the screen, above all when they
// hold so many notes that they break into columns. Its start and end stay,
// so notes that differ only at the end can still be told apart.
constexpr qsizetype kLongestLiteralText = 48;

}  // namespace

QString ShownInMenu(const QString& typed)
{
    return ShortenedInMiddle(typed, kLongestLiteralText);
}

QString MenuViewText(const MenuItem& item)
{
    QString text = item.Text;
    if (item.TextIsLiteral()) {
        text = ShownInMenu(text);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    const QKeySequence keys = ShortcutFromText(item.KeyboardShortcut);
    if (!keys.isEmpty())
        text += QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
    return text;
}

namespace {

// Fills a QMenu with the items of a model menu; submenus become MenuViews
// that fill themselves when they open.
void fillMenu(QMenu& view, MenuItem& menu)
{
    // Submenus made by an earlier fill go with their actions.
    const auto oldSubmenus = view.findChildren<MenuView*>(QString(), Qt::FindDirectChildrenOnly);
    view.clear();
    for (MenuView* old : oldSubmenus)
        delete old;

    for (int i = 0; i < menu.Count(); ++i) {
        const std::shared_ptr<MenuItem> item = menu.ItemShared(i);
        if (item->isSeparator()) {
            view.addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            auto* sub = new MenuView(item, false, &view);
            sub->setTitle(MenuViewText(*item));
            QAction* holder = view.addMenu(sub);
            holder->setEnabled(item->Enabled);
            continue;
        }
        QAction* action = view.addAction(MenuViewText(*item));
        action->setEnabled(item->Enabled);
        action->setCheckable(item->Checked);
        action->setChecked(item->Checked);
        const std::weak_ptr<MenuItem> weak = item;
        QObject::connect(action, &QAction::triggered, action, [weak] {
            if (const std::shared_ptr<MenuItem> chosen = weak.lock())
                chooseMenuItem(*chosen);
        });
    }
}

}  // namespace

// ---------------------------------------------------------------- MenuView

MenuView::MenuView(std::shared_ptr<MenuItem> menu, bool runsUpdate, QWidget* parent)
    : QMenu(parent), m_menu(menu), m_runsUpdate(runsUpdate)
{
    setTitle(MenuViewText(*menu));
    // An empty menu never opens in Qt: a placeholder stands in until the
    // first fill, when the menu opens. (Filled now, the menus of every note's
    // menu bar would be built whole for each note that opens: the Notes and
    // Window menus may hold thousands of entries.)
    addAction(QString())->setEnabled(false);
    connect(this, &QMenu::aboutToShow, this, &MenuView::refill);
}

void MenuView::refill()
{
    const std::shared_ptr<MenuItem> menu = m_menu.lock();
    if (!menu)
        return;
    if (m_runsUpdate)
        runMenuUpdate();
    fillMenu(*this, *menu);
}

// ---------------------------------------------------------------- MenuBarView

namespace {

/// The application's style with less room between the titles of a menu bar:
/// with the style's own room (6 pixels in Fusion) the last of a note's six
/// menus goes behind the bar's extension button at the note's default width
/// of 250 pixels. Each title keeps its own margin, so the titles still stand
/// apart.
class MenuBarStyle : public QProxyStyle {
public:
    static constexpr int kTitleSpacing = 2;

    MenuBarStyle() : QProxyStyle(QApplication::style()->name()) { }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_MenuBarItemSpacing)
            return kTitleSpacing;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

MenuBarView::MenuBarView(std::shared_ptr<MenuItem> bar, QWidget* parent) : QMenuBar(parent)
{
    setNativeMenuBar(false);
    auto* style = new MenuBarStyle;
    style->setParent(this);
    setStyle(style);
    for (int i = 0; i < bar->Count(); ++i)
        addMenu(new MenuView(bar->ItemShared(i), true, this));
    // Qt moves the focus to the bar without telling the control that loses
    // it in some of these moves: the last control of the window to have the
    // focus is followed here, whichever way the focus went.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        for (QWidget* widget : {old, now})
            if (widget && widget != this && widget->window() == window())
                m_focusBefore = widget;
    });
}

MenuBarView::~MenuBarView()
{
    // QWidget's destructor still moves the focus: this bar is gone by then.
    disconnect(m_focusWatch);
}

// ---------------------------------------------------------------- AllMenusView

AllMenusView::AllMenusView(std::shared_ptr<MenuItem> bar, QWidget* parent) : QMenu(parent), m_bar(bar)
{
    refill();
    connect(this, &QMenu::aboutToShow, this, &AllMenusView::refill);
}

void AllMenusView::refill()
{
    const std::shared_ptr<MenuItem> bar = m_bar.lock();
    if (!bar)
        return;
    runMenuUpdate();
    const auto old = findChildren<MenuView*>(QString(), Qt::FindDirectChildrenOnly);
    clear();
    for (MenuView* view : old)
        delete view;
    for (int i = 0; i < bar->Count(); ++i)
        addMenu(new MenuView(bar->ItemShared(i), false, this));
}

// ---------------------------------------------------------------- shortcuts

MenuShortcuts::MenuShortcuts(MenuItem& bar)
{
    gather(bar);
}

void MenuShortcuts::gather(MenuItem& menu)
{
    for (int i = 0; i < menu.Count(); ++i) {
        MenuItem& item = *menu.Item(i);
        if (!item.KeyboardShortcut.isEmpty()) {
            const QKeySequence keys = ShortcutFromText(item.KeyboardShortcut);
            if (!keys.isEmpty())
                m_shortcuts.push_back({item.weak_from_this(), keys, item.Name});
        }
        if (item.Count() > 0)
            gather(item);
    }
}

void MenuShortcuts::install(QWidget* window) const
{
    for (const Shortcut& shortcut : m_shortcuts) {
        auto* action = new QAction(window);
        action->setShortcut(shortcut.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setObjectName(QStringLiteral("shortcut:") + shortcut.name);
        QObject::connect(action, &QAction::triggered, window, [weak = shortcut.item] {
            if (const std::shared_ptr<MenuItem> target = weak.lock())
                activateShortcut(*target);
        });
        window->addAction(action);
    }
}

void installMenuShortcuts(QWidget* window, const std::shared_ptr<MenuItem>& bar)
{
    MenuShortcuts(*bar).install(window);
}

}  // namespace platform
