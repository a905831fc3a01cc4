#include "platform/ListBoxDelegate.h"

#include "platform/Keys.h"
#include "platform/ListBox.h"
#include "platform/text/Text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

constexpr int kIndentStep = 16;  // pixels per level
constexpr int kLeftMargin = 2;
constexpr int kTriangleSize = 12;
constexpr int kCheckSize = 14;
constexpr int kGap = 4;
// The least room a row keeps right of its check box for its text, however
// deep it lies: past that depth, rows are indented no further.
constexpr int kMinTextRoom = 48;

// The in-place editor of a cell. Every key typed into it goes to the list's
// cell key handler first. A key the handler leaves alone belongs to the
// editor: Escape cancels the edit, Return and Enter end it, Tab and Backtab
// do nothing (the editor never hands the focus on by itself), Shift+F10 opens
// its edit menu as the Menu key does, and any other key is typed, or does
// nothing, but never travels on to the list.
class CellEditorLine : public QLineEdit {
public:
    CellEditorLine(ListBox& list, QWidget* parent) : QLineEdit(parent), m_list(list)
    {
        setFrame(false);
        // Names have no length limit: QLineEdit's default of 32767 characters
        // would cut a longer name short the moment the user types into it.
        setMaxLength(std::numeric_limits<int>::max());
    }

protected:
    bool event(QEvent* event) override
    {
        // Tab and Backtab reach the key handler before Qt moves the focus.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                return true;
            }
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        event->accept();
        if (offerToHandler(*event))
            return;
        switch (event->key()) {
        case Qt::Key_Escape:
            m_list.CancelEdit();
            m_list.SetFocus();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: m_list.SetFocus(); return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return;
        case Qt::Key_F10:
            if (openEditMenuOnShiftF10(*this, *event))
                return;
            break;
        default: break;
        }
        QLineEdit::keyPressEvent(event);
        event->accept();
    }

private:
    bool offerToHandler(QKeyEvent& event)
    {
        const ListCellEditor* editor = m_list.ActiveCell();
        if (!editor)
            return false;
        KeyboardScope keys(event.modifiers());
        const QString key = keyString(event);
        return !key.isEmpty() && m_list.Event_CellKeyDown(editor->Row(), editor->Column(), key);
    }

    ListBox& m_list;
};

}  // namespace

ListBoxDelegate::ListBoxDelegate(ListBox& list, std::function<void(QLineEdit*)> editorMade, QObject* parent)
    : QStyledItemDelegate(parent), m_list(list), m_editorMade(std::move(editorMade))
{ }

// ---- geometry ----------------------------------------------------------------------

int ListBoxDelegate::indentFor(const QRect& rowRect, int row) const
{
    // Deep rows in a narrow list would be pushed out of sight, check box and
    // all; they stop at the indentation that still shows some of the name.
    const int indent = kLeftMargin + m_list.RowDepth(row) * kIndentStep;
    const int deepest = rowRect.width() - (kTriangleSize + kGap + kCheckSize + kGap + kMinTextRoom);
    return std::max(kLeftMargin, std::min(indent, deepest));
}

QRect ListBoxDelegate::cellRect(const QRect& rowRect, int column) const
{
    const int width = rowRect.width();
    int left = rowRect.left();
    for (int c = 0; c < column; ++c)
        left += m_list.ColumnWidthFor(c, width);
    return QRect(left, rowRect.top(), m_list.ColumnWidthFor(column, width), rowRect.height());
}

int ListBoxDelegate::columnAt(int rowWidth, int x) const
{
    int left = 0;
    for (int c = 0; c < m_list.ColumnCount(); ++c) {
        const int w = m_list.ColumnWidthFor(c, rowWidth);
        if (w > 0 && x >= left && x < left + w)
            return c;
        left += w;
    }
    return 0;
}

QRect ListBoxDelegate::triangleRect(const QRect& rowRect, int row) const
{
    return QRect(rowRect.left() + indentFor(rowRect, row),
                 rowRect.top() + (rowRect.height() - kTriangleSize) / 2, kTriangleSize, kTriangleSize);
}

QRect ListBoxDelegate::checkBoxRect(const QRect& rowRect, int row) const
{
    const int left =
        rowRect.left() + indentFor(rowRect, row) + (m_list.Hierarchical() ? kTriangleSize + kGap : 0);
    return QRect(left, rowRect.top() + (rowRect.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
}

QRect ListBoxDelegate::textRect(const QRect& rowRect, int row, int column) const
{
    const QRect cell = cellRect(rowRect, column);
    int left = cell.left() + kGap;
    if (column == 0) {
        const QRect box = checkBoxRect(rowRect, row);
        left = m_list.ColumnType(0) == ListBox::TypeCheckBox ? box.right() + 1 + kGap : box.left();
    }
    return QRect(left, cell.top(), std::max(0, cell.right() + 1 - left), cell.height());
}

// ---- painting ----------------------------------------------------------------------

QSize ListBoxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // As wide as the view (the list view stretches its rows); never wider.
    return QSize(1, m_list.RowHeight());
}

void ListBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const int row = index.row();
    if (row < 0 || row >= m_list.ListCount())
        return;
    ++m_painted;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QRect rowRect = option.rect;
    const ListCellEditor* editor = m_list.ActiveCell();

    for (int column = 0; column < m_list.ColumnCount(); ++column) {
        const QRect cell = cellRect(rowRect, column);
        if (cell.width() <= 0)
            continue;
        painter->save();
        painter->translate(cell.topLeft());
        const bool painted =
            m_list.Event_CellBackgroundPaint(*painter, QRect(0, 0, cell.width(), cell.height()), row, column);
        painter->restore();
        if (!painted) {
            painter->fillRect(cell, palette.base());
            QStyleOptionViewItem background = option;
            background.rect = cell;
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        }

        if (column == 0) {
            if (m_list.Hierarchical() && m_list.RowIsFolder(row)) {
                QStyleOption branch = option;
                branch.rect = triangleRect(rowRect, row);
                branch.state = QStyle::State_Enabled | QStyle::State_Children |
                    (m_list.Expanded(row) ? QStyle::State_Open : QStyle::State_None);
                if (selected)
                    branch.palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
                style->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, widget);
            }
            if (m_list.ColumnType(0) == ListBox::TypeCheckBox) {
                QStyleOptionViewItem check = option;
                check.rect = checkBoxRect(rowRect, row);
                check.state =
                    QStyle::State_Enabled | (m_list.CellCheck(row, 0) ? QStyle::State_On : QStyle::State_Off);
                style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
            }
        }
        if (editor && editor->Row() == row && editor->Column() == column)
            continue;  // the editor shows this cell's text
        const QRect text = textRect(rowRect, row, column);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        painter->setFont(option.font);
        // Qt lays out the whole of a text it elides: a very long name is cut
        // short first, so a row costs the same to paint for a name of any length.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(ShortenedAtEnd(m_list.Cell(row, column)),
                                                        Qt::ElideRight, std::max(0, text.width())));
    }
}

// ---- the cell editor ---------------------------------------------------------------

QWidget* ListBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new CellEditorLine(m_list, parent);
    if (m_editorMade)
        m_editorMade(editor);
    return editor;
}

void ListBoxDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
    // The view keeps the editor in step with the list's ListCellEditor.
}

void ListBoxDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // The list takes the text as it is typed; nothing is written back here.
}

void ListBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    const ListCellEditor* cell = m_list.ActiveCell();
    if (!cell || cell->Row() != index.row())
        return;
    editor->setGeometry(textRect(option.rect, cell->Row(), cell->Column()));
}

bool ListBoxDelegate::editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                                  const QModelIndex&)
{
    return false;
}

bool ListBoxDelegate::eventFilter(QObject*, QEvent*)
{
    return false;
}

}  // namespace platform
