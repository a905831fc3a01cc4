// The contextual menu of the to-do list in every kind of note window, as a
// table: where the press went and what was chosen give the menu's entries,
// the row it acts on, and the note, rows, editor and modified mark after the
// chosen action.

#include "TestEnvironment.h"

#include "EditingFixtures.h"
#include "ScriptedDialogs.h"

#include "app/QtDialogs.h"
#include "app/TextPromptW.h"
#include "notewindow/frame/LBContextualMenu.h"
#include "platform/Controls.h"
#include "platform/Mouse.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

using namespace editingtest;

// Tests of the list's contextual menu. Each test replaces the interactive menu with a Chooser
// function, which records the entries offered and returns the entry to choose.
class TestContextMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpEditingTests(); }

    void init() { ResetEditingPreferences(); }

    // Builds one data row for each pair of a window kind and a table entry. Each row gives the
    // setup, how the press is made, and what to choose.
    void menu_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<int>("selected");
        // "row N" presses on row N. "below Y" presses in the list at height Y. "background"
        // presses on the window outside the list.
        QTest::addColumn<QString>("press");  // "row N", "below Y", "background"
        QTest::addColumn<bool>("contextual");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("wantEntries");
        QTest::addColumn<int>("wantRow");
        QTest::addColumn<QString>("wantTree");
        QTest::addColumn<QString>("wantRows");
        QTest::addColumn<int>("wantSelected");
        QTest::addColumn<QString>("wantEditor");
        QTest::addColumn<bool>("wantModified");

        const QString t = QStringLiteral("A,+B(B1,B2),C");
        const QString rows = QStringLiteral("A|B|.B1|.B2|C|NEW");
        // This is the item row's menu in order, with "-" as the separator entry.
        const QString full =
            QStringLiteral("Add Item|Add Sub-Item|Add Unindented Item|Delete|-|Set Note Title");
        // This menu is offered where no item is under the press: below the rows, on the window
        // background, and in an empty list.
        const QString shortMenu = QStringLiteral("Add Item|-|Set Note Title");
        // Must equal the initial text of entries in menu(). Otherwise a test where no menu opens
        // would never match.
        const QString none = QStringLiteral("<not opened>");
        struct Row {
            const char* name;
            QString tree;
            bool autoAdd;
            int selected;
            const char* press;
            bool contextual;
            const char* choice;
            bool result;
            QString wantEntries;
            int wantRow;
            QString wantTree;
            QString wantRows;
            int wantSelected;
            const char* wantEditor;
            bool wantModified;
        };
        // The press at row*20+5 in menu() puts the rows 20 pixels apart. With the six rows of t, y
        // 120 still counts as the last row's edge and opens nothing, while y 121 is below the
        // rows. With AutoAdd off there are five rows, so y 101 is below them. Choice texts are
        // matched regardless of case, as "add item" shows. An empty choice closes the menu without
        // acting. When deleting B1 while B2 is selected, B2 moves from row 3 to row 2 and stays
        // selected.
        const Row table[] = {
            // which menu opens
            {"item row: full menu", t, true, 3, "row 4", true, "", true, full, 4, t, rows, 3, "-", false},
            {"blank entry row: title only", t, true, -1, "row 5", true, "", true, "Set Note Title", -1, t,
             rows, -1, "-", false},
            {"plain click on a row", t, true, -1, "row 2", false, "", false, none, -1, t, rows, -1, "-",
             false},
            {"below the rows, on the last row's edge", t, true, -1, "below 120", true, "", false, none, -1, t,
             rows, -1, "-", false},
            {"below the rows", t, true, -1, "below 121", true, "", true, shortMenu, -1, t, rows, -1, "-",
             false},
            {"plain click below the rows", t, true, -1, "below 200", false, "", false, none, -1, t, rows, -1,
             "-", false},
            {"empty list", "", false, -1, "below 1", true, "", true, shortMenu, -1, "", "", -1, "-", false},
            {"window background", t, true, -1, "background", true, "", true, shortMenu, -1, t, rows, -1, "-",
             false},
            {"plain click on the background", t, true, -1, "background", false, "", false, none, -1, t, rows,
             -1, "-", false},
            // Add Item
            {"Add Item below the rows opens the blank entry row", t, true, -1, "below 121", true, "Add Item",
             true, shortMenu, -1, t, rows, -1, "5:", true},
            {"Add Item below the rows adds it even with AutoAdd off", t, false, -1, "below 101", true,
             "Add Item", true, shortMenu, -1, t, "A|B|.B1|.B2|C|NEW", -1, "5:", true},
            {"Add Item in an empty list", "", false, -1, "below 1", true, "Add Item", true, shortMenu, -1, "",
             "NEW", -1, "0:", true},
            {"Add Item on a row", t, true, -1, "row 0", true, "Add Item", true, full, 0,
             "A,**New**,+B(B1,B2),C", "A|**New**|B|.B1|.B2|C", -1, "1:**New**", true},
            {"Add Item on a row with sub-items", t, true, -1, "row 1", true, "add item", true, full, 1,
             "A,+B(B1,B2),**New**,C", "A|B|.B1|.B2|**New**|C", -1, "4:**New**", true},
            // Add Sub-Item
            {"Add Sub-Item goes under the clicked row", t, true, 1, "row 2", true, "Add Sub-Item", true, full,
             2, "A,+B(+B1(**New**),B2),C", "A|B|.B1|..**New**|.B2|C", 1, "3:**New**", true},
            // Add Unindented Item
            {"Add Unindented Item from the second level", t, true, -1, "row 2", true, "Add Unindented Item",
             true, full, 2, "A,+B(B1,B2),**New**,C", "A|B|.B1|.B2|**New**|C|NEW", -1, "4:**New**", true},
            {"Add Unindented Item from the top level", t, true, -1, "row 0", true, "Add Unindented Item",
             true, full, 0, "A,**New**,+B(B1,B2),C", "A|**New**|B|.B1|.B2|C|NEW", -1, "1:**New**", true},
            {"Add Unindented Item, AutoAdd off", "A,+B(B1)", false, -1, "row 2", true, "Add Unindented Item",
             true, full, 2, "A,+B(B1),**New**", "A|B|.B1|**New**", -1, "3:**New**", true},
            // Delete
            {"Delete the current item", t, true, 4, "row 4", true, "Delete", true, full, 4, "A,+B(B1,B2)",
             "A|B|.B1|.B2|NEW", -1, "-", true},
            {"Delete another item while a sub-item is current", t, true, 3, "row 2", true, "Delete", true,
             full, 2, "A,+B(B2),C", "A|B|.B2|C|NEW", 2, "-", true},
            {"Delete, AutoAdd off", "A,B", false, -1, "row 0", true, "Delete", true, full, 0, "B", "B", -1,
             "-", true},
            // separators and unknown texts do nothing
            {"the separator", t, true, -1, "row 0", true, "-", true, full, 0, t, rows, -1, "-", false},
        };
        for (const QString& kind : Kinds()) {
            for (const Row& r : table) {
                QTest::addRow("%s: %s", qPrintable(kind), r.name)
                    << kind << r.tree << r.autoAdd << r.selected << QString::fromLatin1(r.press)
                    << r.contextual << QString::fromLatin1(r.choice) << r.result << r.wantEntries << r.wantRow
                    << r.wantTree << r.wantRows << r.wantSelected << QString::fromLatin1(r.wantEditor)
                    << r.wantModified;
            }
        }
    }

    void menu()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        QFETCH(bool, autoAdd);
        QFETCH(int, selected);
        QFETCH(QString, press);
        QFETCH(bool, contextual);
        QFETCH(QString, choice);
        QFETCH(bool, result);
        QFETCH(QString, wantEntries);
        QFETCH(int, wantRow);
        QFETCH(QString, wantTree);
        QFETCH(QString, wantRows);
        QFETCH(int, wantSelected);
        QFETCH(QString, wantEditor);
        QFETCH(bool, wantModified);

        // AutoAdd is set before the note opens, because it decides whether the rows are built with
        // the trailing blank entry row.
        SetAutoAdd(autoAdd);
        auto [w, note, list] = OpenNote(kind, tree);
        list.ListIndex(selected);

        QString entries = QStringLiteral("<not opened>");
        // Replaces the on-screen menu. It records the offered entries joined with "|", then either
        // dismisses the menu (returns nullopt) or picks the row's choice. That choice then goes
        // through the window's normal menu action.
        w->MainCM()->Chooser = [&](const platform::ContextualMenu& menu) -> std::optional<QString> {
            entries = menu.Entries().join(u'|');
            if (choice.isEmpty())
                return std::nullopt;
            return choice;
        };

        bool answer = false;
        {
            // Makes the presses inside this block count as contextual or plain, as the row asks.
            // The scope ends before the checks.
            platform::PressScope scope(contextual);
            const QStringList parts = press.split(u' ');
            if (parts[0] == QLatin1String("row")) {
                // The list offers a press on a row to its mouse-down handler first.
                const int row = parts[1].toInt();
                // A press on a row must not be consumed by the mouse-down handler (QVERIFY below).
                // Only then does the cell click handler decide about the menu. The y value is the
                // middle of row N's 20-pixel band.
                answer = w->handlers().ToDoLB_MouseDown(*w, 5, row * 20 + 5);
                QVERIFY(!answer);
                answer = w->handlers().ToDoLB_CellClick(*w, row, 0, 5, 5);
            } else if (parts[0] == QLatin1String("below")) {
                answer = w->handlers().ToDoLB_MouseDown(*w, 5, parts[1].toInt());
            } else {
                // The point lies on the window, outside the list, so this goes through the
                // window's own mouse-down handler.
                answer = w->handlers().Window_MouseDown(*w, 100, 295);
            }
        }
        QCOMPARE(answer, result);
        QCOMPARE(entries, wantEntries);
        // The menu's target row is only meaningful once a menu has opened.
        if (entries != QLatin1String("<not opened>"))
            QCOMPARE(w->MainCM()->Row, wantRow);
        QCOMPARE(TreeText(*w->ThisList), wantTree);
        QCOMPARE(RowsText(list), wantRows);
        QCOMPARE(list.ListIndex(), wantSelected);
        QCOMPARE(EditorText(list), wantEditor);
        // An inserted item opens its editor with the whole default name selected, so typing
        // replaces it.
        if (wantEditor.endsWith(QLatin1String("**New**")))
            QCOMPARE(EditorSelection(list), QStringLiteral("**New**"));
        QCOMPARE(w->Modified(), wantModified);
        QVERIFY(!w->OpeningFromFile);
    }

    // The Menu key and Shift+F10 open the menu from the keyboard as a
    // contextual click would: on the selected row, placed at that row; with
    // none selected, as on the empty space below the rows.
    void keyboardOpensTheMenu_data()
    {
        // Each kind is tried with both keys and three selections: an item row, the blank entry row
        // and none. An extra row then picks Add Sub-Item on the selected B1 to show that the
        // action targets the selected row.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shiftF10");  // else the Menu key
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("wantEntries");
        QTest::addColumn<int>("wantRow");
        QTest::addColumn<QString>("wantTree");
        const QString t = QStringLiteral("A,+B(B1,B2),C");
        const QString full =
            QStringLiteral("Add Item|Add Sub-Item|Add Unindented Item|Delete|-|Set Note Title");
        for (const QString& kind : Kinds()) {
            for (const bool shiftF10 : {false, true}) {
                // Used only in the data row's name, so a failure names the key that was pressed.
                const char* key = shiftF10 ? "Shift+F10" : "Menu";
                QTest::addRow("%s, %s: selected item row", qPrintable(kind), key)
                    << kind << shiftF10 << 3 << "" << full << 3 << t;
                QTest::addRow("%s, %s: blank entry row", qPrintable(kind), key)
                    << kind << shiftF10 << 5 << ""
                    << "Set Note Title" << -1 << t;
                QTest::addRow("%s, %s: nothing selected", qPrintable(kind), key)
                    << kind << shiftF10 << -1 << ""
                    << "Add Item|-|Set Note Title" << -1 << t;
            }
            QTest::addRow("%s: Add Sub-Item acts on the selected row", qPrintable(kind))
                << kind << false << 2 << "Add Sub-Item" << full << 2 << "A,+B(+B1(**New**),B2),C";
        }
    }
    void keyboardOpensTheMenu()
    {
        QFETCH(QString, kind);
        QFETCH(bool, shiftF10);
        QFETCH(int, selected);
        QFETCH(QString, choice);
        QFETCH(QString, wantEntries);
        QFETCH(int, wantRow);
        QFETCH(QString, wantTree);

        // A really shown window is needed here, because the keys are sent as real key events and
        // the menu's place is computed in screen coordinates.
        auto n = ShowWindow(kind, QStringLiteral("A,+B(B1,B2),C"));
        QVERIFY(QTest::qWaitForWindowExposed(&n.w->window()));
        n.list.ListIndex(selected);
        // Gives the list view focus so that the key clicks reach its key handling.
        n.view()->setFocus();
        QString entries = QStringLiteral("<not opened>");
        std::optional<QPoint> place;
        n.w->MainCM()->Chooser = [&](const platform::ContextualMenu& menu) -> std::optional<QString> {
            entries = menu.Entries().join(u'|');
            // The menu's place can only be read while the key is being handled, so it is captured
            // inside the Chooser.
            place = platform::pressMenuPlace();
            if (choice.isEmpty())
                return std::nullopt;
            return choice;
        };
        if (shiftF10)
            QTest::keyClick(n.view(), Qt::Key_F10, Qt::ShiftModifier);
        else
            QTest::keyClick(n.view(), Qt::Key_Menu);
        QCOMPARE(entries, wantEntries);
        QCOMPARE(n.w->MainCM()->Row, wantRow);
        QCOMPARE(TreeText(*n.w->ThisList), wantTree);
        // Outside the handling of the key, the place is cleared again.
        QVERIFY(!platform::pressMenuPlace());  // only while the key is handled
        // The menu stands inside the list: under the selected row's text, or
        // under the last row.
        QVERIFY(place);
        // The place is global, so it is mapped into the viewport to compare it with the row
        // rectangles.
        const QPoint inView = n.view()->viewport()->mapFromGlobal(*place);
        QVERIFY2(n.view()->viewport()->rect().contains(inView), qPrintable(QString::number(inView.y())));
        // With nothing selected the menu goes under the last row. With AutoAdd as reset, that is
        // the blank entry row.
        const int under = selected >= 0 ? selected : n.list.ListCount() - 1;
        // QRect::bottom() is top+height-1, so bottom()+1 is the first pixel row just under the
        // row.
        QCOMPARE(inView.y(), n.view()->rowRect(under).bottom() + 1);
    }

    // While a name is being typed the keys belong to the cell editor: the
    // list's menu stays shut (the editor has its own).
    void keyboardLeavesTheMenuShutWhileANameIsEdited()
    {
        for (const QString& kind : Kinds()) {
            auto n = ShowWindow(kind, QStringLiteral("A,B"));
            QVERIFY(QTest::qWaitForWindowExposed(&n.w->window()));
            bool opened = false;
            n.w->MainCM()->Chooser = [&](const platform::ContextualMenu&) -> std::optional<QString> {
                opened = true;
                return std::nullopt;
            };
            // An open cell editor must take both menu keys itself, without the list seeing them.
            n.list.EditCell(0, 0);
            QVERIFY(n.list.IsEditing());
            QTest::keyClick(n.view(), Qt::Key_F10, Qt::ShiftModifier);
            QTest::keyClick(n.view(), Qt::Key_Menu);
            QVERIFY(!opened);
            // The keys must not close the editor either.
            QVERIFY(n.list.IsEditing());
        }
    }

    // "Add Item" below the rows opens the blank entry row; Return there
    // without typing names no item: the item selected before stays selected
    // and current, and the note field goes on showing its note.
    void returnOnTheUntouchedBlankEntryRowKeepsTheSelectedItem()
    {
        for (const QString& kind : Kinds()) {
            auto n = ShowWindow(kind, QStringLiteral("A,B"));
            QVERIFY(QTest::qWaitForWindowExposed(&n.w->window()));
            n.w->ThisList->TheList[0]->ThisItem->Note = QStringLiteral("alpha");
            n.list.ListIndex(0);
            QCOMPARE(n.w->NoteEF()->Text(), QStringLiteral("alpha"));
            // The Chooser always picks Add Item, which opens the blank entry row for editing.
            n.w->MainCM()->Chooser = [](const platform::ContextualMenu&) -> std::optional<QString> {
                return QStringLiteral("Add Item");
            };
            {
                platform::PressScope scope(true);
                // Height 3*20+5 = 65 lies below the three rows A|B|NEW (heights 0 to 59), so this
                // press counts as being below the rows. The press is expected to be consumed.
                QVERIFY(n.w->handlers().ToDoLB_MouseDown(*n.w, 5, 3 * 20 + 5));
            }
            // The blank entry row is row 2, and it is open for editing with no text.
            QCOMPARE(EditorText(n.list), QStringLiteral("2:"));
            // The focused widget is the cell editor, so Return goes through the editor's real key
            // handling and not straight to a handler.
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_Return);
            QVERIFY(!n.list.IsEditing());
            QCOMPARE(RowsText(n.list), QStringLiteral("A|B|NEW"));
            QCOMPARE(n.list.ListIndex(), 0);
            QCOMPARE(n.w->CurrentNodePointer, n.w->ThisList->TheList[0]);
            QCOMPARE(n.w->NoteEF()->Text(), QStringLiteral("alpha"));
            QVERIFY(n.w->NoteEF()->isEnabled());
        }
    }

    void deleteCancelledChangesNothing()
    {
        // With the prompt turned on, Delete asks in an alert before removing anything.
        SetPromptOnDelete(true);
        qptest::ScopedScriptedDialogs dialogs;
        // The Cancel answers are queued ahead of the loop. The check at the end counts the alerts
        // raised across all kinds together.
        dialogs->alertAnswers.enqueue(platform::AlertAnswer::Cancel);
        for (const QString& kind : Kinds()) {
            if (kind != NoteWindowClass::ColorWindow)
                dialogs->alertAnswers.enqueue(platform::AlertAnswer::Cancel);
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A,B"));
            tree->TheList[0]->ThisItem->Note = QStringLiteral("alpha");
            w->ToDoLB()->ListIndex(0);
            // Setting the menu's target row directly lets MainCM_Action run as if Delete had been
            // chosen on row 0, without opening a menu.
            w->MainCM()->Row = 0;
            w->handlers().MainCM_Action(*w, QStringLiteral("Delete"));
            QCOMPARE(TreeText(*tree), QStringLiteral("A,B"));
            QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("A|B|NEW"));
            QCOMPARE(w->ToDoLB()->ListIndex(), 0);
            QCOMPARE(w->NoteEF()->Text(), QStringLiteral("alpha"));
            // A cancelled delete must not mark the note as modified.
            QVERIFY(!w->Modified());
        }
        QCOMPARE(dialogs->alerts.size(), 3);
    }

    // A deletion that leaves no row selected empties the note field without
    // touching any note, and the field edits nothing until a row is chosen.
    void deleteLeavingNoSelectionEmptiesTheNoteField()
    {
        for (const QString& kind : Kinds()) {
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A,B"));
            tree->TheList[0]->ThisItem->Note = QStringLiteral("alpha");
            w->ToDoLB()->ListIndex(0);
            // Deletes B while A stays selected. The expectations below require no row to be left
            // selected afterwards.
            w->MainCM()->Row = 1;
            w->handlers().MainCM_Action(*w, QStringLiteral("Delete"));
            QCOMPARE(TreeText(*tree), QStringLiteral("A"));
            QCOMPARE(w->ToDoLB()->ListIndex(), -1);
            QCOMPARE(w->NoteEF()->Text(), QString());
            // The field is disabled, so typing into it cannot reach any item until a row is chosen
            // again.
            QVERIFY(!w->NoteEF()->isEnabled());
            QCOMPARE(w->CurrentNodePointer, nullptr);
            QCOMPARE(tree->TheList[0]->ThisItem->Note, QStringLiteral("alpha"));
            QVERIFY(w->Modified());
        }
    }

    // Deleting another item while a name is being typed rebuilds the rows; the
    // typed name goes to its own item and to no other.
    void deleteWhileEditingKeepsTheTypedName()
    {
        for (const QString& kind : Kinds()) {
            auto [w, note, list] = OpenNote(kind, QStringLiteral("A,+B(B1,B2),C"));
            // Row 3 is B2 in A|B|.B1|.B2|C, so deleting row 0 (A) shifts the edited item up to row
            // 2.
            list.EditCell(3, 0);
            list.ActiveCell()->SetText(QStringLiteral("Typed"));
            w->MainCM()->Row = 0;
            w->handlers().MainCM_Action(*w, QStringLiteral("Delete"));
            // The typed name stays with B2's item even though its row index changed. The editor is
            // closed, as the next checks require.
            QCOMPARE(TreeText(*w->ThisList), QStringLiteral("+B(B1,Typed),C"));
            QCOMPARE(RowsText(list), QStringLiteral("B|.B1|.Typed|C|NEW"));
            QVERIFY(!list.IsEditing());
        }
    }

    void setNoteTitle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("okay");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("wantTitle");
        QTest::addColumn<bool>("wantModified");
        // A title is stored exactly as typed. That includes empty and untrimmed text. Cancel keeps
        // "Untitled" and leaves the note unmodified.
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: Okay", qPrintable(kind)) << kind << true << "Groceries"
                                                        << "Groceries" << true;
            QTest::addRow("%s: empty title", qPrintable(kind)) << kind << true << ""
                                                               << "" << true;
            QTest::addRow("%s: untrimmed", qPrintable(kind)) << kind << true << " To do "
                                                             << " To do " << true;
            QTest::addRow("%s: Cancel", qPrintable(kind)) << kind << false << ""
                                                          << "Untitled" << false;
        }
    }

    void setNoteTitle()
    {
        QFETCH(QString, kind);
        QFETCH(bool, okay);
        QFETCH(QString, answer);
        QFETCH(QString, wantTitle);
        QFETCH(bool, wantModified);

        qptest::ScopedScriptedDialogs dialogs;
        // The scripted prompt returns the answer when okay is true, and otherwise nullopt, which
        // acts as Cancel.
        dialogs->textAnswers.enqueue(okay ? std::optional<QString>(answer) : std::nullopt);
        auto [w, note, list] = OpenNote(kind, QStringLiteral("A"));
        w->MainCM()->Chooser = [](const platform::ContextualMenu&) {
            // Lowercase on purpose: the menu action matches the entry text regardless of case.
            return std::optional<QString>(u"set note title"_qs);
        };
        {
            platform::PressScope scope(true);
            // Row 1 of "A" is the blank entry row. Its menu offers only Set Note Title, and a
            // contextual click there opens it.
            QVERIFY(w->handlers().ToDoLB_CellClick(*w, 1, 0, 5, 5));  // the blank entry row
        }
        // Exactly one prompt must be asked, including on Cancel.
        QCOMPARE(dialogs->asked, QStringList {QStringLiteral("prompt: Text Prompt")});
        QCOMPARE(w->ThisList->TheTitle, wantTitle);
        QCOMPARE(w->window().Title(), wantTitle);
        if (kind == NoteWindowClass::ColorWindow)
            QCOMPARE(static_cast<QuillpadW&>(w->window()).TitleST()->Text(), wantTitle);
        QCOMPARE(w->Modified(), wantModified);
    }

    // "Set Note Title" asks in the program's text prompt, window-modal over
    // the note window, with the note's title preset and wholly selected.
    void setNoteTitleAsksOverTheNoteWindow()
    {
        // Puts in the real Qt dialogs so the actual prompt widget can be inspected. The scripted
        // ones are replaced.
        std::unique_ptr<platform::Dialogs> previous =
            platform::setDialogs(std::make_unique<app::QtDialogs>());
        // Restores the previous dialogs when the function exits. Failed QCOMPAREs return early, so
        // the restore still happens.
        const auto restore = qScopeGuard([&] { platform::setDialogs(std::move(previous)); });
        for (const QString& kind : Kinds()) {
            auto [w, note, list] = ShowWindow(kind, QStringLiteral("A"));
            w->window().setTitle(QStringLiteral("Groceries"));
            QVERIFY(QTest::qWaitForWindowExposed(&w->window()));
            QString title, question, preset, selected;
            QWidget* parent = nullptr;
            Qt::WindowModality modality = Qt::NonModal;
            // The prompt runs modally inside MainCM_Action. A zero-delay timer fires once the
            // modal loop is running. It reads the prompt's state, then types "Chores" and presses
            // Return to close it. If no modal TextPromptW is active, nothing is recorded and the
            // checks below fail.
            QTimer::singleShot(0, [&] {
                auto* prompt = qobject_cast<TextPromptW*>(QApplication::activeModalWidget());
                if (!prompt)
                    return;
                title = prompt->windowTitle();
                question = prompt->PromptST()->text();
                preset = prompt->TextEF()->Text();
                selected = prompt->TextEF()->textCursor().selectedText();
                parent = prompt->parentWidget();
                modality = prompt->windowModality();
                QTest::keyClicks(prompt->TextEF(), QStringLiteral("Chores"));
                QTest::keyClick(prompt->TextEF(), Qt::Key_Return);
            });
            // A row of -1 means the action is not tied to any row, as from a menu opened below the
            // rows.
            w->MainCM()->Row = -1;
            w->handlers().MainCM_Action(*w, QStringLiteral("Set Note Title"));
            QCOMPARE(title, QStringLiteral("Text Prompt"));
            QCOMPARE(question, QStringLiteral("Enter the title of this note:"));
            QCOMPARE(preset, QStringLiteral("Groceries"));
            // The whole preset title is selected, so typing replaces it instead of appending to
            // it.
            QCOMPARE(selected, QStringLiteral("Groceries"));
            QCOMPARE(parent, &w->window());
            QCOMPARE(modality, Qt::WindowModal);
            QCOMPARE(w->ThisList->TheTitle, QStringLiteral("Chores"));
            QCOMPARE(w->window().Title(), QStringLiteral("Chores"));
            QVERIFY(w->Modified());
            // The prompt must not remain as a child of the window once it has been answered.
            QVERIFY(w->window().findChildren<TextPromptW*>().isEmpty());  // closed afterwards
        }
    }
};

QP_TEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
