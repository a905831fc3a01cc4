// The note window's file, window and view commands and its item commands.

#include "CommandFixtures.h"
#include "TestEnvironment.h"

#include "notewindow/commands/ItemCommands.h"
#include "notewindow/commands/NoteViewCommands.h"
#include "notewindow/commands/SharedPrompts.h"
#include "platform/DesktopHandOff.h"
#include "platform/Screens.h"

using namespace commandtest;
using platform::AlertAnswer;
using platform::FolderItem;

namespace {

/// A drawer whose placement the test reads.
class PlacedDrawer : public editingtest::CountingDrawer {
public:
    // Stays empty until ShowWithin runs; the test reads it to see on which edge of the note window
    // the drawer was placed.
    std::optional<frame::DrawerEdge> edge;
    // Set by Close, so the test can tell that the second toggle closed the drawer and did not just
    // let it go.
    bool closed = false;
    void ShowWithin(NoteWindowClass&, frame::DrawerEdge at) override { edge = at; }
    void Close() override { closed = true; }
};

}  // namespace

// Each test slot starts from the fresh dialogs, preferences and hooks that init gives it, and ends
// in cleanup, which removes windows, hooks and any fixed screens, so nothing one test sets reaches
// the next.
class TestNoteCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created in init and reset in cleanup; dialogs() dereferences it, so it may be used only
    // inside a test, and answers queued by one test cannot be left over for another.
    std::unique_ptr<qptest::ScopedScriptedDialogs> m_dialogs;
    qptest::ScriptedDialogs& dialogs() { return **m_dialogs; }

    // One record per print or export hook call: the hook's format name, the note's tree as
    // TreeText shows it at that moment, and the hide-completed flag the command passed.
    struct Exported {
        QString format;
        QString tree;
        bool hideCompleted = false;
    };
    QList<Exported> m_exported;
    // The drawer the completed-items hook made last; it is shared so the test can compare it with
    // the window's MyDrawer and still read its flags after the window drops it.
    std::shared_ptr<PlacedDrawer> m_lastDrawer;
    // Each change of window kind as "kind flag", the flag being the window's ChangingWindowType
    // during the hook call, so "NormalWindow 1" means the flag was set.
    QStringList m_kindChanges;

    // Routes the commands' outside work (changing a window's kind, exporting, printing, making the
    // drawer) into this object's records, so the tests check what the commands asked for without
    // any of it really happening.
    void installHooks()
    {
        commands::Hooks hooks;
        hooks.GlobalModule.ChangeWindowType = [this](NoteWindowClass& w, const QString& kind) {
            m_kindChanges << QStringLiteral("%1 %2").arg(kind).arg(w.ChangingWindowType);
        };
        // Makes one recorder per format; each captures its format name, so the four hooks share
        // one body and stay apart in m_exported.
        const auto exporter = [this](const char* format) {
            return [this, format](ToDoListClass& list, bool hide) {
                m_exported << Exported {QString::fromLatin1(format), TreeText(list), hide};
            };
        };
        hooks.ExportModule.SaveAsPlainText = exporter("text");
        hooks.ExportModule.SaveAsHTML = exporter("html");
        hooks.ExportModule.SaveAsBBcode = exporter("bbcode");
        // Printing is recorded like an export, under the name "print".
        hooks.PrintingModule.PrintNote = exporter("print");
        // Hands out a fresh PlacedDrawer on each call and keeps it as m_lastDrawer.
        hooks.CompletedItemsW.NewCompletedItemsW = [this](NoteWindowClass&) {
            m_lastDrawer = std::make_shared<PlacedDrawer>();
            return m_lastDrawer;
        };
        // The whole set is replaced at once; cleanup installs an empty set.
        commands::setHooks(std::move(hooks));
    }

private slots:
    void initTestCase()
    {
        // Runs once before all tests; the command preferences are reset with the temporary folder
        // as their place.
        SetUpCommandTests();
        ResetCommandPreferences(FolderItem(m_dir.path()));
    }

    void init()
    {
        // A new scripted-dialog scope per test, so queued answers and recorded prompts start
        // empty.
        m_dialogs = std::make_unique<qptest::ScopedScriptedDialogs>();
        editingtest::ResetEditingPreferences();
        m_exported.clear();
        m_kindChanges.clear();
        m_lastDrawer.reset();
        // Hooks are installed again because the previous test's cleanup cleared them.
        installHooks();
    }

    void cleanup()
    {
        // Windows go first, while the hooks and dialogs are still in place; then the hooks, any
        // FixedScreens a test set, and the dialogs are removed.
        TearDownWindows();
        commands::setHooks({});
        platform::setScreens(nullptr);
        m_dialogs.reset();
    }

    // ---- window kind and title ----

    void typeCommandsChangeTheKindWhileTheFlagIsSet()
    {
        // A QPointer, so a deleted window shows as null instead of dangling.
        QPointer<platform::Window> window = NewNote(NoteWindowClass::ColorWindow, "A");
        NoteWindowClass* w = Note(window);
        commands::_TypeNormal_Action(*w);
        commands::_TypeMetal_Action(*w);
        // Both commands called the kind-change hook, each time with ChangingWindowType set.
        QCOMPARE(m_kindChanges, (QStringList {"NormalWindow 1", "MetalWindow 1"}));
        // The flag is cleared again once the change is done.
        QVERIFY(!w->ChangingWindowType);
    }

    // One run per window kind that KindsData lists.
    void setTitleUpdatesEveryPlaceTheTitleShows_data() { editingtest::KindsData(); }
    void setTitleUpdatesEveryPlaceTheTitleShows()
    {
        QFETCH(QString, kind);
        QPointer<platform::Window> window = NewNote(kind, "A", "Old");
        NoteWindowClass* w = Note(window);
        // Listed in the file list, so the title also has entries in the Window and Notes menus to
        // update.
        NoteFilesModule::AddToFileList(FolderItem(m_dir.path() + "/Old.qpxml"), w);
        // The answer the text prompt returns; the ampersand must reach every place unchanged.
        dialogs().textAnswers.enqueue(QStringLiteral("New & improved"));
        commands::_WindowSetTitleofNoteWindow_Action(*w);
        // Exactly one text prompt is asked.
        QCOMPARE(dialogs().asked, QStringList {"prompt: Text Prompt"});
        QCOMPARE(w->ThisList->TheTitle, QStringLiteral("New & improved"));
        QCOMPARE(window->Title(), QStringLiteral("New & improved"));
        QCOMPARE(WindowMenuTexts(), QStringList {"New & improved"});
        QCOMPARE(NotesMenuTexts(), QStringList {"New & improved"});
        // Only windows that are QuillpadW also show the title in a static text; for the other
        // kinds the cast gives null and this check is skipped.
        if (auto* color = dynamic_cast<QuillpadW*>(w))
            QCOMPARE(color->TitleST()->Text(), QStringLiteral("New & improved"));
        // A new title counts as a change to the note.
        QVERIFY(w->Modified());
    }

    // A new title leaves the note's entry where it stood in the Notes menu;
    // the next note entered in the list sorts the whole list, the renamed
    // entry with it.
    void aNoteGivenANewTitleIsSortedWithTheNextNoteListed()
    {
        NoteWindowClass* alpha = Note(NewNote(NoteWindowClass::NormalWindow, "A", "Alpha"));
        NoteWindowClass* beta = Note(NewNote(NoteWindowClass::NormalWindow, "A", "Beta"));
        NoteFilesModule::AddToFileList(FolderItem(m_dir.path() + "/Alpha.qpxml"), alpha);
        NoteFilesModule::AddToFileList(FolderItem(m_dir.path() + "/Beta.qpxml"), beta);
        QCOMPARE(NotesMenuTexts(), (QStringList {"Alpha", "Beta"}));
        dialogs().textAnswers.enqueue(QStringLiteral("Zulu"));
        commands::_WindowSetTitleofNoteWindow_Action(*alpha);
        // After the rename Zulu still stands first, though it sorts after Beta: setting a title
        // does not sort.
        QCOMPARE(NotesMenuTexts(), (QStringList {"Zulu", "Beta"}));
        NoteWindowClass* gamma = Note(NewNote(NoteWindowClass::NormalWindow, "A", "Gamma"));
        NoteFilesModule::AddToFileList(FolderItem(m_dir.path() + "/Gamma.qpxml"), gamma);
        // Entering Gamma sorts the whole list, so Zulu moves to the end: Beta, Gamma, Zulu.
        QCOMPARE(NotesMenuTexts(), (QStringList {"Beta", "Gamma", "Zulu"}));
    }

    void setTitleCancelledChangesNothing()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A", "Old");
        // No text, as when the prompt is cancelled.
        dialogs().textAnswers.enqueue(std::nullopt);
        commands::_WindowSetTitleofNoteWindow_Action(*Note(window));
        QCOMPARE(window->Title(), QStringLiteral("Old"));
        // The note is not marked modified either.
        QVERIFY(!Note(window)->Modified());
    }

    void closeWindowRunsTheCloseRule()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A", "Note");
        // Modified, so closing asks first.
        Note(window)->setModified(true);
        // Cancel in the alert keeps the window open.
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        commands::_FileCloseWindow_Action(*Note(window));
        // Windows closed by the command are deleted only here, which turns a QPointer to them
        // null.
        DeleteClosedWindows();
        QVERIFY(window);
        // The alternate answer lets the close go ahead, and the window is gone.
        dialogs().alertAnswers.enqueue(AlertAnswer::Alternate);
        commands::_FileCloseWindow_Action(*Note(window));
        DeleteClosedWindows();
        QVERIFY(!window);
    }

    // ---- view commands ----

    void autoAddChangesOnlyThisWindowsList()
    {
        QPointer<platform::Window> a = NewNote(NoteWindowClass::NormalWindow, "A");
        QPointer<platform::Window> b = NewNote(NoteWindowClass::NormalWindow, "B");
        // The menus are brought up to date for A before each toggle, as they would be when the
        // user opens them.
        UpdateMenusFor(*Note(a));
        commands::_NoteAutoAddaBlankLinetoList_Action(*Note(a));
        // The toggle turned auto-add off in the preference itself.
        QVERIFY(!XMLPreferences::GetPrefBoolean(QStringLiteral("AutoAdd"), true));
        QCOMPARE(RowsText(*Note(a)->ToDoLB()), QStringLiteral("A"));
        // B keeps its blank NEW row: only the window the command ran on is refilled.
        QCOMPARE(RowsText(*Note(b)->ToDoLB()), QStringLiteral("B|NEW"));
        UpdateMenusFor(*Note(a));
        commands::_NoteAutoAddaBlankLinetoList_Action(*Note(a));
        // Toggled back on, A shows its blank row again.
        QCOMPARE(RowsText(*Note(a)->ToDoLB()), QStringLiteral("A|NEW"));
        UpdateMenusFor(*Note(a));
        // The preference is switched off directly while A still shows its blank row.
        XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), false);
        UpdateMenusFor(*Note(a));
        commands::_NoteAutoAddaBlankLinetoList_Action(*Note(a));
        QCOMPARE(RowsText(*Note(a)->ToDoLB()), QStringLiteral("A|NEW"));  // no second blank row
    }

    void turningAutoAddOffKeepsWhatIsTypedInTheBlankRow()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A");
        NoteWindowClass* w = Note(window);
        DoubleClickLB& list = *w->ToDoLB();
        // Row 1 is A's blank entry row; text is typed into it and left uncommitted.
        list.EditCell(1, 0);
        list.ActiveCell()->SetText(QStringLiteral("Typed"));
        UpdateMenusFor(*w);
        // Turning auto-add off keeps the typed text as a new item instead of dropping it with the
        // blank row.
        commands::_NoteAutoAddaBlankLinetoList_Action(*w);
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("A,Typed"));
        QCOMPARE(RowsText(list), QStringLiteral("A|Typed"));
    }

    void hidingCompletedItemsReselectsTheCurrentItem()
    {
        // "!" marks a completed item; the rows show it with "*", as "B*" below.
        QPointer<platform::Window> window = NewNote(NoteWindowClass::ColorWindow, "A,B!,C");
        NoteWindowClass* w = Note(window);
        DoubleClickLB& list = *w->ToDoLB();
        // Selecting row 1 makes B the current node.
        list.ListIndex(1);
        QCOMPARE(w->CurrentNodePointer->ThisItem->Name, QStringLiteral("B"));
        commands::_NoteHideCompletedItems_Action(*w);
        QVERIFY(w->HideCompleted);
        // B's row is hidden and nothing is selected, since the current item has no row.
        QCOMPARE(RowsText(list), QStringLiteral("A|C|NEW"));
        QCOMPARE(list.ListIndex(), -1);
        commands::_NoteHideCompletedItems_Action(*w);
        // Shown again, B's row comes back and is selected again, B still being the current node.
        QCOMPARE(RowsText(list), QStringLiteral("A|B*|C|NEW"));
        QCOMPARE(list.ListIndex(), 1);
        // Hiding and showing are not changes to the note.
        QVERIFY(!w->Modified());
    }

    void theDrawerOpensWhereThereIsRoom_data()
    {
        // left is the window's left edge; onTheLeft is whether the drawer must open on the
        // window's left side.
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("onTheLeft");
        // Screen 1000 wide: 700 + 250 + 260 + 20 > 1000; 400 + 250 + 260 + 20 <= 1000.
        QTest::newRow("no room on the right") << 700 << true;
        QTest::newRow("room on the right") << 400 << false;
    }
    void theDrawerOpensWhereThereIsRoom()
    {
        QFETCH(int, left);
        QFETCH(bool, onTheLeft);
        // One fixed screen, given as a 1000 by 800 rectangle and a 930-wide one; cleanup removes
        // it again.
        platform::setScreens(std::make_unique<platform::FixedScreens>(
            QList<platform::FixedScreens::Screen> {{QRect(0, 0, 1000, 800), QRect(0, 0, 930, 800)}}));
        // The completed item gives the drawer something to list.
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A!");
        NoteWindowClass* w = Note(window);
        window->setLeft(left);
        // The first call has the hook make the drawer, stores it as MyDrawer, places it on one
        // edge and fills it once.
        commands::_NoteShowCompletedItemsWindow_Action(*w);
        QVERIFY(m_lastDrawer);
        QCOMPARE(w->MyDrawer, m_lastDrawer);
        QCOMPARE(*m_lastDrawer->edge, onTheLeft ? frame::DrawerEdge::Left : frame::DrawerEdge::Right);
        QCOMPARE(m_lastDrawer->refills, 1);
        // The same command again closes the drawer and drops MyDrawer: it toggles.
        commands::_NoteShowCompletedItemsWindow_Action(*w);
        QVERIFY(!w->MyDrawer);
        QVERIFY(m_lastDrawer->closed);
    }

    void printAndExportTakeTheNoteAsTyped()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A,B!");
        NoteWindowClass* w = Note(window);
        // HideCompleted is on, to see that it is passed to every output.
        w->HideCompleted = true;
        // A's cell is being edited and holds "A2", not yet committed.
        w->ToDoLB()->EditCell(0, 0);
        w->ToDoLB()->ActiveCell()->SetText(QStringLiteral("A2"));
        commands::_FilePrintNote_Action(*w);
        commands::_ExportAsPlainText_Action(*w);
        commands::_ExportAsHTML_Action(*w);
        commands::_ExportAsBBcode_Action(*w);
        QCOMPARE(m_exported.size(), 4);
        const QStringList formats {"print", "text", "html", "bbcode"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(m_exported[i].format, formats[i]);
            // Each output sees "A2", so the edit was committed before the note was handed on, and
            // the completed B stays in the tree.
            QCOMPARE(m_exported[i].tree, QStringLiteral("A2,B!"));
            QVERIFY(m_exported[i].hideCompleted);
        }
        // With no list the export command does nothing: the hook is not called and the count stays
        // 4.
        w->ThisList.reset();
        commands::_ExportAsHTML_Action(*w);
        QCOMPARE(m_exported.size(), 4);
    }

    void showNoteFileRevealsOrWarns()
    {
        QStringList revealed;
        QString failure;
        // Records the name of each revealed file, or "not revealed", and returns whatever failure
        // holds at that moment, so the test can switch the desktop between taking the hand-off and
        // refusing it.
        platform::setHandOffHandler([&](const platform::HandOff& handOff) {
            revealed << (handOff.reveal ? FolderItem(handOff.address.toLocalFile()).name() : "not revealed");
            return failure;
        });
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A", "Shop");
        NoteWindowClass* w = Note(window);
        const FolderItem file(m_dir.path() + "/Shop.qpxml");
        // writeAllAtomically gives no value when the write succeeds; the note file must exist
        // before it can be shown.
        QVERIFY(!file.writeAllAtomically("x"));
        NoteFilesModule::AddToFileList(file, w);
        commands::_FileShowNoteFile_Action(*w);
        QCOMPARE(revealed, QStringList {"Shop.qpxml"});
        // A hand-off that is taken shows no message.
        QVERIFY(dialogs().messages.isEmpty());
        // The desktop does not take it: the user is told what and why.
        failure = QStringLiteral("No file manager answered.");
        commands::_FileShowNoteFile_Action(*w);
        // The hand-off was tried again; the refusal text is shown together with the file's path.
        QCOMPARE(revealed.size(), 2);
        QCOMPARE(dialogs().messages,
                 QStringList {"The note file could not be shown!\n\nNo file manager answered.\n\n" +
                              file.absolutePath()});
        dialogs().messages.clear();
        // The second record is dropped, so the next check counts only a new hand-off.
        revealed.removeLast();
        QVERIFY(file.remove());
        commands::_FileShowNoteFile_Action(*w);
        // With the file gone there is no hand-off at all, only the missing-file message.
        QCOMPARE(revealed.size(), 1);
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.first().startsWith(
            "Error! The File does not exist!\n\nWhen attempting to access "
            "the file below, the file could not be accessed!\n\n"));
        QVERIFY(dialogs().messages.first().endsWith(file.absolutePath()));
        // With no file data the entry names no file, and the NIL message is shown.
        w->myFileMenuItem->myFileData.clear();
        commands::_FileShowNoteFile_Action(*w);
        QCOMPARE(dialogs().messages.last(),
                 QStringLiteral("Error! The File was NIL!\n\nWhen attempting to access a "
                                "file it was returned as NIL!"));
        // The default hand-off is restored for later tests.
        platform::setHandOffHandler(nullptr);
    }

    void autoOpenFlipsTheNotesOwnEntryOnly()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A");
        NoteWindowClass* w = Note(window);
        NoteFilesModule::AddToFileList(FolderItem(m_dir.path() + "/A.qpxml"), w);
        // A new entry takes its AutoOpen from the preference, which is on here.
        QVERIFY(w->myFileMenuItem->AutoOpen);
        UpdateMenusFor(*w);
        commands::_FileAutoOpenThisNote_Action(*w);
        // Only the entry's own flag flips; the AutoOpen preference stays on.
        QVERIFY(!w->myFileMenuItem->AutoOpen);
        QVERIFY(XMLPreferences::GetPrefBoolean(QStringLiteral("AutoOpen"), false));
        UpdateMenusFor(*w);
        commands::_FileAutoOpenThisNote_Action(*w);
        QVERIFY(w->myFileMenuItem->AutoOpen);
    }

    // ---- item commands ----

    void addCommands_data()
    {
        // Trees are written as MakeTree reads them: "+A(...)" is A with children and "!" a
        // completed item; rows list the visible rows, one "." per level below the top, NEW being
        // the blank entry row. selected is the row chosen before the command, -1 for none;
        // editedRow is the row whose editor opens on the new item.
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("treeAfter");
        QTest::addColumn<QString>("rowsAfter");
        QTest::addColumn<int>("editedRow");

        // In an empty note the new item is the only row and is edited at row 0.
        QTest::newRow("item, empty note") << "" << 0 << "item"
                                          << "**New**"
                                          << "**New**" << 0;
        // With no row chosen the item goes at the top level after the whole last subtree, here
        // after B and its child B1; in these rows a new item that ends the list stands where the
        // NEW row would be.
        QTest::newRow("item, no row, after the last subtree") << "A,+B(B1)" << -1 << "item"
                                                              << "A,+B(B1),**New**"
                                                              << "A|B|.B1|**New**" << 3;
        // Row 2 is A11; the new item becomes its next sibling at the same depth.
        QTest::newRow("item, level 3") << "+A(+A1(A11,A12))" << 2 << "item"
                                       << "+A(+A1(A11,**New**,A12))"
                                       << "A|.A1|..A11|..**New**|..A12" << 3;
        // Choosing the blank entry row, row 2 in "A|B|NEW", adds at the end.
        QTest::newRow("item, blank entry row selected: at the end") << "A,B" << 2 << "item"
                                                                    << "A,B,**New**"
                                                                    << "A|B|**New**" << 2;
        // A sub-item goes under A11 as its first child, making A11 a parent.
        QTest::newRow("sub-item, level 3") << "+A(+A1(A11,A12))" << 2 << "sub"
                                           << "+A(+A1(+A11(**New**),A12))"
                                           << "A|.A1|..A11|...**New**|..A12" << 3;
        // Unindented goes one level up: with A11 chosen the item lands after A1 at A1's level,
        // before A2.
        QTest::newRow("unindented, level 3") << "+A(+A1(A11),A2)" << 2 << "unindented"
                                             << "+A(+A1(A11),**New**,A2)"
                                             << "A|.A1|..A11|.**New**|.A2|NEW" << 3;
        // With A1 chosen (row 1) the item lands after A at the top level, at row 3 after A's two
        // children.
        QTest::newRow("unindented, level 2") << "+A(A1,A2),B" << 1 << "unindented"
                                             << "+A(A1,A2),**New**,B"
                                             << "A|.A1|.A2|**New**|B|NEW" << 3;
        // At the top level there is no level up; the item lands after the chosen A.
        QTest::newRow("unindented, top level") << "A,B" << 0 << "unindented"
                                               << "A,**New**,B"
                                               << "A|**New**|B|NEW" << 1;
        QTest::newRow("at the end, row selected") << "A,B" << 0 << "end"
                                                  << "A,B,**New**"
                                                  << "A|B|**New**" << 2;
        // The completed A! is hidden, so B is the first row; the new item still goes first in the
        // tree, before A!.
        QTest::newRow("at the top, first items hidden") << "A!,B" << -1 << "top"
                                                        << "**New**,A!,B"
                                                        << "**New**|B|NEW" << 0;
    }
    void addCommands()
    {
        QFETCH(QString, tree);
        QFETCH(int, selected);
        QFETCH(QString, command);
        QFETCH(QString, treeAfter);
        QFETCH(QString, rowsAfter);
        QFETCH(int, editedRow);

        QPointer<platform::Window> window = NewNote(NoteWindowClass::ColorWindow, tree);
        NoteWindowClass* w = Note(window);
        // The top case hides completed items and shows the note again, so A! has no row.
        if (command == "top") {
            w->HideCompleted = true;
            editingtest::ShowNote(*w, w->ThisList, true);
        }
        DoubleClickLB& list = *w->ToDoLB();
        list.ListIndex(selected);
        if (command == "item")
            commands::_NoteAddanItem_Action(*w);
        else if (command == "sub")
            commands::_NoteAddaSubItem_Action(*w);
        else if (command == "unindented")
            commands::_NoteAddanUnindentedItem_Action(*w);
        else if (command == "end")
            commands::_NoteAddanItemAtendoflist_Action(*w);
        else
            commands::_NoteAddanItematTop_Action(*w);

        QCOMPARE(TreeText(*w->ThisList), treeAfter);
        QCOMPARE(RowsText(list), rowsAfter);
        // The editor is open on editedRow and holds the placeholder text.
        QCOMPARE(editingtest::EditorText(list), QStringLiteral("%1:**New**").arg(editedRow));
        // The whole placeholder is selected.
        QCOMPARE(editingtest::EditorSelection(list), QStringLiteral("**New**"));
        QVERIFY(w->Modified());
        // OpeningFromFile is off after adding.
        QVERIFY(!w->OpeningFromFile);
    }

    void addingCommitsTheCellBeingEdited()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A");
        NoteWindowClass* w = Note(window);
        DoubleClickLB& list = *w->ToDoLB();
        // Text typed into the blank row, not yet committed.
        list.EditCell(1, 0);
        list.ActiveCell()->SetText(QStringLiteral("Typed"));
        commands::_NoteAddanItemAtendoflist_Action(*w);
        // Adding commits it first, so Typed is an item before the new one.
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("A,Typed,**New**"));
    }

    void addingRefillsAnOpenDrawer()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A");
        // A counting drawer attached as if the completed-items drawer were open.
        auto drawer = editingtest::AttachCountingDrawer(*Note(window));
        commands::_NoteAddanItematTop_Action(*Note(window));
        // Adding an item fills the drawer again, once.
        QCOMPARE(drawer->refills, 1);
        // The counting drawer is let go before cleanup removes the window.
        Note(window)->MyDrawer.reset();
    }

    void deleteItem_data()
    {
        QTest::addColumn<bool>("prompt");
        // An answer of -1 queues no alert answer, as no alert is expected.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("treeAfter");
        QTest::newRow("no prompt") << false << -1 << "B";
        QTest::newRow("prompt, Cancel") << true << int(AlertAnswer::Cancel) << "+A(A1),B";
        QTest::newRow("prompt, Delete") << true << int(AlertAnswer::Action) << "B";
    }
    void deleteItem()
    {
        QFETCH(bool, prompt);
        QFETCH(int, answer);
        QFETCH(QString, treeAfter);
        // Set before the window is made.
        editingtest::SetPromptOnDelete(prompt);
        QPointer<platform::Window> window = NewNote(NoteWindowClass::MetalWindow, "+A(A1),B");
        NoteWindowClass* w = Note(window);
        DoubleClickLB& list = *w->ToDoLB();
        list.ListIndex(0);
        // A note text for A, then the modified flag cleared, so Modified afterwards shows only
        // what the delete did.
        w->NoteEF()->SetText(QStringLiteral("about A"));
        w->setModified(false);
        if (answer >= 0)
            dialogs().alertAnswers.enqueue(AlertAnswer(answer));
        // Deleting A takes its child A1 with it.
        commands::_NoteDeleteItem_Action(*w);
        QCOMPARE(TreeText(*w->ThisList), treeAfter);
        // The alert comes only when the preference asks for it.
        QCOMPARE(dialogs().alerts.size(), prompt ? 1 : 0);
        // Only a delete leaves just "B".
        const bool deleted = treeAfter == "B";
        QCOMPARE(w->Modified(), deleted);
        if (deleted) {
            QCOMPARE(RowsText(list), QStringLiteral("B|NEW"));
            // After a delete nothing is selected, the note field is empty and no node is current.
            QCOMPARE(list.ListIndex(), -1);
            QVERIFY(w->NoteEF()->Text().isEmpty());
            QVERIFY(!w->CurrentNodePointer);
        } else {
            QCOMPARE(RowsText(list), QStringLiteral("A|.A1|B|NEW"));
            // Cancelled, the row stays selected.
            QCOMPARE(list.ListIndex(), 0);
        }
    }
};

QP_TEST_MAIN(TestNoteCommands)
#include "tst_notecommands.moc"
