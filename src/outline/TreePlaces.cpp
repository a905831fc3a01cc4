/*
 * Helpers for finding and changing a node's place in the tree. Each one checks the place against
 * the tree and throws OutOfBoundsException on a mismatch. New items take their Index from a scan
 * of the top-level subtrees.
 */
#include "outline/TreePlaces.h"

#include "outline/GlobalModule.h"
#include "platform/Failures.h"

#include <algorithm>

namespace outline {

NodeList& ContainerForLevel(ToDoListClass& tree, const ToDoNodeClass* node, qint32 level)
{
    // Levels 0 and 1 both mean the top-level list.
    if (level < 2)
        return tree.TheList;
    return platform::NotNil(platform::NotNil(node, "node")->MyParent, "MyParent")->Children;
}

void Expect(const NodeList& container, qint32 position, const ToDoNodeClass* node)
{
    // The match is by pointer identity. A negative or too-large position fails before any element
    // is read.
    if (position < 0 || static_cast<std::size_t>(position) >= container.size() ||
        container[static_cast<std::size_t>(position)] != node) {
        throw platform::OutOfBoundsException(
            QStringLiteral("the list row does not match the tree (place %1 of %2)")
                .arg(position)
                .arg(container.size()));
    }
}

void RemoveAt(NodeList& container, qint32 position, const ToDoNodeClass* node)
{
    Expect(container, position, node);
    container.erase(container.begin() + position);
}

void InsertAt(NodeList& container, qint64 place, ToDoNodeClass* node)
{
    // A place equal to the count appends.
    if (place < 0 || static_cast<std::size_t>(place) > container.size())
        throw platform::OutOfBoundsException(
            QStringLiteral("insert at %1 of %2").arg(place).arg(container.size()));
    container.insert(container.begin() + place, node);
}

qint32 PlaceOf(const NodeList& container, const ToDoNodeClass* node)
{
    const qsizetype place = PositionOf(container, node);
    if (place < 0)
        throw platform::OutOfBoundsException(QStringLiteral("the node is not where the list says"));
    return static_cast<qint32>(place);
}

qint32 NextIndexFromTopLevel(const ToDoListClass& tree)
{
    // Starting at -1 makes the first Index of an empty note 0.
    qint32 highest = -1;
    for (const ToDoNodeClass* node : tree.TheList)
        highest = std::max(highest, GlobalModule::HighestIndex(node));
    return highest + 1;
}

ToDoNodeClass* MakeNewItem(ToDoListClass& tree, qint32 index, ToDoNodeClass* parent)
{
    ToDoNodeClass* node = tree.NewNode();
    node->Index = index;
    node->MyParent = parent;
    node->ThisItem->Completed = false;
    node->ThisItem->Name = QStringLiteral("**New**");
    node->ThisItem->Note.clear();
    return node;
}

}  // namespace outline
