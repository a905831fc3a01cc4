#include "app/NoteWindowMaking.h"

#include "model/NoteFile.h"
#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/commands/NoteViewCommands.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/Controls.h"
#include "platform/ListBoxView.h"
#include "platform/WindowList.h"

namespace GlobalModule {

namespace {

void showInFront(platform::Window& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

NoteWindowClass* MakeNewNote()
{
    const std::optional<model::NoteWindowKind> kind = XMLmodule::WindowKindFromText(
        XMLPreferences::GetPrefString(model::kWindowType, NoteWindowClass::ColorWindow));
    if (!kind)
        return nullptr;
    NoteWindowClass* w = commands::MakeNoteWindow(*kind);
    w->ThisList = std::make_shared<ToDoListClass>();
    w->ThisList->TheTitle = w->window().Title();
    commands::AddWindowMenuEntry(*w);
    if (model::AutoAdd())
        AddBlankEntry(w->ThisList.get(), editing::List(*w), false);
    showInFront(w->window());
    return w;
}

NoteWindowClass* ChangeWindowType(NoteWindowClass& old, const QString& newType)
{
    const std::optional<model::NoteWindowKind> kind = XMLmodule::WindowKindFromText(newType);
    if (!kind)
        return nullptr;

    // The first half: the old window's state, then the old window closes.
    bool drawerWasOpen = false;
    if (old.MyDrawer) {
        drawerWasOpen = true;
        const std::shared_ptr<frame::CompletedItemsDrawer> drawer = std::move(old.MyDrawer);
        old.MyDrawer = nullptr;
        drawer->Close();
    }
    const bool hideCompleted = old.HideCompleted;
    DoubleClickLB& oldList = editing::List(old);
    const int selectedRow = oldList.ListIndex();
    // A cell being edited is committed into the tree here.
    editing::ClearFocus(old);
    const platform::Window& oldWindow = old.window();
    // A shaded colour note's window is only its header: the new window takes
    // the height the note opens to, and the splitter, which went up with the
    // window's bottom edge, goes back where opening the note would put it.
    const auto* box = dynamic_cast<const DragablePlainBox*>(&oldWindow);
    const bool shaded = box && box->IsShaded();
    // A shaded colour note put its drawer away until it opens again; the new
    // window, which is not shaded, shows it now.
    if (const auto* color = dynamic_cast<const QuillpadW*>(&old); shaded && color && color->DrawerOpen)
        drawerWasOpen = true;
    const int height = shaded ? box->OpenHeight() : oldWindow.Height();
    const int width = oldWindow.Width();
    const int left = oldWindow.Left();
    const int top = oldWindow.Top();
    const int splitterTop =
        old.layoutOf(QStringLiteral("Splitter1")).Top() + (shaded ? height - oldWindow.Height() : 0);
    const int listScroll = oldList.ScrollPosition();
    const int noteScroll = old.NoteEF() ? old.NoteEF()->ScrollPosition() : 0;
    std::shared_ptr<ToDoListClass> tree = old.ThisList;
    if (!tree) {
        tree = std::make_shared<ToDoListClass>();
        tree->Constructor();
    }
    const std::shared_ptr<ShowWindowClass> windowEntry = old.MyMenu;
    const std::shared_ptr<QuillpadFileMenuItemClass> fileEntry = old.myFileMenuItem;
    if (!old.window().Close())
        return nullptr;  // it stays (a prompt is open on it): nothing changes

    // The second half: the new window.
    NoteWindowClass* w = commands::MakeNoteWindow(*kind);
    platform::Window& window = w->window();
    auto* color = dynamic_cast<QuillpadW*>(w);
    {
        editing::ProgramFill fill(*w);
        w->HideCompleted = hideCompleted;
        w->ThisList = tree;
        DoubleClickLB& list = editing::List(*w);
        PutDataListInListBox(list, w->ThisList.get(), w->HideCompleted);
        window.setTitle(tree->TheTitle);
        if (color && color->TitleST())
            color->TitleST()->setText(tree->TheTitle);
        window.setHeight(height);
        window.setWidth(width);
        window.setLeft(left);
        window.setTop(top);
        showInFront(window);

        const int listTop = color ? DragablePlainBox::HeaderHeight : 0;
        platform::Placement& split = w->layoutOf(QStringLiteral("Splitter1"));
        platform::Placement& listPlace = w->layoutOf(QStringLiteral("ToDoLB"));
        platform::Placement& note = w->layoutOf(QStringLiteral("NoteEF"));
        split.setTop(splitterTop);
        listPlace.setHeight(splitterTop - listTop);
        note.setTop(listPlace.Height() + split.Height() + listTop);
        note.setHeight(window.Height() - (listPlace.Height() + split.Height() + listTop) - 14);

        if (model::AutoAdd())
            AddBlankEntry(w->ThisList.get(), list, false);
        if (platform::ListBoxView* view = w->ToDoLBView())
            view->setFocus();
        list.ScrollPosition(listScroll);
        list.ListIndex(selectedRow < list.ListCount() ? selectedRow : -1);
        if (SelectAllEditField* field = w->NoteEF())
            field->ScrollPosition(noteScroll);
        if (color)
            color->PaintBackgrounds();
        w->window().WinCheck();
    }
    if (drawerWasOpen)
        commands::OpenCompletedItemsDrawer(*w);
    w->MyMenu = windowEntry;
    if (windowEntry)
        windowEntry->ChangeType(w);
    else
        commands::AddWindowMenuEntry(*w);
    w->myFileMenuItem = fileEntry;
    if (fileEntry)
        fileEntry->LinkWindow(w);
    w->setModified(true);
    XMLPreferences::SetPrefString(model::kWindowType, newType);
    return w;
}

void ChangeFontSizes()
{
    // Every note window gets the size, also behind one that has it already (a note opened
    // after an earlier change), and none of them counts as changed.
    for (int i = 0; i < platform::windows().Count(); ++i) {
        if (auto* note = dynamic_cast<NoteWindowClass*>(platform::windows().At(i)))
            note->ApplyDefaultFontSize();
    }
}

}  // namespace GlobalModule
