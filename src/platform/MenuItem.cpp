#include "platform/MenuItem.h"

#include "platform/MenuViews.h"
#include "platform/text/Text.h"
#include "platform/WindowList.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace platform {

// ---------------------------------------------------------------- MenuItem

MenuItem::MenuItem(const MenuItem& other)
    : std::enable_shared_from_this<MenuItem>(),
      Name(other.Name),
      Text(other.Text),
      KeyboardShortcut(other.KeyboardShortcut),
      Enabled(other.Enabled),
      AutoEnable(other.AutoEnable),
      Checked(other.Checked),
      Role(other.Role)
{ }

MenuItem& MenuItem::operator=(const MenuItem& other)
{
    Name = other.Name;
    Text = other.Text;
    KeyboardShortcut = other.KeyboardShortcut;
    Enabled = other.Enabled;
    AutoEnable = other.AutoEnable;
    Checked = other.Checked;
    Role = other.Role;
    return *this;
}

MenuItem::~MenuItem()
{
    for (const auto& child : m_children)
        if (child->m_parent == this)
            child->m_parent = nullptr;
}

MenuItem* MenuItem::Item(int index) const
{
    return index >= 0 && index < Count() ? m_children[std::size_t(index)].get() : nullptr;
}

std::shared_ptr<MenuItem> MenuItem::ItemShared(int index) const
{
    return index >= 0 && index < Count() ? m_children[std::size_t(index)] : nullptr;
}

void MenuItem::Append(std::shared_ptr<MenuItem> item)
{
    Insert(Count(), std::move(item));
}

void MenuItem::Insert(int index, std::shared_ptr<MenuItem> item)
{
    if (!item || item.get() == this)
        return;
    item->Close();
    index = std::clamp(index, 0, Count());
    // The item names this menu as its own only once the menu holds it: a
    // menu that cannot make room for it (out of memory) leaves it without.
    MenuItem& child = *item;
    m_children.insert(m_children.begin() + index, std::move(item));
    child.m_parent = this;
}

void MenuItem::Remove(int index)
{
    if (index < 0 || index >= Count())
        return;
    const std::shared_ptr<MenuItem> item = std::move(m_children[std::size_t(index)]);
    m_children.erase(m_children.begin() + index);
    item->m_parent = nullptr;
}

int MenuItem::IndexOf(const MenuItem* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_children[std::size_t(i)].get() == item)
            return i;
    return -1;
}

MenuItem* MenuItem::Child(const QString& name) const
{
    for (const auto& child : m_children)
        if (SameText(child->Name, name))
            return child.get();
    return nullptr;
}

MenuItem* MenuItem::FindItem(const QString& name)
{
    for (const auto& child : m_children) {
        if (SameText(child->Name, name))
            return child.get();
        if (MenuItem* found = child->FindItem(name))
            return found;
    }
    return nullptr;
}

void MenuItem::Close()
{
    if (m_parent)
        m_parent->Remove(m_parent->IndexOf(this));
}

void MenuItem::forEachDescendant(const std::function<void(MenuItem&)>& visit)
{
    // A copy of the children: a visitor may not change this menu, but an
    // item's removal elsewhere must not invalidate the walk.
    const std::vector<std::shared_ptr<MenuItem>> children = m_children;
    for (const auto& child : children) {
        visit(*child);
        child->forEachDescendant(visit);
    }
}

// ---------------------------------------------------------------- shortcuts

QKeySequence ShortcutFromText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    // The key follows the last "+" or blank; a blank right after the last
    // "+" ("Cmd+ P") marks the second shortcut on a key that already has one.
    const int cut = std::max(text.lastIndexOf(QLatin1Char('+')), text.lastIndexOf(QLatin1Char(' ')));
    QString key = text.mid(cut + 1).trimmed();
    const QString modifierPart = text.left(cut + 1);
    if (key.isEmpty() && text.endsWith(QLatin1Char('+'))) {
        key = QStringLiteral("+");  // "Cmd++" names the plus key
    }
    if (key.isEmpty())
        return {};
    const bool blankBeforeKey = modifierPart.endsWith(QLatin1String("+ "));

    QStringList parts;
    // The modifiers' words, between "+" and blanks (no regular expression:
    // this runs for every menu item of every window, and one would be
    // compiled each time).
    const QStringList words = QString(modifierPart).replace(u'+', u' ').split(u' ', Qt::SkipEmptyParts);
    bool ctrl = false, alt = false, shift = false;
    for (const QString& word : words) {
        if (SameText(word, QStringLiteral("Cmd")) || SameText(word, QStringLiteral("Command")))
            ctrl = true;
        else if (SameText(word, QStringLiteral("Option")) || SameText(word, QStringLiteral("Alt")))
            alt = true;
        else if (SameText(word, QStringLiteral("Shift")))
            shift = true;
    }
    if (blankBeforeKey)
        shift = true;
    if (ctrl)
        parts << QStringLiteral("Ctrl");
    if (alt)
        parts << QStringLiteral("Alt");
    if (shift)
        parts << QStringLiteral("Shift");
    parts << key.toUpper();
    return QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
}

// ---------------------------------------------------------------- the menu bar

namespace {

/// The dispatch and the enabling go up from the focused control to its
/// window and stop there; a tool window (a drawer) passes on to the window
/// it belongs to.
bool endsTheWay(const QWidget* widget)
{
    return widget->isWindow() && widget->windowType() != Qt::Tool;
}

/// Whether the clipboard offers text, kept from one change of the clipboard
/// to the next.
struct ClipboardOffer {
    QPointer<QClipboard> watched;
    bool known = false;
    bool text = false;
};

struct MenuState {
    std::shared_ptr<MenuItem> bar;
    MenuItemLookup lookup;
    MenuHandlerHost* application = nullptr;
    ClipboardOffer clipboard;
};

MenuState& state()
{
    static MenuState s;
    return s;
}

}  // namespace

void setMenuBar(std::shared_ptr<MenuItem> bar)
{
    state().bar = std::move(bar);
}

MenuItem* menuBar()
{
    return state().bar.get();
}

MenuItemLookup setMenuItemLookup(MenuItemLookup lookup)
{
    MenuItemLookup previous = std::move(state().lookup);
    state().lookup = std::move(lookup);
    return previous;
}

MenuItem* findMenuItem(const QString& name)
{
    if (state().lookup)
        return state().lookup(name);
    return state().bar ? state().bar->FindItem(name) : nullptr;
}

// ---------------------------------------------------------------- handler tables

void MenuHandlerTable::AddMenuHandler(const QString& itemName, Handler handler)
{
    for (auto& [name, bound] : m_handlers) {
        if (SameText(name, itemName)) {
            bound = std::move(handler);
            return;
        }
    }
    m_handlers.emplace_back(itemName, std::move(handler));
}

bool MenuHandlerTable::has(const QString& itemName) const
{
    return std::any_of(m_handlers.begin(), m_handlers.end(),
                       [&](const auto& entry) { return SameText(entry.first, itemName) && entry.second; });
}

bool MenuHandlerTable::invoke(const QString& itemName) const
{
    for (const auto& [name, handler] : m_handlers)
        if (SameText(name, itemName) && handler)
            return handler();
    return false;
}

// ---------------------------------------------------------------- dispatch

bool dispatchMenuCommand(const QString& itemName, QWidget* focus, MenuHandlerHost* application)
{
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        auto* host = dynamic_cast<MenuHandlerHost*>(widget);
        if (host && host->hasMenuHandler(itemName)) {
            host->invokeMenuHandler(itemName);
            return true;
        }
        if (endsTheWay(widget))
            break;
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
        if (endsTheWay(widget))
            break;
    }
    if (application)
        application->enableMenuItems();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->enableMenuItems();
}

void setApplicationMenuHost(MenuHandlerHost* host)
{
    state().application = host;
}

MenuHandlerHost* applicationMenuHost()
{
    return state().application;
}

namespace {

/// The control of a window that the menus act on: its focused control, or
/// while its menu bar holds the focus the control that had it before.
QWidget* menuFocusIn(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    if (const auto* bar = qobject_cast<const MenuBarView*>(focus)) {
        QWidget* before = bar->focusBefore();
        focus = before && before->isVisible() ? before : nullptr;
    }
    return focus ? focus : window;
}

}  // namespace

QWidget* menuFocus()
{
    QWidget* active = QApplication::activeWindow();
    if (active && windows().contains(active))
        return menuFocusIn(active);
    if (QWidget* front = windows().Front())
        return menuFocusIn(front);
    return nullptr;
}

void runMenuUpdate()
{
    runMenuUpdate(menuFocus());
}

void runMenuUpdate(QWidget* focus)
{
    if (MenuItem* bar = menuBar()) {
        // The edit items act on the focused text control only: they are
        // offered exactly while it can do what they say.
        bar->forEachDescendant([focus](MenuItem& item) {
            item.Enabled =
                item.AutoEnable && (item.Role == EditRole::None || canApplyEditRole(item.Role, focus));
        });
    }
    runMenuEnabling(focus, applicationMenuHost());
}

void chooseMenuItem(MenuItem& item)
{
    if (!item.Enabled)
        return;
    // The item may leave its menu while it acts (a window's entry when the
    // window closes): keep it alive until the command has run.
    const std::shared_ptr<MenuItem> keep = item.weak_from_this().lock();
    if (item.Event_Action())
        return;
    if (dispatchMenuCommand(item.Name, menuFocus(), applicationMenuHost()))
        return;
    if (item.Role != EditRole::None)
        applyEditRole(item.Role, menuFocus());
}

void activateShortcut(MenuItem& item)
{
    const std::shared_ptr<MenuItem> keep = item.weak_from_this().lock();
    runMenuUpdate();
    chooseMenuItem(item);
}

namespace {

/// Whether the clipboard offers text, as the formats its owner offers say.
/// Never the text itself: the menu update runs before every shortcut and
/// every menu, and on X11 QClipboard::text() copies another program's whole
/// text over the display connection, synchronously. The answer is kept until
/// the clipboard changes, so an owner that is slow to name its formats holds
/// the menus up once, not at every key.
bool clipboardOffersText()
{
    ClipboardOffer& offer = state().clipboard;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    if (offer.watched != clipboard) {
        offer.watched = clipboard;
        offer.known = false;
        QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                state().clipboard.known = false;
        });
    }
    if (!offer.known) {
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        // A copy made in this program is at hand, and an empty text there has
        // nothing to paste. Another program's text is not fetched to see.
        const bool atHand = clipboard->ownsClipboard();
        offer.text = data && data->hasText() && (!atHand || !data->text().isEmpty());
        offer.known = true;
    }
    return offer.text;
}

/// What an edit role needs of a text control in a given state.
bool editRoleFits(EditRole role, bool editable, bool hasSelection, bool hasText)
{
    switch (role) {
    case EditRole::Cut:
    case EditRole::Clear: return editable && hasSelection;
    case EditRole::Copy: return hasSelection;
    case EditRole::Paste: return editable && clipboardOffersText();
    case EditRole::SelectAll: return hasText;
    case EditRole::None: break;
    }
    return false;
}

}  // namespace

bool canApplyEditRole(EditRole role, const QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        // A password field gives nothing away.
        const bool shown = line->echoMode() == QLineEdit::Normal;
        if (!shown && (role == EditRole::Cut || role == EditRole::Copy))
            return false;
        return editRoleFits(role, !line->isReadOnly(), line->hasSelectedText(), !line->text().isEmpty());
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return editRoleFits(role, !plain->isReadOnly(), plain->textCursor().hasSelection(),
                            !plain->document()->isEmpty());
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return editRoleFits(role, !rich->isReadOnly(), rich->textCursor().hasSelection(),
                            !rich->document()->isEmpty());
    return false;
}

bool applyEditRole(EditRole role, QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        switch (role) {
        case EditRole::Cut: line->cut(); break;
        case EditRole::Copy: line->copy(); break;
        case EditRole::Paste: line->paste(); break;
        case EditRole::Clear:
            // Without a selection del() would take the character after the caret.
            if (line->hasSelectedText())
                line->del();
            break;
        case EditRole::SelectAll: line->selectAll(); break;
        case EditRole::None: return false;
        }
        return true;
    }
    const auto apply = [role](auto* text) {
        switch (role) {
        case EditRole::Cut: text->cut(); break;
        case EditRole::Copy: text->copy(); break;
        case EditRole::Paste: text->paste(); break;
        case EditRole::Clear: text->textCursor().removeSelectedText(); break;
        case EditRole::SelectAll: text->selectAll(); break;
        case EditRole::None: return false;
        }
        return true;
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return apply(plain);
    if (auto* rich = qobject_cast<QTextEdit*>(widget))
        return apply(rich);
    return false;
}

}  // namespace platform
