// The list box's item model: Qt's model checker over sessions of random
// edits (a plain list with folders, and a to-do list edited by the list
// engine), what each row says of itself, how views hear of a rebuild, and the
// key index and the empty-name count that spare the list engine its scans.

#include "TestEnvironment.h"

#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/ListBox.h"
#include "platform/ListBoxModel.h"
#include "platform/ListBoxView.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <functional>

using platform::ListBox;
using platform::ListBoxModel;

namespace {

// Every row of the model says what the list holds, and the view shows the
// list's selected row.
void expectModelFollowsList(ListBox& list, const platform::ListBoxView& view)
{
    ListBoxModel& model = list.Model();
    QCOMPARE(model.rowCount(), list.ListCount());
    for (int row = 0; row < list.ListCount(); ++row) {
        const QModelIndex index = model.index(row);
        QCOMPARE(index.data(Qt::EditRole).toString(), list.Cell(row, 0));
        QCOMPARE(index.data(ListBoxModel::LevelRole).toInt(), list.RowDepth(row) + 1);
        QCOMPARE(index.data(ListBoxModel::FolderRole).toBool(), list.RowIsFolder(row));
        QCOMPARE(index.data(ListBoxModel::ExpandedRole).toBool(), list.Expanded(row));
    }
    const QModelIndexList selected = view.selectionModel()->selectedIndexes();
    if (list.ListIndex() == -1) {
        QVERIFY(selected.isEmpty());
    } else {
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), list.ListIndex());
    }
}

// The rows that hold `key` in column 1, by looking.
int firstRowHolding(const ListBox& list, qint64 key)
{
    for (int row = 0; row < list.ListCount(); ++row) {
        const QString text = list.Cell(row, 1);
        bool ok = false;
        if (text.toLongLong(&ok) == key && ok && list.KeyColumn() == 1)
            return row;
    }
    return -1;
}

bool anyEmptyName(const ListBox& list)
{
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.Cell(row, 0).isEmpty())
            return true;
    }
    return false;
}

}  // namespace

class TestListBoxModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), false);
    }

    // Rows added, removed, opened, closed, changed, selected and edited at
    // random, alone and inside rebuilds: Qt's checker finds every signal in
    // order, the view follows, and the key index and the empty-name count
    // agree with a look through the rows.
    void randomSessionOfAPlainList()
    {
        ListBox list(3);
        list.KeyColumn(1);
        list.ColumnType(0, ListBox::TypeCheckBox);
        list.ColumnWidths(QStringLiteral(",0,0"));
        QAbstractItemModelTester tester(&list.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        platform::ListBoxView view(list);
        view.resize(200, 300);
        view.show();

        QRandomGenerator random(20260314);
        int serial = 0;
        const auto name = [&] {
            return random.bounded(8) == 0 ? QString() : QStringLiteral("r%1").arg(serial++);
        };
        const auto key = [&]() -> qint64 {
            switch (random.bounded(6)) {
            case 0: return -5;               // no direct place
            case 1: return qint64(1) << 40;  // larger than 32 bits
            default: return random.bounded(30);
            }
        };
        list.ExpandRow = [&](int) {
            const int children = random.bounded(4);
            for (int i = 0; i < children; ++i) {
                if (random.bounded(3) == 0)
                    list.AddFolder(name());
                else
                    list.AddRow(name());
                list.CellValue(list.LastIndex(), 1, key());
            }
        };
        const auto anyRow = [&] { return random.bounded(list.ListCount()); };
        const std::function<void()> step = [&] {
            const int count = list.ListCount();
            switch (random.bounded(count ? 13 : 2)) {
            case 0:
                list.AddRow(name());
                list.CellValue(list.LastIndex(), 1, key());
                break;
            case 1:
                list.AddFolder(name());
                list.CellValue(list.LastIndex(), 1, key());
                break;
            case 2: list.InsertRow(random.bounded(count + 1), name()); break;
            case 3: list.RemoveRow(anyRow()); break;
            case 4: {
                const int row = anyRow();
                list.Expanded(row, !list.Expanded(row));
                break;
            }
            case 5: list.CellValue(anyRow(), 1, key()); break;
            case 6: list.Cell(anyRow(), random.bounded(2) ? 0 : 1, name()); break;
            case 7: list.CellCheck(anyRow(), 0, random.bounded(2)); break;
            case 8: list.ListIndex(random.bounded(count + 1) - 1); break;
            case 9:
                if (list.IsEditing() && random.bounded(2))
                    list.ActiveCell()->UserEdited(name(), 0, 0);
                else
                    list.EditCell(anyRow(), 0);
                break;
            case 10:
                if (random.bounded(2))
                    list.EndEdit();
                else
                    list.CancelEdit();
                break;
            case 11: {
                // A rebuild: everything goes, some rows come back.
                const ListBox::RebuildScope rebuild(list);
                list.DeleteAllRows();
                for (int i = random.bounded(12); i > 0; --i)
                    step();
                break;
            }
            case 12: list.DeleteAllRows(); break;
            }
        };
        for (int i = 0; i < 1500; ++i) {
            step();
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after step %1").arg(i)));
            if (i % 10 == 0) {
                expectModelFollowsList(list, view);
                for (qint64 k : {qint64(-5), qint64(1) << 40, qint64(0), qint64(3), qint64(17), qint64(29)})
                    QCOMPARE(list.RowOfKey(k), firstRowHolding(list, k));
                QCOMPARE(list.AnyRowWithEmptyText(), anyEmptyName(list));
            }
        }
    }

    // A to-do list edited by the list engine as the note window edits it:
    // every edit followed by the rebuild, the blank entry row and the
    // re-selection of the current item.
    void randomSessionOfAToDoList()
    {
        auto tree = std::make_shared<ToDoListClass>();
        tree->Constructor();
        DoubleClickLB list;
        list.ColumnType(0, ListBox::TypeCheckBox);
        list.ColumnWidths(QStringLiteral(",0,0,0"));
        ToDoNodeClass* current = nullptr;
        list.ExpandRow = [&](int row) {
            GlobalModule::PutDataFromExpandedRow(list, row, tree.get(), false);
            GlobalModule::HighlightSelectedNote(list, current);
        };
        list.CollapseRow = [&](int row) { GlobalModule::UnExpandData(list, row, tree.get()); };
        QAbstractItemModelTester tester(&list.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        platform::ListBoxView view(list);
        view.resize(200, 300);
        view.show();
        const auto refresh = [&] {
            const ListBox::RebuildScope rebuild(list);
            GlobalModule::PutDataListInListBox(list, tree.get(), false);
            GlobalModule::AddBlankEntry(tree.get(), list, false);
        };
        GlobalModule::InsertNewTopItem(tree.get());
        refresh();

        QRandomGenerator random(4711);
        for (int i = 0; i < 600; ++i) {
            const int items = list.ListCount() - 1;  // the last row is the blank entry row
            const int row = items > 0 ? random.bounded(items) : -1;
            switch (row < 0 ? 0 : random.bounded(9)) {
            case 0: GlobalModule::InsertNewTopItem(tree.get()); break;
            case 1:
                GlobalModule::InsertNewItem(list, row, tree.get(), random.bounded(2), random.bounded(2));
                break;
            case 2: GlobalModule::DeleteEntry(list, row, tree.get()); break;
            case 3:
                if (GlobalModule::PositionOfRow(list, row) > 0)
                    GlobalModule::IndentNode(list, row, tree.get());
                break;
            case 4:
                if (GlobalModule::LevelOfRow(list, row) > 1)
                    GlobalModule::UnindentNode(list, row, tree.get());
                break;
            case 5:
                list.ListIndex(row);
                GlobalModule::ReorderByDrag(list, random.bounded(list.ListCount()), tree.get());
                break;
            case 6:
                if (list.RowIsFolder(row))
                    list.Expanded(row, !list.Expanded(row));
                continue;  // no rebuild: the list changes itself
            case 7:
                list.UserToggledCheck(row, 0);
                GlobalModule::UpdateItemCheckBox(list, row, tree.get());
                continue;
            case 8:
                list.ListIndex(row);
                current = list.RowNode(row);
                continue;
            }
            if (current && !tree->Contains(current))
                current = nullptr;
            list.ListIndex(-1);
            refresh();
            GlobalModule::HighlightSelectedNote(list, current);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after edit %1").arg(i)));
            expectModelFollowsList(list, view);
            // The current item's row is selected again whenever it is shown.
            if (current) {
                const int shown = list.RowOfIndex(current->Index);
                QCOMPARE(list.ListIndex(), shown);
                if (shown >= 0)
                    QCOMPARE(list.RowNode(shown), current);
            }
        }
    }

    // What a row says of itself: its name, its check box and, for assistive
    // technology, "checked, level 2" and whether its folder is open.
    void rowsSayWhatTheyAre()
    {
        ListBox list(2);
        list.ColumnType(0, ListBox::TypeCheckBox);
        list.ColumnWidths(QStringLiteral(",0"));
        list.ExpandRow = [&](int) {
            list.AddRow(QStringLiteral("Buy milk"));
            list.CellCheck(list.LastIndex(), 0, true);
        };
        list.AddFolder(QStringLiteral("Groceries"));
        list.Cell(0, 1, QStringLiteral("hidden"));
        ListBoxModel& model = list.Model();
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Groceries"));
        QCOMPARE(model.index(0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("not checked, level 1, collapsed"));
        QCOMPARE(model.index(0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(model.flags(model.index(0)) & Qt::ItemIsUserCheckable);
        list.Expanded(0, true);
        QCOMPARE(model.index(0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("not checked, level 1, expanded"));
        QCOMPARE(model.index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Buy milk"));
        QCOMPARE(model.index(1).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("checked, level 2"));
        QCOMPARE(model.index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // Setting the check state is the user's toggle: the owner hears of it.
        QList<int> actions;
        list.CellAction = [&](int row, int column) { actions << row << column; };
        QVERIFY(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!list.CellCheck(1, 0));
        QCOMPARE(actions, (QList<int> {1, 0}));
        QVERIFY(!model.setData(model.index(1), QStringLiteral("x"), Qt::EditRole));

        // A list without check boxes or folders says only its texts.
        ListBox plain(2);
        plain.Hierarchical(false);
        plain.ColumnWidths(QStringLiteral("25%"));
        plain.AddRow(QString());
        plain.Cell(0, 1, QStringLiteral("Sky blue"));
        QCOMPARE(plain.Model().index(0).data().toString(), QStringLiteral("Sky blue"));
        QVERIFY(!plain.Model().index(0).data(Qt::CheckStateRole).isValid());
        QCOMPARE(plain.Model().index(0).data(Qt::AccessibleDescriptionRole).toString(), QString());
    }

    // A rebuild reaches the views as one reset; a single change as its own signal.
    void aRebuildIsOneReset()
    {
        auto tree = std::make_shared<ToDoListClass>();
        tree->Constructor();
        for (int i = 0; i < 50; ++i) {
            ToDoNodeClass* node = tree->NewNode();
            node->Index = i;
            node->ThisItem->Name = QStringLiteral("Item %1").arg(i);
            node->Expanded = true;
            (i % 5 ? tree->TheList.back()->Children : tree->TheList).push_back(node);
            node->MyParent = i % 5 ? tree->TheList.back() : nullptr;
        }
        DoubleClickLB list;
        list.ExpandRow = [&](int row) { GlobalModule::PutDataFromExpandedRow(list, row, tree.get(), false); };
        list.CollapseRow = [&](int row) { GlobalModule::UnExpandData(list, row, tree.get()); };
        ListBoxModel& model = list.Model();
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy selections(&model, &ListBoxModel::listIndexChanged);
        list.ListIndex(-1);
        GlobalModule::PutDataListInListBox(list, tree.get(), false);
        QCOMPARE(list.ListCount(), 50);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(inserts.size(), 0);
        list.Expanded(0, false);
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals.first().at(1).toInt(), 1);
        QCOMPARE(removals.first().at(2).toInt(), 4);
        list.Expanded(0, true);
        QCOMPARE(inserts.size(), 4);
        // The selection made during a rebuild is told once, after the reset.
        ToDoNodeClass* twelve = tree->FindByIndex(12);
        list.ExpandRow = [&](int row) {
            GlobalModule::PutDataFromExpandedRow(list, row, tree.get(), false);
            GlobalModule::HighlightSelectedNote(list, twelve);
        };
        GlobalModule::PutDataListInListBox(list, tree.get(), false);
        QCOMPARE(resets.size(), 2);
        QCOMPARE(selections.size(), 1);
        QCOMPARE(selections.first().first().toInt(), 12);
        QCOMPARE(list.RowNode(12), twelve);
    }
};

QP_TEST_MAIN(TestListBoxModel)
#include "tst_listboxmodel.moc"
