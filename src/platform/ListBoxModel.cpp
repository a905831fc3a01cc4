/*
 * Presents a ListBox to Qt item views and assistive technologies as a flat, one-column list, with
 * all of a row's visible cells read out as one item and its check state, level and folder state as
 * a description. The list must bracket each change of its rows with matching calls: willInsert
 * then inserted, willRemove then removed, or startReset then finishReset. While a reset is open,
 * notices of selection, settings, scroll and focus are held in flags and optional values.
 * finishReset emits them once the views know the new rows, and also announces the list's active
 * edit.
 */
#include "platform/ListBoxModel.h"

#include "platform/ListBox.h"
#include "platform/text/Text.h"

#include <QSize>
#include <QStringList>

#include <utility>

namespace platform {

namespace {
// A column is visible when it takes some width in a list of any width.
constexpr int kProbeWidth = 1000;
}  // namespace

ListBoxModel::ListBoxModel(ListBox& list) : m_list(list) { }

ListBoxModel::~ListBoxModel() = default;

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    // Flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : m_list.ListCount();
}

QModelIndex ListBoxModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists; a row's other columns are folded into this one item.
    if (parent.isValid() || column != 0 || row < 0 || row >= m_list.ListCount())
        return {};
    return createIndex(row, column);
}

QString ListBoxModel::rowName(int row) const
{
    QStringList texts;
    for (int column = 0; column < m_list.ColumnCount(); ++column) {
        // Column 0 always counts. Any other column is skipped when it gets no width in a list 1000
        // pixels wide.
        if (column > 0 && m_list.ColumnWidthFor(column, kProbeWidth) <= 0)
            continue;
        // Read out on one line: a very long name is cut short as on screen.
        const QString text = ShortenedAtEnd(m_list.Cell(row, column));
        if (!text.isEmpty())
            texts << text;
    }
    // Empty cells are left out. Cells "Report", "" and "3 KB" read as "Report, 3 KB".
    return texts.join(QStringLiteral(", "));
}

QString ListBoxModel::rowDescription(int row) const
{
    QStringList parts;
    if (m_list.ColumnType(0) == ListBox::TypeCheckBox)
        parts << (m_list.CellCheck(row, 0) ? tr("checked") : tr("not checked"));
    if (m_list.Hierarchical()) {
        // Depth is 0-based, but readers count levels from 1: depth 0 reads as "level 1".
        parts << tr("level %1").arg(m_list.RowDepth(row) + 1);
        if (m_list.RowIsFolder(row))
            parts << (m_list.Expanded(row) ? tr("expanded") : tr("collapsed"));
    }
    return parts.join(QStringLiteral(", "));
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes of other models, indexes out of range and indexes with a valid parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return rowName(row);
    // Unlike the display text, the edit text is column 0's full text, not shortened.
    case Qt::EditRole: return m_list.Cell(row, 0);
    case Qt::CheckStateRole:
        if (m_list.ColumnType(0) != ListBox::TypeCheckBox)
            return {};
        return m_list.CellCheck(row, 0) ? Qt::Checked : Qt::Unchecked;
    case Qt::AccessibleDescriptionRole: return rowDescription(row);
    case Qt::SizeHintRole: return QSize(1, m_list.RowHeight());
    case LevelRole: return m_list.RowDepth(row) + 1;
    case FolderRole: return m_list.RowIsFolder(row);
    case ExpandedRole: return m_list.Expanded(row);
    default: return {};
    }
}

bool ListBoxModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Toggling an item's check box through an assistive technology is the
    // user's click on it.
    if (role != Qt::CheckStateRole || m_list.ColumnType(0) != ListBox::TypeCheckBox ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Any value but Qt::Checked, Qt::PartiallyChecked included, means unchecked. Asking for the
    // state the cell already has changes nothing, yet still returns true.
    const bool checked = value.toInt() == Qt::Checked;
    if (checked != m_list.CellCheck(index.row(), 0))
        m_list.UserToggledCheck(index.row(), 0);
    return true;
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
    if (m_list.ColumnType(0) == ListBox::TypeCheckBox)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QHash<int, QByteArray> ListBoxModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LevelRole, "level");
    names.insert(FolderRole, "folder");
    names.insert(ExpandedRole, "expanded");
    return names;
}

// ---- changes of the rows -------------------------------------------------------------

void ListBoxModel::willInsert(int first, int last)
{
    beginInsertRows(QModelIndex(), first, last);
}

void ListBoxModel::inserted()
{
    endInsertRows();
}

void ListBoxModel::willRemove(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
}

void ListBoxModel::removed()
{
    endRemoveRows();
}

void ListBoxModel::rowsChanged(int first, int last)
{
    // index(row) yields an invalid index for a row outside the list, so both ends should be
    // existing rows.
    emit dataChanged(index(first), index(last));
}

void ListBoxModel::startReset()
{
    // A nested startReset is ignored, so the first finishReset ends the whole reset.
    if (m_resetting)
        return;
    beginResetModel();
    m_resetting = true;
}

void ListBoxModel::finishReset()
{
    if (!m_resetting)
        return;
    // The flag is cleared before endResetModel, so notices raised by the views' handlers are
    // emitted at once, not stored.
    m_resetting = false;
    endResetModel();
    // What the list asked of its views meanwhile, now that they know the rows.
    if (std::exchange(m_settingsChangedInReset, false))
        emit settingsChanged();
    if (std::exchange(m_selectionChangedInReset, false))
        emit listIndexChanged(m_list.ListIndex());
    // editBegun drops its notice during a reset, so any edit still active is announced here
    // instead.
    if (const ListCellEditor* editor = m_list.ActiveCell())
        emit editStarted(editor->Row(), editor->Column());
    // Only the last scroll or focus request made during the reset survives.
    if (const std::optional<int> scroll = std::exchange(m_scrollInReset, std::nullopt))
        emit scrollRequested(*scroll);
    if (const std::optional<bool> focus = std::exchange(m_focusInReset, std::nullopt))
        emit focusRequested(*focus);
}

// ---- the list's notifications -----------------------------------------------------------

void ListBoxModel::selectionChanged()
{
    if (m_resetting)
        m_selectionChangedInReset = true;
    else
        emit listIndexChanged(m_list.ListIndex());
}

void ListBoxModel::editBegun(int row, int column)
{
    // During a reset the edit is told once the reset is over.
    if (!m_resetting)
        emit editStarted(row, column);
}

void ListBoxModel::editorTextChanged()
{
    // Text changes during a reset are dropped, not deferred.
    if (!m_resetting)
        emit editorChanged();
}

void ListBoxModel::editFinished()
{
    // The end of an edit is emitted even during a reset.
    emit editEnded();
}

void ListBoxModel::focusWanted(bool editor)
{
    if (m_resetting)
        m_focusInReset = editor;
    else
        emit focusRequested(editor);
}

void ListBoxModel::scrollWanted(int firstVisibleRow)
{
    if (m_resetting)
        m_scrollInReset = firstVisibleRow;
    else
        emit scrollRequested(firstVisibleRow);
}

void ListBoxModel::layoutSettingsChanged()
{
    if (m_resetting)
        m_settingsChangedInReset = true;
    else
        emit settingsChanged();
}

}  // namespace platform
