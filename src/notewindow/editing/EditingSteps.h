#pragma once
// Steps that many editing handlers of a note window share: finding the
// window's controls, refreshing the list after a change of the tree, selecting
// the current item again, opening a row's name for typing, and keeping the
// note field on an item that is still in the note.
//
// Every function works on any of the three kinds of note window.

#include <QString>

#include <optional>

class DoubleClickLB;
class LBContextualMenu;
class NoteWindowClass;
class SelectAllEditField;
class ToDoNodeClass;
class QWidget;

namespace editing {

/// Sets the window's OpeningFromFile for the lifetime of the object and
/// clears it afterwards, so a failure inside a program fill does not leave
/// the note field deaf.
class ProgramFill {
public:
    explicit ProgramFill(NoteWindowClass& w);
    ~ProgramFill();
    ProgramFill(const ProgramFill&) = delete;
    ProgramFill& operator=(const ProgramFill&) = delete;

private:
    NoteWindowClass& m_w;
};

/// Ends a cell edit in progress, so its text reaches the tree (before a
/// command rebuilds the list or writes the note).
void CommitCellEdit(NoteWindowClass& w);
/// CommitCellEdit, after which the row typed into is the selected one when it
/// holds an item then (RowOfItemBeingTyped): a command on the selected item
/// acts on the item whose name was being typed, as the list's keys do once
/// Return has ended the typing. The typing may have begun on a row that was
/// not selected (a new item opened beside the selection).
void CommitCellEditSelectingItsItem(NoteWindowClass& w);

// ---- the window's controls ----
/// The to-do list "ToDoLB"; throws platform::NilObjectException when the window has none.
DoubleClickLB& List(const NoteWindowClass& w);
/// The note field "NoteEF", or none.
SelectAllEditField* NoteField(const NoteWindowClass& w);
/// The contextual menu "MainCM", or none.
LBContextualMenu* Menu(const NoteWindowClass& w);
/// "UnindentArrow" or "IndentArrow", or none.
QWidget* Arrow(const NoteWindowClass& w, const QString& name);

// ---- rows ----
/// A row is selected and it is not the blank entry row.
bool IsRealRow(const DoubleClickLB& list);
/// The row whose name is being typed when ending the typing leaves an item
/// there: an item's row, or the blank entry row with a name typed into it.
/// -1 when no name is being typed, or the blank entry row is left empty.
int RowOfItemBeingTyped(const DoubleClickLB& list);

// ---- focus ----
/// No control of the window keeps the keyboard focus (a running cell edit ends).
void ClearFocus(NoteWindowClass& w);

// ---- the list refresh and its parts ----
/// Rebuilds every row from the tree (expanded folders are opened again).
void RebuildRows(NoteWindowClass& w);
/// Appends the blank entry row when "AutoAdd" is on and no row is empty.
void AddBlankEntryIfAutoAdd(NoteWindowClass& w);
/// RebuildRows, then AddBlankEntryIfAutoAdd.
void RefreshList(NoteWindowClass& w);
/// Selects the current item's row when no row is selected.
void ReselectCurrentItem(NoteWindowClass& w);
/// Fills an open completed-items drawer again (after every structural edit).
void RefillDrawer(NoteWindowClass& w);

// ---- the end of a structural edit ----
/// What a structural edit does once the rows are built again.
enum class AfterRows {
    Nothing,                       ///< only what the rebuild itself re-selects
    ReselectCurrentItem,           ///< the current item's row, when no row is selected
    ReselectUnlessExpanded,        ///< the same, unless the current item is expanded
    OpenTopRow,                    ///< row 0, a new top item, opened for typing
    OpenNewItem,                   ///< the row of the new item `value`, opened for typing
    SelectBesideDeletedRow,        ///< row `value` where a row was deleted, else the one above
    EmptyNoteFieldUnlessSelected,  ///< no row selected: no current item, the note field emptied
};
struct EditEnding {
    AfterRows then = AfterRows::Nothing;
    /// OpenNewItem: the new item's Index; SelectBesideDeletedRow: the deleted row.
    qint32 value = -1;
    /// OpenNewItem: the blank entry row ("AutoAdd") is added once the new
    /// row is found, just before it is opened; false: not at all.
    bool blankRowBeforeOpening = true;
};
/// The ending every structural edit of the note shares, once the tree has
/// changed: the rows are built again (with the blank entry row when
/// "AutoAdd" is on), the row `ending` names is selected or opened, a
/// program fill of the rows ends (OpeningFromFile is cleared after an
/// opening), the window is marked modified and an open completed-items
/// drawer is filled again.
void FinishStructuralEdit(NoteWindowClass& w, const EditEnding& ending = {});

// ---- opening a row for typing ----
/// Starts editing the row's name with all of it selected; with clearFocus
/// the window's focus is cleared first.
void OpenRowForEditing(NoteWindowClass& w, int row, bool clearFocus = true);
/// Opens the row of the item with `index` for editing; with addBlankEntry the
/// blank entry row is appended first (when "AutoAdd" is on). False when no
/// row shows the item (then neither happens).
bool OpenNewItemRow(NoteWindowClass& w, qint32 index, bool addBlankEntry);

// ---- the current item and the note field ----
/// Makes `node` the current item and shows its note (or, for none, an empty,
/// disabled note field) without storing anything back.
void ShowCurrentItem(NoteWindowClass& w, ToDoNodeClass* node);
/// Writes the note field by program: nothing is stored back, Modified stays,
/// and the field's undo history starts afresh.
void SetNoteFieldText(NoteWindowClass& w, const QString& text);
/// When the current item is no longer in the note, the window has no current
/// item and the note field is emptied and disabled. True when it dropped one.
bool ForgetRemovedCurrentItem(NoteWindowClass& w);

// ---- the title ----
/// Asks for the note's title over the window, preset with its title; the
/// answer, or nothing when cancelled.
std::optional<QString> AskForTitle(NoteWindowClass& w);
/// Gives the note a new title: the tree, the colour window's header label,
/// the window title and its Window-menu entry; marks the window modified.
void SetNoteTitle(NoteWindowClass& w, const QString& title);

}  // namespace editing
