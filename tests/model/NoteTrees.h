#pragma once
// Building note trees in tests and benchmarks.

#include "model/ToDoListClass.h"

#include <QString>

#include <memory>

namespace notetrees {

/// A new tree after Constructor.
inline std::shared_ptr<ToDoListClass> NewTree()
{
    auto tree = std::make_shared<ToDoListClass>();
    tree->Constructor();
    return tree;
}

/// Appends a new last node under `parent` (or at the top level), numbered one
/// above the highest Index in the tree.
inline ToDoNodeClass* Add(ToDoListClass& tree, ToDoNodeClass* parent, const QString& name,
                          bool completed = false, bool expanded = false, const QString& note = {},
                          qint32 index = -1)
{
    ToDoNodeClass* node = tree.NewNode();
    node->ThisItem->Name = name;
    node->ThisItem->Completed = completed;
    node->ThisItem->Note = note;
    node->Expanded = expanded;
    node->Index = index >= 0 ? index : tree.HighestIndex() + 1;
    node->MyParent = parent;
    (parent ? parent->Children : tree.TheList).push_back(node);
    return node;
}

}  // namespace notetrees
