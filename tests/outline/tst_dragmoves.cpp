// Moving items by dragging rows and by the keyboard's move up and down.

#include "OutlineFixtures.h"
#include "TestEnvironment.h"

#include "platform/Failures.h"

using namespace outlinetest;

namespace {

// Rows: 0 One, 1 Two, 2 Three (open), 3 Three-a, 4 Three-b, 5 Four, [6 blank].
struct DragExample : WindowStandIn {
    explicit DragExample(bool autoAdd)
    {
        // Writes AutoAdd directly before refresh, so the blank entry row exists only when autoAdd
        // is true. cleanup sets it back.
        XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), autoAdd);
        add(*tree, nullptr, "One", 0);
        add(*tree, nullptr, "Two", 1);
        ToDoNodeClass* three = add(*tree, nullptr, "Three", 2, false, true);
        add(*tree, three, "Three-a", 3);
        add(*tree, three, "Three-b", 4);
        add(*tree, nullptr, "Four", 5);
        refresh();
    }
    // Returns the first row whose name cell matches, or -1; names are unique in this example.
    int rowNamed(const QString& name) const
    {
        for (int row = 0; row < list.ListCount(); ++row) {
            if (list.Cell(row, 0) == name)
                return row;
        }
        return -1;
    }
};

}  // namespace

class TestDragMoves : public QObject {
    Q_OBJECT

private slots:
    // Every test shares the temporary preference store created here.
    void initTestCase() { outlinetest::freshPreferences(); }

private slots:
    // DragExample sets AutoAdd without restoring it, so each test ends by setting the default,
    // true, again.
    void cleanup() { XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), true); }

    void drops_data()
    {
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("drop");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("after");  // the tree in pre-order, "-" per level

        // Upward drops put the item just before the drop row's item in row order, and downward
        // drops just after it. For example, Four to 3 enters Three ahead of Three-a, and Three-b
        // to 5 follows Four at the top level.
        const QString unchanged = "One Two Three -Three-a -Three-b Four";
        QTest::newRow("Four to 0") << true << "Four" << 0 << true << "Four One Two Three -Three-a -Three-b";
        QTest::newRow("Four to 2") << true << "Four" << 2 << true << "One Two Four Three -Three-a -Three-b";
        QTest::newRow("Four to 3") << true << "Four" << 3 << true << "One Two Three -Four -Three-a -Three-b";
        QTest::newRow("Four to 4") << true << "Four" << 4 << true << "One Two Three -Three-a -Four -Three-b";
        QTest::newRow("Two to 2") << true << "Two" << 2 << true << "One Three -Two -Three-a -Three-b Four";
        QTest::newRow("Two to 3") << true << "Two" << 3 << true << "One Three -Three-a -Two -Three-b Four";
        QTest::newRow("Two to 4") << true << "Two" << 4 << true << "One Three -Three-a -Three-b Two Four";
        QTest::newRow("Three-a to 4")
            << true << "Three-a" << 4 << true << "One Two Three -Three-b -Three-a Four";
        QTest::newRow("Three-b to 5")
            << true << "Three-b" << 5 << true << "One Two Three -Three-a Four Three-b";
        QTest::newRow("Three-a to 1")
            << true << "Three-a" << 1 << true << "One Three-a Two Three -Three-b Four";
        QTest::newRow("Three-a to 0")
            << true << "Three-a" << 0 << true << "Three-a One Two Three -Three-b Four";
        // Refused drops return false and leave the tree as built: into the item's own subtree,
        // onto the blank entry row, out of range, or Two onto its own row. One onto row 0 is
        // accepted but changes nothing.
        QTest::newRow("Three into own subtree 3") << true << "Three" << 3 << false << unchanged;
        QTest::newRow("Three into own subtree 4") << true << "Three" << 4 << false << unchanged;
        QTest::newRow("Four onto blank entry row") << true << "Four" << 6 << false << unchanged;
        QTest::newRow("Two onto itself") << true << "Two" << 1 << false << unchanged;
        QTest::newRow("One onto itself at 0") << true << "One" << 0 << true << unchanged;
        QTest::newRow("past the last row") << true << "Two" << 7 << false << unchanged;
        QTest::newRow("negative row") << true << "Two" << -1 << false << unchanged;
        // Without the blank entry row (rows 0 to 5).
        QTest::newRow("no blank: Two to 5")
            << false << "Two" << 5 << true << "One Three -Three-a -Three-b Four Two";
        QTest::newRow("no blank: Three-a to 5")
            << false << "Three-a" << 5 << true << "One Two Three -Three-b Four Three-a";
        QTest::newRow("no blank: Four onto itself") << false << "Four" << 5 << true << unchanged;
    }

    void drops()
    {
        QFETCH(bool, autoAdd);
        QFETCH(QString, moved);
        QFETCH(int, drop);
        QFETCH(bool, accepted);
        QFETCH(QString, after);
        DragExample w(autoAdd);
        // Checking the row count first makes a wrong blank-row setting fail here. Selecting the
        // moved item's row chooses the source, and parentsConsistent checks every MyParent link
        // afterwards.
        QCOMPARE(w.list.ListCount(), autoAdd ? 7 : 6);
        w.list.ListIndex(w.rowNamed(moved));
        QCOMPARE(GlobalModule::ReorderByDrag(w.list, drop, w.tree.get()), accepted);
        QCOMPARE(outlineText(*w.tree), after);
        QVERIFY(parentsConsistent(*w.tree));
    }

    void blankEntryRowCannotBeDragged()
    {
        DragExample w(true);
        // Selecting the blank entry row as the source is refused, even for a drop on row 0.
        w.list.ListIndex(6);
        QVERIFY(!GlobalModule::ReorderByDrag(w.list, 0, w.tree.get()));
    }

    void moveIndex_data()
    {
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("index");
        // MoveIndex gives the row just past the selected item's visible subtree. Two at row 1
        // gives 2 and the open Three at row 2 skips its children to 5. Four at row 5 gives 6
        // either way.
        QTest::newRow("Two") << true << "Two" << 2;
        QTest::newRow("Three") << true << "Three" << 5;
        QTest::newRow("Four") << true << "Four" << 6;
        QTest::newRow("no blank: Four") << false << "Four" << 6;
    }

    void moveIndex()
    {
        QFETCH(bool, autoAdd);
        QFETCH(QString, moved);
        QFETCH(int, index);
        DragExample w(autoAdd);
        w.list.ListIndex(w.rowNamed(moved));
        QCOMPARE(GlobalModule::MoveIndex(w.list, w.tree.get()), index);
    }

    void keyboardMoves()
    {
        // Option+Down on Two: into the open folder Three as its first child.
        DragExample w(true);
        // MoveIndex fed into ReorderByDrag is the keyboard move down. Two's index 2 is the open
        // Three's row, so Two becomes its first child.
        w.list.ListIndex(1);
        QVERIFY(
            GlobalModule::ReorderByDrag(w.list, GlobalModule::MoveIndex(w.list, w.tree.get()), w.tree.get()));
        QCOMPARE(outlineText(*w.tree), QStringLiteral("One Three -Two -Three-a -Three-b Four"));
        // Option+Down on Three: after Four.
        DragExample x(true);
        // Three's index 5 lies past its children, so Three and its subtree move after Four.
        x.list.ListIndex(2);
        QVERIFY(
            GlobalModule::ReorderByDrag(x.list, GlobalModule::MoveIndex(x.list, x.tree.get()), x.tree.get()));
        QCOMPARE(outlineText(*x.tree), QStringLiteral("One Two Four Three -Three-a -Three-b"));
        // Option+Down on Four: the blank entry row, refused.
        DragExample y(true);
        y.list.ListIndex(5);
        QVERIFY(!GlobalModule::ReorderByDrag(y.list, GlobalModule::MoveIndex(y.list, y.tree.get()),
                                             y.tree.get()));
        // Without the blank entry row, the drop row is ListCount: refused.
        DragExample z(false);
        z.list.ListIndex(5);
        QVERIFY(!GlobalModule::ReorderByDrag(z.list, GlobalModule::MoveIndex(z.list, z.tree.get()),
                                             z.tree.get()));
        // Option+Up on Four and on Two.
        DragExample u(true);
        // Moving up drops on the row above. Four onto row 4 enters Three before Three-b, and Two
        // onto row 0 goes before One.
        u.list.ListIndex(5);
        QVERIFY(GlobalModule::ReorderByDrag(u.list, 4, u.tree.get()));
        QCOMPARE(outlineText(*u.tree), QStringLiteral("One Two Three -Three-a -Four -Three-b"));
        DragExample v(true);
        v.list.ListIndex(1);
        QVERIFY(GlobalModule::ReorderByDrag(v.list, 0, v.tree.get()));
        QCOMPARE(outlineText(*v.tree), QStringLiteral("Two One Three -Three-a -Three-b Four"));
    }

    void lastNestedRowOntoItselfWithoutBlankRow()
    {
        // A nested last row dropped on itself becomes the next sibling of the row above.
        AutoAddScope autoAdd(false);
        WindowStandIn w;
        ToDoNodeClass* p = add(*w.tree, nullptr, "P", 0, false, true);
        add(*w.tree, p, "only", 1);
        w.refresh();
        w.list.ListIndex(1);
        QVERIFY(GlobalModule::ReorderByDrag(w.list, 1, w.tree.get()));
        QCOMPARE(outlineText(*w.tree), QStringLiteral("P only"));
        // P keeps its Expanded flag although it has no children left.
        QVERIFY(p->Expanded);
    }

    void blankEntryRowWithoutAutoAddIsNoDropRow()
    {
        // "Add Item" below the rows opens a blank entry row whatever
        // "AutoAdd" says; left empty, it stays the last row. Dropping onto
        // it (or Option+Down on the item above it) is refused as with
        // "AutoAdd" on, never taken for the end of the list.
        DragExample w(false);
        // Adds the blank entry row as row 6 with AutoAdd off, giving 7 rows.
        GlobalModule::AddBlankEntry(w.tree.get(), w.list, false);
        QCOMPARE(w.list.ListCount(), 7);
        const QString unchanged = QStringLiteral("One Two Three -Three-a -Three-b Four");
        // Both a nested and a top-level item are refused at row 6, and the tree is unchanged after
        // each.
        for (const QString& moved : {QStringLiteral("Three-a"), QStringLiteral("Two")}) {
            w.list.ListIndex(w.rowNamed(moved));
            QVERIFY(!GlobalModule::ReorderByDrag(w.list, 6, w.tree.get()));
            QCOMPARE(outlineText(*w.tree), unchanged);
        }
        // Four's MoveIndex is 6, the blank entry row, so the keyboard move down is refused as
        // well.
        w.list.ListIndex(w.rowNamed(QStringLiteral("Four")));
        QVERIFY(!GlobalModule::ReorderByDrag(w.list, GlobalModule::MoveIndex(w.list, w.tree.get()),
                                             w.tree.get()));
        QCOMPARE(outlineText(*w.tree), unchanged);
    }

    void hiddenSiblingsKeepTheirPlaces()
    {
        AutoAddScope autoAdd(true);
        WindowStandIn w;
        // Completed items get no rows. The last column counts each row's place among all its
        // siblings, hidden ones included, so B shows 2 and C shows 4.
        w.hideCompleted = true;
        add(*w.tree, nullptr, "A", 0);
        add(*w.tree, nullptr, "hidden1", 1, true);
        add(*w.tree, nullptr, "B", 2);
        add(*w.tree, nullptr, "hidden2", 3, true);
        ToDoNodeClass* c = add(*w.tree, nullptr, "C", 4, false, true);
        add(*w.tree, c, "C1", 5);
        w.refresh();
        QCOMPARE(rows(w.list), (QStringList {"A|0|1|0", "B|2|1|2", "C|4|1|4 v", "C1|5|2|0", "|NEW||"}));
        // C1 dropped at row 1 (between A and B): after A, before hidden1.
        w.list.ListIndex(3);
        QVERIFY(GlobalModule::ReorderByDrag(w.list, 1, w.tree.get()));
        QCOMPARE(names(w.tree->TheList), QStringLiteral("A,C1,hidden1,B,hidden2,C"));
        // C stays expanded although its only child has left it.
        QVERIFY(c->Expanded);
    }

    void staleRowsFailInsteadOfMovingTheWrongItem()
    {
        DragExample w(true);
        // The tree changes behind the rows' back.
        std::swap(w.tree->TheList[0], w.tree->TheList[1]);
        // Row 1 still reads Two, but TheList[1] is now One. ReorderByDrag throws
        // platform::OutOfBoundsException, and the swapped order shows nothing was moved.
        w.list.ListIndex(1);
        QVERIFY_THROWS_EXCEPTION(platform::OutOfBoundsException,
                                 GlobalModule::ReorderByDrag(w.list, 0, w.tree.get()));
        QCOMPARE(names(w.tree->TheList), QStringLiteral("Two,One,Three,Four"));
    }

    void isChildofMyself()
    {
        DragExample w(true);
        ToDoNodeClass* three = w.tree->TheList[2];
        // IsChildofMyself(a, b) holds when b lies inside a's subtree. A child of Three does; Three
        // itself, a null pointer and Three seen from its child do not.
        QVERIFY(GlobalModule::IsChildofMyself(three, three->Children[1]));
        QVERIFY(!GlobalModule::IsChildofMyself(three, three));
        QVERIFY(!GlobalModule::IsChildofMyself(three, nullptr));
        QVERIFY(!GlobalModule::IsChildofMyself(three->Children[0], three));
    }
};

QP_TEST_MAIN(TestDragMoves)
#include "tst_dragmoves.moc"
