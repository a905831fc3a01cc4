// Filling a to-do list from the tree, opening and closing its folders, and
// the completed-items view.
//
// A fill adds the top-level rows only and opens each folder whose node is
// expanded; the list raises its expand event for it, and the owner's handler
// calls PutDataFromExpandedRow (or PutCompletedDataFromExpandedRow), which
// adds the child rows and opens the expanded folders among them in turn. The
// list box keeps the call stack bounded however deep the note is.

#include "outline/CompletionCache.h"
#include "outline/GlobalModule.h"

#include "model/ToDoListClass.h"
#include "platform/Failures.h"
#include "platform/text/Text.h"

namespace GlobalModule {

namespace {

// Lends the list a completion cache for the length of one fill; nested
// fills reuse the outer one.
class FillScope {
public:
    explicit FillScope(DoubleClickLB& list) : m_list(list)
    {
        if (!m_list.FillCache) {
            m_list.FillCache = std::make_shared<outline::CompletionCache>();
            m_owner = true;
        }
    }
    ~FillScope()
    {
        if (m_owner)
            m_list.FillCache.reset();
    }
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    DoubleClickLB& m_list;
    bool m_owner = false;
};

bool isCompletedForFill(DoubleClickLB& list, const ToDoNodeClass* node)
{
    return list.FillCache ? list.FillCache->IsCompleted(node) : IsCompleted(node);
}

bool hasCompletedForFill(DoubleClickLB& list, const ToDoNodeClass* node)
{
    return list.FillCache ? list.FillCache->HasCompleted(node) : HasCompletedChildren(node);
}

// One node's row: folder or plain row, tag, index, check box, level and
// position, in that order; then, last, a folder whose node is expanded is
// opened (which fills in the rows under it).
void addNodeRow(DoubleClickLB& list, ToDoNodeClass* node, qint64 level, qint64 position,
                bool openWhenExpanded)
{
    const ToDoItemClass& item = *platform::NotNil(node->ThisItem, "ThisItem");
    const bool folder = !node->Children.empty();
    list.AddRowWithCells(item.Name, folder, DoubleClickLB::NodeTag(node), item.Completed,
                         {node->Index, level, position});
    const int row = list.LastIndex();
    if (folder && openWhenExpanded && node->Expanded)
        list.Expanded(row, true);
}

void addShownNodes(DoubleClickLB& list, const NodeList& nodes, qint64 level, bool hideCompleted)
{
    for (std::size_t position = 0; position < nodes.size(); ++position) {
        ToDoNodeClass* node = nodes[position];
        if (!(hideCompleted && isCompletedForFill(list, node)))
            addNodeRow(list, node, level, static_cast<qint64>(position), true);
    }
}

void addCompletedNodes(DoubleClickLB& list, const NodeList& nodes, qint64 level)
{
    qint64 position = 0;
    for (ToDoNodeClass* node : nodes) {
        if (hasCompletedForFill(list, node))
            addNodeRow(list, node, level, position, true);
        ++position;
    }
}

}  // namespace

// ---- row readers -----------------------------------------------------------------------

bool IsBlankEntryRow(const DoubleClickLB& list, int row)
{
    return platform::SameText(list.Cell(row, 1), kNewRowMarker);
}

ToDoNodeClass* NodeOfRow(const DoubleClickLB& list, int row)
{
    const platform::ListTag tag = list.CellTag(row, 0);
    if (tag.IsNil())
        throw platform::NilObjectException(QStringLiteral("row %1 has no node").arg(row));
    if (!tag.IsObject())
        throw platform::IllegalCastException(QStringLiteral("the tag of row %1 is not a node").arg(row));
    return DoubleClickLB::TagNode(tag);
}

qint32 LevelOfRow(const DoubleClickLB& list, int row)
{
    if (row >= list.ListCount())
        return 0;
    return list.CellValue(row, 2);
}

qint32 PositionOfRow(const DoubleClickLB& list, int row)
{
    if (row >= list.ListCount())
        return 0;
    return list.CellValue(row, 3);
}

// ---- the note's list -------------------------------------------------------------------

void PutDataListInListBox(DoubleClickLB& list, const ToDoListClass* tree, bool hideCompleted)
{
    const platform::ListBox::RebuildScope rebuild(list);
    list.DeleteAllRows();
    platform::NotNil(tree, "tree");
    FillScope scope(list);
    addShownNodes(list, tree->TheList, 1, hideCompleted);
}

void PutDataFromExpandedRow(DoubleClickLB& list, int row, const ToDoListClass*, bool hideCompleted)
{
    ToDoNodeClass* node = NodeOfRow(list, row);
    const qint64 level = static_cast<qint64>(LevelOfRow(list, row)) + 1;
    node->Expanded = true;
    addShownNodes(list, node->Children, level, hideCompleted);
}

void UnExpandData(DoubleClickLB& list, int row, const ToDoListClass*)
{
    NodeOfRow(list, row)->Expanded = false;
}

void HighlightSelectedNote(DoubleClickLB& list, const ToDoNodeClass* node)
{
    if (list.ListIndex() != -1 || !node)
        return;
    // The blank entry row reads as Index 0 but holds no item: never
    // re-select it in place of a hidden item numbered 0 (its "NEW" is no key).
    const int row = list.RowOfIndex(node->Index);
    if (row >= 0 && list.CellTag(row, 0).IsObject())
        list.ListIndex(row);
}

// ---- the completed-items view -------------------------------------------------------------

void PutCompletedDataInList(DoubleClickLB& list, const ToDoListClass* tree)
{
    const platform::ListBox::RebuildScope rebuild(list);
    list.DeleteAllRows();
    platform::NotNil(tree, "tree");
    FillScope scope(list);
    addCompletedNodes(list, tree->TheList, 1);
}

void PutCompletedDataFromExpandedRow(DoubleClickLB& list, int row, const ToDoListClass*)
{
    ToDoNodeClass* node = NodeOfRow(list, row);
    const qint64 level = static_cast<qint64>(LevelOfRow(list, row)) + 1;
    node->Expanded = true;
    addCompletedNodes(list, node->Children, level);
}

}  // namespace GlobalModule
