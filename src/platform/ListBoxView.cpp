#include "platform/ListBoxView.h"

#include "platform/Keys.h"
#include "platform/Mouse.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace platform {

namespace {
constexpr int kIndentStep = 16;  // pixels per level
constexpr int kLeftMargin = 2;
constexpr int kTriangleSize = 12;
constexpr int kCheckSize = 14;
constexpr int kGap = 4;

// The in-place editor. Every key belongs to it: a key that the list's cell
// key handler left alone is typed, or does nothing, but never travels on to
// the list's own key handling.
class CellEditorLine : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QLineEdit::keyPressEvent(event);
        event->accept();
    }
};
}  // namespace

ListBoxView::ListBoxView(std::unique_ptr<ListBox> list, QWidget* parent)
    : QAbstractScrollArea(parent), m_owned(std::move(list)), m_list(m_owned.get())
{
    init();
}

ListBoxView::ListBoxView(ListBox& list, QWidget* parent) : QAbstractScrollArea(parent), m_list(&list)
{
    init();
}

ListBoxView::~ListBoxView()
{
    if (m_list->Observer() == this)
        m_list->SetObserver(nullptr);
}

void ListBoxView::init()
{
    m_list->SetObserver(this);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    updateScrollBar();
    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(50);
    connect(m_autoScroll, &QTimer::timeout, this, &ListBoxView::autoScrollStep);
}

// ---- geometry ----------------------------------------------------------------------

int ListBoxView::rowAt(const QPoint& viewportPos) const
{
    if (viewportPos.y() < 0)
        return -1;
    const int row = verticalScrollBar()->value() + viewportPos.y() / m_list->DefaultRowHeight();
    return row < m_list->ListCount() ? row : -1;
}

QRect ListBoxView::rowRect(int row) const
{
    const int height = m_list->DefaultRowHeight();
    return QRect(0, (row - verticalScrollBar()->value()) * height, viewport()->width(), height);
}

int ListBoxView::indentFor(int row) const
{
    return kLeftMargin + m_list->RowDepth(row) * kIndentStep;
}

QRect ListBoxView::triangleRect(int row) const
{
    const QRect r = rowRect(row);
    return QRect(indentFor(row), r.top() + (r.height() - kTriangleSize) / 2, kTriangleSize, kTriangleSize);
}

QRect ListBoxView::checkBoxRect(int row) const
{
    const QRect r = rowRect(row);
    const int left = indentFor(row) + (m_list->Hierarchical() ? kTriangleSize + kGap : 0);
    return QRect(left, r.top() + (r.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
}

QRect ListBoxView::cellRect(int row, int column) const
{
    const QRect r = rowRect(row);
    const int width = viewport()->width();
    int left = 0;
    for (int c = 0; c < column; ++c)
        left += m_list->ColumnWidthFor(c, width);
    return QRect(left, r.top(), m_list->ColumnWidthFor(column, width), r.height());
}

int ListBoxView::columnAt(int x) const
{
    const int width = viewport()->width();
    int left = 0;
    for (int c = 0; c < m_list->ColumnCount(); ++c) {
        const int w = m_list->ColumnWidthFor(c, width);
        if (w > 0 && x >= left && x < left + w)
            return c;
        left += w;
    }
    return 0;
}

int ListBoxView::dropIndexAt(const QPoint& viewportPos) const
{
    // The gap between two rows nearest to the point, 0 to ListCount.
    const int height = m_list->DefaultRowHeight();
    const int count = m_list->ListCount();
    int gap = verticalScrollBar()->value() + (viewportPos.y() + height / 2) / height;
    gap = std::clamp(gap, 0, count);
    const int dragged = m_list->ListIndex();
    // The index the dragged row takes once moved: below its old place, the
    // rows above the gap have moved up by one.
    int index = (dragged >= 0 && gap > dragged) ? gap - 1 : gap;
    return std::clamp(index, 0, std::max(0, count - 1));
}

int ListBoxView::autoScrollDirection(const QPoint& viewportPos) const
{
    // Within half a row of the top or bottom edge (or beyond it) the list scrolls.
    const int zone = std::max(4, m_list->DefaultRowHeight() / 2);
    if (viewportPos.y() < zone)
        return -1;
    if (viewportPos.y() >= viewport()->height() - zone)
        return 1;
    return 0;
}

void ListBoxView::autoScrollStep()
{
    const int direction = m_dragging ? autoScrollDirection(m_lastDragPos) : 0;
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    if (direction != 0)
        bar->setValue(before + direction);
    if (direction == 0 || bar->value() == before) {
        m_autoScroll->stop();
        return;
    }
    m_dropIndex = dropIndexAt(m_lastDragPos);
    viewport()->update();
}

// ---- layout ------------------------------------------------------------------------

void ListBoxView::scheduleLayout()
{
    viewport()->update();
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] { syncLayout(); });
}

void ListBoxView::syncLayout()
{
    m_layoutPending = false;
    updateScrollBar();
    if (m_revealSelection) {
        m_revealSelection = false;
        ensureVisible(m_list->ListIndex());
    }
    placeEditor();
    viewport()->update();
}

void ListBoxView::updateScrollBar()
{
    const int height = m_list->DefaultRowHeight();
    const int visible = std::max(1, viewport()->height() / height);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visible);
    bar->setRange(0, std::max(0, m_list->ListCount() - visible));
}

void ListBoxView::placeEditor()
{
    if (!m_editorWidget || !m_list->ActiveCell())
        return;
    const ListCellEditor* editor = m_list->ActiveCell();
    QRect r = cellRect(editor->Row(), editor->Column());
    if (editor->Column() == 0) {
        const int textLeft = checkBoxRect(editor->Row()).right() + kGap -
            (m_list->ColumnType(0) == ListBox::TypeCheckBox ? 0 : kCheckSize + kGap);
        r.setLeft(std::max(r.left(), textLeft));
    }
    m_editorWidget->setGeometry(r);
}

void ListBoxView::ensureVisible(int row)
{
    if (row < 0)
        return;
    updateScrollBar();
    QScrollBar* bar = verticalScrollBar();
    const int visible = std::max(1, viewport()->height() / m_list->DefaultRowHeight());
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + visible)
        bar->setValue(row - visible + 1);
}

void ListBoxView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    syncLayout();
}

void ListBoxView::scrollContentsBy(int, int)
{
    m_list->UserScrolled(verticalScrollBar()->value());
    placeEditor();
    viewport()->update();
}

// ---- painting ----------------------------------------------------------------------

void ListBoxView::paintEvent(QPaintEvent*)
{
    if (m_layoutPending)
        syncLayout();
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.base());
    const int height = m_list->DefaultRowHeight();
    const int first = verticalScrollBar()->value();
    const int count = m_list->ListCount();
    const int last = std::min(count - 1, first + viewport()->height() / height);
    const int width = viewport()->width();
    const bool checkColumn = m_list->ColumnType(0) == ListBox::TypeCheckBox;
    m_lastPaintedRows = 0;
    for (int row = first; row <= last; ++row) {
        ++m_lastPaintedRows;
        const bool selected = m_list->Selected(row);
        int left = 0;
        for (int column = 0; column < m_list->ColumnCount(); ++column) {
            const int w = m_list->ColumnWidthFor(column, width);
            if (w <= 0)
                continue;
            const QRect cell(left, (row - first) * height, w, height);
            left += w;
            p.save();
            p.translate(cell.topLeft());
            if (!m_list->Event_CellBackgroundPaint(p, QRect(0, 0, cell.width(), cell.height()), row,
                                                   column)) {
                p.fillRect(QRect(0, 0, cell.width(), cell.height()), selected ? pal.highlight() : pal.base());
            }
            p.restore();

            int textLeft = cell.left() + kGap;
            if (column == 0) {
                if (m_list->Hierarchical() && m_list->RowIsFolder(row)) {
                    const QRectF tri = triangleRect(row);
                    QPainterPath path;
                    if (m_list->Expanded(row)) {
                        path.moveTo(tri.left() + 2, tri.top() + 4);
                        path.lineTo(tri.right() - 2, tri.top() + 4);
                        path.lineTo(tri.center().x(), tri.bottom() - 2);
                    } else {
                        path.moveTo(tri.left() + 4, tri.top() + 2);
                        path.lineTo(tri.right() - 2, tri.center().y());
                        path.lineTo(tri.left() + 4, tri.bottom() - 2);
                    }
                    path.closeSubpath();
                    p.setRenderHint(QPainter::Antialiasing, true);
                    p.fillPath(path, selected ? pal.highlightedText() : pal.text());
                    p.setRenderHint(QPainter::Antialiasing, false);
                }
                const QRect box = checkBoxRect(row);
                if (checkColumn) {
                    QStyleOptionButton option;
                    option.initFrom(this);
                    option.rect = box;
                    option.state = QStyle::State_Enabled |
                        (m_list->CellCheck(row, 0) ? QStyle::State_On : QStyle::State_Off);
                    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, this);
                    textLeft = box.right() + 1 + kGap;
                } else {
                    textLeft = box.left();
                }
            }
            if (m_list->ActiveCell() && m_list->ActiveCell()->Row() == row &&
                m_list->ActiveCell()->Column() == column)
                continue;  // the editor shows this cell's text
            p.setPen(selected ? pal.highlightedText().color() : pal.text().color());
            const QRect textRect(textLeft, cell.top(), cell.right() - textLeft, cell.height());
            const QString text = m_list->Cell(row, column);
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
        }
    }
    if (m_dragging && m_dropIndex >= 0) {
        // The insertion line where the dragged row would go.
        const int dragged = m_list->ListIndex();
        const int gap = (dragged >= 0 && m_dropIndex > dragged) ? m_dropIndex + 1 : m_dropIndex;
        const int y = (gap - first) * height;
        p.setPen(QPen(pal.highlight().color(), 2));
        p.drawLine(0, y, width, y);
    }
}

// ---- mouse -------------------------------------------------------------------------

void ListBoxView::mousePressEvent(QMouseEvent* event)
{
    if (m_layoutPending)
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
        const int column = columnAt(pos.x());
        const QRect cell = cellRect(row, column);
        if (m_list->Event_CellClick(row, column, pos.x() - cell.left(), pos.y() - cell.top())) {
            event->accept();
            return;
        }
    }
    if (event->button() != Qt::LeftButton || isContextualPress(*event)) {
        event->accept();  // a contextual click the owner left alone does nothing
        return;
    }
    m_list->EndEdit();
    if (row < 0) {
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
    m_lastDragPos = pos;
    m_dropIndex = dropIndexAt(pos);
    if (autoScrollDirection(pos) != 0 && !m_autoScroll->isActive())
        m_autoScroll->start();
    viewport()->update();
}

void ListBoxView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dropped = m_dragging;
    m_dragging = false;
    m_autoScroll->stop();
    m_pressRow = -1;
    viewport()->update();
    if (!dropped)
        return;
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
    m_list->Event_DoubleClick(row, row >= 0 ? columnAt(pos.x()) : -1);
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
        }
    }
    return QAbstractScrollArea::event(event);
}

void ListBoxView::keyPressEvent(QKeyEvent* event)
{
    KeyboardScope keys(event->modifiers());
    const QString key = keyString(*event);
    if (!key.isEmpty() && m_list->Event_KeyDown(key)) {
        event->accept();
        return;
    }
    const int count = m_list->ListCount();
    const int current = m_list->ListIndex();
    const int page = std::max(1, viewport()->height() / m_list->DefaultRowHeight());
    int target = current;
    switch (event->key()) {
    case Qt::Key_Up: target = current < 0 ? count - 1 : std::max(0, current - 1); break;
    case Qt::Key_Down: target = current < 0 ? 0 : std::min(count - 1, current + 1); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    case Qt::Key_PageUp: target = std::max(0, current - page); break;
    case Qt::Key_PageDown: target = std::min(count - 1, current + page); break;
    case Qt::Key_Right:
        if (current >= 0 && m_list->RowIsFolder(current))
            m_list->Expanded(current, true);
        event->accept();
        return;
    case Qt::Key_Left:
        if (current >= 0 && m_list->RowIsFolder(current))
            m_list->Expanded(current, false);
        event->accept();
        return;
    default: event->ignore(); return;
    }
    event->accept();
    if (count > 0 && target >= 0 && target != current)
        m_list->ListIndex(target);
}

// ---- the cell editor ---------------------------------------------------------------

void ListBoxView::editStarted(int, int)
{
    if (m_editorWidget)
        m_editorWidget->deleteLater();
    auto* line = new CellEditorLine(viewport());
    line->setFrame(false);
    // Names have no length limit: QLineEdit's default of 32767 characters
    // would cut a longer name short the moment the user types into it.
    line->setMaxLength(std::numeric_limits<int>::max());
    line->installEventFilter(this);
    m_editorWidget = line;
    editorChanged();
    connect(line, &QLineEdit::textEdited, this, [this, line](const QString& text) {
        if (m_syncingEditor || line != m_editorWidget)
            return;
        if (ListCellEditor* editor = m_list->ActiveCell()) {
            const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            editor->UserEdited(text, start, static_cast<int>(line->selectedText().size()));
        }
    });
    const auto selectionFollow = [this, line] {
        if (m_syncingEditor || line != m_editorWidget)
            return;
        if (ListCellEditor* editor = m_list->ActiveCell()) {
            const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            editor->UserSelected(start, static_cast<int>(line->selectedText().size()));
        }
    };
    connect(line, &QLineEdit::selectionChanged, this, selectionFollow);
    connect(line, &QLineEdit::cursorPositionChanged, this, selectionFollow);
    if (m_layoutPending)
        syncLayout();
    ensureVisible(m_list->ActiveCell()->Row());
    placeEditor();
    line->show();
    line->setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void ListBoxView::editorChanged()
{
    const ListCellEditor* editor = m_list->ActiveCell();
    if (!m_editorWidget || !editor)
        return;
    m_syncingEditor = true;
    if (m_editorWidget->text() != editor->Text())
        m_editorWidget->setText(editor->Text());
    if (editor->SelLength() > 0)
        m_editorWidget->setSelection(editor->SelStart(), editor->SelLength());
    else
        m_editorWidget->setCursorPosition(editor->SelStart());
    m_syncingEditor = false;
}

void ListBoxView::editEnded()
{
    if (!m_editorWidget)
        return;
    QLineEdit* line = m_editorWidget;
    m_editorWidget = nullptr;
    const bool hadFocus = line->hasFocus();
    line->removeEventFilter(this);
    line->hide();
    line->deleteLater();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

bool ListBoxView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editorWidget)
        return QAbstractScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const ListCellEditor* editor = m_list->ActiveCell();
        if (!editor)
            break;
        KeyboardScope keys(keyEvent->modifiers());
        const QString key = keyString(*keyEvent);
        if (!key.isEmpty() && m_list->Event_CellKeyDown(editor->Row(), editor->Column(), key))
            return true;
        if (keyEvent->key() == Qt::Key_Escape) {
            // As in every list: leave the editor, keeping the name it had.
            m_list->CancelEdit();
            m_list->SetFocus();
            return true;
        }
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            m_list->SetFocus();
            return true;
        }
        if (keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab)
            return true;  // never leaves the editor on its own
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_list->EndEdit();
            handleFocusChange();
        }
        break;
    }
    case QEvent::FocusIn: handleFocusChange(); break;
    default: break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- focus -------------------------------------------------------------------------

bool ListBoxView::ownsFocusWidget(QWidget* widget) const
{
    return widget && (widget == this || widget == viewport() || (m_editorWidget && widget == m_editorWidget));
}

void ListBoxView::handleFocusChange()
{
    m_list->UserFocusChanged(ownsFocusWidget(QApplication::focusWidget()));
}

void ListBoxView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    handleFocusChange();
}

void ListBoxView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    handleFocusChange();
}

void ListBoxView::focusRequested(bool editor)
{
    if (editor && m_editorWidget)
        m_editorWidget->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// ---- list changes ------------------------------------------------------------------

void ListBoxView::rowsInserted(int, int)
{
    scheduleLayout();
}

void ListBoxView::rowsRemoved(int, int)
{
    scheduleLayout();
}

void ListBoxView::rowsChanged(int, int)
{
    viewport()->update();
}

void ListBoxView::selectionChanged(int row)
{
    if (row >= 0 && !m_layoutPending)
        ensureVisible(row);
    else if (row >= 0)
        m_revealSelection = true;  // once the rows being added are laid out
    viewport()->update();
}

void ListBoxView::scrollRequested(int firstVisibleRow)
{
    updateScrollBar();
    verticalScrollBar()->setValue(firstVisibleRow);
}

void ListBoxView::layoutChanged()
{
    scheduleLayout();
}

}  // namespace platform
