#pragma once

#include "model/BlockPool.h"
#include "model/ToDoNodeClass.h"

#include <QString>

#include <memory>
#include <vector>

/// The root of one note: its title and its top-level nodes.
///
/// The tree owns every node it ever made (see NewNode); links between nodes
/// and from the outside are plain pointers. A note window holds its tree by
/// shared ownership, so a change of window kind hands over the same tree.
class ToDoListClass {
public:
    NodeList TheList;  ///< top-level nodes in display order
    QString TheTitle;  ///< "Untitled" once Constructor ran

    ToDoListClass() = default;
    ToDoListClass(const ToDoListClass&) = delete;
    ToDoListClass& operator=(const ToDoListClass&) = delete;
    ~ToDoListClass();

    /// Sets the title of a new note.
    void Constructor() { TheTitle = QStringLiteral("Untitled"); }

    /// Makes a node with a new, empty item; the caller gives it its Index and
    /// parent and inserts it into a sequence.
    ToDoNodeClass* NewNode();
    /// Makes a new, empty item owned by this tree.
    ToDoItemClass* NewItem();

    /// The sequence that holds (or would hold) a node: its parent's Children,
    /// or TheList for a top-level node.
    NodeList& SiblingsOf(const ToDoNodeClass* node);

    /// The highest Index of the nodes in the tree; -1 for an empty tree.
    qint32 HighestIndex() const;

    /// The node with the given Index, or none.
    ToDoNodeClass* FindByIndex(qint32 index) const;

    /// True when the node stands in this tree now (not removed).
    bool Contains(const ToDoNodeClass* node) const;

    /// Number of nodes in the tree.
    qsizetype CountNodes() const;

    /// Visits every node in pre-order with its depth (1 at the top level).
    /// Iterative, so a tree of any depth is safe. `visit(node, depth)`.
    template <typename Visit> void ForEachNode(Visit&& visit) const;

private:
    // Every node and item the tree ever made, made in blocks: a large note
    // costs a few allocations rather than two per item.
    model::BlockPool<ToDoItemClass> m_items;
    model::BlockPool<ToDoNodeClass> m_nodes;
};

template <typename Visit> void ToDoListClass::ForEachNode(Visit&& visit) const
{
    struct Frame {
        const NodeList* list;
        std::size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({&TheList, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->size()) {
            stack.pop_back();
            continue;
        }
        ToDoNodeClass* node = (*top.list)[top.next++];
        visit(node, static_cast<int>(stack.size()));
        if (!node->Children.empty())
            stack.push_back({&node->Children, 0});
    }
}
