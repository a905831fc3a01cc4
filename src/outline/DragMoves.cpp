// Moving an item (with its subtree) to where a dragged row was dropped, or
// one row up or down from the keyboard. The drop row N is the index the
// moved row is to have once moved; the rows around the drop point decide the
// new place and level. Everything is read from the rows before the tree
// changes, and the caller rebuilds the list afterwards.

#include "model/PreferenceKeys.h"
#include "outline/GlobalModule.h"
#include "outline/TreePlaces.h"

#include "model/ToDoListClass.h"
#include "platform/Failures.h"

namespace GlobalModule {

namespace {

// The moved (selected) row: its node, level and position.
struct MovedRow {
    int row;
    ToDoNodeClass* node;
    qint32 level;
    qint32 position;
};

MovedRow movedRow(const DoubleClickLB& list)
{
    const int row = list.ListIndex();
    if (row < 0)
        throw platform::OutOfBoundsException(QStringLiteral("no row is selected"));
    return {row, NodeOfRow(list, row), LevelOfRow(list, row), PositionOfRow(list, row)};
}

// Takes the moved node out of its sequence and puts it into `target` at
// `place` under `newParent`; a move down within one sequence takes one off
// the place, since the removal moved the later siblings up by one.
void moveNode(ToDoListClass& tree, const MovedRow& moved, bool down, ToDoNodeClass* newParent,
              NodeList& target, qint64 place)
{
    NodeList& source = outline::ContainerForLevel(tree, moved.node, moved.level);
    const ToDoNodeClass* oldParent = moved.level == 1 ? nullptr : moved.node->MyParent;
    outline::RemoveAt(source, moved.position, moved.node);
    if (oldParent == newParent && down)
        --place;
    outline::InsertAt(target, place, moved.node);
    moved.node->MyParent = newParent;
}

// The sequence of a row's node and its parent: the top level for a level-1 row.
NodeList& containerOfRow(ToDoListClass& tree, const DoubleClickLB& list, int row, ToDoNodeClass*& parent)
{
    if (LevelOfRow(list, row) == 1) {
        parent = nullptr;
        return tree.TheList;
    }
    parent = platform::NotNil(NodeOfRow(list, row)->MyParent, "MyParent");
    return parent->Children;
}

}  // namespace

bool ReorderByDrag(DoubleClickLB& list, int dropRow, ToDoListClass* tree)
{
    const int count = list.ListCount();
    if (dropRow < 0 || dropRow >= count)
        return false;
    const int selected = list.ListIndex();
    if (selected < 0 || IsBlankEntryRow(list, selected))
        return false;
    const ToDoNodeClass* moving = NodeOfRow(list, selected);
    // The blank entry row is no place for an item, also where it is the last
    // row of a list without "AutoAdd" ("Add Item" below the rows opens one
    // whatever the preference says): the end rule below is for item rows.
    if (IsBlankEntryRow(list, dropRow))
        return false;
    if (IsChildofMyself(moving, list.RowNode(dropRow)))
        return false;
    const qint32 movingLevel = LevelOfRow(list, selected);

    qint32 targetLevel = 1;
    qint32 above = 0;
    qint32 below = 0;
    if (dropRow == 0) {
        // the top of the list
    } else if (!model::AutoAdd() && dropRow == count - 1) {
        // the end of a list without a blank entry row
    } else {
        if (dropRow == selected)
            return false;
        const bool up = dropRow < selected;
        above = LevelOfRow(list, up ? dropRow - 1 : dropRow);
        below = LevelOfRow(list, up ? dropRow : dropRow + 1);
        targetLevel = below >= 1 ? below : 1;
    }

    if (targetLevel == 1 && movingLevel == 1)
        MoveInRootList(list, dropRow, tree);
    else if (above < below)
        MoveToNewFirstLevel(list, dropRow, tree);
    else
        MoveToNewLevel(list, dropRow, tree);
    return true;
}

void MoveInRootList(DoubleClickLB& list, int dropRow, ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    const MovedRow moved = movedRow(list);
    // The nearest top-level row at or above the drop row (row 0 is one).
    int row = dropRow;
    while (row > 0 && LevelOfRow(list, row) != 1)
        --row;
    const qint32 place = PositionOfRow(list, row);
    outline::RemoveAt(tree->TheList, moved.position, moved.node);
    outline::InsertAt(tree->TheList, place, moved.node);
}

void MoveToNewLevel(DoubleClickLB& list, int dropRow, ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    const MovedRow moved = movedRow(list);
    const bool down = dropRow > moved.row;
    if (!down && dropRow == 0) {
        moveNode(*tree, moved, down, nullptr, tree->TheList, 0);
        return;
    }
    // X becomes the next sibling of the row above the drop point.
    const int above = down ? dropRow : dropRow - 1;
    ToDoNodeClass* parent = nullptr;
    NodeList& target = containerOfRow(*tree, list, above, parent);
    moveNode(*tree, moved, down, parent, target, static_cast<qint64>(PositionOfRow(list, above)) + 1);
}

void MoveToNewFirstLevel(DoubleClickLB& list, int dropRow, ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    const MovedRow moved = movedRow(list);
    const bool down = dropRow > moved.row;
    // X goes right before the row below the drop point, as its sibling.
    const int below = down ? dropRow + 1 : dropRow;
    ToDoNodeClass* parent = nullptr;
    NodeList& target = containerOfRow(*tree, list, below, parent);
    moveNode(*tree, moved, down, parent, target, PositionOfRow(list, below));
}

bool IsChildofMyself(const ToDoNodeClass* node, const ToDoNodeClass* other)
{
    if (!node || !other || other == node)
        return false;
    // The other node lies in the subtree exactly when the node is one of its ancestors.
    for (const ToDoNodeClass* ancestor = other->MyParent; ancestor; ancestor = ancestor->MyParent) {
        if (ancestor == node)
            return true;
    }
    return false;
}

qint32 MoveIndex(DoubleClickLB& list, const ToDoListClass*)
{
    const int selected = list.ListIndex();
    const ToDoNodeClass* node = NodeOfRow(list, selected);
    if (node->Children.empty())
        return selected + 1;
    const qint32 level = LevelOfRow(list, selected);
    const int count = list.ListCount();
    int row = selected + 1;
    while (row < count && LevelOfRow(list, row) > level)
        ++row;
    return row;
}

}  // namespace GlobalModule
