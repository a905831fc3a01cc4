// Filling a to-do list from a note's tree, opening and closing folders,
// re-selection, the completion queries and the completed-items view.

#include "OutlineFixtures.h"
#include "TestEnvironment.h"

#include "platform/Failures.h"

using namespace outlinetest;
using GlobalModule::PutDataListInListBox;

class TestListFill : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { outlinetest::freshPreferences(); }

private:
    // A (0, open: B (1, completed), C (2)), D (3)
    static void buildExample(WindowStandIn& w)
    {
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        add(*w.tree, a, "B", 1, true);
        add(*w.tree, a, "C", 2);
        add(*w.tree, nullptr, "D", 3);
    }

private slots:
    // AutoAddScope(true) turns the blank entry row on for this whole test, so the expected rows
    // end with one untagged "|NEW||" row after the four items.
    void exampleWithBlankEntryRow()
    {
        AutoAddScope autoAdd(true);
        WindowStandIn w;
        buildExample(w);
        w.refresh();
        // Rows come out depth first: A, then its children B and C, then D. In each expected string
        // the second field matches the index given to add, the third is 1 for top-level nodes and
        // 2 for A's children, and the fourth counts the node's place among its siblings (C and D
        // are each second, so 1).
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 v", "B|1|2|0 x", "C|2|2|1", "D|3|1|1", "|NEW||"}));
        // The row's tag is the tree's own node pointer, which is how row 0 maps back to A.
        QCOMPARE(w.list.RowNode(0), w.tree->TheList[0]);
        // The blank row carries a nil tag, unlike every item row.
        QVERIFY(w.list.CellTag(4, 0).IsNil());
        // No current node is set, so the fill leaves nothing selected.
        QCOMPARE(w.list.ListIndex(), -1);
    }

    void hidingCompletedKeepsPositions()
    {
        AutoAddScope autoAdd(true);
        WindowStandIn w;
        buildExample(w);
        // Hiding is set before refresh, so the fill itself skips completed items.
        w.hideCompleted = true;
        w.refresh();
        // B is gone, but C still reads place 1 and D place 1, so the places come from the tree and
        // not from the rows that are shown.
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 v", "C|2|2|1", "D|3|1|1", "|NEW||"}));
    }

    void emptyTreesGiveEmptyLists()
    {
        WindowStandIn w;
        // An empty tree gives no rows with hiding off.
        PutDataListInListBox(w.list, w.tree.get(), false);
        QCOMPARE(w.list.ListCount(), 0);
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, true);
        add(*w.tree, a, "A1", 1, true);
        add(*w.tree, nullptr, "B", 2, true);
        // With hiding on, a tree where every node is completed gives no rows either: A's completed
        // child A1 does not keep A shown.
        PutDataListInListBox(w.list, w.tree.get(), true);
        QCOMPARE(w.list.ListCount(), 0);
    }

    void onlyFirstOfThreeCompletedHidden()
    {
        WindowStandIn w;
        add(*w.tree, nullptr, "A", 0, true);
        add(*w.tree, nullptr, "B", 1);
        add(*w.tree, nullptr, "C", 2);
        PutDataListInListBox(w.list, w.tree.get(), true);
        // Only A is hidden. B and C keep places 1 and 2 rather than closing up to 0 and 1.
        QCOMPARE(rows(w.list), (QStringList {"B|1|1|1", "C|2|1|2"}));
    }

    void completedFolderWithOpenChildStaysShown()
    {
        WindowStandIn w;
        // A is completed but closed, and has one open child and one completed one.
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, true, false);
        add(*w.tree, a, "open", 1);
        add(*w.tree, a, "done", 2, true);
        w.hideCompleted = true;
        PutDataListInListBox(w.list, w.tree.get(), true);
        // A stays listed because it has an open child, and it keeps its x mark and closed marker.
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 x >"}));
        w.list.Expanded(0, true);
        // Opening A from the list fills in only the open child, because hiding still applies to
        // "done".
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 x v", "open|1|2|0"}));
    }

    void openingAClosedFolderFillsItAndReselects()
    {
        WindowStandIn w;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, false);
        add(*w.tree, a, "A1", 1);
        ToDoNodeClass* a2 = add(*w.tree, a, "A2", 2);
        add(*w.tree, nullptr, "B", 3);
        // The current note item lies inside the closed folder A.
        w.current = a2;
        PutDataListInListBox(w.list, w.tree.get(), false);
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 >", "B|3|1|1"}));
        // A2 has no row while A is closed, so nothing is selected.
        QCOMPARE(w.list.ListIndex(), -1);
        w.list.Expanded(0, true);
        // Opening a row writes the state back into its node's Expanded flag.
        QVERIFY(a->Expanded);
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 v", "A1|1|2|0", "A2|2|2|1", "B|3|1|1"}));
        // Once A is filled in, the selection finds A2 at its new row, 2.
        QCOMPARE(w.list.ListIndex(), 2);
    }

    void closingAndReopeningKeepsSubFolders()
    {
        WindowStandIn w;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        ToDoNodeClass* b = add(*w.tree, a, "B", 1, false, true);
        add(*w.tree, b, "C", 2);
        add(*w.tree, nullptr, "D", 3);
        PutDataListInListBox(w.list, w.tree.get(), false);
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 v", "B|1|2|0 v", "C|2|3|0", "D|3|1|1"}));
        w.list.Expanded(0, false);
        QVERIFY(!a->Expanded);
        // Closing A leaves B's own flag set, which is why reopening A brings back B open with C
        // under it.
        QVERIFY(b->Expanded);
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 >", "D|3|1|1"}));
        w.list.Expanded(0, true);
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 v", "B|1|2|0 v", "C|2|3|0", "D|3|1|1"}));
    }

    void highlightRules()
    {
        AutoAddScope autoAdd(true);
        WindowStandIn w;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, false);
        ToDoNodeClass* hidden = add(*w.tree, a, "A1", 5);
        ToDoNodeClass* b = add(*w.tree, nullptr, "B", 1);
        PutDataListInListBox(w.list, w.tree.get(), false);
        // No node, or a node under a closed folder: nothing selected.
        GlobalModule::HighlightSelectedNote(w.list, nullptr);
        QCOMPARE(w.list.ListIndex(), -1);
        // A1 sits under the closed folder A, so it has no row.
        GlobalModule::HighlightSelectedNote(w.list, hidden);
        QCOMPARE(w.list.ListIndex(), -1);
        GlobalModule::HighlightSelectedNote(w.list, b);
        // B is on row 1 because closed A takes only row 0.
        QCOMPARE(w.list.ListIndex(), 1);
        // A selected row stays selected.
        GlobalModule::HighlightSelectedNote(w.list, a);
        QCOMPARE(w.list.ListIndex(), 1);

        // The blank entry row reads as Index 0 but is never taken for a
        // hidden item numbered 0.
        WindowStandIn v;
        // P is closed, and its only child has index 0, the same number the blank row reads as.
        ToDoNodeClass* p = add(*v.tree, nullptr, "P", 1, false, false);
        ToDoNodeClass* zero = add(*v.tree, p, "zero", 0);
        v.refresh();
        // With P closed the blank row follows P directly, on row 1.
        QVERIFY(GlobalModule::IsBlankEntryRow(v.list, 1));
        GlobalModule::HighlightSelectedNote(v.list, zero);
        QCOMPARE(v.list.ListIndex(), -1);
        // Once the folder is open, the item's own row is found.
        v.list.Expanded(0, true);
        GlobalModule::HighlightSelectedNote(v.list, zero);
        // After P opens, "zero" takes row 1 and the blank row moves down to row 2.
        QCOMPARE(v.list.ListIndex(), 1);
        QCOMPARE(v.list.RowNode(1), zero);
    }

    void threeLevelsDepthFirst()
    {
        WindowStandIn w;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        ToDoNodeClass* b = add(*w.tree, a, "B", 1, false, true);
        add(*w.tree, b, "C", 2);
        add(*w.tree, a, "B2", 3);
        add(*w.tree, nullptr, "D", 4);
        PutDataListInListBox(w.list, w.tree.get(), false);
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 v", "B|1|2|0 v", "C|2|3|0", "B2|3|2|1", "D|4|1|1"}));
        // A and B are the two open folders with children, and each raises one expand event; the
        // leaves C, B2 and D raise none.
        QCOMPARE(w.expandEvents, 2);
    }

    void rebuildWithoutTreeFails()
    {
        WindowStandIn w;
        add(*w.tree, nullptr, "A", 0);
        PutDataListInListBox(w.list, w.tree.get(), false);
        QCOMPARE(w.list.ListCount(), 1);
        // A null tree raises NilObjectException rather than filling.
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException, PutDataListInListBox(w.list, nullptr, false));
        // The list is already empty after the throw, so rows from the earlier fill are not left
        // behind.
        QCOMPARE(w.list.ListCount(), 0);
    }

    void expandingARowWithoutANodeFails()
    {
        WindowStandIn w;
        // A folder row added straight to the list has no tag, so opening it has no node to read
        // and throws.
        w.list.AddFolder("odd");
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException, w.list.Expanded(0, true));
        w.list.AddRow("other");
        // The tag holds the integer 5 rather than a node, so reading it as a node throws
        // IllegalCastException.
        w.list.CellTag(1, 0, platform::ListTag(QVariant(5)));
        QVERIFY_THROWS_EXCEPTION(platform::IllegalCastException,
                                 GlobalModule::UnExpandData(w.list, 1, w.tree.get()));
    }

    void veryDeepNoteFillsWithoutDeepStack()
    {
        // One chain, 100,000 levels deep, every folder open.
        WindowStandIn w;
        // The chain is deep enough that a call frame per level could run out of stack.
        const int depth = 100000;
        ToDoNodeClass* parent = nullptr;
        ToDoNodeClass* last = nullptr;
        for (int i = 0; i < depth; ++i) {
            // Each node has index i, hangs under the one made before it, and is marked open.
            last = add(*w.tree, parent, QStringLiteral("n%1").arg(i), i, false, true);
            parent = last;
        }
        w.current = last;
        PutDataListInListBox(w.list, w.tree.get(), false);
        QCOMPARE(w.list.ListCount(), depth);
        QCOMPARE(w.list.Cell(depth - 1, 0), QStringLiteral("n99999"));
        // Column 2 holds the 1-based level, 100000 for the last node, while RowDepth is 0-based
        // and gives 99999.
        QCOMPARE(w.list.CellValue(depth - 1, 2), depth);
        QCOMPARE(w.list.RowDepth(depth - 1), depth - 1);
        // The current node is the deepest one, so the selection lands on the last row.
        QCOMPARE(w.list.ListIndex(), depth - 1);
        // Every node but the leaf has a child and raises one event; the open leaf raises none,
        // giving 99999.
        QCOMPARE(w.expandEvents, depth - 1);
        // Hiding completed items over a completed chain with an open leaf.
        w.tree->ForEachNode([](ToDoNodeClass* n, int) { n->ThisItem->Completed = true; });
        last->ThisItem->Completed = false;
        PutDataListInListBox(w.list, w.tree.get(), true);
        // One open leaf at the bottom keeps its whole completed chain shown, all 100000 rows.
        QCOMPARE(w.list.ListCount(), depth);
        last->ThisItem->Completed = true;
        PutDataListInListBox(w.list, w.tree.get(), true);
        // Once the leaf is completed too, nothing is left to show.
        QCOMPARE(w.list.ListCount(), 0);
        // Collapsing the top row removes every row under it.
        PutDataListInListBox(w.list, w.tree.get(), false);
        w.list.Expanded(0, false);
        QCOMPARE(w.list.ListCount(), 1);
    }

    // ---- completion queries ----

    void completionQueries_data()
    {
        // Each letter of the shape becomes one node.
        QTest::addColumn<QString>("shape");  // item, then children in brackets; x = completed
        QTest::addColumn<bool>("isCompleted");
        QTest::addColumn<bool>("hasCompleted");
        QTest::newRow("completed leaf") << "x" << true << true;
        QTest::newRow("open leaf") << "o" << false << false;
        QTest::newRow("completed with open child") << "x(o)" << false << true;
        QTest::newRow("open with completed children") << "o(xx)" << false << true;
        QTest::newRow("completed, completed child, open grandchild") << "x(x(o))" << false << true;
        QTest::newRow("completed throughout") << "x(x(x)x)" << true << true;
        QTest::newRow("open throughout") << "o(o(o)o)" << false << false;
    }

    void completionQueries()
    {
        QFETCH(QString, shape);
        QFETCH(bool, isCompleted);
        QFETCH(bool, hasCompleted);
        ToDoListClass tree;
        ToDoNodeClass* root = nullptr;
        std::vector<ToDoNodeClass*> stack;
        qint32 index = 0;
        ToDoNodeClass* lastMade = nullptr;
        // '(' makes the node just made the parent for the letters after it, and ')' goes back one
        // level. For "x(x(o))" the o ends up two levels under the root.
        for (QChar c : shape) {
            if (c == QLatin1Char('(')) {
                stack.push_back(lastMade);
            } else if (c == QLatin1Char(')')) {
                stack.pop_back();
            } else {
                // Indexes count up from 0 in reading order, and only 'x' letters are created
                // completed.
                lastMade = add(tree, stack.empty() ? nullptr : stack.back(), QString(c), index++, c == 'x');
                // The first letter is always the top node of its shape, so it becomes the root the
                // queries ask about.
                if (!root)
                    root = lastMade;
            }
        }
        // By the table, IsCompleted is true only when the node and every node under it are
        // completed, while HasCompletedChildren is true when the node itself or any node under it
        // is completed ("x" and "x(o)" both give true).
        QCOMPARE(GlobalModule::IsCompleted(root), isCompleted);
        QCOMPARE(GlobalModule::HasCompletedChildren(root), hasCompleted);
    }

    void deleteAllCompleted()
    {
        ToDoListClass tree;
        ToDoNodeClass* root = add(tree, nullptr, "root", 0);
        add(tree, root, "x1", 1, true);
        add(tree, root, "x2", 2, true);
        add(tree, root, "x3", 3, true);
        // All three children are completed leaves, so every one is removed and the call reports
        // true.
        QVERIFY(GlobalModule::DeleteAllCompleted(root));
        QVERIFY(root->Children.empty());

        ToDoListClass t2;
        // r2 and keep are completed, but keep has an open child. gone2 is completed with only a
        // completed child under it.
        ToDoNodeClass* r2 = add(t2, nullptr, "root", 0, true);
        ToDoNodeClass* keep = add(t2, r2, "keep", 1, true);
        add(t2, keep, "open", 2);
        add(t2, keep, "gone", 3, true);
        ToDoNodeClass* gone2 = add(t2, keep, "gone2", 7, true);
        add(t2, gone2, "goneChild", 8, true);
        add(t2, r2, "gone3", 4, true);
        ToDoNodeClass* open = add(t2, r2, "open2", 9);
        QVERIFY(GlobalModule::DeleteAllCompleted(r2));
        // gone3 and the gone2 branch are dropped, while keep stays because of its open child.
        QCOMPARE(names(r2->Children), QStringLiteral("keep,open2"));
        QCOMPARE(names(keep->Children), QStringLiteral("open"));
        // Remaining children keep their indexes: open2 still reads 9.
        QCOMPARE(open->Index, 9);
        // DeleteAllCompleted only removes nodes below the one it is given; r2 itself stays and
        // stays checked.
        QVERIFY(r2->ThisItem->Completed);

        // Nothing completed throughout below, or a leaf: unchanged, and said so.
        QVERIFY(!GlobalModule::DeleteAllCompleted(r2));
        QCOMPARE(names(r2->Children), QStringLiteral("keep,open2"));
        ToDoNodeClass* leaf = add(t2, nullptr, "leaf", 10, true);
        // A leaf has nothing below it to delete, so the call reports false even though the leaf is
        // completed.
        QVERIFY(!GlobalModule::DeleteAllCompleted(leaf));
        QVERIFY(leaf->Children.empty());
    }

    // ---- completed-items view ----

    void completedViewShowsPathsToCompletedItems()
    {
        WindowStandIn w;
        // The window reports the completed-items view.
        w.completedView = true;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        add(*w.tree, a, "A-open", 1);
        ToDoNodeClass* b = add(*w.tree, a, "B", 2, false, true);
        add(*w.tree, b, "B-open", 3);
        add(*w.tree, b, "done", 4, true);
        add(*w.tree, nullptr, "top-open", 5);
        add(*w.tree, nullptr, "top-done", 6, true);
        ToDoNodeClass* e = add(*w.tree, nullptr, "E", 7, false, false);
        add(*w.tree, e, "E-done", 8, true);
        ToDoNodeClass* lone = add(*w.tree, nullptr, "lone", 9, false, true);
        Q_UNUSED(lone);
        GlobalModule::PutCompletedDataInList(w.list, w.tree.get());
        // Only paths that lead to completed items stay. A-open, B-open, top-open and the childless
        // open "lone" are dropped. E is closed, so it shows with ">" and E-done gets no row yet.
        // The places still count from the tree: top-done is 2 and E is 3.
        QCOMPARE(rows(w.list),
                 (QStringList {"A|0|1|0 v", "B|2|2|1 v", "done|4|3|1 x", "top-done|6|1|2 x", "E|7|1|3 >"}));
        QCOMPARE(w.list.ListIndex(), -1);
        // Opening a row in the view marks its node expanded for the note's list too.
        w.list.Expanded(4, true);
        QVERIFY(e->Expanded);
        // The opened row is filled in, and E-done lands on row 5.
        QCOMPARE(w.list.Cell(5, 0), QStringLiteral("E-done"));
        // A completed item with only open children: checked folder, nothing under it.
        ToDoNodeClass* c = add(*w.tree, nullptr, "C", 10, true, false);
        add(*w.tree, c, "C-open", 11);
        GlobalModule::PutCompletedDataInList(w.list, w.tree.get());
        // C is the sixth top-level node (A, top-open, top-done, E, lone, C), so its place is 5. It
        // shows as a checked, closed folder.
        QCOMPARE(rows(w.list).last(), QStringLiteral("C|10|1|5 x >"));
        w.list.Expanded(w.list.ListCount() - 1, true);
        // Opening C adds no rows because its only child is open; just the marker changes.
        QCOMPARE(rows(w.list).last(), QStringLiteral("C|10|1|5 x v"));
        // Unchecking the only completed item of a branch drops the branch.
        w.tree->TheList[0]->Children[1]->Children[1]->ThisItem->Completed = false;
        GlobalModule::PutCompletedDataInList(w.list, w.tree.get());
        // A's branch is gone, so the view now starts with top-done.
        QCOMPARE(w.list.Cell(0, 0), QStringLiteral("top-done"));
    }

    void completedViewExpandedLeafIsAPlainRow()
    {
        WindowStandIn w;
        w.completedView = true;
        add(*w.tree, nullptr, "open", 0);
        add(*w.tree, nullptr, "done leaf", 1, true, true);
        GlobalModule::PutCompletedDataInList(w.list, w.tree.get());
        // An expanded node with no children shows as a plain checked row, with no folder marker.
        QCOMPARE(rows(w.list), QStringList {"done leaf|1|1|1 x"});
        // A childless node raises no expand event, even when it is marked open.
        QCOMPARE(w.expandEvents, 0);
    }

    void completedViewOfOpenNoteIsEmpty()
    {
        WindowStandIn w;
        w.completedView = true;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        add(*w.tree, a, "B", 1);
        GlobalModule::PutCompletedDataInList(w.list, w.tree.get());
        // With no completed node anywhere, the view is empty even though A is open.
        QCOMPARE(w.list.ListCount(), 0);
    }
};

QP_TEST_MAIN(TestListFill)
#include "tst_listfill.moc"
