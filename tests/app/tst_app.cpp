// The application: start-up in its order, reopening notes and the first-run
// set-up, shutdown and the quit, the application's commands, note files
// handed to the program, and the report of failures no handler caught.

#include "AppFixtures.h"
#include "TestEnvironment.h"

#include "app/DeleteFromNotesMenuW.h"
#include "app/MsgConsoleW.h"
#include "app/NoteFilesStartup.h"
#include "app/NoteWindowMaking.h"
#include "model/PreferenceKeys.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/NoteViewCommands.h"
#include "notewindow/commands/OpenDialogFolder.h"
#include "notewindow/frame/LBContextualMenu.h"
#include "platform/BuildInfo.h"
#include "platform/DesktopHandOff.h"
#include "platform/Screens.h"
#include "platform/files/Trash.h"
#include "platform/WindowList.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <QDialog>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

using namespace apptest;
using platform::AlertAnswer;

/// Handlers whose selection change fails in the note titled "Fails", with a
/// failure that is not the reader's.
class FailingHandlers : public commands::NoteCommandHandlers {
public:
    void ToDoLB_Change(NoteWindowClass& w) override
    {
        if (w.ThisList && w.ThisList->TheTitle == QStringLiteral("Fails"))
            throw platform::OutOfBoundsException(QStringLiteral("a failure"));
        commands::NoteCommandHandlers::ToDoLB_Change(w);
    }
};

/// Runs a step on every turn of the event loop, for as long as it lives.
class EveryTurn {
public:
    explicit EveryTurn(std::function<void()> step)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(step));
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

/// Runs a step for every window of the program that shows, as it shows, for
/// as long as it lives.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(std::function<void(QWidget&)> step) : m_step(std::move(step))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ShowWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            m_step(*static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget&)> m_step;
};

/// Requests opened a path a turn.
commands::OpeningSlice onePathAPart()
{
    return {std::chrono::milliseconds::max(), 1};
}

class TestApp : public QObject {
    Q_OBJECT

    AppSession m_session;
    app::ShellHooks m_wired;  // the hooks the program's wiring installs
    qptest::ScriptedDialogs& dialogs() { return **m_session.dialogs; }

    /// A changed note "Stuck" whose file is `unwritable` now (a folder on
    /// its way is gone): no quit can write it.
    NoteWindowClass* stuckNote(const FolderItem& unwritable)
    {
        const FolderItem docs = platform::SpecialFolder::Documents();
        NoteWindowClass* w = XMLmodule::LoadQuillpad(WriteNoteFile(docs.child("s.qpxml"), "Stuck"), nullptr);
        if (w) {
            w->myFileMenuItem->SetFileData(unwritable);
            w->setModified(true);
        }
        return w;
    }

    /// Runs the start-up. Unless the test wants a first run (or wrote its own
    /// list file), the note-file list of an earlier run exists and is empty.
    void start(bool firstRun = false)
    {
        if (!firstRun && !NoteFilesModule::FileListFile().exists())
            WriteListFile({});
        m_session.app->Event_Open();
        QVERIFY(m_session.app->Started());
    }

private slots:
    void initTestCase()
    {
        FileTypes::_Initialize();
        app::InstallServices();
        // The start-up and the commands of the shell without the windows of the
        // output and settings layers (no splash, no update check over the net).
        m_wired = app::setShellHooks({});
    }

    void init()
    {
        FreshStart();
        commands::ForgetOpenDialogFolders();
        m_session.begin();
    }

    void cleanup() { m_session.end(); }

    // ---- start-up ----

    void aFirstStartWithNothingStoredOpensAndQuitsCleanly()
    {
        start(true);
        QVERIFY(XMLPreferences::store().isInitialized());
        QCOMPARE(ColorModule::myColorList.size(), ColorModule::DefaultColors().size());
        QCOMPARE(GlobalModule::SaveFileLocation, OldNotesFolder());
        QVERIFY(!OldNotesFolder().exists());               // not created at start-up
        QCOMPARE(OpenTitles(), QStringList {"Untitled"});  // no note files anywhere: a new note to start with
        QVERIFY(dialogs().asked.isEmpty());
        QCOMPARE(NoteFilesModule::ListState(), NoteFilesModule::ListFileState::Missing);
        QVERIFY(m_session.app->Quit());  // the new note is unchanged: nothing is written for it
        QVERIFY(PreferenceFile().exists());
        QVERIFY(NoteFilesModule::FileListFile().exists());
        // The colour list in use was stored with the preferences.
        XMLPreferences::setStore(nullptr);
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        QCOMPARE(XMLPreferences::GetPrefInteger("MainColorListNumber", 0),
                 qint32(ColorModule::DefaultColors().size()));
    }

    void firstRunSetUp_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("Use Notes Menu") << int(AlertAnswer::Alternate) << QStringList {};
        QTest::newRow("Auto Open All Notes") << int(AlertAnswer::Action) << QStringList {"beta", "Alpha"};
    }
    void firstRunSetUp()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, opened);
        const FolderItem folder = OldNotesFolder();
        WriteNoteFile(folder.child("b.qpxml"), "beta");
        WriteNoteFile(folder.child("a.qpxml"), "Alpha");
        WriteNoteFile(folder.child("untitled.qpxml"), "");
        folder.child("sub.qpxml").createFolder();  // a folder is no note file
        QVERIFY(!folder.child("notes.txt").writeAllAtomically("text"));
        dialogs().alertAnswers.enqueue(AlertAnswer(answer));
        start(true);
        QCOMPARE(dialogs().alerts.size(), 1);
        QCOMPARE(dialogs().alerts.first().message,
                 QStringLiteral("Do you wish Quillpads to auto-open all your notes?"));
        QCOMPARE(dialogs().alerts.first().actionButton, QStringLiteral("Auto Open All Notes"));
        QCOMPARE(dialogs().alerts.first().alternateButton, QStringLiteral("Use Notes Menu"));
        QVERIFY(dialogs().alerts.first().cancelButton.isEmpty());
        QCOMPARE(NotesMenuTexts(), (QStringList {"Alpha", "beta"}));
        QCOMPARE(OpenTitles(), opened);
    }

    void firstRunWithOnlyHiddenFilesMakesANewNote()
    {
        QVERIFY(OldNotesFolder().createFolder());
        QVERIFY(!OldNotesFolder().child(".DS_Store").writeAllAtomically("x"));
        start(true);
        QVERIFY(dialogs().alerts.isEmpty());
        QCOMPARE(OpenTitles(), QStringList {"Untitled"});
        QVERIFY(NotesMenuTexts().isEmpty());
    }

    void firstRunWithOnlyATextFileAsksAndListsNothing()
    {
        QVERIFY(OldNotesFolder().createFolder());
        QVERIFY(!OldNotesFolder().child("list.txt").writeAllAtomically("x"));
        dialogs().alertAnswers.enqueue(AlertAnswer::Action);
        start(true);
        QCOMPARE(dialogs().alerts.size(), 1);
        QVERIFY(OpenTitles().isEmpty());
        QVERIFY(NoteFilesModule::FileList.empty());
    }

    // The move of the old notes put off at the first start (Escape on the
    // offer) while the first-run set-up lists them; the move made at the
    // next start takes the Notes menu with it.
    void theNotesMenuFollowsTheOldNotesToTheirNewFolder()
    {
        app::ShellHooks hooks;
        hooks.Import.MoveOldFilesToNewLocation = m_wired.Import.MoveOldFilesToNewLocation;
        const app::ShellHooks previous = app::setShellHooks(hooks);
        const FolderItem old = OldNotesFolder();
        WriteNoteFile(old.child("a.qpxml"), "Alpha", "One");
        WriteNoteFile(old.child("b.qpxml"), "beta", "Two");
        QVERIFY(!old.child("notes.txt").writeAllAtomically("not a note"));
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);     // the offer put off
        dialogs().alertAnswers.enqueue(AlertAnswer::Alternate);  // "Use Notes Menu"
        start(true);
        QCOMPARE(NotesMenuTexts(), (QStringList {"Alpha", "beta"}));
        NoteFilesModule::FileList.back()->AutoOpen = true;  // beta opens at start-up
        QVERIFY(m_session.app->Quit());

        // The next start: "Choose and Move..." into a folder of the user's.
        m_session.end();
        XMLPreferences::setStore(nullptr);
        NoteFilesModule::ResetFileList();
        m_session.begin();
        const FolderItem chosen = platform::SpecialFolder::Documents().child("Notes");
        QVERIFY(chosen.createFolder());
        dialogs().alertAnswers.enqueue(AlertAnswer::Action);
        dialogs().fileAnswers.enqueue(chosen);
        start();
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.first().startsWith("Success!"));
        QVERIFY(!old.child("a.qpxml").exists() && !old.child("b.qpxml").exists());

        // Every entry names the copy, with its other fields as they were;
        // the list file says so already.
        const auto entries = [] {
            QStringList lines;
            for (const auto& entry : NoteFilesModule::FileList)
                lines << QStringLiteral("%1 %2 %3")
                             .arg(entry->Text, entry->File().absolutePath(), entry->AutoOpen ? "auto" : "-");
            return lines;
        };
        const QStringList expected {"Alpha " + chosen.child("Alpha.qpxml").absolutePath() + " -",
                                    "beta " + chosen.child("beta.qpxml").absolutePath() + " auto"};
        QCOMPARE(entries(), expected);
        QCOMPARE(OpenTitles(), QStringList {"beta"});  // opened from its copy
        NoteFilesModule::ResetFileList();
        QCOMPARE(NoteFilesModule::ReadFileList(), NoteFilesModule::ListFileState::Read);
        QCOMPARE(entries(), expected);

        // Choosing a moved note in the Notes menu opens its copy.
        NoteFilesModule::FileList.front()->OpenFile();
        QCOMPARE(OpenTitles(), (QStringList {"Alpha", "beta"}));
        QCOMPARE(dialogs().alerts.size(), 1);  // only the offer: no missing file
        app::setShellHooks(previous);
    }

    void notesDueAtStartUpReopen_data()
    {
        QTest::addColumn<bool>("lastSession");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("last session on") << true << QStringList {"Was open", "Auto"};
        QTest::newRow("last session off") << false << QStringList {"Auto"};
    }
    void notesDueAtStartUpReopen()
    {
        QFETCH(bool, lastSession);
        QFETCH(QStringList, opened);
        const FolderItem docs = platform::SpecialFolder::Documents();
        WriteListFile({{"Auto", WriteNoteFile(docs.child("a.qpxml"), "Auto"), true, false},
                       {"Closed", WriteNoteFile(docs.child("c.qpxml"), "Closed"), false, false},
                       {"Gone", docs.child("gone.qpxml"), true, true},
                       {"Was open", WriteNoteFile(docs.child("w.qpxml"), "Was open"), false, true}});
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        XMLPreferences::SetPrefBoolean("OpenFilesFromLastSession", lastSession);
        XMLPreferences::WritePrefFile();
        start();
        QCOMPARE(NotesMenuTexts(), (QStringList {"Auto", "Closed", "Gone", "Was open"}));
        QCOMPARE(OpenTitles(), opened);
        QVERIFY(dialogs().asked.isEmpty());  // a file that is gone is passed over in silence
    }

    // A preference file or note-file list the program cannot take as its own
    // is kept under a new name, the user is told, and the quit writes a new
    // file beside the kept one.
    void anUnreadableFileIsKeptAsideAndOutlivesTheQuit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");     // how the message starts
        QTest::addColumn<QByteArray>("ownRoot");  // what the file written at quit holds
        const QByteArray page =
            "<!DOCTYPE html>\n<html><head><title>Notes</title></head><body><p>AutoAdd</p></body></html>";
        XMLmodule::SavedWindowState state;
        state.WindowType = NoteWindowClass::ColorWindow;
        const QByteArray note = XMLmodule::NoteFileBytes(*MakeTree("A"), state);
        const struct {
            const char* label;
            QString name;
            QString message;
            QByteArray ownRoot;
            QByteArray unknown;
        } files[] = {
            {"list", NoteFilesModule::kFileListName, "The list of your notes could not be read!", "<Root>",
             "<Notes><QuillpadFileInfo><MenuText>A</MenuText></QuillpadFileInfo></Notes>"},
            {"preferences", XMLPreferences::kPreferencesFileName, XMLPreferences::ParseFailureMessage(),
             "<xmldict version=\"1.1\">", "<settings><key>AutoAdd</key><false/></settings>"},
        };
        for (const auto& file : files) {
            const auto row = [&](const char* what, const QByteArray& content) {
                QTest::addRow("%s: %s", file.label, what)
                    << file.name << content << file.message << file.ownRoot;
            };
            row("cut short", file.ownRoot + "<key>");
            row("web page", page);
            row("note file", note);
            row("unknown element", file.unknown);
        }
    }
    void anUnreadableFileIsKeptAsideAndOutlivesTheQuit()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(QByteArray, ownRoot);
        QVERIFY(PreferencesFolder().createFolder());
        const FolderItem file = PreferencesFolder().child(name);
        QVERIFY(!file.writeAllAtomically(content));
        QVERIFY(OldNotesFolder().createFolder());  // the first-run set-up would make a note here
        start();
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].startsWith(message), qPrintable(dialogs().messages[0]));
        const FolderItem kept = PreferencesFolder().child(name + ".bad");
        QCOMPARE(*kept.readAll(qptest::kReadLimit), content);
        QVERIFY(OpenTitles().isEmpty());
        QVERIFY(NoteFilesModule::FileList.empty());                       // an empty list
        QCOMPARE(XMLPreferences::GetPrefBoolean("AutoAdd", true), true);  // the default preferences

        QVERIFY(m_session.app->Quit());
        QCOMPARE(*kept.readAll(qptest::kReadLimit), content);
        QVERIFY(file.readAll(qptest::kReadLimit).value_or(QByteArray()).contains(ownRoot));
        QCOMPARE(dialogs().messages.size(), 1);
    }

    void openAllOpensEveryListedNoteThatIsClosed()
    {
        const FolderItem docs = platform::SpecialFolder::Documents();
        WriteListFile({{"A", WriteNoteFile(docs.child("a.qpxml"), "A")},
                       {"B", WriteNoteFile(docs.child("b.qpxml"), "B")}});
        start();
        QVERIFY(OpenTitles().isEmpty());
        platform::runMenuUpdate();
        QVERIFY(Enabled("NotesOpenAll"));
        m_session.app->_NotesOpenAll_Action();
        QCOMPARE(OpenTitles().size(), 2);
        m_session.app->_NotesOpenAll_Action();
        QCOMPARE(OpenTitles().size(), 2);
    }

    void theStartUpUpdateCheckGoesOutOnceTheNotesAreShown_data()
    {
        QTest::addColumn<bool>("checking");
        QTest::newRow("VersionChecking on") << true;
        QTest::newRow("VersionChecking off") << false;
    }
    void theStartUpUpdateCheckGoesOutOnceTheNotesAreShown()
    {
        QFETCH(bool, checking);
        QList<bool> requests;
        app::ShellHooks hooks;
        hooks.VersionCheckSocket = [&](bool userInitiated) { requests << userInitiated; };
        const app::ShellHooks previous = app::setShellHooks(hooks);
        PreferencesFolder().createFolder();
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        XMLPreferences::SetPrefBoolean("VersionChecking", checking);
        XMLPreferences::WritePrefFile();
        XMLPreferences::setStore(nullptr);
        start();
        QVERIFY(requests.isEmpty());  // not while the start-up still runs
        QCoreApplication::processEvents();
        QCOMPARE(requests, checking ? QList<bool> {false} : QList<bool> {});
        app::setShellHooks(previous);
    }

    void removeFromMenuOpensItsWindowThroughTheMenu()
    {
        const FolderItem docs = platform::SpecialFolder::Documents();
        WriteListFile({{"Alpha", WriteNoteFile(docs.child("a.qpxml"), "Alpha")},
                       {"Beta", WriteNoteFile(docs.child("b.qpxml"), "Beta")}});
        app::ShellHooks hooks;
        hooks.RemoveFromMenuW = m_wired.RemoveFromMenuW;
        const app::ShellHooks previous = app::setShellHooks(hooks);
        start();
        QCOMPARE(NotesMenuTexts(), (QStringList {"Alpha", "Beta"}));

        platform::runMenuUpdate();
        platform::MenuItem* item = platform::findMenuItem("NotesRemoveFromMenu");
        QVERIFY(item && item->Enabled);
        QCOMPARE(item->Text, QStringLiteral("Remove From Menu..."));
        platform::chooseMenuItem(*item);
        QPointer<DeleteFromNotesMenuW> window = DeleteFromNotesMenuW::Existing();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->Title(), QStringLiteral("Delete From Note List"));
        const QRect screen = platform::screens().availableBounds(0);
        QVERIFY(qAbs(window->Left() + window->Width() / 2 - screen.center().x()) <= 1);
        QVERIFY(qAbs(window->Top() + window->Height() / 2 - screen.center().y()) <= 1);
        QCOMPARE(window->DeleteListLB().ListCount(), 2);
        QCOMPARE(window->DeleteListLB().Cell(1, 0), QStringLiteral("Beta"));

        // Chosen again while it is open: the same window, its checks kept.
        window->DeleteListLB().CellCheck(1, 0, true);
        platform::chooseMenuItem(*platform::findMenuItem("NotesRemoveFromMenu"));
        QCOMPARE(DeleteFromNotesMenuW::Existing(), window.data());
        QVERIFY(window->DeleteListLB().CellCheck(1, 0));

        // Okay takes the checked note off the Notes menu; its file stays.
        window->OkayB()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!DeleteFromNotesMenuW::Existing());
        QCOMPARE(NotesMenuTexts(), QStringList {"Alpha"});
        QVERIFY(docs.child("b.qpxml").exists());
        app::setShellHooks(previous);
    }

    void anOpenNoteTakenOffTheMenuIsListedAgainWhenSaved()
    {
        const FolderItem docs = platform::SpecialFolder::Documents();
        app::ShellHooks hooks;
        hooks.RemoveFromMenuW = m_wired.RemoveFromMenuW;
        struct RestoreHooks {
            app::ShellHooks previous;
            ~RestoreHooks() { app::setShellHooks(previous); }
        } restore {app::setShellHooks(hooks)};
        start();
        NoteWindowClass* w = XMLmodule::LoadQuillpad(WriteNoteFile(docs.child("o.qpxml"), "Open"), nullptr);
        QVERIFY(w);
        QCOMPARE(NotesMenuTexts(), QStringList {"Open"});

        platform::chooseMenuItem(*platform::findMenuItem("NotesRemoveFromMenu"));
        QPointer<DeleteFromNotesMenuW> window = DeleteFromNotesMenuW::Existing();
        QVERIFY(window);
        window->DeleteListLB().CellCheck(0, 0, true);
        window->MoveToTrashCB()->setChecked(true);
        window->OkayB()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(!docs.child("o.qpxml").exists());
        QVERIFY(platform::TrashFolder().child("o.qpxml").exists());
        QVERIFY(NotesMenuTexts().isEmpty());
        QCOMPARE(OpenTitles(), QStringList {"Open"});

        // Saved again, the note is written where it was and is back on the
        // Notes menu, linked with its window, and reopens after the quit.
        const NoteFilesModule::Entry entry = w->myFileMenuItem;
        platform::windows().bringToFront(&w->window());
        w->setModified(true);
        platform::runMenuUpdate();
        platform::chooseMenuItem(*platform::findMenuItem("FileSaveNote"));
        QVERIFY(!w->Modified());
        QVERIFY(docs.child("o.qpxml").exists());
        QCOMPARE(NotesMenuTexts(), QStringList {"Open"});
        QCOMPARE(NoteFilesModule::FileList, std::vector<NoteFilesModule::Entry> {entry});
        QCOMPARE(entry->OpenWindow(), w);
        QVERIFY(m_session.app->Quit());
        NoteFilesModule::ResetFileList();
        QCOMPARE(NoteFilesModule::ReadFileList(), NoteFilesModule::ListFileState::Read);
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(1));
        QCOMPARE(NoteFilesModule::FileList.front()->File(), docs.child("o.qpxml"));
        QVERIFY(NoteFilesModule::FileList.front()->WasOpenWhenQuit);
    }

    void theAutoOpenMarkGoesWithTheNote()
    {
        start();
        NoteWindowClass* w = XMLmodule::LoadQuillpad(
            WriteNoteFile(platform::SpecialFolder::Documents().child("a.qpxml"), "Auto"), nullptr);
        QVERIFY(w && w->myFileMenuItem);
        w->myFileMenuItem->AutoOpen = true;
        platform::windows().bringToFront(&w->window());
        platform::runMenuUpdate();
        platform::MenuItem* item = platform::findMenuItem("FileAutoOpenThisNote");
        QVERIFY(item->Checked);
        // With the note closed, the program's own window shows no note's mark.
        QPointer<QWidget> note = &w->window();
        w->window().close();
        QTRY_VERIFY(!note || !note->isVisible());
        platform::runMenuUpdate();
        QVERIFY(!item->Checked);
    }

    // ---- quitting ----

    void aStoppedQuitWritesNothing()
    {
        WriteListFile({{"Listed", platform::SpecialFolder::Documents().child("l.qpxml")}});
        const QByteArray listBefore = *NoteFilesModule::FileListFile().readAll(qptest::kReadLimit);
        start();
        XMLPreferences::SetPrefBoolean("PromptOnQuit", true);
        NoteWindowClass* w = GlobalModule::MakeNewNote();
        w->setModified(true);
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        QVERIFY(!m_session.app->Quit());
        QVERIFY(!m_session.app->HasQuit());
        QVERIFY(!PreferenceFile().exists());
        QCOMPARE(*NoteFilesModule::FileListFile().readAll(qptest::kReadLimit), listBefore);
        QCOMPARE(OpenTitles(), QStringList {"Untitled"});
    }

    void notesClosedByAStoppedQuitDoNotCountAsOpenAtTheNextQuit()
    {
        const FolderItem docs = platform::SpecialFolder::Documents();
        start();
        XMLPreferences::SetPrefBoolean("PromptOnQuit", true);
        NoteWindowClass* kept =
            XMLmodule::LoadQuillpad(WriteNoteFile(docs.child("k.qpxml"), "Kept"), nullptr);
        NoteWindowClass* closed =
            XMLmodule::LoadQuillpad(WriteNoteFile(docs.child("c.qpxml"), "Closed"), nullptr);
        QVERIFY(kept && closed);
        platform::windows().bringToFront(&closed->window());  // the quit reaches it first
        kept->setModified(true);
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        QVERIFY(!m_session.app->Quit());
        QCOMPARE(OpenTitles(), QStringList {"Kept"});

        dialogs().alertAnswers.enqueue(AlertAnswer::Alternate);
        QVERIFY(m_session.app->Quit());
        NoteFilesModule::ResetFileList();
        QCOMPARE(NoteFilesModule::ReadFileList(), NoteFilesModule::ListFileState::Read);
        QStringList openAtQuit;
        for (const auto& entry : NoteFilesModule::FileList)
            if (entry->WasOpenWhenQuit)
                openAtQuit << entry->Text;
        QCOMPARE(openAtQuit, QStringList {"Kept"});
    }

    void theQuitWritesNewNotesIntoTheDefaultFolderAndListsThem()
    {
        start();
        NoteWindowClass* w = GlobalModule::MakeNewNote();
        w->ThisList->TheTitle = QStringLiteral("Groceries");
        w->setModified(true);
        QVERIFY(m_session.app->Quit(App::QuitMode::Unattended));
        QVERIFY(dialogs().asked.isEmpty());
        const FolderItem file = platform::SpecialFolder::Documents().child("Groceries.qpxml");
        QVERIFY(file.exists());
        NoteFilesModule::ResetFileList();
        QCOMPARE(NoteFilesModule::ReadFileList(), NoteFilesModule::ListFileState::Read);
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(1));
        QVERIFY(NoteFilesModule::FileList.front()->WasOpenWhenQuit);
        QCOMPARE(NoteFilesModule::FileList.front()->File(), file);
    }

    // A quit the user started that stops at a note it cannot write says, in
    // one message, that Quillpads did not quit, why, and how to quit without
    // the note's changes; a quit the user cancels says nothing.
    void aUserQuitStoppedByANoteItCannotWriteSaysSo()
    {
        start();
        const FolderItem gone = platform::SpecialFolder::Documents().child("gone/s.qpxml");
        NoteWindowClass* w = stuckNote(gone);
        QVERIFY(w);

        QVERIFY(!m_session.app->Quit());
        QVERIFY(!m_session.app->HasQuit());
        QCOMPARE(dialogs().messages.size(), 1);
        const QString message = dialogs().messages.first();
        QVERIFY2(message.startsWith("A note could not be written, so Quillpads did not quit!\n\n"
                                    "This one stays open with its changes:\n\n"
                                    "\"Stuck\"\n    The file \"" +
                                    gone.absolutePath() + "\" could not be written.\n    "),
                 qPrintable(message));
        QVERIFY2(
            message.endsWith("\n\nTo quit without its changes, close the note, choose \"Don't Save\", and "
                             "quit again."),
            qPrintable(message));
        QCOMPARE(OpenTitles(), QStringList {"Stuck"});

        // Cancelled by the user: nothing to say.
        XMLPreferences::SetPrefBoolean("PromptOnQuit", true);
        dialogs().messages.clear();
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        QVERIFY(!m_session.app->Quit());
        QCOMPARE(dialogs().messages, QStringList());

        // As the message says: closed without saving, the quit goes through.
        dialogs().alertAnswers.enqueue(AlertAnswer::Alternate);
        QVERIFY(w->window().Close());
        QVERIFY(m_session.app->Quit());
        QVERIFY(!gone.exists());
    }

    // A quit for a signal or an unattended logout has nobody to answer: what
    // it meets on the way is logged, and no window holds it up.
    void anUnattendedQuitShowsNoMessage()
    {
        start();
        // A hand-edited preference file gave a colour key a text; writing the
        // colour list at the quit meets it.
        XMLPreferences::SetPrefString(QStringLiteral("MainColorListColor1"), QStringLiteral("oops"));
        NoteWindowClass* w = GlobalModule::MakeNewNote();
        w->ThisList->TheTitle = QStringLiteral("Groceries");
        w->setModified(true);
        QVERIFY(m_session.app->Quit(App::QuitMode::Unattended));
        QCOMPARE(dialogs().asked, QStringList());
        QVERIFY(platform::SpecialFolder::Documents().child("Groceries.qpxml").exists());
        // The program's own dialogs are back for whatever runs after.
        QCOMPARE(&platform::dialogs(), static_cast<platform::Dialogs*>(&dialogs()));
    }

    // A note that a quit for a signal cannot write keeps its window; once
    // the tries are spent, the failure is shown on the screen, once. A later
    // signal tries again.
    void aSignalQuitThatCannotWriteANoteSaysSoOnce()
    {
        start();
        const FolderItem gone = platform::SpecialFolder::Documents().child("gone/s.qpxml");
        NoteWindowClass* w = stuckNote(gone);
        QVERIFY(w);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written"));  // each try logs it
        for (int i = 1; i < 5; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written"));

        m_session.app->QuitForSignal();
        m_session.app->QuitForSignal();  // a second signal meanwhile adds no tries of its own
        QTRY_COMPARE_WITH_TIMEOUT(dialogs().messages.size(), 1, 10000);
        QVERIFY(dialogs().messages.first().startsWith(
            "A note could not be written, so Quillpads did not quit!\n\n"
            "This one stays open with its changes:\n\n"  // there was no other note to save
            "\"Stuck\"\n    The file \"" +
            gone.absolutePath() + "\" could not be written.\n    "));
        QVERIFY(!m_session.app->HasQuit());
        QCOMPARE(OpenTitles(), QStringList {"Stuck"});
        QVERIFY(w->Modified());

        // The folder is back: the next signal quits and writes the note.
        QVERIFY(gone.parent().createFolder());
        m_session.app->QuitForSignal();
        QVERIFY(m_session.app->HasQuit());
        QCOMPARE(FileTitle(gone), QStringLiteral("Stuck"));
        QCOMPARE(dialogs().messages.size(), 1);
    }

    // A quit for a signal that meets notes it cannot write writes every
    // other note (and closes its window), keeps the windows of those it
    // cannot, and names each of them in one message.
    void aSignalQuitWritesEveryNoteItCanAndNamesTheOthersInOneMessage()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const auto load = [&](const char* name, const char* title) {
            NoteWindowClass* w = XMLmodule::LoadQuillpad(WriteNoteFile(docs.child(name), title), nullptr);
            w->setModified(true);
            return w;
        };
        NoteWindowClass* last = load("l.qpxml", "Last");
        NoteWindowClass* written = load("w.qpxml", "Written");
        NoteWindowClass* fresh = GlobalModule::MakeNewNote();
        NoteWindowClass* first = load("f.qpxml", "First");
        QVERIFY(last && written && fresh && first);
        fresh->ThisList->TheTitle = QStringLiteral("Groceries");
        fresh->setModified(true);
        written->ThisList->TheTitle = QStringLiteral("Written again");
        // The first note's folder is gone; where the last note's folder would
        // be stands a file (neither can be written, whoever runs the test).
        first->myFileMenuItem->SetFileData(docs.child("gone/f.qpxml"));
        last->myFileMenuItem->SetFileData(docs.child("w.qpxml/l.qpxml"));
        for (NoteWindowClass* w : {last, written, fresh, first})
            platform::windows().bringToFront(&w->window());  // the quit meets the first note first
        for (int i = 0; i < 2 * 5; ++i)                      // each try logs both failures
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written"));

        m_session.app->QuitForSignal();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs().messages.size(), 1, 10000);
        const QString message = dialogs().messages.first();
        QVERIFY2(message.startsWith("2 notes could not be written, so Quillpads did not quit!\n\n"
                                    "Every other note is saved. These stay open with their changes:\n\n"
                                    "\"First\"\n    The file \"" +
                                    docs.child("gone/f.qpxml").absolutePath() + "\" could not be written.\n    "),
                 qPrintable(message));
        QVERIFY2(message.contains("\n\n\"Last\"\n    The file \"" + docs.child("w.qpxml/l.qpxml").absolutePath() +
                                  "\" could not be written.\n    "),
                 qPrintable(message));
        QVERIFY(!m_session.app->HasQuit());
        QCOMPARE(OpenTitles(), (QStringList {"First", "Last"}));
        QVERIFY(first->Modified() && last->Modified());
        QCOMPARE(FileTitle(docs.child("w.qpxml")), QStringLiteral("Written again"));
        QCOMPARE(FileTitle(docs.child("Groceries.qpxml")), QStringLiteral("Groceries"));

        // The session may end before anyone reads the message: the note-file
        // list on disk already lists the new note, and counts the notes the
        // quit closed and those it kept as open, to be reopened.
        const std::vector<NoteFilesModule::Entry> running = NoteFilesModule::FileList;
        NoteFilesModule::ResetFileList();
        QCOMPARE(NoteFilesModule::ReadFileList(), NoteFilesModule::ListFileState::Read);
        QStringList openAtQuit;
        for (const auto& entry : NoteFilesModule::FileList)
            if (entry->WasOpenWhenQuit)
                openAtQuit << entry->File().name();
        openAtQuit.sort();
        QCOMPARE(openAtQuit, (QStringList {"Groceries.qpxml", "f.qpxml", "l.qpxml", "w.qpxml"}));
        NoteFilesModule::FileList = running;
    }

    // ---- the application's commands ----

    void newNoteOpensInTheStoredKind_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("kind");
        QTest::newRow("none stored") << "" << NoteWindowClass::ColorWindow;
        QTest::newRow("normal") << "NormalWindow" << NoteWindowClass::NormalWindow;
        QTest::newRow("metal") << "MetalWindow" << NoteWindowClass::MetalWindow;
        QTest::newRow("any other word") << "Fancy"
                                        << "";
    }
    void newNoteOpensInTheStoredKind()
    {
        QFETCH(QString, stored);
        QFETCH(QString, kind);
        start();
        if (!stored.isEmpty())
            XMLPreferences::SetPrefString("WindowType", stored);
        m_session.app->_FileNewNote_Action();
        const std::vector<NoteWindowClass*> notes = commands::OpenNoteWindows();
        if (kind.isEmpty()) {
            QVERIFY(notes.empty());
            return;
        }
        QCOMPARE(notes.size(), std::size_t(1));
        NoteWindowClass* w = notes.front();
        QCOMPARE(w->WindowKind(), kind);
        QVERIFY(w->window().isVisible());
        QCOMPARE(w->ThisList->TheTitle, QStringLiteral("Untitled"));
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("NEW"));
        QVERIFY(!w->ToDoLB()->IsEditing());
        QVERIFY(!w->myFileMenuItem);
        QVERIFY(!w->Modified());
        QCOMPARE(WindowMenuTexts(), QStringList {"Untitled"});
        // Standard and metal notes carry the menu bar; the colour note its glyph.
        QCOMPARE(w->window().contentInset() > 0, kind != NoteWindowClass::ColorWindow);
    }

    void newNoteWithoutAutoAddHasNoRows()
    {
        start();
        editingtest::SetAutoAdd(false);
        NoteWindowClass* w = GlobalModule::MakeNewNote();
        QCOMPARE(w->ToDoLB()->ListCount(), 0);
    }

    void openNote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("note file") << "a.qpxml" << true;
        QTest::newRow("capital extension") << "b.QPXML" << true;
        QTest::newRow("text file") << "c.txt" << false;
        QTest::newRow("no note") << "d.qpxml" << false;
    }
    void openNote()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        start();
        const FolderItem file = WriteNoteFile(platform::SpecialFolder::Documents().child(name), "Opened", "A",
                                              name == "d.qpxml" ? "StandardWindow" : "NormalWindow");
        dialogs().fileAnswers.enqueue(file);
        m_session.app->_FileOpenNote_Action();
        QCOMPARE(dialogs().asked.first(), QStringLiteral("open: Select a Quillpad File..."));
        QCOMPARE(dialogs().lastFilters.size(), 3);  // both kinds together, then each
        if (opens) {
            QCOMPARE(OpenTitles(), QStringList {"Opened"});
            QCOMPARE(NotesMenuTexts(), QStringList {"Opened"});
            // Opened again: its window comes to the front, no second window.
            dialogs().fileAnswers.enqueue(file);
            m_session.app->_FileOpenNote_Action();
            QCOMPARE(OpenTitles(), QStringList {"Opened"});
        } else if (name == "d.qpxml") {
            QVERIFY(OpenTitles().isEmpty());
            QCOMPARE(
                dialogs().messages,
                QStringList {"The note could not be opened.\n\nIt is not a note Quillpads can open.\n\n" +
                             file.absolutePath()});
            QVERIFY(NotesMenuTexts().isEmpty());
        } else {
            QVERIFY(OpenTitles().isEmpty());
            // The file is named, as every other failed open names it.
            QCOMPARE(
                dialogs().messages,
                QStringList {
                    "Error\n\nThis does not appear to be a Quillpads File.  If you are certain this is a "
                    "Quillpads file make sure it has the correct extension: .qpxml\n\n" +
                    file.absolutePath()});
        }
        dialogs().fileAnswers.enqueue(std::nullopt);
        m_session.app->_FileOpenNote_Action();  // cancelled: nothing
    }

    void importTextFileAsksForATextFileAndHandsItOn()
    {
        start();
        QList<FolderItem> imported;
        app::ShellHooks hooks;
        hooks.Import.ImportTextFile = [&](const FolderItem& file) { imported << file; };
        const app::ShellHooks previous = app::setShellHooks(hooks);
        const FolderItem file = platform::SpecialFolder::Documents().child("list.txt");
        dialogs().fileAnswers.enqueue(file);
        m_session.app->_ImportNoteImportTextFile_Action();
        QCOMPARE(dialogs().asked, QStringList {"open: Select a text file"});
        QCOMPARE(dialogs().lastPrompt, QStringLiteral("Please select a file"));
        // Text files first, then every file: plain text need not end in ".txt".
        QCOMPARE(dialogs().lastFilters.size(), 2);
        QCOMPARE(dialogs().lastFilters.front().name, QStringLiteral("Text Files"));
        QCOMPARE(dialogs().lastFilters.back().patterns, QStringList {QStringLiteral("*")});
        QCOMPARE(imported, QList<FolderItem> {file});
        dialogs().fileAnswers.enqueue(std::nullopt);
        m_session.app->_ImportNoteImportTextFile_Action();  // cancelled: nothing is imported
        QCOMPARE(imported.size(), 1);
        app::setShellHooks(previous);
    }

    void openDialogsStartInTheLastFolderElseTheSaveFolderElseDocuments_data()
    {
        QTest::addColumn<bool>("noteDialog");  // Open Note, else Import Text File
        QTest::newRow("Open Note") << true;
        QTest::newRow("Import Text File") << false;
    }
    void openDialogsStartInTheLastFolderElseTheSaveFolderElseDocuments()
    {
        QFETCH(bool, noteDialog);
        start();
        app::ShellHooks hooks;
        hooks.Import.ImportTextFile = [](const FolderItem&) {};
        const app::ShellHooks previous = app::setShellHooks(hooks);
        // Each time the dialog is cancelled: the start folder alone matters.
        const auto startFolder = [&](std::optional<FolderItem> answer = std::nullopt) {
            dialogs().fileAnswers.enqueue(answer);
            if (noteDialog)
                m_session.app->_FileOpenNote_Action();
            else
                m_session.app->_ImportNoteImportTextFile_Action();
            return dialogs().lastStartFolder;
        };
        const FolderItem documents = platform::SpecialFolder::Documents();
        QVERIFY(documents.isFolder());
        // Nothing stored, nothing chosen yet: the Documents folder, never the
        // program's working folder.
        QCOMPARE(startFolder(), documents);

        // The default save folder, once there is one.
        const FolderItem saveFolder = documents.child("Lists");
        QVERIFY(saveFolder.createFolder());
        XMLPreferences::SetPrefData(model::kDefaultSaveLocation, saveFolder.storedReference());
        QCOMPARE(startFolder(), saveFolder);

        // The folder of the file chosen last in this dialog wins; the other
        // kind of open dialog keeps its own.
        const FolderItem elsewhere = documents.child("Elsewhere");
        QVERIFY(elsewhere.createFolder());
        const FolderItem chosen =
            noteDialog ? WriteNoteFile(elsewhere.child("x.qpxml"), "Chosen") : elsewhere.child("list.txt");
        startFolder(chosen);
        QCOMPARE(startFolder(), elsewhere);
        dialogs().fileAnswers.enqueue(std::nullopt);
        if (noteDialog)
            m_session.app->_ImportNoteImportTextFile_Action();
        else
            m_session.app->_FileOpenNote_Action();
        QCOMPARE(dialogs().lastStartFolder, saveFolder);

        // Folders that have gone are passed over.
        QVERIFY(QDir(elsewhere.absolutePath()).removeRecursively());
        QCOMPARE(startFolder(), saveFolder);
        QVERIFY(QDir(saveFolder.absolutePath()).removeRecursively());
        QCOMPARE(startFolder(), documents);
        app::setShellHooks(previous);
    }

    void linksOpenInTheUsersPrograms()
    {
        QStringList opened;
        QString failure;
        platform::setHandOffHandler([&](const platform::HandOff& handOff) {
            opened << handOff.address.toString();
            return failure;
        });
        const auto openAll = [this] {
            m_session.app->_InfoQuillpadsWebsite_Action();
            m_session.app->_InfoQuillpadsMessageBoard_Action();
            m_session.app->_InfoEmailtheDeveloper_Action();
        };
        openAll();
        const QString website = QString::fromUtf8(platform::BuildInfo::WebsiteUrl);
        const QString board = QString::fromUtf8(platform::BuildInfo::MessageBoardUrl);
        const QString mail = "mailto:" + QString::fromUtf8(platform::BuildInfo::SupportMail);
        QCOMPARE(opened, (QStringList {website, board, mail}));
        QVERIFY(dialogs().messages.isEmpty());

        // Where the desktop takes none of them, each says what and why.
        failure = QStringLiteral("No program for it.");
        openAll();
        QCOMPARE(dialogs().messages,
                 (QStringList {
                     "The Quillpads website could not be opened!\n\nNo program for it.\n\n" + website,
                     "The Quillpads message board could not be opened!\n\nNo program for it.\n\n" + board,
                     "No e-mail to the developer could be started!\n\nNo program for it.\n\n" + mail}));
        platform::setHandOffHandler(nullptr);
    }

    void servicesThatAreNotInTheProgramLeaveTheirItemsDisabled()
    {
        start();
        platform::runMenuUpdate();
        for (const char* off :
             {"FileAboutQuillpads", "EditPreferences", "InfoAdditionalHotKeys", "FileCheckforNewVersion",
              "FilePageSetup", "ImportNoteImportTextFile", "NotesRemoveFromMenu", "NotesOpenAll"})
            QVERIFY2(!Enabled(off), off);
        for (const char* on : {"FileNewNote", "FileOpenNote", "FileQuit", "WindowType",
                               "InfoQuillpadsWebsite", "NoteAddanItemAtendoflist"})
            QVERIFY2(Enabled(on), on);

        int shown = 0;
        app::ShellHooks hooks;
        hooks.PrefW = [&] { ++shown; };
        hooks.RemoveFromMenuW = [&] { ++shown; };
        const app::ShellHooks previous = app::setShellHooks(hooks);
        platform::runMenuUpdate();
        QVERIFY(Enabled("EditPreferences"));
        QVERIFY(Enabled("NotesRemoveFromMenu"));  // automatic enabling, even without entries
        platform::chooseMenuItem(*platform::findMenuItem("EditPreferences"));
        QCOMPARE(shown, 1);
        app::setShellHooks(previous);
    }

    void theProgramsWiringInstallsEveryService()
    {
        QVERIFY(m_wired.Import.ImportTextFile && m_wired.Import.MoveOldFilesToNewLocation);
        QVERIFY(m_wired.PrintingModule.DoPageSetup);
        QVERIFY(m_wired.SplashW.ShowSplash && m_wired.SplashW.ShowAbout);
        QVERIFY(m_wired.PrefW && m_wired.HotKeysW && m_wired.VersionCheckSocket && m_wired.ShowCustomColors);
        QVERIFY(m_wired.RemoveFromMenuW);
        const commands::Hooks& hooks = commands::hooks();
        QVERIFY(hooks.GlobalModule.ChangeWindowType);
        QVERIFY(hooks.ExportModule.SaveAsPlainText && hooks.ExportModule.SaveAsHTML &&
                hooks.ExportModule.SaveAsBBcode);
        QVERIFY(hooks.PrintingModule.PrintNote && hooks.CompletedItemsW.NewCompletedItemsW);
    }

    // ---- new windows for old ----

    void changingTheKindCarriesTheNote_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("colour to standard") << NoteWindowClass::ColorWindow << NoteWindowClass::NormalWindow;
        QTest::newRow("standard to metal") << NoteWindowClass::NormalWindow << NoteWindowClass::MetalWindow;
        QTest::newRow("metal to colour") << NoteWindowClass::MetalWindow << NoteWindowClass::ColorWindow;
    }
    void changingTheKindCarriesTheNote()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        start();
        XMLPreferences::SetPrefInteger("LastColorSelected", 4);
        XMLPreferences::SetPrefString("WindowType", from);
        QPointer<platform::Window> kept = &GlobalModule::MakeNewNote()->window();
        NoteWindowClass* old = GlobalModule::MakeNewNote();
        QPointer<platform::Window> oldWindow = &old->window();
        old->ThisList = MakeTree("+A(A1!,A2),B");
        old->ThisList->TheTitle = QStringLiteral("Trip");
        old->window().setTitle("Trip");
        old->HideCompleted = true;
        editingtest::ShowNote(*old, old->ThisList, true);
        old->window().setBounds(310, 220, 300, 380);
        old->layoutOf("Splitter1").setTop(160);
        old->ToDoLB()->ListIndex(1);  // A2
        NoteFilesModule::AddToFileList(platform::SpecialFolder::Documents().child("Trip.qpxml"), old);
        const auto fileEntry = old->myFileMenuItem;
        fileEntry->Checked = true;
        const auto windowEntry = old->MyMenu;
        old->MyMenu->Text = QStringLiteral("Trip");

        old->ChangingWindowType = true;
        NoteWindowClass* w = GlobalModule::ChangeWindowType(*old, to);
        old->ChangingWindowType = false;
        DeleteClosedWindows();

        QVERIFY(!oldWindow);
        QVERIFY(w);
        QCOMPARE(w->WindowKind(), to);
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("+A(A1!,A2),B"));
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("A|.A2|B|NEW"));
        QVERIFY(w->HideCompleted);
        QCOMPARE(w->window().Title(), QStringLiteral("Trip"));
        QCOMPARE(QRect(w->window().Left(), w->window().Top(), w->window().Width(), w->window().Height()),
                 QRect(310, 220, 300, 380));
        QCOMPARE(w->layoutOf("Splitter1").Top(), 160);
        QCOMPARE(w->ToDoLB()->ListIndex(), 1);
        QCOMPARE(w->CurrentNodePointer->ThisItem->Name, QStringLiteral("A2"));
        QCOMPARE(w->MyMenu, windowEntry);
        QCOMPARE(windowEntry->Window(), w);
        QCOMPARE(WindowMenuTexts(), (QStringList {"Untitled", "Trip"}));  // same place, same text
        QCOMPARE(w->myFileMenuItem, fileEntry);
        QVERIFY(fileEntry->Checked);
        QCOMPARE(fileEntry->OpenWindow(), w);
        QVERIFY(w->Modified());
        QCOMPARE(XMLPreferences::GetPrefString("WindowType", ""), to);
        if (auto* color = dynamic_cast<QuillpadW*>(w))
            QCOMPARE(color->MyColor, ColorModule::myColorList.at(4).TheColor);
        QVERIFY(kept);
    }

    void aShadedColourNoteChangesKindAtItsOpenHeight_data()
    {
        QTest::addColumn<int>("openHeight");  // the height before shading; 0: never opened to one
        QTest::addColumn<int>("expected");
        QTest::newRow("shaded from 340") << 340 << 340;
        QTest::newRow("no height kept") << 0 << int(DragablePlainBox::DefaultOpenHeight);
    }
    void aShadedColourNoteChangesKindAtItsOpenHeight()
    {
        QFETCH(int, openHeight);
        QFETCH(int, expected);
        start();
        XMLPreferences::SetPrefString("WindowType", NoteWindowClass::ColorWindow);
        auto* old = dynamic_cast<QuillpadW*>(GlobalModule::MakeNewNote());
        QVERIFY(old);
        old->ThisList = MakeTree("A,B");
        editingtest::ShowNote(*old, old->ThisList, true);
        const int heightBefore = openHeight > 0 ? openHeight : 300;
        old->setBounds(200, 150, 280, heightBefore);
        const int splitterBefore = old->layoutOf("Splitter1").Top();
        old->ToggleShade();
        QVERIFY(old->IsShaded());
        old->OldHeight = openHeight;
        old->ChangingWindowType = true;
        NoteWindowClass* w = GlobalModule::ChangeWindowType(*old, NoteWindowClass::NormalWindow);
        DeleteClosedWindows();
        QVERIFY(w);
        QCOMPARE(w->window().Height(), expected);
        QCOMPARE(w->window().Width(), 280);
        // The note field still has room below the splitter.
        QVERIFY(w->layoutOf("NoteEF").Height() > 0);
        // The splitter is where opening the note would have put it, and the
        // list above it shows the items.
        QCOMPARE(w->layoutOf("Splitter1").Top(), splitterBefore + expected - heightBefore);
        QVERIFY(w->layoutOf("ToDoLB").Height() > 100);
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("A|B|NEW"));
    }

    void aShadedColourNoteKeepsItsDrawerAcrossTheKindChange()
    {
        start();
        XMLPreferences::SetPrefString("WindowType", NoteWindowClass::ColorWindow);
        auto* old = dynamic_cast<QuillpadW*>(GlobalModule::MakeNewNote());
        QVERIFY(old);
        old->ThisList = MakeTree("A!,B");
        editingtest::ShowNote(*old, old->ThisList, true);
        old->setBounds(200, 150, 280, 300);
        QVERIFY(commands::OpenCompletedItemsDrawer(*old));
        // Shading puts the drawer away until the note opens again.
        old->ToggleShade();
        QVERIFY(old->IsShaded());
        QVERIFY(!old->MyDrawer);
        QVERIFY(old->DrawerOpen);
        old->ChangingWindowType = true;
        NoteWindowClass* w = GlobalModule::ChangeWindowType(*old, NoteWindowClass::NormalWindow);
        DeleteClosedWindows();
        QVERIFY(w);
        QVERIFY(w->MyDrawer);
        QVERIFY(w->MyDrawer->Visible());
    }

    void theTypeCommandReplacesTheWindowThroughTheMenu()
    {
        start();
        XMLPreferences::SetPrefString("WindowType", NoteWindowClass::ColorWindow);
        NoteWindowClass* old = GlobalModule::MakeNewNote();
        QPointer<platform::Window> oldWindow = &old->window();
        platform::windows().bringToFront(oldWindow);
        UpdateMenusFor(*old);
        QVERIFY(Enabled("TypeMetal"));
        platform::chooseMenuItem(*platform::findMenuItem("TypeMetal"));
        DeleteClosedWindows();
        QVERIFY(!oldWindow);
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(1));
        QCOMPARE(commands::OpenNoteWindows().front()->WindowKind(), NoteWindowClass::MetalWindow);
        QVERIFY(dialogs().alerts.isEmpty());
    }

    void fontSizesReachEveryNoteWithoutMarkingIt()
    {
        start();
        XMLPreferences::SetPrefString("WindowType", NoteWindowClass::NormalWindow);
        NoteWindowClass* back = GlobalModule::MakeNewNote();
        NoteWindowClass* middle = GlobalModule::MakeNewNote();
        NoteWindowClass* front = GlobalModule::MakeNewNote();
        for (NoteWindowClass* w : {back, middle, front}) {
            platform::windows().bringToFront(&w->window());
            w->setModified(false);
            QCOMPARE(w->ToDoLB()->RowHeight(), 20);
        }
        back->NoteEF()->SetText(QStringLiteral("kept\u00a0as typed"));
        XMLPreferences::SetPrefInteger("DefaultFontSize", 14);
        QFont font = middle->ToDoLBView()->font();
        font.setPointSize(14);
        middle->ToDoLBView()->setFont(font);  // a note that has the size already
        GlobalModule::ChangeFontSizes();
        for (NoteWindowClass* w : {back, middle, front}) {
            QCOMPARE(w->ToDoLBView()->font().pointSize(), 14);
            QVERIFY(!w->Modified());
            // The rows grow with the font: a whole line shows in them.
            QVERIFY(w->ToDoLB()->RowHeight() > 20);
            QVERIFY(w->ToDoLB()->RowHeight() >= QFontMetrics(w->ToDoLBView()->font()).height());
        }
        QCOMPARE(front->NoteEF()->font().pointSize(), 14);
        QCOMPARE(back->NoteEF()->font().pointSize(), 14);
        QCOMPARE(back->NoteEF()->Text(), QStringLiteral("kept\u00a0as typed"));
        QCOMPARE(back->NoteEF()->document()->defaultFont().pointSize(), 14);  // shown in the new size

        XMLPreferences::SetPrefInteger("DefaultFontSize", 0);  // nonsense changes nothing
        GlobalModule::ChangeFontSizes();
        QCOMPARE(back->ToDoLBView()->font().pointSize(), 14);
    }

    // ---- note files handed to the program ----

    void filesHandedOverWaitForStartUpAndOpenOnce()
    {
        const FolderItem file =
            WriteNoteFile(platform::SpecialFolder::Documents().child("h.qpxml"), "Handed");
        m_session.app->OpenDocuments(
            {file.absolutePath(), QUrl::fromLocalFile(file.absolutePath()).toString()});
        QTest::qWait(20);
        QVERIFY(OpenTitles().isEmpty());  // start-up has not run
        start();
        QTRY_COMPARE(OpenTitles(), QStringList {"Handed"});
        QCOMPARE(NotesMenuTexts(), QStringList {"Handed"});
    }

    // The files of one request that open no note are named in one message;
    // the others open.
    void filesHandedOverThatOpenNoNoteAreNamedInOneMessage()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem folder = docs.child("Folder.qpxml");
        QVERIFY(folder.createFolder());
        const FolderItem missing = docs.child("Missing.qpxml");
        const FolderItem other = WriteNoteFile(docs.child("Other.qpxml"), "Other", "A", "StandardWindow");
        const QByteArray otherBytes = *other.readAll(qptest::kReadLimit);
        const FolderItem file = WriteNoteFile(docs.child("f.qpxml"), "After");
        m_session.app->OpenDocuments(
            {folder.absolutePath(), missing.absolutePath(), file.absolutePath(), other.absolutePath()});
        QTRY_COMPARE(OpenTitles(), QStringList {"After"});
        // The request may be opened in parts: the message comes once all of it is.
        QTRY_COMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().messages,
                 QStringList {"3 notes could not be opened.\n\n" + folder.absolutePath() +
                              ": It is a folder.\n" + missing.absolutePath() +
                              ": The file does not exist.\n" + other.absolutePath() +
                              ": It is not a note Quillpads can open."});
        QVERIFY(GlobalModule::ConsoleMessages.isEmpty());
        QCOMPARE(NotesMenuTexts(), QStringList {"After"});
        QCOMPARE(*other.readAll(qptest::kReadLimit), otherBytes);

        // One alone is named with the heading, its reason and its path.
        dialogs().messages.clear();
        m_session.app->OpenDocuments({missing.absolutePath()});
        QTRY_COMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().messages.first(),
                 "The note could not be opened.\n\nThe file does not exist.\n\n" + missing.absolutePath());
    }

    // A failure while one file of a request opens is that file's alone: the
    // files after it open, and it is named with those refused before it.
    void aFailureWhileOneFileOpensLosesNoOtherFile()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem missing = docs.child("Missing.qpxml");
        const FolderItem first = WriteNoteFile(docs.child("1.qpxml"), "First");
        const FolderItem failing = WriteNoteFile(docs.child("2.qpxml"), "Fails");
        // Its saved selection makes the list's change event run as it opens.
        QByteArray bytes = *failing.readAll(qptest::kReadLimit);
        bytes.replace("<WindowSelectedRow>-1<", "<WindowSelectedRow>0<");
        QVERIFY(!failing.writeAllAtomically(bytes));
        const FolderItem last = WriteNoteFile(docs.child("3.qpxml"), "Last");
        const NoteWindowClass::HandlersFactory previous =
            NoteWindowClass::setHandlersFactory([] { return std::make_unique<FailingHandlers>(); });
        m_session.app->OpenDocuments(
            {missing.absolutePath(), first.absolutePath(), failing.absolutePath(), last.absolutePath()});
        QTRY_COMPARE(dialogs().messages.size(), 1);
        NoteWindowClass::setHandlersFactory(previous);
        QCOMPARE(dialogs().messages.first(),
                 "2 notes could not be opened.\n\n" + missing.absolutePath() + ": The file does not exist.\n" +
                     failing.absolutePath() + ": Quillpads failed while opening it: a failure");
        QStringList titles = OpenTitles();
        titles.sort();
        QCOMPARE(titles, (QStringList {"First", "Last"}));
        QCOMPARE(NotesMenuTexts(), (QStringList {"First", "Last"}));
    }

    void filesHandedOverWaitWhileAModalDialogIsOpen()
    {
        start();
        const FolderItem file = WriteNoteFile(platform::SpecialFolder::Documents().child("m.qpxml"), "Later");
        QDialog modal;
        modal.setModal(true);
        modal.show();
        m_session.app->OpenDocuments({file.absolutePath()});
        QTest::qWait(300);
        QVERIFY(OpenTitles().isEmpty());
        modal.hide();
        QTRY_COMPARE(OpenTitles(), QStringList {"Later"});
    }

    // A later launch's files that wait for a dialog are kept as they were
    // handed over, so that they count against what later launches may send,
    // until they are opened. The requests that waited open in order, and
    // their files that open no note are named in one message.
    void filesHandedOverStayChargedUntilTheyAreOpened()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem file = WriteNoteFile(docs.child("w.qpxml"), "Waited");
        const FolderItem missing = docs.child("Missing.qpxml");
        const FolderItem gone = docs.child("Gone.qpxml");
        int released = 0;
        const auto handed = [&released](const QString& path) {
            return platform::HandedPaths(new QStringList {path}, [&released](const QStringList* paths) {
                delete paths;
                ++released;
            });
        };
        QDialog modal;
        modal.setModal(true);
        modal.show();
        for (const FolderItem& item : {missing, file, gone})
            m_session.app->OpenDocuments(handed(item.absolutePath()));
        QTest::qWait(300);
        QVERIFY(OpenTitles().isEmpty());
        QCOMPARE(released, 0);
        modal.hide();
        QTRY_COMPARE(released, 3);
        QCOMPARE(OpenTitles(), QStringList {"Waited"});
        QCOMPARE(dialogs().messages,
                 QStringList {"2 notes could not be opened.\n\n" + missing.absolutePath() +
                              ": The file does not exist.\n" + gone.absolutePath() +
                              ": The file does not exist."});
    }

    // A request is opened a part a turn: every file in order, a note that is
    // open comes to the front, and the event loop turns between the parts.
    void aRequestOpenedInPartsOpensEveryFileInOrder()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem open = WriteNoteFile(docs.child("open.qpxml"), "Open");
        QVERIFY(XMLmodule::LoadQuillpad(open, nullptr));
        const FolderItem first = WriteNoteFile(docs.child("1.qpxml"), "First");
        const FolderItem last = WriteNoteFile(docs.child("2.qpxml"), "Last");
        m_session.app->setOpeningSlice(onePathAPart());
        QList<QStringList> seen;
        const EveryTurn watch([&] {
            if (seen.isEmpty() || seen.last() != OpenTitles())
                seen << OpenTitles();
        });
        m_session.app->OpenDocuments({first.absolutePath(), open.absolutePath(), last.absolutePath()});
        QTRY_COMPARE(OpenTitles(), (QStringList {"Last", "Open", "First"}));
        QCOMPARE(NotesMenuTexts(), (QStringList {"First", "Last", "Open"}));
        // A turn saw the first file open before the last one opened.
        QVERIFY2(std::any_of(seen.cbegin(), seen.cend(),
                             [](const QStringList& titles) {
                                 return titles.contains("First") && !titles.contains("Last");
                             }),
                 qPrintable(QDebug::toString(seen)));
        QVERIFY(dialogs().messages.isEmpty());
    }

    // However large the request, the event loop turns while it is opened:
    // by default a part lasts a few milliseconds.
    void theEventLoopTurnsWhileALargeRequestIsOpened()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem first = WriteNoteFile(docs.child("1.qpxml"), "First");
        const FolderItem last = WriteNoteFile(docs.child("2.qpxml"), "Last");
        QStringList paths {first.absolutePath()};
        constexpr int kMissing = 50000;
        for (int i = 0; i < kMissing; ++i)
            paths << docs.child(QStringLiteral("missing%1.qpxml").arg(i)).absolutePath();
        paths << last.absolutePath();
        int turnsBetween = 0;
        const EveryTurn watch([&] {
            const QStringList titles = OpenTitles();
            if (titles.contains("First") && !titles.contains("Last"))
                ++turnsBetween;
        });
        m_session.app->OpenDocuments(paths);
        QTRY_COMPARE_WITH_TIMEOUT(OpenTitles(), (QStringList {"Last", "First"}), 60000);
        QVERIFY2(turnsBetween > 0, "no turn of the event loop while the request was opened");
        QTRY_COMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.first().startsWith(
            QStringLiteral("%1 notes could not be opened.").arg(kMissing)));
    }

    // A request that comes while another is opened waits behind it; the
    // files of both that open no note are named in one message, once both
    // are done.
    void aRequestThatComesMeanwhileWaitsBehindTheOneOpened()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem a = WriteNoteFile(docs.child("a.qpxml"), "A");
        const FolderItem b = WriteNoteFile(docs.child("b.qpxml"), "B");
        const FolderItem c = WriteNoteFile(docs.child("c.qpxml"), "C");
        const FolderItem d = WriteNoteFile(docs.child("d.qpxml"), "D");
        const FolderItem missing1 = docs.child("Missing1.qpxml");
        const FolderItem missing2 = docs.child("Missing2.qpxml");
        const FolderItem missing3 = docs.child("Missing3.qpxml");
        m_session.app->setOpeningSlice(onePathAPart());
        std::optional<QStringList> openWhenItCame;
        const EveryTurn watch([&] {
            if (!openWhenItCame && OpenTitles().contains("A")) {
                openWhenItCame = OpenTitles();
                m_session.app->OpenDocuments({missing3.absolutePath(), d.absolutePath()});
            }
        });
        m_session.app->OpenDocuments({missing1.absolutePath(), a.absolutePath(), missing2.absolutePath(),
                                      b.absolutePath(), c.absolutePath()});
        QTRY_COMPARE(OpenTitles(), (QStringList {"D", "C", "B", "A"}));
        QCOMPARE(*openWhenItCame, QStringList {"A"});
        QTRY_COMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().messages.first(),
                 "3 notes could not be opened.\n\n" + missing1.absolutePath() +
                     ": The file does not exist.\n" + missing2.absolutePath() +
                     ": The file does not exist.\n" + missing3.absolutePath() + ": The file does not exist.");
    }

    // The message that names the files that opened no note waits until the
    // request is done and its last note has come to the front: when it
    // shows, every note of the request is open and the last one is in front,
    // also when the file that opened no note came first and the request was
    // opened a path a part. A request handed over meanwhile is opened before
    // the message shows, and its files are named in the same message.
    void theRefusedFilesAreNamedAfterTheLastNoteComesToTheFront_data()
    {
        QTest::addColumn<bool>("anotherRequestMeanwhile");
        QTest::newRow("one request") << false;
        QTest::newRow("another request handed over meanwhile") << true;
    }
    void theRefusedFilesAreNamedAfterTheLastNoteComesToTheFront()
    {
        QFETCH(bool, anotherRequestMeanwhile);
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem missing = docs.child("Missing.qpxml");
        const FolderItem later = docs.child("Later.qpxml");
        QStringList paths {missing.absolutePath()};
        for (const char* title : {"A", "B", "C"})
            paths << WriteNoteFile(docs.child(QStringLiteral("%1.qpxml").arg(title)), title).absolutePath();
        const FolderItem d = WriteNoteFile(docs.child("d.qpxml"), "D");
        m_session.app->setOpeningSlice(onePathAPart());
        bool handedOver = !anotherRequestMeanwhile;
        const EveryTurn watch([&] {
            if (!handedOver && OpenTitles().contains("A")) {
                handedOver = true;
                m_session.app->OpenDocuments({later.absolutePath(), d.absolutePath()});
            }
        });
        // What the user sees while each message is open: the notes open, in
        // their order from the front.
        QList<QStringList> seen;
        dialogs().whileMessageOpen = [&seen](const QString&) { seen << OpenTitles(); };

        m_session.app->OpenDocuments(paths);
        QTRY_VERIFY(!seen.isEmpty());
        QVERIFY(handedOver);
        const QStringList expected =
            anotherRequestMeanwhile ? QStringList {"D", "C", "B", "A"} : QStringList {"C", "B", "A"};
        QCOMPARE(seen.first(), expected);
        const QString message = anotherRequestMeanwhile
            ? "2 notes could not be opened.\n\n" + missing.absolutePath() + ": The file does not exist.\n" +
                later.absolutePath() + ": The file does not exist."
            : "The note could not be opened.\n\nThe file does not exist.\n\n" + missing.absolutePath();
        QCOMPARE(dialogs().messages, QStringList {message});
        QCOMPARE(OpenTitles(), expected);
    }

    // A later launch's paths count against what later launches may send
    // until the request has been opened, and no longer.
    void aRequestOpenedInPartsStaysChargedUntilItIsDone()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        QStringList paths;
        for (const char* title : {"A", "B", "C"})
            paths << WriteNoteFile(docs.child(QStringLiteral("%1.qpxml").arg(title)), title).absolutePath();
        int released = 0;
        m_session.app->setOpeningSlice(onePathAPart());
        QList<std::pair<qsizetype, int>> seen;  // the notes open and the releases, on each turn
        const EveryTurn watch([&] { seen << std::pair(OpenTitles().size(), released); });
        m_session.app->OpenDocuments(
            platform::HandedPaths(new QStringList(paths), [&released](const QStringList* gone) {
                delete gone;
                ++released;
            }));
        QTRY_COMPARE(released, 1);
        QCOMPARE(OpenTitles(), (QStringList {"C", "B", "A"}));
        QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](const auto& turn) { return turn.first == 1; }));
        for (const auto& [open, releasedThen] : std::as_const(seen))
            QVERIFY2(open == 3 || releasedThen == 0, "the request was let go before its files were opened");
    }

    // What happens between the parts of a request is seen by the rest of it:
    // a note opened meanwhile comes to the front rather than open twice, and
    // one taken off the Notes menu while it stayed open is listed again.
    void whatHappensBetweenThePartsIsSeen_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("opened meanwhile") << false << "open";
        QTest::newRow("taken off the menu meanwhile") << true << "take off";
    }
    void whatHappensBetweenThePartsIsSeen()
    {
        QFETCH(bool, openBefore);
        QFETCH(QString, meanwhile);
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem a = WriteNoteFile(docs.child("a.qpxml"), "A");
        const FolderItem b = WriteNoteFile(docs.child("b.qpxml"), "B");
        if (openBefore)
            QVERIFY(XMLmodule::LoadQuillpad(a, nullptr));
        m_session.app->setOpeningSlice(onePathAPart());
        bool done = false;
        const EveryTurn watch([&] {
            if (done || !OpenTitles().contains("B"))
                return;
            done = true;
            if (meanwhile == "open") {
                QVERIFY(XMLmodule::LoadQuillpad(a, nullptr));
            } else {
                std::erase_if(NoteFilesModule::FileList,
                              [&](const NoteFilesModule::Entry& entry) { return entry->File() == a; });
                NoteFilesModule::UpdateMenu();
            }
        });
        m_session.app->OpenDocuments({b.absolutePath(), a.absolutePath()});
        QTRY_VERIFY(done);
        QTRY_COMPARE(OpenTitles(), (QStringList {"A", "B"}));
        QCOMPARE(NotesMenuTexts(), (QStringList {"A", "B"}));
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(2));
        QVERIFY(dialogs().messages.isEmpty());
    }

    // While a request is worked off, the notes it opens or brings to the
    // front come up without taking the keyboard: each shows without being
    // activated, and the note the user types in stays the active window,
    // with the focus where it was. (The offscreen platform of the tests makes
    // every window it shows active whatever it is asked, so that is seen
    // until the request shows its first new window; a window system does as
    // it is asked, as the end-to-end test of typing shows.) Once the request
    // is done, the last note it opened or brought to the front comes to the
    // front and is active, as after a request opened in one part, and the
    // message names the file that opened no note.
    void aRequestLeavesTheKeyboardWhereItIsUntilItIsDone_data()
    {
        QTest::addColumn<bool>("inParts");
        QTest::addColumn<bool>("openNoteLast");
        QTest::newRow("in parts, a new note last") << true << false;
        QTest::newRow("in parts, an open note last") << true << true;
        QTest::newRow("in one part, a new note last") << false << false;
        QTest::newRow("in one part, an open note last") << false << true;
    }
    void aRequestLeavesTheKeyboardWhereItIsUntilItIsDone()
    {
        QFETCH(bool, inParts);
        QFETCH(bool, openNoteLast);
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem openFile = WriteNoteFile(docs.child("open.qpxml"), "Open");
        NoteWindowClass* open = XMLmodule::LoadQuillpad(openFile, nullptr);
        NoteWindowClass* typed =
            XMLmodule::LoadQuillpad(WriteNoteFile(docs.child("typed.qpxml"), "Typed"), nullptr);
        QVERIFY(open && typed);
        QTRY_VERIFY(typed->window().isActiveWindow());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && focus->window() == &typed->window());
        const FolderItem a = WriteNoteFile(docs.child("a.qpxml"), "A");
        const FolderItem b = WriteNoteFile(docs.child("b.qpxml"), "B");
        const FolderItem missing = docs.child("Missing.qpxml");
        // The open note first, and again at the end (after another note came
        // in front of it) when it is to be the last.
        QStringList paths {openFile.absolutePath(), a.absolutePath(), missing.absolutePath(),
                           b.absolutePath()};
        if (openNoteLast)
            paths << openFile.absolutePath();
        m_session.app->setOpeningSlice(inParts ? onePathAPart() : commands::OpeningSlice::whole());

        // Each note window that shows, and whether it was to show without
        // being activated.
        QStringList shown;
        const ShowWatch watchShows([&](QWidget& window) {
            if (auto* note = qobject_cast<platform::Window*>(&window))
                shown << note->Title() +
                        (window.testAttribute(Qt::WA_ShowWithoutActivating) ? QString()
                                                                            : QStringLiteral(" (activated)"));
        });
        // What each turn of the event loop saw while the request was worked off.
        struct Turn {
            QWidget* active = nullptr;
            QWidget* focus = nullptr;
            bool openInFront = false;
            bool newNoteShows = false;
        };
        QList<Turn> turns;
        const EveryTurn watch([&] {
            if (!dialogs().messages.isEmpty())
                return;
            const QStringList titles = OpenTitles();
            const bool newNoteShows = std::any_of(titles.cbegin(), titles.cend(), [](const QString& title) {
                return title == "A" || title == "B";
            });
            turns << Turn {QApplication::activeWindow(), QApplication::focusWidget(),
                           platform::windows().Front() == &open->window(), newNoteShows};
        });
        m_session.app->OpenDocuments(paths);
        QTRY_COMPARE(dialogs().messages.size(), 1);
        QCOMPARE(dialogs().messages.first(),
                 "The note could not be opened.\n\nThe file does not exist.\n\n" + missing.absolutePath());
        if (inParts) {
            QVERIFY2(std::any_of(turns.cbegin(), turns.cend(),
                                 [](const Turn& turn) { return turn.openInFront && !turn.newNoteShows; }),
                     "no turn of the event loop between the open note and the first new one");
            QVERIFY2(
                std::any_of(turns.cbegin(), turns.cend(), [](const Turn& turn) { return turn.newNoteShows; }),
                "no turn of the event loop between the new notes");
        }
        for (const Turn& turn : std::as_const(turns)) {
            if (turn.newNoteShows)
                break;
            QVERIFY2(turn.active == &typed->window(), "the note brought to the front took the keyboard");
            QCOMPARE(turn.focus, focus);
        }
        QCOMPARE(shown, (QStringList {"A", "B"}));
        NoteWindowClass* last = openNoteLast ? open : NoteFilesModule::FindFileOnList(b)->OpenWindow();
        QVERIFY(last);
        QTRY_VERIFY(last->window().isActiveWindow());
        QCOMPARE(platform::windows().Front(), &last->window());
        QStringList titles = OpenTitles();
        titles.sort();
        QCOMPARE(titles, (QStringList {"A", "B", "Open", "Typed"}));
    }

    // A minimised note that a request names is left to the window manager
    // to bring back without activating it: the program asks, and does not
    // bring it back itself while the request is worked off (a window manager
    // takes a window the program brings back for the user's choice). A
    // window manager that never answers leaves it minimised until the
    // request is done; then it comes back, and the request's last note comes
    // to the front.
    void aMinimisedNoteOfARequestIsLeftToTheWindowManager()
    {
        start();
        const auto realRequest =
            qScopeGuard([] { platform::windows().setRestoreRequest(platform::AskToRestoreWithoutActivating); });
        QList<QWidget*> asked;
        platform::windows().setRestoreRequest([&](QWidget& window) {
            asked << &window;
            return true;
        });
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem minimisedFile = WriteNoteFile(docs.child("minimised.qpxml"), "Minimised");
        NoteWindowClass* minimised = XMLmodule::LoadQuillpad(minimisedFile, nullptr);
        QVERIFY(minimised);
        QWidget& window = minimised->window();
        window.setWindowState(Qt::WindowMinimized);
        const FolderItem a = WriteNoteFile(docs.child("a.qpxml"), "A");
        const FolderItem b = WriteNoteFile(docs.child("b.qpxml"), "B");
        m_session.app->setOpeningSlice(onePathAPart());
        // Whether the note was minimised on each turn of the event loop while
        // the request was worked off, and whether it stood in front of the
        // window list.
        QList<bool> minimisedOnTurns;
        bool inFront = false;
        const EveryTurn watch([&] {
            if (!asked.isEmpty() && !OpenTitles().contains("B")) {
                minimisedOnTurns << window.isMinimized();
                inFront = inFront || platform::windows().Front() == &window;
            }
        });
        m_session.app->OpenDocuments({a.absolutePath(), minimisedFile.absolutePath(), b.absolutePath()});
        QTRY_VERIFY(OpenTitles().contains("B"));
        NoteWindowClass* last = NoteFilesModule::FindFileOnList(b)->OpenWindow();
        QVERIFY(last);
        QTRY_VERIFY(last->window().isActiveWindow());
        QCOMPARE(asked, QList<QWidget*> {&window});
        QVERIFY2(!minimisedOnTurns.isEmpty(), "no turn of the event loop after the note was asked for");
        QVERIFY2(!minimisedOnTurns.contains(false), "the note was brought back before the request was done");
        QVERIFY(inFront);
        QVERIFY(!window.isMinimized());
        QCOMPARE(platform::windows().Front(), &last->window());
        QVERIFY(dialogs().messages.isEmpty());
    }

    // A note taken off the Notes menu while it stayed open, then closed
    // between two parts of a request, is no longer open: a later part opens
    // its file as a file the program does not know, with an entry of its own.
    void aNoteTakenOffTheMenuAndClosedBetweenThePartsOpensAnew()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem a = WriteNoteFile(docs.child("a.qpxml"), "A");
        const FolderItem b = WriteNoteFile(docs.child("b.qpxml"), "B");
        NoteWindowClass* w = XMLmodule::LoadQuillpad(a, nullptr);
        QVERIFY(w);
        const NoteFilesModule::Entry old = w->myFileMenuItem;
        std::erase(NoteFilesModule::FileList, old);
        NoteFilesModule::UpdateMenu();
        const QPointer<platform::Window> window(&w->window());
        m_session.app->setOpeningSlice(onePathAPart());
        bool closed = false;
        const EveryTurn watch([&] {
            if (closed || !OpenTitles().contains("B"))
                return;
            closed = true;
            QVERIFY(window->close());
        });
        m_session.app->OpenDocuments({b.absolutePath(), a.absolutePath()});
        QTRY_VERIFY(closed);
        QTRY_COMPARE(OpenTitles(), (QStringList {"A", "B"}));
        const NoteFilesModule::Entry entry = NoteFilesModule::FindFileOnList(a);
        QVERIFY(entry && entry != old);
        QVERIFY(!old->Checked);
        QCOMPARE(NotesMenuTexts(), (QStringList {"A", "B"}));
        QVERIFY(dialogs().messages.isEmpty());
    }

    // A note saved between two parts of a request has a new file at its path
    // (a save writes the note anew and puts the new file in the old one's
    // place): a later part that names it by another spelling of its path
    // (through a link to its folder) still finds its window rather than open
    // it a second time.
    void aNoteSavedBetweenThePartsIsFoundByAnotherPath()
    {
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        const FolderItem a = WriteNoteFile(docs.child("a.qpxml"), "A");
        const FolderItem b = WriteNoteFile(docs.child("b.qpxml"), "B");
        const FolderItem link = docs.parent().child("link");
        QFile::remove(link.absolutePath());
        QVERIFY(QFile::link(docs.absolutePath(), link.absolutePath()));
        NoteWindowClass* w = XMLmodule::LoadQuillpad(a, nullptr);
        QVERIFY(w);
        m_session.app->setOpeningSlice(onePathAPart());
        bool saved = false;
        const EveryTurn watch([&] {
            if (saved || !OpenTitles().contains("B"))
                return;
            saved = true;
            w->setModified(true);
            commands::SaveNote(*w, false);
        });
        m_session.app->OpenDocuments({b.absolutePath(), link.child("a.qpxml").absolutePath()});
        QTRY_VERIFY(saved);
        QTRY_COMPARE(OpenTitles(), (QStringList {"A", "B"}));
        QVERIFY(!w->Modified());
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(2));
        QCOMPARE(NotesMenuTexts(), (QStringList {"A", "B"}));
        QVERIFY(dialogs().messages.isEmpty());
        QFile::remove(link.absolutePath());
    }

    // ---- failures ----

    void aNilObjectFailureIsReportedOnTheConsole()
    {
        start();
        GlobalModule::ConsoleMessages.clear();
        const platform::NilObjectException failure("nothing there");
        QVERIFY(m_session.app->Event_UnhandledException(failure));
        QCOMPARE(GlobalModule::ConsoleMessages.size(), 1);
        const QString report = GlobalModule::ConsoleMessages.first();
        const QStringList lines = report.split('\n');
        QCOMPARE(lines.mid(0, 5),
                 (QStringList {"Critical Error!!! NIL Exception:", "",
                               "Please take note what was happening when this error occured and "
                               "report this error message to the developer!",
                               "", "Stack: "}));
        QVERIFY(lines.size() > 5);  // the call stack follows
        QVERIFY(!report.endsWith('\n'));
        QVERIFY(MsgConsoleW::Existing());
        // Other failures are not the application's to report.
        QVERIFY(!m_session.app->Event_UnhandledException(platform::OutOfBoundsException("index")));
        QCOMPARE(GlobalModule::ConsoleMessages.size(), 1);
        QVERIFY(dialogs().messages.isEmpty());
        MsgConsoleW::Existing()->close();
    }

    // ---- the whole way of a note ----

    void aNoteTypedSavedClosedAndReopenedIsAsItWasLeft()
    {
        start();
        XMLPreferences::SetPrefString("WindowType", NoteWindowClass::ColorWindow);
        m_session.app->_FileNewNote_Action();
        auto* w = dynamic_cast<QuillpadW*>(commands::OpenNoteWindows().front());
        QVERIFY(w);
        platform::Window& window = w->window();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        platform::ListBoxView* view = w->ToDoLBView();
        DoubleClickLB& list = *w->ToDoLB();

        // Type two items and a note (a double-click is its press, then the double-click event).
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, editingtest::RowPoint(*view, 0));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, editingtest::RowPoint(*view, 0));
        QVERIFY(view->editorWidget());
        QTest::keyClicks(view->editorWidget(), QStringLiteral("Milk"));
        QTest::keyClick(view->editorWidget(), Qt::Key_Tab);
        QTest::keyClicks(w->NoteEF(), QStringLiteral("two litres"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, editingtest::RowPoint(*view, 1));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, editingtest::RowPoint(*view, 1));
        QTest::keyClicks(view->editorWidget(), QStringLiteral("Bread"));
        QTest::keyClick(view->editorWidget(), Qt::Key_Return);
        // A sub-item under Bread, through the Item menu.
        list.ListIndex(1);
        platform::runMenuUpdate();
        platform::chooseMenuItem(*platform::findMenuItem("NoteAddaSubItem"));
        QTest::keyClicks(view->editorWidget(), QStringLiteral("Rye"));
        QTest::keyClick(view->editorWidget(), Qt::Key_Return);
        // Check Milk off, pick a colour, move and size the note, move the splitter.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->checkBoxRect(0).center());
        w->ColorMenuCM_Action(QStringLiteral("Blue"));
        window.setBounds(420, 260, 300, 400);
        w->layoutOf("Splitter1").setTop(200);
        w->layoutOf("ToDoLB").setHeight(185);
        list.ListIndex(2);  // Rye
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("Milk!,+Bread(Rye)"));
        QVERIFY(w->Modified());

        // Save it (the save dialog asks for the file), then close it.
        const FolderItem file = platform::SpecialFolder::Documents().child("Shopping.qpxml");
        dialogs().fileAnswers.enqueue(file);
        platform::runMenuUpdate();
        platform::chooseMenuItem(*platform::findMenuItem("FileSaveNote"));
        QVERIFY(file.exists());
        QVERIFY(!w->Modified());
        QCOMPARE(NotesMenuTexts(), QStringList {"Shopping"});
        QPointer<platform::Window> closed = &window;
        platform::runMenuUpdate();
        platform::chooseMenuItem(*platform::findMenuItem("FileCloseWindow"));
        DeleteClosedWindows();
        QVERIFY(!closed);
        QVERIFY(dialogs().alerts.isEmpty());

        // Reopen it from the Notes menu.
        platform::MenuItem* entry = NoteFilesModule::FileList.front().get();
        platform::runMenuUpdate();
        platform::chooseMenuItem(*entry);
        auto* again = dynamic_cast<QuillpadW*>(commands::OpenNoteWindows().front());
        QVERIFY(again);
        QCOMPARE(TreeText(*again->ThisList), QStringLiteral("Milk!,+Bread(Rye)"));
        QCOMPARE(again->ThisList->TheList.front()->ThisItem->Note, QStringLiteral("two litres"));
        QCOMPARE(RowsText(*again->ToDoLB()), QStringLiteral("Milk*|Bread|.Rye|NEW"));
        QCOMPARE(again->ToDoLB()->ListIndex(), 2);
        QCOMPARE(again->MyColorName, QStringLiteral("Blue"));
        QCOMPARE(again->MyColor, QColor(102, 204, 255));
        QCOMPARE(QRect(again->Left(), again->Top(), again->Width(), again->Height()),
                 QRect(420, 260, 300, 400));
        QCOMPARE(again->layoutOf("Splitter1").Top(), 200);
        QCOMPARE(again->window().Title(), QStringLiteral("Shopping"));
        QVERIFY(!again->Modified());
        QVERIFY(again->myFileMenuItem->Checked);
    }

    // However an item is added, once its name is typed and Return ends the
    // editing, its row is the selected and current one and the list has the
    // keys: Down goes to the row after it, and Ctrl+Alt+N adds a sub-item
    // under it.
    void aNewItemNamedWithReturnStaysSelected_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("wantRow");       // the named item's row
        QTest::addColumn<QString>("wantTree");  // after the sub-item was added
        const QString after = QStringLiteral("A,+X(**New**),B");
        const QString under = QStringLiteral("+A(+X(**New**)),B");
        const struct {
            const char* way;
            int row;
            QString tree;
        } ways[] = {
            {"Shift+Return in the list", 1, after},
            {"Alt+Return in the list", 1, under},
            {"Shift+Return in the editor", 1, after},
            {"Alt+Return in the editor", 1, under},
            {"Ctrl+Shift+N", 1, after},
            {"Add Item in the contextual menu", 1, after},
            {"Add Sub-Item in the contextual menu", 1, under},
            {"the blank entry row", 2, QStringLiteral("A,B,+X(**New**)")},
        };
        for (const QString& kind : {NoteWindowClass::NormalWindow, NoteWindowClass::ColorWindow}) {
            for (const auto& w : ways)
                QTest::addRow("%s: %s", qPrintable(kind), w.way)
                    << kind << QString::fromLatin1(w.way) << w.row << w.tree;
        }
    }

    void aNewItemNamedWithReturnStaysSelected()
    {
        QFETCH(QString, kind);
        QFETCH(QString, way);
        QFETCH(int, wantRow);
        QFETCH(QString, wantTree);

        start();
        XMLPreferences::SetPrefString("WindowType", kind);
        m_session.app->_FileNewNote_Action();
        NoteWindowClass* w = commands::OpenNoteWindows().front();
        editingtest::ShowNote(*w, MakeTree(QStringLiteral("A,B")));
        platform::Window& window = w->window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        platform::ListBoxView* view = w->ToDoLBView();
        DoubleClickLB& list = *w->ToDoLB();
        QCOMPARE(RowsText(list), QStringLiteral("A|B|NEW"));

        // Row A is clicked; the new item is added beside or under it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, editingtest::RowPoint(*view, 0));
        QCOMPARE(list.ListIndex(), 0);
        QTRY_VERIFY(view->hasFocus());
        w->MainCM()->Chooser = [&way](const platform::ContextualMenu&) -> std::optional<QString> {
            return way.startsWith(QLatin1String("Add Sub-Item")) ? QStringLiteral("Add Sub-Item")
                                                                 : QStringLiteral("Add Item");
        };
        if (way == QLatin1String("Shift+Return in the list")) {
            QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
        } else if (way == QLatin1String("Alt+Return in the list")) {
            QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
        } else if (way.endsWith(QLatin1String("in the editor"))) {
            QTest::keyClick(view, Qt::Key_Return);  // opens A's name
            QVERIFY(view->editorWidget());
            QTest::keyClick(view->editorWidget(), Qt::Key_Return,
                            way.startsWith(QLatin1String("Shift")) ? Qt::ShiftModifier : Qt::AltModifier);
        } else if (way == QLatin1String("Ctrl+Shift+N")) {
            QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (way.endsWith(QLatin1String("contextual menu"))) {
            QTest::keyClick(view, Qt::Key_Menu);
        } else {
            QTest::keyClick(view, Qt::Key_Down);
            QTest::keyClick(view, Qt::Key_Down);
            QTest::keyClick(view, Qt::Key_Return);  // opens the blank entry row
        }
        QVERIFY(view->editorWidget());
        QTest::keyClicks(view->editorWidget(), QStringLiteral("X"));
        QTest::keyClick(view->editorWidget(), Qt::Key_Return);

        QVERIFY(!list.IsEditing());
        ToDoNodeClass* x = list.RowNode(wantRow);
        QVERIFY(x);
        QCOMPARE(x->ThisItem->Name, QStringLiteral("X"));
        QCOMPARE(list.ListIndex(), wantRow);
        QCOMPARE(view->currentIndex().row(), wantRow);
        QCOMPARE(w->CurrentNodePointer, x);
        QTRY_VERIFY(view->hasFocus());

        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(list.ListIndex(), wantRow + 1);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(list.ListIndex(), wantRow);
        QCOMPARE(w->CurrentNodePointer, x);

        QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(list.IsEditing());
        QCOMPARE(list.RowNode(list.ActiveCell()->Row())->MyParent, x);
        QCOMPARE(TreeText(*w->ThisList), wantTree);
    }
};

QP_TEST_MAIN(TestApp)
#include "tst_app.moc"
