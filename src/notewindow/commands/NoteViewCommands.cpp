#include "notewindow/commands/NoteViewCommands.h"

#include "model/NoteFile.h"
#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/commands/CommandHooks.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/commands/SharedPrompts.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/NoteWindowServices.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/MenuItem.h"
#include "platform/Window.h"

#include <QPointer>

namespace commands {

namespace {

bool changeKind(NoteWindowClass& w, model::NoteWindowKind kind)
{
    const auto& change = hooks().GlobalModule.ChangeWindowType;
    if (!change)
        return false;
    // The old window is closed by the change; its object lives on until the
    // event loop deletes it, after this handler has returned.
    QPointer<platform::Window> old(&w.window());
    w.ChangingWindowType = true;
    change(w, XMLmodule::WindowKindText(kind));
    if (old)
        w.ChangingWindowType = false;
    return false;
}

/// The item's check mark as the last menu update set it.
bool checkMarkOf(const QString& name)
{
    const platform::MenuItem* item = platform::findMenuItem(name);
    return item && item->Checked;
}

bool exportWith(NoteWindowClass& w, const std::function<void(ToDoListClass&, bool)>& exporter)
{
    editing::CommitCellEdit(w);
    if (w.ThisList && exporter)
        exporter(*w.ThisList, w.HideCompleted);
    return false;
}

}  // namespace

bool _TypeColor_Action(NoteWindowClass& w)
{
    return changeKind(w, model::NoteWindowKind::Color);
}

bool _TypeNormal_Action(NoteWindowClass& w)
{
    return changeKind(w, model::NoteWindowKind::Normal);
}

bool _TypeMetal_Action(NoteWindowClass& w)
{
    return changeKind(w, model::NoteWindowKind::Metal);
}

bool _WindowSetTitleofNoteWindow_Action(NoteWindowClass& w)
{
    const std::optional<QString> title = editing::AskForTitle(w);
    if (!title)
        return false;
    editing::SetNoteTitle(w, *title);
    if (w.myFileMenuItem) {
        // The entry keeps its place in the Notes menu until it is sorted again.
        w.myFileMenuItem->Text = w.window().Title();
        NoteFilesModule::CountNoteFilesChange();
    }
    return false;
}

bool _FileCloseWindow_Action(NoteWindowClass& w)
{
    w.window().Close();
    return false;
}

bool _NoteAutoAddaBlankLinetoList_Action(NoteWindowClass& w)
{
    XMLPreferences::SetPrefBoolean(model::kAutoAdd,
                                   !checkMarkOf(QStringLiteral("NoteAutoAddaBlankLinetoList")));
    DoubleClickLB& list = editing::List(w);
    // The blank entry row may be being typed into: what is typed is kept.
    editing::CommitCellEdit(w);
    if (model::AutoAdd()) {
        GlobalModule::AddBlankEntry(w.ThisList.get(), list, false);
    } else {
        for (int row = list.ListCount() - 1; row >= 0; --row)
            if (GlobalModule::IsBlankEntryRow(list, row))
                list.RemoveRow(row);
    }
    return false;
}

bool _NoteHideCompletedItems_Action(NoteWindowClass& w)
{
    editing::CommitCellEdit(w);
    w.HideCompleted = !w.HideCompleted;
    editing::RefreshList(w);
    editing::ReselectCurrentItem(w);
    return false;
}

bool OpenCompletedItemsDrawer(NoteWindowClass& w)
{
    const auto& make = hooks().CompletedItemsW.NewCompletedItemsW;
    if (!make)
        return false;
    // A window has one drawer at a time: an open one is closed first.
    if (w.MyDrawer) {
        const std::shared_ptr<frame::CompletedItemsDrawer> old = std::move(w.MyDrawer);
        w.MyDrawer = nullptr;
        old->Close();
    }
    const std::shared_ptr<frame::CompletedItemsDrawer> drawer = make(w);
    if (!drawer)
        return false;
    w.MyDrawer = drawer;
    drawer->ResizeMe();
    drawer->ShowWithin(w, frame::DrawerEdgeFor(w, drawer->Width()));
    drawer->UpdateMyList();
    return true;
}

bool _NoteShowCompletedItemsWindow_Action(NoteWindowClass& w)
{
    if (!w.MyDrawer) {
        OpenCompletedItemsDrawer(w);
    } else {
        const std::shared_ptr<frame::CompletedItemsDrawer> drawer = std::move(w.MyDrawer);
        w.MyDrawer = nullptr;
        drawer->Close();
    }
    return false;
}

bool _NoteTimeStamp_Action(NoteWindowClass& w)
{
    ExtendsModule::StampTime(editing::List(w));
    return false;
}

bool _NoteDateStamp_Action(NoteWindowClass& w)
{
    ExtendsModule::StampDate(editing::List(w));
    return false;
}

bool _FilePrintNote_Action(NoteWindowClass& w)
{
    return exportWith(w, hooks().PrintingModule.PrintNote);
}

bool _ExportAsPlainText_Action(NoteWindowClass& w)
{
    return exportWith(w, hooks().ExportModule.SaveAsPlainText);
}

bool _ExportAsHTML_Action(NoteWindowClass& w)
{
    return exportWith(w, hooks().ExportModule.SaveAsHTML);
}

bool _ExportAsBBcode_Action(NoteWindowClass& w)
{
    return exportWith(w, hooks().ExportModule.SaveAsBBcode);
}

bool _FileShowNoteFile_Action(NoteWindowClass& w)
{
    if (w.myFileMenuItem)
        GlobalModule::ShowNoteFileToUser(w.myFileMenuItem->File());
    return false;
}

bool _FileAutoOpenThisNote_Action(NoteWindowClass& w)
{
    if (w.myFileMenuItem)
        w.myFileMenuItem->AutoOpen = !checkMarkOf(QStringLiteral("FileAutoOpenThisNote"));
    return false;
}

}  // namespace commands
