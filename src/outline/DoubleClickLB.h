#pragma once
// The list box of every to-do list. It remembers the last clicked cell and
// passes the cell events on to its owner with that cell, and it knows whether
// one of its cells is being edited, so that the time and date stamp commands
// are enabled while one is.
//
// The owner binds the events of platform::ListBox as usual; CellClick, DoubleClick,
// CellGotFocus and CellLostFocus are raised by this class as described below.

#include "platform/ListBox.h"

#include <memory>

class ToDoNodeClass;

namespace outline {
class CompletionCache;
}

class DoubleClickLB : public platform::ListBox {
public:
    /// A to-do list has four columns: the name with its check box, and the
    /// hidden index, level and position columns.
    explicit DoubleClickLB(int columnCount = 4);

    qint32 CellClickedRow = 0;     ///< row of the last cell click
    qint32 CellClickedColumn = 0;  ///< column of the last cell click
    bool HasFocus = false;         ///< a cell editor of this list has the focus

    /// Stores the clicked cell, then raises CellClick; false without a handler.
    bool Event_CellClick(int row, int column, int x, int y) override;
    /// Raises DoubleClick with the cell of the last cell click.
    void Event_DoubleClick(int row, int column) override;
    /// Sets HasFocus, then raises CellGotFocus.
    void Event_CellGotFocus(int row, int column) override;
    /// Clears HasFocus, then raises CellLostFocus.
    void Event_CellLostFocus(int row, int column) override;
    /// While a cell is being edited, enables "NoteTimeStamp" and "NoteDateStamp".
    void Event_EnableMenuItems() override;

    /// The tag that holds a row's node (column 0 of every item row).
    static platform::ListTag NodeTag(ToDoNodeClass* node)
    {
        return platform::ListTag(static_cast<void*>(node));
    }
    /// The node a tag holds; nullptr for any other tag. Only NodeTag puts
    /// objects into the tags of a to-do list.
    static ToDoNodeClass* TagNode(const platform::ListTag& tag)
    {
        return static_cast<ToDoNodeClass*>(tag.Object());
    }
    /// The node of a row (the tag of its column 0), or nullptr.
    ToDoNodeClass* RowNode(int row) const { return TagNode(CellTag(row, 0)); }

    /// The row that shows the node with this Index; -1 when none does. The
    /// list keeps its index column as its key (platform::ListBox::KeyColumn),
    /// so this needs no look through the rows.
    int RowOfIndex(qint32 index) const { return RowOfKey(index); }

    // Working state of the list engine while it fills this list (not part of
    // the list's behaviour): completion answers for the nodes of the tree
    // being shown, shared by the fill and the expand events it raises.
    std::shared_ptr<outline::CompletionCache> FillCache;
};

namespace ExtendsModule {
/// Stamps the current time into the list's cell being edited (by the
/// preference "TimeFormat"); throws platform::NilObjectException when no cell is.
void StampTime(DoubleClickLB& list);
/// The same with the current date and the preference "DateFormat".
void StampDate(DoubleClickLB& list);
}  // namespace ExtendsModule
