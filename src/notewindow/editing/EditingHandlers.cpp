/*
 * Turns the note window's list, cell editor, note field, arrows, contextual menu and window events
 * into changes of the note's to-do tree and its rows. Each structural change takes one path: the
 * tree is changed through GlobalModule, usually inside a ProgramFill so the events the refill
 * raises do no work, and FinishStructuralEdit then rebuilds the rows, picks the row to select or
 * open, marks the window modified and refills the drawer. Keys are first mapped to an action by
 * the key binding functions, so each switch here only picks the step. The one state kept between
 * events is the modified mark saved at a cell edit's first change, which a cancelled edit restores
 * and a lost focus drops.
 */
#include "notewindow/editing/EditingHandlers.h"

#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/editing/KeyBindings.h"
#include "notewindow/frame/LBContextualMenu.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/WindowBaseClasses.h"
#include "outline/GlobalModule.h"
#include "platform/Controls.h"
#include "platform/Keys.h"
#include "platform/Mouse.h"
#include "platform/text/Text.h"

#include <QTextCursor>

#include <algorithm>
#include <utility>

using namespace editing;
using editing::CellKeyAction;
using editing::KeyStroke;
using editing::ListKeyAction;
using editing::NoteKeyAction;

namespace {

// The arrows' control names, as Arrow() looks them up; ArrowReleased also compares its name with
// kUnindentArrow to choose the move.
const QString kUnindentArrow = QStringLiteral("UnindentArrow");
const QString kIndentArrow = QStringLiteral("IndentArrow");

// The menu builders and MainCM_Action both use these constants, so the shown label and the matched
// text stay the same.
const QString kAddItem = QStringLiteral("Add Item");
const QString kAddSubItem = QStringLiteral("Add Sub-Item");
const QString kAddUnindentedItem = QStringLiteral("Add Unindented Item");
const QString kDelete = QStringLiteral("Delete");
const QString kSetNoteTitle = QStringLiteral("Set Note Title");

// The most spaces one tab may insert: the count comes from a preference.
constexpr qint32 kMaxTabSpaces = 256;

bool IsColorWindow(const NoteWindowClass& w)
{
    return platform::SameText(w.WindowKind(), NoteWindowClass::ColorWindow);
}

bool IsMetalWindow(const NoteWindowClass& w)
{
    return platform::SameText(w.WindowKind(), NoteWindowClass::MetalWindow);
}

// Arrow() gives null for a window without this control, and then nothing is done.
void SetArrowEnabled(const NoteWindowClass& w, const QString& name, bool enabled)
{
    if (QWidget* arrow = Arrow(w, name))
        arrow->setEnabled(enabled);
}

// update() only schedules a repaint, so the enabled state set just before shows at the next paint.
void RepaintArrow(const NoteWindowClass& w, const QString& name)
{
    if (QWidget* arrow = Arrow(w, name))
        arrow->update();
}

}  // namespace

namespace editing {

// ================================================================================
// The list's own events
// ================================================================================

void EditingHandlers::ToDoLB_Open(NoteWindowClass& w)
{
    // The focus is cleared, which also ends any cell edit, only for an opening the user sees, not
    // while the program fills the window from a file.
    if (!w.OpeningFromFile)
        ClearFocus(w);
    // Column 0 holds the check boxes; names are edited in that same column, as EditCell(row, 0)
    // and CellCheck(row, 0) show.
    List(w).ColumnType(0, platform::ListBox::TypeCheckBox);
}

void EditingHandlers::ToDoLB_Change(NoteWindowClass& w)
{
    DoubleClickLB& list = List(w);
    const int row = list.ListIndex();
    // With no selection both arrows are disabled and repainted; the note field and the drawer keep
    // what they showed.
    if (row == -1) {
        SetArrowEnabled(w, kUnindentArrow, false);
        SetArrowEnabled(w, kIndentArrow, false);
        RepaintArrow(w, kIndentArrow);
        RepaintArrow(w, kUnindentArrow);
        return;
    }
    // The note field takes the selected item's note. Unindent needs a level above 1 (level 2
    // enables it), and indent needs a previous sibling (position above 0).
    ShowCurrentItem(w, list.RowNode(row));
    SetArrowEnabled(w, kUnindentArrow, GlobalModule::LevelOfRow(list, row) > 1);
    SetArrowEnabled(w, kIndentArrow, GlobalModule::PositionOfRow(list, row) > 0);
    RepaintArrow(w, kIndentArrow);
    RepaintArrow(w, kUnindentArrow);
    // A row selected in the list clears the drawer's own selection.
    if (w.MyDrawer)
        w.MyDrawer->ClearSelection();
}

void EditingHandlers::ToDoLB_CellAction(NoteWindowClass& w, int row, int)
{
    DoubleClickLB& list = List(w);
    // A click on the blank entry row's box is undone, because that row has no item to complete.
    if (GlobalModule::IsBlankEntryRow(list, row)) {
        list.CellCheck(row, 0, false);
        return;
    }
    // Check changes made while the program fills the rows are not the user's and change nothing in
    // the tree.
    if (w.OpeningFromFile)
        return;
    // The node is taken before RefreshList may rebuild the rows, so IsCompleted later tests the
    // item, not a row number.
    ToDoNodeClass* node = list.RowNode(row);
    GlobalModule::UpdateItemCheckBox(list, row, w.ThisList.get());
    if (w.MyDrawer) {
        w.MyDrawer->UpdateMyList();
        // Only the colour window's drawer is refreshed here, while ToggleCheck refreshes it for
        // every kind.
        if (IsColorWindow(w))
            w.MyDrawer->Refresh();
    }
    // With completed items hidden, a newly completed item's row must go: the rows are rebuilt and
    // the current item is highlighted again.
    if (w.HideCompleted && GlobalModule::IsCompleted(node)) {
        RefreshList(w);
        ReselectCurrentItem(w);
    }
    w.setModified(true);
}

void EditingHandlers::ToDoLB_CellTextChange(NoteWindowClass& w, int, int)
{
    // Only the first change of an edit saves the mark; later keystrokes find it set. Example: an
    // unmodified window saves false and then shows modified while typing; a cancel puts false
    // back.
    if (!m_modifiedBeforeTyping)
        m_modifiedBeforeTyping = w.Modified();
    w.setModified(true);
}

void EditingHandlers::ToDoLB_CellEditCancelled(NoteWindowClass& w, int, int)
{
    // Nothing of the edit stays, the mark that its typing set included.
    if (m_modifiedBeforeTyping)
        w.setModified(*m_modifiedBeforeTyping);
    // Cleared so the next edit saves its own starting mark.
    m_modifiedBeforeTyping.reset();
}

void EditingHandlers::ToDoLB_CellLostFocus(NoteWindowClass& w, int row, int)
{
    // Leaving the cell ends the edit, so the saved mark no longer applies and a later cancel will
    // not restore it.
    m_modifiedBeforeTyping.reset();
    DoubleClickLB& list = List(w);
    // A row number outside the rows is ignored.
    if (row < 0 || row >= list.ListCount())
        return;
    // Tested before UpdateItemName, which can turn the blank entry row into an item's row.
    const bool wasBlankEntry = GlobalModule::IsBlankEntryRow(list, row);
    GlobalModule::UpdateItemName(list, row, w.ThisList);
    ToDoNodeClass* node = list.RowNode(row);
    // The blank entry row typed into became an item (the user clicked
    // another row, or below the rows): the next item gets a blank entry row
    // at once, not only when the list loses the focus.
    if (wasBlankEntry && node && !w.OpeningFromFile)
        AddBlankEntryIfAutoAdd(w);
    // A blank entry row committed while selected stays selected as the new
    // item's row without a change of selection: show it as selected now, so
    // that the note field takes that item's note and the arrows its place.
    if (node && row == list.ListIndex() && w.CurrentNodePointer != node)
        ToDoLB_Change(w);
}

void EditingHandlers::ToDoLB_ExpandRow(NoteWindowClass& w, int row)
{
    // The expanded item's children get rows, with completed ones hidden when the window hides
    // them; the current item is then highlighted again in case it is one of them.
    GlobalModule::PutDataFromExpandedRow(List(w), row, w.ThisList.get(), w.HideCompleted);
    ReselectCurrentItem(w);
}

void EditingHandlers::ToDoLB_CollapseRow(NoteWindowClass& w, int row)
{
    GlobalModule::UnExpandData(List(w), row, w.ThisList.get());
}

void EditingHandlers::ToDoLB_DoubleClick(NoteWindowClass& w, int row, int column)
{
    // Only a double click on column 0 opens the name for editing, and the focus is not cleared
    // first.
    if (column == 0)
        OpenRowForEditing(w, row, false);
}

bool EditingHandlers::ToDoLB_DragReorderRows(NoteWindowClass& w, int dropRow, int)
{
    DoubleClickLB& list = List(w);
    // A row dragged past the blank entry row (into the empty part of the list
    // below it, say) is meant for the end of the list: it goes right before
    // the blank entry row, which stays last. The last item itself stays put.
    if (dropRow - 1 > list.ListIndex() && GlobalModule::IsBlankEntryRow(list, dropRow))
        --dropRow;
    // Only a real move rebuilds the rows and marks the window modified; the result tells the list
    // whether the drop happened.
    const bool moved = GlobalModule::ReorderByDrag(list, dropRow, w.ThisList.get());
    if (moved)
        FinishStructuralEdit(w, {AfterRows::ReselectCurrentItem});
    return moved;
}

void EditingHandlers::ToDoLB_LostFocus(NoteWindowClass& w)
{
    // The blank entry row is added only when the focus leaves while the program is not filling the
    // window.
    if (!w.OpeningFromFile)
        AddBlankEntryIfAutoAdd(w);
}

// ================================================================================
// The list's keys
// ================================================================================

bool EditingHandlers::ToDoLB_KeyDown(NoteWindowClass& w, const QString& key)
{
    DoubleClickLB& list = List(w);
    const int row = list.ListIndex();
    // The key and the present modifier state map to one action; None returns false, so the key
    // counts as not handled.
    const ListKeyAction action = editing::ListKeyBinding(KeyStroke(key, platform::keyboard()));
    switch (action) {
    case ListKeyAction::None: return false;
    case ListKeyAction::FocusNoteField:
        if (SelectAllEditField* field = NoteField(w))
            field->setFocus(Qt::TabFocusReason);
        return true;
    case ListKeyAction::NewTopItem: NewTopItem(w); return true;
    case ListKeyAction::NewUnindentedItem: InsertBeside(w, Insert::Unindented); return true;
    case ListKeyAction::NewItemAfter: InsertBeside(w, Insert::After); return true;
    case ListKeyAction::NewFirstSubItem: InsertBeside(w, Insert::FirstSubItem); return true;
    case ListKeyAction::NewLastSubItem: InsertBeside(w, Insert::LastSubItem); return true;
    case ListKeyAction::OpenName:
        // Without a selection OpenName does nothing and leaves the key unhandled.
        if (row == -1)
            return false;
        OpenRowForEditing(w, row, false);
        return true;
    case ListKeyAction::Delete:
        // The blank entry row has no item to delete.
        if (!IsRealRow(list))
            return false;
        DeleteSelected(w, row);
        return true;
    // The key counts as handled only when the row actually moved.
    case ListKeyAction::Indent: return row != -1 && IndentRow(w, row);
    case ListKeyAction::Unindent: return row != -1 && UnindentRow(w, row);
    // MoveUp and MoveDown always report the key as handled, even when MoveSelected moved nothing.
    case ListKeyAction::MoveUp: MoveSelected(w, true); return true;
    case ListKeyAction::MoveDown: MoveSelected(w, false); return true;
    case ListKeyAction::Expand:
    case ListKeyAction::Collapse: {
        if (!IsRealRow(list))
            return false;
        const bool open = action == ListKeyAction::Expand;
        // Expanded(row, open) is set only when it would change.
        if (list.Expanded(row) != open)
            list.Expanded(row, open);
        return true;
    }
    case ListKeyAction::ToggleCheck:
        if (!IsRealRow(list))
            return false;
        ToggleCheck(w, row);
        return true;
    }
    return false;
}

// After passes (false, false), Unindented (false, true) and LastSubItem (true, false) to
// InsertNewItem; the first sub-item has a call of its own. The returned index names the new item
// for FinishStructuralEdit; -1 comes only for a value of how not listed.
qint32 EditingHandlers::InsertItem(NoteWindowClass& w, int row, Insert how)
{
    DoubleClickLB& list = List(w);
    ToDoListClass* tree = w.ThisList.get();
    switch (how) {
    case Insert::After: return GlobalModule::InsertNewItem(list, row, tree, false, false);
    case Insert::Unindented: return GlobalModule::InsertNewItem(list, row, tree, false, true);
    case Insert::FirstSubItem: return GlobalModule::InsertNewFirstSubItem(list, row, tree);
    case Insert::LastSubItem: return GlobalModule::InsertNewItem(list, row, tree, true, false);
    }
    return -1;
}

void EditingHandlers::NewTopItem(NoteWindowClass& w)
{
    // ProgramFill keeps OpeningFromFile set while the rows change, so the cell and change events
    // the refill raises do no work of their own.
    ProgramFill fill(w);
    GlobalModule::InsertNewTopItem(w.ThisList.get());
    FinishStructuralEdit(w, {AfterRows::OpenTopRow});
}

void EditingHandlers::InsertBeside(NoteWindowClass& w, Insert how)
{
    DoubleClickLB& list = List(w);
    // Without a real selected row there is nothing to insert beside.
    if (!IsRealRow(list))
        return;
    ProgramFill fill(w);
    const qint32 index = InsertItem(w, list.ListIndex(), how);
    FinishStructuralEdit(w, {AfterRows::OpenNewItem, index});
}

void EditingHandlers::DeleteSelected(NoteWindowClass& w, int row)
{
    // When DeleteEntry reports false only the drawer is refilled, and the window is not marked
    // modified.
    if (!GlobalModule::DeleteEntry(List(w), row, w.ThisList.get())) {
        RefillDrawer(w);
        return;
    }
    // Drops the current item if it was the one deleted, so the note field stops writing into it.
    ForgetRemovedCurrentItem(w);
    // The deleted row's number lets SelectBesideDeletedRow pick the row to select.
    FinishStructuralEdit(w, {AfterRows::SelectBesideDeletedRow, row});
}

bool EditingHandlers::IndentRow(NoteWindowClass& w, int row)
{
    DoubleClickLB& list = List(w);
    if (row < 0 || row >= list.ListCount() || GlobalModule::PositionOfRow(list, row) <= 0)
        return false;
    GlobalModule::IndentNode(list, row, w.ThisList.get());
    // The new parent is expanded: its folder row re-selects the current item.
    FinishStructuralEdit(w);
    return true;
}

bool EditingHandlers::UnindentRow(NoteWindowClass& w, int row)
{
    DoubleClickLB& list = List(w);
    // Level 1 is the top level, so only rows below it can move up a level.
    if (row < 0 || row >= list.ListCount() || GlobalModule::LevelOfRow(list, row) <= 1)
        return false;
    GlobalModule::UnindentNode(list, row, w.ThisList.get());
    FinishStructuralEdit(w, {AfterRows::ReselectUnlessExpanded});
    return true;
}

bool EditingHandlers::MoveSelected(NoteWindowClass& w, bool up)
{
    DoubleClickLB& list = List(w);
    const int row = list.ListIndex();
    // Up: a row above exists and the row is not the blank entry row;
    // down: a real row.
    const bool guard = up ? (row > 0 && !GlobalModule::IsBlankEntryRow(list, row)) : IsRealRow(list);
    if (!guard)
        return false;
    // Up drops the row on the row above it; down takes the drop row from MoveIndex.
    const int dropRow = up ? row - 1 : GlobalModule::MoveIndex(list, w.ThisList.get());
    // A refused reorder leaves the rows and the modified mark as they were.
    if (!GlobalModule::ReorderByDrag(list, dropRow, w.ThisList.get()))
        return false;
    FinishStructuralEdit(w, {AfterRows::ReselectCurrentItem});
    return true;
}

void EditingHandlers::ToggleCheck(NoteWindowClass& w, int row)
{
    DoubleClickLB& list = List(w);
    ToDoNodeClass* node = list.RowNode(row);
    // The box is flipped, then read back into the item by UpdateItemCheckBox, the same path a
    // click on it takes.
    list.CellCheck(row, 0, !list.CellCheck(row, 0));
    GlobalModule::UpdateItemCheckBox(list, row, w.ThisList.get());
    w.setModified(true);
    if (w.MyDrawer) {
        w.MyDrawer->UpdateMyList();
        w.MyDrawer->Refresh();
    }
    if (w.HideCompleted && GlobalModule::IsCompleted(node)) {
        RefreshList(w);
        // Example: row 3 completed and hidden, 3 rows left: 3 > 2, so row 2 is selected; with row
        // 0 and no rows left nothing is selected.
        const int count = list.ListCount();
        if (row <= count - 1)
            list.ListIndex(row);
        else if (row > 0)
            list.ListIndex(row - 1);
    }
}

// ================================================================================
// The cell editor's keys
// ================================================================================

bool EditingHandlers::ToDoLB_CellKeyDown(NoteWindowClass& w, int row, int, const QString& key)
{
    // Keys in the cell editor have their own binding table; every action but None reports the key
    // as handled.
    switch (editing::CellKeyBinding(KeyStroke(key, platform::keyboard()))) {
    case CellKeyAction::None: return false;
    case CellKeyAction::FocusNoteField: CellFocusNoteField(w, row); return true;
    case CellKeyAction::NewTopItem: CellNewTopItem(w, row); return true;
    case CellKeyAction::NewUnindentedItem: CellInsertBeside(w, row, Insert::Unindented); return true;
    case CellKeyAction::NewItemAfter: CellInsertBeside(w, row, Insert::After); return true;
    case CellKeyAction::NewFirstSubItem: CellInsertBeside(w, row, Insert::FirstSubItem); return true;
    case CellKeyAction::NewLastSubItem: CellInsertBeside(w, row, Insert::LastSubItem); return true;
    case CellKeyAction::MoveUp: CellMove(w, row, true); return true;
    case CellKeyAction::MoveDown: CellMove(w, row, false); return true;
    case CellKeyAction::LeaveEditor: CellLeaveEditor(w, row); return true;
    case CellKeyAction::Beep: platform::Beep(); return true;
    }
    return false;
}

void EditingHandlers::CommitEditedRow(NoteWindowClass& w, int row)
{
    DoubleClickLB& list = List(w);
    // Writes the row's text into its item, which turns a typed blank entry row into an item; rows
    // out of range are skipped.
    if (row >= 0 && row < list.ListCount())
        GlobalModule::UpdateItemName(list, row, w.ThisList);
}

namespace {

/// The text typed so far into the row being edited.
QString TypedText(const DoubleClickLB& list, int row)
{
    // While the editor is open its live text counts, otherwise the cell's stored text.
    return list.ActiveCell() ? list.ActiveCell()->Text() : list.Cell(row, 0);
}

}  // namespace

void EditingHandlers::CellFocusNoteField(NoteWindowClass& w, int row)
{
    DoubleClickLB& list = List(w);
    // The blank entry row is added before the test, so this happens even when the typed name is
    // empty.
    AddBlankEntryIfAutoAdd(w);
    // An empty name is not committed and the focus is not moved.
    if (TypedText(list, row).isEmpty())
        return;
    CommitEditedRow(w, row);
    // The edited row becomes the selected one: the note field then shows and
    // edits the note of the highlighted item, never that of another row, and
    // the arrows follow the item's place.
    if (list.ListIndex() == row)
        w.handlers().ToDoLB_Change(w);
    else
        list.ListIndex(row);
    if (SelectAllEditField* field = NoteField(w)) {
        field->setEnabled(true);
        field->setFocus(Qt::TabFocusReason);
    }
    // Taking the focus ends the cell edit (also where no focus event arrives).
    if (list.IsEditing())
        list.EndEdit();
}

void EditingHandlers::CellNewTopItem(NoteWindowClass& w, int row)
{
    ProgramFill fill(w);
    CommitEditedRow(w, row);
    GlobalModule::InsertNewTopItem(w.ThisList.get());
    FinishStructuralEdit(w, {AfterRows::OpenTopRow});
}

void EditingHandlers::CellInsertBeside(NoteWindowClass& w, int row, Insert how)
{
    DoubleClickLB& list = List(w);
    ProgramFill fill(w);
    // ProgramFill and the commit come before the guard, so even a refused insert keeps the typed
    // name.
    CommitEditedRow(w, row);
    // The first sub-item goes under the selected row; the others beside the edited one.
    const int at = how == Insert::FirstSubItem ? list.ListIndex() : row;
    // Beside the edited row needs that row in range and not the blank entry row; under the
    // selection needs a real selected row.
    const bool guard = how == Insert::FirstSubItem
        ? IsRealRow(list)
        : (row >= 0 && row < list.ListCount() && !GlobalModule::IsBlankEntryRow(list, row));
    if (!guard)
        return;
    const qint32 index = InsertItem(w, at, how);
    FinishStructuralEdit(w, {AfterRows::OpenNewItem, index});
}

void EditingHandlers::CellMove(NoteWindowClass& w, int row, bool up)
{
    DoubleClickLB& list = List(w);
    ProgramFill fill(w);
    CommitEditedRow(w, row);
    const int selected = list.ListIndex();
    // Down needs only a real row; up also needs a row above the selection.
    if (IsRealRow(list) && (!up || selected > 0)) {
        const int dropRow = up ? selected - 1 : GlobalModule::MoveIndex(list, w.ThisList.get());
        if (GlobalModule::ReorderByDrag(list, dropRow, w.ThisList.get()))
            FinishStructuralEdit(w);
    }
    // The focus goes back to the list whether or not anything moved.
    list.SetFocus();
}

void EditingHandlers::CellLeaveEditor(NoteWindowClass& w, int row)
{
    DoubleClickLB& list = List(w);
    // The blank entry row left empty names no item: the row selected before
    // stays selected, and the note field keeps showing its item.
    const bool namesNoItem = row >= 0 && row < list.ListCount() && GlobalModule::IsBlankEntryRow(list, row) &&
        TypedText(list, row).isEmpty();
    // Read before AddBlankEntryIfAutoAdd changes the rows.
    const int selected = list.ListIndex();
    AddBlankEntryIfAutoAdd(w);
    // Otherwise the edited row is selected before the list takes the keys,
    // also when the editing began on a row that was not selected (a new item
    // opened beside the selection): the keys that follow act on the item just
    // named.
    const int keep = namesNoItem ? selected : row;
    // keep is -1 when nothing was selected, and then the selection is not set.
    if (keep >= 0 && keep < list.ListCount())
        list.ListIndex(keep);
    list.SetFocus();
}

// ================================================================================
// The contextual menu
// ================================================================================

bool EditingHandlers::ToDoLB_CellClick(NoteWindowClass& w, int row, int column, int, int)
{
    // Only a contextual-menu click opens the menu; any other click is left to the list (false).
    if (!platform::IsCMMClick())
        return false;
    LBContextualMenu* menu = Menu(w);
    if (!menu)
        return false;
    DoubleClickLB& list = List(w);
    // The menu is rebuilt on every click, with Row and Column at -1 until a row entry is built, so
    // MainCM_Action sees a menu opened on no row.
    menu->DeleteAllRows();
    menu->Row = -1;
    menu->Column = -1;
    // A row whose second column reads "New" gets only Set Note Title and keeps Row at -1, as a
    // click below the rows does.
    if (!platform::SameText(list.Cell(row, 1), QStringLiteral("New"))) {
        menu->Row = row;
        menu->Column = column;
        menu->AddRow(kAddItem);
        menu->AddRow(kAddSubItem);
        menu->AddRow(kAddUnindentedItem);
        menu->AddRow(kDelete);
        menu->AddSeparator();
    }
    menu->AddRow(kSetNoteTitle);
    menu->Open(&w.window());
    return true;
}

bool EditingHandlers::ToDoLB_MouseDown(NoteWindowClass& w, int, int y)
{
    const DoubleClickLB& list = List(w);
    // Example: 4 rows of 20 pixels end at y = 80, so only a contextual-menu click below that opens
    // the short menu.
    if (y > list.ListCount() * list.RowHeight() && platform::IsCMMClick()) {
        OpenShortMenu(w);
        return true;
    }
    return false;
}

bool EditingHandlers::Window_MouseDown(NoteWindowClass& w, int, int)
{
    if (!platform::IsCMMClick())
        return false;
    OpenShortMenu(w);
    return true;
}

void EditingHandlers::OpenShortMenu(NoteWindowClass& w)
{
    LBContextualMenu* menu = Menu(w);
    if (!menu)
        return;
    // The short menu has no row: Row stays -1, so Add Item adds a blank entry row and the row
    // entries are absent.
    menu->DeleteAllRows();
    menu->Row = -1;
    menu->Column = -1;
    menu->AddRow(kAddItem);
    menu->AddSeparator();
    menu->AddRow(kSetNoteTitle);
    menu->Open(&w.window());
}

void EditingHandlers::MainCM_Action(NoteWindowClass& w, const QString& item)
{
    LBContextualMenu* menu = Menu(w);
    // A missing menu counts as no row.
    const int row = menu ? menu->Row : -1;
    if (platform::SameText(item, kAddItem)) {
        // Add Item without a row adds a blank entry row and marks the window modified; with a row
        // it inserts after that row.
        if (row == -1) {
            GlobalModule::AddBlankEntry(w.ThisList.get(), List(w), true);
            w.setModified(true);
        } else {
            MenuInsert(w, Insert::After);
        }
    } else if (platform::SameText(item, kAddSubItem)) {
        // The row entries do nothing when the menu was opened on no row.
        if (row != -1)
            MenuInsert(w, Insert::LastSubItem);
    } else if (platform::SameText(item, kAddUnindentedItem)) {
        if (row != -1)
            MenuInsert(w, Insert::Unindented);
    } else if (platform::SameText(item, kDelete)) {
        if (row != -1)
            MenuDelete(w);
    } else if (platform::SameText(item, kSetNoteTitle)) {
        // A cancelled prompt gives no value, and the title stays.
        if (const std::optional<QString> title = AskForTitle(w))
            SetNoteTitle(w, *title);
    }
}

void EditingHandlers::MenuInsert(NoteWindowClass& w, Insert how)
{
    // The menu's Row is the row the menu was opened on, which may differ from the selection.
    const int row = Menu(w)->Row;
    ProgramFill fill(w);
    const qint32 index = InsertItem(w, row, how);
    // Only the unindented item brings the blank entry row back.
    FinishStructuralEdit(w, {AfterRows::OpenNewItem, index, how == Insert::Unindented});
}

void EditingHandlers::MenuDelete(NoteWindowClass& w)
{
    if (!GlobalModule::DeleteEntry(List(w), Menu(w)->Row, w.ThisList.get()))
        return;
    ForgetRemovedCurrentItem(w);
    // After the rebuild the note field is emptied only when no row is selected.
    FinishStructuralEdit(w, {AfterRows::EmptyNoteFieldUnlessSelected});
}

// ================================================================================
// The note field
// ================================================================================

void EditingHandlers::NoteEF_TextChange(NoteWindowClass& w)
{
    SelectAllEditField* field = NoteField(w);
    // Text the program puts in (while OpeningFromFile) is never written into an item.
    if (!w.OpeningFromFile) {
        if (!w.CurrentNodePointer || !field)
            return;
        // Typing never goes into an item that has left the note.
        if (ForgetRemovedCurrentItem(w))
            return;
        // Each change stores the field's whole text as the item's note.
        w.CurrentNodePointer->ThisItem->Note = field->Text();
        w.setModified(true);
    } else if (IsMetalWindow(w) && field) {
        field->setVisible(false);
        field->setVisible(true);
    }
}

bool EditingHandlers::NoteEF_KeyDown(NoteWindowClass& w, const QString& key)
{
    switch (editing::NoteFieldKeyBinding(KeyStroke(key, platform::keyboard()))) {
    case NoteKeyAction::None: return false;
    case NoteKeyAction::InsertTab: {
        QString insert;
        // "Tab" inserts a tab; any other value inserts spaces, their count clamped to 0..256.
        // Example: 5 gives five spaces, -3 none, 1000 gives 256.
        if (platform::SameText(model::TabHandling(), QStringLiteral("Tab")))
            insert = QStringLiteral("\t");
        else
            insert = QString(std::clamp(model::TabHandlingNum(), 0, kMaxTabSpaces), u' ');
        if (SelectAllEditField* field = NoteField(w)) {
            QTextCursor cursor = field->textCursor();
            cursor.insertText(insert);  // replaces the selection, caret after it
            field->setTextCursor(cursor);
        }
        return true;
    }
    case NoteKeyAction::Beep: platform::Beep(); return true;
    }
    return false;
}

// ================================================================================
// The arrows
// ================================================================================

bool EditingHandlers::UnindentArrow_MouseDown(NoteWindowClass&, int, int)
{
    // The press is only accepted; the move happens on release, in ArrowReleased.
    return true;
}

bool EditingHandlers::IndentArrow_MouseDown(NoteWindowClass&, int, int)
{
    return true;
}

void EditingHandlers::UnindentArrow_MouseEnter(NoteWindowClass& w)
{
    // Entering an arrow sets the plain arrow cursor over it.
    if (QWidget* arrow = Arrow(w, kUnindentArrow))
        arrow->setCursor(platform::ArrowCursor());
}

void EditingHandlers::IndentArrow_MouseEnter(NoteWindowClass& w)
{
    if (QWidget* arrow = Arrow(w, kIndentArrow))
        arrow->setCursor(platform::ArrowCursor());
}

void EditingHandlers::UnindentArrow_MouseUp(NoteWindowClass& w, int x, int y)
{
    ArrowReleased(w, kUnindentArrow, x, y);
}

void EditingHandlers::IndentArrow_MouseUp(NoteWindowClass& w, int x, int y)
{
    ArrowReleased(w, kIndentArrow, x, y);
}

void EditingHandlers::ArrowReleased(NoteWindowClass& w, const QString& name, int x, int y)
{
    QWidget* arrow = Arrow(w, name);
    if (!arrow)
        return;
    // A release outside the arrow's own width and height, say x = -1, moves nothing.
    if (x < 0 || x > arrow->width() || y < 0 || y > arrow->height())
        return;
    const int row = List(w).ListIndex();
    // A disabled arrow or no selection does nothing.
    if (row == -1 || !arrow->isEnabled())
        return;
    // The row's level and position are tested as the keys test them, so an
    // arrow left enabled by an earlier selection moves nothing it should not.
    if (name == kUnindentArrow)
        UnindentRow(w, row);
    else
        IndentRow(w, row);
}

// ================================================================================
// The window
// ================================================================================

void EditingHandlers::Window_Activate(NoteWindowClass& w)
{
    DoubleClickLB& list = List(w);
    const bool keepRows = w.TakeActivationKeepingRows();
    // With AutoAdd on, activation adds a blank entry row unless the window asked to keep its rows;
    // the removal below runs only with AutoAdd off.
    if (model::AutoAdd()) {
        if (!keepRows)
            GlobalModule::AddBlankEntry(w.ThisList.get(), list, false);
        return;
    }
    // A blank entry row being typed into is committed first: it may become an
    // item's row, which stays.
    if (list.IsEditing() && GlobalModule::IsBlankEntryRow(list, list.ActiveCell()->Row()))
        list.EndEdit();
    // Rows are removed from the last up, so a removal never shifts a row still to be tested.
    // Example: blank rows at 2 and 5: 5 goes first, and row 2 keeps its number.
    for (int row = list.ListCount() - 1; row >= 0; --row) {
        if (GlobalModule::IsBlankEntryRow(list, row))
            list.RemoveRow(row);
    }
}

}  // namespace editing
