/*
 * Connects a note window to the shared menu bar. Window_AddMenuHandlers registers a handler on the
 * window for each command in kBindings, and for the window-type commands of the other kinds.
 * Window_EnableMenuItems sets the shared items' enabled, checked and text state from the window's
 * list, file entry and drawer, and from the installed hooks. Items are looked up by name each
 * time, and a name with no item is skipped. NoteCloseServices passes close and drawer requests on
 * to the note-window functions.
 */
#include "notewindow/commands/NoteCommandHandlers.h"

#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "notewindow/commands/CommandHooks.h"
#include "notewindow/commands/ItemCommands.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/NoteViewCommands.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "platform/MenuItem.h"

namespace commands {

namespace {

using Command = bool (*)(NoteWindowClass&);

// Pairs a menu item's name with the command it runs; the command's bool result is what the
// window's menu handler returns.
struct Binding {
    const char* item;
    Command handler;
};

// The bindings every kind makes.
constexpr Binding kBindings[] = {
    {"FileSaveNote", _FileSaveNote_Action},
    {"FileSaveNoteAs", _FileSaveNoteAs_Action},
    {"FileCloseWindow", _FileCloseWindow_Action},
    {"FilePrintNote", _FilePrintNote_Action},
    {"ExportAsPlainText", _ExportAsPlainText_Action},
    {"ExportAsHTML", _ExportAsHTML_Action},
    {"ExportAsBBcode", _ExportAsBBcode_Action},
    {"FileShowNoteFile", _FileShowNoteFile_Action},
    {"FileAutoOpenThisNote", _FileAutoOpenThisNote_Action},
    {"WindowSetTitleofNoteWindow", _WindowSetTitleofNoteWindow_Action},
    {"NoteAutoAddaBlankLinetoList", _NoteAutoAddaBlankLinetoList_Action},
    {"NoteHideCompletedItems", _NoteHideCompletedItems_Action},
    {"NoteShowCompletedItemsWindow", _NoteShowCompletedItemsWindow_Action},
    {"NoteTimeStamp", _NoteTimeStamp_Action},
    {"NoteDateStamp", _NoteDateStamp_Action},
    {"NoteAddanItem", _NoteAddanItem_Action},
    {"NoteAddanItematTop", _NoteAddanItematTop_Action},
    {"NoteAddanItemAtendoflist", _NoteAddanItemAtendoflist_Action},
    {"NoteAddaSubItem", _NoteAddaSubItem_Action},
    {"NoteAddanUnindentedItem", _NoteAddanUnindentedItem_Action},
    {"NoteDeleteItem", _NoteDeleteItem_Action},
};

struct TypeItem {
    model::NoteWindowKind kind;
    const char* item;
    Command handler;
};

// Holds one window-type item per kind. A window binds only the kinds it is not, so its own kind's
// item gets no handler from here.
constexpr TypeItem kTypeItems[] = {
    {model::NoteWindowKind::Color, "TypeColor", _TypeColor_Action},
    {model::NoteWindowKind::Normal, "TypeNormal", _TypeNormal_Action},
    {model::NoteWindowKind::Metal, "TypeMetal", _TypeMetal_Action},
};

// Looks the item up by name on every call. It returns nullptr when no item has that name, and
// enable and check then do nothing.
platform::MenuItem* item(const char* name)
{
    return platform::findMenuItem(QString::fromLatin1(name));
}

// With on left at its default, this only turns items on; passing false is how an item whose hook
// is missing gets turned off.
void enable(const char* name, bool on = true)
{
    if (platform::MenuItem* found = item(name))
        found->Enabled = on;
}

void check(const char* name, bool on)
{
    if (platform::MenuItem* found = item(name))
        found->Checked = on;
}

}  // namespace

void NoteCommandHandlers::Window_AddMenuHandlers(NoteWindowClass& w)
{
    platform::Window& window = w.window();
    const auto bind = [&](const char* name, Command handler) {
        // The handler holds w by reference and the command pointer by value, so it is valid only
        // while w exists.
        window.AddMenuHandler(QString::fromLatin1(name), [&w, handler] { return handler(w); });
    };
    for (const Binding& binding : kBindings)
        bind(binding.item, binding.handler);
    // Skips the window's own kind: a colour note binds TypeNormal and TypeMetal, but not
    // TypeColor.
    const model::NoteWindowKind own = KindOf(w);
    for (const TypeItem& type : kTypeItems)
        if (type.kind != own)
            bind(type.item, type.handler);
}

void NoteCommandHandlers::Window_EnableMenuItems(NoteWindowClass& w)
{
    const Hooks& services = hooks();
    enable("FileCloseWindow");
    // The Auto Open mark is this note's own flag; a note without a file has
    // none, so the mark another note left on the shared item is cleared.
    check("FileAutoOpenThisNote", w.myFileMenuItem && w.myFileMenuItem->AutoOpen);
    // A note whose items were all deleted can be saved too: what the user
    // changed can always be written.
    if (w.ThisList && (!w.ThisList->TheList.empty() || w.Modified())) {
        enable("FileSaveNote");
        enable("FileSaveNoteAs");
    }
    // Showing the file, auto-open, export, print and the drawer item all need at least one item in
    // the note.
    if (w.ThisList && !w.ThisList->TheList.empty()) {
        if (w.myFileMenuItem) {
            enable("FileShowNoteFile");
            enable("FileAutoOpenThisNote");
        }
        // Each export and print item follows its hook: an empty std::function converts to false
        // and disables the item.
        enable("ExportAsPlainText", bool(services.ExportModule.SaveAsPlainText));
        enable("ExportAsHTML", bool(services.ExportModule.SaveAsHTML));
        enable("ExportAsBBcode", bool(services.ExportModule.SaveAsBBcode));
        enable("FilePrintNote", bool(services.PrintingModule.PrintNote));
        enable("NoteShowCompletedItemsWindow");
        // The drawer item's label follows the drawer. It reads Hide while a drawer exists and is
        // visible, and Show otherwise, including when no drawer has been made.
        if (platform::MenuItem* drawerItem = item("NoteShowCompletedItemsWindow")) {
            drawerItem->Text = w.MyDrawer && w.MyDrawer->Visible()
                ? QStringLiteral("Hide Completed Items Window")
                : QStringLiteral("Show Completed Items Window");
        }
    }
    // Without the drawer service the item stays off, automatic enabling or not.
    if (!services.CompletedItemsW.NewCompletedItemsW && !w.MyDrawer)
        enable("NoteShowCompletedItemsWindow", false);

    enable("NoteAddanItem");
    enable("NoteAddanItematTop");
    enable("NoteAddanItemAtendoflist");
    const DoubleClickLB& list = editing::List(w);
    // Deletion needs a selected row that editing::IsRealRow accepts; the three add items above are
    // enabled whatever is selected.
    if (editing::IsRealRow(list))
        enable("NoteDeleteItem");
    // While a name is being typed, the item it names is the one these add
    // beside or under (the typing ends first, the name kept).
    if (editing::IsRealRow(list) || editing::RowOfItemBeingTyped(list) != -1) {
        enable("NoteAddaSubItem");
        enable("NoteAddanUnindentedItem");
    }
    enable("NoteAutoAddaBlankLinetoList");
    check("NoteAutoAddaBlankLinetoList", model::AutoAdd());
    enable("NoteHideCompletedItems");
    check("NoteHideCompletedItems", w.HideCompleted);
    enable("WindowType");
    enable("WindowSetTitleofNoteWindow");

    const model::NoteWindowKind own = KindOf(w);
    // The window's own kind is checked and always enabled; the other kinds are enabled only when a
    // ChangeWindowType hook is installed. For example, a metal note with no hook shows TypeMetal
    // checked, and TypeColor and TypeNormal unchecked and disabled.
    for (const TypeItem& type : kTypeItems) {
        check(type.item, type.kind == own);
        enable(type.item, type.kind == own || bool(services.GlobalModule.ChangeWindowType));
    }

    // Every ShowWindowClass entry in the Window menu is unchecked first, so at most this window's
    // own entry stays checked.
    if (platform::MenuItem* menu = WindowMenu()) {
        for (int i = 0; i < menu->Count(); ++i)
            if (auto* entry = dynamic_cast<ShowWindowClass*>(menu->Item(i)))
                entry->Checked = false;
    }
    if (w.MyMenu)
        w.MyMenu->Checked = true;
}

// ---------------------------------------------------------------- NoteCloseServices

bool NoteCloseServices::CancelClose(NoteWindowClass& window, bool appQuitting)
{
    // Each NoteCloseServices method forwards its arguments unchanged and returns whatever the
    // called function returns.
    return Event_CancelClose(window, appQuitting);
}

void NoteCloseServices::Close(NoteWindowClass& window)
{
    Event_Close(window);
}

bool NoteCloseServices::OpenDrawer(NoteWindowClass& owner)
{
    return OpenCompletedItemsDrawer(owner);
}

}  // namespace commands
