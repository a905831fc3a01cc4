// The program's menu bar: every menu and item with its text, keys and
// automatic enabling; the item accessors; where the menus show (a bar in
// standard and metal notes, a pop-up from the colour note's glyph, the small
// window while no note is open) and their keys in every note window.

#include "AppFixtures.h"
#include "TestEnvironment.h"

#include "app/MenuBar1.h"
#include "app/MenuPresenter.h"
#include "app/NoteWindowMaking.h"
#include "platform/MenuViews.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>

using namespace apptest;

class TestMenuBar1 : public QObject {
    Q_OBJECT

    AppSession m_session;
    app::ShellHooks m_wired;  // the hooks the program's wiring installs

    /// Starts the program and makes a new note of the kind, shown and
    /// active; nullptr when it did not become active.
    NoteWindowClass* ActiveNewNote(const QString& kind)
    {
        // Starts the program first, and sets WindowType before MakeNewNote so the note is made of
        // the kind asked for.
        m_session.app->Event_Open();
        XMLPreferences::SetPrefString("WindowType", kind);
        NoteWindowClass* note = GlobalModule::MakeNewNote();
        platform::Window& window = note->window();
        window.show();
        window.activateWindow();
        // Returns null when the window does not become active within the wait; callers QVERIFY the
        // result.
        return QTest::qWaitForWindowActive(&window) ? note : nullptr;
    }

private slots:
    void initTestCase()
    {
        // File types and services are set up once for all the tests in this class.
        FileTypes::_Initialize();
        app::InstallServices();
        // The start-up and the commands of the shell without the windows of the
        // output and settings layers (no splash, no update check over the net).
        m_wired = app::setShellHooks({});
    }

    void init()
    {
        // The fresh start comes before the list file is written, and both come before the session
        // begins, so start-up reads an empty list.
        FreshStart();
        WriteListFile({});  // an earlier run left an empty note-file list: no note opens at start-up
        m_session.begin();
    }

    // Ends the session after each test, so each test starts its own program.
    void cleanup() { m_session.end(); }

    void theMenusInBarOrder()
    {
        // Each menu is listed as Name=Text, with " (off)" when it is not auto-enabled; only the
        // Notes menu has AutoEnable off.
        MenuBar1& bar = *MenuBar1::Instance();
        QStringList menus;
        for (int i = 0; i < bar.Count(); ++i)
            menus << bar.Item(i)->Name + '=' + bar.Item(i)->Text + (bar.Item(i)->AutoEnable ? "" : " (off)");
        QCOMPARE(menus,
                 (QStringList {"FileMenu=&File", "EditMenu=&Edit", "ItemMenu=Item", "NotesMenu=Notes (off)",
                               "WindowMenu=Window", "InfoMenu=Info"}));
        // The singleton bar is the one installed as the program's menu bar.
        QCOMPARE(platform::menuBar(), &bar);
    }

    void everyItem_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("autoEnable");
        // Each row's tag is the item's name; keys are in PortableText form and are empty when the
        // item has no shortcut.
        const auto row = [](const char* menu, const char* name, const char* text, const char* keys, bool on) {
            QTest::newRow(name) << menu << name << text << keys << on;
        };
        row("FileMenu", "FileNewNote", "New Note", "Ctrl+N", true);
        row("FileMenu", "FileOpenNote", "Open Note...", "Ctrl+O", true);
        row("FileMenu", "FileImportNote", "Import Note", "", true);
        // A menu column naming an item, such as FileImportNote, means the row's item sits in that
        // item's submenu.
        row("FileImportNote", "ImportNoteImportTextFile", "Import Text File...", "", true);
        row("FileMenu", "FileAutoOpenThisNote", "Auto Open This Note", "Ctrl+Alt+A", false);
        row("FileMenu", "FileSaveNote", "Save Note", "Ctrl+S", false);
        row("FileMenu", "FileSaveNoteAs", "Save Note As a Copy...", "Ctrl+Shift+S", false);
        row("FileMenu", "FileExport", "Export Note", "", true);
        row("FileExport", "ExportAsPlainText", "As Plain Text...", "", false);
        row("FileExport", "ExportAsHTML", "As HTML...", "", false);
        row("FileExport", "ExportAsBBcode", "As BBcode...", "", false);
        row("FileMenu", "FileShowNoteFile", "Show Note File", "Ctrl+R", false);
        row("FileMenu", "FileCloseWindow", "Close Window", "Ctrl+W", false);
        row("FileMenu", "FilePageSetup", "Page Setup...", "Ctrl+Shift+P", true);
        row("FileMenu", "FilePrintNote", "Print Note...", "Ctrl+P", false);
        row("FileMenu", "FileAboutQuillpads", "About Quillpads...", "", true);
        row("FileMenu", "FileCheckforNewVersion", "Check for New Version", "", true);
        row("FileMenu", "FileQuit", "Quit", "Ctrl+Q", true);
        row("EditMenu", "EditCut", "Cut", "Ctrl+X", true);
        row("EditMenu", "EditCopy", "Copy", "Ctrl+C", true);
        row("EditMenu", "EditPaste", "Paste", "Ctrl+V", true);
        row("EditMenu", "EditClear", "Clear", "", true);
        row("EditMenu", "EditSelectAll", "Select All", "Ctrl+A", true);
        row("EditMenu", "EditPreferences", "Preferences...", "Ctrl+,", true);
        row("ItemMenu", "NoteAddanItem", "Add an Item", "Ctrl+Shift+N", false);
        row("ItemMenu", "NoteAddanItematTop", "Add an Item (at top of list)", "Ctrl+Alt+T", false);
        row("ItemMenu", "NoteAddanItemAtendoflist", "Add an Item (at end of list)", "Ctrl+Alt+Shift+N", true);
        row("ItemMenu", "NoteAddaSubItem", "Add a Sub-Item", "Ctrl+Alt+N", false);
        row("ItemMenu", "NoteAddanUnindentedItem", "Add an Unindented Item", "", false);
        row("ItemMenu", "NoteDeleteItem", "Delete Item", "", false);
        row("ItemMenu", "NoteAutoAddaBlankLinetoList", "Auto Add a Blank Line to List", "", false);
        row("ItemMenu", "NoteTimeStamp", "Time Stamp", "Ctrl+Shift+T", false);
        row("ItemMenu", "NoteDateStamp", "Date Stamp", "Ctrl+Shift+D", false);
        row("ItemMenu", "NoteHideCompletedItems", "Hide Completed Items", "Ctrl+Alt+H", false);
        row("ItemMenu", "NoteShowCompletedItemsWindow", "Show Completed Items Window", "Ctrl+Alt+Shift+H",
            true);
        row("NotesMenu", "NotesOpenAll", "Open All", "", false);
        row("NotesMenu", "NotesRemoveFromMenu", "Remove From Menu...", "", true);
        row("WindowMenu", "WindowType", "Window Type", "", true);
        row("WindowType", "TypeColor", "Color", "", false);
        row("WindowType", "TypeMetal", "Metal", "", false);
        row("WindowType", "TypeNormal", "Normal", "", false);
        row("WindowMenu", "WindowSetTitleofNoteWindow", "Set Title of Note Window...", "Ctrl+T", false);
        row("InfoMenu", "InfoAdditionalHotKeys", "Additional Hot Keys...", "", true);
        row("InfoMenu", "InfoQuillpadsWebsite", "Quillpads Website", "", true);
        row("InfoMenu", "InfoQuillpadsMessageBoard", "Quillpads Message Board", "", true);
        row("InfoMenu", "InfoEmailtheDeveloper", "E-mail the Developer", "", true);
    }
    void everyItem()
    {
        QFETCH(QString, menu);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(bool, autoEnable);
        // Looks the item up by name in the installed menu bar. Its KeyboardShortcut text goes
        // through ShortcutFromText, so the comparison is on the key sequence and not on the raw
        // text.
        platform::MenuItem* item = platform::findMenuItem(name);
        QVERIFY(item);
        QCOMPARE(item->Parent()->Name, menu);
        QCOMPARE(item->Text, text);
        QCOMPARE(platform::ShortcutFromText(item->KeyboardShortcut).toString(QKeySequence::PortableText),
                 keys);
        QCOMPARE(item->AutoEnable, autoEnable);
    }

    void separatorsStandWhereTheTableHasThem()
    {
        // Lists a menu's items by name, with "-" for each separator.
        const auto texts = [](const char* menuName) {
            QStringList names;
            platform::MenuItem* menu = platform::findMenuItem(QString::fromLatin1(menuName));
            for (int i = 0; i < menu->Count(); ++i)
                names << (menu->Item(i)->isSeparator() ? QStringLiteral("-") : menu->Item(i)->Name);
            return names;
        };
        QCOMPARE(texts("FileMenu"),
                 (QStringList {"FileNewNote",
                               "FileOpenNote",
                               "FileImportNote",
                               "-",
                               "FileAutoOpenThisNote",
                               "-",
                               "FileSaveNote",
                               "FileSaveNoteAs",
                               "FileExport",
                               "FileShowNoteFile",
                               "-",
                               "FileCloseWindow",
                               "-",
                               "FilePageSetup",
                               "FilePrintNote",
                               "-",
                               "FileAboutQuillpads",
                               "FileCheckforNewVersion",
                               "-",
                               "FileQuit"}));
        // Notes and Window each end with a separator after their fixed items.
        QCOMPARE(texts("NotesMenu"), (QStringList {"NotesOpenAll", "NotesRemoveFromMenu", "-"}));
        QCOMPARE(texts("WindowMenu"), (QStringList {"WindowType", "WindowSetTitleofNoteWindow", "-"}));
    }

    void itemAccessorsFindTheirItems()
    {
        // Each accessor looks its item up by name in whatever bar is installed.
        QCOMPARE(NoteTimeStamp()->Name, QStringLiteral("NoteTimeStamp"));
        QCOMPARE(WindowSetTitleofNoteWindow()->Text, QStringLiteral("Set Title of Note Window..."));
        QCOMPARE(TypeMetal(), platform::findMenuItem("TypeMetal"));
        // A bar without the item: none.
        platform::setMenuBar(std::make_shared<platform::MenuItem>());
        QVERIFY(!FileSaveNote());
        platform::setMenuBar(MenuBar1::Instance());
        QVERIFY(FileSaveNote());
    }

    void notesMenuEnablingFollowsItsEntries()
    {
        m_session.app->Event_Open();
        // runMenuUpdate evaluates the enabling again. With the note list empty, Open All is off.
        platform::runMenuUpdate();
        QVERIFY(!Enabled("NotesOpenAll"));
        // One entry in the note list is enough to turn Open All on at the next update.
        NoteFilesModule::AddToFileList(platform::SpecialFolder::Documents().child("a.qpxml"), nullptr);
        platform::runMenuUpdate();
        QVERIFY(Enabled("NotesOpenAll"));
        QVERIFY(Enabled("FileOpenNote"));
        // Enabled reads the menu's own AutoEnable flag, which stays off even while its items are
        // enabled.
        QVERIFY(Enabled("NotesMenu") == false);  // the menu's own flag; its title stays reachable
    }

    void standardAndMetalNotesCarryTheMenuBarAndEveryNoteTheKeys_data() { editingtest::KindsData(); }
    void standardAndMetalNotesCarryTheMenuBarAndEveryNoteTheKeys()
    {
        QFETCH(QString, kind);
        m_session.app->Event_Open();
        XMLPreferences::SetPrefString("WindowType", kind);
        NoteWindowClass* w = GlobalModule::MakeNewNote();
        platform::Window& window = w->window();
        auto* bar = window.findChild<platform::MenuBarView*>();
        // Standard and metal notes carry a bar view, while the colour note has none.
        QCOMPARE(bar != nullptr, kind != NoteWindowClass::ColorWindow);
        if (bar) {
            QCOMPARE(bar->actions().size(), 6);
            // The content inset equals the bar's height, so the note's list starts below the bar.
            QCOMPARE(window.contentInset(), bar->sizeHint().height());
            QVERIFY(bar->geometry().bottom() < window.control("ToDoLB")->geometry().top());
        }
        QStringList shortcuts;
        // Collects the shortcut of every action on the note window, whatever its kind.
        for (QAction* action : window.actions())
            shortcuts << action->shortcut().toString(QKeySequence::PortableText);
        for (const char* keys : {"Ctrl+N", "Ctrl+S", "Ctrl+W", "Ctrl+Shift+P", "Ctrl+P", "Ctrl+Q", "Ctrl+T"})
            QVERIFY2(shortcuts.contains(keys), keys);
        // removeDuplicates returns how many entries it dropped, so zero means no shortcut is there
        // twice.
        QCOMPARE(shortcuts.removeDuplicates(), qsizetype(0));  // each key once

        // Ctrl+N in the note makes a new note.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Ctrl+N sent to the active note makes a second note window.
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(2));
    }

    // At the default width and font, the bar shows all six menus: none of
    // them waits behind the bar's extension button.
    void allSixMenusFitTheBarAtTheDefaultWidth_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("standard") << QString(NoteWindowClass::NormalWindow);
        QTest::newRow("metal") << QString(NoteWindowClass::MetalWindow);
    }
    void allSixMenusFitTheBarAtTheDefaultWidth()
    {
        QFETCH(QString, kind);
        NoteWindowClass* note = ActiveNewNote(kind);
        QVERIFY(note);
        platform::Window& window = note->window();
        // A new note is 250 pixels wide, and the bar spans the whole width.
        QCOMPARE(window.Width(), 250);
        auto* bar = window.findChild<platform::MenuBarView*>();
        QVERIFY(bar);
        QCOMPARE(bar->width(), 250);
        for (QAction* menu : bar->actions())
            QVERIFY2(bar->rect().contains(bar->actionGeometry(menu)), qPrintable(menu->text()));
        // The extension button appears only when titles overflow, so it must be absent or hidden.
        const auto* extension = bar->findChild<QWidget*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(!extension || !extension->isVisible());
    }

    // The Edit menu acts on the control that had the focus when the menus
    // were opened from the keyboard: F10, then the arrow keys to Edit (in a
    // standard or metal note the bar holds the focus for a moment as it goes
    // from File to Edit; in a colour note the pop-up takes it back from the
    // File submenu). An item name being typed stays open for it, with its
    // selection; the note field's selection is cut as well.
    void theEditMenuActsOnTheControlItWasOpenedFrom_data() { editingtest::KindsData(); }
    void theEditMenuActsOnTheControlItWasOpenedFrom()
    {
        QFETCH(QString, kind);
        NoteWindowClass* note = ActiveNewNote(kind);
        QVERIFY(note);
        // Reads the active pop-up afresh each time, since every key press can replace it.
        const auto popup = [] { return QApplication::activePopupWidget(); };
        // F10, then to the Edit menu with the arrow keys; Return then chooses
        // its first enabled item.
        const auto openTheEditMenu = [&]() -> bool {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
            if (!QTest::qWaitFor([&] { return popup() != nullptr; }))
                return false;
            // F10 opens the File submenu from the colour pop-up. Left goes back to the pop-up,
            // Down moves to Edit, and Right below opens it. In a bar, Right alone goes from File
            // to Edit.
            if (kind == NoteWindowClass::ColorWindow) {
                QTest::keyClick(popup(), Qt::Key_Left);
                QTest::keyClick(popup(), Qt::Key_Down);
            }
            QTest::keyClick(popup(), Qt::Key_Right);
            const auto* shown = qobject_cast<platform::MenuView*>(popup());
            // Succeeds only when the pop-up now shown is the Edit menu's own view.
            return shown && shown->menu() && shown->menu()->Name == QLatin1String("EditMenu");
        };

        DoubleClickLB* list = note->ToDoLB();
        // Starts editing row 0, and the test waits until the line editor has the focus before
        // typing.
        list->EditCell(0, 0);
        QLineEdit* editor = note->ToDoLBView()->editorWidget();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, "Alpha beta");
        // In "Alpha beta", selecting 4 characters from position 6 selects "beta".
        editor->setSelection(6, 4);
        QVERIFY(openTheEditMenu());
        // Opening the menus must not end the edit.
        QVERIFY(list->IsEditing());
        for (const char* item : {"EditCut", "EditCopy", "EditClear", "EditSelectAll"})
            QVERIFY2(Enabled(item), item);
        // Return picks Cut, the first enabled item. That cuts "beta" from the editor into the
        // clipboard and leaves the edit open.
        QTest::keyClick(popup(), Qt::Key_Return);
        QTRY_VERIFY(!popup());
        QVERIFY(list->IsEditing());
        QCOMPARE(editor->text(), QStringLiteral("Alpha "));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));

        // Return ends the edit, and selecting row 0 comes before the check that the note field is
        // enabled.
        QTest::keyClick(editor, Qt::Key_Return);
        list->ListIndex(0);
        SelectAllEditField* field = note->NoteEF();
        QVERIFY(field->isEnabled());
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "gamma delta");
        // Ctrl+Shift+Left selects the last word, "delta", which the Cut below moves to the
        // clipboard.
        QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(openTheEditMenu());
        QVERIFY(Enabled("EditCut"));
        QTest::keyClick(popup(), Qt::Key_Return);
        QTRY_VERIFY(!popup());
        QCOMPARE(field->toPlainText(), QStringLiteral("gamma "));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("delta"));
    }

    void theColourNotesGlyphPopsUpEveryMenu()
    {
        m_session.app->Event_Open();
        XMLPreferences::SetPrefString("WindowType", NoteWindowClass::ColorWindow);
        auto* w = dynamic_cast<QuillpadW*>(GlobalModule::MakeNewNote());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A point 5 pixels from the right edge and 7 from the top falls on the menu glyph.
        QVERIFY(w->InMenuGlyph(w->Width() - 5, 7));
        // The note's place is kept so the test can show the press did not drag it.
        const QPoint place(w->Left(), w->Top());
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(w->Width() - 5, 7));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->Width() - 5, 7));
        auto* popup = w->findChild<platform::AllMenusView*>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        QStringList titles;
        for (QAction* action : popup->actions())
            titles << action->text();
        // The pop-up lists the same six menus in the same order as the bar.
        QCOMPARE(titles, (QStringList {"&File", "&Edit", "Item", "Notes", "Window", "Info"}));
        QCOMPARE(QPoint(w->Left(), w->Top()), place);  // the press neither dragged
        QVERIFY(!w->IsShaded());                       // nor shaded the note
        popup->close();
    }

    void f10OpensTheMenusFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("colour") << QString(NoteWindowClass::ColorWindow);
        QTest::newRow("standard") << QString(NoteWindowClass::NormalWindow);
        QTest::newRow("metal") << QString(NoteWindowClass::MetalWindow);
    }
    void f10OpensTheMenusFromTheKeyboard()
    {
        QFETCH(QString, kind);
        NoteWindowClass* note = ActiveNewNote(kind);
        QVERIFY(note);
        platform::Window& w = note->window();
        // F10 goes to the note window itself and must open the menus without the mouse.
        QTest::keyClick(&w, Qt::Key_F10);
        QAction* active = nullptr;
        // The colour note shows the all-menus pop-up with File active. The other kinds make File
        // active on the bar and open its menu.
        if (kind == NoteWindowClass::ColorWindow) {
            auto* popup = w.findChild<platform::AllMenusView*>();
            QVERIFY(popup);
            QTRY_VERIFY(popup->isVisible());
            active = popup->activeAction();
            popup->close();
        } else {
            auto* bar = w.findChild<platform::MenuBarView*>();
            QVERIFY(bar);
            active = bar->activeAction();
            QVERIFY(active && active->menu());
            QTRY_VERIFY(active->menu()->isVisible());
            active->menu()->close();
        }
        QVERIFY(active);
        QCOMPARE(active->text(), QStringLiteral("&File"));
    }

    void theSmallWindowShowsWhileNoNoteIsOpen()
    {
        // Scans the top-level widgets and keeps the last small menu window found, or null when
        // there is none.
        const auto findSmall = [] {
            app::SmallMenuWindow* small = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<app::SmallMenuWindow*>(top))
                    small = found;
            return small;
        };
        QVERIFY(!findSmall() || !findSmall()->isVisible());  // not before start-up
        m_session.app->Event_Open();
        app::SmallMenuWindow* small = findSmall();
        QVERIFY(small);  // no tray here
        QTRY_VERIFY(small->isVisible());
        QCOMPARE(small->windowTitle(), QStringLiteral("Quillpads"));
        QVERIFY(small->findChild<platform::MenuBarView*>());
        NoteWindowClass* w = GlobalModule::MakeNewNote();
        // The small window hides as soon as a note exists and shows again once the last note is
        // closed.
        QTRY_VERIFY(!small->isVisible());
        // Close returns true when the note window really closed.
        QVERIFY(w->window().Close());
        QTRY_VERIFY(small->isVisible());
        // F10 opens its first menu.
        small->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(small));
        QTest::keyClick(small, Qt::Key_F10);
        QAction* active = small->findChild<platform::MenuBarView*>()->activeAction();
        QVERIFY(active && active->menu());
        QCOMPARE(active->text(), QStringLiteral("&File"));
        QTRY_VERIFY(active->menu()->isVisible());
        active->menu()->close();
        // Its close box quits the program.
        small->close();
        // Closing the small window with no note open quits the program.
        QVERIFY(m_session.app->HasQuit());
    }
};

QP_TEST_MAIN(TestMenuBar1)
#include "tst_menubar1.moc"
