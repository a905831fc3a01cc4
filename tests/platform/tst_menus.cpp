// The menu model, its enabling and dispatch, its Qt views and shortcut keys,
// and the window list with the quit's walk.

#include "TestEnvironment.h"

#include "platform/Failures.h"
#include "platform/MenuItem.h"
#include "platform/MenuViews.h"
#include "platform/Window.h"
#include "platform/WindowList.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>

using platform::MenuItem;

namespace {

std::shared_ptr<MenuItem> Item(const char* name, const char* text, bool autoEnable = false,
                               const char* keys = "")
{
    auto item = std::make_shared<MenuItem>(QString::fromLatin1(name), QString::fromLatin1(text));
    item->AutoEnable = autoEnable;
    item->KeyboardShortcut = QString::fromLatin1(keys);
    return item;
}

/// An item that takes the command itself.
class OwnAction : public MenuItem {
public:
    int actions = 0;
    bool Event_Action() override
    {
        ++actions;
        return true;
    }
    bool TextIsLiteral() const override { return true; }
};

/// A handler host that records what reaches it.
class Host : public platform::MenuHandlerHost {
public:
    QStringList handled;
    QStringList names;
    std::function<void()> enabling;
    bool hasMenuHandler(const QString& name) const override { return names.contains(name); }
    bool invokeMenuHandler(const QString& name) override
    {
        handled << name;
        return false;
    }
    void enableMenuItems() override
    {
        if (enabling)
            enabling();
    }
};

/// A program window whose events the test decides.
class TestWindow : public platform::Window {
public:
    explicit TestWindow(QString name)
        : platform::Window(platform::FrameKind::Document), m_name(std::move(name))
    { }
    QStringList* log = nullptr;
    bool keepOpen = false;
    bool failToClose = false;  ///< the close throws, as a failing handler does
    bool Event_CancelClose(bool quitting) override
    {
        if (log)
            *log << QStringLiteral("%1 cancel %2").arg(m_name).arg(quitting);
        if (failToClose)
            throw platform::NilObjectException("TestWindow: failed to close");
        return keepOpen;
    }
    void Event_Close() override
    {
        if (log)
            *log << m_name + QStringLiteral(" close");
    }
    void Event_EnableMenuItems() override
    {
        if (log)
            *log << m_name + QStringLiteral(" enable");
    }

private:
    QString m_name;
};

/// A bar with a File menu (New: automatic, Save: not) and an Edit menu.
std::shared_ptr<MenuItem> SmallBar()
{
    auto bar = std::make_shared<MenuItem>(QStringLiteral("Bar"), QString());
    auto file = Item("FileMenu", "&File", true);
    file->Append(Item("FileNewNote", "New Note", true, "Cmd+N"));
    file->Append(Item("Sep", "-", true));
    file->Append(Item("FileSaveNote", "Save Note", false, "Cmd+S"));
    auto exportMenu = Item("FileExport", "Export Note", true);
    exportMenu->Append(Item("ExportAsHTML", "As HTML...", false));
    file->Append(exportMenu);
    bar->Append(file);
    auto edit = Item("EditMenu", "&Edit", true);
    auto copy = Item("EditCopy", "Copy", true, "Cmd+C");
    copy->Role = platform::EditRole::Copy;
    edit->Append(copy);
    auto all = Item("EditSelectAll", "Select All", true, "Cmd+A");
    all->Role = platform::EditRole::SelectAll;
    edit->Append(all);
    bar->Append(edit);
    return bar;
}

}  // namespace

class TestMenus : public QObject {
    Q_OBJECT

    std::shared_ptr<MenuItem> m_bar;
    Host m_app;

private slots:
    void init()
    {
        m_bar = SmallBar();
        platform::setMenuBar(m_bar);
        m_app = Host();
        platform::setApplicationMenuHost(&m_app);
    }

    void cleanup()
    {
        // A window's child windows (drawers) go with it.
        const QList<QWidget*> open = platform::windows().snapshot();
        for (const QPointer<QWidget>& window : QList<QPointer<QWidget>>(open.begin(), open.end())) {
            if (!window)
                continue;
            platform::windows().remove(window);
            delete window.data();
        }
        platform::setApplicationMenuHost(nullptr);
        platform::setMenuBar(nullptr);
    }

    void shortcutsMapToThisDesktopsKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::newRow("Cmd+N") << "Cmd+N"
                               << "Ctrl+N";
        QTest::newRow("Cmd+Shift+N") << "Cmd+Shift+N"
                                     << "Ctrl+Shift+N";
        QTest::newRow("Cmd+Option+T") << "Cmd+Option+T"
                                      << "Ctrl+Alt+T";
        QTest::newRow("Cmd+Shift+Option+N") << "Cmd+Shift+Option+N"
                                            << "Ctrl+Alt+Shift+N";
        QTest::newRow("blank before the key") << "Cmd+Option A"
                                              << "Ctrl+Alt+A";
        QTest::newRow("Cmd+Shift S") << "Cmd+Shift S"
                                     << "Ctrl+Shift+S";
        QTest::newRow("Page Setup beside Print") << "Cmd+ P"
                                                 << "Ctrl+Shift+P";
        QTest::newRow("Print") << "Cmd+P"
                               << "Ctrl+P";
        QTest::newRow("comma") << "Cmd+,"
                               << "Ctrl+,";
        QTest::newRow("none") << ""
                              << "";
    }
    void shortcutsMapToThisDesktopsKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QCOMPARE(platform::ShortcutFromText(text).toString(QKeySequence::PortableText), keys);
    }

    void itemsFormMenusAndAreFoundByName()
    {
        QCOMPARE(platform::findMenuItem("exportashtml")->Text, QStringLiteral("As HTML..."));
        QVERIFY(!platform::findMenuItem("Missing"));
        MenuItem* file = m_bar->Child("FileMenu");
        QCOMPARE(file->Count(), 4);
        QVERIFY(file->Item(1)->isSeparator());
        auto entry = std::make_shared<OwnAction>();
        entry->Text = QStringLiteral("-");
        file->Append(entry);
        QVERIFY(!entry->isSeparator());  // a literal text is never a separator
        QCOMPARE(entry->Parent(), file);
        m_bar->Child("EditMenu")->Append(entry);  // moving takes it out of the first menu
        QCOMPARE(file->Count(), 4);
        entry->Close();
        QVERIFY(!entry->Parent());
        QCOMPARE(m_bar->Child("EditMenu")->Count(), 2);
    }

    void theUpdateEnablesByTheFlagThenRunsTheChain()
    {
        QStringList log;
        auto* window = new TestWindow("w");
        window->log = &log;
        platform::windows().bringToFront(window);
        m_app.enabling = [&] {
            log << "app enable";
            platform::findMenuItem("ExportAsHTML")->Enable();
        };
        platform::findMenuItem("FileSaveNote")->Enabled = true;  // stale from an earlier update
        platform::findMenuItem("FileNewNote")->Enabled = false;
        platform::runMenuUpdate();
        QCOMPARE(log, (QStringList {"app enable", "w enable"}));
        QVERIFY(platform::findMenuItem("FileNewNote")->Enabled);
        QVERIFY(!platform::findMenuItem("FileSaveNote")->Enabled);
        QVERIFY(platform::findMenuItem("ExportAsHTML")->Enabled);
    }

    void commandsGoToTheFocusedControlThenTheWindowThenTheApplication()
    {
        auto* window = new TestWindow("w");
        int windowCalls = 0;
        window->AddMenuHandler("FileSaveNote", [&] {
            ++windowCalls;
            return false;
        });
        platform::windows().bringToFront(window);
        m_app.names = QStringList {"FileSaveNote", "FileNewNote"};
        MenuItem& save = *platform::findMenuItem("FileSaveNote");
        MenuItem& newNote = *platform::findMenuItem("FileNewNote");
        save.Enabled = false;
        platform::chooseMenuItem(save);  // disabled: nothing
        QCOMPARE(windowCalls, 0);
        save.Enabled = newNote.Enabled = true;
        platform::chooseMenuItem(save);
        platform::chooseMenuItem(newNote);
        QCOMPARE(windowCalls, 1);
        QCOMPARE(m_app.handled, QStringList {"FileNewNote"});
        // An item with its own action takes the command itself.
        auto own = std::make_shared<OwnAction>();
        own->Name = QStringLiteral("FileNewNote");
        own->Enabled = true;
        platform::chooseMenuItem(*own);
        QCOMPARE(own->actions, 1);
        QCOMPARE(m_app.handled.size(), 1);
    }

    void aToolWindowPassesCommandsToItsWindow()
    {
        auto* window = new TestWindow("note");
        int saves = 0;
        window->AddMenuHandler("FileSaveNote", [&] {
            ++saves;
            return false;
        });
        auto* drawer = new TestWindow("drawer");
        drawer->setParent(window, Qt::Tool);
        auto* field = new QLineEdit(drawer);
        QStringList log;
        window->log = drawer->log = &log;
        QVERIFY(platform::dispatchMenuCommand("FileSaveNote", field));
        QCOMPARE(saves, 1);
        platform::runMenuEnabling(field);
        QCOMPARE(log, (QStringList {"note enable", "drawer enable"}));
        // An ordinary window is the end of the way.
        auto* dialog = new QDialog(window);
        auto* other = new QLineEdit(dialog);
        QVERIFY(!platform::dispatchMenuCommand("FileSaveNote", other));
        delete dialog;
    }

    void editItemsActOnTheFocusedTextControl()
    {
        auto* window = new TestWindow("w");
        auto* line = new QLineEdit(window);
        auto* text = new QPlainTextEdit(window);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        line->setText(QStringLiteral("some words"));
        line->setFocus();
        platform::activateShortcut(*platform::findMenuItem("EditSelectAll"));
        QCOMPARE(line->selectedText(), QStringLiteral("some words"));
        text->setPlainText(QStringLiteral("more"));
        text->setFocus();
        platform::activateShortcut(*platform::findMenuItem("EditSelectAll"));
        QCOMPARE(text->textCursor().selectedText(), QStringLiteral("more"));
        QVERIFY(!platform::applyEditRole(platform::EditRole::Copy, window));
        // Clear takes the selection only, never the character after the caret.
        line->setCursorPosition(0);
        QVERIFY(platform::applyEditRole(platform::EditRole::Clear, line));
        QCOMPARE(line->text(), QStringLiteral("some words"));
        // A password field can be pasted into but gives nothing away.
        line->setEchoMode(QLineEdit::Password);
        line->selectAll();
        QVERIFY(!platform::canApplyEditRole(platform::EditRole::Copy, line));
        QVERIFY(!platform::canApplyEditRole(platform::EditRole::Cut, line));
        QVERIFY(platform::canApplyEditRole(platform::EditRole::Clear, line));
        QVERIFY(!platform::canApplyEditRole(platform::EditRole::Copy, window));
    }

    // Paste is offered while the clipboard offers text, from one change of
    // the clipboard to the next, the program's own copies included.
    void pasteFollowsTheClipboard()
    {
        using platform::EditRole;
        QLineEdit line;
        QClipboard& clipboard = *QGuiApplication::clipboard();
        clipboard.setText(QStringLiteral("words"));
        QVERIFY(platform::canApplyEditRole(EditRole::Paste, &line));
        QVERIFY(platform::canApplyEditRole(EditRole::Paste, &line));
        clipboard.clear();
        QVERIFY(!platform::canApplyEditRole(EditRole::Paste, &line));
        line.setText(QStringLiteral("copied"));
        line.selectAll();
        line.copy();
        QVERIFY(platform::canApplyEditRole(EditRole::Paste, &line));
        clipboard.setText(QString());
        // An empty text copied in this program has nothing to paste. The
        // offscreen platform's clipboard tells no owner: there every text
        // counts as another program's, which is offered without being looked at.
        QCOMPARE(platform::canApplyEditRole(EditRole::Paste, &line), !clipboard.ownsClipboard());
        clipboard.setText(QStringLiteral("more"));
        line.setReadOnly(true);
        QVERIFY(!platform::canApplyEditRole(EditRole::Paste, &line));
    }

    // Paste's enabling runs before every shortcut and every menu: it asks the
    // clipboard what kinds of data it offers, once a change, and never fetches
    // another program's text (on X11 a copy over the display connection).
    void pasteNeverFetchesAnotherProgramsText()
    {
        /// Counts what is asked of it.
        class CountingMimeData : public QMimeData {
        public:
            int *formatsAsked, *dataFetched;
            CountingMimeData(int* formats, int* fetched) : formatsAsked(formats), dataFetched(fetched)
            {
                setText(QStringLiteral("from elsewhere"));
            }
            QStringList formats() const override
            {
                ++*formatsAsked;
                return QMimeData::formats();
            }

        protected:
            QVariant retrieveData(const QString& type, QMetaType preferred) const override
            {
                ++*dataFetched;
                return QMimeData::retrieveData(type, preferred);
            }
        };

        QClipboard& clipboard = *QGuiApplication::clipboard();
        if (clipboard.ownsClipboard())
            QSKIP("this platform's clipboard counts the test's own data as its own");
        QLineEdit line;
        int formatsAsked = 0;
        int dataFetched = 0;
        clipboard.setMimeData(new CountingMimeData(&formatsAsked, &dataFetched));
        formatsAsked = dataFetched = 0;
        for (int i = 0; i < 100; ++i)
            QVERIFY(platform::canApplyEditRole(platform::EditRole::Paste, &line));
        QCOMPARE(dataFetched, 0);
        QVERIFY2(formatsAsked <= 1, qPrintable(QString::number(formatsAsked)));
        clipboard.clear();
        QVERIFY(!platform::canApplyEditRole(platform::EditRole::Paste, &line));
    }

    // An empty text copied in this program has nothing to paste: Paste is
    // not offered for it, while it is for a text copied here. Only a platform
    // that tells which clipboard is the program's own can tell that text from
    // another program's, which is offered unseen: the X server
    // (e2e_ownclipboard.sh runs this test there). The offscreen platform
    // tells no owner.
    void anEmptyTextCopiedHereOffersNoPaste()
    {
        using platform::EditRole;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("only the X server tells the clipboard's owner (e2e_ownclipboard.sh runs this there)");
        QClipboard& clipboard = *QGuiApplication::clipboard();
        QLineEdit line;
        // The clipboard is claimed at the X server's time, which the program
        // knows once events of its own window have come.
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        const auto copyEmptyText = [&clipboard] {
            clipboard.setText(QString());
            return clipboard.ownsClipboard();
        };
        QTRY_VERIFY(copyEmptyText());
        QVERIFY(!platform::canApplyEditRole(EditRole::Paste, &line));
        line.setText(QStringLiteral("copied"));
        line.selectAll();
        line.copy();
        QVERIFY(clipboard.ownsClipboard());
        QVERIFY(platform::canApplyEditRole(EditRole::Paste, &line));
        clipboard.setText(QString());
        QVERIFY(!platform::canApplyEditRole(EditRole::Paste, &line));
        clipboard.clear();
    }

    void viewsAreFilledFromTheModelWhenTheyOpen()
    {
        platform::MenuView view(m_bar->ItemShared(0), true);
        emit view.aboutToShow();
        const QList<QAction*> actions = view.actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0]->text(),
                 QStringLiteral("New Note\t") + QKeySequence("Ctrl+N").toString(QKeySequence::NativeText));
        QVERIFY(actions[0]->isEnabled());
        QVERIFY(actions[1]->isSeparator());
        QVERIFY(!actions[2]->isEnabled());  // Save: no event enabled it
        QVERIFY(actions[3]->menu());        // Export: a submenu
        m_app.enabling = [] { platform::findMenuItem("FileSaveNote")->Enable(); };
        platform::findMenuItem("FileSaveNote")->Checked = true;
        emit view.aboutToShow();
        QVERIFY(view.actions()[2]->isEnabled());
        QVERIFY(view.actions()[2]->isChecked());
        // Choosing an entry of the view runs the command.
        m_app.names = QStringList {"FileSaveNote"};
        view.actions()[2]->trigger();
        QCOMPARE(m_app.handled, QStringList {"FileSaveNote"});

        auto entry = std::make_shared<OwnAction>();
        entry->AutoEnable = true;
        entry->Text = QStringLiteral("Salt & Pepper");
        m_bar->Child("FileMenu")->Append(entry);
        emit view.aboutToShow();
        QCOMPARE(view.actions().last()->text(), QStringLiteral("Salt && Pepper"));
        view.actions().last()->trigger();
        QCOMPARE(entry->actions, 1);
    }

    void theBarAndThePopUpShowEveryMenu()
    {
        platform::MenuBarView bar(m_bar);
        QCOMPARE(bar.actions().size(), 2);
        QCOMPARE(bar.actions()[0]->text(), QStringLiteral("&File"));
        QVERIFY(!bar.isNativeMenuBar());
        m_bar->Child("EditMenu")->AutoEnable = false;  // a menu nobody enables stays reachable
        platform::AllMenusView popup(m_bar);
        emit popup.aboutToShow();
        QCOMPARE(popup.actions().size(), 2);
        QVERIFY(popup.actions()[1]->isEnabled());
        QCOMPARE(popup.actions()[1]->menu()->title(), QStringLiteral("&Edit"));
    }

    void shortcutKeysRunTheUpdateFirst()
    {
        auto* window = new TestWindow("w");
        int saves = 0;
        bool enableSave = false;
        window->AddMenuHandler("FileSaveNote", [&] {
            ++saves;
            return false;
        });
        QStringList log;
        window->log = &log;
        platform::installMenuShortcuts(window, m_bar);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        m_app.enabling = [&] {
            if (enableSave)
                platform::findMenuItem("FileSaveNote")->Enable();
        };
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves, 0);  // disabled by the update
        QVERIFY(log.contains("w enable"));
        enableSave = true;
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves, 1);
        QCOMPARE(window->findChildren<QAction*>().size(), 4);  // one per item with keys
    }

    // ---- the window list ----

    void windowsComeToTheFrontWhenShownOrActivated()
    {
        auto* a = new TestWindow("a");
        auto* b = new TestWindow("b");
        QCOMPARE(platform::windows().snapshot(), (QList<QWidget*> {a, b}));
        b->show();
        QCOMPARE(platform::windows().Front(), b);
        a->show();
        a->activateWindow();
        QCOMPARE(platform::windows().Front(), a);
        QVERIFY(a->Close());
        QCOMPARE(platform::windows().snapshot(), QList<QWidget*> {b});
        delete b;
        QCOMPARE(platform::windows().Count(), 0);
    }

    void theQuitWalksFrontToBackAndStopsAtTheFirstWindowThatStays()
    {
        QStringList log;
        QPointer<TestWindow> back = new TestWindow("back");
        QPointer<TestWindow> middle = new TestWindow("middle");
        QPointer<TestWindow> front = new TestWindow("front");
        for (TestWindow* w : {back.data(), middle.data(), front.data()}) {
            w->log = &log;
            platform::windows().bringToFront(w);
        }
        middle->keepOpen = true;
        QVERIFY(!platform::windows().closeAllForQuit());
        QCOMPARE(log, (QStringList {"front cancel 1", "front close", "middle cancel 1"}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!front);
        QVERIFY(middle && back);
        log.clear();
        middle->keepOpen = false;
        QVERIFY(platform::windows().closeAllForQuit());
        QCOMPARE(log, (QStringList {"middle cancel 1", "middle close", "back cancel 1", "back close"}));
    }

    // A close that throws ends the walk with the failure; the next quit walks
    // again (a walk left marked as running would refuse every later quit).
    void aQuitWhoseWindowFailsCanBeTriedAgain()
    {
        QStringList log;
        QPointer<TestWindow> window = new TestWindow("w");
        window->log = &log;
        window->failToClose = true;
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException, platform::windows().closeAllForQuit());
        window->failToClose = false;
        QVERIFY(platform::windows().closeAllForQuit());
        QCOMPARE(log, (QStringList {"w cancel 1", "w cancel 1", "w close"}));
    }

    // A window that closed already (a drawer closes with its note) is not
    // asked again when the quit reaches it.
    void aWindowThatClosedIsNotAskedAgainAtQuit()
    {
        QStringList log;
        QPointer<TestWindow> window = new TestWindow("w");
        window->log = &log;
        QVERIFY(window->Close());
        QCOMPARE(log, (QStringList {"w cancel 0", "w close"}));
        QVERIFY(window);  // deleted when the event loop next runs
        QVERIFY(window->CloseForQuit());
        QCOMPARE(log.size(), 2);
    }

    void aWindowWithAnOpenPromptStaysOpen()
    {
        QStringList log;
        QPointer<TestWindow> window = new TestWindow("w");
        window->log = &log;
        window->show();
        auto* prompt = new QDialog(window);
        prompt->setWindowModality(Qt::WindowModal);
        prompt->show();
        QVERIFY(window->hasModalDialog());
        QVERIFY(!window->CloseForQuit());
        QVERIFY(log.isEmpty());
        QVERIFY(!platform::windows().closeAllForQuit());  // a modal dialog is open: no quit now
        prompt->hide();
        QVERIFY(window->CloseForQuit());
        QCOMPARE(log, (QStringList {"w cancel 1", "w close"}));
    }
};

QP_TEST_MAIN(TestMenus)
#include "tst_menus.moc"
