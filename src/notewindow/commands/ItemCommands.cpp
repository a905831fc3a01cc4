#include "notewindow/commands/ItemCommands.h"

#include "model/ToDoListClass.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"

namespace commands {

namespace {

/// The steps after a change of the tree made by an add command: the new
/// item's row is opened for typing, the note is marked modified and an open
/// drawer shows the tree again.
void finishAdd(NoteWindowClass& w)
{
    w.setModified(true);
    editing::RefillDrawer(w);
}

/// Rebuilds the rows and opens the new item's row; with blankEntry the blank
/// entry row comes back first when the row is found.
void showNewItem(NoteWindowClass& w, qint32 index, bool blankEntry)
{
    editing::RebuildRows(w);
    editing::OpenNewItemRow(w, index, blankEntry);
}

}  // namespace

bool _NoteAddanItem_Action(NoteWindowClass& w)
{
    editing::CommitCellEditSelectingItsItem(w);
    {
        editing::ProgramFill fill(w);
        DoubleClickLB& list = editing::List(w);
        const int row = list.ListIndex();
        // No row, an empty note, or the blank entry row: the new item goes last.
        const bool atEnd = row == -1 || !w.ThisList || w.ThisList->TheList.empty() ||
            GlobalModule::IsBlankEntryRow(list, row);
        const qint32 index = atEnd ? GlobalModule::AddNewItemAtEnd(list, w.ThisList.get())
                                   : GlobalModule::InsertNewItem(list, row, w.ThisList.get(), false, false);
        showNewItem(w, index, false);
    }
    finishAdd(w);
    return false;
}

bool _NoteAddanItematTop_Action(NoteWindowClass& w)
{
    editing::CommitCellEdit(w);
    {
        editing::ProgramFill fill(w);
        GlobalModule::InsertNewTopItem(w.ThisList.get());
        editing::RefreshList(w);
        editing::OpenRowForEditing(w, 0);
    }
    finishAdd(w);
    return false;
}

bool _NoteAddanItemAtendoflist_Action(NoteWindowClass& w)
{
    editing::CommitCellEdit(w);
    {
        editing::ProgramFill fill(w);
        const qint32 index = GlobalModule::AddNewItemAtEnd(editing::List(w), w.ThisList.get());
        showNewItem(w, index, false);
    }
    finishAdd(w);
    return false;
}

bool _NoteAddaSubItem_Action(NoteWindowClass& w)
{
    editing::CommitCellEditSelectingItsItem(w);
    {
        editing::ProgramFill fill(w);
        DoubleClickLB& list = editing::List(w);
        const qint32 index =
            GlobalModule::InsertNewItem(list, list.ListIndex(), w.ThisList.get(), true, false);
        showNewItem(w, index, false);
    }
    finishAdd(w);
    return false;
}

bool _NoteAddanUnindentedItem_Action(NoteWindowClass& w)
{
    editing::CommitCellEditSelectingItsItem(w);
    {
        editing::ProgramFill fill(w);
        DoubleClickLB& list = editing::List(w);
        const qint32 index =
            GlobalModule::InsertNewItem(list, list.ListIndex(), w.ThisList.get(), false, true);
        showNewItem(w, index, true);
    }
    finishAdd(w);
    return false;
}

bool _NoteDeleteItem_Action(NoteWindowClass& w)
{
    editing::CommitCellEdit(w);
    DoubleClickLB& list = editing::List(w);
    if (!GlobalModule::DeleteEntry(list, list.ListIndex(), w.ThisList.get()))
        return false;
    editing::ForgetRemovedCurrentItem(w);
    editing::RebuildRows(w);
    if (list.ListIndex() == -1) {
        // The emptied note field edits nothing: the current item, if it is
        // still in the note, is no longer shown.
        editing::ShowCurrentItem(w, nullptr);
    }
    editing::AddBlankEntryIfAutoAdd(w);
    w.setModified(true);
    editing::RefillDrawer(w);
    return false;
}

}  // namespace commands
