// The list's own events, the note field, the arrows and the window's
// activation, in every kind of note window.

#include "TestEnvironment.h"

#include "EditingFixtures.h"

#include "notewindow/frame/NoteWindowServices.h"
#include "platform/Controls.h"
#include "platform/Keys.h"

#include <QTextCursor>

using namespace editingtest;
using namespace platform::KeyCode;

namespace {

/// Counts the hide events of a widget.
class HideCounter : public QObject {
public:
    // Counts Hide events seen since the filter was installed.
    int hides = 0;
    // Returns false so every event still reaches the widget; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

}  // namespace

// Most tests loop over, or add one data row for, each kind from Kinds(). In the tree strings ','
// separates siblings, parentheses hold sub-items, '+' marks an expanded item and '!' a completed
// one. In the row text '|' separates rows, each '.' is one level of depth, '*' is a ticked box and
// NEW is the blank entry row.
class TestListEvents : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests.
    void initTestCase() { SetUpEditingTests(); }

    // Runs before each test function and data row, so the AutoAdd and tab preferences one row sets
    // never reach the next.
    void init() { ResetEditingPreferences(); }

    // ---- selection ------------------------------------------------------------

    void selection_data()
    {
        // A row of -1 means selecting nothing.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("wantCurrent");  // the current item's name, "-" for none
        QTest::addColumn<QString>("wantNote");
        QTest::addColumn<bool>("wantFieldEnabled");
        QTest::addColumn<bool>("wantUnindent");
        QTest::addColumn<bool>("wantIndent");
        QTest::addColumn<int>("wantDrawerClears");
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: first top-level item", qPrintable(kind))
                << kind << 0 << "A"
                << "note A" << true << false << false << 1;
            QTest::addRow("%s: second top-level item", qPrintable(kind))
                << kind << 1 << "B"
                << "note B" << true << false << true << 1;
            QTest::addRow("%s: first sub-item", qPrintable(kind)) << kind << 2 << "B1"
                                                                  << "note B1" << true << true << false << 1;
            QTest::addRow("%s: second sub-item", qPrintable(kind)) << kind << 3 << "B2"
                                                                   << "note B2" << true << true << true << 1;
            // The tree has five items, rows 0 to 4, so row 5 is the blank entry row: it has no
            // item, no note and a disabled field.
            QTest::addRow("%s: blank entry row", qPrintable(kind)) << kind << 5 << "-"
                                                                   << "" << false << false << false << 1;
            // No selection: the last item stays current and editable.
            QTest::addRow("%s: no row", qPrintable(kind)) << kind << -1 << "C"
                                                          << "note C" << true << false << false << 0;
        }
    }

    void selection()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        QFETCH(QString, wantCurrent);
        QFETCH(QString, wantNote);
        QFETCH(bool, wantFieldEnabled);
        QFETCH(bool, wantUnindent);
        QFETCH(bool, wantIndent);
        QFETCH(int, wantDrawerClears);

        // OpenNote hands back the window, the item tree and the window's list.
        auto [w, tree, list] = OpenNote(kind, QStringLiteral("A,+B(B1,B2),C"));
        // Gives each item a note that names it, so the field's text shows which item it edits.
        tree->ForEachNode([](ToDoNodeClass* n, int) { n->ThisItem->Note = u"note "_qs + n->ThisItem->Name; });
        // Selects C first, so the "no row" case can show that C stays current. The drawer is
        // attached afterwards, so this selection is not counted.
        list.ListIndex(4);
        auto drawer = AttachCountingDrawer(*w);

        // Each selection of a row clears the drawer once; selecting no row does not clear it.
        list.ListIndex(row);
        QCOMPARE(w->CurrentNodePointer ? w->CurrentNodePointer->ThisItem->Name : u"-"_qs, wantCurrent);
        QCOMPARE(w->NoteEF()->Text(), wantNote);
        QCOMPARE(w->NoteEF()->isEnabled(), wantFieldEnabled);
        QCOMPARE(w->UnindentArrow()->isEnabled(), wantUnindent);
        QCOMPARE(w->IndentArrow()->isEnabled(), wantIndent);
        QCOMPARE(drawer->clears, wantDrawerClears);
        // Moving the selection is never a program fill and never an edit.
        QVERIFY(!w->OpeningFromFile);
        QVERIFY(!w->Modified());
    }

    // ---- check boxes ------------------------------------------------------------

    void checkBoxes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        // Hide completed items.
        QTest::addColumn<bool>("hide");
        // The row selected before the toggle, -1 for none.
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("row");
        // Sets OpeningFromFile around the toggle, as during a program fill.
        QTest::addColumn<bool>("filling");
        QTest::addColumn<QString>("wantTree");
        QTest::addColumn<QString>("wantRows");
        QTest::addColumn<int>("wantSelected");
        QTest::addColumn<bool>("wantModified");
        QTest::addColumn<int>("wantRefills");
        for (const QString& kind : Kinds()) {
            // Ticking A completes it, marks the note modified and refills the drawer once.
            QTest::addRow("%s: check an item", qPrintable(kind))
                << kind << "A,B" << false << -1 << 0 << false << "A!,B"
                << "A*|B|NEW" << -1 << true << 1;
            QTest::addRow("%s: the blank entry row never keeps a check", qPrintable(kind))
                << kind << "A,B" << false << -1 << 2 << false << "A,B"
                << "A|B|NEW" << -1 << false << 0;
            QTest::addRow("%s: ... also during a program fill", qPrintable(kind))
                << kind << "A,B" << false << -1 << 2 << true << "A,B"
                << "A|B|NEW" << -1 << false << 0;
            // During a fill the row's box shows the tick (A*) but the tree and the modified flag
            // stay as they were.
            QTest::addRow("%s: a program fill changes nothing", qPrintable(kind))
                << kind << "A,B" << false << -1 << 0 << true << "A,B"
                << "A*|B|NEW" << -1 << false << 0;
            QTest::addRow("%s: hidden when completed", qPrintable(kind))
                << kind << "A,B" << true << -1 << 0 << false << "A!,B"
                << "B|NEW" << -1 << true << 1;
            // B is selected when it is completed, so it drops out of the rows and the selection
            // becomes -1.
            QTest::addRow("%s: hiding the current item leaves no selection", qPrintable(kind))
                << kind << "A,B" << true << 1 << 1 << false << "A,B!"
                << "A|NEW" << -1 << true << 1;
            // A has an expanded sub-item, so it keeps its row even with hiding on.
            QTest::addRow("%s: kept while a sub-item is open", qPrintable(kind))
                << kind << "+A(A1),B" << true << -1 << 0 << false << "+A!(A1),B"
                << "A*|.A1|B|NEW" << -1 << true << 1;
            // Unticking A keeps the same rows but still marks the note modified and refills the
            // drawer.
            QTest::addRow("%s: unchecking never rebuilds", qPrintable(kind))
                << kind << "+A!(A1),B" << true << -1 << 0 << false << "+A(A1),B"
                << "A|.A1|B|NEW" << -1 << true << 1;
        }
    }

    void checkBoxes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        QFETCH(bool, hide);
        QFETCH(int, selected);
        QFETCH(int, row);
        QFETCH(bool, filling);
        QFETCH(QString, wantTree);
        QFETCH(QString, wantRows);
        QFETCH(int, wantSelected);
        QFETCH(bool, wantModified);
        QFETCH(int, wantRefills);

        // The third argument is the hide-completed setting.
        auto [w, note, list] = OpenNote(kind, tree, hide);
        auto drawer = AttachCountingDrawer(*w);
        list.ListIndex(selected);
        // OpeningFromFile is set only around the toggle so the checks below run in the normal
        // state.
        w->OpeningFromFile = filling;
        // Column 0 is the check box column.
        list.UserToggledCheck(row, 0);
        w->OpeningFromFile = false;

        QCOMPARE(TreeText(*w->ThisList), wantTree);
        QCOMPARE(RowsText(list), wantRows);
        QCOMPARE(list.ListIndex(), wantSelected);
        QCOMPARE(w->Modified(), wantModified);
        QCOMPARE(drawer->refills, wantRefills);
        // Only the colour window repaints its drawer after a check.
        QCOMPARE(drawer->refreshes, kind == NoteWindowClass::ColorWindow ? wantRefills : 0);
    }

    // Space through the key handler refills and repaints the drawer in every kind, while a click
    // on the box repaints it only in the colour window.
    void spaceRefreshesTheDrawerInEveryKind()
    {
        for (const QString& kind : Kinds()) {
            auto [w, note, list] = OpenNote(kind, QStringLiteral("A,B"));
            auto drawer = AttachCountingDrawer(*w);
            w->ToDoLB()->ListIndex(0);
            // The handler has to return true for Space on a selected row.
            QVERIFY(w->handlers().ToDoLB_KeyDown(*w, platform::keyOf(Space)));
            QCOMPARE(drawer->refills, 1);
            QCOMPARE(drawer->refreshes, 1);
        }
    }

    // ---- cell editing, folders, double-clicks, drops, focus ------------------------

    void cellEditing()
    {
        for (const QString& kind : Kinds()) {
            auto [w, note, list] = OpenNote(kind, QStringLiteral("A"));
            // Row 1 is the blank entry row below A.
            list.EditCell(1, 0);
            QVERIFY(!w->Modified());
            list.ActiveCell()->SetText(QStringLiteral("x"));
            QVERIFY(w->Modified());  // at the first change
            list.ActiveCell()->SetText(QString());
            list.EndEdit();
            QCOMPARE(TreeText(*w->ThisList), QStringLiteral("A"));  // an empty blank entry row adds nothing
            // A name typed into the blank entry row becomes a new item placed after A.
            list.EditCell(1, 0);
            list.ActiveCell()->SetText(QStringLiteral("B"));
            list.EndEdit();
            QCOMPARE(TreeText(*w->ThisList), QStringLiteral("A,B"));
            // The new node's Index is its place among its siblings.
            QCOMPARE(w->ThisList->TheList[1]->Index, 1);
        }
    }

    void editingANoteWithoutATreeMakesOne()
    {
        auto w = MakeWindow(NoteWindowClass::NormalWindow);
        // Drops the window's tree so the edit below has none to add to.
        w->ThisList.reset();
        DoubleClickLB& list = *w->ToDoLB();
        // The nullptr argument passes no tree; the trailing true leaves the new row in edit mode,
        // so ActiveCell is set.
        GlobalModule::AddBlankEntry(nullptr, list, true);
        list.ActiveCell()->SetText(QStringLiteral("First"));
        list.EndEdit();
        // Ending the edit creates a tree, named "Untitled", holding the typed item.
        QVERIFY(w->ThisList);
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("First"));
        QCOMPARE(w->ThisList->TheTitle, QStringLiteral("Untitled"));
    }

    void folders()
    {
        for (const QString& kind : Kinds()) {
            // Hiding is on, so B1, which is completed, stays out of the rows when B opens.
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A,B(B1!,B2)"), true);
            // The current item is among the rows the opening adds: it is selected.
            w->CurrentNodePointer = tree->TheList[1]->Children[1];
            list.Expanded(1, true);
            // Expanding B adds only B2.
            QCOMPARE(RowsText(list), QStringLiteral("A|B|.B2|NEW"));
            // Row 2 is B2, the current item.
            QCOMPARE(list.ListIndex(), 2);
            QVERIFY(tree->TheList[1]->Expanded);
            list.Expanded(1, false);
            // Folding removes the sub-rows and clears the node's Expanded flag; neither step marks
            // the note modified.
            QCOMPARE(RowsText(list), QStringLiteral("A|B|NEW"));
            QVERIFY(!tree->TheList[1]->Expanded);
            QVERIFY(!w->Modified());
        }
    }

    void doubleClick_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // EditorText's form: the edited row, a colon and the editor's text, or "-" when no editor
        // is open.
        QTest::addColumn<QString>("wantEditor");
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: name", qPrintable(kind)) << kind << 1 << 0 << "1:Bread";
            QTest::addRow("%s: blank entry row", qPrintable(kind)) << kind << 2 << 0 << "2:";
            QTest::addRow("%s: another column", qPrintable(kind)) << kind << 1 << 1 << "-";
            // The list has only rows 0 to 2, so row 7 opens nothing.
            QTest::addRow("%s: a row no longer there", qPrintable(kind)) << kind << 7 << 0 << "-";
        }
    }

    void doubleClick()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, wantEditor);
        auto [w, note, list] = OpenNote(kind, QStringLiteral("Milk,Bread"));
        w->handlers().ToDoLB_DoubleClick(*w, row, column);
        QCOMPARE(EditorText(*w->ToDoLB()), wantEditor);
        // When an editor opens, its whole text starts selected.
        if (w->ToDoLB()->ActiveCell())
            QCOMPARE(EditorSelection(*w->ToDoLB()), w->ToDoLB()->ActiveCell()->Text());
        QVERIFY(!w->Modified());
    }

    void drops()
    {
        for (const QString& kind : Kinds()) {
            auto [w, note, list] = OpenNote(kind, QStringLiteral("A,B,C"));
            list.ListIndex(3);  // the blank entry row cannot be dragged
            // The handler returns false to refuse the drop, and nothing moves.
            QVERIFY(!w->handlers().ToDoLB_DragReorderRows(*w, 0, -1));
            QCOMPARE(RowsText(list), QStringLiteral("A|B|C|NEW"));
            QVERIFY(!w->Modified());
            list.ListIndex(2);
            // Moving C to row 0 reorders the tree, and the selection follows C to row 0.
            QVERIFY(w->handlers().ToDoLB_DragReorderRows(*w, 0, -1));
            QCOMPARE(TreeText(*w->ThisList), QStringLiteral("C,A,B"));
            QCOMPARE(RowsText(list), QStringLiteral("C|A|B|NEW"));
            QCOMPARE(list.ListIndex(), 0);
            QVERIFY(w->Modified());
        }
    }

    void lostFocus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<bool>("filling");
        QTest::addColumn<QString>("wantRows");
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: AutoAdd on", qPrintable(kind)) << kind << true << false << "A|NEW";
            QTest::addRow("%s: AutoAdd off", qPrintable(kind)) << kind << false << false << "A";
            QTest::addRow("%s: during a program fill", qPrintable(kind)) << kind << true << true << "A";
        }
    }

    void lostFocus()
    {
        QFETCH(QString, kind);
        QFETCH(bool, autoAdd);
        QFETCH(bool, filling);
        QFETCH(QString, wantRows);
        // Opening with AutoAdd off leaves no blank entry row, so only the focus loss below can add
        // one.
        SetAutoAdd(false);
        auto [w, note, list] = OpenNote(kind, QStringLiteral("A"));
        SetAutoAdd(autoAdd);
        // During a program fill, losing focus adds no row even with AutoAdd on.
        w->OpeningFromFile = filling;
        w->handlers().ToDoLB_LostFocus(*w);
        w->OpeningFromFile = false;
        QCOMPARE(RowsText(*w->ToDoLB()), wantRows);
        QVERIFY(!w->Modified());
    }

    void theListHasACheckBoxColumn()
    {
        // Column 0 of the list is a check box column.
        for (const QString& kind : Kinds())
            QCOMPARE(MakeWindow(kind)->ToDoLB()->ColumnType(0), int(platform::ListBox::TypeCheckBox));
    }

    // ---- the note field -----------------------------------------------------------

    void noteFieldStoresTheCurrentItemsNote()
    {
        for (const QString& kind : Kinds()) {
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A,B"));
            // No current item yet: nothing is stored.
            w->NoteEF()->SetText(QStringLiteral("lost"));
            QVERIFY(!w->Modified());
            // The text typed before any item was current is not stored in A.
            QCOMPARE(tree->TheList[0]->ThisItem->Note, QString());

            w->ToDoLB()->ListIndex(0);
            // Selecting A loads its empty note into the field without marking the note modified.
            QCOMPARE(w->NoteEF()->Text(), QString());
            QVERIFY(!w->Modified());
            w->NoteEF()->SetText(QStringLiteral("first"));
            QCOMPARE(tree->TheList[0]->ThisItem->Note, QStringLiteral("first"));
            QVERIFY(w->Modified());

            // Without a selection the field still edits the last item.
            w->ToDoLB()->ListIndex(-1);
            w->NoteEF()->SetText(QStringLiteral("second"));
            QCOMPARE(tree->TheList[0]->ThisItem->Note, QStringLiteral("second"));

            // A program write stores nothing.
            w->setModified(false);
            w->OpeningFromFile = true;
            w->NoteEF()->SetText(QStringLiteral("program"));
            w->OpeningFromFile = false;
            QCOMPARE(tree->TheList[0]->ThisItem->Note, QStringLiteral("second"));
            QVERIFY(!w->Modified());
        }
    }

    void typingNeverGoesIntoARemovedItem()
    {
        for (const QString& kind : Kinds()) {
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A,B"));
            w->ToDoLB()->ListIndex(0);
            ToDoNodeClass* a = tree->TheList[0];
            // Removed behind the window's back (as the drawer may do).
            tree->TheList.erase(tree->TheList.begin());
            // The write finds the current item gone from the tree. It stores nothing, clears
            // CurrentNodePointer and disables the field.
            w->NoteEF()->SetText(QStringLiteral("typed"));
            QCOMPARE(a->ThisItem->Note, QString());
            QCOMPARE(w->CurrentNodePointer, nullptr);
            QVERIFY(!w->NoteEF()->isEnabled());
        }
    }

    void programWritesBlinkOnlyTheMetalNoteField()
    {
        for (const QString& kind : Kinds()) {
            // ShowWindow makes the window visible, so a Hide event can occur at all.
            auto [w, note, list] = ShowWindow(kind, QStringLiteral("A"));
            HideCounter counter;
            w->NoteEF()->installEventFilter(&counter);
            w->OpeningFromFile = true;
            w->NoteEF()->SetText(QStringLiteral("x"));
            w->OpeningFromFile = false;
            // The metal window hides and re-shows the field once on a program write; other kinds
            // never hide it, and in every kind the field ends visible.
            QCOMPARE(counter.hides, kind == NoteWindowClass::MetalWindow ? 1 : 0);
            QVERIFY(w->NoteEF()->isVisible());
        }
    }

    void noteFieldKeys_data()
    {
        QTest::addColumn<QString>("kind");
        // The tab handling preference; as the "tAB" row shows, its case does not matter.
        QTest::addColumn<QString>("handling");
        // How many spaces a tab becomes in Spaces mode.
        QTest::addColumn<int>("spaces");
        QTest::addColumn<QString>("mods");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("wantText");
        QTest::addColumn<int>("wantBeeps");
        // The field holds "one two" with "two" selected.
        for (const QString& kind : Kinds()) {
            // "two" (start 4, length 3) is replaced by one tab, which gives "one \t" with the
            // caret at 5.
            QTest::addRow("%s: tab", qPrintable(kind))
                << kind << "Tab" << 5 << "O" << int(Tab) << true << "one \t" << 0;
            QTest::addRow("%s: tab in any case", qPrintable(kind))
                << kind << "tAB" << 5 << "O" << int(Tab) << true << "one \t" << 0;
            QTest::addRow("%s: Ctrl+Tab", qPrintable(kind))
                << kind << "Tab" << 5 << "C" << int(Tab) << true << "one \t" << 0;
            // Three spaces replace "two", which gives "one " followed by three spaces.
            QTest::addRow("%s: three spaces", qPrintable(kind))
                << kind << "Spaces" << 3 << "O" << int(Tab) << true << "one    " << 0;
            QTest::addRow("%s: no spaces", qPrintable(kind))
                << kind << "Spaces" << 0 << "O" << int(Tab) << true << "one " << 0;
            // A negative count works like zero: the selection is deleted and nothing is inserted.
            QTest::addRow("%s: a negative count", qPrintable(kind))
                << kind << "Spaces" << -4 << "O" << int(Tab) << true << "one " << 0;
            // The count comes from the preference file: a tab never grows past 256 spaces.
            QTest::addRow("%s: a count past the bound", qPrintable(kind))
                << kind << "Spaces" << 100000 << "O" << int(Tab) << true
                << QString(u"one "_qs + QString(256, u' ')) << 0;
            QTest::addRow("%s: Option+Control+Tab", qPrintable(kind))
                << kind << "Tab" << 5 << "OK" << int(Tab) << true << "one \t" << 0;
            // Control with a letter is taken (result true) but changes nothing and beeps once.
            QTest::addRow("%s: Control+letter", qPrintable(kind))
                << kind << "Tab" << 5 << "K" << int('x') << true << "one two" << 1;
            QTest::addRow("%s: Control+Tab", qPrintable(kind))
                << kind << "Tab" << 5 << "K" << int(Tab) << true << "one two" << 1;
            // Plain keys return false and leave the text to the field.
            QTest::addRow("%s: plain Tab", qPrintable(kind))
                << kind << "Tab" << 5 << "" << int(Tab) << false << "one two" << 0;
            QTest::addRow("%s: a letter", qPrintable(kind))
                << kind << "Tab" << 5 << "" << int('x') << false << "one two" << 0;
        }
    }

    void noteFieldKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QString, handling);
        QFETCH(int, spaces);
        QFETCH(QString, mods);
        QFETCH(int, key);
        QFETCH(bool, result);
        QFETCH(QString, wantText);
        QFETCH(int, wantBeeps);

        // The preference is set before the window opens.
        SetTabHandling(handling, spaces);
        auto [w, tree, list] = OpenNote(kind, QStringLiteral("A"));
        tree->TheList[0]->ThisItem->Note = QStringLiteral("one two");
        w->ToDoLB()->ListIndex(0);
        // Selects "two" in "one two".
        w->NoteEF()->SetSelStart(4);
        w->NoteEF()->SetSelLength(3);
        // Beeps are counted as a difference from this start value.
        const int beeps = platform::beepCount();
        bool answer = false;
        {
            // The modifiers are held only inside this block, so they are released before the
            // comparisons.
            platform::KeyboardScope held(Mods(mods));
            answer = w->handlers().NoteEF_KeyDown(*w, platform::keyOf(char16_t(key)));
        }
        QCOMPARE(answer, result);
        QCOMPARE(w->NoteEF()->Text(), wantText);
        QCOMPARE(tree->TheList[0]->ThisItem->Note, wantText);
        // The note counts as modified exactly when its text changed.
        QCOMPARE(w->Modified(), wantText != QLatin1String("one two"));
        QCOMPARE(platform::beepCount() - beeps, wantBeeps);
        if (result && wantBeeps == 0)
            QCOMPARE(w->NoteEF()->SelStart(), int(wantText.size()));  // the caret after the insertion
    }

    // ---- the arrows ---------------------------------------------------------------------

    void arrows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("forceEnabled");
        QTest::addColumn<QString>("wantTree");
        QTest::addColumn<QString>("wantRows");
        QTest::addColumn<int>("wantSelected");
        QTest::addColumn<bool>("wantModified");

        // Its rows: A is 0, B is 1, B1 is 2, B2 is 3, C is 4 and the blank entry row is 5.
        const QString t = QStringLiteral("A,+B(B1,B2),C");
        const QString rows = QStringLiteral("A|B|.B1|.B2|C|NEW");
        const QString indented = QStringLiteral("A,+B(+B1(B2)),C");
        const QString indentedRows = QStringLiteral("A|B|.B1|..B2|C|NEW");
        for (const QString& kind : Kinds()) {
            // Indenting B2 (row 3) makes it a sub-item of B1, which becomes expanded; B2 keeps row
            // 3.
            QTest::addRow("%s: indent", qPrintable(kind)) << kind << t << 3 << "IndentArrow" << 5 << 5
                                                          << false << indented << indentedRows << 3 << true;
            // Both arrows are 10 by 10, so a release at x or y of 10 still counts as on the arrow.
            QTest::addRow("%s: indent, release on the right edge", qPrintable(kind))
                << kind << t << 3 << "IndentArrow" << 10 << 0 << false << indented << indentedRows << 3
                << true;
            QTest::addRow("%s: indent, release on the bottom edge", qPrintable(kind))
                << kind << t << 3 << "IndentArrow" << 0 << 10 << false << indented << indentedRows << 3
                << true;
            // A release at 11 or at -1 is off the arrow and cancels the indent.
            QTest::addRow("%s: indent, released past the right", qPrintable(kind))
                << kind << t << 3 << "IndentArrow" << 11 << 5 << false << t << rows << 3 << false;
            QTest::addRow("%s: indent, released past the bottom", qPrintable(kind))
                << kind << t << 3 << "IndentArrow" << 5 << 11 << false << t << rows << 3 << false;
            QTest::addRow("%s: indent, released left of it", qPrintable(kind))
                << kind << t << 3 << "IndentArrow" << -1 << 5 << false << t << rows << 3 << false;
            // B1 is B's first sub-item and has no earlier sibling to go under.
            QTest::addRow("%s: indent a first sibling (disabled)", qPrintable(kind))
                << kind << t << 2 << "IndentArrow" << 5 << 5 << false << t << rows << 2 << false;
            // forceEnabled shows that the handler itself refuses, not only the disabled arrow.
            QTest::addRow("%s: indent a first sibling on an enabled arrow", qPrintable(kind))
                << kind << t << 2 << "IndentArrow" << 5 << 5 << true << t << rows << 2 << false;
            QTest::addRow("%s: indent without a selection", qPrintable(kind))
                << kind << t << -1 << "IndentArrow" << 5 << 5 << true << t << rows << -1 << false;
            QTest::addRow("%s: indent the blank entry row on an enabled arrow", qPrintable(kind))
                << kind << t << 5 << "IndentArrow" << 5 << 5 << true << t << rows << 5 << false;
            // Unindenting B1 (row 2) puts it right after B, which moves it to row 3.
            QTest::addRow("%s: unindent", qPrintable(kind))
                << kind << t << 2 << "UnindentArrow" << 5 << 5 << false << "A,+B(B2),B1,C"
                << "A|B|.B2|B1|C|NEW" << 3 << true;
            // B1 is expanded but has no sub-items. B loses its only sub-item and keeps its '+',
            // and the selection becomes -1.
            QTest::addRow("%s: unindent an expanded item without sub-items", qPrintable(kind))
                << kind << "A,+B(+B1)" << 2 << "UnindentArrow" << 5 << 5 << false << "A,+B,+B1"
                << "A|B|B1|NEW" << -1 << true;
            QTest::addRow("%s: unindent a top-level item (disabled)", qPrintable(kind))
                << kind << t << 0 << "UnindentArrow" << 5 << 5 << false << t << rows << 0 << false;
            QTest::addRow("%s: unindent a top-level item on an enabled arrow", qPrintable(kind))
                << kind << t << 0 << "UnindentArrow" << 5 << 5 << true << t << rows << 0 << false;
        }
    }

    void arrows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        QFETCH(int, selected);
        QFETCH(QString, arrow);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, forceEnabled);
        QFETCH(QString, wantTree);
        QFETCH(QString, wantRows);
        QFETCH(int, wantSelected);
        QFETCH(bool, wantModified);

        auto [w, note, list] = OpenNote(kind, tree);
        list.ListIndex(selected);
        QWidget* target = w->control(arrow);
        QCOMPARE(target->size(), QSize(10, 10));
        if (forceEnabled)
            target->setEnabled(true);
        const bool indent = arrow == QLatin1String("IndentArrow");
        // The handler has to take the press; the action happens only when the button is released.
        QVERIFY(indent ? w->handlers().IndentArrow_MouseDown(*w, x, y)
                       : w->handlers().UnindentArrow_MouseDown(*w, x, y));
        if (indent)
            w->handlers().IndentArrow_MouseUp(*w, x, y);
        else
            w->handlers().UnindentArrow_MouseUp(*w, x, y);
        QCOMPARE(TreeText(*w->ThisList), wantTree);
        QCOMPARE(RowsText(list), wantRows);
        QCOMPARE(list.ListIndex(), wantSelected);
        QCOMPARE(w->Modified(), wantModified);
    }

    void arrowsShowTheArrowCursor()
    {
        for (const QString& kind : Kinds()) {
            auto w = MakeWindow(kind);
            // A different cursor is set first, so the checks show that entering an arrow resets
            // it.
            w->UnindentArrow()->setCursor(Qt::SizeVerCursor);
            w->IndentArrow()->setCursor(Qt::SizeVerCursor);
            w->handlers().UnindentArrow_MouseEnter(*w);
            w->handlers().IndentArrow_MouseEnter(*w);
            QCOMPARE(w->UnindentArrow()->cursor().shape(), platform::ArrowCursor().shape());
            QCOMPARE(w->IndentArrow()->cursor().shape(), platform::ArrowCursor().shape());
        }
    }

    // ---- activation -------------------------------------------------------------------

    void activation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<bool>("autoAddBefore");
        // Extra rows added with "new" in column 1, beside the blank entry row.
        QTest::addColumn<int>("extraBlankRows");
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<QString>("wantRows");
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: AutoAdd on adds the blank entry row", qPrintable(kind))
                << kind << "A,B" << false << 0 << true << "A|B|NEW";
            QTest::addRow("%s: never a second one", qPrintable(kind))
                << kind << "A,B" << true << 0 << true << "A|B|NEW";
            QTest::addRow("%s: AutoAdd off removes it", qPrintable(kind))
                << kind << "A,B" << true << 0 << false << "A|B";
            QTest::addRow("%s: ... every one of them", qPrintable(kind))
                << kind << "A,B" << true << 2 << false << "A|B";
            QTest::addRow("%s: ... from an empty note", qPrintable(kind))
                << kind << "" << true << 0 << false << "";
        }
    }

    void activation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        QFETCH(bool, autoAddBefore);
        QFETCH(int, extraBlankRows);
        QFETCH(bool, autoAdd);
        QFETCH(QString, wantRows);

        // The AutoAdd value in force when the window opens.
        SetAutoAdd(autoAddBefore);
        auto [w, note, list] = OpenNote(kind, tree);
        for (int i = 0; i < extraBlankRows; ++i) {
            list.AddRow(QStringLiteral("x"));
            list.Cell(list.LastIndex(), 1, QStringLiteral("new"));
        }
        SetAutoAdd(autoAdd);
        // Activated twice: the second activation must add no second blank entry row.
        w->handlers().Window_Activate(*w);
        w->handlers().Window_Activate(*w);
        QCOMPARE(RowsText(list), wantRows);
        // Activation never leaves a cell editor open.
        QCOMPARE(EditorText(list), QStringLiteral("-"));
        QVERIFY(!w->Modified());
        // Activation changes only the rows, never the tree.
        QCOMPARE(TreeText(*w->ThisList), TreeText(*MakeTree(tree)));
    }

    // A name typed into the blank entry row is committed as item B before AutoAdd off takes the
    // row away.
    void activationKeepsATypedBlankEntryRow()
    {
        auto [w, note, list] = OpenNote(NoteWindowClass::NormalWindow, QStringLiteral("A"));
        list.EditCell(1, 0);
        list.ActiveCell()->SetText(QStringLiteral("B"));
        SetAutoAdd(false);
        w->handlers().Window_Activate(*w);
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("A,B"));
        QCOMPARE(RowsText(list), QStringLiteral("A|B"));
    }
};

QP_TEST_MAIN(TestListEvents)
#include "tst_listevents.moc"
