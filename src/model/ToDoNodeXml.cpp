// A node's "ToDoItem" element, written and read without recursion on the call
// stack: notes may be nested arbitrarily deep.

#include "model/NoteFile.h"
#include "model/NoteXmlText.h"
#include "model/ToDoListClass.h"
#include "model/ToDoNodeClass.h"
#include "platform/Failures.h"

#include <cstring>
#include <vector>

void ToDoNodeClass::SaveXML(pugi::xml_node parent, pugi::xml_document& doc, qint32 level) const
{
    Q_UNUSED(doc);  // every pugixml node knows its document
    NoteXml::TextSetter text;

    struct Frame {
        const ToDoNodeClass* node;
        pugi::xml_node element;
        qint32 level;
        std::size_t nextChild;
    };
    std::vector<Frame> stack;

    // Appends a node's element with its four values; its sub-items follow.
    const auto open = [&](const ToDoNodeClass* node, pugi::xml_node into, qint32 nodeLevel) {
        const ToDoItemClass& item = *qp::NotNil(node->ThisItem.get(), "ToDoNodeClass.ThisItem");
        pugi::xml_node element = into.append_child("ToDoItem");
        const qint32 valueLevel = nodeLevel + 1;
        XMLmodule::IndentXMLNode(NoteXml::AppendTextElement(element, "Name", item.Name, text), valueLevel, false);
        XMLmodule::IndentXMLNode(NoteXml::AppendTextElement(element, "Completed", NoteXml::BooleanWord(item.Completed)), valueLevel, false);
        XMLmodule::IndentXMLNode(NoteXml::AppendTextElement(element, "Expanded", NoteXml::BooleanWord(node->Expanded)), valueLevel, false);
        XMLmodule::IndentXMLNode(NoteXml::AppendTextElement(element, "Note", item.Note, text), valueLevel, false);
        stack.push_back({node, element, nodeLevel, 0});
    };

    open(this, parent, level);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild < top.node->Children.size()) {
            const ToDoNodeClass* child = top.node->Children[top.nextChild++];
            open(qp::NotNil(child, "ToDoNodeClass.Children"), top.element, top.level + 1);
            continue;
        }
        // All sub-items written: the line end before the element and the one
        // before its end tag.
        XMLmodule::IndentXMLNode(top.element, top.level, true);
        stack.pop_back();
    }
}

ToDoNodeClass* ToDoNodeClass::LoadXML(pugi::xml_node element, pugi::xml_document& doc, qint32& counter)
{
    Q_UNUSED(doc);

    struct Frame {
        ToDoNodeClass* node;
        pugi::xml_node next;  // the next child element to look at
    };
    std::vector<Frame> stack;

    const auto begin = [&](ToDoNodeClass* node, pugi::xml_node from) {
        node->Index = counter;
        if (node->ThisItem)
            *node->ThisItem = ToDoItemClass{};
        else
            node->ThisItem = std::make_unique<ToDoItemClass>();
        stack.push_back({node, from.first_child()});
    };

    begin(this, element);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const pugi::xml_node child = top.next;
        if (!child) {
            stack.pop_back();
            continue;
        }
        top.next = child.next_sibling();
        if (child.type() != pugi::node_element)
            continue;

        ToDoNodeClass* const node = top.node;
        const char* const name = child.name();
        if (NoteXml::SameName(name, "ToDoItem")) {
            ++counter;
            ToDoNodeClass* const sub = node->Owner().NewNode();
            sub->MyParent = node;
            node->Children.push_back(sub);
            begin(sub, child);  // `top` is not used after this
            continue;
        }

        // A value element counts only when it holds a child node (its text).
        const pugi::xml_node first = child.first_child();
        if (!first)
            continue;
        const char* const value = first.value();
        if (NoteXml::SameName(name, "Name")) {
            node->ThisItem->Name = NoteXml::ToQString(value);
        } else if (NoteXml::SameName(name, "Completed")) {
            node->ThisItem->Completed = NoteXml::IsTrueWord(value);
        } else if (NoteXml::SameName(name, "Expanded")) {
            node->Expanded = NoteXml::IsTrueWord(value);
        } else if (NoteXml::SameName(name, "Note")) {
            QString note = NoteXml::ToQString(value);
            if (std::strchr(value, '\r'))
                note = qp::ReplaceLineEndings(note);
            node->ThisItem->Note = std::move(note);
        }
    }
    return this;
}
