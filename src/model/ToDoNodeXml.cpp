// A node's "ToDoItem" element, written and read without recursion on the call
// stack: notes may be nested arbitrarily deep.

#include "model/NoteFile.h"
#include "model/NoteXmlText.h"
#include "model/ToDoListClass.h"
#include "model/ToDoNodeClass.h"
#include "platform/Failures.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

enum class ItemChild { Other, Name, Completed, Expanded, Note, ToDoItem };

/// Which child of a "ToDoItem" element a name stands for, letters compared
/// regardless of case. Sorting by length first keeps this cheap; a name with
/// non-ASCII letters may fold to one of a different length, so it is compared
/// with all of them.
ItemChild classify(const char* name)
{
    using model::SameName;
    const std::size_t length = std::strlen(name);
    switch (length) {
    case 4:
        if (SameName(name, "Name"))
            return ItemChild::Name;
        if (SameName(name, "Note"))
            return ItemChild::Note;
        break;
    case 8:
        if (SameName(name, "ToDoItem"))
            return ItemChild::ToDoItem;
        if (SameName(name, "Expanded"))
            return ItemChild::Expanded;
        break;
    case 9:
        if (SameName(name, "Completed"))
            return ItemChild::Completed;
        break;
    default: break;
    }
    const bool ascii =
        std::all_of(name, name + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return ItemChild::Other;
    for (const auto& [text, kind] :
         {std::pair {"Name", ItemChild::Name}, std::pair {"Completed", ItemChild::Completed},
          std::pair {"Expanded", ItemChild::Expanded}, std::pair {"Note", ItemChild::Note},
          std::pair {"ToDoItem", ItemChild::ToDoItem}}) {
        if (SameName(name, text))
            return kind;
    }
    return ItemChild::Other;
}

}  // namespace

void ToDoNodeClass::SaveXML(pugi::xml_node parent, pugi::xml_document& doc, qint32 level) const
{
    Q_UNUSED(doc);  // every pugixml node knows its document
    model::TextSetter text;

    struct Frame {
        const ToDoNodeClass* node;
        pugi::xml_node element;
        qint32 level;
        std::size_t nextChild;
    };
    std::vector<Frame> stack;

    // Appends a node's element with its four values; its sub-items follow.
    const auto open = [&](const ToDoNodeClass* node, pugi::xml_node into, qint32 nodeLevel) {
        const ToDoItemClass& item = *platform::NotNil(node->ThisItem, "ToDoNodeClass.ThisItem");
        pugi::xml_node element = into.append_child("ToDoItem");
        const qint32 valueLevel = nodeLevel + 1;
        XMLmodule::IndentXMLNode(model::AppendTextElement(element, "Name", item.Name, text), valueLevel,
                                 false);
        XMLmodule::IndentXMLNode(
            model::AppendTextElement(element, "Completed", model::BooleanWord(item.Completed)), valueLevel,
            false);
        XMLmodule::IndentXMLNode(
            model::AppendTextElement(element, "Expanded", model::BooleanWord(node->Expanded)), valueLevel,
            false);
        XMLmodule::IndentXMLNode(model::AppendTextElement(element, "Note", item.Note, text), valueLevel,
                                 false);
        stack.push_back({node, element, nodeLevel, 0});
    };

    open(this, parent, level);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild < top.node->Children.size()) {
            const ToDoNodeClass* child = top.node->Children[top.nextChild++];
            open(platform::NotNil(child, "ToDoNodeClass.Children"), top.element, top.level + 1);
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
    stack.reserve(16);

    const auto begin = [&](ToDoNodeClass* node, pugi::xml_node from) {
        node->Index = counter;
        if (node->ThisItem)
            *node->ThisItem = ToDoItemClass {};
        else
            node->ThisItem = node->Owner().NewItem();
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
        const ItemChild kind = classify(child.name());
        if (kind == ItemChild::ToDoItem) {
            ++counter;
            ToDoNodeClass* const sub = node->Owner().NewNode();
            sub->MyParent = node;
            node->Children.push_back(sub);
            begin(sub, child);  // `top` is not used after this
            continue;
        }

        // A value element counts only when it holds a child node (its text).
        const char* const value = model::FirstChildText(child);
        if (!value)
            continue;
        switch (kind) {
        case ItemChild::Name: node->ThisItem->Name = model::ToQString(value); break;
        case ItemChild::Completed: node->ThisItem->Completed = model::IsTrueWord(value); break;
        case ItemChild::Expanded: node->Expanded = model::IsTrueWord(value); break;
        case ItemChild::Note: {
            QString note = model::ToQString(value);
            if (std::strchr(value, '\r'))
                note = platform::ReplaceLineEndings(note);
            node->ThisItem->Note = std::move(note);
            break;
        }
        case ItemChild::ToDoItem:
        case ItemChild::Other: break;
        }
    }
    return this;
}
