#pragma once
// The on-screen hierarchical list: a QListView of a platform::ListBox's model
// (ListBox::Model()), painted by a ListBoxDelegate, that turns the user's
// clicks, keys and drags into the list's calls and events.
//
// - Qt lays the rows out (uniform row height, the list's RowHeight, which
//   grows with the view's font beyond the one the layout was made for),
//   scrolls, paints the selection and only the rows in view, places the cell
//   editor and reads the rows to assistive technology. The list stays the
//   one record of the rows and of the selected row; the view shows them.
// - Every mouse press goes to the list's MouseDown first, then a press on a
//   cell to CellClick; an owner answering true takes the press. Otherwise a
//   press selects the row, opens or closes a folder on its triangle and
//   toggles a check box (raising CellAction).
// - The Menu key and Shift+F10 are the keyboard's contextual click: on the
//   selected row (MouseDown, then CellClick), or with none selected below the
//   last row (MouseDown), with IsCMMClick() true and pressMenuPlace() at that
//   row or place.
// - Keys go to the list's KeyDown first; unconsumed keys move the selection
//   (Up, Down, Home, End, Page keys) or open and close folders (Right, Left)
//   and any other key goes on to the window.
// - While a cell is edited, every key typed goes to the list's CellKeyDown
//   first; the keys left alone belong to the editor and never reach KeyDown.
//   Return and Enter end the edit, Escape cancels it; moving the focus
//   elsewhere ends it. The menus are not elsewhere: the edit goes on while a
//   menu is open or the window's menu bar is walked with the keys, and the
//   editor keeps its selection for the menus' edit commands.
// - Dragging a row (when the list's EnableDragReorder is on) shows an
//   insertion line, scrolls while the pointer rests at the top or bottom edge
//   and, on release, reports the drop as the index the dragged row is to
//   take through DragReorderRows; the view moves nothing.

#include "platform/ListBox.h"
#include "platform/MenuItem.h"

#include <QListView>
#include <QPointer>

#include <memory>

class QLineEdit;

namespace platform {

class ListBoxDelegate;
class ListBoxModel;

class ListBoxView : public QListView, public MenuHandlerHost {
    Q_OBJECT
public:
    /// A view that owns its list.
    explicit ListBoxView(std::unique_ptr<ListBox> list, QWidget* parent = nullptr);
    /// A view of a list owned elsewhere (it must outlive the view).
    explicit ListBoxView(ListBox& list, QWidget* parent = nullptr);
    ~ListBoxView() override;

    ListBox& list() const { return *m_list; }
    /// The list as its own class (e.g. DoubleClickLB); nullptr when it is not one.
    template <typename T> T* listAs() const { return dynamic_cast<T*>(m_list); }

    /// The row at a point of the viewport, -1 below the last row.
    int rowAt(const QPoint& viewportPos) const;
    /// The rectangle of a row in viewport coordinates.
    QRect rowRect(int row) const;
    /// The rectangle of a folder row's disclosure triangle (viewport coordinates).
    QRect triangleRect(int row) const;
    /// The rectangle of a row's check box in column 0 (viewport coordinates).
    QRect checkBoxRect(int row) const;
    /// The in-place editor while a cell is being edited, else nullptr.
    QLineEdit* editorWidget() const;
    /// Number of rows painted by the last paint (for tests of the visible-only paint).
    int lastPaintedRowCount() const { return m_lastPaintedRows; }
    /// Lays the rows out now (Qt otherwise does so when the event loop next runs).
    void syncLayout();

    // MenuHandlerHost: the list answers no command itself; its enabling event
    // runs while it or its cell editor has the focus.
    bool hasMenuHandler(const QString&) const override { return false; }
    bool invokeMenuHandler(const QString&) override { return false; }
    void enableMenuItems() override { m_list->Event_EnableMenuItems(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init();
    ListBoxModel& listModel() const;
    /// Tells the list the text heights of the view's font and of the font
    /// the layouts are made for, so that its rows fit the view's font.
    void followFont();

    void adoptEditor(QLineEdit* editor);
    void followEditor(QLineEdit* editor, bool typed);

    /// The Menu key or Shift+F10: a contextual click on the selected row, or
    /// below the last row when none is selected.
    void contextualClickFromKeyboard(Qt::KeyboardModifiers mods);

    // what the list asks of its views
    void showSelection(int row, bool reveal);
    void openEditor(int row, int column);
    void syncEditor();
    void closeEditorWidget();
    void takeFocus(bool editor);
    void scrollToRow(int firstVisibleRow);
    void settingsChanged();
    /// Lays the rows out on a grid of the row size (see the definition).
    void useRowGrid();
    void rememberScroll();
    void afterReset();

    int dropIndexAt(const QPoint& viewportPos) const;
    void handleFocusChange();
    bool ownsFocusWidget(QWidget* widget) const;
    /// The focus moved from one widget to another anywhere in the program.
    void followFocus(QWidget* old, QWidget* now);

    std::unique_ptr<ListBox> m_owned;
    ListBox* m_list = nullptr;
    ListBoxDelegate* m_delegate = nullptr;  // child object
    QPointer<QLineEdit> m_editor;           // Qt's editor of the cell being edited
    QMetaObject::Connection m_focusWatch;   // followFocus
    bool m_syncingEditor = false;
    int m_scrollBeforeReset = -1;
    int m_lastPaintedRows = 0;

    // drag state
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    bool m_autoScrolling = false;
    int m_dropIndex = -1;
};

}  // namespace platform
