/*
 * The steps the editing handlers share: finding the window's controls, telling real rows from the
 * blank entry row, committing and opening cell edits, and ending a change of the tree.
 * OpeningFromFile is the mark that the program, not the user, is filling the controls; ProgramFill
 * sets it for a scope and SetNoteFieldText for one fill, so the handlers reacting to the fill skip
 * their work. FinishStructuralEdit ends every structural edit: it rebuilds the rows, selects,
 * reselects or opens a row as its EditEnding says, and marks the window modified.
 */
#include "notewindow/editing/EditingSteps.h"

#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "notewindow/frame/LBContextualMenu.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "notewindow/frame/WindowBaseClasses.h"
#include "outline/GlobalModule.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/text/Text.h"

namespace editing {

ProgramFill::ProgramFill(NoteWindowClass& w) : m_w(w)
{
    // The destructor clears the mark on every exit from the scope, a thrown exception included.
    m_w.OpeningFromFile = true;
}

ProgramFill::~ProgramFill()
{
    m_w.OpeningFromFile = false;
}

void CommitCellEdit(NoteWindowClass& w)
{
    DoubleClickLB& list = List(w);
    if (list.IsEditing())
        list.EndEdit();
}

void CommitCellEditSelectingItsItem(NoteWindowClass& w)
{
    DoubleClickLB& list = List(w);
    // Read before the commit, while the editor still exists; an empty blank entry row gives -1 and
    // selects nothing.
    const int row = RowOfItemBeingTyped(list);
    CommitCellEdit(w);
    // The blank entry row typed into is an item's row now; the new blank
    // entry row, where one is added, comes after it.
    if (row >= 0 && row < list.ListCount() && list.ListIndex() != row)
        list.ListIndex(row);
}

DoubleClickLB& List(const NoteWindowClass& w)
{
    DoubleClickLB* list = w.ToDoLB();
    // Every caller gets a list or a NilObjectException, so the handlers never test for a missing
    // list.
    if (!list)
        throw platform::NilObjectException(QStringLiteral("the note window has no list \"ToDoLB\""));
    return *list;
}

SelectAllEditField* NoteField(const NoteWindowClass& w)
{
    return w.NoteEF();
}

LBContextualMenu* Menu(const NoteWindowClass& w)
{
    return w.MainCM();
}

QWidget* Arrow(const NoteWindowClass& w, const QString& name)
{
    return w.control(name);
}

bool IsRealRow(const DoubleClickLB& list)
{
    const int row = list.ListIndex();
    // No selection (-1) and the blank entry row are not real rows.
    return row != -1 && !GlobalModule::IsBlankEntryRow(list, row);
}

int RowOfItemBeingTyped(const DoubleClickLB& list)
{
    const platform::ListCellEditor* editor = list.ActiveCell();
    if (!editor)
        return -1;
    const int row = editor->Row();
    if (row < 0 || row >= list.ListCount())
        return -1;
    // An empty blank entry row names no item yet, so it counts as no row.
    if (GlobalModule::IsBlankEntryRow(list, row) && editor->Text().isEmpty())
        return -1;
    return row;
}

void ClearFocus(NoteWindowClass& w)
{
    // Whatever widget of the window has the focus loses it, not only the list.
    if (QWidget* focused = w.window().focusWidget())
        focused->clearFocus();
    // The cell editor ends with the focus, also where no focus event arrives.
    DoubleClickLB& list = List(w);
    if (list.IsEditing())
        list.EndEdit();
}

void RebuildRows(NoteWindowClass& w)
{
    GlobalModule::PutDataListInListBox(List(w), w.ThisList.get(), w.HideCompleted);
}

void AddBlankEntryIfAutoAdd(NoteWindowClass& w)
{
    if (model::AutoAdd())
        GlobalModule::AddBlankEntry(w.ThisList.get(), List(w), false);
}

void RefreshList(NoteWindowClass& w)
{
    // One change for the list's views: the rows and the blank entry row.
    const platform::ListBox::RebuildScope rebuild(List(w));
    RebuildRows(w);
    AddBlankEntryIfAutoAdd(w);
}

void ReselectCurrentItem(NoteWindowClass& w)
{
    GlobalModule::HighlightSelectedNote(List(w), w.CurrentNodePointer);
}

void RefillDrawer(NoteWindowClass& w)
{
    if (w.MyDrawer)
        w.MyDrawer->UpdateMyList();
}

void FinishStructuralEdit(NoteWindowClass& w, const EditEnding& ending)
{
    DoubleClickLB& list = List(w);
    if (ending.then == AfterRows::OpenNewItem) {
        // The new item's row is found first; the blank entry row follows it.
        RebuildRows(w);
        // blankRowBeforeOpening decides whether the blank entry row is added before the new row
        // opens.
        OpenNewItemRow(w, ending.value, ending.blankRowBeforeOpening);
    } else {
        RefreshList(w);
    }
    switch (ending.then) {
    case AfterRows::Nothing:
    case AfterRows::OpenNewItem: break;
    case AfterRows::ReselectCurrentItem: ReselectCurrentItem(w); break;
    case AfterRows::ReselectUnlessExpanded:
        // An expanded current item's folder row re-selected it while the rows were built.
        if (w.CurrentNodePointer && !w.CurrentNodePointer->Expanded)
            ReselectCurrentItem(w);
        break;
    case AfterRows::OpenTopRow: OpenRowForEditing(w, 0); break;
    case AfterRows::SelectBesideDeletedRow: {
        const int row = ending.value;
        const int count = list.ListCount();
        // Example: 6 rows after the rebuild: a deleted row 2 selects the new row 2, a deleted row
        // 5 selects row 4; with one row or none nothing is selected.
        if (row <= count - 2)
            list.ListIndex(row);
        else if (count > 1)
            list.ListIndex(row - 1);
        break;
    }
    case AfterRows::EmptyNoteFieldUnlessSelected:
        // The emptied note field edits nothing: the current item, if it is
        // still in the note, is no longer shown, so it must not take the
        // field's next text as its note.
        if (list.ListIndex() == -1)
            ShowCurrentItem(w, nullptr);
        break;
    }
    // For the two endings that open a row, this clears the mark the caller's ProgramFill set
    // before setModified and the drawer refill run.
    if (ending.then == AfterRows::OpenTopRow || ending.then == AfterRows::OpenNewItem)
        w.OpeningFromFile = false;
    w.setModified(true);
    RefillDrawer(w);
}

void OpenRowForEditing(NoteWindowClass& w, int row, bool clearFocus)
{
    DoubleClickLB& list = List(w);
    if (row < 0 || row >= list.ListCount())
        return;
    // Clearing the focus first also ends any cell edit already open.
    if (clearFocus)
        ClearFocus(w);
    list.EditCell(row, 0);
    if (platform::ListCellEditor* editor = list.ActiveCell()) {
        // The whole name is selected, so typing replaces it.
        editor->SetSelStart(0);
        editor->SetSelLength(static_cast<int>(editor->Text().size()));
    }
}

bool OpenNewItemRow(NoteWindowClass& w, qint32 index, bool addBlankEntry)
{
    const int row = List(w).RowOfIndex(index);
    // -1 means the new item has no row, and nothing opens.
    if (row < 0)
        return false;
    if (addBlankEntry)
        AddBlankEntryIfAutoAdd(w);
    OpenRowForEditing(w, row);
    return true;
}

void SetNoteFieldText(NoteWindowClass& w, const QString& text)
{
    SelectAllEditField* field = NoteField(w);
    if (!field)
        return;
    // The mark keeps NoteEF_TextChange from writing the filled text into an item.
    w.OpeningFromFile = true;
    field->FillText(text);
    w.OpeningFromFile = false;
}

void ShowCurrentItem(NoteWindowClass& w, ToDoNodeClass* node)
{
    // The pointer is set before the fill; a null node empties and disables the field.
    w.CurrentNodePointer = node;
    SetNoteFieldText(w, node ? node->ThisItem->Note : QString());
    if (SelectAllEditField* field = NoteField(w))
        field->setEnabled(node != nullptr);
}

bool ForgetRemovedCurrentItem(NoteWindowClass& w)
{
    ToDoNodeClass* current = w.CurrentNodePointer;
    // False for no current item or one still in the tree; a missing tree counts as not holding it.
    // True only when the current item was dropped.
    if (!current || (w.ThisList && w.ThisList->Contains(current)))
        return false;
    ShowCurrentItem(w, nullptr);
    return true;
}

std::optional<QString> AskForTitle(NoteWindowClass& w)
{
    // The prompt starts with the window's present title; a cancel gives no value.
    return platform::dialogs().promptText(&w.window(), QStringLiteral("Text Prompt"),
                                          QStringLiteral("Enter the title of this note:"),
                                          w.window().Title());
}

void SetNoteTitle(NoteWindowClass& w, const QString& title)
{
    if (w.ThisList)
        w.ThisList->TheTitle = title;
    if (platform::SameText(w.WindowKind(), NoteWindowClass::ColorWindow)) {
        // The TitleST label changes only in a colour window, and only when that control is a
        // StaticText.
        if (auto* label = dynamic_cast<platform::StaticText*>(w.control(QStringLiteral("TitleST"))))
            label->setText(title);
    }
    w.window().setTitle(title);
    if (w.MyMenu)
        w.MyMenu->Text = w.window().Title();
    w.setModified(true);
}

}  // namespace editing
