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
/// regardless of case. The names as the program writes them are recognised
/// first, without measuring the name; any other spelling is sorted by length;
/// a name with non-ASCII letters may fold to one of a different length, so it
/// is compared with all of them.
ItemChild classify(const char* name)
{
    using model::IsExactName;
    switch (name[0]) {
    case 'N':
        if (IsExactName(name, "Name"))
            return ItemChild::Name;
        if (IsExactName(name, "Note"))
            return ItemChild::Note;
        break;
    case 'C':
        if (IsExactName(name, "Completed"))
            return ItemChild::Completed;
        break;
    case 'E':
        if (IsExactName(name, "Expanded"))
            return ItemChild::Expanded;
        break;
    case 'T':
        if (IsExactName(name, "ToDoItem"))
            return ItemChild::ToDoItem;
        break;
    default: break;
    }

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

namespace {

/// Reads "ToDoItem" elements into nodes. One reader serves all the items of
/// a list, so its working space is allocated once, not once per item.
class ItemReader {
public:
    /// Fills `node` from `element`, numbering it `counter` and its
    /// descendants in pre-order after it; `counter` ends at the last number given.
    void read(ToDoNodeClass* node, pugi::xml_node element, qint32& counter)
    {
        begin(node, element, counter);
        while (!m_stack.empty()) {
            Frame& top = m_stack.back();
            const pugi::xml_node child = top.next;
            if (!child) {
                finish(top);
                m_stack.pop_back();
                continue;
            }
            top.next = child.next_sibling();
            if (child.type() != pugi::node_element)
                continue;

            ToDoNodeClass* const current = top.node;
            const ItemChild kind = classify(child.name());
            if (kind == ItemChild::ToDoItem) {
                ++counter;
                ToDoNodeClass* const sub = current->Owner().NewNode();
                sub->MyParent = current;
                m_children.push_back(sub);
                begin(sub, child, counter);  // `top` is not used after this
                continue;
            }

            // A value element counts only when it holds a child node (its text).
            const char* const value = model::FirstChildText(child);
            if (!value)
                continue;
            switch (kind) {
            case ItemChild::Name: current->ThisItem->Name = model::ToQString(value); break;
            case ItemChild::Completed: current->ThisItem->Completed = model::IsTrueWord(value); break;
            case ItemChild::Expanded: current->Expanded = model::IsTrueWord(value); break;
            case ItemChild::Note: {
                QString note = model::ToQString(value);
                if (std::strchr(value, '\r'))
                    note = platform::ReplaceLineEndings(note);
                current->ThisItem->Note = std::move(note);
                break;
            }
            case ItemChild::ToDoItem:
            case ItemChild::Other: break;
            }
        }
    }

private:
    struct Frame {
        ToDoNodeClass* node;
        pugi::xml_node next;     // the next child element to look at
        std::size_t firstChild;  // where the node's sub-items start in m_children
    };

    void begin(ToDoNodeClass* node, pugi::xml_node element, qint32 index)
    {
        node->Index = index;
        if (node->ThisItem)
            *node->ThisItem = ToDoItemClass {};
        else
            node->ThisItem = node->Owner().NewItem();
        m_stack.push_back({node, element.first_child(), m_children.size()});
    }

    /// The node's element ended: it takes its sub-items in one allocation.
    void finish(const Frame& frame)
    {
        const auto first = m_children.begin() + static_cast<std::ptrdiff_t>(frame.firstChild);
        if (first == m_children.end())
            return;
        NodeList& list = frame.node->Children;
        list.insert(list.end(), first, m_children.end());
        m_children.erase(first, m_children.end());
    }

    std::vector<Frame> m_stack;
    // The sub-items found so far of every node still being read, those of
    // the innermost node last.
    std::vector<ToDoNodeClass*> m_children;
};

}  // namespace

ToDoNodeClass* ToDoNodeClass::LoadXML(pugi::xml_node element, pugi::xml_document& doc, qint32& counter)
{
    Q_UNUSED(doc);
    ItemReader().read(this, element, counter);
    return this;
}

void ToDoNodeClass::LoadXMLItems(pugi::xml_node listElement, ToDoListClass& tree)
{
    ItemReader reader;
    qint32 counter = 0;
    for (pugi::xml_node child = listElement.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || classify(child.name()) != ItemChild::ToDoItem)
            continue;
        ToDoNodeClass* node = tree.NewNode();
        reader.read(node, child, counter);
        tree.TheList.push_back(node);
        ++counter;
    }
}
