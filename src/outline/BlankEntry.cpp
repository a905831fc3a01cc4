// The blank entry row, renaming and checking: the changes that go from a row
// into the tree without rebuilding the list, and the numbering of new nodes.

#include "outline/GlobalModule.h"
#include "outline/TreePlaces.h"

#include "model/ToDoListClass.h"
#include "platform/Failures.h"
#include "platform/text/Text.h"

#include <algorithm>

namespace GlobalModule {

void AddBlankEntry(const ToDoListClass*, DoubleClickLB& list, bool startEditing)
{
    // Any row with empty text counts as a blank entry row.
    if (!list.AnyRowWithEmptyText()) {
        // Writing kNewRowMarker into column 1 is what IsBlankEntryRow later looks for.
        list.AddRow(QString());
        list.Cell(list.LastIndex(), 1, kNewRowMarker);
    }
    if (startEditing) {
        // This always opens the last row, even when the empty-text row that stopped the add is
        // somewhere else.
        list.EditCell(list.ListCount() - 1, 0);
        platform::NotNil(list.ActiveCell(), "ActiveCell")->SetFocus();
    }
}

void UpdateItemName(DoubleClickLB& list, int row, std::shared_ptr<ToDoListClass>& tree)
{
    // A missing tree is created here, so the first entry typed into an empty note has a tree to go
    // into.
    if (!tree) {
        tree = std::make_shared<ToDoListClass>();
        tree->Constructor();
    }
    const QString text = list.Cell(row, 0);
    const bool blankEntry = IsBlankEntryRow(list, row);
    // An uncommitted blank row that is still empty changes nothing.
    if (blankEntry && text.isEmpty())
        return;
    if (blankEntry) {
        AddNewItemToDataList(list, row, tree.get());
        return;
    }
    // Any other row is an item row, so its text renames that row's node.
    NodeOfRow(list, row)->ThisItem->Name = text;
}

void AddNewItemToDataList(DoubleClickLB& list, int row, ToDoListClass* tree)
{
    if (!IsBlankEntryRow(list, row))
        return;
    const QString text = list.Cell(row, 0);
    if (text.isEmpty())
        return;
    platform::NotNil(tree, "tree");
    const qint32 index = outline::NextIndexFromTopLevel(*tree);
    ToDoNodeClass* node = tree->NewNode();
    node->Index = index;
    node->MyParent = nullptr;
    node->ThisItem->Name = text;
    tree->TheList.push_back(node);
    // These cells make the row an item row: level 1, and its place as the last top-level entry.
    // Writing the index over the "NEW" marker means the row no longer counts as a blank entry row.
    list.CellValue(row, 2, 1);
    list.CellValue(row, 3, static_cast<qint64>(tree->TheList.size()) - 1);
    list.CellValue(row, 1, index);
    list.CellTag(row, 0, DoubleClickLB::NodeTag(node));
}

void UpdateItemCheckBox(DoubleClickLB& list, int row, const ToDoListClass*)
{
    if (IsBlankEntryRow(list, row))
        return;
    // The row's check box state is copied straight into the item's Completed flag.
    NodeOfRow(list, row)->ThisItem->Completed = list.CellCheck(row, 0);
}

qint32 HighestIndex(const ToDoNodeClass* node)
{
    platform::NotNil(node, "node");
    qint32 highest = 0;
    // This is an explicit-stack walk over every node in the subtree, so deep trees cannot overflow
    // the call stack.
    std::vector<const ToDoNodeClass*> pending {node};
    while (!pending.empty()) {
        const ToDoNodeClass* current = pending.back();
        pending.pop_back();
        highest = std::max(highest, current->Index);
        pending.insert(pending.end(), current->Children.begin(), current->Children.end());
    }
    return highest;
}

qint32 HighestIndex(const ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    // A result below 0 is clamped, so the answer is never negative.
    return std::max<qint32>(0, tree->HighestIndex());
}

}  // namespace GlobalModule
