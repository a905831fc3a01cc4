// Random sequences of the edits a note window makes (indents, unindents,
// drags, keyboard moves, inserts, deletions, checks, hiding completed items,
// opening and closing folders, a blank entry row with or without "AutoAdd"):
// after each, every item is still in the tree with a unique Index and the
// right parent, and the rows of the note's list and of its completed-items
// view describe the tree exactly, the Index lookup included.

#include "OutlineFixtures.h"
#include "TestEnvironment.h"

#include "platform/Failures.h"

#include <QRandomGenerator>
#include <set>

using namespace outlinetest;

namespace {

// One row in the form of outlinetest::rows: name, Index, level, position,
// then the check mark and the disclosure state.
QString rowLine(const ToDoNodeClass* n, int level, std::size_t position)
{
    // Writes the row format of outlinetest::rows from the tree itself, so the list's rows can be
    // checked against it.
    QString line = n->ThisItem->Name + '|' + QString::number(n->Index) + '|' + QString::number(level) + '|' +
        QString::number(position);
    // The mark for a completed item comes before the disclosure mark.
    if (n->ThisItem->Completed)
        line += " x";
    // Only a node that has children gets a disclosure mark: " v" when open, " >" when closed.
    if (!n->Children.empty())
        line += n->Expanded ? " v" : " >";
    return line;
}

// The rows a fill must give, in the form of outlinetest::rows.
void expectedRows(const NodeList& nodes, int level, bool hide, QStringList& out)
{
    // p counts every sibling, including skipped ones. Positions therefore match the list, which
    // counts hidden siblings as well.
    for (std::size_t p = 0; p < nodes.size(); ++p) {
        const ToDoNodeClass* n = nodes[p];
        // A hidden node is skipped together with its whole subtree.
        if (hide && GlobalModule::IsCompleted(n))
            continue;
        out << rowLine(n, level, p);
        // Rows for children appear only under an open folder.
        if (!n->Children.empty() && n->Expanded)
            expectedRows(n->Children, level + 1, hide, out);
    }
}

// The completed-items view of the same nodes.
void expectedCompletedRows(const NodeList& nodes, int level, QStringList& out)
{
    for (std::size_t p = 0; p < nodes.size(); ++p) {
        const ToDoNodeClass* n = nodes[p];
        // The completed-items view lists only nodes for which HasCompletedChildren holds, and
        // children are checked only inside open nodes.
        if (!GlobalModule::HasCompletedChildren(n))
            continue;
        out << rowLine(n, level, p);
        if (!n->Children.empty() && n->Expanded)
            expectedCompletedRows(n->Children, level + 1, out);
    }
}

}  // namespace

class TestOutlineFuzz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        outlinetest::freshPreferences();
        // Deletions during the run must never stop to wait on an alert.
        XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), false);
    }

    void randomEdits_data()
    {
        QTest::addColumn<quint32>("seed");
        // Each of the 100 seeds is its own data row, so a failing seed can be run again and gives
        // the same steps.
        for (quint32 s = 1; s <= 100; ++s)
            QTest::newRow(qPrintable(QString::number(s))) << s;
    }

    void randomEdits()
    {
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        WindowStandIn w;
        WindowStandIn view;
        // Both windows share one tree, so the completed-items view always shows the tree the edits
        // change.
        view.tree = w.tree;
        view.completedView = true;
        int nextName = 0;
        // Returns a value from 0 to n-1, or 0 when n is 0 or less.
        auto rnd = [&](int n) { return n <= 0 ? 0 : int(rng.bounded(quint32(n))); };
        // Starts from six open top-level items, n0 to n5, with Indexes 0 to 5.
        for (int i = 0; i < 6; ++i) {
            ToDoNodeClass* n = add(*w.tree, nullptr, QString("n%1").arg(nextName++), i, false, true);
            Q_UNUSED(n);
        }
        w.refresh();
        // Records each step as "op@row", plus ">drop" for drags, and is printed when a check
        // fails.
        QString log;
        for (int step = 0; step < 300; ++step) {
            const int count = w.list.ListCount();
            // The list can be empty when "AutoAdd" is off and the tree has no items; row is then
            // -1.
            const int row = count ? rnd(count) : -1;
            // real means the row holds an item and is not the blank entry row.
            const bool real = row >= 0 && !GlobalModule::IsBlankEntryRow(w.list, row);
            const qsizetype before = w.tree->CountNodes();
            qsizetype expectedCount = before;
            bool rebuild = true;
            // Picks one of 17 operations, 0 to 16.
            const int op = rnd(17);
            log += QString(" %1@%2").arg(op).arg(row);
            if (row >= 0)
                w.list.ListIndex(row);
            switch (op) {
            case 0:
                // Indents only a row whose item has an earlier sibling.
                if (real && GlobalModule::PositionOfRow(w.list, row) > 0)
                    GlobalModule::IndentNode(w.list, row, w.tree.get());
                break;
            case 1:
                // Unindents only a row below the top level.
                if (real && GlobalModule::LevelOfRow(w.list, row) > 1)
                    GlobalModule::UnindentNode(w.list, row, w.tree.get());
                break;
            case 2:
            case 3: {
                if (row < 0)
                    break;
                // drop runs from 0 to count. About one time in ten it is lowered by one, so a drop
                // at -1 is tried as well.
                const int drop = rnd(count + 1) - (rnd(10) == 0 ? 1 : 0);
                log += QString(">%1").arg(drop);
                GlobalModule::ReorderByDrag(w.list, drop, w.tree.get());
                break;
            }
            case 4:
                if (real)
                    GlobalModule::ReorderByDrag(w.list, GlobalModule::MoveIndex(w.list, w.tree.get()),
                                                w.tree.get());
                break;
            case 5:
                // Drags an item row onto the row above it.
                if (row > 0 && !GlobalModule::IsBlankEntryRow(w.list, row))
                    GlobalModule::ReorderByDrag(w.list, row - 1, w.tree.get());
                break;
            case 6:
                // On the blank row, only a plain insert is tried, and only when the top level
                // holds items.
                if (real || (row >= 0 && w.tree->TheList.size() > 0)) {
                    const bool sub = rnd(2), un = rnd(2);
                    if (real || (!sub && !un)) {
                        GlobalModule::InsertNewItem(w.list, row, w.tree.get(), sub, un);
                        // Each insert adds exactly one node.
                        ++expectedCount;
                    }
                }
                break;
            case 7:
                if (real) {
                    GlobalModule::InsertNewFirstSubItem(w.list, row, w.tree.get());
                    ++expectedCount;
                }
                break;
            case 8:
                GlobalModule::InsertNewTopItem(w.tree.get());
                ++expectedCount;
                break;
            case 9:
                GlobalModule::AddNewItemAtEnd(w.list, w.tree.get());
                ++expectedCount;
                break;
            case 10:
                // Deletes on only one step in three, so the tree keeps growing overall.
                if (real && rnd(3) == 0) {
                    ToDoNodeClass* node = w.list.RowNode(row);
                    // Counts the node and all its descendants with an explicit stack, since
                    // DeleteEntry removes the whole subtree.
                    int sub = 0;
                    std::vector<ToDoNodeClass*> st {node};
                    while (!st.empty()) {
                        auto* n = st.back();
                        st.pop_back();
                        ++sub;
                        st.insert(st.end(), n->Children.begin(), n->Children.end());
                    }
                    GlobalModule::DeleteEntry(w.list, row, w.tree.get());
                    expectedCount -= sub;
                }
                break;
            case 11:
            case 12:
                if (real) {
                    ToDoNodeClass* node = w.list.RowNode(row);
                    w.list.CellCheck(row, 0, !w.list.CellCheck(row, 0));
                    GlobalModule::UpdateItemCheckBox(w.list, row, w.tree.get());
                    // The list is rebuilt only when the checked item must now disappear. Otherwise
                    // it is left as the check left it, and the row checks below test that state.
                    rebuild = w.hideCompleted && GlobalModule::IsCompleted(node);
                }
                break;
            case 13: w.hideCompleted = !w.hideCompleted; break;
            case 14:
                // Opening or closing is done by the list alone, with no rebuild, so the list
                // itself must produce rows that match the tree.
                rebuild = false;
                if (real && w.list.RowIsFolder(row))
                    w.list.Expanded(row, !w.list.Expanded(row));
                break;
            case 15: XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), rnd(2)); break;
            case 16:
                // "Add Item" below the rows: a blank entry row whatever "AutoAdd" says.
                GlobalModule::AddBlankEntry(w.tree.get(), w.list, false);
                rebuild = false;
                break;
            }
            if (rebuild) {
                // Stores the selected node in w.current before the list is rebuilt.
                w.current = w.list.ListIndex() >= 0 ? w.list.RowNode(w.list.ListIndex()) : nullptr;
                w.refresh();
            }
            QVERIFY2(parentsConsistent(*w.tree), qPrintable(log));
            // Each step must leave exactly the expected number of nodes.
            QCOMPARE(w.tree->CountNodes(), expectedCount);
            std::set<qint32> indexes;
            w.tree->ForEachNode([&](const ToDoNodeClass* n, int) { indexes.insert(n->Index); });
            // The set holds each Index once, so its size equals the node count only if every Index
            // is unique.
            QCOMPARE(qsizetype(indexes.size()), expectedCount);
            QStringList want;
            expectedRows(w.tree->TheList, 1, w.hideCompleted, want);
            QStringList got = rows(w.list);
            // The expected rows never include the blank entry row, which is present only after
            // some steps.
            if (!got.isEmpty() && got.last() == QStringLiteral("|NEW||"))
                got.removeLast();
            QVERIFY2(got == want, qPrintable(log + "\n got " + got.join(';') + "\nwant " + want.join(';')));
            for (int r = 0; r < w.list.ListCount(); ++r) {
                if (GlobalModule::IsBlankEntryRow(w.list, r))
                    continue;
                // For each item row, the Index lookup must lead back to the same row, and the
                // tagged node must carry the Index that is shown.
                QCOMPARE(w.list.RowOfIndex(w.list.CellValue(r, 1)), r);
                QCOMPARE(w.list.RowNode(r)->Index, w.list.CellValue(r, 1));
            }
            // The completed-items view is refilled from the shared tree at each step and must
            // match a walk of that tree.
            GlobalModule::PutCompletedDataInList(view.list, w.tree.get());
            QStringList wantCompleted;
            expectedCompletedRows(w.tree->TheList, 1, wantCompleted);
            QCOMPARE(rows(view.list), wantCompleted);
        }
        // Case 15 may have left "AutoAdd" off, so it is turned back on for the next seed.
        XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), true);
    }
};

QP_TEST_MAIN(TestOutlineFuzz)
#include "tst_outlinefuzz.moc"
