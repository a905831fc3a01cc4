#pragma once
// Where a row's item sits in the tree, as the rows say, checked against the
// tree: the operations read an item's level and position from the rows as
// last rebuilt, and a row that no longer matches the tree is a failure
// (platform::OutOfBoundsException), never a change at the wrong place.

#include "model/ToDoListClass.h"

#include <QtGlobal>

namespace outline {

/// The sequence that holds a node of the given level: TheList below level
/// 2, else the Children of the node's parent (platform::NilObjectException when it
/// has none).
NodeList& ContainerForLevel(ToDoListClass& tree, const ToDoNodeClass* node, qint32 level);

/// Checks that `node` stands at `position` of `container`.
void Expect(const NodeList& container, qint32 position, const ToDoNodeClass* node);

/// Removes the node standing at `position` of `container` (checked first).
void RemoveAt(NodeList& container, qint32 position, const ToDoNodeClass* node);

/// Inserts at a place from 0 to the count (checked).
void InsertAt(NodeList& container, qint64 place, ToDoNodeClass* node);

/// The place of a node in a sequence, found by identity from the start (checked).
qint32 PlaceOf(const NodeList& container, const ToDoNodeClass* node);

/// One more than the highest Index of the top-level subtrees (0 for an empty note).
qint32 NextIndexFromTopLevel(const ToDoListClass& tree);

/// A new node with its item: the given Index and parent, the name "**New**".
ToDoNodeClass* MakeNewItem(ToDoListClass& tree, qint32 index, ToDoNodeClass* parent);

}  // namespace outline
