// The completed-items drawer: opening on the edge with room, its place along
// the note and how it follows the note, its rows, selecting, checking and
// deleting from it, deleting all completed items, the note field rule, the
// modified mark, closing, and the note's shortcuts while it is in front.

#include "ListRowChecks.h"
#include "../notewindow/editing/EditingFixtures.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "TextRecorder.h"

#include "notewindow/commands/CommandHooks.h"
#include "notewindow/commands/NoteViewCommands.h"
#include "notewindow/frame/QuillpadW.h"
#include "output/CompletedItemsW.h"
#include "platform/Keys.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

using namespace editingtest;

namespace {

// The drawer service the application installs: the colour note's unshading
// opens its drawer as the note window's command does.
class DrawerServices : public frame::NoteWindowServices {
public:
    // The drawer is opened by the same command the note window uses, and its result is passed back
    // unchanged, so unshading a colour note goes through the program's own path.
    bool OpenDrawer(NoteWindowClass& owner) override { return commands::OpenCompletedItemsDrawer(owner); }
};

// One main screen of 1280 x 1024 whose top 20 rows are a panel.
void UseScreen(int width = 1280)
{
    // The first rectangle is the whole screen and the second is its usable area. Narrower widths
    // leave no room beside the note, which is how the tests push the drawer to the left edge.
    platform::setScreens(std::make_unique<platform::FixedScreens>(
        QList<platform::FixedScreens::Screen> {{QRect(0, 0, width, 1024), QRect(0, 20, width, 1004)}}));
}

// list refers to the list inside drawer, so it can be used only while the drawer is still alive;
// tests that reset drawer stop using list.
struct DrawerUnderTest {
    NoteUnderTest note;
    std::shared_ptr<CompletedItemsW> drawer;
    DoubleClickLB& list;
};

// The bounds put the note at x 100..400 and y 100..500, the numbers the placement cases are worked
// from. The note is shown before the drawer opens, because the drawer is placed against it.
DrawerUnderTest OpenDrawer(const QString& kind, const QString& tree, bool hideCompleted = false)
{
    NoteUnderTest note = OpenNote(kind, tree, hideCompleted);
    note.w->window().setBounds(100, 100, 300, 400);
    note.w->window().show();
    auto drawer = CompletedItemsW::OpenForParent(*note.w);
    DoubleClickLB& list = *drawer->ToDoLB();
    return {std::move(note), std::move(drawer), list};
}

// Sends a key straight to the list's handler and ignores whether it was taken; tests that care
// about that result call Event_KeyDown themselves.
void Key(DoubleClickLB& list, char16_t code)
{
    list.Event_KeyDown(platform::keyOf(code));
}

// Delivers pending deleteLater requests now, so closed windows are really destroyed before a
// QPointer is checked and before the next test starts.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Each _data slot that calls KindsData runs its test once for each note kind it lists.
class CompletedItemsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensForEveryKind_data() { KindsData(); }
    void opensForEveryKind();
    void edgeWithRoom_data();
    void edgeWithRoom();
    void lengthAlongTheNote_data();
    void lengthAlongTheNote();
    void followsTheNote();
    void turnsToTheEdgeWithRoom();
    void rows_data();
    void rows();
    void positionCountsHiddenSiblings();
    void selectingEditsTheNoteOfTheItem();
    void noteListTakesTheSelectionBack();
    void checking_data() { KindsData(); }
    void checking();
    void checkingFromTheKeyboard_data() { KindsData(); }
    void checkingFromTheKeyboard();
    void fillingChangesNoItem();
    void deleteKeySelection_data();
    void deleteKeySelection();
    void deleteKeyEdges();
    void deletingTheCurrentItem();
    void deleteAll_data();
    void deleteAll();
    void deleteAllCancelled();
    void deleteAllRemovingNothingKeepsTheMark();
    void deleteAllAndTheNoteField();
    void expandAndCollapseAreShared();
    void stripes();
    void longNamesArePaintedFromTheirStart();
    void rowsFollowTheFont_data();
    void rowsFollowTheFont();
    void closing();
    void shadingClosesAndReopens();
    void shortcutsActOnTheNote();
};

void CompletedItemsTest::initTestCase()
{
    SetUpEditingTests();
    // Installed once for the whole run so that unshading a colour note opens its drawer through
    // the command.
    frame::NoteWindowServices::setCurrent(std::make_shared<DrawerServices>());
    // The note window's commands open drawers made here, as in the program.
    commands::Hooks hooks;
    // The command layer works with the drawer through its frame::CompletedItemsDrawer base, so the
    // factory returns that type while building a CompletedItemsW.
    hooks.CompletedItemsW.NewCompletedItemsW = [](NoteWindowClass& owner) {
        return std::shared_ptr<frame::CompletedItemsDrawer>(CompletedItemsW::Create(owner));
    };
    commands::setHooks(std::move(hooks));
}

void CompletedItemsTest::init()
{
    // Each test starts on the default 1280-wide screen with default preferences, so a narrowed
    // screen or a prompt-on-delete setting from an earlier test does not carry over.
    UseScreen();
    ResetEditingPreferences();
}

void CompletedItemsTest::cleanup()
{
    // Drawers and notes closed during a test are destroyed here rather than in the middle of the
    // next test.
    FlushDeletes();
}

void CompletedItemsTest::opensForEveryKind()
{
    QFETCH(QString, kind);
    // The expanded A gives a path row A and its completed child A1. B has nothing completed under
    // it, so it gets no row. No row starts out selected.
    auto [note, drawer, list] = OpenDrawer(kind, "+A(A1!),B");
    QCOMPARE(note.w->MyDrawer.get(), drawer.get());
    QCOMPARE(drawer->Parent(), note.w.get());
    // Exactly one of the three parent links is set, and it matches the kind of note.
    QCOMPARE(bool(drawer->MyParentColorW), kind == NoteWindowClass::ColorWindow);
    QCOMPARE(bool(drawer->MyParentNormalW), kind == NoteWindowClass::NormalWindow);
    QCOMPARE(bool(drawer->MyParentMetalW), kind == NoteWindowClass::MetalWindow);
    QVERIFY(drawer->isVisible());
    QCOMPARE(drawer->Title(), QStringLiteral("Completed Items"));
    // 260 is the drawer width that the edge and gap arithmetic below depends on.
    QCOMPARE(drawer->Width(), 260);
    QCOMPARE(RowsText(list), QStringLiteral("A|.A1*"));
    QCOMPARE(list.ListIndex(), -1);
    QCOMPARE(drawer->CloseB()->text(), QStringLiteral("Close"));
    QCOMPARE(drawer->PushButton1()->text(), QStringLiteral("Delete All Completed Items"));
    // The comparison is strict, so a label exactly as wide as its button would fail.
    for (QPushButton* button : {drawer->CloseB(), drawer->PushButton1()})  // labels are never cut
        QVERIFY(QFontMetrics(button->font()).horizontalAdvance(button->text()) < button->width());
    // Opening and filling the drawer must not mark the note modified.
    QVERIFY(!note.w->Modified());
    // A child window of its note: commands and shortcuts reach the note.
    QCOMPARE(drawer->parentWidget(), &note.w->window());
    // A Qt::Tool window whose parent is the note's window, not a separate top-level window.
    QVERIFY(drawer->windowFlags().testFlag(Qt::Tool));
}

void CompletedItemsTest::edgeWithRoom_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<bool>("right");
    // The note spans 100..400: 400 + 260 + 20 = 680.
    QTest::newRow("room to spare") << 1280 << true;
    QTest::newRow("exactly enough") << 680 << true;
    // With 679 there is no room on the right, so the drawer opens on the left.
    QTest::newRow("one pixel short") << 679 << false;
}

void CompletedItemsTest::edgeWithRoom()
{
    QFETCH(int, screenWidth);
    QFETCH(bool, right);
    UseScreen(screenWidth);
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!");
    const platform::Window& parent = note.w->window();
    // QRect::right() is left + width - 1, hence the + 1 when checking that two frames touch with
    // no gap.
    QCOMPARE(drawer->Edge(), right ? frame::DrawerEdge::Right : frame::DrawerEdge::Left);
    // Frame against frame: nothing between them.
    if (right)
        QCOMPARE(drawer->frameGeometry().left(), parent.frameGeometry().right() + 1);
    else
        QCOMPARE(drawer->frameGeometry().right() + 1, parent.frameGeometry().left());
}

void CompletedItemsTest::lengthAlongTheNote_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("drawerTop");
    QTest::addColumn<int>("drawerHeight");
    QTest::addColumn<int>("shownHeight");
    // drawerTop is measured from the note's top and does not depend on where the note sits: the
    // metal note at y 300 gets the same 25 and 362 as the standard note at y 100.
    QTest::newRow("standard") << NoteWindowClass::NormalWindow << 100 << 25 << 362 << 362;
    QTest::newRow("metal") << NoteWindowClass::MetalWindow << 300 << 25 << 362 << 362;
    // The colour note's length counts its own top too; on screen the drawer
    // stays within the note's edge.
    QTest::newRow("colour") << NoteWindowClass::ColorWindow << 100 << 30 << 440 << 340;
}

void CompletedItemsTest::lengthAlongTheNote()
{
    QFETCH(QString, kind);
    QFETCH(int, top);
    NoteUnderTest note = OpenNote(kind, "A!");
    note.w->window().setBounds(100, top, 300, 400);
    note.w->window().show();
    auto drawer = CompletedItemsW::OpenForParent(*note.w);
    // QTEST compares against the column of that name in the current data row.
    QTEST(drawer->DrawerTop(), "drawerTop");
    QTEST(drawer->DrawerHeight(), "drawerHeight");
    QTEST(drawer->Height(), "shownHeight");
    // Top is in screen coordinates. For the standard row that is 100 + 25 = 125.
    QCOMPARE(drawer->Top(), note.w->window().Top() + drawer->DrawerTop());
}

void CompletedItemsTest::followsTheNote()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!");
    platform::Window& parent = note.w->window();
    // 0 means the drawer's frame starts on the pixel just after the note's frame ends.
    const auto gap = [&] { return drawer->frameGeometry().left() - (parent.frameGeometry().right() + 1); };
    parent.setBounds(200, 150, 300, 400);
    QCOMPARE(gap(), 0);
    // 175 = 150 + 25, the standard note's drawer offset.
    QCOMPARE(drawer->Top(), 175);
    parent.setBounds(200, 150, 420, 300);  // wider and shorter
    QCOMPARE(gap(), 0);
    // The note is now 300 high, so the drawer shrinks to 263 to stay inside the note's edge.
    QCOMPARE(drawer->Height(), 300 - 25 - 12);  // held within the note's edge
    parent.setBounds(200, 150, 420, 600);
    // Although the note grows to 600, the drawer stays capped at the 362 it opened with.
    QCOMPARE(drawer->Height(), 362);  // never longer than it opened

    // On the left edge it keeps its right side at the note.
    UseScreen(700);
    // Opening again replaces the note's drawer. Flushing deletes first shows that nothing pending
    // from the replaced drawer clears the note's link to the new one.
    auto left = CompletedItemsW::OpenForParent(*note.w);
    QCOMPARE(left->Edge(), frame::DrawerEdge::Left);
    parent.setBounds(300, 150, 420, 600);
    QCOMPARE(left->frameGeometry().right() + 1, parent.frameGeometry().left());
    FlushDeletes();
    QVERIFY(note.w->MyDrawer.get() == left.get());
}

void CompletedItemsTest::turnsToTheEdgeWithRoom()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!");
    platform::Window& parent = note.w->window();
    QCOMPARE(drawer->Edge(), frame::DrawerEdge::Right);
    const auto onLeft = [&] { return drawer->frameGeometry().right() + 1 == parent.frameGeometry().left(); };
    const auto onRight = [&] { return drawer->frameGeometry().left() == parent.frameGeometry().right() + 1; };

    // Dragged to the screen's right side, the note takes its drawer along
    // on its left edge instead of pushing it off the screen.
    parent.setBounds(900, 150, 300, 400);
    QCOMPARE(drawer->Edge(), frame::DrawerEdge::Left);
    QVERIFY(onLeft());
    // At 700..1000 both 1260 on the right and 440 on the left fit, so the current edge is kept.
    parent.setBounds(700, 150, 300, 400);  // room on both sides: it stays where it is
    QVERIFY(onLeft());
    // At 100..400, 100 - 260 = -160 is off the screen, so the left edge has no room and the drawer
    // turns right.
    parent.setBounds(100, 150, 300, 400);  // at the left side it turns back
    QCOMPARE(drawer->Edge(), frame::DrawerEdge::Right);
    QVERIFY(onRight());

    // Without room on either side it keeps its edge.
    UseScreen(500);
    parent.setBounds(120, 150, 300, 400);
    QCOMPARE(drawer->Edge(), frame::DrawerEdge::Right);
    QVERIFY(onRight());
}

void CompletedItemsTest::rows_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("rows");
    // As the cases show, "+" marks an expanded item, "!" a completed one, and parentheses hold
    // sub-items. In rows, "|" separates rows, each "." is one level down and "*" is a ticked box.
    // Items with nothing completed get no row, a collapsed path shows only its top item, and open
    // children of a completed item are not listed.
    QTest::newRow("nothing completed") << "A,B(B1)"
                                       << "";
    QTest::newRow("path to a deep completed item") << "+A(+A1(A1a!),A2),B!,C"
                                                   << "A|.A1|..A1a*|B*";
    QTest::newRow("collapsed path") << "A(A1!),B"
                                    << "A";
    QTest::newRow("completed item with open children") << "+A!(A1,A2)"
                                                       << "A*";
    QTest::newRow("completed leaf") << "A,B!"
                                    << "B*";
}

void CompletedItemsTest::rows()
{
    QFETCH(QString, tree);
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, tree);
    QTEST(RowsText(list), "rows");
    // Unlike the note's own list, which ends with a NEW row, the drawer has no blank entry row.
    for (int row = 0; row < list.ListCount(); ++row)
        QVERIFY(!GlobalModule::IsBlankEntryRow(list, row));
}

void CompletedItemsTest::positionCountsHiddenSiblings()
{
    // X and A0 have no rows of their own, yet they still count: A comes after X and A1 comes after
    // A0. That is why the first two rows read 1 in column 3, even though each is the first row at
    // its level.
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "X,+A(A0,+A1(A1a!))");
    QCOMPARE(RowsText(list), QStringLiteral("A|.A1|..A1a*"));
    QCOMPARE(list.Cell(0, 3), QStringLiteral("1"));
    QCOMPARE(list.Cell(1, 3), QStringLiteral("1"));
    QCOMPARE(list.Cell(2, 2), QStringLiteral("3"));
    QCOMPARE(list.Cell(2, 1), QStringLiteral("4"));  // the Index
}

void CompletedItemsTest::selectingEditsTheNoteOfTheItem()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, "A,B!");
    NoteWindowClass& w = *note.w;
    // TheList[1] is B, the second item.
    ToDoNodeClass* b = note.tree->TheList[1];
    b->ThisItem->Note = QStringLiteral("the note of B");
    // The note's list is given a selection first, so the test can show that the drawer's selection
    // clears it.
    w.ToDoLB()->ListIndex(0);  // the note's own list had a selection
    list.ListIndex(0);
    QCOMPARE(drawer->CurrentNodePointer, b);
    QCOMPARE(w.CurrentNodePointer, b);
    QCOMPARE(w.ToDoLB()->ListIndex(), -1);
    QCOMPARE(w.NoteEF()->Text(), QStringLiteral("the note of B"));
    QVERIFY(w.NoteEF()->isEnabled());
    // Selecting alone shows B's note without marking the note modified.
    QVERIFY(!w.Modified());

    // Typing into the note field now edits B's note.
    w.NoteEF()->SetText(QStringLiteral("changed"));
    QCOMPARE(b->ThisItem->Note, QStringLiteral("changed"));
    QVERIFY(w.Modified());
}

void CompletedItemsTest::noteListTakesTheSelectionBack()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A,B!");
    // The two lists share a single selection: choosing in the note's list clears the drawer's row
    // and its current node.
    list.ListIndex(0);
    note.w->ToDoLB()->ListIndex(0);
    QCOMPARE(list.ListIndex(), -1);
    QCOMPARE(drawer->CurrentNodePointer, nullptr);
    QVERIFY(!drawer->ListHasSelection());
}

void CompletedItemsTest::checking()
{
    QFETCH(QString, kind);
    // The note hides completed items: unticking the only one brings it back.
    auto [note, drawer, list] = OpenDrawer(kind, "A,B!", true);
    QCOMPARE(RowsText(*note.w->ToDoLB()), QStringLiteral("A|NEW"));
    // Row 0, column 0 is B's check box. Unticking it empties the drawer and returns B to the
    // note's list above the NEW row.
    list.UserToggledCheck(0, 0);
    QVERIFY(!note.tree->TheList[1]->ThisItem->Completed);
    QCOMPARE(RowsText(list), QString());
    QCOMPARE(RowsText(*note.w->ToDoLB()), QStringLiteral("A|B|NEW"));
    QVERIFY(note.w->Modified());

    // Ticking a path row completes that item.
    auto other = OpenDrawer(kind, "+A(A1!)");
    // A is an open path row. Ticking it completes A, and A1 stays completed under it.
    other.list.UserToggledCheck(0, 0);
    QVERIFY(other.note.tree->TheList[0]->ThisItem->Completed);
    QCOMPARE(RowsText(other.list), QStringLiteral("A*|.A1*"));
    QVERIFY(other.note.w->Modified());
}

void CompletedItemsTest::checkingFromTheKeyboard()
{
    QFETCH(QString, kind);
    // Space on a selected row unticks it as a click on its check box does.
    auto [note, drawer, list] = OpenDrawer(kind, "A,B!,C!", true);
    // Event_KeyDown returns whether the key was taken. With no row selected Space is refused and
    // nothing changes.
    QVERIFY(!list.Event_KeyDown(platform::keyOf(platform::KeyCode::Space)));  // no row selected
    QCOMPARE(RowsText(list), QStringLiteral("B*|C*"));
    // Row 1 is C, which is TheList[2].
    list.ListIndex(1);
    QVERIFY(list.Event_KeyDown(platform::keyOf(platform::KeyCode::Space)));
    QVERIFY(!note.tree->TheList[2]->ThisItem->Completed);
    QVERIFY(note.tree->TheList[1]->ThisItem->Completed);
    QCOMPARE(RowsText(list), QStringLiteral("B*"));
    QCOMPARE(RowsText(*note.w->ToDoLB()), QStringLiteral("A|C|NEW"));
    QVERIFY(note.w->Modified());

    // And ticks an unticked path row.
    auto other = OpenDrawer(kind, "+A(A1!)");
    other.list.ListIndex(0);
    QVERIFY(other.list.Event_KeyDown(platform::keyOf(platform::KeyCode::Space)));
    QVERIFY(other.note.tree->TheList[0]->ThisItem->Completed);
    QCOMPARE(RowsText(other.list), QStringLiteral("A*|.A1*"));
}

void CompletedItemsTest::fillingChangesNoItem()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "+A(A1!,A2),B!");
    const QString before = TreeText(*note.tree);
    // Refilling twice must leave every item, including expanded states, unchanged and must not
    // mark the note.
    drawer->UpdateMyList();
    drawer->UpdateMyList();
    QCOMPARE(TreeText(*note.tree), before);
    QVERIFY(!note.w->Modified());
}

void CompletedItemsTest::deleteKeySelection_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selectedAfter");
    // selectedAfter is the drawer row selected after the deletion, with -1 meaning none.
    QTest::newRow("first of three") << 3 << 0 << 0;
    QTest::newRow("middle of three") << 3 << 1 << 0;
    QTest::newRow("last of three") << 3 << 2 << 1;
    QTest::newRow("one of two") << 2 << 0 << -1;
    QTest::newRow("the only one") << 1 << 0 << -1;
}

void CompletedItemsTest::deleteKeySelection()
{
    QFETCH(int, rows);
    QFETCH(int, selected);
    QStringList items;
    // All items are completed top-level items, so drawer row i is item Ii and the note's list
    // still shows them all.
    for (int i = 0; i < rows; ++i)
        items << QStringLiteral("I%1!").arg(i);
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, items.join(u','));
    list.ListIndex(selected);
    // Backspace deletes just as Delete does.
    QVERIFY(list.Event_KeyDown(platform::keyOf(platform::KeyCode::Backspace)));
    QCOMPARE(int(note.tree->TheList.size()), rows - 1);
    QCOMPARE(list.ListCount(), rows - 1);
    QTEST(list.ListIndex(), "selectedAfter");
    // Counting "I" in the note's rows counts the items left, because hide is off.
    QCOMPARE(RowsText(*note.w->ToDoLB()).count(QStringLiteral("I")), rows - 1);
    QVERIFY(note.w->Modified());
}

void CompletedItemsTest::deleteKeyEdges()
{
    // The drawer rows are A, .A1* and B*; B is collapsed, so B1 has no row. Row 1 is A1.
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, "+A(A1!,A2),B!(B1!)");
    // No row selected, or another key: not taken.
    QVERIFY(!list.Event_KeyDown(platform::keyOf(platform::KeyCode::Delete)));
    list.ListIndex(1);
    QVERIFY(!list.Event_KeyDown(QStringLiteral("x")));
    // A cancelled question keeps everything, and the key is still taken.
    SetPromptOnDelete(true);
    qptest::ScopedScriptedDialogs dialogs;
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Cancel);
    QVERIFY(list.Event_KeyDown(platform::keyOf(platform::KeyCode::Delete)));
    QCOMPARE(TreeText(*note.tree), QStringLiteral("+A(A1!,A2),B!(B1!)"));
    QVERIFY(!note.w->Modified());
    // Deleting the only completed item below an open one takes the path row too.
    SetPromptOnDelete(false);
    // A1 was A's only completed item, so A's path row leaves with it and no row remains selected.
    QVERIFY(list.Event_KeyDown(platform::keyOf(platform::KeyCode::Delete)));
    QCOMPARE(TreeText(*note.tree), QStringLiteral("+A(A2),B!(B1!)"));
    QCOMPARE(RowsText(list), QStringLiteral("B*"));
    QCOMPARE(list.ListIndex(), -1);
    // A folder row goes with its rows.
    list.ListIndex(0);
    QVERIFY(list.Event_KeyDown(platform::keyOf(platform::KeyCode::Delete)));
    QCOMPARE(TreeText(*note.tree), QStringLiteral("+A(A2)"));
}

void CompletedItemsTest::deletingTheCurrentItem()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!,B");
    NoteWindowClass& w = *note.w;
    note.tree->TheList[0]->ThisItem->Note = QStringLiteral("gone soon");
    list.ListIndex(0);
    QCOMPARE(w.NoteEF()->Text(), QStringLiteral("gone soon"));
    // After the delete, A has left the tree.
    Key(list, platform::KeyCode::Delete);
    // The item left the note: the note field shows nothing and takes nothing.
    QCOMPARE(w.CurrentNodePointer, nullptr);
    QCOMPARE(drawer->CurrentNodePointer, nullptr);
    QCOMPARE(w.NoteEF()->Text(), QString());
    QVERIFY(!w.NoteEF()->isEnabled());
    w.setModified(false);
    w.NoteEF()->SetText(QStringLiteral("typed"));
    // TheList[0] is now B, and text typed into the disabled field must not reach it.
    QCOMPARE(note.tree->TheList[0]->ThisItem->Note, QString());
}

void CompletedItemsTest::deleteAll_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("drawerRows");
    QTest::addColumn<bool>("modified");  // only a note that lost items is marked
    QTest::newRow("completed items in a row") << "A!,B!,C!,D"
                                              << "D"
                                              << "" << true;
    QTest::newRow("completed with its sub-items") << "A!(A1!,A2!(A2a!)),B"
                                                  << "B"
                                                  << "" << true;
    QTest::newRow("completed over an open sub-item") << "+A!(A1!,A2,A3!)"
                                                     << "+A!(A2)"
                                                     << "A*" << true;
    QTest::newRow("open over completed sub-items") << "A(A1!,A2!)"
                                                   << "A"
                                                   << "" << true;
    QTest::newRow("deep") << "A(B(C(D!,E),F!))"
                          << "A(B(C(E)))"
                          << "" << true;
    QTest::newRow("nothing completed") << "A(A1),B"
                                       << "A(A1),B"
                                       << "" << false;
    QTest::newRow("completed over open sub-items only") << "+A!(A1),B"
                                                        << "+A!(A1),B"
                                                        << "A*" << false;
    QTest::newRow("empty note") << ""
                                << ""
                                << "" << false;
}

void CompletedItemsTest::deleteAll()
{
    QFETCH(QString, tree);
    qptest::ScopedScriptedDialogs dialogs;
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, tree);
    std::vector<qint32> kept;
    // Action is the Delete button, so the removal goes ahead.
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    QTest::mouseClick(drawer->PushButton1(), Qt::LeftButton);
    // Exactly one question is asked, even when nothing is completed or the note is empty.
    QCOMPARE(dialogs->alerts.size(), 1);
    const platform::Alert& alert = dialogs->alerts.front();
    QCOMPARE(alert.message, QStringLiteral("Delete ALL Completed Items?"));
    QCOMPARE(alert.explanation,
             QStringLiteral("This action will delete all items that are completed! This cannot be undone."));
    QCOMPARE(alert.actionButton, QStringLiteral("Delete"));
    QVERIFY(!alert.cancelButton.isEmpty());
    QVERIFY(alert.alternateButton.isEmpty());
    QCOMPARE(alert.icon, platform::AlertIcon::Caution);
    QTEST(TreeText(*note.tree), "after");
    QTEST(RowsText(list), "drawerRows");
    QTEST(note.w->Modified(), "modified");
    // The survivors keep their numbers.
    note.tree->ForEachNode(
        [&](const ToDoNodeClass* node, int) { QCOMPARE(node, note.tree->FindByIndex(node->Index)); });
    // The note's list is rebuilt and still ends with its NEW row.
    QVERIFY(RowsText(*note.w->ToDoLB()).endsWith(QStringLiteral("NEW")));
}

void CompletedItemsTest::deleteAllCancelled()
{
    qptest::ScopedScriptedDialogs dialogs;
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!,B");
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Cancel);
    // Calls the button's handler directly, with no click.
    drawer->PushButton1_Action();
    QCOMPARE(TreeText(*note.tree), QStringLiteral("A!,B"));
    QCOMPARE(RowsText(list), QStringLiteral("A*"));
    QVERIFY(!note.w->Modified());
}

void CompletedItemsTest::deleteAllRemovingNothingKeepsTheMark()
{
    // A note with changes of its own keeps its mark when nothing is removed.
    qptest::ScopedScriptedDialogs dialogs;
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A(A1),B");
    // The mark is set beforehand, so the test shows that removing nothing does not clear it.
    note.w->setModified(true);
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    drawer->PushButton1_Action();
    QCOMPARE(TreeText(*note.tree), QStringLiteral("A(A1),B"));
    QVERIFY(note.w->Modified());
}

void CompletedItemsTest::deleteAllAndTheNoteField()
{
    qptest::ScopedScriptedDialogs dialogs;
    // The drawer's selected item is removed: the field is emptied and disabled.
    {
        auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!,B");
        note.tree->TheList[0]->ThisItem->Note = QStringLiteral("note A");
        list.ListIndex(0);
        dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
        drawer->PushButton1_Action();
        QCOMPARE(note.w->NoteEF()->Text(), QString());
        QVERIFY(!note.w->NoteEF()->isEnabled());
        QCOMPARE(note.w->CurrentNodePointer, nullptr);
    }
    // The drawer's selected item stays: its note is shown and kept, and the
    // next keystroke adds to it rather than replacing it.
    {
        auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "+A!(A1)");
        ToDoNodeClass* a = note.tree->TheList[0];
        a->ThisItem->Note = QStringLiteral("note A");
        list.ListIndex(0);
        dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
        drawer->PushButton1_Action();
        QCOMPARE(note.w->CurrentNodePointer, a);
        QCOMPARE(note.w->NoteEF()->Text(), QStringLiteral("note A"));
        // Appending shows that the field still holds A's note, so the new text adds to it.
        note.w->NoteEF()->SetText(note.w->NoteEF()->Text() + u'!');
        QCOMPARE(a->ThisItem->Note, QStringLiteral("note A!"));
    }
    // The selection was in the note's list: its item and the field stay.
    {
        auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!,B");
        note.tree->TheList[1]->ThisItem->Note = QStringLiteral("note B");
        note.w->ToDoLB()->ListIndex(1);
        dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
        drawer->PushButton1_Action();
        QCOMPARE(note.w->NoteEF()->Text(), QStringLiteral("note B"));
        // With A removed, B is TheList[0]; it stays the current node and its note stays shown.
        QCOMPARE(note.w->CurrentNodePointer, note.tree->TheList[0]);
    }
}

void CompletedItemsTest::expandAndCollapseAreShared()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A(A1!)");
    ToDoNodeClass* a = note.tree->TheList[0];
    // The drawer and the note share A's Expanded flag: expanding row 0 shows A1, and neither
    // change marks the note.
    list.Expanded(0, true);
    QVERIFY(a->Expanded);
    QCOMPARE(RowsText(list), QStringLiteral("A|.A1*"));
    list.Expanded(0, false);
    QVERIFY(!a->Expanded);
    QVERIFY(!note.w->Modified());
}

void CompletedItemsTest::stripes()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, "A!,B!,C!");
    // Row 2 is selected, so its background must be the highlight colour and not a stripe.
    list.ListIndex(2);
    // Paints one row's background into a 10 x 10 image and samples its centre pixel.
    const auto colourOf = [&](int row) {
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter painter(&image);
        platform::Graphics g(painter, 10, 10);
        drawer->ToDoLB_CellBackgroundPaint(g, row, 0);
        painter.end();
        return image.pixelColor(5, 5);
    };
    QCOMPARE(colourOf(0), QColor(235, 235, 235));
    QCOMPARE(colourOf(1), QColor(255, 255, 255));
    QCOMPARE(colourOf(2), platform::HighlightColor());
}

// A drawer row hands Qt only the start of a very long name to lay out,
// however wide the row; the name stays whole.
void CompletedItemsTest::longNamesArePaintedFromTheirStart()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, "A!,B");
    // 50,000 'x' characters after "Long ".
    const QString longName = QStringLiteral("Long ") + QString(50'000, QLatin1Char('x'));
    note.tree->TheList[0]->ThisItem->Name = longName;
    drawer->UpdateMyList();
    // The cell keeps the whole name; only the painted text is shortened.
    QCOMPARE(list.Cell(0, 0), longName);
    // Even when painted at a width of 1,000,000 pixels, the text laid out stops at
    // kLongestShownLine and ends in a horizontal ellipsis.
    const QString shown = qptest::PaintedRowText(*drawer->ToDoLBView(), 0, 1'000'000);
    QVERIFY2(shown.size() <= platform::kLongestShownLine, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.startsWith(QStringLiteral("Long xxx")));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QCOMPARE(note.tree->TheList[0]->ThisItem->Name, longName);
}

void CompletedItemsTest::rowsFollowTheFont_data()
{
    QTest::addColumn<int>("points");
    for (const int points : {9, 10, 14, 18, 24})
        QTest::addRow("%d pt", points) << points;
}

// The list's rows are 20 pixels high in its own font (the system font at 10
// points) and grow with a larger one, so that a whole line shows.
void CompletedItemsTest::rowsFollowTheFont()
{
    QFETCH(int, points);
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "+A(A1!),B");
    // The check starts from 20 pixels and the given font size.
    qptest::VerifyRowsFollowTheFont(*drawer->ToDoLBView(), list, 20, points);
}

void CompletedItemsTest::closing()
{
    // By its button.
    {
        auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!");
        // A QPointer turns null once the widget is destroyed, which shows that the drawer really
        // went away.
        QPointer<CompletedItemsW> alive = drawer.get();
        QTest::mouseClick(drawer->CloseB(), Qt::LeftButton);
        QVERIFY(!note.w->MyDrawer);
        // The test drops its own reference so that nothing here keeps the drawer alive.
        drawer.reset();
        FlushDeletes();
        QVERIFY(alive.isNull());
    }
    // By the window manager: the same as its button.
    {
        auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, "A!");
        QPointer<CompletedItemsW> alive = drawer.get();
        drawer.reset();
        // close() returns true when the close is accepted.
        QVERIFY(alive->close());
        QVERIFY(!note.w->MyDrawer);
        FlushDeletes();
        QVERIFY(alive.isNull());
    }
    // With its note.
    {
        auto [note, drawer, list] = OpenDrawer(NoteWindowClass::MetalWindow, "A!");
        QPointer<CompletedItemsW> alive = drawer.get();
        drawer.reset();
        // Keeps the note window object alive after closing, so MyDrawer can still be read.
        note.w->window().setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(note.w->window().close());
        QVERIFY(!note.w->MyDrawer);
        FlushDeletes();
        QVERIFY(alive.isNull());
    }
    // A new opening makes a new drawer; nothing carries over.
    {
        auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!,B!");
        list.ListIndex(1);
        // Opening while a drawer is already shown builds a new one, and row 1's selection does not
        // carry over.
        auto again = CompletedItemsW::OpenForParent(*note.w);
        QVERIFY(again.get() != drawer.get());
        QCOMPARE(note.w->MyDrawer.get(), again.get());
        QCOMPARE(again->ToDoLB()->ListIndex(), -1);
    }
}

void CompletedItemsTest::shadingClosesAndReopens()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::ColorWindow, "A!,B!");
    // Shading is a QuillpadW operation, and the colour note is one; dynamic_cast on a reference
    // throws std::bad_cast otherwise.
    auto& w = dynamic_cast<QuillpadW&>(*note.w);
    list.ListIndex(1);
    QPointer<CompletedItemsW> first = drawer.get();
    drawer.reset();
    // Shading closes and clears the drawer.
    w.ToggleShade();
    QVERIFY(!w.MyDrawer);
    FlushDeletes();
    QVERIFY(first.isNull());
    // Unshading reopens a drawer through DrawerServices, on the right edge, with B, the note's
    // current item, selected again.
    w.ToggleShade();
    auto* reopened = dynamic_cast<CompletedItemsW*>(w.MyDrawer.get());
    QVERIFY(reopened);
    QVERIFY(reopened->isVisible());
    QCOMPARE(reopened->Edge(), frame::DrawerEdge::Right);
    QCOMPARE(reopened->ToDoLB()->ListIndex(), 1);  // the current item, B, selected again
    QCOMPARE(RowsText(*reopened->ToDoLB()), QStringLiteral("A*|B*"));
}

void CompletedItemsTest::shortcutsActOnTheNote()
{
    auto [note, drawer, list] = OpenDrawer(NoteWindowClass::NormalWindow, "A!");
    int triggered = 0;
    // The action belongs to the note's window, not to the drawer.
    auto* print = new QAction(&note.w->window());
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    note.w->window().addAction(print);
    connect(print, &QAction::triggered, this, [&] { ++triggered; });
    // The key goes to the drawer's list while the drawer is the active window, and the note's
    // action must still fire exactly once.
    drawer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(drawer.get()));
    drawer->ToDoLBView()->setFocus();
    QTest::keyClick(drawer->ToDoLBView(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(triggered, 1);
}

QP_TEST_MAIN(CompletedItemsTest)
#include "tst_completeditems.moc"
