#pragma once
// The outline list engine: shows a note's tree in a to-do list and performs
// every structural edit of the tree.
//
// The rows of a to-do list (DoubleClickLB) have four columns: 0 the item's
// name with its check box, tagged with the row's node; 1 the node's Index
// ("NEW" on the blank entry row); 2 its level (1 at the top level); 3 its
// 0-based place among all its siblings, hidden ones included. Edits read
// where an item sits from the rows as last rebuilt, change the tree only, and
// leave the rebuild to the caller.

#include "outline/DoubleClickLB.h"

#include <QString>

#include <memory>

class ToDoListClass;
class ToDoNodeClass;

namespace GlobalModule {

/// The marker of the blank entry row in the index column.
inline const QString kNewRowMarker = QStringLiteral("NEW");

// ---- completion ---------------------------------------------------------------
/// The item and every descendant are completed.
bool IsCompleted(const ToDoNodeClass* node);
/// The item or some descendant is completed.
bool HasCompletedChildren(const ToDoNodeClass* node);
/// Removes, below the node, every subtree that is completed throughout;
/// true when it removed any.
bool DeleteAllCompleted(ToDoNodeClass* node);

// ---- row model and fill ----------------------------------------------------------
/// Removes every row and adds the shown top-level nodes, opening expanded
/// folders (whose rows the owner's ExpandRow handler fills in). Throws
/// platform::NilObjectException, after removing the rows, when there is no tree.
void PutDataListInListBox(DoubleClickLB& list, const ToDoListClass* tree, bool hideCompleted);
/// Marks the row's node expanded and adds a row under it per shown child.
void PutDataFromExpandedRow(DoubleClickLB& list, int row, const ToDoListClass* tree, bool hideCompleted);
/// Marks the row's node collapsed.
void UnExpandData(DoubleClickLB& list, int row, const ToDoListClass* tree);
/// When no row is selected, selects the first row whose index column equals the node's Index.
void HighlightSelectedNote(DoubleClickLB& list, const ToDoNodeClass* node);

// ---- blank entry row, renaming, checking ------------------------------------------
/// Adds the blank entry row unless a row with empty text exists; with
/// startEditing, opens the last row for editing.
void AddBlankEntry(const ToDoListClass* tree, DoubleClickLB& list, bool startEditing);
/// Takes the text of the row's column 0 into the tree (commits the blank
/// entry row, or renames the row's item); makes a new tree when there is none.
void UpdateItemName(DoubleClickLB& list, int row, std::shared_ptr<ToDoListClass>& tree);
/// Turns a blank entry row with text into a new last top-level node.
void AddNewItemToDataList(DoubleClickLB& list, int row, ToDoListClass* tree);
/// Copies the row's check box into its item's Completed (not on the blank entry row).
void UpdateItemCheckBox(DoubleClickLB& list, int row, const ToDoListClass* tree);
/// The largest Index in the node's subtree, at least 0.
qint32 HighestIndex(const ToDoNodeClass* node);
/// The largest Index in the note, at least 0.
qint32 HighestIndex(const ToDoListClass* tree);

// ---- inserting and deleting --------------------------------------------------------
/// A new "**New**" item beside the row's item (plain, as last sub-item, or
/// one level up); returns its Index.
qint32 InsertNewItem(DoubleClickLB& list, int row, ToDoListClass* tree, bool asSubItem, bool unindented);
/// A new item at the top of the note.
void InsertNewTopItem(ToDoListClass* tree);
/// A new first sub-item of the row's item; returns its Index.
qint32 InsertNewFirstSubItem(DoubleClickLB& list, int row, ToDoListClass* tree);
/// A new last top-level item; returns its Index.
qint32 AddNewItemAtEnd(DoubleClickLB& list, ToDoListClass* tree);
/// Removes the row's item with its subtree, asking first when the
/// preference "PromptOnDelete" is on; false when the user cancelled.
bool DeleteEntry(DoubleClickLB& list, int row, ToDoListClass* tree);

// ---- indenting -----------------------------------------------------------------
/// Makes the row's item the last child of its previous sibling.
void IndentNode(DoubleClickLB& list, int row, ToDoListClass* tree);
/// Moves the row's item out of its parent to the place right after it.
void UnindentNode(DoubleClickLB& list, int row, ToDoListClass* tree);

// ---- drag moves ----------------------------------------------------------------
/// Moves the selected row's item to the place the drop row stands for; false when refused.
bool ReorderByDrag(DoubleClickLB& list, int dropRow, ToDoListClass* tree);
void MoveInRootList(DoubleClickLB& list, int dropRow, ToDoListClass* tree);
void MoveToNewFirstLevel(DoubleClickLB& list, int dropRow, ToDoListClass* tree);
void MoveToNewLevel(DoubleClickLB& list, int dropRow, ToDoListClass* tree);
/// True when `other` lies in the subtree of `node` (not the node itself).
bool IsChildofMyself(const ToDoNodeClass* node, const ToDoNodeClass* other);
/// The drop row for moving the selected row down.
qint32 MoveIndex(DoubleClickLB& list, const ToDoListClass* tree);

// ---- completed-items view ---------------------------------------------------------
/// Rebuilds the completed-items view of the tree.
void PutCompletedDataInList(DoubleClickLB& list, const ToDoListClass* tree);
/// Adds the rows under a row of the completed-items view that is being opened.
void PutCompletedDataFromExpandedRow(DoubleClickLB& list, int row, const ToDoListClass* tree);

// ---- row readers shared by the operations and their callers -------------------------
/// True when the row's index column holds the blank entry marker (any case).
bool IsBlankEntryRow(const DoubleClickLB& list, int row);
/// The node tagged on the row's column 0; throws platform::NilObjectException for
/// none and platform::IllegalCastException for a tag that is not a node.
ToDoNodeClass* NodeOfRow(const DoubleClickLB& list, int row);
/// The row's level column as a number; a row past the last reads as 0.
qint32 LevelOfRow(const DoubleClickLB& list, int row);
/// The row's position column as a number; a row past the last reads as 0.
qint32 PositionOfRow(const DoubleClickLB& list, int row);

}  // namespace GlobalModule
