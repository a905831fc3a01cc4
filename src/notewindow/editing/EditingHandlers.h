#pragma once
// What the user's clicks and keys in a note window do to the note: the
// handlers of the list "ToDoLB" and its cell editor, the note field "NoteEF",
// the arrows "UnindentArrow" and "IndentArrow", the contextual menu "MainCM"
// and the window's own presses and activation. One set of handlers serves the
// colour, standard and metal note windows alike; the few differences of a
// kind are tested on the window's WindowKind().
//
// Every note window gets them from NoteWindowClass::setHandlersFactory(),
// which the program sets at start-up.

#include "notewindow/frame/NoteWindowHandlers.h"

#include <QtGlobal>

#include <optional>

namespace editing {

class EditingHandlers : public frame::NoteWindowHandlers {
public:
    // ---- the to-do list ----
    void ToDoLB_Open(NoteWindowClass& w) override;
    void ToDoLB_Change(NoteWindowClass& w) override;
    void ToDoLB_CellAction(NoteWindowClass& w, int row, int column) override;
    void ToDoLB_CellTextChange(NoteWindowClass& w, int row, int column) override;
    void ToDoLB_CellLostFocus(NoteWindowClass& w, int row, int column) override;
    void ToDoLB_CellEditCancelled(NoteWindowClass& w, int row, int column) override;
    void ToDoLB_ExpandRow(NoteWindowClass& w, int row) override;
    void ToDoLB_CollapseRow(NoteWindowClass& w, int row) override;
    void ToDoLB_DoubleClick(NoteWindowClass& w, int row, int column) override;
    bool ToDoLB_DragReorderRows(NoteWindowClass& w, int dropRow, int unused) override;
    void ToDoLB_LostFocus(NoteWindowClass& w) override;
    bool ToDoLB_KeyDown(NoteWindowClass& w, const QString& key) override;
    bool ToDoLB_CellKeyDown(NoteWindowClass& w, int row, int column, const QString& key) override;
    bool ToDoLB_MouseDown(NoteWindowClass& w, int x, int y) override;
    bool ToDoLB_CellClick(NoteWindowClass& w, int row, int column, int x, int y) override;

    // ---- the note field ----
    void NoteEF_TextChange(NoteWindowClass& w) override;
    bool NoteEF_KeyDown(NoteWindowClass& w, const QString& key) override;

    // ---- the arrows ----
    bool UnindentArrow_MouseDown(NoteWindowClass& w, int x, int y) override;
    void UnindentArrow_MouseUp(NoteWindowClass& w, int x, int y) override;
    void UnindentArrow_MouseEnter(NoteWindowClass& w) override;
    bool IndentArrow_MouseDown(NoteWindowClass& w, int x, int y) override;
    void IndentArrow_MouseUp(NoteWindowClass& w, int x, int y) override;
    void IndentArrow_MouseEnter(NoteWindowClass& w) override;

    // ---- the contextual menu ----
    void MainCM_Action(NoteWindowClass& w, const QString& item) override;

    // ---- the window ----
    bool Window_MouseDown(NoteWindowClass& w, int x, int y) override;
    void Window_Activate(NoteWindowClass& w) override;

    /// Indents the item of `row` under its previous sibling when the row has
    /// one; false (nothing done) otherwise. Used by Option+Right and the arrow.
    static bool IndentRow(NoteWindowClass& w, int row);
    /// Moves the item of `row` one level up when it is not at the top level;
    /// false (nothing done) otherwise. Used by Option+Left and the arrow.
    static bool UnindentRow(NoteWindowClass& w, int row);

private:
    /// The window's modified mark before the first change of the name being
    /// edited; none while no change was typed. A cancelled edit puts it back.
    std::optional<bool> m_modifiedBeforeTyping;

    /// Where a new item goes beside an existing one.
    enum class Insert { After, Unindented, FirstSubItem, LastSubItem };
    static qint32 InsertItem(NoteWindowClass& w, int row, Insert how);

    // list keys
    static void NewTopItem(NoteWindowClass& w);
    static void InsertBeside(NoteWindowClass& w, Insert how);
    static void DeleteSelected(NoteWindowClass& w, int row);
    static bool MoveSelected(NoteWindowClass& w, bool up);
    static void ToggleCheck(NoteWindowClass& w, int row);
    // cell keys
    static void CommitEditedRow(NoteWindowClass& w, int row);
    static void CellFocusNoteField(NoteWindowClass& w, int row);
    static void CellNewTopItem(NoteWindowClass& w, int row);
    static void CellInsertBeside(NoteWindowClass& w, int row, Insert how);
    static void CellMove(NoteWindowClass& w, int row, bool up);
    static void CellLeaveEditor(NoteWindowClass& w, int row);
    // menu
    static void OpenShortMenu(NoteWindowClass& w);
    static void MenuInsert(NoteWindowClass& w, Insert how);
    static void MenuDelete(NoteWindowClass& w);
    static void ArrowReleased(NoteWindowClass& w, const QString& arrow, int x, int y);
};

}  // namespace editing
