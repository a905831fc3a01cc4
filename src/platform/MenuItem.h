#pragma once
// The program's menus: one model of menu items, bound to handlers by item
// name, shown by the Qt presentation in MenuViews.h.
//
// A menu item has a name (the binding key), a text ("-" makes a separator), a
// shortcut text in the program's own notation ("Cmd+Shift+N", see
// ShortcutFromText), an enabled state, an automatic-enabling flag and a check
// mark. A menu is an item whose children are its items; the menu bar is the
// item whose children are the menus. Items are shared: a menu holds its
// children, and code that keeps an item (a window its Window-menu entry) holds
// it too.
//
// The application's menu bar is installed with setMenuBar (or, in tests, a
// lookup of single items with setMenuItemLookup); findMenuItem finds an item
// by name through every menu and submenu.
//
// Menu commands are dispatched by item name to the first handler host on the
// way from the focused control up to its window and then the application
// (dispatchMenuCommand): a command that a focused text field handles does not
// also reach its window's handler. Before a menu opens and before a shortcut
// acts, the menu update runs (runMenuUpdate): every item takes its
// automatic-enabling flag as its enabled state, then the enabling events of
// the application, the window and the focused control run. An item with an
// edit role (Cut, Copy, Paste, Clear, Select All) is enabled automatically
// only while the focused control is a text control that can do it.

#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace platform {

/// What a menu item does to the focused text control when no handler of the
/// program takes it: the standard editing commands.
enum class EditRole { None, Cut, Copy, Paste, Clear, SelectAll };

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    MenuItem() = default;
    MenuItem(QString name, QString text) : Name(std::move(name)), Text(std::move(text)) { }
    /// A copy takes the properties, not the place in a menu nor the children.
    MenuItem(const MenuItem& other);
    MenuItem& operator=(const MenuItem& other);
    virtual ~MenuItem();

    QString Name;
    QString Text;
    /// The shortcut in the program's notation ("Cmd+N"); empty for none.
    QString KeyboardShortcut;
    bool Enabled = false;
    bool AutoEnable = false;
    bool Checked = false;
    EditRole Role = EditRole::None;

    void Enable() { Enabled = true; }

    /// A separator: an item of the fixed menus whose text is "-".
    bool isSeparator() const { return !TextIsLiteral() && Text == QLatin1String("-"); }
    /// True for items whose text is shown exactly as typed (entries made from
    /// note titles): "&" is no mnemonic and "-" no separator.
    virtual bool TextIsLiteral() const { return false; }

    /// The item's own action when the user chooses it. True when the item
    /// acted itself; false hands the command on to the handlers bound to its
    /// name. Plain items have no own action.
    virtual bool Event_Action() { return false; }

    // ---- the item as a menu ----
    int Count() const { return int(m_children.size()); }
    /// The child at a position from 0; nullptr outside.
    MenuItem* Item(int index) const;
    std::shared_ptr<MenuItem> ItemShared(int index) const;
    /// Appends a child (taking it out of any menu it was in).
    void Append(std::shared_ptr<MenuItem> item);
    void Insert(int index, std::shared_ptr<MenuItem> item);
    /// Removes the child at a position (nothing outside).
    void Remove(int index);
    /// The position of a child, -1 when it is not one.
    int IndexOf(const MenuItem* item) const;
    /// The direct child of that name, or nullptr.
    MenuItem* Child(const QString& name) const;
    /// The item of that name here or in any submenu (depth first), or nullptr.
    MenuItem* FindItem(const QString& name);
    /// The menu holding this item, or nullptr.
    MenuItem* Parent() const { return m_parent; }
    /// Takes the item out of its menu.
    void Close();

    /// Calls `visit` on every item below this one, depth first.
    void forEachDescendant(const std::function<void(MenuItem&)>& visit);

private:
    MenuItem* m_parent = nullptr;
    std::vector<std::shared_ptr<MenuItem>> m_children;
};

/// The key sequence of a shortcut text in the program's notation, with the
/// keys of this desktop: "Cmd" is Ctrl, "Option" is Alt, "Shift" is Shift,
/// the key comes last after "+" or a blank ("Cmd+Shift S"). "Cmd+ P" (a blank
/// before the key, beside "Cmd+P" for printing) is Ctrl+Shift+P. Empty for an
/// empty text.
QKeySequence ShortcutFromText(const QString& text);

/// Installs the application's menu bar (nothing: none). findMenuItem then
/// searches it.
void setMenuBar(std::shared_ptr<MenuItem> bar);
/// The installed menu bar, or nullptr.
MenuItem* menuBar();

/// Finds a menu-bar item by name; nullptr when there is no such item.
using MenuItemLookup = std::function<MenuItem*(const QString& name)>;

/// Installs a lookup that replaces the search of the menu bar (tests of
/// controls use a few loose items); nothing restores the search. Returns the
/// lookup it replaces.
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

/// Handlers bound by item name: the table a window or the application keeps.
class MenuHandlerTable {
public:
    using Handler = std::function<bool()>;
    /// Binds a handler to an item name, replacing an earlier one.
    void AddMenuHandler(const QString& itemName, Handler handler);
    bool has(const QString& itemName) const;
    /// Runs the handler bound to the name; false when none is.
    bool invoke(const QString& itemName) const;

private:
    std::vector<std::pair<QString, Handler>> m_handlers;
};

/// Dispatches a menu command: from `focus` up through its parent widgets
/// (the focused control, then its window; from a tool window such as a
/// drawer on to the window it belongs to), then `application`; the first
/// host that has a handler for the item runs it and ends the dispatch.
/// Returns true when some host handled the command.
bool dispatchMenuCommand(const QString& itemName, QWidget* focus, MenuHandlerHost* application = nullptr);

/// Runs the enabling events along the same way, in reverse order of
/// dispatch: the application, the window, then the focused control.
void runMenuEnabling(QWidget* focus, MenuHandlerHost* application = nullptr);

// ---- the application's menu commands ----

/// Installs the application's handler host (nothing: none).
void setApplicationMenuHost(MenuHandlerHost* host);
MenuHandlerHost* applicationMenuHost();

/// The widget whose way up to its window leads the dispatch: the focused
/// widget of the active window, else (no program window active, as while the
/// tray menu is open) the focused widget of the front window of the window
/// list, or that window itself. While a window's menu bar holds the focus
/// (walked with the keys), the control that had the focus before it.
QWidget* menuFocus();

/// The menu update: every item of the menu bar is enabled exactly when its
/// automatic enabling is on (for an item with an edit role: and the focused
/// control can do it, canApplyEditRole), then the enabling events of the
/// application, the front window and the focused control run.
void runMenuUpdate();
/// The menu update for a given focused control (menuFocus() in the program).
void runMenuUpdate(QWidget* focus);

/// The user chose an item (from a menu: the update ran when it opened).
/// The item's own action runs; else the command goes to the handlers bound to
/// its name; an item with an edit role that no handler took acts on the
/// focused text control (menuFocus()). A disabled item does nothing.
void chooseMenuItem(MenuItem& item);

/// A shortcut was pressed: the menu update runs, then the item is chosen when
/// it is enabled.
void activateShortcut(MenuItem& item);

/// True when the widget is a text control (line edits, text edits and the
/// list's cell editor) that can do the edit now: Cut and Clear need a
/// selection in an editable control, Copy a selection, Paste an editable
/// control and a clipboard that offers text (asked of the clipboard's formats,
/// never by copying its text), Select All some text.
bool canApplyEditRole(EditRole role, const QWidget* widget);

/// Applies an edit role to a text control (line edits, text edits and the
/// list's cell editor). True when the widget is one. Clear removes the
/// selection only.
bool applyEditRole(EditRole role, QWidget* widget);

}  // namespace platform
