// The keys of the list's cell editor in every kind of note window, as tables:
// a note, a selected row, the row being edited with what was typed into it and
// a key give the handler's answer, the tree, the rows, the selection, the
// editor, the modified mark and the beeps.

#include "TestEnvironment.h"

#include "EditingFixtures.h"

#include "platform/Controls.h"
#include "platform/Keys.h"

using namespace editingtest;
using namespace platform::KeyCode;

namespace {

// Marks table rows whose editor keeps the row's own text untouched. An empty string instead sets
// the editor to nothing, so "" and kNoTyping are different cases.
const char* const kNoTyping = "~";

}  // namespace

class TestCellKeys : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test function, so that shared setup is in place for every kind of note
    // window.
    void initTestCase() { SetUpEditingTests(); }

    // Runs before each test function and before each data row, so that a preference changed by one
    // row does not leak into the next one.
    void init() { ResetEditingPreferences(); }

    // Builds one data row for each pair of a window kind from Kinds() and an entry of the table
    // below. Every case is therefore checked in every kind of note window.
    void keys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("edited");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("mods");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("wantTree");
        QTest::addColumn<QString>("wantRows");
        QTest::addColumn<int>("wantSelected");
        QTest::addColumn<QString>("wantEditor");
        QTest::addColumn<bool>("wantModified");
        QTest::addColumn<int>("wantBeeps");

        // The note is written as names separated by commas. An item's sub-items go in parentheses
        // after a leading "+", so t is A, then B with B1 and B2, then C.
        const QString t = QStringLiteral("A,+B(B1,B2),C");
        // The rows are given top to bottom with "|" between them. Each leading "." is one level of
        // indentation, and NEW is the blank entry row. For t the indexes are A=0, B=1, B1=2, B2=3,
        // C=4 and NEW=5.
        const QString rows = QStringLiteral("A|B|.B1|.B2|C|NEW");
        // Mirrors the columns in order. The texts are C strings, and the loop turns them into
        // QString with fromLatin1.
        struct Row {
            const char* name;
            QString tree;
            int selected;
            int edited;
            const char* typed;
            int key;
            const char* mods;
            bool result;
            QString wantTree;
            QString wantRows;
            int wantSelected;
            const char* wantEditor;
            bool wantModified;
            int wantBeeps;
        };
        // In mods, S is Shift, O is Option, C is Command and K is Control. A selected value of -1
        // means no selection. In wantEditor, "-" means no cell editor is open, and "N:text" means
        // row N is being edited with that text. As an example, Shift+Return after editing B1 as
        // "Bx" commits the rename and inserts **New** after it at row 3, which is being edited.
        const Row table[] = {
            // Tab
            {"Tab commits a typed blank entry row", t, -1, 5, "D", Tab, "", true, "A,+B(B1,B2),C,D",
             "A|B|.B1|.B2|C|D|NEW", 5, "-", false, 0},
            {"Shift+Tab acts as Tab", t, -1, 5, "D", Tab, "S", true, "A,+B(B1,B2),C,D", "A|B|.B1|.B2|C|D|NEW",
             5, "-", false, 0},
            {"Control+Tab acts as Tab", t, -1, 5, "D", Tab, "K", true, "A,+B(B1,B2),C,D",
             "A|B|.B1|.B2|C|D|NEW", 5, "-", false, 0},
            {"Tab renames an item", t, 2, 2, "Bx", Tab, "", true, "A,+B(Bx,B2),C", "A|B|.Bx|.B2|C|NEW", 2,
             "-", false, 0},
            {"Tab with an empty editor keeps it open", t, -1, 5, "", Tab, "", true, t, rows, -1, "5:", false,
             0},
            // new top item
            {"new top item from the blank entry row", t, -1, 5, kNoTyping, Return, "SOC", true,
             "**New**,A,+B(B1,B2),C", "**New**|A|B|.B1|.B2|C|NEW", -1, "0:**New**", true, 0},
            {"new top item in an empty note", "", -1, 0, kNoTyping, Return, "SOC", true, "**New**",
             "**New**|NEW", -1, "0:**New**", true, 0},
            {"new top item commits the edited name first", t, 2, 2, "Bx", Return, "SOC", true,
             "**New**,A,+B(Bx,B2),C", "**New**|A|B|.Bx|.B2|C|NEW", 3, "0:**New**", true, 0},
            // new items beside the edited one
            {"Shift+Return after a typed blank entry row", t, -1, 5, "D", Return, "S", true,
             "A,+B(B1,B2),C,D,**New**", "A|B|.B1|.B2|C|D|**New**|NEW", -1, "6:**New**", true, 0},
            {"Shift+Return in an empty blank entry row", t, -1, 5, "", Return, "S", true, t, rows, -1,
             "5:", false, 0},
            {"Option+Return in an empty blank entry row", t, -1, 5, "", Return, "O", true, t, rows, -1,
             "5:", false, 0},
            {"Shift+Option+Return in an empty blank entry row", t, -1, 5, "", Return, "SO", true, t, rows, -1,
             "5:", false, 0},
            {"Shift+Return after an edited sub-item", t, 2, 2, "Bx", Return, "S", true,
             "A,+B(Bx,**New**,B2),C", "A|B|.Bx|.**New**|.B2|C|NEW", 2, "3:**New**", true, 0},
            {"Shift+Command+Return adds after too", "A,B", 0, 0, kNoTyping, Return, "SC", true, "A,**New**,B",
             "A|**New**|B|NEW", -1, "1:**New**", true, 0},
            {"Shift+Option+Return goes one level up", t, 2, 2, kNoTyping, Return, "SO", true,
             "A,+B(B1,B2),**New**,C", "A|B|.B1|.B2|**New**|C|NEW", 2, "4:**New**", true, 0},
            {"Option+Command+Return works on the selected row", t, 1, 4, "Cx", Return, "OC", true,
             "A,+B(**New**,B1,B2),Cx", "A|B|.**New**|.B1|.B2|Cx|NEW", 1, "2:**New**", true, 0},
            {"Option+Command+Return without a selection", t, -1, 4, "Cx", Return, "OC", true,
             "A,+B(B1,B2),Cx", "A|B|.B1|.B2|Cx|NEW", -1, "4:Cx", false, 0},
            {"Option+Command+Return on the selected blank entry row", t, 5, 4, kNoTyping, Return, "OC", true,
             t, rows, 5, "4:C", false, 0},
            {"Option+Return adds the last sub-item", t, 0, 0, kNoTyping, Return, "O", true,
             "+A(**New**),+B(B1,B2),C", "A|.**New**|B|.B1|.B2|C|NEW", 0, "1:**New**", true, 0},
            // The item with the empty name counts as the empty row, so no blank entry row is added.
            {"an erased name stays empty after an insert", "A,B", 0, 0, "", Return, "S", true, ",**New**,B",
             "|**New**|B", -1, "1:**New**", true, 0},
            // moves
            {"Option+Up moves and ends the editing", "A,B,C", 2, 2, "Cx", Up, "O", true, "A,Cx,B",
             "A|Cx|B|NEW", -1, "-", true, 0},
            {"Option+Shift+Up acts as Option+Up", "A,B,C", 1, 1, kNoTyping, Up, "OS", true, "B,A,C",
             "B|A|C|NEW", -1, "-", true, 0},
            {"Option+Up moves the selected row, not the edited one", "A,B,C", 1, 2, "Cx", Up, "O", true,
             "B,A,Cx", "B|A|Cx|NEW", -1, "-", true, 0},
            {"Option+Up on the first row", "A,B,C", 0, 0, "Ax", Up, "O", true, "Ax,B,C", "Ax|B|C|NEW", 0, "-",
             false, 0},
            {"Option+Up without a selection", "A,B,C", -1, 1, "Bx", Up, "O", true, "A,Bx,C", "A|Bx|C|NEW", -1,
             "-", false, 0},
            {"Option+Down moves", "A,B,C", 0, 0, "Ax", Down, "O", true, "B,Ax,C", "B|Ax|C|NEW", -1, "-", true,
             0},
            {"Option+Down onto the blank entry row", "A,B", 1, 1, kNoTyping, Down, "O", true, "A,B",
             "A|B|NEW", 1, "-", false, 0},
            {"Control+Option+Down acts as Option+Down", "A,B,C", 0, 0, kNoTyping, Down, "OK", true, "B,A,C",
             "B|A|C|NEW", -1, "-", true, 0},
            // Return
            {"Return leaves the editor and commits", "A,B", 1, 1, "Bx", Return, "", true, "A,Bx", "A|Bx|NEW",
             1, "-", false, 0},
            {"Return commits a typed blank entry row", "A,B", -1, 2, "D", Return, "", true, "A,B,D",
             "A|B|D|NEW", 2, "-", false, 0},
            {"Return selects the edited row, not the selected one", "A,B", 0, 1, "Bx", Return, "", true,
             "A,Bx", "A|Bx|NEW", 1, "-", false, 0},
            {"Return on the untouched blank entry row keeps the selection", "A,B", 0, 2, kNoTyping, Return,
             "", true, "A,B", "A|B|NEW", 0, "-", false, 0},
            {"Return on the untouched blank entry row, nothing selected", "A,B", -1, 2, kNoTyping, Return, "",
             true, "A,B", "A|B|NEW", -1, "-", false, 0},
            {"Command+Return acts as Return", "A,B", 1, 1, "Bx", Return, "C", true, "A,Bx", "A|Bx|NEW", 1,
             "-", false, 0},
            {"Control+Return acts as Return", "A,B", 1, 1, "Bx", Return, "K", true, "A,Bx", "A|Bx|NEW", 1,
             "-", false, 0},
            // typing
            {"a letter is typing", "A,B", 1, 1, kNoTyping, 'x', "", false, "A,B", "A|B|NEW", 1, "1:B", false,
             0},
            {"Enter is typing", "A,B", 1, 1, kNoTyping, Enter, "", false, "A,B", "A|B|NEW", 1, "1:B", false,
             0},
            {"Up is typing", "A,B", 1, 1, kNoTyping, Up, "", false, "A,B", "A|B|NEW", 1, "1:B", false, 0},
            {"Backspace is typing", "A,B", 1, 1, kNoTyping, Backspace, "", false, "A,B", "A|B|NEW", 1, "1:B",
             false, 0},
            {"Option+Right is typing", "A,B", 1, 1, kNoTyping, Right, "O", false, "A,B", "A|B|NEW", 1, "1:B",
             false, 0},
            {"Control+letter beeps", "A,B", 1, 1, kNoTyping, 'x', "K", true, "A,B", "A|B|NEW", 1, "1:B",
             false, 1},
            {"Control+Enter beeps", "A,B", 1, 1, kNoTyping, Enter, "K", true, "A,B", "A|B|NEW", 1, "1:B",
             false, 1},
            {"Control+Up beeps", "A,B", 1, 1, kNoTyping, Up, "K", true, "A,B", "A|B|NEW", 1, "1:B", false, 1},
        };
        for (const QString& kind : Kinds()) {
            for (const Row& r : table) {
                // The kind goes in front of each row name so that a failure shows which window
                // kind broke. The C-string fields are widened to QString in the same order as the
                // columns.
                QTest::addRow("%s: %s", qPrintable(kind), r.name)
                    << kind << r.tree << r.selected << r.edited << QString::fromLatin1(r.typed) << r.key
                    << QString::fromLatin1(r.mods) << r.result << r.wantTree << r.wantRows << r.wantSelected
                    << QString::fromLatin1(r.wantEditor) << r.wantModified << r.wantBeeps;
            }
        }
    }

    // Sets up the window, selects a row, opens an editor and presses one key through the cell key
    // handler. It then checks every observable effect against the row's expectations.
    void keys()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        QFETCH(int, selected);
        QFETCH(int, edited);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, mods);
        QFETCH(bool, result);
        QFETCH(QString, wantTree);
        QFETCH(QString, wantRows);
        QFETCH(int, wantSelected);
        QFETCH(QString, wantEditor);
        QFETCH(bool, wantModified);
        QFETCH(int, wantBeeps);

        // Opens a note of the given kind built from the tree notation. It yields the window, the
        // note and the list control.
        auto [w, note, list] = OpenNote(kind, tree);
        // The selection is set before the editor opens. This lets rows test an edited row that
        // differs from the selected one, and an editor with nothing selected.
        list.ListIndex(selected);
        list.EditCell(edited, 0);
        if (typed != QLatin1String(kNoTyping)) {
            // Puts the typed text into the open cell editor without committing it. Only the key
            // under test decides whether it is committed.
            list.ActiveCell()->SetText(typed);
            QVERIFY(w->Modified());  // typing marks the window
            // Clears the modified mark left by the typing. This way wantModified reflects only
            // what the key handler did.
            w->setModified(false);
        }
        // Taking a baseline lets the final check count only the beeps caused by this key press.
        const int beeps = platform::beepCount();

        bool answer = false;
        {
            // Holds the modifier keys for the handler call only. The block ends before the checks
            // so the modifiers are released again.
            platform::KeyboardScope held(Mods(mods));
            // Column 0 is the only column that is edited. The key code goes through char16_t so
            // that letters such as 'x' and the named key codes both map through keyOf.
            answer = w->handlers().ToDoLB_CellKeyDown(*w, edited, 0, platform::keyOf(char16_t(key)));
        }
        // true means the handler consumed the key. false means it passed the key on as typing into
        // the editor, as the typing rows expect.
        QCOMPARE(answer, result);
        QCOMPARE(TreeText(*w->ThisList), wantTree);
        QCOMPARE(RowsText(list), wantRows);
        QCOMPARE(list.ListIndex(), wantSelected);
        QCOMPARE(EditorText(list), wantEditor);
        // A freshly inserted item is being edited under its default name. That whole name must be
        // selected so that the first keystroke replaces it.
        if (wantEditor.endsWith(QLatin1String("**New**")))
            QCOMPARE(EditorSelection(list), QStringLiteral("**New**"));
        QCOMPARE(w->Modified(), wantModified);
        QCOMPARE(platform::beepCount() - beeps, wantBeeps);
        // No key handled here may leave the window in its file-opening state.
        QVERIFY(!w->OpeningFromFile);
    }

    // After Tab has made a typed blank entry row an item, the note field
    // shows and edits that item's note, not the note it showed before.
    void tabShowsTheNewItemsNote()
    {
        for (const QString& kind : Kinds()) {
            // Uses "A", so the rows are A|NEW and index 1 is the blank entry row.
            auto [w, tree, list] = OpenNote(kind, QStringLiteral("A"));
            tree->TheList[0]->ThisItem->Note = QStringLiteral("alpha");
            list.ListIndex(0);
            // Confirms that the note field first shows A's note. Without this, the later check
            // that A's note is unchanged would prove nothing.
            QCOMPARE(w->NoteEF()->Text(), QStringLiteral("alpha"));
            list.EditCell(1, 0);
            list.ActiveCell()->SetText(QStringLiteral("D"));
            // Tab turns the typed blank entry row into item D at index 1 of the tree.
            QVERIFY(w->handlers().ToDoLB_CellKeyDown(*w, 1, 0, platform::keyOf(Tab)));

            ToDoNodeClass* d = tree->TheList.at(1);
            QCOMPARE(w->CurrentNodePointer, d);
            // D has no note yet, so the field must be empty rather than still showing "alpha".
            QCOMPARE(w->NoteEF()->Text(), QString());
            QVERIFY(w->NoteEF()->isEnabled());
            // Typing into the note field must reach D's note and leave A's note alone. This proves
            // the field was rebound and not just cleared.
            w->NoteEF()->SetText(QStringLiteral("delta"));
            QCOMPARE(d->ThisItem->Note, QStringLiteral("delta"));
            QCOMPARE(tree->TheList[0]->ThisItem->Note, QStringLiteral("alpha"));
        }
    }

    // Tab from the editor of a row that is not the selected one (a new item
    // opened while its neighbour stays selected) selects the edited row: the
    // note field edits the note of the highlighted item, and the arrows
    // follow that item's place, also for a blank entry row that became an
    // item while selected.
    void tabSelectsTheEditedRow_data()
    {
        // The rows are A|.A1|.A2|B|NEW. With another row selected, the editor is on A2, a sub-item
        // with a sibling above it, so both arrows are expected to be enabled. On the blank entry
        // row, X becomes a top-level item after B, so only Indent is expected. With nothing
        // selected, row 0 (A) is renamed, and as the first top-level item it expects neither
        // arrow.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("edited");
        QTest::addColumn<bool>("wantUnindent");
        QTest::addColumn<bool>("wantIndent");
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: another row selected", qPrintable(kind)) << kind << 1 << 2 << true << true;
            QTest::addRow("%s: the blank entry row", qPrintable(kind)) << kind << 4 << 4 << false << true;
            QTest::addRow("%s: no row selected", qPrintable(kind)) << kind << -1 << 0 << false << false;
        }
    }

    void tabSelectsTheEditedRow()
    {
        QFETCH(QString, kind);
        QFETCH(int, selected);
        QFETCH(int, edited);
        QFETCH(bool, wantUnindent);
        QFETCH(bool, wantIndent);

        // Rows: A | .A1 | .A2 | B | NEW
        auto [w, tree, list] = OpenNote(kind, QStringLiteral("+A(A1,A2),B"));
        // Gives each item a distinct note derived from its name. The note-field check can then
        // tell which item the field is showing.
        tree->ForEachNode([](ToDoNodeClass* node, int) {
            node->ThisItem->Note = node->ThisItem->Name + QStringLiteral(" note");
        });
        list.ListIndex(selected);
        list.EditCell(edited, 0);
        list.ActiveCell()->SetText(QStringLiteral("X"));
        // The handler must consume Tab (return true) whether or not the edited row was the
        // selected one.
        QVERIFY(w->handlers().ToDoLB_CellKeyDown(*w, edited, 0, platform::keyOf(Tab)));

        QCOMPARE(list.ListIndex(), edited);
        // Looks the node up again by row after Tab. Committing a blank entry row creates a new
        // node, so a pointer taken earlier would be stale.
        ToDoNodeClass* node = list.RowNode(edited);
        QVERIFY(node);
        QCOMPARE(node->ThisItem->Name, QStringLiteral("X"));
        QCOMPARE(w->CurrentNodePointer, node);
        QCOMPARE(w->NoteEF()->Text(), node->ThisItem->Note);
        QVERIFY(w->NoteEF()->isEnabled());
        QCOMPARE(w->UnindentArrow()->isEnabled(), wantUnindent);
        QCOMPARE(w->IndentArrow()->isEnabled(), wantIndent);
        // Typing in the note field must reach the edited item's note. This proves the field is
        // bound to that node and not to the one selected before.
        w->NoteEF()->SetText(QStringLiteral("typed"));
        QCOMPARE(node->ThisItem->Note, QStringLiteral("typed"));
        QVERIFY(!w->OpeningFromFile);
    }

    // The rebuild of an insert closes the editor of the old rows without
    // giving its text to any other row.
    void insertingWhileEditingRenamesOnlyTheEditedItem()
    {
        // One kind is enough here. The case is about the rows being rebuilt, not about differences
        // between window kinds.
        auto [w, note, list] = OpenNote(NoteWindowClass::MetalWindow, QStringLiteral("A,B,C"));
        // Selecting C while editing other rows means the insert happens with a selection that
        // differs from the edited row.
        list.ListIndex(2);
        list.EditCell(0, 0);
        list.ActiveCell()->SetText(QStringLiteral("Ax"));
        // Return commits "Ax" to A and closes the editor, so the next edit starts cleanly.
        QVERIFY(w->handlers().ToDoLB_CellKeyDown(*w, 0, 0, platform::keyOf(Return)));  // leaves
        list.EditCell(1, 0);
        list.ActiveCell()->SetText(QStringLiteral("Bx"));
        {
            platform::KeyboardScope held(Mods(QStringLiteral("SOC")));
            // Shift+Option+Command+Return commits "Bx" and then inserts **New** at the top. Every
            // row shifts down by one.
            QVERIFY(w->handlers().ToDoLB_CellKeyDown(*w, 1, 0, platform::keyOf(Return)));
        }
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("**New**,Ax,Bx,C"));
        // The new row is being edited; ending it keeps every other name.
        list.ActiveCell()->SetText(QStringLiteral("Top"));
        list.EndEdit();
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("Top,Ax,Bx,C"));
    }
};

QP_TEST_MAIN(TestCellKeys)
#include "tst_cellkeys.moc"
