// The note windows' menu bindings and their menu enabling: which items a
// note window answers, which it enables and checks by the note's state, and
// the single check mark of the Window menu.

#include "CommandFixtures.h"
#include "TestEnvironment.h"

#include "notewindow/commands/NoteSaving.h"
#include "platform/MenuViews.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

using namespace commandtest;
using platform::FolderItem;

namespace {

// Checks, through Qt Test, how note windows bind and enable their menu items. Each test builds
// notes with NewNote or ActiveNote, runs UpdateMenusFor or the platform menu update, then reads
// each item's Enabled, Checked or text, or chooses items and checks what changed. init installs
// scripted dialogs and hooks whose services all do nothing, and cleanup tears down the windows and
// clears both, so each test starts with every service present unless it clears the hooks itself.
// Data-driven tests run over the kinds from editingtest::KindsData or over their own row tables.
// kCommonBindings names the items every window kind must answer, whatever its kind.
const QStringList kCommonBindings {"FileSaveNote",
                                   "FileSaveNoteAs",
                                   "FileCloseWindow",
                                   "FilePrintNote",
                                   "ExportAsPlainText",
                                   "ExportAsHTML",
                                   "ExportAsBBcode",
                                   "FileShowNoteFile",
                                   "FileAutoOpenThisNote",
                                   "WindowSetTitleofNoteWindow",
                                   "NoteAutoAddaBlankLinetoList",
                                   "NoteHideCompletedItems",
                                   "NoteShowCompletedItemsWindow",
                                   "NoteTimeStamp",
                                   "NoteDateStamp",
                                   "NoteAddanItem",
                                   "NoteAddanItematTop",
                                   "NoteAddanItemAtendoflist",
                                   "NoteAddaSubItem",
                                   "NoteAddanUnindentedItem",
                                   "NoteDeleteItem"};

/// Hooks of every service, each doing nothing.
commands::Hooks AllServices()
{
    // Filling every hook makes each service count as present;
    // servicesThatAreMissingLeaveTheirItemsDisabled relies on the reverse, clearing the hooks to
    // leave the export, print, drawer and other-type items off.
    commands::Hooks hooks;
    // The Type items of the other kinds are only enabled while this hook is set, as the
    // missing-services test shows.
    hooks.GlobalModule.ChangeWindowType = [](NoteWindowClass&, const QString&) {};
    // One no-op serves the export and printing hooks, which take the same arguments.
    const auto none = [](ToDoListClass&, bool) {};
    hooks.ExportModule.SaveAsPlainText = none;
    hooks.ExportModule.SaveAsHTML = none;
    hooks.ExportModule.SaveAsBBcode = none;
    hooks.PrintingModule.PrintNote = none;
    // Each call hands back a fresh CountingDrawer, so showing the completed items window gives a
    // drawer object and no other effect.
    hooks.CompletedItemsW.NewCompletedItemsW = [](NoteWindowClass&) {
        return std::make_shared<editingtest::CountingDrawer>();
    };
    return hooks;
}

// EnabledEditItems keeps this order, so every expected list in the edit data table must name the
// items in the same order to compare equal.
const QStringList kEditItems {"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};

/// The edit items the menu update leaves enabled.
QStringList EnabledEditItems()
{
    // Only reads the current Enabled flags and runs no update, so callers run UpdateMenusFor
    // first.
    QStringList enabled;
    for (const QString& name : kEditItems) {
        if (platform::findMenuItem(name)->Enabled)
            enabled << name;
    }
    return enabled;
}

/// A note window in front and active, its first row selected.
QPointer<platform::Window> ActiveNote(const QString& treeText)
{
    // Edit items follow the focused control, and a control only takes the focus in an active
    // window, hence the show, activate and wait.
    QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, treeText);
    window->show();
    window->activateWindow();
    // A null result tells the caller the window never became active; each caller stops on
    // QVERIFY(window).
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    // Row 0 is item A in the trees the callers pass, so row commands start with a real row
    // selected.
    Note(window)->ToDoLB()->ListIndex(0);
    return window;
}

/// Chooses an edit item as the user does: the update runs, then the item
/// is chosen. False when the update left it disabled.
bool Choose(const char* name)
{
    // The update must run first: without it Enabled keeps whatever the last update, or a test
    // setting it by hand, left.
    platform::runMenuUpdate();
    platform::MenuItem& item = *platform::findMenuItem(QString::fromLatin1(name));
    // Returning false instead of choosing lets a test assert both that the item is off and that
    // nothing was done.
    if (!item.Enabled)
        return false;
    platform::chooseMenuItem(item);
    return true;
}

}  // namespace

// Each private slot is a test Qt Test runs in declaration order, with init before and cleanup
// after each one, and a slot ending in _data supplies the rows for the slot of the same name.
class TestNoteMenus : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated in init and reset in cleanup, so each test gets its own scripted dialogs.
    std::unique_ptr<qptest::ScopedScriptedDialogs> m_dialogs;

private slots:
    // Runs once; the command preferences are reset with the temporary directory, which also holds
    // the note file paths later tests put on the file list.
    void initTestCase()
    {
        SetUpCommandTests();
        ResetCommandPreferences(FolderItem(m_dir.path()));
    }

    // Runs before each test, setting the defaults the tests assume.
    void init()
    {
        m_dialogs = std::make_unique<qptest::ScopedScriptedDialogs>();
        commands::setHooks(AllServices());
        // Auto add starts on; checkMarksFollowThePreferenceAndTheWindow turns it off to see the
        // check mark follow.
        editingtest::SetAutoAdd(true);
    }

    // Windows go first, while hooks and dialogs are still in place, then both are cleared so
    // nothing carries over to the next test.
    void cleanup()
    {
        TearDownWindows();
        commands::setHooks({});
        m_dialogs.reset();
    }

    // One row per window kind, fetched below as kind.
    void everyKindBindsItsCommandsButNotItsOwnType_data() { editingtest::KindsData(); }
    void everyKindBindsItsCommandsButNotItsOwnType()
    {
        QFETCH(QString, kind);
        // Binding is checked on a freshly made window, with no menu update run.
        QPointer<platform::Window> window = NewNote(kind, "A");
        for (const QString& name : kCommonBindings)
            QVERIFY2(window->hasMenuHandler(name), qPrintable(name));
        const QMap<QString, QString> typeItems {{"TypeColor", NoteWindowClass::ColorWindow},
                                                {"TypeNormal", NoteWindowClass::NormalWindow},
                                                {"TypeMetal", NoteWindowClass::MetalWindow}};
        // A window answers the Type items of the other two kinds but not its own: a ColorWindow
        // answers TypeNormal and TypeMetal, and not TypeColor.
        for (auto it = typeItems.cbegin(); it != typeItems.cend(); ++it)
            QCOMPARE(window->hasMenuHandler(it.key()), it.value() != kind);
        // The application's own commands are not the window's.
        QVERIFY(!window->hasMenuHandler("FileNewNote"));
        // New and Open belong to the application, so no note window may answer them.
        QVERIFY(!window->hasMenuHandler("FileOpenNote"));
    }

    void anEmptyNoteEnablesOnlyWhatNeedsNoItems_data() { editingtest::KindsData(); }
    void anEmptyNoteEnablesOnlyWhatNeedsNoItems()
    {
        QFETCH(QString, kind);
        // An empty tree text gives a note with no items.
        QPointer<platform::Window> window = NewNote(kind, "");
        // The update is run for this note explicitly; Enabled and Checked read its result.
        UpdateMenusFor(*Note(window));
        // These need items or a file on disk, and an unmodified empty note has neither.
        for (const char* off :
             {"FileSaveNote", "FileSaveNoteAs", "FileShowNoteFile", "FileAutoOpenThisNote",
              "ExportAsPlainText", "ExportAsHTML", "ExportAsBBcode", "FilePrintNote", "NoteAddaSubItem",
              "NoteDeleteItem", "NoteAddanUnindentedItem", "NoteTimeStamp", "NoteDateStamp"})
            QVERIFY2(!Enabled(off), off);
        // These need no item: adding, window settings and the type items stay available.
        for (const char* on :
             {"FileCloseWindow", "NoteAddanItem", "NoteAddanItematTop", "NoteAddanItemAtendoflist",
              "NoteAutoAddaBlankLinetoList", "NoteHideCompletedItems", "WindowType",
              "WindowSetTitleofNoteWindow", "TypeColor", "TypeNormal", "TypeMetal"})
            QVERIFY2(Enabled(on), on);
    }

    // What the user changed can always be saved: a note whose items were all
    // deleted is saved to write the empty note.
    void anEmptyNoteCanBeSavedWhileModified_data() { editingtest::KindsData(); }
    // The modified flag turns on both save items even with no items, while export and print still
    // need items.
    void anEmptyNoteCanBeSavedWhileModified()
    {
        QFETCH(QString, kind);
        QPointer<platform::Window> window = NewNote(kind, "");
        Note(window)->setModified(true);
        UpdateMenusFor(*Note(window));
        QVERIFY(Enabled("FileSaveNote"));
        QVERIFY(Enabled("FileSaveNoteAs"));
        for (const char* off : {"ExportAsPlainText", "ExportAsHTML", "ExportAsBBcode", "FilePrintNote"})
            QVERIFY2(!Enabled(off), off);
    }

    void aNoteWithItemsButNoFileCanBeSavedButNotShown()
    {
        // Two items but never added to the file list, so there is no file to show or to open
        // automatically.
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A,B");
        UpdateMenusFor(*Note(window));
        for (const char* on : {"FileSaveNote", "FileSaveNoteAs", "ExportAsPlainText", "ExportAsHTML",
                               "ExportAsBBcode", "FilePrintNote", "NoteShowCompletedItemsWindow"})
            QVERIFY2(Enabled(on), on);
        QVERIFY(!Enabled("FileShowNoteFile"));
        QVERIFY(!Enabled("FileAutoOpenThisNote"));
    }

    void servicesThatAreMissingLeaveTheirItemsDisabled()
    {
        // Hooks are cleared before the window is made, so neither the window nor the update sees
        // any service.
        commands::setHooks({});
        QPointer<platform::Window> window = NewNote(NoteWindowClass::ColorWindow, "A,B");
        UpdateMenusFor(*Note(window));
        for (const char* off : {"ExportAsPlainText", "ExportAsHTML", "ExportAsBBcode", "FilePrintNote",
                                "NoteShowCompletedItemsWindow", "TypeNormal", "TypeMetal"})
            QVERIFY2(!Enabled(off), off);
        // The window's own kind needs no hook: its item stays enabled and carries the check mark.
        QVERIFY(Enabled("TypeColor"));  // the own kind, checked
        QVERIFY(Checked("TypeColor"));
    }

    void theAutoOpenCheckMarkIsTheNotesOwnFlag()
    {
        // The global AutoOpen preference is on, yet the check mark below follows only the note's
        // own file list entry.
        XMLPreferences::SetPrefBoolean(QStringLiteral("AutoOpen"), true);
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A");
        NoteWindowClass* w = Note(window);
        // Putting the note on the file list gives it myFileMenuItem; only then are Show Note File
        // and Auto Open enabled.
        NoteFilesModule::AddToFileList(FolderItem(m_dir.path() + "/A.qpxml"), w);
        w->myFileMenuItem->AutoOpen = false;
        UpdateMenusFor(*w);
        QVERIFY(Enabled("FileShowNoteFile"));
        QVERIFY(Enabled("FileAutoOpenThisNote"));
        QVERIFY(!Checked("FileAutoOpenThisNote"));
        w->myFileMenuItem->AutoOpen = true;
        UpdateMenusFor(*w);
        QVERIFY(Checked("FileAutoOpenThisNote"));
    }

    void aNoteWithoutAFileShowsNoAutoOpenMarkLeftByAnother()
    {
        // The Auto Open item is shared by every note, so a mark set for one note must not survive
        // an update for another.
        QPointer<platform::Window> listed = NewNote(NoteWindowClass::ColorWindow, "A");
        NoteWindowClass* w = Note(listed);
        NoteFilesModule::AddToFileList(FolderItem(m_dir.path() + "/A.qpxml"), w);
        w->myFileMenuItem->AutoOpen = true;
        UpdateMenusFor(*w);
        QVERIFY(Checked("FileAutoOpenThisNote"));

        // Note B is never put on the file list, so its update must both disable the item and clear
        // A's mark.
        QPointer<platform::Window> unsaved = NewNote(NoteWindowClass::ColorWindow, "B");
        UpdateMenusFor(*Note(unsaved));
        QVERIFY(!Enabled("FileAutoOpenThisNote"));
        QVERIFY(!Checked("FileAutoOpenThisNote"));
    }

    // With tree A,B row 0 is A, row 1 is B and row 2 is the blank entry row; -1 means no
    // selection.
    void realRowCommandsNeedARealRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("none") << -1 << false;
        QTest::newRow("an item") << 1 << true;
        QTest::newRow("blank entry row") << 2 << false;
    }
    void realRowCommandsNeedARealRow()
    {
        QFETCH(int, row);
        QFETCH(bool, enabled);
        QPointer<platform::Window> window = NewNote(NoteWindowClass::MetalWindow, "A,B");
        // The selection is set before the update so the row commands are judged on it.
        Note(window)->ToDoLB()->ListIndex(row);
        UpdateMenusFor(*Note(window));
        // Sub-item, delete and unindent need a real item: on for row 1, off for no selection and
        // for the blank entry row.
        for (const char* name : {"NoteAddaSubItem", "NoteDeleteItem", "NoteAddanUnindentedItem"})
            QCOMPARE(Enabled(name), enabled);
        // The plain add commands need no row, so they stay on in every case.
        for (const char* name : {"NoteAddanItem", "NoteAddanItematTop", "NoteAddanItemAtendoflist"})
            QVERIFY(Enabled(name));
    }

    // The drawer item's text is set by the update from whether the note has a drawer.
    void theDrawerItemSaysWhatItWillDo()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A");
        NoteWindowClass* w = Note(window);
        UpdateMenusFor(*w);
        QCOMPARE(platform::findMenuItem("NoteShowCompletedItemsWindow")->Text,
                 QStringLiteral("Show Completed Items Window"));
        // With a drawer attached, the same item offers to hide it.
        editingtest::AttachCountingDrawer(*w);
        UpdateMenusFor(*w);
        QCOMPARE(platform::findMenuItem("NoteShowCompletedItemsWindow")->Text,
                 QStringLiteral("Hide Completed Items Window"));
        // Drops the drawer the test attached.
        w->MyDrawer.reset();
    }

    void checkMarksFollowThePreferenceAndTheWindow()
    {
        // The third argument is the window title, shown in the Window menu.
        QPointer<platform::Window> a = NewNote(NoteWindowClass::NormalWindow, "A", "First");
        QPointer<platform::Window> b = NewNote(NoteWindowClass::ColorWindow, "B", "Second");
        Note(b)->HideCompleted = true;
        // Auto add is a preference shared by every note, turned off here for both.
        editingtest::SetAutoAdd(false);
        UpdateMenusFor(*Note(a));
        QVERIFY(!Checked("NoteAutoAddaBlankLinetoList"));
        QVERIFY(!Checked("NoteHideCompletedItems"));
        QVERIFY(Checked("TypeNormal") && !Checked("TypeColor") && !Checked("TypeMetal"));
        // The entry of the note the update ran for carries an asterisk: First* while updating a,
        // Second* after updating b.
        QCOMPARE(WindowMenuTexts(), (QStringList {"First*", "Second"}));
        UpdateMenusFor(*Note(b));
        QVERIFY(!Checked("NoteAutoAddaBlankLinetoList"));  // one preference for every note
        // Hide Completed is each note's own flag: set only on b, it is checked only in b's update.
        QVERIFY(Checked("NoteHideCompletedItems"));
        QVERIFY(Checked("TypeColor") && !Checked("TypeNormal"));
        QCOMPARE(WindowMenuTexts(), (QStringList {"First", "Second*"}));
    }

    // The stamp items need the cell editor to have the focus, so the window must be active.
    void stampItemsFollowTheCellEditor()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A");
        NoteWindowClass* w = Note(window);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Focus on the list alone, no editor open: the stamps stay off.
        w->ToDoLBView()->setFocus();
        UpdateMenusFor(*w);
        QVERIFY(!Enabled("NoteTimeStamp"));
        // Opening row 0's cell editor moves the focus into it, which turns both stamps on.
        w->ToDoLB()->EditCell(0, 0);
        UpdateMenusFor(*w);
        QVERIFY(Enabled("NoteTimeStamp"));
        QVERIFY(Enabled("NoteDateStamp"));
        // The window's handler serves the command while the cell is edited.
        platform::findMenuItem("NoteTimeStamp")->Enabled = true;
        // Emptying the cell makes any stamp written show up as non-empty text.
        w->ToDoLB()->ActiveCell()->SetText(QString());
        platform::chooseMenuItem(*platform::findMenuItem("NoteTimeStamp"));
        QVERIFY(!w->ToDoLB()->ActiveCell()->Text().isEmpty());
    }

    // The edit items are offered exactly while the focused control can do
    // what they say; the note field enables Select All whenever it has the
    // focus, also when it is empty.
    void editItemsFollowTheFocusedControl_data()
    {
        // Each row sets the focused control, its text, whether four characters are selected,
        // read-only, the clipboard text, and the edit items expected on in kEditItems order.
        QTest::addColumn<QString>("focus");  // "list", "note field" or "cell editor"
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("enabled");
        // Builds one named row from plain strings so the table stays one line per case.
        const auto row = [](const char* name, const char* focus, const char* text, bool selection,
                            bool readOnly, const char* clipboard, const QStringList& enabled) {
            QTest::newRow(name) << QString::fromLatin1(focus) << QString::fromLatin1(text) << selection
                                << readOnly << QString::fromLatin1(clipboard) << enabled;
        };
        const QStringList all = kEditItems;
        const QStringList pasteAndSelectAll {"EditPaste", "EditSelectAll"};
        // The list itself offers no edit item, whatever the clipboard holds.
        row("the list", "list", "", false, false, "words", {});
        // A caret without selection: Paste because the clipboard holds text, Select All because
        // the field has focus.
        row("note field, caret only", "note field", "Buy milk", false, false, "words", pasteAndSelectAll);
        row("note field, selection", "note field", "Buy milk", true, false, "words", all);
        row("note field, empty clipboard", "note field", "Buy milk", true, false, "",
            {"EditCut", "EditCopy", "EditClear", "EditSelectAll"});
        // An empty note field with nothing to paste still offers Select All.
        row("empty note field, empty clipboard", "note field", "", false, false, "", {"EditSelectAll"});
        // Read-only with a selection leaves only Copy and Select All.
        row("read-only field, selection", "note field", "Buy milk", true, true, "words",
            {"EditCopy", "EditSelectAll"});
        row("cell editor, caret only", "cell editor", "Buy milk", false, false, "words", pasteAndSelectAll);
        row("cell editor, selection", "cell editor", "Buy milk", true, false, "words", all);
        // Unlike the note field, an empty cell editor offers nothing, Select All included.
        row("empty cell editor, empty clipboard", "cell editor", "", false, false, "", {});
    }
    void editItemsFollowTheFocusedControl()
    {
        QFETCH(QString, focus);
        QFETCH(QString, text);
        QFETCH(bool, selection);
        QFETCH(bool, readOnly);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, enabled);
        // Tree A,B with row 0 selected in an active window.
        QPointer<platform::Window> window = ActiveNote("A,B");
        QVERIFY(window);
        NoteWindowClass* w = Note(window);
        // An empty clipboard holds nothing at all (an empty text that another
        // program offers is offered as text).
        if (clipboard.isEmpty())
            QApplication::clipboard()->clear();
        else
            QApplication::clipboard()->setText(clipboard);
        // Records the control that should hold the focus, checked after setup.
        QWidget* focused = nullptr;
        if (focus == "list") {
            focused = w->ToDoLBView();
            focused->setFocus();
        } else if (focus == "note field") {
            SelectAllEditField* field = w->NoteEF();
            focused = field;
            field->setFocus();
            field->FillText(text);
            // On "Buy milk" a start of 4 and length of 4 select "milk"; 0 and 0 leave just a
            // caret.
            field->SetSelStart(selection ? 4 : 0);
            field->SetSelLength(selection ? 4 : 0);
            field->setReadOnly(readOnly);
        } else {
            w->ToDoLB()->EditCell(0, 0);
            // The cell editor exists only after EditCell opens it, hence the check before use.
            QLineEdit* editor = w->ToDoLBView()->editorWidget();
            QVERIFY(editor);
            focused = editor;
            editor->setText(text);
            if (selection)
                editor->setSelection(4, 4);
        }
        // If the focus had landed elsewhere the comparison below would judge another control, so
        // the row's setup is checked first.
        QCOMPARE(QApplication::focusWidget(), focused);
        UpdateMenusFor(*w);
        // The list kept in kEditItems order must equal the row's list exactly.
        QCOMPARE(EnabledEditItems(), enabled);
    }

    void enabledEditItemsAct()
    {
        QPointer<platform::Window> window = ActiveNote("A,B");
        QVERIFY(window);
        NoteWindowClass* w = Note(window);
        QClipboard& clipboard = *QApplication::clipboard();
        // An empty clipboard ensures the text below comes from the copy.
        clipboard.clear();

        SelectAllEditField* field = w->NoteEF();
        field->setFocus();
        field->FillText("Buy milk");
        // Selects "milk" in "Buy milk".
        field->SetSelStart(4);
        field->SetSelLength(4);
        QVERIFY(Choose("EditCopy"));
        QCOMPARE(clipboard.text(), QStringLiteral("milk"));
        // Clear removes the selection without touching the clipboard, which still holds "milk".
        QVERIFY(Choose("EditClear"));
        QCOMPARE(field->Text(), QStringLiteral("Buy "));
        QCOMPARE(clipboard.text(), QStringLiteral("milk"));
        QVERIFY(!Choose("EditClear"));  // nothing selected any more
        // Paste inserts "milk" at the caret after "Buy ", restoring "Buy milk".
        QVERIFY(Choose("EditPaste"));
        QCOMPARE(field->Text(), QStringLiteral("Buy milk"));
        // Select All covers all 8 characters, so the Cut below empties the field.
        QVERIFY(Choose("EditSelectAll"));
        QCOMPARE(field->SelLength(), 8);
        QVERIFY(Choose("EditCut"));
        QCOMPARE(field->Text(), QString());
        QCOMPARE(clipboard.text(), QStringLiteral("Buy milk"));

        // Opens row 0's cell editor, whose text is "A".
        w->ToDoLB()->EditCell(0, 0);
        QLineEdit* editor = w->ToDoLBView()->editorWidget();
        QVERIFY(editor && editor->hasFocus());
        QVERIFY(Choose("EditSelectAll"));
        QCOMPARE(editor->selectedText(), QStringLiteral("A"));
        QVERIFY(Choose("EditCopy"));
        QCOMPARE(clipboard.text(), QStringLiteral("A"));
        QVERIFY(Choose("EditClear"));
        QCOMPARE(editor->text(), QString());
        QVERIFY(Choose("EditPaste"));
        QCOMPARE(editor->text(), QStringLiteral("A"));
        // A caret at the start with no selection leaves Clear off and the text unchanged.
        editor->setCursorPosition(0);
        QVERIFY(!Choose("EditClear"));
        QCOMPARE(editor->text(), QStringLiteral("A"));

        // The list itself offers none of them.
        w->ToDoLB()->EndEdit();
        w->ToDoLBView()->setFocus();
        for (const QString& name : kEditItems)
            QVERIFY2(!Choose(qPrintable(name)), qPrintable(name));
    }

    // The text fields keep their own editing keys; in the list, where the
    // edit items are off, their keys do nothing.
    void editKeysActWhereTheyCan()
    {
        QPointer<platform::Window> window = ActiveNote("A,B");
        QVERIFY(window);
        // Installs the menu bar's shortcuts on this window; the key clicks below rely on them.
        platform::installMenuShortcuts(window, MenuBar1::Instance());
        NoteWindowClass* w = Note(window);
        QClipboard& clipboard = *QApplication::clipboard();
        // A known clipboard text proves that Copy and Cut in the list did nothing.
        clipboard.setText(QStringLiteral("before"));

        platform::ListBoxView* list = w->ToDoLBView();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard.text(), QStringLiteral("before"));
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
        // The rows are unchanged: A, B and the blank entry row shown as NEW, so neither paste nor
        // cut acted in the list.
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("A|B|NEW"));
        QCOMPARE(clipboard.text(), QStringLiteral("before"));

        SelectAllEditField* field = w->NoteEF();
        field->setFocus();
        field->FillText("Buy milk");
        // In the note field the field's own keys act: Ctrl+A selects all 8 characters of "Buy
        // milk".
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->SelLength(), 8);
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard.text(), QStringLiteral("Buy milk"));
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(field->Text(), QString());
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->Text(), QStringLiteral("Buy milk"));

        // Row 1's cell editor holds "B", which select all and copy put on the clipboard.
        w->ToDoLB()->EditCell(1, 0);
        QLineEdit* editor = list->editorWidget();
        QVERIFY(editor && editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard.text(), QStringLiteral("B"));
    }

    // The add commands while an item's name is being typed (Ctrl+Alt+N,
    // Ctrl+Shift+N, or the Item menu): the typing ends with the name kept,
    // the new item goes under or beside the item being typed (also where the
    // typing began on a row that was not selected), and the new item is
    // opened for typing. The blank entry row left empty names no item: a
    // sub-item has nothing to go under, and the key does nothing.
    void addingWhileANameIsTyped_data()
    {
        // opened is where the typing began, typed the name entered, how the add command used, and
        // tree the expected tree text afterwards.
        QTest::addColumn<QString>("opened");  // where the typing began
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("tree");
        // In the tree text +X(...) is an item X with the items inside the brackets under it; e.g.
        // typing "Parent" in the blank entry row then Ctrl+Alt+N gives A,B,+Parent(Child one),
        // while Ctrl+Shift+N puts Child one beside Parent.
        const struct {
            const char* opened;
            const char* typed;
            const char* how;
            const char* tree;
        } rows[] = {
            {"the blank entry row", "Parent", "Ctrl+Alt+N", "A,B,+Parent(Child one)"},
            {"the blank entry row", "Parent", "Ctrl+Shift+N", "A,B,Parent,Child one"},
            {"the blank entry row", "Parent", "Add an Unindented Item", "A,B,Parent,Child one"},
            {"the blank entry row", "", "Ctrl+Alt+N", "A,B,Child one"},
            {"item B", "Parent", "Ctrl+Alt+N", "A,+Parent(Child one)"},
            {"item B", "Parent", "Ctrl+Shift+N", "A,Parent,Child one"},
            {"a new item after A", "Parent", "Ctrl+Alt+N", "A,+Parent(Child one),B"},
            {"a new item after A", "Parent", "Ctrl+Shift+N", "A,Parent,Child one,B"},
            {"a new item after A", "Parent", "Add an Unindented Item", "A,Parent,Child one,B"},
            {"a new sub-item of A", "Parent", "Ctrl+Alt+N", "+A(+Parent(Child one)),B"},
            {"a new sub-item of A", "Parent", "Ctrl+Shift+N", "+A(Parent,Child one),B"},
            {"a new sub-item of A", "Parent", "Add an Unindented Item", "+A(Parent),Child one,B"},
        };
        // The row name joins where, what and how, so a failing row names its case.
        for (const auto& row : rows)
            QTest::addRow("%s, \"%s\", %s", row.opened, row.typed, row.how)
                << QString::fromLatin1(row.opened) << QString::fromLatin1(row.typed)
                << QString::fromLatin1(row.how) << QString::fromLatin1(row.tree);
    }
    void addingWhileANameIsTyped()
    {
        QFETCH(QString, opened);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, tree);
        QPointer<platform::Window> window = ActiveNote("A,B");
        QVERIFY(window);
        platform::installMenuShortcuts(window, MenuBar1::Instance());
        NoteWindowClass* w = Note(window);
        DoubleClickLB& list = *w->ToDoLB();
        platform::ListBoxView* view = w->ToDoLBView();
        view->setFocus();
        // Row 2 is the blank entry row and row 1 is B; the other cases keep row 0, A, selected by
        // ActiveNote.
        if (opened == "the blank entry row")
            list.ListIndex(2);
        else if (opened == "item B")
            list.ListIndex(1);
        // Shift+Return opens a new item after the selected A and Alt+Return a new sub-item of A;
        // plain Return opens the selected row itself.
        Qt::KeyboardModifiers open = Qt::NoModifier;
        if (opened == "a new item after A")
            open = Qt::ShiftModifier;
        else if (opened == "a new sub-item of A")
            open = Qt::AltModifier;
        QTest::keyClick(view, Qt::Key_Return, open);
        QLineEdit* editor = view->editorWidget();
        QVERIFY(editor && editor->hasFocus());
        // The row typed into is kept, since the add moves the editor to the new item.
        const int typedRow = list.ActiveCell()->Row();
        QTest::keyClicks(editor, typed);

        if (how == "Ctrl+Alt+N")
            QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        else if (how == "Ctrl+Shift+N")
            QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QVERIFY(Choose("NoteAddanUnindentedItem"));

        // Fetched again because the add leaves the editor on the new item, which must hold the
        // focus.
        editor = view->editorWidget();
        QVERIFY(editor && editor->hasFocus());
        // With nothing typed in the blank entry row the key does nothing, so the editor stays on
        // the same empty row.
        if (typed.isEmpty()) {
            // Still typing into the blank entry row, which nothing has changed.
            QCOMPARE(list.ActiveCell()->Row(), typedRow);
            QCOMPARE(editor->text(), QString());
        } else {
            // The typed name is the item's; the new item's whole name is
            // selected, to be typed over; the item typed is the selected one.
            ToDoNodeClass* typedItem = list.RowNode(typedRow);
            QVERIFY(typedItem);
            QCOMPARE(typedItem->ThisItem->Name, typed);
            // The new item's name **New** is wholly selected, so the next keys replace it.
            QCOMPARE(editor->selectedText(), QStringLiteral("**New**"));
            QCOMPARE(w->CurrentNodePointer, typedItem);
        }
        QTest::keyClicks(editor, QStringLiteral("Child one"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Typing "Child one" and pressing Return names the new item; the whole tree must match the
        // row, and the note is marked modified.
        QCOMPARE(TreeText(*w->ThisList), tree);
        QVERIFY(w->Modified());
    }

    // While a name is being typed, Add a Sub-Item and Add an Unindented Item
    // are offered for the item it names; Delete Item still needs an item
    // selected.
    void addingUnderTheItemTypedIsOffered_data()
    {
        // Row 2 is the blank entry row and row 1 is B; typed is what goes into the opened cell.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the blank entry row, empty") << 2 << "" << false;
        QTest::newRow("the blank entry row, a name typed") << 2 << "C" << true;
        QTest::newRow("an item") << 1 << "" << true;
    }
    void addingUnderTheItemTypedIsOffered()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(bool, offered);
        QPointer<platform::Window> window = ActiveNote("A,B");
        QVERIFY(window);
        NoteWindowClass* w = Note(window);
        DoubleClickLB& list = *w->ToDoLB();
        // Clearing the selection before editing means Delete stays off, and the other two items
        // depend only on the row typed into.
        list.ListIndex(-1);
        list.EditCell(row, 0);
        QLineEdit* editor = w->ToDoLBView()->editorWidget();
        QVERIFY(editor);
        QTest::keyClicks(editor, typed);
        UpdateMenusFor(*w);
        QCOMPARE(Enabled("NoteAddaSubItem"), offered);
        QCOMPARE(Enabled("NoteAddanUnindentedItem"), offered);
        QVERIFY(!Enabled("NoteDeleteItem"));
    }

    void windowMenuEntriesBringTheirWindowToTheFront()
    {
        // Both titles are "Same", so entries are told apart only by position: the last two
        // entries, in order of creation.
        QPointer<platform::Window> a = NewNote(NoteWindowClass::NormalWindow, "A", "Same");
        QPointer<platform::Window> b = NewNote(NoteWindowClass::MetalWindow, "B", "Same");
        QCOMPARE(WindowMenuTexts(), (QStringList {"Same", "Same"}));
        platform::MenuItem* menu = commands::WindowMenu();
        // Set by hand because no menu update ran in this test.
        menu->Item(menu->Count() - 2)->Enabled = true;
        platform::chooseMenuItem(*menu->Item(menu->Count() - 2));
        QCOMPARE(platform::windows().Front(), a.data());
        menu->Item(menu->Count() - 1)->Enabled = true;
        platform::chooseMenuItem(*menu->Item(menu->Count() - 1));
        QCOMPARE(platform::windows().Front(), b.data());

        // A minimised note comes back when its entry is chosen.
        a->showMinimized();
        QVERIFY(a->isMinimized());
        // Chosen without re-enabling, as the flag set above is still on.
        platform::chooseMenuItem(*menu->Item(menu->Count() - 2));
        QVERIFY(!a->isMinimized());
        QVERIFY(a->isVisible());
        QCOMPARE(platform::windows().Front(), a.data());
    }

    void titlesShowAsTypedInTheWindowMenu()
    {
        // A title of "-" must stay a normal entry and not turn into a separator.
        NewNote(NoteWindowClass::NormalWindow, "A", "-");
        NewNote(NoteWindowClass::NormalWindow, "B", "Salt & Pepper");
        platform::MenuItem* menu = commands::WindowMenu();
        const platform::MenuItem* dash = menu->Item(menu->Count() - 2);
        QVERIFY(!dash->isSeparator());
        // Qt reads a single & as a mnemonic marker, so the shown text doubles it to display "Salt
        // & Pepper" as typed.
        QCOMPARE(platform::MenuViewText(*menu->Item(menu->Count() - 1)), QStringLiteral("Salt && Pepper"));
    }

    void longTitlesAreShortenedInTheMenus()
    {
        // A title of a hundred characters would make the Window and Notes
        // menus wider than the screen: the menus show its start and its end,
        // joined by an ellipsis; the entry itself keeps the whole title.
        const QString longTitle =
            QStringLiteral("Plans & ideas ") + QString(80, QLatin1Char('x')) + QStringLiteral(" end");
        NewNote(NoteWindowClass::NormalWindow, "A", longTitle);
        platform::MenuItem* menu = commands::WindowMenu();
        const platform::MenuItem* entry = menu->Item(menu->Count() - 1);
        // The entry's Text keeps the full title; only the shown text is cut.
        QCOMPARE(entry->Text, longTitle);
        const QString shown = platform::MenuViewText(*entry);
        QVERIFY2(shown.size() <= 49, qPrintable(shown));
        // The start keeps the doubled &, so the cut is counted on the shown text.
        QVERIFY(shown.startsWith(QStringLiteral("Plans && ideas xxx")));
        QVERIFY(shown.endsWith(QStringLiteral("xxx end")));
        // U+2026 is the single-character ellipsis joining start and end.
        QVERIFY(shown.contains(QChar(0x2026)));

        // A title that fits is shown whole.
        NewNote(NoteWindowClass::NormalWindow, "B", QString(48, QLatin1Char('y')));
        QCOMPARE(platform::MenuViewText(*menu->Item(menu->Count() - 1)), QString(48, QLatin1Char('y')));

        // Characters beyond the first 65536 take two UTF-16 units: the cut
        // never splits one.
        QString faces;
        // 60 characters outside the first 65536 take 120 UTF-16 units, which must be cut.
        for (int i = 0; i < 60; ++i)
            faces += QString::fromUcs4(U"\U0001F600", 1);
        NewNote(NoteWindowClass::NormalWindow, "C", faces);
        const QString shownFaces = platform::MenuViewText(*menu->Item(menu->Count() - 1));
        // Valid UTF-16 means the cut left no lone half of a pair.
        QVERIFY(shownFaces.isValidUtf16());
        QVERIFY(shownFaces.contains(QChar(0x2026)));
    }
};

QP_TEST_MAIN(TestNoteMenus)
#include "tst_notemenus.moc"
