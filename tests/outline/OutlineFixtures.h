#pragma once
// Shared helpers of the list engine tests: building trees, a stand-in for
// the note window's list handlers, and a readable dump of the rows.

#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/text/Text.h"

#include <QStringList>

#include <memory>

namespace outlinetest {

/// Adds a node under `parent` (or at the top level) at the end.
inline ToDoNodeClass* add(ToDoListClass& tree, ToDoNodeClass* parent, const QString& name, qint32 index,
                          bool completed = false, bool expanded = false)
{
    ToDoNodeClass* node = tree.NewNode();
    node->ThisItem->Name = name;
    node->ThisItem->Completed = completed;
    node->Index = index;
    node->Expanded = expanded;
    node->MyParent = parent;
    (parent ? parent->Children : tree.TheList).push_back(node);
    return node;
}

/// The note window's list handlers, as far as the list engine relies on them.
struct WindowStandIn {
    std::shared_ptr<ToDoListClass> tree = std::make_shared<ToDoListClass>();
    DoubleClickLB list;
    ToDoNodeClass* current = nullptr;
    bool hideCompleted = false;
    int expandEvents = 0;
    int changeEvents = 0;
    bool completedView = false;  // bind the completed-items view's expand step instead

    WindowStandIn()
    {
        tree->Constructor();
        list.ColumnType(0, platform::ListBox::TypeCheckBox);
        list.ColumnWidths(QStringLiteral(",0,0,0"));
        list.ExpandRow = [this](int row) {
            ++expandEvents;
            if (completedView) {
                GlobalModule::PutCompletedDataFromExpandedRow(list, row, tree.get());
                return;
            }
            GlobalModule::PutDataFromExpandedRow(list, row, tree.get(), hideCompleted);
            GlobalModule::HighlightSelectedNote(list, current);
        };
        list.CollapseRow = [this](int row) { GlobalModule::UnExpandData(list, row, tree.get()); };
        list.Change = [this] { ++changeEvents; };
    }

    /// Refresh the list: rebuild, then the blank entry row when "AutoAdd" is on.
    void refresh()
    {
        GlobalModule::PutDataListInListBox(list, tree.get(), hideCompleted);
        if (model::AutoAdd())
            GlobalModule::AddBlankEntry(tree.get(), list, false);
    }

    /// The row whose index column holds `index`, -1 when none.
    int rowOf(qint32 index) const
    {
        for (int row = 0; row < list.ListCount(); ++row) {
            if (!GlobalModule::IsBlankEntryRow(list, row) && list.CellValue(row, 1) == index)
                return row;
        }
        return -1;
    }
};

/// Each row as "name|index|level|position" plus " x" when checked and
/// " >" / " v" for a closed / open folder.
inline QStringList rows(const platform::ListBox& list)
{
    QStringList out;
    for (int row = 0; row < list.ListCount(); ++row) {
        QString line = list.Cell(row, 0) + QLatin1Char('|') + list.Cell(row, 1) + QLatin1Char('|') +
            list.Cell(row, 2) + QLatin1Char('|') + list.Cell(row, 3);
        if (list.CellCheck(row, 0))
            line += QStringLiteral(" x");
        if (list.RowIsFolder(row))
            line += list.Expanded(row) ? QStringLiteral(" v") : QStringLiteral(" >");
        out << line;
    }
    return out;
}

/// The names of a sequence of nodes, comma-separated.
inline QString names(const NodeList& nodes)
{
    QStringList out;
    for (const ToDoNodeClass* node : nodes)
        out << node->ThisItem->Name;
    return out.join(QLatin1Char(','));
}

/// The tree in pre-order as "name(parent)" entries with depth dashes.
inline QString outlineText(const ToDoListClass& tree)
{
    QStringList out;
    tree.ForEachNode([&](const ToDoNodeClass* node, int depth) {
        out << QString(depth - 1, QLatin1Char('-')) + node->ThisItem->Name;
    });
    return out.join(QLatin1Char(' '));
}

/// Checks that every node's MyParent matches the sequence that holds it.
inline bool parentsConsistent(const ToDoListClass& tree)
{
    bool ok = true;
    for (const ToDoNodeClass* node : tree.TheList)
        ok = ok && node->MyParent == nullptr;
    tree.ForEachNode([&](const ToDoNodeClass* node, int) {
        for (const ToDoNodeClass* child : node->Children)
            ok = ok && child->MyParent == node;
    });
    return ok;
}

/// A fresh preference store on the test's own preferences file (the test
/// process has a temporary home folder).
inline void freshPreferences()
{
    XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
}

/// Sets "AutoAdd" for the lifetime of the object.
class AutoAddScope {
public:
    explicit AutoAddScope(bool on)
        : m_previous(XMLPreferences::GetPrefBoolean(QStringLiteral("AutoAdd"), true))
    {
        XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), on);
    }
    ~AutoAddScope() { XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), m_previous); }

private:
    bool m_previous;
};

}  // namespace outlinetest
