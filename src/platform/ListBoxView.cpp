#include "platform/ListBoxView.h"

#include "platform/Keys.h"
#include "platform/ListBoxDelegate.h"
#include "platform/ListBoxModel.h"
#include "platform/Mouse.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace platform {

ListBoxView::ListBoxView(std::unique_ptr<ListBox> list, QWidget* parent)
    : QListView(parent), m_owned(std::move(list)), m_list(m_owned.get())
{
    init();
}

ListBoxView::ListBoxView(ListBox& list, QWidget* parent) : QListView(parent), m_list(&list)
{
    init();
}

ListBoxView::~ListBoxView()
{
    // QWidget's destructor still moves the focus: this view is gone by then.
    disconnect(m_focusWatch);
    if (m_editor)
        m_editor->removeEventFilter(this);
    // An owned list takes its model with it: the view lets go of it first.
    if (m_owned)
        setModel(nullptr);
}

ListBoxModel& ListBoxView::listModel() const
{
    return m_list->Model();
}

void ListBoxView::init()
{
    m_delegate = new ListBoxDelegate(
        *m_list, [this](QLineEdit* editor) { adoptEditor(editor); }, this);
    setItemDelegate(m_delegate);
    ListBoxModel& m = listModel();
    setModel(&m);

    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setUniformItemSizes(true);
    setSpacing(0);
    useRowGrid();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // the list opens its editor itself
    setDragDropMode(QAbstractItemView::NoDragDrop);      // drops are the list's own
    setAutoScroll(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);

    connect(&m, &ListBoxModel::listIndexChanged, this, [this](int row) { showSelection(row, true); });
    connect(&m, &ListBoxModel::editStarted, this, &ListBoxView::openEditor);
    connect(&m, &ListBoxModel::editorChanged, this, &ListBoxView::syncEditor);
    connect(&m, &ListBoxModel::editEnded, this, &ListBoxView::closeEditorWidget);
    connect(&m, &ListBoxModel::focusRequested, this, &ListBoxView::takeFocus);
    connect(&m, &ListBoxModel::scrollRequested, this, &ListBoxView::scrollToRow);
    connect(&m, &ListBoxModel::settingsChanged, this, &ListBoxView::settingsChanged);
    connect(&m, &QAbstractItemModel::modelAboutToBeReset, this, &ListBoxView::rememberScroll);
    // After the item view's own reset, which is connected first.
    connect(&m, &QAbstractItemModel::modelReset, this, &ListBoxView::afterReset);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &ListBoxView::followFocus);
    showSelection(m_list->ListIndex(), false);
    followFont();
}

void ListBoxView::followFont()
{
    // The windows' layouts give their lists row heights made for the system
    // font at 10 points.
    constexpr int kLayoutPointSize = 10;
    QFont layoutFont = QApplication::font();
    layoutFont.setPointSize(kLayoutPointSize);
    m_list->TextHeights(fontMetrics().height(), QFontMetrics(layoutFont).height());
}

void ListBoxView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        followFont();
}

void ListBoxView::adoptEditor(QLineEdit* editor)
{
    m_editor = editor;
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::textEdited, this, [this, editor] { followEditor(editor, true); });
    connect(editor, &QLineEdit::selectionChanged, this, [this, editor] { followEditor(editor, false); });
    connect(editor, &QLineEdit::cursorPositionChanged, this, [this, editor] { followEditor(editor, false); });
}

void ListBoxView::followEditor(QLineEdit* editor, bool typed)
{
    // What the user does in the editor goes to the list's editor; what the
    // view does to it while following the list does not come back.
    ListCellEditor* cell = m_list->ActiveCell();
    if (m_syncingEditor || editor != m_editor || !cell)
        return;
    const int start = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
    const int length = static_cast<int>(editor->selectedText().size());
    if (typed)
        cell->UserEdited(editor->text(), start, length);
    else
        cell->UserSelected(start, length);
}

// ---- geometry ----------------------------------------------------------------------

int ListBoxView::rowAt(const QPoint& viewportPos) const
{
    if (viewportPos.y() < 0)
        return -1;
    const int row = verticalScrollBar()->value() + viewportPos.y() / m_list->RowHeight();
    return row < m_list->ListCount() ? row : -1;
}

QRect ListBoxView::rowRect(int row) const
{
    // Rows of one height, scrolled a row at a time: row r sits r rows below
    // the first visible one.
    const int height = m_list->RowHeight();
    return QRect(0, (row - verticalScrollBar()->value()) * height, viewport()->width(), height);
}

QRect ListBoxView::triangleRect(int row) const
{
    return m_delegate->triangleRect(rowRect(row), row);
}

QRect ListBoxView::checkBoxRect(int row) const
{
    return m_delegate->checkBoxRect(rowRect(row), row);
}

QLineEdit* ListBoxView::editorWidget() const
{
    return m_editor;
}

int ListBoxView::dropIndexAt(const QPoint& viewportPos) const
{
    // The gap between two rows nearest to the point, 0 to ListCount. Above
    // or below the rows' area (over the note's header or its note field, say)
    // it is the first or the last gap in sight: the rows beyond are hidden,
    // and an item let go there must land where the user can see it.
    const int height = m_list->RowHeight();
    const int count = m_list->ListCount();
    const int first = verticalScrollBar()->value();
    const int lastInSight = first + viewport()->height() / height;
    int gap = first + (std::max(0, viewportPos.y()) + height / 2) / height;
    gap = std::clamp(std::min(gap, lastInSight), 0, count);
    const int dragged = m_list->ListIndex();
    // The index the dragged row takes once moved: below its old place, the
    // rows above the gap have moved up by one.
    const int index = (dragged >= 0 && gap > dragged) ? gap - 1 : gap;
    return std::clamp(index, 0, std::max(0, count - 1));
}

void ListBoxView::syncLayout()
{
    executeDelayedItemsLayout();
}

void ListBoxView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    m_list->UserScrolled(verticalScrollBar()->value());
}

// ---- what the list asks of its views ---------------------------------------------------

void ListBoxView::showSelection(int row, bool reveal)
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return;
    if (row < 0 || row >= listModel().rowCount()) {
        selection->clear();
        return;
    }
    const QModelIndex index = listModel().index(row);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (reveal)
        scrollTo(index);
}

QItemSelectionModel::SelectionFlags ListBoxView::selectionCommand(const QModelIndex&, const QEvent*) const
{
    // The list decides which row is selected; the item view's own selecting
    // (while a row is dragged, for one) changes nothing.
    return QItemSelectionModel::NoUpdate;
}

void ListBoxView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The current index follows the list's selected row; editing and
    // scrolling are the list's, so the item view's own reactions are left
    // out. The rows are repainted and assistive technology hears where the
    // focus went.
    if (previous.isValid())
        update(previous);
    if (!current.isValid())
        return;
    update(current);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

void ListBoxView::openEditor(int row, int)
{
    closeEditorWidget();
    const QModelIndex index = listModel().index(row);
    if (!index.isValid())
        return;
    scrollTo(index);
    // What the item view does to a new editor (it selects all of its text)
    // is not the user's: the list's editor decides the text and selection.
    m_syncingEditor = true;
    edit(index);
    if (m_editor) {
        // The first fill of the editor starts its undo history.
        m_editor->setText(m_list->ActiveCell() ? m_list->ActiveCell()->Text() : QString());
    }
    m_syncingEditor = false;
    syncEditor();
    viewport()->update();
}

void ListBoxView::syncEditor()
{
    const ListCellEditor* cell = m_list->ActiveCell();
    if (!m_editor || !cell)
        return;
    m_syncingEditor = true;
    if (m_editor->text() != cell->Text()) {
        // A change by the program (a stamp) is an edit that can be undone.
        m_editor->selectAll();
        m_editor->insert(cell->Text());
    }
    if (cell->SelLength() > 0)
        m_editor->setSelection(cell->SelStart(), cell->SelLength());
    else
        m_editor->setCursorPosition(cell->SelStart());
    m_syncingEditor = false;
}

void ListBoxView::closeEditorWidget()
{
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    m_editor = nullptr;
    editor->removeEventFilter(this);
    // Gives the focus back to the list when the editor had it.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    viewport()->update();
}

void ListBoxView::takeFocus(bool editor)
{
    if (editor && m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void ListBoxView::scrollToRow(int firstVisibleRow)
{
    syncLayout();
    verticalScrollBar()->setValue(firstVisibleRow);
}

void ListBoxView::useRowGrid()
{
    // The rows sit on a grid the size of the delegate's size hint, which is
    // the same for every row: the places are the ones the hint gives, but
    // Qt's layout, which runs through every row after each rebuild, no longer
    // asks for each row's size.
    setGridSize(m_delegate->sizeHint(QStyleOptionViewItem(), QModelIndex()));
}

void ListBoxView::settingsChanged()
{
    // The row height may have changed: the rows are laid out again.
    useRowGrid();
    doItemsLayout();
    viewport()->update();
}

void ListBoxView::rememberScroll()
{
    m_scrollBeforeReset = verticalScrollBar()->value();
}

void ListBoxView::afterReset()
{
    // A rebuild keeps the list where it was (as far as the new rows reach).
    syncLayout();
    if (m_scrollBeforeReset >= 0)
        verticalScrollBar()->setValue(m_scrollBeforeReset);
    m_scrollBeforeReset = -1;
    showSelection(m_list->ListIndex(), false);
    if (!m_list->ActiveCell())
        m_editor = nullptr;  // the item view has let go of it
}

// ---- painting ----------------------------------------------------------------------

void ListBoxView::paintEvent(QPaintEvent* event)
{
    m_delegate->resetPaintedRows();
    QListView::paintEvent(event);
    m_lastPaintedRows = m_delegate->paintedRows();
    if (m_dragging && m_dropIndex >= 0) {
        // The insertion line where the dragged row would go.
        const int dragged = m_list->ListIndex();
        const int gap = (dragged >= 0 && m_dropIndex > dragged) ? m_dropIndex + 1 : m_dropIndex;
        const int y = rowRect(gap).top();
        QPainter p(viewport());
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawLine(0, y, viewport()->width(), y);
    }
}

// ---- mouse -------------------------------------------------------------------------

void ListBoxView::mousePressEvent(QMouseEvent* event)
{
    syncLayout();
    const QPoint pos = event->position().toPoint();
    PressScope press(*event);  // IsCMMClick() and the modifiers for the handlers
    m_pressRow = -1;
    m_dragging = false;
    if (m_list->Event_MouseDown(pos.x(), pos.y())) {
        event->accept();
        return;
    }
    const int row = rowAt(pos);
    if (row >= 0) {
        const QRect rowArea = rowRect(row);
        const int column = m_delegate->columnAt(rowArea.width(), pos.x());
        const QRect cell = m_delegate->cellRect(rowArea, column);
        if (m_list->Event_CellClick(row, column, pos.x() - cell.left(), pos.y() - cell.top())) {
            event->accept();
            return;
        }
    }
    event->accept();
    if (event->button() != Qt::LeftButton || isContextualPress(*event))
        return;  // a contextual click the owner left alone does nothing
    m_list->EndEdit();
    if (row < 0 || row >= m_list->ListCount()) {
        setFocus(Qt::MouseFocusReason);
        if (m_list->ListIndex() != -1)
            m_list->ListIndex(-1);
        return;
    }
    if (m_list->Hierarchical() && m_list->RowIsFolder(row) && triangleRect(row).contains(pos)) {
        setFocus(Qt::MouseFocusReason);
        m_list->Expanded(row, !m_list->Expanded(row));
        return;
    }
    if (m_list->ColumnType(0) == ListBox::TypeCheckBox && checkBoxRect(row).contains(pos)) {
        m_list->UserToggledCheck(row, 0);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (row < m_list->ListCount())
        m_list->ListIndex(row);
    m_pressRow = m_list->ListIndex() == row ? row : -1;
    m_pressPos = pos;
}

void ListBoxView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressRow < 0 || !(event->buttons() & Qt::LeftButton) || !m_list->EnableDragReorder())
        return;
    const QPoint pos = event->position().toPoint();
    if (!m_dragging && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_dropIndex = dropIndexAt(pos);
    // The item view follows the pointer (its selecting does nothing here, see
    // selectionCommand) and, while it rests at the top or bottom edge,
    // scrolls, sending the pointer's place again after each step.
    QListView::mouseMoveEvent(event);
    const int margin = autoScrollMargin();
    const bool atEdge = pos.y() < margin || pos.y() >= viewport()->height() - margin;
    if (atEdge && !m_autoScrolling)
        startAutoScroll();
    else if (!atEdge && m_autoScrolling)
        stopAutoScroll();
    m_autoScrolling = atEdge;
    viewport()->update();
}

void ListBoxView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dropped = m_dragging;
    m_dragging = false;
    m_pressRow = -1;
    if (m_autoScrolling)
        stopAutoScroll();
    m_autoScrolling = false;
    viewport()->update();
    if (!dropped)
        return;
    setState(QAbstractItemView::NoState);
    showSelection(m_list->ListIndex(), false);  // the pointer moved the current row
    KeyboardScope keys(event->modifiers());
    m_dropIndex = dropIndexAt(event->position().toPoint());
    if (m_list->ListCount() > 0)
        m_list->Event_DragReorderRows(m_dropIndex, -1);
    m_dropIndex = -1;
}

void ListBoxView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    PressScope press(*event);
    const int row = rowAt(pos);
    if (row >= 0 && m_list->Hierarchical() && m_list->RowIsFolder(row) && triangleRect(row).contains(pos))
        return;
    // The first click changed the check box; the second click of a double
    // one on it opens nothing (no cell editor on a row that is not selected).
    if (row >= 0 && row < m_list->ListCount() && m_list->ColumnType(0) == ListBox::TypeCheckBox &&
        checkBoxRect(row).contains(pos))
        return;
    m_list->Event_DoubleClick(row, row >= 0 ? m_delegate->columnAt(viewport()->width(), pos.x()) : -1);
}

// ---- keys --------------------------------------------------------------------------

bool ListBoxView::event(QEvent* event)
{
    // Tab and Backtab reach the key handlers before Qt moves the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            if (key->isAccepted())
                return true;
            // Qt moves the focus now. The press counts as taken, or it would
            // reach the parents, and each would move the focus once more.
            key->accept();
        }
    }
    return QListView::event(event);
}

namespace {

/// The keyboard's contextual click: the Menu key, or Shift+F10.
bool isMenuKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && mods == Qt::NoModifier) || isShiftF10(event);
}

}  // namespace

void ListBoxView::contextualClickFromKeyboard(Qt::KeyboardModifiers mods)
{
    // A contextual click on the selected row, or with no row selected on the
    // empty space below the last row, raising the events a right-click there
    // raises; a menu opened for it stands at that row or place.
    syncLayout();
    const int count = m_list->ListCount();
    const int row = m_list->ListIndex();
    const int rowHeight = m_list->RowHeight();
    if (row >= 0 && row < count) {
        showSelection(row, true);
        const QRect rowArea = rowRect(row);
        const int textLeft = m_delegate->textRect(rowArea, row, 0).left();
        const QPoint pos(textLeft, rowArea.center().y());
        PressScope press(viewport()->mapToGlobal(QPoint(textLeft, rowArea.bottom() + 1)), mods);
        if (m_list->Event_MouseDown(pos.x(), pos.y()))
            return;
        const int column = m_delegate->columnAt(rowArea.width(), pos.x());
        const QRect cell = m_delegate->cellRect(rowArea, column);
        m_list->Event_CellClick(row, column, pos.x() - cell.left(), pos.y() - cell.top());
        return;
    }
    // Below the last row as the list counts it (it leaves the scrolling aside),
    // with the menu under the last row shown, inside the list.
    const int shownBottom = count > 0 ? rowRect(count - 1).bottom() + 1 : 0;
    const QPoint place(4, std::clamp(shownBottom, 0, std::max(0, viewport()->height() - 1)));
    PressScope press(viewport()->mapToGlobal(place), mods);
    m_list->Event_MouseDown(place.x(), count * rowHeight + 1);
}

void ListBoxView::keyPressEvent(QKeyEvent* event)
{
    if (isMenuKey(*event)) {
        // While a cell is edited the editor has its own menu.
        if (!m_list->ActiveCell())
            contextualClickFromKeyboard(event->modifiers());
        event->accept();
        return;
    }
    KeyboardScope keys(event->modifiers());
    const QString key = keyString(*event);
    if (!key.isEmpty() && m_list->Event_KeyDown(key)) {
        event->accept();
        return;
    }
    const int count = m_list->ListCount();
    const int current = m_list->ListIndex();
    CursorAction action = MoveDown;
    switch (event->key()) {
    case Qt::Key_Up: action = MoveUp; break;
    case Qt::Key_Down: action = MoveDown; break;
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (current >= 0 && m_list->RowIsFolder(current))
            m_list->Expanded(current, event->key() == Qt::Key_Right);
        event->accept();
        return;
    default: event->ignore(); return;
    }
    event->accept();
    if (count == 0)
        return;
    int target = current;
    if (current < 0) {
        // Nothing selected yet: Up and End start from the bottom, the others from the top.
        target = (action == MoveUp || action == MoveEnd) ? count - 1 : 0;
    } else {
        syncLayout();
        const QModelIndex next = moveCursor(action, event->modifiers());
        if (next.isValid())
            target = next.row();
    }
    if (target >= 0 && target < count && target != current)
        m_list->ListIndex(target);
}

// ---- the cell editor and the focus ---------------------------------------------------

namespace {

/// True when a control losing the focus gets it back by itself: its window
/// went to the back, or a menu took the keys (a pop-up menu, a submenu, the
/// window's menu bar walked with the keys).
bool focusComesBack(const QFocusEvent& event)
{
    switch (event.reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason: return true;
    default:
        // Going back from a submenu to the menu it came from, Qt gives that
        // menu the focus with no reason of its own.
        return QApplication::activePopupWidget() != nullptr;
    }
}

}  // namespace

bool ListBoxView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::FocusOut) {
            const auto* focusOut = static_cast<QFocusEvent*>(event);
            const Qt::FocusReason reason = focusOut->reason();
            if (!focusComesBack(*focusOut)) {
                m_list->EndEdit();
                handleFocusChange();
            } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                // A line edit keeps its selection only when its window goes
                // to the back or a menu pops up: for the menu bar and for a
                // menu that takes the focus from its submenu, the editor is
                // told of a menu popping up, and keeps its selection for the
                // menus' edit commands.
                QFocusEvent asForAMenu(QEvent::FocusOut, Qt::PopupFocusReason);
                QCoreApplication::sendEvent(m_editor, &asForAMenu);
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            handleFocusChange();
        }
    }
    return QListView::eventFilter(watched, event);
}

bool ListBoxView::ownsFocusWidget(QWidget* widget) const
{
    return widget && (widget == this || widget == viewport() || (m_editor && widget == m_editor));
}

void ListBoxView::handleFocusChange()
{
    m_list->UserFocusChanged(ownsFocusWidget(QApplication::focusWidget()));
}

void ListBoxView::focusInEvent(QFocusEvent* event)
{
    // The item view's own focus-in would make the first row current; the
    // current row is the list's.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    handleFocusChange();
}

void ListBoxView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    if (focusComesBack(*event))
        return;
    handleFocusChange();
}

void ListBoxView::followFocus(QWidget* old, QWidget* now)
{
    // The menu bar, walked with the keys, gives the focus back to the list or
    // its editor that it took it from; when the user goes from the bar to
    // another control of the window instead, the list hears of it only here.
    if (!qobject_cast<QMenuBar*>(old) || !now || ownsFocusWidget(now) || now->window() != window() ||
        qobject_cast<QMenuBar*>(now))
        return;
    if (m_editor)
        m_list->EndEdit();
    handleFocusChange();
}

}  // namespace platform
