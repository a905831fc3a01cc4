// The hierarchical list box's row model: rows, folders and their events,
// selection, cells and in-place editing, without a display.

#include "TestEnvironment.h"

#include "platform/Failures.h"
#include "platform/ListBox.h"

#include <functional>

using platform::ListBox;

namespace {

// Renders each row as one dash per depth level followed by its column-0 text, so a row at depth 2
// holding "A1x" reads "--A1x"; the tests compare order and nesting through these strings.
QStringList texts(const ListBox& list)
{
    QStringList out;
    for (int row = 0; row < list.ListCount(); ++row)
        out << QString(list.RowDepth(row), QLatin1Char('-')) + list.Cell(row, 0);
    return out;
}

}  // namespace

class TestListBox : public QObject {
    Q_OBJECT

private slots:
    // LastIndex is -1 on an empty list and then tracks the newest row; text and number views of a
    // cell convert both ways, and any row or column past the end throws.
    void rowsAndCells()
    {
        ListBox list(4);
        QCOMPARE(list.LastIndex(), -1);
        list.AddRow("a");
        list.AddFolder("b");
        QCOMPARE(list.ListCount(), 2);
        QCOMPARE(list.LastIndex(), 1);
        QVERIFY(list.RowIsFolder(1));
        QVERIFY(!list.Expanded(1));
        list.Cell(1, 1, "NEW");
        list.CellValue(1, 2, 42);
        QCOMPARE(list.Cell(1, 1), QStringLiteral("NEW"));
        // "NEW" is not a number, so the value view of that cell reads 0 rather than failing.
        QCOMPARE(list.CellValue(1, 1), 0);
        QCOMPARE(list.Cell(1, 2), QStringLiteral("42"));
        QCOMPARE(list.CellValue(1, 2), 42);
        QCOMPARE(list.Cell(1, 3), QString());
        list.CellTag(0, 0, platform::ListTag(QVariant(QStringLiteral("x"))));
        QVERIFY(!list.CellTag(0, 0).IsNil());
        QVERIFY(!list.CellTag(0, 0).IsObject());
        QVERIFY(list.CellTag(1, 0).IsNil());
        list.CellTag(1, 3, platform::ListTag(QVariant(7)));
        QCOMPARE(list.CellTag(1, 3).Other().toInt(), 7);
        // Row 2 is one past the two rows, and column 4 one past the four columns given to the
        // constructor.
        QVERIFY_THROWS_EXCEPTION(platform::OutOfBoundsException, list.Cell(2, 0));
        QVERIFY_THROWS_EXCEPTION(platform::OutOfBoundsException, list.Cell(0, 4));
        QVERIFY_THROWS_EXCEPTION(platform::OutOfBoundsException, list.ListIndex(2));
        // A plain row cannot be opened.
        list.Expanded(0, true);
        QVERIFY(!list.Expanded(0));
    }

    // Width specs are read against an available width passed per call; an empty entry takes the
    // whole width, zero hides a column.
    void columnWidths()
    {
        ListBox list(4);
        list.ColumnWidths(",0,0,0");
        QCOMPARE(list.ColumnWidthFor(0, 250), 250);
        QCOMPARE(list.ColumnWidthFor(1, 250), 0);
        QCOMPARE(list.ColumnWidthFor(3, 250), 0);
        list.ColumnWidths("50%,20,*");
        // 50% of 200 gives 100 and 20 is fixed; of the 80 left over, the star column gets 40.
        QCOMPARE(list.ColumnWidthFor(0, 200), 100);
        QCOMPARE(list.ColumnWidthFor(1, 200), 20);
        QCOMPARE(list.ColumnWidthFor(2, 200), 40);
    }

    // Rows are as high as the layout says, or taller where the list's font
    // is taller than the one the layout was made for: they keep the room
    // the layout leaves around a line of text.
    void rowHeightFollowsTheFont_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("text");
        QTest::addColumn<int>("layoutText");
        QTest::addColumn<int>("height");
        // Each expected height is the larger of the layout height and the text height plus the
        // layout's spare room, that room counted as zero when negative: 22 + (20 − 15) = 27, 22 +
        // (16 − 15) = 23, 24 + 0 = 24, while 14 + 5 = 19 stays at 20.
        QTest::newRow("fonts not known yet") << 20 << 0 << 0 << 20;
        QTest::newRow("the layout's font") << 20 << 15 << 15 << 20;
        QTest::newRow("a smaller font") << 20 << 14 << 15 << 20;
        QTest::newRow("a larger font keeps the room") << 20 << 22 << 15 << 27;
        QTest::newRow("a lower layout") << 16 << 15 << 15 << 16;
        QTest::newRow("a lower layout, larger font") << 16 << 22 << 15 << 23;
        QTest::newRow("the layout's font is taller than its rows") << 20 << 24 << 24 << 24;
    }
    // DefaultRowHeight keeps reporting the layout's value; only RowHeight carries the adjustment
    // for the font.
    void rowHeightFollowsTheFont()
    {
        QFETCH(int, layout);
        QFETCH(int, text);
        QFETCH(int, layoutText);
        QFETCH(int, height);
        ListBox list;
        list.DefaultRowHeight(layout);
        list.TextHeights(text, layoutText);
        QCOMPARE(list.DefaultRowHeight(), layout);
        QCOMPARE(list.RowHeight(), height);
    }

    // While ExpandRow runs, the folder already reads as expanded, and rows added go under it one
    // level deeper; LastIndex names each inserted row (1, then 2), not the list's end, so writing
    // through it fills the new child.
    void expandAddsRowsUnderTheOpeningRow()
    {
        ListBox list(2);
        list.AddFolder("A");
        list.AddRow("B");
        QStringList lastIndexes;
        list.ExpandRow = [&](int row) {
            QCOMPARE(list.Expanded(row), true);
            list.AddRow("A1");
            lastIndexes << QString::number(list.LastIndex());
            list.Cell(list.LastIndex(), 1, "one");
            list.AddFolder("A2");
            lastIndexes << QString::number(list.LastIndex());
        };
        list.Expanded(0, true);
        QCOMPARE(texts(list), (QStringList {"A", "-A1", "-A2", "B"}));
        QCOMPARE(lastIndexes, (QStringList {"1", "2"}));
        QCOMPARE(list.LastIndex(), 2);
        QCOMPARE(list.Cell(1, 1), QStringLiteral("one"));
        // Outside the event rows go to the end, at the top level.
        list.ExpandRow = nullptr;
        list.AddRow("C");
        QCOMPARE(texts(list).last(), QStringLiteral("C"));
    }

    // Opening A1 inside A's event fills A1 at once, so A1x sits under A1 before A2 is added after
    // it.
    void nestedExpandsGoDepthFirst()
    {
        ListBox list(1);
        list.AddFolder("A");
        list.AddRow("Z");
        list.ExpandRow = [&](int row) {
            const QString name = list.Cell(row, 0);
            if (name == "A") {
                list.AddFolder("A1");
                list.Expanded(list.LastIndex(), true);
                list.AddRow("A2");
            } else if (name == "A1") {
                list.AddRow("A1x");
            }
        };
        list.Expanded(0, true);
        QCOMPARE(texts(list), (QStringList {"A", "-A1", "--A1x", "-A2", "Z"}));
    }

    // The folder's rows go before CollapseRow fires, so the handler already sees only "A,B".
    void collapseRemovesRowsThenRaisesEvent()
    {
        ListBox list(1);
        list.AddFolder("A");
        list.AddRow("B");
        list.ExpandRow = [&](int) {
            list.AddRow("A1");
            list.AddRow("A2");
        };
        list.Expanded(0, true);
        // Row 2 is A2, a child of A, so closing A takes the selected row away.
        list.ListIndex(2);
        int changes = 0;
        // Losing the selected row with its folder raises Change exactly once, and the index is
        // already -1 when it does.
        list.Change = [&] {
            ++changes;
            QCOMPARE(list.ListIndex(), -1);
        };
        QStringList seen;
        list.CollapseRow = [&](int row) { seen << QString::number(row) << texts(list).join(","); };
        list.Expanded(0, false);
        QCOMPARE(seen, (QStringList {"0", "A,B"}));
        QCOMPARE(changes, 1);
        QVERIFY(!list.Expanded(0));
    }

    // Change fires only when the selected index really changes; selecting row 2 twice counts once.
    void selectionChangeEvents()
    {
        ListBox list(1);
        for (const char* name : {"a", "b", "c", "d"})
            list.AddRow(name);
        int changes = 0;
        list.Change = [&] { ++changes; };
        list.ListIndex(2);
        list.ListIndex(2);
        QCOMPARE(changes, 1);
        // A removal above the selected row keeps that row selected.
        list.RemoveRow(0);
        QCOMPARE(list.ListIndex(), 1);
        QCOMPARE(list.Cell(1, 0), QStringLiteral("c"));
        QCOMPARE(changes, 1);
        // Removing the selected row removes the selection.
        list.RemoveRow(1);
        QCOMPARE(list.ListIndex(), -1);
        QCOMPARE(changes, 2);
        list.ListIndex(0);
        list.DeleteAllRows();
        QCOMPARE(list.ListIndex(), -1);
        QCOMPARE(list.ListCount(), 0);
        // Four changes: two earlier, one for selecting row 0, one when DeleteAllRows drops that
        // selection; clearing an empty list with nothing selected raises none.
        QCOMPARE(changes, 4);
        list.DeleteAllRows();
        QCOMPARE(changes, 4);
    }

    // Setting a check mark from code raises no CellAction; UserToggledCheck flips the mark first,
    // so the handler already sees it checked.
    void checkMarksFromCodeRaiseNoCellAction()
    {
        ListBox list(1);
        list.ColumnType(0, ListBox::TypeCheckBox);
        list.AddRow("a");
        int actions = 0;
        list.CellAction = [&](int row, int column) {
            ++actions;
            QCOMPARE(row, 0);
            QCOMPARE(column, 0);
            QVERIFY(list.CellCheck(0, 0));
        };
        list.CellCheck(0, 0, true);
        list.CellCheck(0, 0, false);
        QCOMPARE(actions, 0);
        list.UserToggledCheck(0, 0);
        QCOMPARE(actions, 1);
    }

    void editingACell()
    {
        ListBox list(2);
        list.AddRow("old");
        list.AddRow("other");
        QStringList events;
        list.CellGotFocus = [&](int row, int column) {
            events << QStringLiteral("got %1,%2").arg(row).arg(column);
        };
        list.CellTextChange = [&](int row, int) {
            events << QStringLiteral("text %1 %2").arg(row).arg(list.Cell(row, 0));
        };
        list.CellLostFocus = [&](int row, int column) {
            QVERIFY(!list.ActiveCell());
            events << QStringLiteral("lost %1,%2 %3").arg(row).arg(column).arg(list.Cell(row, 0));
        };
        QVERIFY(!list.ActiveCell());
        // Opening an editor puts the caret after the text ("old" gives 3), and a selection length
        // past the end is cut to the text's length.
        list.EditCell(0, 0);
        QVERIFY(list.IsEditing());
        platform::ListCellEditor* editor = list.ActiveCell();
        QCOMPARE(editor->Text(), QStringLiteral("old"));
        QCOMPARE(editor->SelStart(), 3);
        editor->SetSelStart(0);
        editor->SetSelLength(99);
        QCOMPARE(editor->SelLength(), 3);
        // Typing and SetText each write straight into the cell and raise CellTextChange; EndEdit
        // clears ActiveCell before CellLostFocus, and a second EndEdit raises nothing.
        editor->UserEdited(QStringLiteral("typed"), 5, 0);
        QCOMPARE(list.Cell(0, 0), QStringLiteral("typed"));
        editor->SetText(QStringLiteral("set"));
        list.EndEdit();
        QCOMPARE(list.Cell(0, 0), QStringLiteral("set"));
        QCOMPARE(events, (QStringList {"got 0,0", "text 0 typed", "text 0 set", "lost 0,0 set"}));
        list.EndEdit();
        QCOMPARE(events.size(), 4);
    }

    // CancelEdit without an open editor does nothing; with one, OriginalText still holds the text
    // from when editing began.
    void cancellingAnEditKeepsTheOldText()
    {
        ListBox list(2);
        list.AddRow("old");
        QStringList events;
        list.CellTextChange = [&](int row, int) { events << QStringLiteral("text %1").arg(row); };
        list.CellEditCancelled = [&](int row, int column) {
            QVERIFY(list.ActiveCell());
            events << QStringLiteral("cancelled %1,%2 %3").arg(row).arg(column).arg(list.Cell(row, 0));
        };
        list.CellLostFocus = [&](int row, int) {
            QVERIFY(!list.ActiveCell());
            events << QStringLiteral("lost %1 %2").arg(row).arg(list.Cell(row, 0));
        };
        list.CancelEdit();
        QVERIFY(events.isEmpty());
        list.EditCell(0, 0);
        list.ActiveCell()->UserEdited(QStringLiteral("typed"), 5, 0);
        QCOMPARE(list.ActiveCell()->OriginalText(), QStringLiteral("old"));
        // The restore to "old" raises no CellTextChange; CellEditCancelled comes while the editor
        // is still active, then CellLostFocus after it is gone.
        list.CancelEdit();
        QVERIFY(!list.IsEditing());
        QCOMPARE(list.Cell(0, 0), QStringLiteral("old"));
        QCOMPARE(events, (QStringList {"text 0", "cancelled 0,0 old", "lost 0 old"}));
    }

    // Removing all rows first ends the edit, so CellLostFocus can still read row 1's typed text.
    void editEndsBeforeItsRowGoes()
    {
        // A rebuild while a cell is edited: the text reaches the owner while
        // the row still exists.
        ListBox list(1);
        list.AddRow("a");
        list.AddRow("b");
        QString committed;
        list.CellLostFocus = [&](int row, int) { committed = list.Cell(row, 0); };
        list.EditCell(1, 0);
        list.ActiveCell()->SetText("typed");
        list.DeleteAllRows();
        QCOMPARE(committed, QStringLiteral("typed"));
        QCOMPARE(list.ListCount(), 0);
        // Starting another edit ends the running one.
        list.AddRow("x");
        list.AddRow("y");
        list.EditCell(0, 0);
        list.ActiveCell()->SetText("x2");
        // Opening an editor on another cell commits the running one through CellLostFocus, and
        // focusing the list itself ends the edit.
        list.EditCell(1, 0);
        QCOMPARE(committed, QStringLiteral("x2"));
        QCOMPARE(list.ActiveCell()->Row(), 1);
        list.SetFocus();
        QVERIFY(!list.ActiveCell());
    }

    // Expanding A inserts A1 at row 1, so the editor opened on B now reports row 2 and still shows
    // B's text.
    void editedRowFollowsInsertsAbove()
    {
        ListBox list(1);
        list.AddFolder("A");
        list.AddRow("B");
        list.ExpandRow = [&](int) { list.AddRow("A1"); };
        list.EditCell(1, 0);
        list.Expanded(0, true);
        QCOMPARE(list.ActiveCell()->Row(), 2);
        QCOMPARE(list.ActiveCell()->Text(), QStringLiteral("B"));
    }

    // Without a handler the drop is refused; with one, its answer is returned and the rows stay
    // where they were, so moving them is left to the handler.
    void dropsAreReportedNotPerformed()
    {
        ListBox list(1);
        list.AddRow("a");
        list.AddRow("b");
        list.ListIndex(0);
        QVERIFY(!list.Event_DragReorderRows(1, -1));
        int reported = -1;
        list.DragReorderRows = [&](int newPosition, int) {
            reported = newPosition;
            return true;
        };
        QVERIFY(list.Event_DragReorderRows(1, -1));
        QCOMPARE(reported, 1);
        QCOMPARE(texts(list), (QStringList {"a", "b"}));
    }

    void veryDeepOpeningKeepsDepthFirstOrder()
    {
        // A folder chain far deeper than the recursion limit, with a plain row
        // beside every folder: folders open in pre-order and the rows come out
        // as a recursive fill would give them.
        const int depth = ListBox::kMaxNestedExpands * 3 + 5;
        ListBox list(2);
        QStringList opened;
        // Each opening reads its level from column 1, adds and opens the next folder before adding
        // its own plain row, so every deeper folder is filled before the shallower row appears.
        list.ExpandRow = [&](int row) {
            const int level = list.CellValue(row, 1);
            opened << list.Cell(row, 0);
            if (level + 1 >= depth)
                return;
            list.AddFolder(QStringLiteral("f%1").arg(level + 1));
            list.CellValue(list.LastIndex(), 1, level + 1);
            list.Expanded(list.LastIndex(), true);
            list.AddRow(QStringLiteral("r%1").arg(level + 1));
        };
        list.AddFolder("f0");
        list.CellValue(0, 1, 0);
        list.Expanded(0, true);
        // Added after the outermost opening returns, "end" must land at depth 0 after every row
        // the deferred openings made.
        list.AddRow("end");
        QStringList expectedOpened;
        QStringList expectedRows;
        for (int i = 0; i < depth; ++i) {
            expectedOpened << QStringLiteral("f%1").arg(i);
            expectedRows << QString(i, QLatin1Char('-')) + QStringLiteral("f%1").arg(i);
        }
        // Inner openings finish first, so the plain rows come out deepest first: r(depth−1) down
        // to r1, each at its own depth.
        for (int i = depth - 1; i >= 1; --i)
            expectedRows << QString(i, QLatin1Char('-')) + QStringLiteral("r%1").arg(i);
        expectedRows << "end";
        QCOMPARE(opened, expectedOpened);
        QCOMPARE(texts(list), expectedRows);
    }

    void manySiblingsBeyondTheRecursionLimit()
    {
        // Below the limit, each folder opens three sub-folders (depth 52):
        // deferred openings of siblings must land under the right rows.
        const int depth = ListBox::kMaxNestedExpands + 4;
        ListBox list(2);
        list.ExpandRow = [&](int row) {
            const int level = list.CellValue(row, 1);
            if (level + 1 >= depth)
                return;
            // Fanning starts at level kMaxNestedExpands − 2 (46 for depth 52); levels 0 to 46 give
            // the 47 single rows, then each level triples up to level 51.
            const int fan = level >= ListBox::kMaxNestedExpands - 2 ? 3 : 1;
            for (int i = 0; i < fan; ++i) {
                list.AddFolder(list.Cell(row, 0) + QString::number(i));
                list.CellValue(list.LastIndex(), 1, level + 1);
                list.Expanded(list.LastIndex(), true);
            }
        };
        list.AddFolder("x");
        list.CellValue(0, 1, 0);
        list.Expanded(0, true);
        // Every row's parent is the nearest row above with one less depth,
        // and its text extends the parent's text by one digit.
        for (int row = 1; row < list.ListCount(); ++row) {
            // Walk up past rows as deep or deeper than this one to reach the nearest row one level
            // up.
            int parent = row - 1;
            while (list.RowDepth(parent) >= list.RowDepth(row))
                --parent;
            QCOMPARE(list.RowDepth(parent), list.RowDepth(row) - 1);
            QCOMPARE(list.Cell(row, 0).chopped(1), list.Cell(parent, 0));
        }
        // Children appear in order 0, 1, 2 under each parent.
        // 47 single rows down to the first fan, then 3 + 9 + 27 + 81 + 243.
        QCOMPARE(list.ListCount(), 47 + 3 + 9 + 27 + 81 + 243);
        // The chain's rows add digit 0 and the last row takes child 2 at each of the five fanned
        // levels, so its text ends in "022222".
        QCOMPARE(list.Cell(list.ListCount() - 1, 0).right(6), QStringLiteral("022222"));
    }
};

QP_TEST_MAIN(TestListBox)
#include "tst_listbox.moc"
