#pragma once
// The on-screen hierarchical list: shows a platform::ListBox and turns the user's
// clicks, keys and drags into the list's calls and events.
//
// - Only the rows in view are painted (uniform row height, the list's
//   DefaultRowHeight): per row the owner's CellBackgroundPaint (else the
//   default background), indentation, the disclosure triangle of folder rows,
//   the check box of a check-box column and the text of the visible columns.
// - Every mouse press goes to the list's MouseDown first, then a press on a
//   cell to CellClick; an owner answering true takes the press. Otherwise a
//   press selects the row, opens or closes a folder on its triangle and
//   toggles a check box (raising CellAction).
// - Keys go to the list's KeyDown first (CellKeyDown while a cell is being
//   edited); unconsumed keys move the selection (Up, Down, Home, End, Page
//   keys) or open and close folders (Right, Left).
// - Dragging a row (when the list's EnableDragReorder is on) shows an
//   insertion line and, on release, reports the drop as the index the
//   dragged row is to take through DragReorderRows; the view moves nothing.
// - The cell editor is an in-place QLineEdit kept in step with the list's
//   ListCellEditor; it ends the edit when it loses the focus. Every key typed
//   into it goes to the list's CellKeyDown first; the keys left alone belong
//   to the editor and never reach KeyDown. Return and Enter end the edit,
//   Escape cancels it.

#include "platform/ListBox.h"
#include "platform/MenuItem.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <QLineEdit>

namespace platform {

class ListBoxView : public QAbstractScrollArea, public MenuHandlerHost, private ListBoxObserver {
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
    QLineEdit* editorWidget() const { return m_editorWidget; }
    /// Number of rows painted by the last paint (for tests of the visible-only paint).
    int lastPaintedRowCount() const { return m_lastPaintedRows; }
    /// Brings the scroll bar and the editor's place up to date now (they
    /// otherwise follow a batch of row changes when the event loop next runs).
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
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void init();
    void rowsInserted(int first, int count) override;
    void rowsRemoved(int first, int count) override;
    void rowsChanged(int first, int last) override;
    void selectionChanged(int row) override;
    void editStarted(int row, int column) override;
    void editorChanged() override;
    void editEnded() override;
    void focusRequested(bool editor) override;
    void scrollRequested(int firstVisibleRow) override;
    void layoutChanged() override;

    void updateScrollBar();
    void placeEditor();
    void ensureVisible(int row);
    int indentFor(int row) const;
    int dropIndexAt(const QPoint& viewportPos) const;
    /// -1, 0 or 1: whether a drag at this point scrolls up, not at all or down.
    int autoScrollDirection(const QPoint& viewportPos) const;
    void autoScrollStep();
    void handleFocusChange();
    void scheduleLayout();
    int columnAt(int x) const;
    QRect cellRect(int row, int column) const;
    bool ownsFocusWidget(QWidget* widget) const;

    std::unique_ptr<ListBox> m_owned;
    ListBox* m_list = nullptr;
    QPointer<QLineEdit> m_editorWidget;
    bool m_syncingEditor = false;
    bool m_layoutPending = false;
    bool m_revealSelection = false;

    // drag state
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    int m_dropIndex = -1;
    QPoint m_lastDragPos;
    QTimer* m_autoScroll = nullptr;  // child object: scrolls while a drag rests at an edge
    int m_lastPaintedRows = 0;
};

}  // namespace platform
