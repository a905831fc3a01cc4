#pragma once
// Completion answers for many nodes of one tree at once. Filling a list asks
// for every shown node whether its subtree is completed (or holds a completed
// item); answering each question on its own walks the same subtrees again at
// every level, which is quadratic in the depth of a note. The cache answers
// them all in time linear in the size of the tree, without recursion.

#include <unordered_map>

class ToDoNodeClass;

namespace outline {

class CompletionCache {
public:
    /// The item and every descendant are completed.
    bool IsCompleted(const ToDoNodeClass* node);
    /// The item or some descendant is completed.
    bool HasCompleted(const ToDoNodeClass* node);

private:
    std::unordered_map<const ToDoNodeClass*, bool> m_completed;
    std::unordered_map<const ToDoNodeClass*, bool> m_hasCompleted;
};

}  // namespace outline
