#pragma once

#include "model/ToDoItemClass.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

class ToDoListClass;
class ToDoNodeClass;

/// An ordered sequence of nodes (0-based positions). Holds plain links: the
/// nodes themselves belong to the tree that made them.
using NodeList = std::vector<ToDoNodeClass*>;

/// One node of a note's tree.
///
/// Nodes are made only by their tree (ToDoListClass::NewNode) and live as long
/// as the tree does, also after they were removed from it, so list rows, the
/// current-item pointer and the drawer may keep plain links to them, and a
/// removed node's MyParent stays valid.
class ToDoNodeClass {
public:
    ToDoItemClass* ThisItem = nullptr;  ///< never shared with another node; owned by the tree
    NodeList Children;                  ///< sub-items in display order
    qint32 Index = 0;                   ///< identity within the note
    bool Expanded = false;              ///< sub-items shown
    ToDoNodeClass* MyParent = nullptr;  ///< none at the top level

    /// Only the tree can make the key, so only the tree makes nodes.
    class MakeKey {
        friend class ToDoListClass;
        MakeKey() = default;
    };
    ToDoNodeClass(ToDoListClass* owner, MakeKey) : m_owner(owner) { }

    ToDoNodeClass(const ToDoNodeClass&) = delete;
    ToDoNodeClass& operator=(const ToDoNodeClass&) = delete;
    ~ToDoNodeClass() = default;

    /// The tree that made this node.
    ToDoListClass& Owner() const { return *m_owner; }

    /// Appends this node's "ToDoItem" element, with its sub-items nested in
    /// it, to `parent`, indented for the nesting `level`.
    void SaveXML(pugi::xml_node parent, pugi::xml_document& doc, qint32 level) const;
    /// Fills this (new) node from a "ToDoItem" element, numbering it and its
    /// descendants in pre-order from `counter`. Returns this node.
    ToDoNodeClass* LoadXML(pugi::xml_node element, pugi::xml_document& doc, qint32& counter);
    /// Appends a node to the top level of `tree` for each "ToDoItem" child
    /// element of `listElement`, numbering all of them in pre-order from 0.
    static void LoadXMLItems(pugi::xml_node listElement, ToDoListClass& tree);

private:
    ToDoListClass* m_owner;
};

/// Position of a node in a sequence, found by identity from the start; -1 when absent.
qsizetype PositionOf(const NodeList& list, const ToDoNodeClass* node);
