#include "model/ToDoListClass.h"

#include <algorithm>

// Links between nodes are plain pointers and the pools release the nodes one
// by one, never recursively, so a tree of any depth goes without a deep stack.
ToDoListClass::~ToDoListClass() = default;

ToDoNodeClass* ToDoListClass::NewNode()
{
    ToDoNodeClass* node = m_nodes.make(this, ToDoNodeClass::MakeKey());
    node->ThisItem = NewItem();
    return node;
}

ToDoItemClass* ToDoListClass::NewItem()
{
    return m_items.make();
}

NodeList& ToDoListClass::SiblingsOf(const ToDoNodeClass* node)
{
    return node && node->MyParent ? node->MyParent->Children : TheList;
}

qint32 ToDoListClass::HighestIndex() const
{
    qint32 highest = -1;
    ForEachNode([&](const ToDoNodeClass* node, int) { highest = std::max(highest, node->Index); });
    return highest;
}

ToDoNodeClass* ToDoListClass::FindByIndex(qint32 index) const
{
    ToDoNodeClass* found = nullptr;
    ForEachNode([&](ToDoNodeClass* node, int) {
        if (!found && node->Index == index)
            found = node;
    });
    return found;
}

bool ToDoListClass::Contains(const ToDoNodeClass* node) const
{
    if (!node || &node->Owner() != this)
        return false;
    // Walk up to the top level, checking each link on the way.
    const ToDoNodeClass* current = node;
    while (current->MyParent) {
        if (PositionOf(current->MyParent->Children, current) < 0)
            return false;
        current = current->MyParent;
    }
    return PositionOf(TheList, current) >= 0;
}

qsizetype ToDoListClass::CountNodes() const
{
    qsizetype count = 0;
    ForEachNode([&](const ToDoNodeClass*, int) { ++count; });
    return count;
}

qsizetype PositionOf(const NodeList& list, const ToDoNodeClass* node)
{
    const auto it = std::find(list.begin(), list.end(), node);
    return it == list.end() ? -1 : static_cast<qsizetype>(it - list.begin());
}
