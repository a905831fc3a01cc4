// The on-screen list (offscreen): clicks, folders, check boxes, typing into
// a cell, keys, a drop, focus and painting of the visible rows only.

#include "TestEnvironment.h"
#include "TextRecorder.h"

#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/FocusRing.h"
#include "platform/Keys.h"
#include "platform/ListBox.h"
#include "platform/ListBoxView.h"
#include "platform/Mouse.h"
#include "platform/text/Text.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A window with the list and one other focusable widget, the list bound as
// the note window binds it.
struct Harness {
    // Top-level window that owns everything below through Qt parenting, so the view, the line edit
    // and the list go away with each Harness.
    QWidget window;
    platform::ListBoxView* view;
    QLineEdit* other;
    // Pointer to the DoubleClickLB that the view was handed as a unique_ptr. It is fetched back
    // through listAs, and it lives only as long as the view.
    DoubleClickLB* list;
    // Shared because UpdateItemName takes the shared_ptr itself. The other GlobalModule calls get
    // the raw pointer.
    std::shared_ptr<ToDoListClass> tree = std::make_shared<ToDoListClass>();
    // Log of the owner callbacks as they fire. Tests compare it in order, so each handler must add
    // exactly one entry.
    QStringList events;

    Harness()
    {
        // No margins or spacing, so the view and the line edit sit flush in the window and the
        // view gets all the height the line edit leaves.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view = new platform::ListBoxView(std::make_unique<DoubleClickLB>(), &window);
        other = new QLineEdit(&window);
        layout->addWidget(view);
        layout->addWidget(other);
        list = view->listAs<DoubleClickLB>();
        // Column 0 draws a check box. The width string leaves the first width empty and gives
        // three more columns zero width, so they carry data without taking room.
        list->ColumnType(0, platform::ListBox::TypeCheckBox);
        list->ColumnWidths(",0,0,0");
        // Without drag reordering the drop and drag-scroll tests below would never reach
        // DragReorderRows.
        list->EnableDragReorder(true);
        // Each owner hook logs first and then does what the note window does: opening a folder
        // puts its children's rows in under the row, and closing removes them again.
        list->ExpandRow = [this](int row) {
            events << QStringLiteral("expand %1").arg(row);
            GlobalModule::PutDataFromExpandedRow(*list, row, tree.get(), false);
        };
        list->CollapseRow = [this](int row) {
            events << QStringLiteral("collapse %1").arg(row);
            GlobalModule::UnExpandData(*list, row, tree.get());
        };
        // Leaving a cell editor writes the edited name back into the tree. Tests that read
        // ThisItem->Name after an edit rely on this hook.
        list->CellLostFocus = [this](int row, int) {
            events << QStringLiteral("lost %1").arg(row);
            GlobalModule::UpdateItemName(*list, row, tree);
        };
        // The size matters to several tests. A point at y 250 lies below a few 20 px rows, and 30
        // levels of indentation must still fit in 250 px.
        window.resize(250, 300);
    }

    // Builds the tree only; the list box is untouched until fill. Index is the node's place in
    // creation order, so the third node added gets Index 2. The node goes at the end of its
    // parent's children, or at the end of the top level when parent is null.
    ToDoNodeClass* add(ToDoNodeClass* parent, const QString& name, bool expanded = false)
    {
        ToDoNodeClass* node = tree->NewNode();
        node->ThisItem->Name = name;
        node->Index = static_cast<qint32>(tree->CountNodes()) - 1;
        node->Expanded = expanded;
        node->MyParent = parent;
        (parent ? parent->Children : tree->TheList).push_back(node);
        return node;
    }

    // Rebuilds every row from the tree, then appends the blank entry row: a tree with one item
    // shows two rows, and row 1 is the blank one. syncLayout makes rowRect and the other geometry
    // queries current before a test measures anything.
    void fill()
    {
        GlobalModule::PutDataListInListBox(*list, tree.get(), false);
        GlobalModule::AddBlankEntry(tree.get(), *list, false);
        view->syncLayout();
    }

    // Focus and key tests need an active window. The result is QVERIFY'd so that a window that
    // never becomes active fails at once.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // A point 60 px right of the row's center, on the name text and clear of the triangle and
    // check box. Clicks here select or open the row.
    QPoint textPoint(int row) const { return view->rowRect(row).center() + QPoint(60, 0); }
};

}  // namespace

// QtTest runs each private slot as a test, with initTestCase once before all of them. Every test
// builds its own Harness, so no rows or callbacks carry over.
class TestListBoxView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The new Store must be in place before InitPrefFile is called with the preferences file
        // name.
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    }

    // CellClick sees the click before the selection changes, and its return value decides the
    // outcome. True means the owner took the click, so ListIndex stays -1; false lets row 1 be
    // selected.
    void clicksSelectAfterTheOwnerSawThem()
    {
        Harness h;
        h.add(nullptr, "A");
        h.add(nullptr, "B");
        h.fill();
        QVERIFY(h.show());
        // Captured by reference, so flipping it between the two clicks changes what the handler
        // answers.
        bool take = true;
        h.list->CellClick = [&](int row, int column, int, int) {
            h.events << QStringLiteral("click %1,%2").arg(row).arg(column);
            return take;
        };
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(1));
        QCOMPARE(h.list->ListIndex(), -1);
        take = false;
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(1));
        QCOMPARE(h.list->ListIndex(), 1);
        // Both clicks are reported on row 1, column 0, whatever the handler answered.
        // CellClickedRow keeps the last one.
        QCOMPARE(h.events, (QStringList {"click 1,0", "click 1,0"}));
        QCOMPARE(h.list->CellClickedRow, 1);
        // A press the owner's MouseDown takes goes no further.
        h.list->MouseDown = [](int, int) { return true; };
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(0));
        QCOMPARE(h.list->ListIndex(), 1);
        h.list->MouseDown = nullptr;
        // Below the last row: no selection.
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, QPoint(60, 250));
        QCOMPARE(h.list->ListIndex(), -1);
    }

    // A right click and a Meta+left click (Control+click on macOS, where Qt maps Control to Meta)
    // both count as contextual. IsCMMClick is true inside MouseDown and inside CellClick for each,
    // giving four entries. Neither selects a row, and the flag is false again once the clicks are
    // over.
    void contextualClicksReachTheOwnerOnly()
    {
        Harness h;
        h.add(nullptr, "A");
        h.add(nullptr, "B");
        h.fill();
        QVERIFY(h.show());
        QList<bool> contextual;
        h.list->MouseDown = [&](int, int) {
            contextual << platform::IsCMMClick();
            return false;
        };
        h.list->CellClick = [&](int, int, int, int) {
            contextual << platform::IsCMMClick();
            return false;
        };
        QTest::mouseClick(h.view->viewport(), Qt::RightButton, {}, h.textPoint(1));
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, Qt::MetaModifier, h.textPoint(1));
        QCOMPARE(contextual, (QList<bool> {true, true, true, true}));
        QCOMPARE(h.list->ListIndex(), -1);
        QVERIFY(!platform::IsCMMClick());
    }

    // Rows start as A, B and the blank row, three in all. Clicking A's triangle inserts A1 at row
    // 1, giving four rows and setting A's Expanded flag. A second click takes A1 out again, and
    // the hooks log exactly one expand and one collapse of row 0.
    void triangleOpensAndClosesFolders()
    {
        Harness h;
        ToDoNodeClass* a = h.add(nullptr, "A");
        h.add(a, "A1");
        h.add(nullptr, "B");
        h.fill();
        QVERIFY(h.show());
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.view->triangleRect(0).center());
        QCOMPARE(h.list->ListCount(), 4);
        QCOMPARE(h.list->Cell(1, 0), QStringLiteral("A1"));
        QVERIFY(a->Expanded);
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.view->triangleRect(0).center());
        QCOMPARE(h.list->ListCount(), 3);
        QVERIFY(!a->Expanded);
        QCOMPARE(h.events, (QStringList {"expand 0", "collapse 0"}));
    }

    // Thirty nested levels, each open, plus the blank row make 31 rows. The indentation step is
    // measured between rows 0 and 1 and must repeat between rows 1 and 2. For the deepest rows the
    // indentation has to stop growing: the check box must still leave 40 px before the right edge,
    // and the triangle must stay inside the viewport.
    void deepRowsStayInSight()
    {
        Harness h;
        ToDoNodeClass* parent = nullptr;
        for (int level = 1; level <= 30; ++level)
            parent = h.add(parent, QStringLiteral("Level %1").arg(level), true);
        h.fill();
        QVERIFY(h.show());
        QCOMPARE(h.list->ListCount(), 31);
        // Shallow rows step in by one indentation a level.
        const int step = h.view->checkBoxRect(1).left() - h.view->checkBoxRect(0).left();
        QVERIFY(step > 0);
        QCOMPARE(h.view->checkBoxRect(2).left() - h.view->checkBoxRect(1).left(), step);
        // The deepest rows keep their triangle, check box and room for text.
        const int width = h.view->viewport()->width();
        for (int row = 0; row < 30; ++row) {
            QVERIFY2(h.view->checkBoxRect(row).right() + 40 < width, qPrintable(QString::number(row)));
            QVERIFY(h.view->triangleRect(row).left() >= 0);
        }
        // and react to the mouse where they are drawn.
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.view->triangleRect(28).center());
        QCOMPARE(h.list->ListCount(), 30);
        QVERIFY(!parent->MyParent->Expanded);
    }

    // The check box toggles before CellAction runs. The callback sees row 0, column 0 and
    // CellCheck already true (1); it is not selected or edited first.
    void checkBoxClickRaisesCellAction()
    {
        Harness h;
        h.add(nullptr, "A");
        h.fill();
        QVERIFY(h.show());
        QList<int> actions;
        h.list->CellAction = [&](int row, int column) {
            actions << row << column << h.list->CellCheck(row, 0);
        };
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.view->checkBoxRect(0).center());
        QCOMPARE(actions, (QList<int> {0, 0, 1}));
    }

    // The single click makes row 1, column 0 the last clicked cell, and the double-click reports
    // that cell exactly once.
    void doubleClickReportsTheLastClickedCell()
    {
        Harness h;
        h.add(nullptr, "A");
        h.add(nullptr, "B");
        h.fill();
        QVERIFY(h.show());
        QList<int> seen;
        h.list->DoubleClick = [&](int row, int column) { seen << row << column; };
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(1));
        QTest::mouseDClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(1));
        QCOMPARE(seen, (QList<int> {1, 0}));
    }

    // Row 0 is selected beforehand to show that clicks on row 1's check box leave the selection
    // alone. Double-clicking the box opens no editor and calls no DoubleClick.
    void doubleClickOnACheckBoxOpensNothing()
    {
        Harness h;
        h.add(nullptr, "A");
        h.add(nullptr, "B");
        h.fill();
        QVERIFY(h.show());
        h.list->ListIndex(0);
        QList<int> seen;
        h.list->DoubleClick = [&](int row, int column) { seen << row << column; };
        const QPoint box = h.view->checkBoxRect(1).center();
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, box);
        QTest::mouseDClick(h.view->viewport(), Qt::LeftButton, {}, box);
        QVERIFY(seen.isEmpty());
        QVERIFY(!h.list->ActiveCell());
        QCOMPARE(h.list->ListIndex(), 0);
        // A double-click on the name still opens the row.
        QTest::mouseDClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(1));
        QCOMPARE(seen, (QList<int> {1, 0}));
    }

    // Row 1 is the blank entry row that fill adds after A. Typing there and pressing Return turns
    // it into a new top-level item in the tree.
    void typingIntoTheBlankEntryRowMakesAnItem()
    {
        Harness h;
        h.add(nullptr, "A");
        h.fill();
        QVERIFY(h.show());
        int textChanges = 0;
        h.list->CellTextChange = [&](int, int) { ++textChanges; };
        QStringList keys;
        h.list->CellKeyDown = [&](int row, int, const QString& key) {
            // Records the row and the numeric code of the key's first character for every key the
            // editor sees.
            keys << QStringLiteral("%1:%2").arg(row).arg(key.at(0).unicode());
            return false;
        };
        h.list->EditCell(1, 0);
        QLineEdit* editor = h.view->editorWidget();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        // Giving the cell editor the focus still counts as the list having it, so HasFocus is true
        // during the edit.
        QVERIFY(h.list->HasFocus);
        QTest::keyClicks(editor, "Milk");
        // One text change per typed character, and the caret ends after the fourth.
        QCOMPARE(textChanges, 4);
        QCOMPARE(h.list->Cell(1, 0), QStringLiteral("Milk"));
        QCOMPARE(h.list->ActiveCell()->SelStart(), 4);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!h.list->ActiveCell());
        QVERIFY(!h.list->HasFocus);
        QCOMPARE(h.events.last(), QStringLiteral("lost 1"));
        // Four letters plus Return make five keys. Return's code is 13, and it ends the edit: the
        // active cell goes, HasFocus clears, and CellLostFocus fires for row 1.
        QCOMPARE(keys.size(), 5);
        QCOMPARE(keys.last(), QStringLiteral("1:13"));
        QCOMPARE(h.tree->TheList.size(), std::size_t(2));
        QCOMPARE(h.tree->TheList.back()->ThisItem->Name, QStringLiteral("Milk"));
        // The name is committed as a second top-level item, and hidden column 1 of that row now
        // reads "1". Focus then goes back to the view itself.
        QCOMPARE(h.list->Cell(1, 1), QStringLiteral("1"));
        QTRY_VERIFY(h.view->hasFocus());
    }

    void typingKeepsLongAndMultiLineNamesWhole()
    {
        // Item names have no length limit and keep their line ends: the
        // editor must hand back every character the user did not change.
        Harness h;
        // 40000 characters is above QLineEdit's default maxLength of 32767, and the embedded line
        // end must survive too. The comparison of editor->text() checks that the whole name
        // reaches the editor.
        const QString longName = QString(40000, QLatin1Char('a')) + QStringLiteral("\nsecond line");
        h.add(nullptr, longName);
        h.fill();
        QVERIFY(h.show());
        h.list->EditCell(0, 0);
        QLineEdit* editor = h.view->editorWidget();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        QCOMPARE(editor->text(), longName);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, "!");
        // Each keystroke writes the editor's full text back to the cell, so the cell holds the
        // long name plus the appended "!".
        QCOMPARE(h.list->Cell(0, 0), longName + QStringLiteral("!"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!h.list->ActiveCell());
        QCOMPARE(h.tree->TheList[0]->ThisItem->Name, longName + QStringLiteral("!"));
    }

    // Shift+F10 in the cell editor opens the editor's edit menu, as the Menu
    // key does; Escape closes the menu and the edit goes on unchanged.
    void editorShiftF10OpensItsEditMenu()
    {
        Harness h;
        h.add(nullptr, "A");
        h.fill();
        QVERIFY(h.show());
        h.list->EditCell(0, 0);
        QLineEdit* editor = h.view->editorWidget();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        // Shift+F10 goes to the editor, and the popup that opens must be a QMenu.
        QTest::keyClick(editor, Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        // Escape closes the menu asynchronously, hence the QTRY wait. Afterwards the edit is still
        // active and its text unchanged.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(h.list->ActiveCell());
        QCOMPARE(h.list->Cell(0, 0), QStringLiteral("A"));
    }

    // A menu taking the keys is no move elsewhere: the edit goes on, with its
    // selection, while the window's menu bar is walked with the keys or a menu
    // gives itself the focus (going back from a submenu), and ends when the
    // focus goes from the bar to another control.
    void theEditGoesOnWhileAMenuHasTheKeys()
    {
        Harness h;
        h.add(nullptr, "Alpha");
        h.fill();
        auto* bar = new QMenuBar(&h.window);
        bar->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Cut"));
        QVERIFY(h.show());
        h.list->EditCell(0, 0);
        QLineEdit* editor = h.view->editorWidget();
        QTRY_VERIFY(editor->hasFocus());
        // Selects all five characters of "Alpha". stillEditing then checks three things: the same
        // editor object is still in place, a cell is still active, and the selection is intact.
        editor->setSelection(0, 5);
        const auto stillEditing = [&] {
            return h.list->ActiveCell() && h.view->editorWidget() == editor &&
                editor->selectedText() == "Alpha";
        };

        // Moving the focus to the menu bar, and back to the editor with the menu-bar reason, ends
        // nothing.
        bar->setFocus(Qt::MenuBarFocusReason);
        QVERIFY(bar->hasFocus());
        QVERIFY(stillEditing());
        editor->setFocus(Qt::MenuBarFocusReason);
        QVERIFY(stillEditing());

        // A popup menu that takes the focus for itself and then closes leaves the edit and its
        // selection intact.
        QMenu menu;
        menu.addAction(QStringLiteral("Cut"));
        menu.popup(h.window.mapToGlobal(QPoint(20, 20)));
        QTRY_COMPARE(QApplication::activePopupWidget(), &menu);
        menu.setFocus();
        QVERIFY(stillEditing());
        menu.close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(stillEditing());

        bar->setFocus(Qt::MenuBarFocusReason);
        QVERIFY(stillEditing());
        // Cleared so that the comparison below sees only what the final move causes: a
        // mouse-reason move to another control ends the edit with exactly one CellLostFocus for
        // row 0.
        h.events.clear();
        h.other->setFocus(Qt::MouseFocusReason);
        QVERIFY(!h.list->ActiveCell());
        QCOMPARE(h.events, QStringList {"lost 0"});
    }

    void ownerConsumesEditorKeys()
    {
        Harness h;
        h.add(nullptr, "A");
        h.fill();
        QVERIFY(h.show());
        // The handler consumes Tab and "x" and lets every other key through to the editor.
        h.list->CellKeyDown = [&](int, int, const QString& key) {
            return key == platform::keyOf(platform::KeyCode::Tab) || key == QStringLiteral("x");
        };
        h.list->EditCell(0, 0);
        QLineEdit* editor = h.view->editorWidget();
        // The cell starts as "A". "y" and "z" go in and "x" is swallowed, giving "Ayz". The
        // swallowed Tab moves nothing, so the edit is still active.
        QTest::keyClicks(editor, "yxz");
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(h.list->Cell(0, 0), QStringLiteral("Ayz"));
        QVERIFY(h.list->ActiveCell());
        // Moving the focus elsewhere ends the edit and commits the text.
        h.other->setFocus();
        QTRY_VERIFY(!h.list->ActiveCell());
        QCOMPARE(h.tree->TheList[0]->ThisItem->Name, QStringLiteral("Ayz"));
    }

    // KeyDown sees each key before the view acts on it and can consume it.
    void keysGoToTheOwnerFirst()
    {
        Harness h;
        for (const char* name : {"A", "B", "C"})
            h.add(nullptr, name);
        h.fill();
        QVERIFY(h.show());
        h.view->setFocus();
        h.list->ListIndex(0);
        QStringList keys;
        bool consume = true;
        h.list->KeyDown = [&](const QString& key) {
            // Records the code of the key's first character, with "+opt" when the Option/Alt flag
            // is set while the handler runs.
            keys << QString::number(key.at(0).unicode()) + (platform::keyboard().option ? "+opt" : "");
            return consume;
        };
        // Alt+Down is consumed, so the selection stays on row 0. A plain Down that is let through
        // moves it to row 1, and Tab still reaches the handler. The expected list holds the three
        // presses in order, the first with "+opt".
        QTest::keyClick(h.view, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(h.list->ListIndex(), 0);
        consume = false;
        QTest::keyClick(h.view, Qt::Key_Down);
        QCOMPARE(h.list->ListIndex(), 1);
        QTest::keyClick(h.view, Qt::Key_Tab);
        QCOMPARE(keys, (QStringList {"31+opt", "31", "9"}));
    }

    // Runs the test below once forward and once backward.
    void tabMovesTheFocusOneControlOn_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("Tab") << false;
        QTest::newRow("Shift+Tab") << true;
    }

    // The view sits inside a frame of its own between two line edits. Tab and Shift+Tab must leave
    // the view for the neighbouring field on each side, never staying in the frame or jumping to
    // the third field.
    void tabMovesTheFocusOneControlOn()
    {
        QFETCH(bool, backwards);
        // The list inside a frame of its own, between two fields.
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* frame = new QFrame(&window);
        auto* view = new platform::ListBoxView(std::make_unique<platform::ListBox>(1), frame);
        auto* after = new QLineEdit(&window);
        auto* third = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* widget : {static_cast<QWidget*>(before), static_cast<QWidget*>(frame),
                                static_cast<QWidget*>(after), static_cast<QWidget*>(third)})
            layout->addWidget(widget);
        (new QVBoxLayout(frame))->addWidget(view);
        // One row, so that the list has something to show while it holds the focus.
        view->list().AddRow(QStringLiteral("A"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), backwards ? static_cast<QWidget*>(before) : after);
    }

    // The ring is attached before the window shows. It is hidden while another widget has the
    // focus and covers the view's whole rect while the view has it.
    void focusRingShowsWhileTheListHasTheFocus()
    {
        Harness h;
        h.add(nullptr, QStringLiteral("Milk"));
        h.add(nullptr, QStringLiteral("Bread"));
        h.fill();
        platform::FocusRing* ring = platform::FocusRing::attach(h.view);
        QVERIFY(h.show());
        h.other->setFocus();
        QTRY_VERIFY(h.other->hasFocus());
        QVERIFY(!ring->isVisible());

        h.view->setFocus();
        QTRY_VERIFY(ring->isVisible());
        QCOMPARE(ring->geometry(), h.view->rect());
        const QColor highlight = h.view->palette().color(QPalette::Active, QPalette::Highlight);
        const QImage shot = h.view->grab().toImage();
        // Sampling at x 1 and at width minus 2, halfway down, checks that the ring is painted in
        // the active highlight colour on both side edges.
        QCOMPARE(shot.pixelColor(1, shot.height() / 2).rgb(), highlight.rgb());
        QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() / 2).rgb(), highlight.rgb());

        // The ring lets clicks through to the rows and follows the list's size.
        QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(1));
        QCOMPARE(h.list->ListIndex(), 1);
        h.window.resize(300, 320);
        QTRY_COMPARE(ring->geometry(), h.view->rect());

        // Editing a row keeps the focus, and the ring, in the list.
        QTest::mouseDClick(h.view->viewport(), Qt::LeftButton, {}, h.textPoint(0));
        // The ring is only checked if the double-click opened an editor; then the editor holds the
        // focus and the ring stays visible.
        if (h.view->editorWidget()) {
            QTRY_VERIFY(h.view->editorWidget()->hasFocus());
            QVERIFY(ring->isVisible());
        }

        h.other->setFocus();
        QTRY_VERIFY(!ring->isVisible());
    }

    // DragReorderRows gets the target row while ListIndex still names the dragged row: 1 and 3
    // here. The handler moves the node in the tree, refills the list and reports whether anything
    // moved.
    void dropReportsTheNewIndex()
    {
        Harness h;
        for (const char* name : {"A", "B", "C", "D"})
            h.add(nullptr, name);
        h.fill();
        QVERIFY(h.show());
        QList<int> drops;
        h.list->DragReorderRows = [&](int newPosition, int) {
            drops << newPosition << h.list->ListIndex();
            const bool moved = GlobalModule::ReorderByDrag(*h.list, newPosition, h.tree.get());
            if (moved)
                h.fill();
            return moved;
        };
        // Drag D (row 3) to the gap between A and B: it is to become row 1.
        const QPoint start = h.textPoint(3);
        // Two pixels below the top of row 1, so the drop falls in the gap above B.
        const QPoint gap(start.x(), h.view->rowRect(1).top() + 2);
        QTest::mousePress(h.view->viewport(), Qt::LeftButton, {}, start);
        // Moves are built by hand so that each one reports the left button as held. The first, 10
        // px up from the press, starts the drag; the second goes to the gap.
        QMouseEvent move1(QEvent::MouseMove, start - QPoint(0, 10),
                          h.view->viewport()->mapToGlobal(start - QPoint(0, 10)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h.view->viewport(), &move1);
        QMouseEvent move2(QEvent::MouseMove, gap, h.view->viewport()->mapToGlobal(gap), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h.view->viewport(), &move2);
        QTest::mouseRelease(h.view->viewport(), Qt::LeftButton, {}, gap);
        // One drop to row 1 from row 3. D then shows at row 1, and the tree's top-level order
        // follows.
        QCOMPARE(drops, (QList<int> {1, 3}));
        QCOMPARE(h.list->Cell(1, 0), QStringLiteral("D"));
        QCOMPARE(h.tree->TheList[1]->ThisItem->Name, QStringLiteral("D"));
    }

    // Sixty items give far more rows than fit, and this handler moves nothing; only the target row
    // it is offered matters.
    void dragAtTheBottomEdgeScrollsTheList()
    {
        Harness h;
        for (int i = 0; i < 60; ++i)
            h.add(nullptr, QStringLiteral("Item %1").arg(i));
        h.fill();
        QVERIFY(h.show());
        QList<int> drops;
        h.list->DragReorderRows = [&](int newPosition, int) {
            drops << newPosition;
            return false;
        };
        const QPoint start = h.textPoint(0);
        QTest::mousePress(h.view->viewport(), Qt::LeftButton, {}, start);
        QCOMPARE(h.list->ListIndex(), 0);
        // A second press on the selected row arms the drag.
        QTest::mouseRelease(h.view->viewport(), Qt::LeftButton, {}, start);
        QTest::mousePress(h.view->viewport(), Qt::LeftButton, {}, start);
        // Two pixels above the viewport's bottom edge. Holding the drag there scrolls the list on
        // its own, with no further moves sent, until at least five rows have gone by.
        const QPoint edge(start.x(), h.view->viewport()->height() - 2);
        QMouseEvent move(QEvent::MouseMove, edge, h.view->viewport()->mapToGlobal(edge), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h.view->viewport(), &move);
        // The number of whole rows that fit; with a 260 px viewport and 20 px rows it would be 13.
        // A drop past that row proves the target followed the scrolling.
        const int visibleRows = h.view->viewport()->height() / h.list->DefaultRowHeight();
        QTRY_VERIFY_WITH_TIMEOUT(h.list->ScrollPosition() >= 5, 3000);
        QTest::mouseRelease(h.view->viewport(), Qt::LeftButton, {}, edge);
        QCOMPARE(drops.size(), 1);
        QVERIFY2(drops[0] > visibleRows, qPrintable(QString::number(drops[0])));
        // Released: the list stays where it is.
        const int after = h.list->ScrollPosition();
        QTest::qWait(200);
        QCOMPARE(h.list->ScrollPosition(), after);
    }

    // The list is scrolled to row 20 and row 22 is dragged out of the viewport, first below it and
    // then above it. Each time, the drop must land on a row in sight, from 20 up to 20 plus the
    // rows that fit.
    void dragLetGoOutsideTheRowsLandsInSight()
    {
        Harness h;
        for (int i = 0; i < 60; ++i)
            h.add(nullptr, QStringLiteral("Item %1").arg(i));
        h.fill();
        QVERIFY(h.show());
        h.list->ScrollPosition(20);
        QList<int> drops;
        h.list->DragReorderRows = [&](int newPosition, int) {
            drops << newPosition;
            const bool moved = GlobalModule::ReorderByDrag(*h.list, newPosition, h.tree.get());
            if (moved)
                h.fill();
            return moved;
        };
        const int height = h.view->viewport()->height();
        const int inSight = height / h.list->DefaultRowHeight();
        // Let go over whatever lies below the list and above it: the item
        // lands at the last and at the first place in sight.
        for (const int y : {height + 60, -40}) {
            drops.clear();
            const QPoint start = h.textPoint(22);
            QTest::mousePress(h.view->viewport(), Qt::LeftButton, {}, start);
            QCOMPARE(h.list->ListIndex(), 22);
            const QPoint outside(start.x(), y);
            // A 12 px move first starts the drag; the second move goes outside the viewport, where
            // the release happens.
            for (const QPoint& p : {start + QPoint(0, 12), outside}) {
                QMouseEvent move(QEvent::MouseMove, p, h.view->viewport()->mapToGlobal(p), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(h.view->viewport(), &move);
            }
            QTest::mouseRelease(h.view->viewport(), Qt::LeftButton, {}, outside);
            QCOMPARE(drops.size(), 1);
            QVERIFY2(drops[0] >= 20 && drops[0] < 20 + inSight, qPrintable(QString::number(drops[0])));
            // The dragged item must be at the reported row. It is then selected and moved back to
            // row 22, and the list is refilled and rescrolled to 20, so the second round starts
            // from the same state.
            QCOMPARE(h.list->Cell(drops[0], 0), QStringLiteral("Item 22"));
            h.list->ListIndex(drops[0]);
            // Put it back for the next round.
            QVERIFY(GlobalModule::ReorderByDrag(*h.list, 22, h.tree.get()));
            h.fill();
            h.list->ScrollPosition(20);
        }
    }

    // The focus is first moved away and the counters reset, so only the view's own gain is
    // counted: GotFocus fires once.
    void listLosesFocus()
    {
        Harness h;
        h.add(nullptr, "A");
        h.fill();
        QVERIFY(h.show());
        int lost = 0;
        int got = 0;
        h.list->LostFocus = [&] { ++lost; };
        h.list->GotFocus = [&] { ++got; };
        h.other->setFocus();
        QTRY_VERIFY(h.other->hasFocus());
        got = lost = 0;
        h.view->setFocus();
        QTRY_COMPARE(got, 1);
        // Editing a cell keeps the focus within the list.
        h.list->EditCell(0, 0);
        QTRY_VERIFY(h.view->editorWidget()->hasFocus());
        QCOMPARE(lost, 0);
        h.other->setFocus();
        QTRY_COMPARE(lost, 1);
    }

    // The owner paints each cell's background and returns true, with alternate rows in white and
    // light grey. The painted set shows which rows were drawn in one grab.
    void paintsOnlyVisibleRowsWithOwnerBackgrounds()
    {
        Harness h;
        for (int i = 0; i < 1000; ++i)
            h.add(nullptr, QStringLiteral("item %1").arg(i));
        h.fill();
        QVERIFY(h.show());
        QSet<int> painted;
        QRect cellSeen;
        h.list->CellBackgroundPaint = [&](QPainter& g, const QRect& cell, int row, int) {
            painted.insert(row);
            cellSeen = cell;
            g.fillRect(cell, row % 2 ? QColor(255, 255, 255) : QColor(235, 235, 235));
            return true;
        };
        // Scrolled to row 500 of 1000. At most the rows that fit, plus one partly shown, may be
        // painted; row 500 is among them and row 0 is not.
        h.list->ScrollPosition(500);
        const QImage image = h.view->viewport()->grab().toImage();
        const int visible = h.view->viewport()->height() / h.list->DefaultRowHeight();
        QVERIFY(h.view->lastPaintedRowCount() <= visible + 1);
        QVERIFY(painted.contains(500));
        QVERIFY(!painted.contains(0));
        // The cell rect handed to the owner starts at (0, 0) and is 20 px tall, so it is in the
        // cell's own coordinates, not the viewport's.
        QCOMPARE(cellSeen.topLeft(), QPoint(0, 0));
        QCOMPARE(cellSeen.height(), 20);
        // Row 500 is even, so the owner's light grey must reach the right edge of the top row. The
        // grab leaves the scroll position at 500.
        QCOMPARE(image.pixelColor(image.width() - 5, 5), QColor(235, 235, 235));
        QCOMPARE(h.list->ScrollPosition(), 500);
        // A row selected while a rebuild's rows are still being laid out is
        // scrolled into view once they are.
        h.list->ScrollPosition(0);
        GlobalModule::PutDataListInListBox(*h.list, h.tree.get(), false);
        h.list->ListIndex(900);
        h.view->syncLayout();
        QVERIFY(h.list->ScrollPosition() <= 900);
        QVERIFY(h.list->ScrollPosition() + visible > 900);
    }

    // A row hands Qt the start of a very long name to lay out and elide,
    // marked as cut short, however wide the row: painting it costs the same
    // as for a short name. The name itself stays whole.
    void longNamesArePaintedFromTheirStart()
    {
        Harness h;
        // Fifty thousand characters after "Long ", painted in a row a million pixels wide. The
        // painted text stays within kLongestShownLine characters and ends with the ellipsis
        // character U+2026, while the short name is painted whole.
        const QString longName = QStringLiteral("Long ") + QString(50'000, QLatin1Char('x'));
        h.add(nullptr, longName);
        h.add(nullptr, QStringLiteral("Short"));
        h.fill();
        // A row far wider than the whole long name would need.
        const auto painted = [&](int row) { return qptest::PaintedRowText(*h.view, row, 1'000'000); };
        const QString shown = painted(0);
        QVERIFY2(shown.size() <= platform::kLongestShownLine, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.startsWith(QStringLiteral("Long xxx")));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QCOMPARE(painted(1), QStringLiteral("Short"));
        // The cell and the tree keep the full name; only what is painted and read out is cut
        // short.
        QCOMPARE(h.list->Cell(0, 0), longName);
        QCOMPARE(h.tree->TheList[0]->ThisItem->Name, longName);
        // What assistive technology reads of the row is cut short alike.
        const QString read = h.view->model()->index(0, 0).data(Qt::AccessibleTextRole).toString();
        QVERIFY(read.size() <= platform::kLongestShownLine);
        QVERIFY(read.startsWith(QStringLiteral("Long xxx")));
    }

    // The rows take the list's row height, also when it changes later.
    void rowsTakeTheListsRowHeight()
    {
        Harness h;
        for (int i = 0; i < 30; ++i)
            h.add(nullptr, QStringLiteral("item %1").arg(i));
        h.fill();
        QVERIFY(h.show());
        const QAbstractItemModel* model = h.view->model();
        // The model index's visualRect matches the view's own rowRect. Both follow a new
        // DefaultRowHeight at once.
        QCOMPARE(h.view->visualRect(model->index(3, 0)), h.view->rowRect(3));
        h.list->DefaultRowHeight(16);
        QCOMPARE(h.view->visualRect(model->index(3, 0)).height(), 16);
        QCOMPARE(h.view->visualRect(model->index(3, 0)), h.view->rowRect(3));
        // With 16 px rows from the top, y 83 (16 × 5 + 3) falls in row 5, which covers 80 to 95.
        QCOMPARE(h.view->rowAt(QPoint(60, 16 * 5 + 3)), 5);
    }

    // A font larger than the one the layouts are made for (the system font
    // at 10 points) makes the rows taller, so that a whole line shows,
    // descenders included; the disclosure triangle and the check box stay
    // in the middle of their row.
    void rowsGrowWithTheFont_data()
    {
        // Two layout heights times six point sizes give twelve data rows.
        QTest::addColumn<int>("layoutHeight");
        QTest::addColumn<int>("points");
        for (const int layoutHeight : {20, 16}) {
            for (const int points : {9, 10, 14, 18, 24, 36})
                QTest::addRow("%d px rows, %d pt", layoutHeight, points) << layoutHeight << points;
        }
    }
    void rowsGrowWithTheFont()
    {
        QFETCH(int, layoutHeight);
        QFETCH(int, points);
        Harness h;
        // An open folder and its child give one row with a triangle and one without. Names with
        // descenders make clipping visible.
        ToDoNodeClass* folder = h.add(nullptr, QStringLiteral("gjpqy"), true);
        h.add(folder, QStringLiteral("Qgy"));
        h.list->DefaultRowHeight(layoutHeight);
        QFont font = QApplication::font();
        font.setPointSize(10);
        // The spare height the layout leaves at the 10 pt font. With a 20 px row and a 10 pt
        // height of 16 px it would be 4. It can go negative for 16 px rows, hence the clamp at
        // zero below.
        const int layoutRoom = layoutHeight - QFontMetrics(font).height();
        font.setPointSize(points);
        h.view->setFont(font);
        h.fill();
        QVERIFY(h.show());

        const QFontMetrics metrics(font);
        const int height = h.list->RowHeight();
        // Fonts no larger than 10 pt keep the layout's height. Every size must fit ascent plus
        // descent, and 10 pt or more must also keep the layout's spare room around the text.
        if (points <= 10)
            QCOMPARE(height, layoutHeight);
        QVERIFY2(height >= metrics.ascent() + metrics.descent(), qPrintable(QString::number(height)));
        if (points >= 10)  // the room the layout leaves around its text
            QVERIFY(height - metrics.height() >= std::max(0, layoutRoom));
        for (int row = 0; row < 2; ++row) {
            const QRect rect = h.view->rowRect(row);
            QCOMPARE(rect.height(), height);
            QCOMPARE(h.view->visualRect(h.view->model()->index(row, 0)), rect);
            // The bottom pixel of each row must still map to that row, so the row rects and the
            // hit test agree at the grown height.
            QCOMPARE(h.view->rowAt(QPoint(60, rect.bottom())), row);
            QVERIFY(qAbs(h.view->checkBoxRect(row).center().y() - rect.center().y()) <= 1);
        }
        QVERIFY(qAbs(h.view->triangleRect(0).center().y() - h.view->rowRect(0).center().y()) <= 1);

        // The list's own layout follows a later change of the font too.
        font.setPointSize(points + 10);
        h.view->setFont(font);
        QVERIFY(h.list->RowHeight() >= QFontMetrics(font).height());
        QCOMPARE(h.view->visualRect(h.view->model()->index(1, 0)), h.view->rowRect(1));
    }

    // A rebuild (after every edit) keeps the list where the user scrolled it.
    void rebuildKeepsTheScrollPosition()
    {
        Harness h;
        for (int i = 0; i < 1000; ++i)
            h.add(nullptr, QStringLiteral("item %1").arg(i));
        h.fill();
        QVERIFY(h.show());
        h.list->ScrollPosition(500);
        // The scroll bar's value equals ScrollPosition, so it counts rows, not pixels. A refill
        // keeps both at 500, and rowAt still maps row 500's rect back to 500.
        QCOMPARE(h.view->verticalScrollBar()->value(), 500);
        h.fill();
        QCOMPARE(h.list->ScrollPosition(), 500);
        QCOMPARE(h.view->verticalScrollBar()->value(), 500);
        QCOMPARE(h.view->rowAt(h.view->rowRect(500).center()), 500);
    }

    // Assistive technology finds the list and reads every row back: its
    // name, whether it is checked, its level and whether its folder is open.
    void assistiveTechnologyReadsTheRows()
    {
        Harness h;
        ToDoNodeClass* groceries = h.add(nullptr, "Groceries", true);
        h.add(groceries, "Buy milk")->ThisItem->Completed = true;
        h.add(nullptr, "Call Anna");
        h.fill();
        QVERIFY(h.show());
        // The view itself answers as a List with a table interface that has one cell per list row,
        // blank row included.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(h.view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QAccessibleTableInterface* table = list->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), h.list->ListCount());
        QStringList read;
        for (int row = 0; row < table->rowCount(); ++row) {
            QAccessibleInterface* cell = table->cellAt(row, 0);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::ListItem);
            QVERIFY(cell->state().checkable);
            QCOMPARE(bool(cell->state().checked), h.list->CellCheck(row, 0));
            // Name and Description are joined with ", ", so the blank row, with its empty name,
            // reads starting with ", ". Only an open folder adds "expanded"; an item without
            // children gets neither word.
            read << QStringList {cell->text(QAccessible::Name), cell->text(QAccessible::Description)}.join(
                ", ");
        }
        QCOMPARE(read,
                 (QStringList {"Groceries, not checked, level 1, expanded", "Buy milk, checked, level 2",
                               "Call Anna, not checked, level 1", ", not checked, level 1"}));
        // The list's selected row is the one that reads as selected.
        h.list->ListIndex(1);
        QVERIFY(table->cellAt(1, 0)->state().selected);
        QVERIFY(!table->cellAt(0, 0)->state().selected);
        // Opening and closing a folder reaches the reader too.
        h.list->Expanded(0, false);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Description),
                 QStringLiteral("not checked, level 1, collapsed"));
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc output is included right
// after.
QP_TEST_MAIN(TestListBoxView)
#include "tst_listboxview.moc"
