#pragma once
// Paints the rows of a platform::ListBox in a ListBoxView and makes its cell
// editor.
//
// A row is one item of the view, as wide as the view and as high as the
// list's RowHeight. Its visible columns (those the list's
// ColumnWidths give a width) are painted side by side: for each, the owner's
// CellBackgroundPaint or else the style's item background (the selection
// included), then, in column 0, the indentation of the row's depth, the
// disclosure triangle of a folder row and the check box of a check-box
// column, then the cell's text. The cell being edited shows its editor
// instead of its text.

#include <QStyledItemDelegate>

#include <functional>

class QLineEdit;

namespace platform {

class ListBox;

class ListBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// `editorMade` hears of each cell editor the delegate makes.
    ListBoxDelegate(ListBox& list, std::function<void(QLineEdit*)> editorMade, QObject* parent = nullptr);

    // Where things are in a row, given the row's rectangle.
    QRect cellRect(const QRect& rowRect, int column) const;
    QRect triangleRect(const QRect& rowRect, int row) const;
    QRect checkBoxRect(const QRect& rowRect, int row) const;
    /// Where a cell's text (and its editor) goes.
    QRect textRect(const QRect& rowRect, int row, int column) const;
    /// The visible column at x; 0 when none is.
    int columnAt(int rowWidth, int x) const;

    /// Rows painted since the count was last reset.
    int paintedRows() const { return m_painted; }
    void resetPaintedRows() { m_painted = 0; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    /// Clicks on a row are the view's (the list's check boxes and folders).
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    /// The editor routes its keys and its focus itself (see ListBoxView);
    /// nothing of the item views' standard editor handling applies.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int indentFor(const QRect& rowRect, int row) const;

    ListBox& m_list;
    std::function<void(QLineEdit*)> m_editorMade;
    mutable int m_painted = 0;
};

}  // namespace platform
