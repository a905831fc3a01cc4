// Inserting new items and deleting an item with its subtree. The operations
// change the tree only; the caller rebuilds the list afterwards.

#include "model/PreferenceKeys.h"
#include "outline/GlobalModule.h"
#include "outline/TreePlaces.h"

#include "model/ToDoListClass.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"

#include <algorithm>

namespace GlobalModule {

using outline::InsertAt;
using outline::MakeNewItem;
using outline::PlaceOf;

// Chooses the container and the place from the row and returns the new item's Index. A plain
// insert (not a sub-item, or unindented) at level 1 goes right after the row at the top level. A
// plain insert at level 2 or deeper goes right after the row among its parent's children. An
// unindented insert goes right after the row's parent, one level up. A sub-item insert becomes the
// row's node's last child.
qint32 InsertNewItem(DoubleClickLB& list, int row, ToDoListClass* tree, bool asSubItem, bool unindented)
{
    platform::NotNil(tree, "tree");
    const qint32 level = LevelOfRow(list, row);
    const qint32 position = PositionOfRow(list, row);
    // The blank entry row has no node; a plain insert there needs none.
    const bool blankEntry = list.CellTag(row, 0).IsNil() && IsBlankEntryRow(list, row);
    // NodeOfRow runs only in the branches that call this, so a plain insert on the blank entry row
    // never reads its nil tag, which NodeOfRow would reject.
    const auto rowNode = [&] { return NodeOfRow(list, row); };

    NodeList* container = &tree->TheList;
    qint64 place = 0;
    ToDoNodeClass* parent = nullptr;

    if (unindented || !asSubItem) {
        if (level < 2) {
            // For an empty note, position 0 gives min(1, 0) = 0, so the new item becomes the first
            // one.
            if (blankEntry) {
                // One past the blank entry row's position 0, within the top level.
                place = std::min<qint64>(position + 1, static_cast<qint64>(tree->TheList.size()));
            } else {
                // A row that no longer matches the tree throws OutOfBoundsException here instead
                // of inserting at the wrong place.
                outline::Expect(tree->TheList, position, rowNode());
                place = position + 1;
            }
        } else if (!unindented) {
            ToDoNodeClass* node = rowNode();
            parent = platform::NotNil(node->MyParent, "MyParent");
            container = &parent->Children;
            outline::Expect(*container, position, node);
            place = position + 1;
        } else if (level == 2) {
            ToDoNodeClass* node = rowNode();
            place = PlaceOf(tree->TheList, platform::NotNil(node->MyParent, "MyParent")) + 1;
        } else {
            ToDoNodeClass* node = rowNode();
            ToDoNodeClass* oldParent = platform::NotNil(node->MyParent, "MyParent");
            parent = platform::NotNil(oldParent->MyParent, "MyParent");
            container = &parent->Children;
            // For a row at level 3 under parent P, which sits under G, the new item lands in G's
            // children at P's place + 1, just after P.
            place = PlaceOf(*container, oldParent) + 1;
        }
    } else {
        parent = rowNode();
        container = &parent->Children;
        // Placing at the container's size appends, which InsertAt accepts.
        place = static_cast<qint64>(container->size());
    }

    const qint32 index = outline::NextIndexFromTopLevel(*tree);
    ToDoNodeClass* added = MakeNewItem(*tree, index, parent);
    InsertAt(*container, place, added);
    // The parent is marked expanded so the next fill opens its folder and the new row shows.
    if (parent)
        parent->Expanded = true;
    return index;
}

void InsertNewTopItem(ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    const qint32 index = outline::NextIndexFromTopLevel(*tree);
    InsertAt(tree->TheList, 0, MakeNewItem(*tree, index, nullptr));
}

qint32 InsertNewFirstSubItem(DoubleClickLB& list, int row, ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    ToDoNodeClass* node = NodeOfRow(list, row);
    // This is the same next-Index rule as InsertNewItem, but taken from HighestIndex over the
    // whole tree.
    const qint32 index = HighestIndex(tree) + 1;
    // Place 0 is always in range, so the new item becomes the first child.
    InsertAt(node->Children, 0, MakeNewItem(*tree, index, node));
    node->Expanded = true;
    return index;
}

qint32 AddNewItemAtEnd(DoubleClickLB&, ToDoListClass* tree)
{
    platform::NotNil(tree, "tree");
    const qint32 index = HighestIndex(tree) + 1;
    // A place equal to the count makes the new item the last top-level item.
    InsertAt(tree->TheList, static_cast<qint64>(tree->TheList.size()), MakeNewItem(*tree, index, nullptr));
    return index;
}

bool DeleteEntry(DoubleClickLB& list, int row, ToDoListClass* tree)
{
    // The prompt is skipped when the preference is off. The alternate button deletes and also
    // turns the preference off. Cancel returns false before the tree is touched.
    if (model::PromptOnDelete()) {
        platform::Alert alert;
        alert.icon = platform::AlertIcon::Caution;
        alert.message = QStringLiteral("Are you sure you wish to delete this Note?");
        alert.explanation = QStringLiteral("If you delete this note it will also delete all its sub-notes as "
                                           "well. This action cannot be undone!");
        alert.actionButton = QStringLiteral("Delete");
        alert.cancelButton = QStringLiteral("Cancel");
        alert.alternateButton = QStringLiteral("Delete and Don't Prompt Me Again");
        switch (platform::dialogs().alert(nullptr, alert)) {
        case platform::AlertAnswer::Action: break;
        case platform::AlertAnswer::Alternate:
            XMLPreferences::SetPrefBoolean(model::kPromptOnDelete, false);
            platform::dialogs().message(
                nullptr, QStringLiteral("You can turn the delete prompt back on in the preferences."));
            break;
        case platform::AlertAnswer::Cancel: return false;
        }
    }
    // The tree is checked only after the prompt, so a cancelled delete never fails on a nil tree.
    platform::NotNil(tree, "tree");
    const qint32 level = LevelOfRow(list, row);
    const qint32 position = PositionOfRow(list, row);
    // The row's own node goes, found by identity; the level and position must
    // agree with it.
    ToDoNodeClass* node = NodeOfRow(list, row);
    // RemoveAt takes the node out of its container only when it stands at the row's position. Its
    // children still hang under it, so the whole subtree leaves the tree.
    outline::RemoveAt(outline::ContainerForLevel(*tree, node, level), position, node);
    return true;
}

}  // namespace GlobalModule
