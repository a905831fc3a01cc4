#pragma once
// The editing seam of a note window.
//
// A note window (QuillpadW, NormalQuillpadW, MetalQuillpadW) owns its frame,
// layout and painting; what the user's clicks and keys do to the note is the
// business of the editing handlers. The window raises every control event the
// editing side handles to the one NoteWindowHandlers object installed with
// NoteWindowClass::setHandlers(), synchronously and in the order the controls
// raise them (a list rebuild raises ExpandRow for each expanded folder row
// before it returns; setting the selected row raises Change at once; ending a
// cell edit raises CellLostFocus before the call that ended it returns).
//
// Every method gets the window that raised the event; the control that raised
// it is found on the window by name ("ToDoLB", "NoteEF", "UnindentArrow",
// "IndentArrow", "MainCM"). Key handlers get the key as a one-character
// string (see platform/Keys.h) and read the event's modifiers with
// platform::keyboard(); they answer true when they consumed the key. Mouse-down
// handlers answer true to take the press. The defaults do nothing and answer
// false, so a window without handlers shows its note and ignores input.
//
// Frame duties (painting, resizing, the splitter, the close box, header
// presses, shading, the colour menu) are not here: the window classes do them.

#include <QString>

class NoteWindowClass;

namespace frame {

class NoteWindowHandlers {
public:
    virtual ~NoteWindowHandlers() = default;

    // ---- the to-do list "ToDoLB" ----
    /// The list was created with its window.
    virtual void ToDoLB_Open(NoteWindowClass&) { }
    /// The selected row changed (also when code set it).
    virtual void ToDoLB_Change(NoteWindowClass&) { }
    /// The check box of a row was clicked.
    virtual void ToDoLB_CellAction(NoteWindowClass&, int /*row*/, int /*column*/) { }
    /// The text of a cell being edited changed.
    virtual void ToDoLB_CellTextChange(NoteWindowClass&, int /*row*/, int /*column*/) { }
    /// Editing of a cell ended.
    virtual void ToDoLB_CellLostFocus(NoteWindowClass&, int /*row*/, int /*column*/) { }
    /// Editing of a cell was cancelled (Escape): the cell has its old text
    /// again; CellLostFocus follows.
    virtual void ToDoLB_CellEditCancelled(NoteWindowClass&, int /*row*/, int /*column*/) { }
    /// A folder row was opened (rows added meanwhile become its children).
    virtual void ToDoLB_ExpandRow(NoteWindowClass&, int /*row*/) { }
    /// A folder row was closed; the list removes its rows.
    virtual void ToDoLB_CollapseRow(NoteWindowClass&, int /*row*/) { }
    /// The list was double-clicked; row and column of the last cell click.
    virtual void ToDoLB_DoubleClick(NoteWindowClass&, int /*row*/, int /*column*/) { }
    /// A dragged row was dropped; true accepts the drop (the handler has
    /// rebuilt the rows itself), false refuses it.
    virtual bool ToDoLB_DragReorderRows(NoteWindowClass&, int /*dropRow*/, int /*unused*/) { return false; }
    /// The list lost the keyboard focus.
    virtual void ToDoLB_LostFocus(NoteWindowClass&) { }
    /// A key typed while the list has the focus and no cell is edited.
    virtual bool ToDoLB_KeyDown(NoteWindowClass&, const QString& /*key*/) { return false; }
    /// A key typed in the cell editor; false lets the editor type it.
    virtual bool ToDoLB_CellKeyDown(NoteWindowClass&, int /*row*/, int /*column*/, const QString& /*key*/)
    {
        return false;
    }
    /// A press in the list, in the list's own coordinates (0 at its top edge).
    virtual bool ToDoLB_MouseDown(NoteWindowClass&, int /*x*/, int /*y*/) { return false; }
    /// A press on a cell, after ToDoLB_MouseDown left it to the list.
    virtual bool ToDoLB_CellClick(NoteWindowClass&, int /*row*/, int /*column*/, int /*x*/, int /*y*/)
    {
        return false;
    }

    // ---- the note field "NoteEF" ----
    virtual void NoteEF_TextChange(NoteWindowClass&) { }
    virtual bool NoteEF_KeyDown(NoteWindowClass&, const QString& /*key*/) { return false; }

    // ---- the arrows "UnindentArrow" and "IndentArrow" (x, y in the arrow's coordinates) ----
    virtual bool UnindentArrow_MouseDown(NoteWindowClass&, int /*x*/, int /*y*/) { return false; }
    virtual void UnindentArrow_MouseUp(NoteWindowClass&, int /*x*/, int /*y*/) { }
    virtual void UnindentArrow_MouseEnter(NoteWindowClass&) { }
    virtual bool IndentArrow_MouseDown(NoteWindowClass&, int /*x*/, int /*y*/) { return false; }
    virtual void IndentArrow_MouseUp(NoteWindowClass&, int /*x*/, int /*y*/) { }
    virtual void IndentArrow_MouseEnter(NoteWindowClass&) { }

    // ---- the contextual menu "MainCM" ----
    /// The user chose the item with this text.
    virtual void MainCM_Action(NoteWindowClass&, const QString& /*item*/) { }

    // ---- the window ----
    /// A press on the window outside its controls, in window coordinates.
    /// The colour window raises it only for presses its frame left alone (not
    /// the header, the resize corner or the close box); the contextual-click
    /// test is platform::IsCMMClick(). True takes the press.
    virtual bool Window_MouseDown(NoteWindowClass&, int /*x*/, int /*y*/) { return false; }
    /// The window became the active window.
    virtual void Window_Activate(NoteWindowClass&) { }

    // ---- the window's menu commands ----
    /// The window is being made: bind its menu handlers by item name
    /// (platform::Window::AddMenuHandler).
    virtual void Window_AddMenuHandlers(NoteWindowClass&) { }
    /// The menus are updated while the window is the front window: enable
    /// and check its items.
    virtual void Window_EnableMenuItems(NoteWindowClass&) { }
};

}  // namespace frame
