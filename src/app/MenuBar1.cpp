/*
 * Builds the application's menu tree. The constructor calls six builder methods in turn; each one
 * appends a top-level menu to the bar itself and then fills it through the reference that menuOf
 * finds by name. Every item, separators and top-level menus included, comes from makeItem, which
 * sets its name, text, shortcut, auto-enable flag and edit role. Instance makes a single shared
 * bar on its first call. The Quit item is a QuitMenuItem whose action asks the App to quit, and a
 * set of free accessor functions finds chosen items by name at run time through
 * platform::findMenuItem.
 */
#include "app/MenuBar1.h"

#include "app/App.h"
#include "model/PreferenceKeys.h"

namespace {

// Names the auto-enable choice at each call site; makeItem turns On into AutoEnable true and Off
// into false.
enum class Auto { Off, On };

// Item picks the concrete class to build (FileQuit passes QuitMenuItem), and the result is
// returned as a pointer to the base so every builder can append it. Name and shortcut are read as
// Latin-1, the visible text as UTF-8.
template <typename Item = platform::MenuItem>
std::shared_ptr<platform::MenuItem> makeItem(const char* name, const char* text, const char* shortcut,
                                             Auto autoEnable,
                                             platform::EditRole role = platform::EditRole::None)
{
    auto item = std::make_shared<Item>();
    item->Name = QString::fromLatin1(name);
    item->AutoEnable = autoEnable == Auto::On;
    item->Text = QString::fromUtf8(text);
    item->KeyboardShortcut = QString::fromLatin1(shortcut);
    item->Role = role;
    return item;
}

// A separator is an ordinary auto-enabled item whose text is "-". Each separator gets its own
// UntitledMenuN name, counting down from 9 in File to 0 in Window in build order.
std::shared_ptr<platform::MenuItem> separator(const char* name)
{
    return makeItem(name, "-", "", Auto::On);
}

// Finds a top-level menu by the name it was just appended under. The builders dereference the
// result at once, so each call must come after the Append of that menu.
platform::MenuItem* menuOf(platform::MenuItem& bar, const char* name)
{
    return bar.Child(QString::fromLatin1(name));
}

}  // namespace

// Each builder appends its menu at the end of the bar, so the order of these calls is the order of
// the menus on the bar.
MenuBar1::MenuBar1()
{
    Name = QStringLiteral("MenuBar1");
    FileMenu();
    EditMenu();
    ItemMenu();
    NotesMenu();
    WindowMenu();
    InfoMenu();
}

std::shared_ptr<MenuBar1> MenuBar1::Instance()
{
    // A function-local static: it is built once on the first call, C++ makes that initialisation
    // thread-safe, and every caller then shares the same bar.
    static std::shared_ptr<MenuBar1> instance = std::make_shared<MenuBar1>();
    return instance;
}

void MenuBar1::FileMenu()
{
    Append(makeItem("FileMenu", "&File", "", Auto::On));
    platform::MenuItem& menu = *menuOf(*this, "FileMenu");
    menu.Append(makeItem("FileNewNote", "New Note", "Cmd+N", Auto::On));
    menu.Append(makeItem("FileOpenNote", "Open Note...", "Cmd+O", Auto::On));
    menu.Append(makeItem("FileImportNote", "Import Note", "", Auto::On));
    // Child finds the item appended just above, so Import Text File becomes an entry under Import
    // Note rather than directly under File.
    menu.Child(QStringLiteral("FileImportNote"))
        ->Append(makeItem("ImportNoteImportTextFile", "Import Text File...", "", Auto::On));
    menu.Append(separator("UntitledMenu9"));
    menu.Append(makeItem("FileAutoOpenThisNote", "Auto Open This Note", "Cmd+Option A", Auto::Off));
    menu.Append(separator("UntitledMenu8"));
    menu.Append(makeItem("FileSaveNote", "Save Note", "Cmd+S", Auto::Off));
    menu.Append(makeItem("FileSaveNoteAs", "Save Note As a Copy...", "Cmd+Shift S", Auto::Off));
    menu.Append(makeItem("FileExport", "Export Note", "", Auto::On));
    platform::MenuItem& exportMenu = *menu.Child(QStringLiteral("FileExport"));
    exportMenu.Append(makeItem("ExportAsPlainText", "As Plain Text...", "", Auto::Off));
    exportMenu.Append(makeItem("ExportAsHTML", "As HTML...", "", Auto::Off));
    exportMenu.Append(makeItem("ExportAsBBcode", "As BBcode...", "", Auto::Off));
    menu.Append(makeItem("FileShowNoteFile", "Show Note File", "Cmd+R", Auto::Off));
    menu.Append(separator("UntitledMenu7"));
    menu.Append(makeItem("FileCloseWindow", "Close Window", "Cmd+W", Auto::Off));
    menu.Append(separator("UntitledMenu6"));
    menu.Append(makeItem("FilePageSetup", "Page Setup...", "Cmd+ P", Auto::On));
    menu.Append(makeItem("FilePrintNote", "Print Note...", "Cmd+P", Auto::Off));
    menu.Append(separator("UntitledMenu5"));
    menu.Append(makeItem("FileAboutQuillpads", "About Quillpads...", "", Auto::On));
    menu.Append(makeItem("FileCheckforNewVersion", "Check for New Version", "", Auto::On));
    menu.Append(separator("UntitledMenu4"));
    // Built as a QuitMenuItem so that choosing it runs that class's Event_Action instead of the
    // plain item's.
    menu.Append(makeItem<QuitMenuItem>("FileQuit", "Quit", "Cmd+Q", Auto::On));
}

void MenuBar1::EditMenu()
{
    using platform::EditRole;
    Append(makeItem("EditMenu", "&Edit", "", Auto::On));
    platform::MenuItem& menu = *menuOf(*this, "EditMenu");
    // The roles mark the five standard editing commands; Preferences keeps the default
    // EditRole::None.
    menu.Append(makeItem("EditCut", "Cut", "Cmd+X", Auto::On, EditRole::Cut));
    menu.Append(makeItem("EditCopy", "Copy", "Cmd+C", Auto::On, EditRole::Copy));
    menu.Append(makeItem("EditPaste", "Paste", "Cmd+V", Auto::On, EditRole::Paste));
    menu.Append(makeItem("EditClear", "Clear", "", Auto::On, EditRole::Clear));
    menu.Append(makeItem("EditSelectAll", "Select All", "Cmd+A", Auto::On, EditRole::SelectAll));
    menu.Append(makeItem("EditPreferences", "Preferences...", "Cmd+,", Auto::On));
}

void MenuBar1::ItemMenu()
{
    Append(makeItem("ItemMenu", "Item", "", Auto::On));
    platform::MenuItem& menu = *menuOf(*this, "ItemMenu");
    menu.Append(makeItem("NoteAddanItem", "Add an Item", "Cmd+Shift+N", Auto::Off));
    menu.Append(makeItem("NoteAddanItematTop", "Add an Item (at top of list)", "Cmd+Option+T", Auto::Off));
    menu.Append(
        makeItem("NoteAddanItemAtendoflist", "Add an Item (at end of list)", "Cmd+Shift+Option+N", Auto::On));
    menu.Append(makeItem("NoteAddaSubItem", "Add a Sub-Item", "Cmd+Option+N", Auto::Off));
    menu.Append(makeItem("NoteAddanUnindentedItem", "Add an Unindented Item", "", Auto::Off));
    menu.Append(makeItem("NoteDeleteItem", "Delete Item", "", Auto::Off));
    menu.Append(makeItem("NoteAutoAddaBlankLinetoList", "Auto Add a Blank Line to List", "", Auto::Off));
    menu.Append(separator("UntitledMenu3"));
    menu.Append(makeItem("NoteTimeStamp", "Time Stamp", "Cmd+Shift+T", Auto::Off));
    menu.Append(makeItem("NoteDateStamp", "Date Stamp", "Cmd+Shift+D", Auto::Off));
    menu.Append(separator("UntitledMenu2"));
    menu.Append(makeItem("NoteHideCompletedItems", "Hide Completed Items", "Cmd+Option+H", Auto::Off));
    menu.Append(makeItem("NoteShowCompletedItemsWindow", "Show Completed Items Window", "Cmd+Shift+Option+H",
                         Auto::On));
}

void MenuBar1::NotesMenu()
{
    // Unlike the other five top-level menus, the Notes menu itself is made with auto-enable off.
    Append(makeItem("NotesMenu", "Notes", "", Auto::Off));
    platform::MenuItem& menu = *menuOf(*this, "NotesMenu");
    menu.Append(makeItem("NotesOpenAll", "Open All", "", Auto::Off));
    menu.Append(makeItem("NotesRemoveFromMenu", "Remove From Menu...", "", Auto::On));
    menu.Append(separator("UntitledMenu1"));
}

void MenuBar1::WindowMenu()
{
    Append(makeItem("WindowMenu", "Window", "", Auto::On));
    platform::MenuItem& menu = *menuOf(*this, "WindowMenu");
    menu.Append(makeItem("WindowType", "Window Type", "", Auto::On));
    // The submenu is looked up through model::kWindowType, not a literal, so that key must equal
    // the name WindowType given just above for this dereference to find the item.
    platform::MenuItem& types = *menu.Child(model::kWindowType);
    types.Append(makeItem("TypeColor", "Color", "", Auto::Off));
    types.Append(makeItem("TypeMetal", "Metal", "", Auto::Off));
    types.Append(makeItem("TypeNormal", "Normal", "", Auto::Off));
    menu.Append(makeItem("WindowSetTitleofNoteWindow", "Set Title of Note Window...", "Cmd+T", Auto::Off));
    menu.Append(separator("UntitledMenu0"));
}

void MenuBar1::InfoMenu()
{
    Append(makeItem("InfoMenu", "Info", "", Auto::On));
    platform::MenuItem& menu = *menuOf(*this, "InfoMenu");
    menu.Append(makeItem("InfoAdditionalHotKeys", "Additional Hot Keys...", "", Auto::On));
    menu.Append(makeItem("InfoQuillpadsWebsite", "Quillpads Website", "", Auto::On));
    menu.Append(makeItem("InfoQuillpadsMessageBoard", "Quillpads Message Board", "", Auto::On));
    menu.Append(makeItem("InfoEmailtheDeveloper", "E-mail the Developer", "", Auto::On));
}

bool QuitMenuItem::Event_Action()
{
    // With no App instance nothing happens, but the action is still reported as handled.
    if (App* app = App::Instance())
        app->Quit();
    return true;
}

// ---------------------------------------------------------------- item accessors

#define QP_MENU_ITEM_ACCESSOR(name)                                                                          \
    platform::MenuItem* name()                                                                               \
    {                                                                                                        \
        return platform::findMenuItem(QStringLiteral(#name));                                                \
    }

// Each line expands to a free function named after an item that searches for that exact name.
// Renaming an item in a builder above therefore means renaming its accessor too. Items not listed
// here, such as FileNewNote, have no accessor.
QP_MENU_ITEM_ACCESSOR(FileOpenNote)
QP_MENU_ITEM_ACCESSOR(FileAutoOpenThisNote)
QP_MENU_ITEM_ACCESSOR(FileSaveNote)
QP_MENU_ITEM_ACCESSOR(FileSaveNoteAs)
QP_MENU_ITEM_ACCESSOR(ExportAsPlainText)
QP_MENU_ITEM_ACCESSOR(ExportAsHTML)
QP_MENU_ITEM_ACCESSOR(ExportAsBBcode)
QP_MENU_ITEM_ACCESSOR(FileShowNoteFile)
QP_MENU_ITEM_ACCESSOR(FileCloseWindow)
QP_MENU_ITEM_ACCESSOR(FilePrintNote)
QP_MENU_ITEM_ACCESSOR(EditSelectAll)
QP_MENU_ITEM_ACCESSOR(NoteAddanItem)
QP_MENU_ITEM_ACCESSOR(NoteAddanItematTop)
QP_MENU_ITEM_ACCESSOR(NoteAddanItemAtendoflist)
QP_MENU_ITEM_ACCESSOR(NoteAddaSubItem)
QP_MENU_ITEM_ACCESSOR(NoteAddanUnindentedItem)
QP_MENU_ITEM_ACCESSOR(NoteDeleteItem)
QP_MENU_ITEM_ACCESSOR(NoteAutoAddaBlankLinetoList)
QP_MENU_ITEM_ACCESSOR(NoteTimeStamp)
QP_MENU_ITEM_ACCESSOR(NoteDateStamp)
QP_MENU_ITEM_ACCESSOR(NoteHideCompletedItems)
QP_MENU_ITEM_ACCESSOR(NoteShowCompletedItemsWindow)
QP_MENU_ITEM_ACCESSOR(NotesOpenAll)
QP_MENU_ITEM_ACCESSOR(NotesRemoveFromMenu)
QP_MENU_ITEM_ACCESSOR(WindowType)
QP_MENU_ITEM_ACCESSOR(TypeColor)
QP_MENU_ITEM_ACCESSOR(TypeMetal)
QP_MENU_ITEM_ACCESSOR(TypeNormal)
QP_MENU_ITEM_ACCESSOR(WindowSetTitleofNoteWindow)

#undef QP_MENU_ITEM_ACCESSOR
