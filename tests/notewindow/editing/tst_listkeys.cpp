// The list's keys in every kind of note window, as tables: a note, a selected
// row and a key with its modifiers give the handler's answer, the tree, the
// rows, the selection, the cell editor and the modified mark.

#include "TestEnvironment.h"

#include "EditingFixtures.h"
#include "ScriptedDialogs.h"

#include "platform/Keys.h"
#include "platform/ListBoxView.h"

using namespace editingtest;
using namespace platform::KeyCode;

class TestListKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpEditingTests(); }

    void init() { ResetEditingPreferences(); }

    void keys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("mods");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("wantTree");
        QTest::addColumn<QString>("wantRows");
        QTest::addColumn<int>("wantSelected");
        QTest::addColumn<QString>("wantEditor");
        QTest::addColumn<bool>("wantModified");

        const QString t = QStringLiteral("A,+B(B1,B2),C");
        const QString rows = QStringLiteral("A|B|.B1|.B2|C|NEW");
        struct Row {
            const char* name;
            QString tree;
            bool autoAdd;
            bool hide;
            int selected;
            int key;
            const char* mods;
            bool result;
            QString wantTree;
            QString wantRows;
            int wantSelected;
            const char* wantEditor;
            bool wantModified;
        };
        const Row table[] = {
            // Tab
            {"Tab goes to the note field", t, true, false, 1, Tab, "", true, t, rows, 1, "-", false},
            {"Shift+Tab too", t, true, false, 1, Tab, "S", true, t, rows, 1, "-", false},
            // new items
            {"new top item without a selection", t, true, false, -1, Return, "SOC", true,
             "**New**,A,+B(B1,B2),C", "**New**|A|B|.B1|.B2|C|NEW", -1, "0:**New**", true},
            {"new top item in an empty note", "", true, false, -1, Return, "SOC", true, "**New**",
             "**New**|NEW", -1, "0:**New**", true},
            {"new top item, AutoAdd off", "", false, false, -1, Return, "SOC", true, "**New**", "**New**", -1,
             "0:**New**", true},
            {"unindented item from the second level", t, true, false, 2, Return, "SO", true,
             "A,+B(B1,B2),**New**,C", "A|B|.B1|.B2|**New**|C|NEW", 2, "4:**New**", true},
            {"unindented item from the top level", t, true, false, 0, Return, "SO", true,
             "A,**New**,+B(B1,B2),C", "A|**New**|B|.B1|.B2|C|NEW", 0, "1:**New**", true},
            {"item after the selected one", t, true, false, 2, Return, "S", true, "A,+B(B1,**New**,B2),C",
             "A|B|.B1|.**New**|.B2|C|NEW", 2, "3:**New**", true},
            {"Shift+Command+Return adds after", t, true, false, 4, Return, "SC", true,
             "A,+B(B1,B2),C,**New**", "A|B|.B1|.B2|C|**New**|NEW", -1, "5:**New**", true},
            {"first sub-item", t, true, false, 1, Return, "OC", true, "A,+B(**New**,B1,B2),C",
             "A|B|.**New**|.B1|.B2|C|NEW", 1, "2:**New**", true},
            {"last sub-item", t, true, false, 0, Return, "O", true, "+A(**New**),+B(B1,B2),C",
             "A|.**New**|B|.B1|.B2|C|NEW", 0, "1:**New**", true},
            {"last sub-item, AutoAdd off", "A,B", false, false, 1, Return, "O", true, "A,+B(**New**)",
             "A|B|.**New**", 1, "2:**New**", true},
            {"Shift+Return without a selection", t, true, false, -1, Return, "S", true, t, rows, -1, "-",
             false},
            {"Shift+Return on the blank entry row", t, true, false, 5, Return, "S", true, t, rows, 5, "-",
             false},
            {"Option+Return on the blank entry row", t, true, false, 5, Return, "O", true, t, rows, 5, "-",
             false},
            {"Shift+Option+Return without a selection", t, true, false, -1, Return, "SO", true, t, rows, -1,
             "-", false},
            {"Option+Command+Return on the blank entry row", t, true, false, 5, Return, "OC", true, t, rows,
             5, "-", false},
            // Return opens the name
            {"Return opens the selected name", t, true, false, 4, Return, "", true, t, rows, 4, "4:C", false},
            {"Command+Return opens it too", t, true, false, 0, Return, "C", true, t, rows, 0, "0:A", false},
            {"Control+Return acts as Return", t, true, false, 0, Return, "K", true, t, rows, 0, "0:A", false},
            {"Return opens the blank entry row", t, true, false, 5, Return, "", true, t, rows, 5,
             "5:", false},
            {"Return without a selection", t, true, false, -1, Return, "", false, t, rows, -1, "-", false},
            {"Enter is not Return", t, true, false, 4, Enter, "", false, t, rows, 4, "-", false},
            // delete
            {"Delete the last item above the blank entry row", t, true, false, 4, Delete, "", true,
             "A,+B(B1,B2)", "A|B|.B1|.B2|NEW", 3, "-", true},
            {"Backspace the first item", t, true, false, 0, Backspace, "", true, "+B(B1,B2),C",
             "B|.B1|.B2|C|NEW", 0, "-", true},
            {"Delete an expanded item with its rows", t, true, false, 1, Delete, "C", true, "A,C", "A|C|NEW",
             1, "-", true},
            {"Delete the only item", "A", true, false, 0, Delete, "", true, "", "NEW", -1, "-", true},
            {"Delete next-to-last, AutoAdd off", "A,B,C", false, false, 1, Delete, "", true, "A,C", "A|C", 0,
             "-", true},
            {"Delete leaving one row, AutoAdd off", "A,B", false, false, 0, Delete, "", true, "B", "B", -1,
             "-", true},
            {"Delete on the blank entry row", t, true, false, 5, Delete, "", false, t, rows, 5, "-", false},
            {"Backspace without a selection", t, true, false, -1, Backspace, "", false, t, rows, -1, "-",
             false},
            // indent and unindent
            {"indent under the previous sibling", t, true, false, 3, Right, "O", true, "A,+B(+B1(B2)),C",
             "A|B|.B1|..B2|C|NEW", 3, "-", true},
            {"indent a top-level item", t, true, false, 4, Right, "OC", true, "A,+B(B1,B2,C)",
             "A|B|.B1|.B2|.C|NEW", 4, "-", true},
            {"indent the first sibling", t, true, false, 2, Right, "O", false, t, rows, 2, "-", false},
            {"indent the first row", t, true, false, 0, Right, "O", false, t, rows, 0, "-", false},
            {"indent the blank entry row", t, true, false, 5, Right, "O", false, t, rows, 5, "-", false},
            {"indent without a selection", t, true, false, -1, Right, "O", false, t, rows, -1, "-", false},
            {"unindent a second-level item", t, true, false, 2, Left, "O", true, "A,+B(B2),B1,C",
             "A|B|.B2|B1|C|NEW", 3, "-", true},
            {"unindent a third-level item", "+A(+A1(A11))", true, false, 2, Left, "O", true, "+A(+A1,A11)",
             "A|.A1|.A11|NEW", 2, "-", true},
            {"unindent a top-level item", t, true, false, 0, Left, "O", false, t, rows, 0, "-", false},
            {"unindent the blank entry row", t, true, false, 5, Left, "O", false, t, rows, 5, "-", false},
            // moves
            {"move up", "A,B,C", true, false, 2, Up, "O", true, "A,C,B", "A|C|B|NEW", 1, "-", true},
            {"move up with Shift too", "A,B,C", true, false, 1, Up, "OS", true, "B,A,C", "B|A|C|NEW", 0, "-",
             true},
            {"move up the first row", "A,B,C", true, false, 0, Up, "O", true, "A,B,C", "A|B|C|NEW", 0, "-",
             false},
            {"move up the blank entry row", "A,B", true, false, 2, Up, "O", true, "A,B", "A|B|NEW", 2, "-",
             false},
            {"move down", "A,B,C", true, false, 0, Down, "O", true, "B,A,C", "B|A|C|NEW", 1, "-", true},
            {"move down onto the blank entry row", "A,B", true, false, 1, Down, "O", true, "A,B", "A|B|NEW",
             1, "-", false},
            {"move down without a selection", "A,B", true, false, -1, Down, "O", true, "A,B", "A|B|NEW", -1,
             "-", false},
            // expand and collapse
            {"expand", "A,B(B1)", true, false, 1, Right, "C", true, "A,+B(B1)", "A|B|.B1|NEW", 1, "-", false},
            {"expand an expanded row", t, true, false, 1, Right, "C", true, t, rows, 1, "-", false},
            {"expand a row without sub-items", "A,B", true, false, 0, Right, "C", true, "A,B", "A|B|NEW", 0,
             "-", false},
            {"collapse", t, true, false, 1, Left, "C", true, "A,B(B1,B2),C", "A|B|C|NEW", 1, "-", false},
            {"collapse a collapsed row", "A,B(B1)", true, false, 1, Left, "C", true, "A,B(B1)", "A|B|NEW", 1,
             "-", false},
            {"expand the blank entry row", t, true, false, 5, Right, "C", false, t, rows, 5, "-", false},
            {"collapse without a selection", t, true, false, -1, Left, "C", false, t, rows, -1, "-", false},
            // check
            {"Space checks", t, true, false, 0, Space, "", true, "A!,+B(B1,B2),C", "A*|B|.B1|.B2|C|NEW", 0,
             "-", true},
            {"Space unchecks", "A!,B", true, false, 0, Space, "", true, "A,B", "A|B|NEW", 0, "-", true},
            {"Option+Space checks", "A,B", true, false, 1, Space, "O", true, "A,B!", "A|B*|NEW", 1, "-",
             true},
            {"Control+Space checks", "A,B", true, false, 1, Space, "K", true, "A,B!", "A|B*|NEW", 1, "-",
             true},
            {"Command+Space is left alone", "A,B", true, false, 1, Space, "C", false, "A,B", "A|B|NEW", 1,
             "-", false},
            {"Space on the blank entry row", "A,B", true, false, 2, Space, "", false, "A,B", "A|B|NEW", 2,
             "-", false},
            {"checking hides the last item, the blank entry row is selected", "A,B", true, true, 1, Space, "",
             true, "A,B!", "A|NEW", 1, "-", true},
            {"checking hides the first item", "A,B", true, true, 0, Space, "", true, "A!,B", "B|NEW", 0, "-",
             true},
            {"checking hides the only row left, AutoAdd off", "A,B", false, true, 1, Space, "", true, "A,B!",
             "A", 0, "-", true},
            {"checking keeps an item with open sub-items", "+A(A1),B", true, true, 0, Space, "", true,
             "+A!(A1),B", "A*|.A1|B|NEW", 0, "-", true},
            // other keys
            {"plain Down is the list's own", t, true, false, 1, Down, "", false, t, rows, 1, "-", false},
            {"a letter", t, true, false, 1, 'x', "", false, t, rows, 1, "-", false},
        };
        for (const QString& kind : Kinds()) {
            for (const Row& r : table) {
                QTest::addRow("%s: %s", qPrintable(kind), r.name)
                    << kind << r.tree << r.autoAdd << r.hide << r.selected << r.key
                    << QString::fromLatin1(r.mods) << r.result << r.wantTree << r.wantRows << r.wantSelected
                    << QString::fromLatin1(r.wantEditor) << r.wantModified;
            }
        }
    }

    void keys()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        QFETCH(bool, autoAdd);
        QFETCH(bool, hide);
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(QString, mods);
        QFETCH(bool, result);
        QFETCH(QString, wantTree);
        QFETCH(QString, wantRows);
        QFETCH(int, wantSelected);
        QFETCH(QString, wantEditor);
        QFETCH(bool, wantModified);

        SetAutoAdd(autoAdd);
        auto [w, note, list] = OpenNote(kind, tree, hide);
        list.ListIndex(selected);

        bool answer = false;
        {
            platform::KeyboardScope held(Mods(mods));
            answer = w->handlers().ToDoLB_KeyDown(*w, platform::keyOf(char16_t(key)));
        }
        QCOMPARE(answer, result);
        QCOMPARE(TreeText(*w->ThisList), wantTree);
        QCOMPARE(RowsText(list), wantRows);
        QCOMPARE(list.ListIndex(), wantSelected);
        QCOMPARE(EditorText(list), wantEditor);
        if (list.ActiveCell())
            QCOMPARE(EditorSelection(list), list.ActiveCell()->Text());
        QCOMPARE(w->Modified(), wantModified);
        QVERIFY(!w->OpeningFromFile);
    }

    // Deleting the current item leaves no trace of it in the note field.
    void deletingTheOnlyItemEmptiesAndDisablesTheNoteField()
    {
        for (const QString& kind : Kinds()) {
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A"));
            tree->TheList[0]->ThisItem->Note = QStringLiteral("alpha");
            w->ToDoLB()->ListIndex(0);
            QCOMPARE(w->NoteEF()->Text(), QStringLiteral("alpha"));
            QVERIFY(w->handlers().ToDoLB_KeyDown(*w, platform::keyOf(Delete)));
            QCOMPARE(w->CurrentNodePointer, nullptr);
            QCOMPARE(w->NoteEF()->Text(), QString());
            QVERIFY(!w->NoteEF()->isEnabled());
        }
    }

    // A note that has just opened has no current item: its note field
    // takes no typing, which would belong to no item, until a row is chosen.
    void noteFieldWaitsForACurrentItem()
    {
        for (const QString& kind : Kinds()) {
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A"));
            QCOMPARE(w->CurrentNodePointer, nullptr);
            QVERIFY(!w->NoteEF()->isEnabled());
            QVERIFY(w->handlers().ToDoLB_KeyDown(*w, platform::keyOf(Tab)));
            QVERIFY(!w->NoteEF()->isEnabled());
            list.ListIndex(0);
            QVERIFY(w->NoteEF()->isEnabled());
            w->NoteEF()->SetText(QStringLiteral("alpha"));
            QCOMPARE(tree->TheList[0]->ThisItem->Note, QStringLiteral("alpha"));
        }
    }

    void deletingSelectsTheNextItemAndShowsItsNote()
    {
        auto [w, tree, list] = OpenNote(NoteWindowClass::NormalWindow, QStringLiteral("A,B"));
        tree->TheList[1]->ThisItem->Note = QStringLiteral("beta");
        w->ToDoLB()->ListIndex(0);
        QVERIFY(w->handlers().ToDoLB_KeyDown(*w, platform::keyOf(Backspace)));
        QCOMPARE(w->CurrentNodePointer, tree->TheList[0]);
        QCOMPARE(w->NoteEF()->Text(), QStringLiteral("beta"));
        QVERIFY(w->NoteEF()->isEnabled());
    }

    void cancelledDeleteChangesNothing()
    {
        SetPromptOnDelete(true);
        qptest::ScopedScriptedDialogs dialogs;
        dialogs->alertAnswers.enqueue(platform::AlertAnswer::Cancel);
        auto [w, note, list] = OpenNote(NoteWindowClass::ColorWindow, QStringLiteral("A,B"));
        auto drawer = AttachCountingDrawer(*w);
        w->ToDoLB()->ListIndex(0);
        QVERIFY(w->handlers().ToDoLB_KeyDown(*w, platform::keyOf(Delete)));
        QCOMPARE(dialogs->alerts.size(), 1);
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("A,B"));
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("A|B|NEW"));
        QVERIFY(!w->Modified());
        QCOMPARE(drawer->refills, 1);  // the drawer is filled again all the same
    }

    void tabGivesTheNoteFieldTheFocus()
    {
        auto [w, note, list] = ShowWindow(NoteWindowClass::NormalWindow, QStringLiteral("A,B"));
        QVERIFY(QTest::qWaitForWindowActive(&w->window()));
        w->ToDoLB()->ListIndex(0);
        w->ToDoLBView()->setFocus();
        QVERIFY(w->handlers().ToDoLB_KeyDown(*w, platform::keyOf(Tab)));
        QCOMPARE(QApplication::focusWidget(), w->NoteEF());
    }
};

QP_TEST_MAIN(TestListKeys)
#include "tst_listkeys.moc"
