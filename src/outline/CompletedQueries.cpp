// Completion over whole subtrees. Every walk is iterative: notes may be far
// deeper than the call stack allows recursion.

#include "outline/CompletionCache.h"
#include "outline/GlobalModule.h"

#include "model/ToDoNodeClass.h"
#include "platform/Failures.h"

#include <optional>
#include <vector>

namespace {

bool itemCompleted(const ToDoNodeClass* node)
{
    return platform::NotNil(node->ThisItem, "ThisItem")->Completed;
}

struct Frame {
    const ToDoNodeClass* node;
    std::size_t next;
};

// Answers a subtree question in post-order: `decided(node)` is the answer a
// node gives on its own item ("false"/"true" ends the walk for IsCompleted /
// HasCompleted), `stop` the answer that a child passes up to every ancestor.
template <typename Own>
bool walk(const ToDoNodeClass* root, std::unordered_map<const ToDoNodeClass*, bool>& memo, Own own, bool stop)
{
    if (const auto o = own(root); o.has_value())
        return *o;
    if (const auto it = memo.find(root); it != memo.end())
        return it->second;
    std::vector<Frame> stack {{root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->Children.size()) {
            memo[top.node] = !stop;
            stack.pop_back();
            continue;
        }
        const ToDoNodeClass* child = top.node->Children[top.next++];
        std::optional<bool> answer = own(child);
        if (!answer) {
            if (const auto it = memo.find(child); it != memo.end())
                answer = it->second;
        }
        if (!answer) {
            stack.push_back({child, 0});
            continue;
        }
        if (*answer == stop) {
            // The child decides every node on the way up to the root.
            for (const Frame& frame : stack)
                memo[frame.node] = stop;
            return stop;
        }
    }
    return memo[root];
}

}  // namespace

namespace outline {

bool CompletionCache::IsCompleted(const ToDoNodeClass* node)
{
    platform::NotNil(node, "node");
    // An open item decides at once; a completed leaf is completed throughout.
    return walk(
        node, m_completed,
        [](const ToDoNodeClass* n) -> std::optional<bool> {
            if (!itemCompleted(n))
                return false;
            if (n->Children.empty())
                return true;
            return std::nullopt;
        },
        false);
}

bool CompletionCache::HasCompleted(const ToDoNodeClass* node)
{
    platform::NotNil(node, "node");
    return walk(
        node, m_hasCompleted,
        [](const ToDoNodeClass* n) -> std::optional<bool> {
            if (itemCompleted(n))
                return true;
            if (n->Children.empty())
                return false;
            return std::nullopt;
        },
        true);
}

}  // namespace outline

namespace GlobalModule {

bool IsCompleted(const ToDoNodeClass* node)
{
    // Pre-order: the first open item makes the answer false.
    platform::NotNil(node, "node");
    std::vector<const ToDoNodeClass*> pending {node};
    while (!pending.empty()) {
        const ToDoNodeClass* current = pending.back();
        pending.pop_back();
        if (!itemCompleted(current))
            return false;
        for (auto it = current->Children.rbegin(); it != current->Children.rend(); ++it)
            pending.push_back(*it);
    }
    return true;
}

bool HasCompletedChildren(const ToDoNodeClass* node)
{
    platform::NotNil(node, "node");
    std::vector<const ToDoNodeClass*> pending {node};
    while (!pending.empty()) {
        const ToDoNodeClass* current = pending.back();
        pending.pop_back();
        if (itemCompleted(current))
            return true;
        for (auto it = current->Children.rbegin(); it != current->Children.rend(); ++it)
            pending.push_back(*it);
    }
    return false;
}

bool DeleteAllCompleted(ToDoNodeClass* node)
{
    // Each node keeps the children that are not completed throughout, and
    // the same is done below each child it keeps.
    platform::NotNil(node, "node");
    outline::CompletionCache cache;
    bool removed = false;
    std::vector<ToDoNodeClass*> pending {node};
    while (!pending.empty()) {
        ToDoNodeClass* current = pending.back();
        pending.pop_back();
        NodeList kept;
        kept.reserve(current->Children.size());
        for (ToDoNodeClass* child : current->Children) {
            if (!cache.IsCompleted(child))
                kept.push_back(child);
        }
        removed = removed || kept.size() != current->Children.size();
        current->Children = std::move(kept);
        for (ToDoNodeClass* child : current->Children)
            pending.push_back(child);
    }
    return removed;
}

}  // namespace GlobalModule
