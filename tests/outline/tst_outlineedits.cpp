// The blank entry row, renaming, checking, numbering, inserting, deleting,
// indenting and unindenting.

#include "OutlineFixtures.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "platform/Failures.h"

using namespace outlinetest;
using namespace GlobalModule;

// Qt Test runs each private slot below as one test. The rows helper writes a row as
// "name|Index|level|position", adding " x" for a completed item and " v" or " >" for an open or
// closed folder. The blank entry row appears as "|NEW||".
class TestOutlineEdits : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so every test starts from the preferences that
    // freshPreferences sets.
    void initTestCase() { outlinetest::freshPreferences(); }

private slots:
    // Runs before every test. The tests below expect a refreshed list to end in the blank entry
    // row, and they get that with "AutoAdd" on.
    void init() { XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), true); }

    // ---- blank entry row ----

    void blankEntryRowAddedOnce()
    {
        WindowStandIn w;
        // The blank entry row carries no node tag, and that is how it is told apart from an item
        // row.
        AddBlankEntry(w.tree.get(), w.list, false);
        QCOMPARE(rows(w.list), (QStringList {"|NEW||"}));
        QVERIFY(w.list.CellTag(0, 0).IsNil());
        // A second call finds the blank row already present and adds nothing.
        AddBlankEntry(w.tree.get(), w.list, false);
        QCOMPARE(w.list.ListCount(), 1);
    }

    void emptyNamedItemBlocksBlankEntryRow()
    {
        WindowStandIn w;
        // An item whose name is empty is treated as an entry still being typed.
        add(*w.tree, nullptr, "", 0);
        add(*w.tree, nullptr, "B", 1);
        PutDataListInListBox(w.list, w.tree.get(), false);
        // With an item named "" present, no blank row is added, so the count stays at the two item
        // rows. The list instead gets focus with its active cell on row 1.
        AddBlankEntry(w.tree.get(), w.list, true);
        QCOMPARE(w.list.ListCount(), 2);
        QVERIFY(w.list.ActiveCell());
        QCOMPARE(w.list.ActiveCell()->Row(), 1);
        QVERIFY(w.list.HasFocus);
    }

    void committingTheBlankEntryRow()
    {
        WindowStandIn w;
        AddBlankEntry(w.tree.get(), w.list, false);
        // Ending an edit with no text changes nothing.
        UpdateItemName(w.list, 0, w.tree);
        QVERIFY(w.tree->TheList.empty());
        w.list.Cell(0, 0, "first");
        UpdateItemName(w.list, 0, w.tree);
        // The committed row reads Index 0, level 1, position 0: the first number in an empty note,
        // placed at the top level.
        QCOMPARE(rows(w.list), (QStringList {"first|0|1|0"}));
        ToDoNodeClass* node = w.list.RowNode(0);
        QVERIFY(node);
        QCOMPARE(w.tree->TheList, NodeList {node});
        QCOMPARE(node->ThisItem->Name, QStringLiteral("first"));
        QCOMPARE(node->Index, 0);
        // A committed item starts closed, at the top level and not done.
        QVERIFY(!node->Expanded && !node->MyParent && !node->ThisItem->Completed);
    }

    void commitNumbersAboveTheHighestIndex()
    {
        WindowStandIn w;
        // b and its child b1 are completed, so they get no rows. Their Indexes still take part in
        // the numbering.
        w.hideCompleted = true;
        add(*w.tree, nullptr, "a", 0);
        ToDoNodeClass* b = add(*w.tree, nullptr, "b", 2, true);
        // The Indexes are 0, 2, 4 and 1. The highest is 4, on a hidden child, so the numbering
        // must search hidden and nested nodes.
        add(*w.tree, b, "b1", 4, true);
        add(*w.tree, nullptr, "c", 1);
        w.refresh();
        // The last row is the blank entry row, which follows a and c.
        const int blank = w.list.ListCount() - 1;
        w.list.Cell(blank, 0, "new");
        UpdateItemName(w.list, blank, w.tree);
        // Column 1 is the Index: the highest Index, 4, plus one gives 5.
        QCOMPARE(w.list.Cell(blank, 1), QStringLiteral("5"));
        // Column 3 is the position among top-level siblings. a, b and c occupy 0 to 2, so the new
        // item gets 3 even though b has no row.
        QCOMPARE(w.list.Cell(blank, 3), QStringLiteral("3"));  // hidden items counted
        // A commit appends the item to the end of the top-level list.
        QCOMPARE(w.tree->TheList.back()->Index, 5);
    }

    void updateItemNameMakesATree()
    {
        WindowStandIn w;
        AddBlankEntry(nullptr, w.list, false);
        w.list.Cell(0, 0, "x");
        // A null tree is passed by reference so that UpdateItemName can create one and hand it
        // back.
        std::shared_ptr<ToDoListClass> none;
        UpdateItemName(w.list, 0, none);
        QVERIFY(none);
        // The new tree gets the default title and holds the one committed item.
        QCOMPARE(none->TheTitle, QStringLiteral("Untitled"));
        QCOMPARE(none->TheList.size(), std::size_t(1));
    }

    void renamingAndChecking()
    {
        WindowStandIn w;
        // A starts open, so its child A1 has row 1 and the blank row comes third.
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        ToDoNodeClass* a1 = add(*w.tree, a, "A1", 1);
        w.refresh();
        // An existing item may be renamed to an empty name; this is not treated as an empty
        // commit.
        w.list.Cell(0, 0, "");
        UpdateItemName(w.list, 0, w.tree);
        QCOMPARE(a->ThisItem->Name, QString());
        w.list.CellCheck(0, 0, true);
        // Checking A marks only A. Its child keeps its own state.
        UpdateItemCheckBox(w.list, 0, w.tree.get());
        QVERIFY(a->ThisItem->Completed);
        QVERIFY(!a1->ThisItem->Completed);
        // The blank entry row's check box never reaches the tree.
        const int blank = w.list.ListCount() - 1;
        w.list.CellCheck(blank, 0, true);
        UpdateItemCheckBox(w.list, blank, w.tree.get());
        QCOMPARE(w.tree->CountNodes(), 2);
    }

    // HighestIndex has overloads for a whole tree and for a single node; the node form also
    // searches the node's descendants.
    void highestIndex()
    {
        ToDoListClass tree;
        // An empty tree gives 0, the same result as a tree whose only Index is 0.
        QCOMPARE(HighestIndex(&tree), 0);
        ToDoNodeClass* only = add(tree, nullptr, "a", 0);
        QCOMPARE(HighestIndex(&tree), 0);
        QCOMPARE(HighestIndex(only), 0);
        add(tree, only, "b", 7);
        // The child's 7 is the highest under only, even though only has Index 0.
        QCOMPARE(HighestIndex(only), 7);
        QCOMPARE(HighestIndex(&tree), 7);
    }

    void numbering_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("emptyNote");
        QTest::addColumn<int>("expected");
        // In an empty note, commit, insert and top give 0, while firstSub and atEnd give 1. With
        // Indexes up to 7, every operation gives 8.
        const QStringList ops {"commit", "insert", "top", "firstSub", "atEnd"};
        const QList<int> empty {0, 0, 0, 1, 1};
        for (int i = 0; i < ops.size(); ++i) {
            QTest::addRow("%s, empty note", qPrintable(ops[i])) << ops[i] << true << empty[i];
            QTest::addRow("%s, highest 7", qPrintable(ops[i])) << ops[i] << false << 8;
        }
    }

    void numbering()
    {
        QFETCH(QString, operation);
        QFETCH(bool, emptyNote);
        QFETCH(int, expected);
        WindowStandIn w;
        if (emptyNote) {
            // The first sub-item needs an item to go under: "empty" is then a
            // note whose only item has Index 0, where both forms give 1.
            if (operation == "firstSub")
                add(*w.tree, nullptr, "zero", 0);
        } else {
            // The highest Index, 7, belongs to a nested child, so each operation must search below
            // the top level.
            ToDoNodeClass* a = add(*w.tree, nullptr, "a", 3);
            add(*w.tree, a, "deep", 7);
            add(*w.tree, nullptr, "b", 5);
        }
        w.refresh();
        // -1 matches no expected value, so a branch that set nothing fails the comparison.
        qint32 made = -1;
        if (operation == "commit") {
            const int blank = w.list.ListCount() - 1;
            w.list.Cell(blank, 0, "typed");
            UpdateItemName(w.list, blank, w.tree);
            // A commit appends at the end of the top level, so the new item is the last one there.
            made = w.tree->TheList.back()->Index;
        } else if (operation == "insert") {
            // A plain insert on row 0 (the blank entry row of an empty note).
            made = InsertNewItem(w.list, 0, w.tree.get(), false, false);
        } else if (operation == "top") {
            InsertNewTopItem(w.tree.get());
            // A top insert puts the new item first, so its Index is read from the front.
            made = w.tree->TheList.front()->Index;
        } else if (operation == "firstSub") {
            made = InsertNewFirstSubItem(w.list, 0, w.tree.get());
        } else {
            made = AddNewItemAtEnd(w.list, w.tree.get());
        }
        QCOMPARE(made, expected);
    }

    void deletedHighestIndexIsReused()
    {
        // Turns the delete prompt off so DeleteEntry asks nothing and the deletion goes through.
        ScopedPromptOff prompt;
        WindowStandIn w;
        add(*w.tree, nullptr, "a", 7);
        w.refresh();
        // Only Index 7 exists, so the item added at the end gets 8.
        const qint32 eight = AddNewItemAtEnd(w.list, w.tree.get());
        QCOMPARE(eight, 8);
        w.refresh();
        // Row 1 is the item numbered 8, which follows a at row 0.
        QVERIFY(DeleteEntry(w.list, 1, w.tree.get()));
        // With 8 gone, the highest Index is 7 again, so 8 is handed out a second time. The numbers
        // come from the tree as it stands, not from a counter.
        QCOMPARE(AddNewItemAtEnd(w.list, w.tree.get()), 8);
    }

    // ---- inserting ----

    void inserts_data()
    {
        // Each case looks up the row whose first cell holds this name.
        QTest::addColumn<QString>("row");  // name of the row acted on
        QTest::addColumn<bool>("asSub");
        QTest::addColumn<bool>("unindented");
        // The expected tree in outlineText form: names separated by spaces, with one leading dash
        // per level below the top.
        QTest::addColumn<QString>("after");
        // A, B (open: B1, B2 (open: B2a (open: B2a-i))), C
        QTest::newRow("plain, top level") << "B" << false << false << "A B -B1 -B2 --B2a ---B2a-i **New** C";
        // A plain insert becomes the next sibling of the row's item, placed after that item's
        // whole subtree at the same level.
        QTest::newRow("plain, level 3")
            << "B2a" << false << false << "A B -B1 -B2 --B2a ---B2a-i --**New** C";
        // On a leaf, a sub-item insert makes the new item that leaf's child.
        QTest::newRow("sub-item") << "B1" << true << false << "A B -B1 --**New** -B2 --B2a ---B2a-i C";
        // An unindented insert goes one level up, right after the row's parent.
        QTest::newRow("unindented, level 2")
            << "B1" << false << true << "A B -B1 -B2 --B2a ---B2a-i **New** C";
        QTest::newRow("unindented, level 4")
            << "B2a-i" << false << true << "A B -B1 -B2 --B2a ---B2a-i --**New** C";
        // At the top level there is no level above, so the new item is simply placed after A.
        QTest::newRow("unindented, top level")
            << "A" << false << true << "A **New** B -B1 -B2 --B2a ---B2a-i C";
        QTest::newRow("both flags: unindented wins")
            << "B1" << true << true << "A B -B1 -B2 --B2a ---B2a-i **New** C";
    }

    void inserts()
    {
        QFETCH(QString, row);
        QFETCH(bool, asSub);
        QFETCH(bool, unindented);
        QFETCH(QString, after);
        WindowStandIn w;
        // Indexes 0 to 6 are taken, so every case must hand out 7.
        add(*w.tree, nullptr, "A", 0);
        // B, B2 and B2a are open, so every item has a row.
        ToDoNodeClass* b = add(*w.tree, nullptr, "B", 1, false, true);
        add(*w.tree, b, "B1", 2);
        ToDoNodeClass* b2 = add(*w.tree, b, "B2", 3, false, true);
        ToDoNodeClass* b2a = add(*w.tree, b2, "B2a", 4, false, true);
        add(*w.tree, b2a, "B2a-i", 5);
        add(*w.tree, nullptr, "C", 6);
        w.refresh();
        int r = -1;
        // No name repeats, so the last match is the only match.
        for (int i = 0; i < w.list.ListCount(); ++i)
            if (w.list.Cell(i, 0) == row)
                r = i;
        QCOMPARE(InsertNewItem(w.list, r, w.tree.get(), asSub, unindented), 7);
        QCOMPARE(outlineText(*w.tree), after);
        QVERIFY(parentsConsistent(*w.tree));
        ToDoNodeClass* made = w.tree->FindByIndex(7);
        QCOMPARE(made->ThisItem->Name, QStringLiteral("**New**"));
        // A new item starts as "**New**", not done, with no note and closed.
        QVERIFY(!made->ThisItem->Completed && made->ThisItem->Note.isEmpty() && !made->Expanded);
        // A new item is never hidden inside a closed parent.
        if (made->MyParent)
            QVERIFY(made->MyParent->Expanded);
    }

    void subItemOnCollapsedItemExpandsIt()
    {
        WindowStandIn w;
        // A is closed, so its three children have no rows and row 0 is A.
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, false);
        add(*w.tree, a, "1", 1);
        add(*w.tree, a, "2", 2);
        add(*w.tree, a, "3", 3);
        w.refresh();
        // A sub-item insert on a folder appends after the existing children and opens the folder.
        InsertNewItem(w.list, 0, w.tree.get(), true, false);
        QCOMPARE(names(a->Children), QStringLiteral("1,2,3,**New**"));
        QVERIFY(a->Expanded);
        // The first sub-item goes first; on a leaf it is the only child.
        InsertNewFirstSubItem(w.list, 0, w.tree.get());
        QCOMPARE(a->Children.front()->ThisItem->Name, QStringLiteral("**New**"));
        // The first-sub insert adds a fifth child rather than replacing one.
        QCOMPARE(a->Children.size(), std::size_t(5));
        // Index 50 is far above the others, so rowOf(50) picks out this leaf alone.
        ToDoNodeClass* leaf = add(*w.tree, nullptr, "leaf", 50);
        w.refresh();
        InsertNewFirstSubItem(w.list, w.rowOf(50), w.tree.get());
        QCOMPARE(leaf->Children.size(), std::size_t(1));
        // A leaf that receives its first child is opened as well.
        QVERIFY(leaf->Expanded);
    }

    void plainInsertOnBlankEntryRow()
    {
        // Top level holds items: the new item goes to place 1.
        WindowStandIn w;
        add(*w.tree, nullptr, "A", 0);
        add(*w.tree, nullptr, "B", 1);
        w.refresh();
        // Row 2 is the blank entry row, which comes after the rows for A and B.
        InsertNewItem(w.list, 2, w.tree.get(), false, false);
        QCOMPARE(names(w.tree->TheList), QStringLiteral("A,**New**,B"));
        // An empty note: the new item becomes the only one, nothing past the end.
        WindowStandIn e;
        e.refresh();
        // In an empty note, the insert returns Index 0.
        QCOMPARE(InsertNewItem(e.list, 0, e.tree.get(), false, false), 0);
        QCOMPARE(names(e.tree->TheList), QStringLiteral("**New**"));
    }

    void topAndEndInsertsInEmptyNote()
    {
        WindowStandIn w;
        // An empty note has no highest Index to go above, so the top item gets 0.
        InsertNewTopItem(w.tree.get());
        QCOMPARE(w.tree->TheList.front()->Index, 0);
        // Now the highest Index is 0, so the item added at the end gets 1.
        QCOMPARE(AddNewItemAtEnd(w.list, w.tree.get()), 1);
        QCOMPARE(w.tree->TheList.size(), std::size_t(2));
    }

    // ---- deleting ----

    void deletePromptAnswers()
    {
        // Answers queued on the scripted dialogs are used in order by the alerts that follow, and
        // each alert shown is recorded.
        qptest::ScopedScriptedDialogs dialogs;
        // init does not reset this preference, so the test turns the prompt on itself.
        XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), true);
        WindowStandIn w;
        // A is open with one child, so row 0 is A and row 1 is A1.
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        add(*w.tree, a, "A1", 1);
        add(*w.tree, nullptr, "B", 2);
        w.refresh();

        dialogs->alertAnswers.enqueue(platform::AlertAnswer::Cancel);
        // Cancel makes DeleteEntry return false and leaves all three nodes in place.
        QVERIFY(!DeleteEntry(w.list, 0, w.tree.get()));
        QCOMPARE(w.tree->CountNodes(), 3);
        const platform::Alert& alert = dialogs->alerts.last();
        QCOMPARE(alert.message, QStringLiteral("Are you sure you wish to delete this Note?"));
        QCOMPARE(alert.explanation,
                 QStringLiteral("If you delete this note it will also delete all its "
                                "sub-notes as well. This action cannot be undone!"));
        QCOMPARE(alert.actionButton, QStringLiteral("Delete"));
        QCOMPARE(alert.alternateButton, QStringLiteral("Delete and Don't Prompt Me Again"));
        QCOMPARE(alert.icon, platform::AlertIcon::Caution);

        dialogs->alertAnswers.enqueue(platform::AlertAnswer::Alternate);
        // The alternate button deletes A together with its child, leaving only B.
        QVERIFY(DeleteEntry(w.list, 0, w.tree.get()));
        QCOMPARE(names(w.tree->TheList), QStringLiteral("B"));
        QCOMPARE(dialogs->messages,
                 QStringList {QStringLiteral("You can turn the delete prompt back on in the preferences.")});
        // The alternate answer also turns the preference off and shows one message saying how to
        // turn it back on.
        QVERIFY(!XMLPreferences::GetPrefBoolean(QStringLiteral("PromptOnDelete"), true));

        // The next deletion asks nothing.
        w.refresh();
        const int alertsBefore = dialogs->alerts.size();
        // With the preference off, the deletion raises no new alert.
        QVERIFY(DeleteEntry(w.list, 0, w.tree.get()));
        QCOMPARE(dialogs->alerts.size(), alertsBefore);
        QVERIFY(w.tree->TheList.empty());
        // Turns the prompt back on for the tests that follow.
        XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), true);
    }

    void deletingOnlyChildKeepsParentExpanded()
    {
        ScopedPromptOff prompt;
        WindowStandIn w;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        add(*w.tree, a, "A1", 1);
        w.refresh();
        // Row 1 is A1, the only child of A.
        QVERIFY(DeleteEntry(w.list, 1, w.tree.get()));
        QVERIFY(a->Children.empty());
        QVERIFY(a->Expanded);
        w.refresh();
        // A stays open but has no children, so its row carries no disclosure mark.
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0", "|NEW||"}));
    }

    void deleteRemovesTheTaggedNodeOrFails()
    {
        ScopedPromptOff prompt;
        WindowStandIn w;
        add(*w.tree, nullptr, "A", 0);
        add(*w.tree, nullptr, "B", 1);
        add(*w.tree, nullptr, "C", 2);
        w.refresh();
        // The tree changed without a rebuild: row 1 (B) no longer matches place 1.
        std::swap(w.tree->TheList[0], w.tree->TheList[1]);
        // DeleteEntry throws when the row's tagged node is not at the place the row gives, and it
        // removes nothing.
        QVERIFY_THROWS_EXCEPTION(platform::OutOfBoundsException, DeleteEntry(w.list, 1, w.tree.get()));
        QCOMPARE(names(w.tree->TheList), QStringLiteral("B,A,C"));
        w.refresh();
        // After the rebuild, row 1 tags A, which sits at place 1, so the deletion succeeds.
        QVERIFY(DeleteEntry(w.list, 1, w.tree.get()));
        QCOMPARE(names(w.tree->TheList), QStringLiteral("B,C"));
    }

    // ---- indenting ----

    void indentAndUnindent()
    {
        WindowStandIn w;
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0);
        ToDoNodeClass* b = add(*w.tree, nullptr, "B", 1);
        add(*w.tree, nullptr, "C", 2);
        w.refresh();
        // B's earlier sibling A has no children, so B becomes A's only child and A opens.
        IndentNode(w.list, 1, w.tree.get());
        QCOMPARE(outlineText(*w.tree), QStringLiteral("A -B C"));
        QVERIFY(a->Expanded);
        QCOMPARE(b->MyParent, a);
        w.refresh();
        // B now sits at level 2, position 0. C moves up to top-level position 1.
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0 v", "B|1|2|0", "C|2|1|1", "|NEW||"}));
        // Unindenting puts B back at the top level right after A. Its Index stays 1, and A stays
        // open.
        UnindentNode(w.list, 1, w.tree.get());
        QCOMPARE(outlineText(*w.tree), QStringLiteral("A B C"));
        QVERIFY(a->Expanded);
        QVERIFY(!b->MyParent);
        QCOMPARE(b->Index, 1);
    }

    void indentSkipsOpenSiblingsRowsAndOpensClosedOnes()
    {
        WindowStandIn w;
        // A is open and B and C are closed, so the rows are A, A1, B, C and the blank row.
        ToDoNodeClass* a = add(*w.tree, nullptr, "A", 0, false, true);
        add(*w.tree, a, "A1", 1);
        ToDoNodeClass* b = add(*w.tree, nullptr, "B", 2, false, false);
        add(*w.tree, b, "B1", 3);
        ToDoNodeClass* c = add(*w.tree, nullptr, "C", 4, false, false);
        add(*w.tree, c, "C1", 5);
        w.refresh();
        // B (row 2, below A's open subtree) goes under A, keeping its own child.
        IndentNode(w.list, 2, w.tree.get());
        // B becomes A's last child, after A1. It keeps B1 and stays closed.
        QCOMPARE(outlineText(*w.tree), QStringLiteral("A -A1 -B --B1 C -C1"));
        QVERIFY(!b->Expanded);
        w.refresh();
        // C goes under the open A as its last child.
        IndentNode(w.list, w.rowOf(4), w.tree.get());
        QCOMPARE(outlineText(*w.tree), QStringLiteral("A -A1 -B --B1 -C --C1"));
        // Indent C under the closed B: B opens.
        w.refresh();
        // C's earlier sibling is now the closed B, so C becomes B's child.
        IndentNode(w.list, w.rowOf(4), w.tree.get());
        QCOMPARE(outlineText(*w.tree), QStringLiteral("A -A1 -B --B1 --C ---C1"));
        // B is opened so that C keeps a row.
        QVERIFY(b->Expanded);
        QVERIFY(parentsConsistent(*w.tree));
    }

    void unindentCases()
    {
        WindowStandIn w;
        ToDoNodeClass* p = add(*w.tree, nullptr, "P", 0, false, true);
        // P holds three children, at rows 1 to 3.
        add(*w.tree, p, "first", 1);
        add(*w.tree, p, "second", 2);
        add(*w.tree, p, "third", 3);
        ToDoNodeClass* q = add(*w.tree, nullptr, "Q", 4, false, true);
        // Q, Q1 and Q2 are all open, so Q3 at level 4 has a row.
        ToDoNodeClass* q1 = add(*w.tree, q, "Q1", 5, false, true);
        ToDoNodeClass* q2 = add(*w.tree, q1, "Q2", 6, false, true);
        add(*w.tree, q2, "Q3", 7);
        add(*w.tree, q1, "Q2b", 8);
        w.refresh();
        // The first of three children: the other two stay under P.
        UnindentNode(w.list, 1, w.tree.get());
        // first leaves P for the top level right after P. second and third remain P's children.
        QCOMPARE(outlineText(*w.tree), QStringLiteral("P -second -third first Q -Q1 --Q2 ---Q3 --Q2b"));
        w.refresh();
        // A level-4 item becomes a child of its level-2 ancestor, right after its parent.
        UnindentNode(w.list, w.rowOf(7), w.tree.get());
        // Q3 moves up one level, to right after its old parent Q2 and before Q2b.
        QCOMPARE(outlineText(*w.tree), QStringLiteral("P -second -third first Q -Q1 --Q2 --Q3 --Q2b"));
        // The only child leaves its parent still expanded, no longer a folder.
        QVERIFY(q2->Children.empty());
        QVERIFY(q2->Expanded);
        QVERIFY(parentsConsistent(*w.tree));
    }

    void indentWithHiddenSiblings()
    {
        WindowStandIn w;
        w.hideCompleted = true;
        add(*w.tree, nullptr, "A", 0);
        // This completed item has no row while completed items are hidden.
        add(*w.tree, nullptr, "hidden", 1, true);
        ToDoNodeClass* b = add(*w.tree, nullptr, "B", 2);
        w.refresh();
        // B keeps position 2 because positions count the hidden sibling.
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0", "B|2|1|2", "|NEW||"}));
        IndentNode(w.list, 1, w.tree.get());
        // A has a row above B at the same level, so B goes under A and skips the hidden item. The
        // hidden item remains at the top level.
        QCOMPARE(outlineText(*w.tree), QStringLiteral("A -B hidden"));
        QCOMPARE(b->MyParent, w.tree->TheList[0]);
    }

    void indentWhenEveryEarlierSiblingIsHidden()
    {
        // The first row of the list: no row above at all.
        WindowStandIn w;
        // done is completed and has no children, so it is hidden and B becomes the first row.
        w.hideCompleted = true;
        ToDoNodeClass* done = add(*w.tree, nullptr, "done", 0, true);
        ToDoNodeClass* b = add(*w.tree, nullptr, "B", 1);
        w.refresh();
        QCOMPARE(rows(w.list).first(), QStringLiteral("B|1|1|1"));
        // With no row above, B goes under its hidden earlier sibling.
        IndentNode(w.list, 0, w.tree.get());
        QCOMPARE(outlineText(*w.tree), QStringLiteral("done -B"));
        QCOMPARE(b->MyParent, done);
        QVERIFY(done->Expanded);
        w.refresh();
        // done is completed but is listed again now that it holds the unfinished B. It shows both
        // the check mark and the open mark.
        QCOMPARE(rows(w.list), (QStringList {"done|0|1|0 x v", "B|1|2|0", "|NEW||"}));

        // A nested row whose earlier siblings are hidden: the search stops at
        // its parent's row; it goes under its hidden previous sibling, not the parent.
        WindowStandIn v;
        v.hideCompleted = true;
        ToDoNodeClass* p = add(*v.tree, nullptr, "P", 0, false, true);
        // This child is completed and hidden, so C's row comes right after P's.
        ToDoNodeClass* hidden = add(*v.tree, p, "hidden", 1, true);
        ToDoNodeClass* c = add(*v.tree, p, "C", 2);
        v.refresh();
        QCOMPARE(rows(v.list), (QStringList {"P|0|1|0 v", "C|2|2|1", "|NEW||"}));
        IndentNode(v.list, 1, v.tree.get());
        QCOMPARE(c->MyParent, hidden);
        QCOMPARE(outlineText(*v.tree), QStringLiteral("P -hidden --C"));
    }

private:
    // "PromptOnDelete" off for the lifetime of the object.
    struct ScopedPromptOff {
        // Restores the prompt to on, not to its earlier value, when the scope ends.
        ScopedPromptOff() { XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), false); }
        ~ScopedPromptOff() { XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), true); }
    };
};

QP_TEST_MAIN(TestOutlineEdits)
#include "tst_outlineedits.moc"
