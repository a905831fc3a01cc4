// Indenting and unindenting an item with its whole subtree. Where the item,
// its parent and its neighbours sit is read from the rows as last rebuilt.

#include "outline/GlobalModule.h"
#include "outline/TreePlaces.h"

#include "model/ToDoListClass.h"
#include "platform/Failures.h"

namespace GlobalModule {

void IndentNode(DoubleClickLB& list, int row, ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    ToDoNodeClass* node = NodeOfRow(list, row);
    const qint32 level = LevelOfRow(list, row);
    const qint32 position = PositionOfRow(list, row);
    NodeList& container = outline::ContainerForLevel(*tree, node, level);
    outline::Expect(container, position, node);

    // The new parent: the nearest shown earlier sibling, whose row is the
    // nearest row above whose level is not greater (its descendants between).
    int above = row - 1;
    while (above >= 0 && LevelOfRow(list, above) > level)
        --above;
    ToDoNodeClass* parent = nullptr;
    if (above >= 0 && LevelOfRow(list, above) == level) {
        parent = NodeOfRow(list, above);
        outline::PlaceOf(container, parent);  // must be a sibling
    } else if (position > 0) {
        // Every earlier sibling is hidden (completed items hidden): the item
        // goes under its previous sibling in the tree, which then shows again.
        parent = container[static_cast<std::size_t>(position) - 1];
    } else {
        return;  // no earlier sibling at all
    }

    outline::RemoveAt(container, position, node);
    node->MyParent = parent;
    parent->Children.push_back(node);
    parent->Expanded = true;
}

void UnindentNode(DoubleClickLB& list, int row, ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    ToDoNodeClass* node = NodeOfRow(list, row);
    const qint32 level = LevelOfRow(list, row);
    const qint32 position = PositionOfRow(list, row);
    ToDoNodeClass* oldParent = platform::NotNil(node->MyParent, "MyParent");

    // The new container: the top level, or the grandparent's children.
    ToDoNodeClass* grandparent = nullptr;
    if (level >= 3) {
        int above = row - 1;
        while (above >= 0 && LevelOfRow(list, above) != level - 2)
            --above;
        if (above < 0)
            throw platform::OutOfBoundsException(
                QStringLiteral("no row of the grandparent above row %1").arg(row));
        grandparent = NodeOfRow(list, above);
    }
    // The old parent's place in the new container.
    int parentRow = row - 1;
    while (parentRow >= 0 && LevelOfRow(list, parentRow) >= level)
        --parentRow;
    if (parentRow < 0)
        throw platform::OutOfBoundsException(QStringLiteral("no row of the parent above row %1").arg(row));
    const qint32 parentPlace = PositionOfRow(list, parentRow);

    if (NodeOfRow(list, parentRow) != oldParent || oldParent->MyParent != grandparent)
        throw platform::OutOfBoundsException(QStringLiteral("the list row does not match the tree"));
    NodeList& target = grandparent ? grandparent->Children : tree->TheList;
    outline::Expect(target, parentPlace, oldParent);

    outline::RemoveAt(oldParent->Children, position, node);
    outline::InsertAt(target, static_cast<qint64>(parentPlace) + 1, node);
    node->MyParent = grandparent;
}

}  // namespace GlobalModule
