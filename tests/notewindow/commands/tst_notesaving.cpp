// Saving a note, the save-all pass, Save a Copy, and the close and quit rules
// of the note windows, answered through the scripted dialogs.

#include "CommandFixtures.h"
#include "FileReads.h"
#include "SecondPath.h"
#include "TestDisks.h"
#include "TestEnvironment.h"

#include "notewindow/commands/ItemCommands.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/SaveQuillpad.h"
#include "platform/ListBoxModel.h"
#include "platform/ReportedWrite.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

using namespace commandtest;
using platform::AlertAnswer;
using platform::FolderItem;

class TestNoteSaving : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FolderItem m_folder;  // the default save folder
    std::unique_ptr<qptest::ScopedScriptedDialogs> m_dialogs;

    qptest::ScriptedDialogs& dialogs() { return **m_dialogs; }
    FolderItem file(const QString& name) const { return m_folder.child(name); }

    /// A note with a file: written once, entered in the Notes menu and checked.
    QPointer<platform::Window> savedNote(const QString& kind, const QString& tree, const QString& name)
    {
        QPointer<platform::Window> window = NewNote(kind, tree, name);
        NoteWindowClass* w = Note(window);
        dialogs().fileAnswers.enqueue(file(name + QStringLiteral(".qpxml")));
        commands::SaveNote(*w, false);
        if (!w->myFileMenuItem || w->Modified())
            qFatal("the note %s was not saved", qPrintable(name));
        return window;
    }

private slots:
    void initTestCase() { SetUpCommandTests(); }

    void init()
    {
        QVERIFY(m_dir.isValid());
        m_folder = FolderItem(m_dir.path() + QStringLiteral("/notes"));
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(m_folder.createFolder());
        ResetCommandPreferences(m_folder);
        m_dialogs = std::make_unique<qptest::ScopedScriptedDialogs>();
    }

    void cleanup()
    {
        TearDownWindows();
        m_dialogs.reset();
    }

    // ---- Save Note ----

    void firstSaveAsksForAFileAndEntersTheNote_data() { editingtest::KindsData(); }
    void firstSaveAsksForAFileAndEntersTheNote()
    {
        QFETCH(QString, kind);
        QPointer<platform::Window> window = NewNote(kind, "Milk,Eggs");
        NoteWindowClass* w = Note(window);
        w->setModified(true);
        dialogs().fileAnswers.enqueue(file("Groceries"));  // typed without the extension

        commands::_FileSaveNote_Action(*w);

        QCOMPARE(dialogs().asked, QStringList {"save: Save Your Note [Untitled.qpxml]"});
        QCOMPARE(dialogs().lastPrompt, QStringLiteral("Enter a name for your Quillpad file."));
        QCOMPARE(dialogs().lastStartFolder, m_folder);
        const FolderItem written = file("Groceries.qpxml");
        QCOMPARE(FileTree(written), QStringLiteral("Milk,Eggs"));
        // "Untitled" takes the file's name: in the file, the window, its
        // Window-menu entry and (colour notes) the header.
        QCOMPARE(FileTitle(written), QStringLiteral("Groceries"));
        QCOMPARE(w->ThisList->TheTitle, QStringLiteral("Groceries"));
        QCOMPARE(window->Title(), QStringLiteral("Groceries"));
        QCOMPARE(WindowMenuTexts(), QStringList {"Groceries"});
        if (auto* color = dynamic_cast<QuillpadW*>(w))
            QCOMPARE(color->TitleST()->Text(), QStringLiteral("Groceries"));
        QVERIFY(!w->Modified());
        QVERIFY(w->myFileMenuItem);
        QVERIFY(w->myFileMenuItem->Checked);
        QVERIFY(w->myFileMenuItem->AutoOpen);
        QVERIFY(!w->myFileMenuItem->WasOpenWhenQuit);
        QCOMPARE(w->myFileMenuItem->File(), written);
        QCOMPARE(NotesMenuTexts(), QStringList {"Groceries"});
    }

    void firstSaveCancelledChangesNothing()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "Milk");
        NoteWindowClass* w = Note(window);
        w->setModified(true);
        dialogs().fileAnswers.enqueue(std::nullopt);
        commands::_FileSaveNote_Action(*w);
        QVERIFY(w->Modified());
        QVERIFY(!w->myFileMenuItem);
        QVERIFY(NoteFilesModule::FileList.empty());
        QCOMPARE(window->Title(), QStringLiteral("Untitled"));
        QVERIFY(m_folder.children().isEmpty());
    }

    // A note first saved under a name that starts with a dot is titled
    // after the name without that dot.
    void firstSaveUnderAHiddenNameTitlesWithoutTheDot()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "Milk");
        NoteWindowClass* w = Note(window);
        w->setModified(true);
        dialogs().fileAnswers.enqueue(file(".hidden.qpxml"));
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(FileTitle(file(".hidden.qpxml")), QStringLiteral("hidden"));
        QCOMPARE(window->Title(), QStringLiteral("hidden"));
        QCOMPARE(NotesMenuTexts(), QStringList {"hidden"});
    }

    void saveWritesTheNotesOwnFileEvenWhenUnchanged()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::ColorWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        QVERIFY(file("Shop.qpxml").remove());
        dialogs().asked.clear();
        commands::_FileSaveNote_Action(*w);
        QVERIFY(dialogs().asked.isEmpty());
        QCOMPARE(FileTree(file("Shop.qpxml")), QStringLiteral("Milk"));
        // The user's own flag of the entry survives saving.
        w->myFileMenuItem->AutoOpen = false;
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(FileTree(file("Shop.qpxml")), QStringLiteral("Bread"));
        QVERIFY(!w->myFileMenuItem->AutoOpen);
        QVERIFY(!w->Modified());
    }

    // Where no folder of the user's takes the locks of the turns, a save
    // still writes the note, and says once in a run that it took no turn:
    // the next saves would only say it again.
    void aSaveWithoutATurnSaysSoOnce()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::ColorWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        const qptest::NoFolderForLocks none;
        if (!none.problem().isEmpty())
            QSKIP(qPrintable(none.problem()));
        dialogs().messages.clear();
        for (const char* name : {"Bread", "Eggs"}) {
            w->ThisList->TheList.front()->ThisItem->Name = QString::fromLatin1(name);
            w->setModified(true);
            commands::_FileSaveNote_Action(*w);
            QCOMPARE(FileTree(file("Shop.qpxml")), QString::fromLatin1(name));
            QVERIFY(!w->Modified());
        }
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(
            dialogs().messages.first().startsWith("The note was saved, but without waiting for its turn"),
            qPrintable(dialogs().messages.first()));
    }

    // Ctrl+S on a note whose items were all deleted writes the empty note.
    void theShortcutSavesANoteEmptiedOfItsItems()
    {
        editingtest::SetPromptOnDelete(false);
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk,Eggs", "Shop");
        NoteWindowClass* w = Note(window);
        for (int i = 0; i < 2; ++i) {
            w->ToDoLB()->ListIndex(0);
            commands::_NoteDeleteItem_Action(*w);
        }
        QVERIFY(w->ThisList->TheList.empty());
        QVERIFY(w->Modified());
        platform::windows().bringToFront(&w->window());
        platform::activateShortcut(*platform::findMenuItem("FileSaveNote"));
        QCOMPARE(FileTree(file("Shop.qpxml")), QString());
        QVERIFY(!w->Modified());
    }

    void saveCommitsTheCellBeingEdited()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        DoubleClickLB& list = *w->ToDoLB();
        list.EditCell(0, 0);
        list.ActiveCell()->SetText(QStringLiteral("Oat milk"));
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(FileTree(file("Shop.qpxml")), QStringLiteral("Oat milk"));
    }

    void saveAllWritesEveryModifiedNote()
    {
        XMLPreferences::SetPrefBoolean(QStringLiteral("SaveAllNotes"), true);
        QPointer<platform::Window> a = savedNote(NoteWindowClass::NormalWindow, "A", "A");
        QPointer<platform::Window> b = savedNote(NoteWindowClass::NormalWindow, "B", "B");
        QPointer<platform::Window> c = savedNote(NoteWindowClass::NormalWindow, "C", "C");  // unchanged
        QPointer<platform::Window> d = NewNote(NoteWindowClass::ColorWindow, "D", "D");     // no file
        QPointer<platform::Window> own = savedNote(NoteWindowClass::MetalWindow, "Own", "Own");
        for (const auto& window : {a, b, d, own})
            Note(window)->setModified(true);
        for (const char* name : {"A.qpxml", "B.qpxml", "C.qpxml"})
            QVERIFY(file(name).remove());
        dialogs().asked.clear();
        dialogs().fileAnswers.enqueue(std::nullopt);  // the note without a file: cancelled

        commands::_FileSaveNote_Action(*Note(own));

        QVERIFY(file("A.qpxml").exists());
        QVERIFY(file("B.qpxml").exists());
        QVERIFY(!file("C.qpxml").exists());
        QCOMPARE(dialogs().asked, QStringList {"save: Save Your Note [D.qpxml]"});
        QVERIFY(Note(d)->Modified());
        QVERIFY(!Note(a)->Modified() && !Note(b)->Modified() && !Note(own)->Modified());
    }

    void saveAllVisitsEveryNoteWhileItsDialogsReorderTheWindows()
    {
        XMLPreferences::SetPrefBoolean(QStringLiteral("SaveAllNotes"), true);
        QPointer<platform::Window> a = savedNote(NoteWindowClass::NormalWindow, "A", "A");
        QPointer<platform::Window> d = NewNote(NoteWindowClass::NormalWindow, "D", "D");  // no file
        QPointer<platform::Window> own = savedNote(NoteWindowClass::NormalWindow, "Own", "Own");
        QPointer<platform::Window> e = savedNote(NoteWindowClass::NormalWindow, "E", "E");
        for (const auto& window : {a, d, own, e})
            Note(window)->setModified(true);
        for (const char* name : {"A.qpxml", "E.qpxml"})
            QVERIFY(file(name).remove());
        dialogs().asked.clear();
        // While D's save dialog is open, the window at the back of the list
        // comes to the front (the desktop activates another note).
        dialogs().whileSaveDialogOpen = [] {
            platform::windows().bringToFront(platform::windows().At(platform::windows().Count() - 1));
        };
        dialogs().fileAnswers.enqueue(std::nullopt);

        commands::_FileSaveNote_Action(*Note(own));
        dialogs().whileSaveDialogOpen = nullptr;

        QVERIFY(file("A.qpxml").exists());
        QVERIFY(file("E.qpxml").exists());
        QCOMPARE(dialogs().asked, QStringList {"save: Save Your Note [D.qpxml]"});  // asked once
        QCOMPARE(dialogs().unanswered, 0);
        QVERIFY(!Note(a)->Modified() && !Note(e)->Modified() && !Note(own)->Modified());
    }

    void saveAllOffWritesOnlyTheOwnNote()
    {
        QPointer<platform::Window> other = savedNote(NoteWindowClass::NormalWindow, "A", "A");
        QPointer<platform::Window> own = savedNote(NoteWindowClass::NormalWindow, "B", "B");
        Note(other)->setModified(true);
        QVERIFY(file("A.qpxml").remove());
        commands::_FileSaveNote_Action(*Note(own));
        QVERIFY(!file("A.qpxml").exists());
        QVERIFY(Note(other)->Modified());
    }

    // The note the user saves is asked about once, whatever the answer: the
    // save-all pass writes every other modified note and leaves it alone,
    // as a save without the pass does.
    void theSavedNoteIsAskedAboutOnce_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saveAll");
        for (const char* answer : {"question cancelled", "refused", "dialog cancelled"})
            for (const bool saveAll : {true, false})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(answer, saveAll ? "save all" : "save current")))
                    << answer << saveAll;
    }
    void theSavedNoteIsAskedAboutOnce()
    {
        QFETCH(QString, answer);
        QFETCH(bool, saveAll);
        XMLPreferences::SetPrefBoolean(QStringLiteral("SaveAllNotes"), saveAll);
        QPointer<platform::Window> other = savedNote(NoteWindowClass::NormalWindow, "Tea", "Other");
        QPointer<platform::Window> own = answer == "dialog cancelled"
            ? NewNote(NoteWindowClass::ColorWindow, "Milk")
            : savedNote(NoteWindowClass::ColorWindow, "Milk", "Shop");
        Note(other)->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Coffee");
        Note(other)->setModified(true);
        Note(own)->setModified(true);
        const FolderItem note = file("Shop.qpxml");
        if (answer == "question cancelled") {
            QFile out(note.absolutePath());
            QVERIFY(out.open(QIODevice::Append) && out.write("<!-- theirs -->") > 0);
            dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        } else if (answer == "refused") {
            QVERIFY(note.remove() && note.createFolder());
        } else {
            dialogs().fileAnswers.enqueue(std::nullopt);
        }
        dialogs().asked.clear();
        dialogs().messages.clear();

        commands::_FileSaveNote_Action(*Note(own));

        QCOMPARE(dialogs().asked.size(), 1);
        QCOMPARE(dialogs().unanswered, 0);
        if (answer == "refused") {
            // A folder holds no contents of a file that could be kept.
            QVERIFY(
                dialogs().messages.first().contains(QStringLiteral("A folder stands at the file's name.")));
            QVERIFY(dialogs().messages.first().endsWith(
                QStringLiteral("The file was not made: nothing was written.")));
        }
        QVERIFY(Note(own)->Modified());
        // The other note is written by the pass alone.
        QCOMPARE(FileTree(file("Other.qpxml")), saveAll ? QStringLiteral("Coffee") : QStringLiteral("Tea"));
        QCOMPARE(Note(other)->Modified(), !saveAll);
    }

    // ---- Save Note As a Copy ----

    void copyOfANoteWithAFileLeavesTheNoteAlone()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        const auto entry = w->myFileMenuItem;
        w->setModified(true);
        dialogs().asked.clear();
        dialogs().fileAnswers.enqueue(file("Copy.qpxml"));
        commands::_FileSaveNoteAs_Action(*w);
        QCOMPARE(dialogs().asked, QStringList {"save: Save Your Note [Shop.qpxml]"});
        QCOMPARE(FileTree(file("Copy.qpxml")), QStringLiteral("Milk"));
        QCOMPARE(FileTitle(file("Copy.qpxml")), QStringLiteral("Shop"));
        QCOMPARE(w->myFileMenuItem, entry);
        QCOMPARE(entry->File(), file("Shop.qpxml"));
        QVERIFY(entry->Checked);
        QVERIFY(w->Modified());
        QCOMPARE(NotesMenuTexts(), QStringList {"Shop"});
    }

    void copyOfANeverSavedNoteBecomesItsOpenFile()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::ColorWindow, "Milk");
        NoteWindowClass* w = Note(window);
        w->setModified(true);
        dialogs().fileAnswers.enqueue(file("Copy.qpxml"));
        commands::_FileSaveNoteAs_Action(*w);
        QVERIFY(w->myFileMenuItem);
        QCOMPARE(w->myFileMenuItem->File(), file("Copy.qpxml"));
        QVERIFY(w->myFileMenuItem->Checked);
        QCOMPARE(window->Title(), QStringLiteral("Copy"));
        QVERIFY(w->Modified());
    }

    // A copy onto the note's own file would be no copy but a save that
    // leaves the note marked as changed: it is refused, however the chosen
    // path reaches the file. The save dialog takes that file without asking
    // whether to replace it, nor does the program ask (for a name chosen
    // without its extension): the one answer is the message, which says
    // that the copy, not the note, was refused. Nothing is written, and the
    // note keeps its changes, its file and its entry.
    void aCopyOntoTheNotesOwnFileIsRefusedWithoutAQuestion_data()
    {
        QTest::addColumn<QString>("way");
        const QStringList ways = qptest::SecondPath::Ways() +
            QStringList {"a link to the file", "the name without its extension",
                         "other letters on a FAT disk"};
        for (const QString& way : ways)
            QTest::newRow(qPrintable(way)) << way;
    }
    void aCopyOntoTheNotesOwnFileIsRefusedWithoutAQuestion()
    {
        QFETCH(QString, way);
        FolderItem folder = m_folder;
        std::unique_ptr<qptest::FatDisk> fat;
        if (way == "other letters on a FAT disk") {
            fat = std::make_unique<qptest::FatDisk>(m_dir.path() + QStringLiteral("/fat.img"),
                                                    m_dir.path() + QStringLiteral("/FAT"));
            if (!fat->mounted())
                QSKIP(qPrintable(fat->problem()));
            folder = FolderItem(fat->path());
        }
        const FolderItem own = folder.child(QStringLiteral("Shop.qpxml"));
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        dialogs().fileAnswers.enqueue(own);
        commands::SaveNote(*w, false);
        const NoteFilesModule::Entry entry = w->myFileMenuItem;
        QVERIFY(entry && !w->Modified());

        FolderItem chosen;
        std::unique_ptr<qptest::SecondPath> second;
        if (way == "a link to the file") {
            chosen = FolderItem(m_dir.path() + QStringLiteral("/Shop link.qpxml"));
            QVERIFY(QFile::link(own.absolutePath(), chosen.absolutePath()));
        } else if (way == "the name without its extension") {
            chosen = folder.child(QStringLiteral("Shop"));
        } else if (fat) {
            chosen = folder.child(QStringLiteral("SHOP.qpxml"));
        } else {
            second = std::make_unique<qptest::SecondPath>(own, way, m_dir.path() + QStringLiteral("/second"));
            if (second->path().isNull())
                QSKIP(qPrintable(second->problem()));
            chosen = second->path();
        }
        // The path the message names: the one chosen, with the extension the
        // program adds to a name without it.
        const FolderItem named = way == "the name without its extension" ? own : chosen;
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);
        const QByteArray saved = *own.readAll(qptest::kReadLimit);
        dialogs().asked.clear();
        dialogs().fileAnswers.enqueue(chosen);

        commands::_FileSaveNoteAs_Action(*w);

        const QString message =
            QStringLiteral(
                "A copy of the note cannot be saved over the note's own file \"%1\": use \"Save Note\" "
                "(Ctrl+S) to save the note to its file, or choose another name for the copy.")
                .arg(named.absolutePath());
        QCOMPARE(dialogs().asked,
                 (QStringList {"save: Save Your Note [Shop.qpxml]", QStringLiteral("message: ") + message}));
        QCOMPARE(dialogs().messages, QStringList {commands::OwnFileCopyMessage(named)});
        QCOMPARE(dialogs().unanswered, 0);
        QCOMPARE(*own.readAll(qptest::kReadLimit), saved);
        QVERIFY(w->Modified());
        QCOMPARE(window->Title(), QStringLiteral("Shop"));
        QCOMPARE(w->myFileMenuItem, entry);
        QCOMPARE(entry->File().absolutePath(), own.absolutePath());
        QVERIFY(entry->Checked);
        QCOMPARE(NotesMenuTexts(), QStringList {"Shop"});
    }

    // ---- refusals and failures ----

    void savingOntoTheFileOfAnotherOpenNoteIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("first save") << "save";
        QTest::newRow("copy") << "copy";
        QTest::newRow("close, Save") << "close";
    }
    void savingOntoTheFileOfAnotherOpenNoteIsRefused()
    {
        QFETCH(QString, how);
        QPointer<platform::Window> first = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        QPointer<platform::Window> second = NewNote(NoteWindowClass::NormalWindow, "Nails");
        NoteWindowClass* w = Note(second);
        w->setModified(true);
        dialogs().asked.clear();
        dialogs().fileAnswers.enqueue(file("Shop.qpxml"));
        if (how == "save") {
            commands::_FileSaveNote_Action(*w);
        } else if (how == "copy") {
            commands::_FileSaveNoteAs_Action(*w);
        } else {
            dialogs().alertAnswers.enqueue(AlertAnswer::Action);
            QVERIFY(!second->Close());
            QVERIFY(second);
        }
        // A copy is refused in the words of a refused copy, a save as a save.
        const QString refusal = how == "copy"
            ? QStringLiteral(
                  "A copy of the note cannot be saved over the file \"%1\" of another note that is "
                  "open: it would replace that note. Choose another name for the copy.")
                  .arg(file("Shop.qpxml").absolutePath())
            : QStringLiteral("The note could not be saved!\n\nThe file \"%1\" is the file of another note "
                             "that is open. Choose another name, or close that note first.")
                  .arg(file("Shop.qpxml").absolutePath());
        QCOMPARE(dialogs().messages, QStringList {refusal});
        // The dialog does not ask whether to replace the file, which the
        // program refuses: the refusal is the one answer.
        QCOMPARE(dialogs().asked.mid(how == "close" ? 1 : 0),
                 (QStringList {"save: Save Your Note [Untitled.qpxml]", "message: " + refusal}));
        QCOMPARE(FileTree(file("Shop.qpxml")), QStringLiteral("Milk"));
        QVERIFY(!w->myFileMenuItem);
        QVERIFY(w->Modified());
        QCOMPARE(Note(first)->myFileMenuItem->OpenWindow(), Note(first));
    }

    // A note's first file may be the file of a closed note on the Notes menu
    // (the save dialog asks before it replaces a file): the note takes that
    // note's place, and its entry. A copy of a note that has a file of its
    // own is refused there, in the words of a refused copy and without the
    // question: it would replace the closed note unseen.
    void aClosedNotesFileOnTheNotesMenu_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hasFile");
        QTest::newRow("first save") << "save" << false;
        QTest::newRow("first save by a copy") << "copy" << false;
        QTest::newRow("close, Save") << "close" << false;
        QTest::newRow("copy of a note with a file") << "copy" << true;
    }
    void aClosedNotesFileOnTheNotesMenu()
    {
        QFETCH(QString, how);
        QFETCH(bool, hasFile);
        QPointer<platform::Window> first = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        const NoteFilesModule::Entry shop = Note(first)->myFileMenuItem;
        QVERIFY(first->Close());
        QTRY_VERIFY(!first);
        QPointer<platform::Window> second = hasFile
            ? savedNote(NoteWindowClass::NormalWindow, "Nails", "Tools")
            : NewNote(NoteWindowClass::NormalWindow, "Nails", "Tools");
        NoteWindowClass* w = Note(second);
        w->setModified(true);
        dialogs().asked.clear();
        dialogs().fileAnswers.enqueue(file("Shop.qpxml"));
        if (how == "save") {
            commands::_FileSaveNote_Action(*w);
        } else if (how == "copy") {
            commands::_FileSaveNoteAs_Action(*w);
        } else {
            dialogs().alertAnswers.enqueue(AlertAnswer::Action);
            QVERIFY(second->Close());
        }
        QCOMPARE(dialogs().asked.filter(QStringLiteral("replace:")),
                 hasFile ? QStringList() : QStringList {"replace: Shop.qpxml"});
        if (hasFile) {
            QCOMPARE(
                dialogs().messages,
                QStringList {commands::FileOfListedNoteMessage(file("Shop.qpxml"), QStringLiteral("Shop"))});
            QCOMPARE(dialogs().messages.first(),
                     QStringLiteral("A copy of the note cannot be saved over the file \"%1\" of the note "
                                    "\"Shop\" on the Notes menu: it would replace that note. Choose another "
                                    "name for the copy, or remove that note from the Notes menu first.")
                         .arg(file("Shop.qpxml").absolutePath()));
            QCOMPARE(FileTree(file("Shop.qpxml")), QStringLiteral("Milk"));
            QCOMPARE(NotesMenuTexts(), (QStringList {"Shop", "Tools"}));
            QVERIFY(w->Modified());
        } else {
            QVERIFY(dialogs().messages.isEmpty());
            QCOMPARE(FileTree(file("Shop.qpxml")), QStringLiteral("Nails"));
            QCOMPARE(NotesMenuTexts(), QStringList {"Tools"});
            QCOMPARE(NoteFilesModule::FileList, std::vector<NoteFilesModule::Entry> {shop});
        }
    }

    void aFailedWriteChangesNothingAndKeepsTheWindow()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::ColorWindow, "Milk");
        NoteWindowClass* w = Note(window);
        w->setModified(true);
        const FolderItem nowhere(m_dir.path() + QStringLiteral("/missing/Shop.qpxml"));

        dialogs().fileAnswers.enqueue(nowhere);
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(dialogs().messages.size(), 1);  // the write failure, reported
        QVERIFY(w->Modified());
        QVERIFY(!w->myFileMenuItem);
        QVERIFY(NoteFilesModule::FileList.empty());
        QCOMPARE(window->Title(), QStringLiteral("Untitled"));  // not renamed after a failed write

        // A close that needed the write keeps the window.
        dialogs().alertAnswers.enqueue(AlertAnswer::Action);
        dialogs().fileAnswers.enqueue(nowhere);
        QVERIFY(!window->Close());
        QVERIFY(window);
        QVERIFY(w->Modified());
    }

    void aFailedWriteToTheNotesOwnFileStopsTheQuit()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        w->myFileMenuItem->myFileData =
            FolderItem(m_dir.path() + QStringLiteral("/gone/Shop.qpxml")).storedReference();
        w->myFileMenuItem->WasOpenWhenQuit = false;
        w->setModified(true);
        QVERIFY(commands::Event_CancelClose(*w, true));
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(w->Modified());
        QVERIFY(!w->myFileMenuItem->WasOpenWhenQuit);
    }

    // A note's file that has become a symbolic link since the note was
    // opened or saved is not written through: the link could lead to any
    // file. Save and quit (also a quit without questions, as by a signal)
    // say why and keep the note open and changed. A note opened through a
    // link saves through it, and a file replaced by a plain file is saved
    // over.
    void aFileSwappedForALinkIsNotWrittenThrough_data()
    {
        QTest::addColumn<QString>("how");  // how the note's file changes after it was opened
        QTest::addColumn<bool>("openedThroughLink");
        QTest::addColumn<bool>("written");
        QTest::newRow("plain file, then a link") << "link" << false << false;
        QTest::newRow("plain file, then a link that leads nowhere") << "dangling" << false << false;
        QTest::newRow("plain file, then another plain file") << "plain" << false << true;
        QTest::newRow("plain file, unchanged") << "" << false << true;
        QTest::newRow("opened through a link") << "" << true << true;
        QTest::newRow("opened through a link, then a link elsewhere") << "link" << true << false;
        QTest::newRow("opened through a link, its target replaced by a plain file")
            << "target" << true << true;
    }
    void aFileSwappedForALinkIsNotWrittenThrough()
    {
        QFETCH(QString, how);
        QFETCH(bool, openedThroughLink);
        QFETCH(bool, written);
        const FolderItem note = file("Shop.qpxml");
        const FolderItem target = file("target.qpxml");
        const FolderItem other = file("other.txt");
        const QByteArray otherBytes("someone else's file");
        QVERIFY(!other.writeAllAtomically(otherBytes));
        {
            QPointer<platform::Window> first = NewNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
            QVERIFY(XMLmodule::SaveQuillpad(openedThroughLink ? target : note, Note(first)->ThisList.get(),
                                            *Note(first)));
            TearDownWindows();
            NoteFilesModule::FileList.clear();
        }
        if (openedThroughLink)
            QVERIFY(QFile::link(target.absolutePath(), note.absolutePath()));
        NoteWindowClass* w = XMLmodule::LoadQuillpad(note, nullptr);
        QVERIFY(w);
        QPointer<platform::Window> window(&w->window());
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);

        const QByteArray before = *note.readAll(qptest::kReadLimit);
        if (how == "target") {
            QVERIFY(!target.writeAllAtomically(before));
        } else if (!how.isEmpty()) {
            QVERIFY(QFile::rename(note.absolutePath(), file("Shop2.qpxml").absolutePath()));
            if (how == "link")
                QVERIFY(QFile::link(other.absolutePath(), note.absolutePath()));
            else if (how == "dangling")
                QVERIFY(QFile::link(file("nowhere.txt").absolutePath(), note.absolutePath()));
            else
                QVERIFY(!note.writeAllAtomically(before));
        }
        const QString leadsTo = (how == "dangling" ? file("nowhere.txt") : other).absolutePath();
        // A link that leads nowhere holds no contents to keep.
        const QStringList refusal {platform::WriteFailureMessage(
            note,
            platform::FileBecameLinkReason(leadsTo, openedThroughLink ? target.absolutePath() : QString()),
            how != "dangling")};

        commands::_FileSaveNote_Action(*w);
        if (written) {
            QVERIFY(dialogs().messages.isEmpty());
            QVERIFY(!w->Modified());
            QCOMPARE(FileTree(note), QStringLiteral("Bread"));
            QCOMPARE(note.isSymLink(), openedThroughLink || how == "link");
            if (openedThroughLink)
                QCOMPARE(FileTree(target), QStringLiteral("Bread"));  // through the link
        } else {
            QCOMPARE(dialogs().messages.join("|"), refusal.join("|"));
            QVERIFY(w->Modified());
            QVERIFY(note.isSymLink());
            QVERIFY(!file("nowhere.txt").exists());
            // Nor at quit, asked or not: the quit stops, the note stays.
            QVERIFY(commands::Event_CancelClose(*w, true));
            commands::setQuitWithoutPrompts(true);
            QVERIFY(commands::Event_CancelClose(*w, true));
            commands::setQuitWithoutPrompts(false);
            QCOMPARE(dialogs().messages, refusal + refusal + refusal);
            QVERIFY(window);
            QVERIFY(w->Modified());
            QVERIFY(!file("nowhere.txt").exists());
        }
        QCOMPARE(*other.readAll(qptest::kReadLimit), otherBytes);
        if (file("Shop2.qpxml").exists())  // the file moved away is not touched
            QCOMPARE(*file("Shop2.qpxml").readAll(qptest::kReadLimit), before);
    }

    // A note is never written into a folder it did not come from: when the
    // path to its file leads into another folder than when the note was
    // opened or saved (another place and another folder), or into none,
    // every way of writing the note's own file (Save, the save-all pass, Save
    // at close, the quit, asked or not) refuses with a message naming the
    // folder on the way that changed and what to do; the note stays open and
    // changed, and the files of both folders are left alone. The same folder
    // is never refused: reached through a link left in its place, or made
    // again at its place. A note opened through links saves through them
    // while they lead where they did, and again once a changed folder is put
    // back. A folder made again holding another file of the note's name asks
    // before that file is replaced.
    void aFolderOnTheWaySwappedIsNotWrittenInto_data()
    {
        QTest::addColumn<QString>("opened");  // the path the note is opened by
        QTest::addColumn<QString>("change");  // what happens on the way: what, the folder, where to
        QTest::addColumn<QString>("says");    // what the message says changed; empty: written
        const QString shop = QStringLiteral("/Shop.qpxml");
        const QString written;
        QTest::newRow("unchanged") << "docs/sub" + shop << QString() << written;
        QTest::newRow("its folder replaced by a link to another folder")
            << "docs/sub" + shop << "link docs/sub elsewhere/sub"
            << "\"ROOT/docs/sub\" on the way to this file has been replaced by a symbolic link to "
               "\"ROOT/elsewhere/sub\"";
        QTest::newRow("a folder higher up replaced by a link")
            << "docs/sub" + shop << "link docs elsewhere"
            << "\"ROOT/docs\" on the way to this file has been replaced by a symbolic link to "
               "\"ROOT/elsewhere\"";
        QTest::newRow("a link on the way re-pointed")
            << "via/sub" + shop << "repoint via elsewhere"
            << "\"ROOT/via\" on the way to this file leads to \"ROOT/elsewhere\" now; it led to "
               "\"ROOT/docs\"";
        QTest::newRow("its folder moved away and another made in its place, with another file of that name")
            << "docs/sub" + shop << "folder docs/sub"
            << "ASKS";
        QTest::newRow("its folder moved away, nothing in its place")
            << "docs/sub" + shop << "gone docs/sub"
            << "\"ROOT/docs/sub\" on the way to this file has been moved or removed since the note was "
               "opened "
               "or last saved. Quillpads does not make it again: the note stays open with its changes. Put "
               "the "
               "folder back at \"ROOT/docs/sub\" and save again, or keep the note in another file with "
               "\"Save "
               "Note As a Copy...\".";
        QTest::newRow("its folder moved, a link to it left in its place")
            << "docs/sub" + shop << "movedlink docs/sub" << written;
        QTest::newRow("its folder made again, the note's file moved back into it")
            << "docs/sub" + shop << "remade docs/sub" << written;
        QTest::newRow("opened through a link to its folder") << "subvia" + shop << QString() << written;
        QTest::newRow("opened with a linked folder on the way") << "via/sub" + shop << QString() << written;
        QTest::newRow("a link on the way made again to the same place")
            << "via/sub" + shop << "repoint via docs" << written;
    }
    void aFolderOnTheWaySwappedIsNotWrittenInto()
    {
        QFETCH(QString, opened);
        QFETCH(QString, change);
        QFETCH(QString, says);
        const QString root = m_dir.path();
        const auto at = [&](const QString& path) { return FolderItem(root + u'/' + path); };
        const FolderItem own = at("docs/sub/Shop.qpxml");
        const FolderItem others = at("elsewhere/sub/Shop.qpxml");
        QVERIFY(at("docs/sub").createFolder() && at("elsewhere/sub").createFolder());
        QVERIFY(QFile::link(at("docs").absolutePath(), at("via").absolutePath()));
        QVERIFY(QFile::link(at("docs/sub").absolutePath(), at("subvia").absolutePath()));
        for (const auto& [note, tree] : {std::pair {own, "Milk"}, std::pair {others, "Eggs"}}) {
            QPointer<platform::Window> first = NewNote(NoteWindowClass::NormalWindow, tree, "Shop");
            QVERIFY(XMLmodule::SaveQuillpad(note, Note(first)->ThisList.get(), *Note(first)));
            TearDownWindows();
            NoteFilesModule::FileList.clear();
        }
        const QByteArray ownBytes = *own.readAll(qptest::kReadLimit);
        const QByteArray otherBytes = *others.readAll(qptest::kReadLimit);

        NoteWindowClass* w = XMLmodule::LoadQuillpad(at(opened), nullptr);
        QVERIFY(w);
        QPointer<platform::Window> window(&w->window());
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);

        // The change on the way, and how it is undone.
        const QStringList words = change.split(u' ', Qt::SkipEmptyParts);
        const QString what = words.value(0);
        const FolderItem changed = at(words.value(1));
        const FolderItem movedAway(changed.absolutePath() + QStringLiteral("-moved"));
        const auto linkTo = [&](const QString& target) {
            return QFile::link(at(target).absolutePath(), changed.absolutePath());
        };
        if (what == "link" || what == "folder" || what == "gone" || what == "movedlink" || what == "remade")
            QVERIFY(QFile::rename(changed.absolutePath(), movedAway.absolutePath()));
        if (what == "link")
            QVERIFY(linkTo(words.value(2)));
        else if (what == "movedlink")
            QVERIFY(QFile::link(movedAway.absolutePath(), changed.absolutePath()));
        else if (what == "remade")
            QVERIFY(changed.createFolder() &&
                    QFile::rename(movedAway.child("Shop.qpxml").absolutePath(),
                                  changed.child("Shop.qpxml").absolutePath()));
        else if (what == "repoint")
            QVERIFY(QFile::remove(changed.absolutePath()) && linkTo(words.value(2)));
        else if (what == "folder")
            QVERIFY(changed.createFolder() && !changed.child("Shop.qpxml").writeAllAtomically(otherBytes));
        const auto putBack = [&] {
            if (what == "repoint")
                return QFile::remove(changed.absolutePath()) && linkTo(QStringLiteral("docs"));
            const bool cleared = changed.isSymLink() ? QFile::remove(changed.absolutePath())
                                                     : !changed.exists() || changed.remove();
            return cleared && QFile::rename(movedAway.absolutePath(), changed.absolutePath());
        };

        if (says == "ASKS")
            dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        commands::_FileSaveNote_Action(*w);
        if (says.isEmpty()) {
            QCOMPARE(dialogs().asked, QStringList());
            QVERIFY(!w->Modified());
            QCOMPARE(FileTree(own), QStringLiteral("Bread"));
            QCOMPARE(*others.readAll(qptest::kReadLimit), otherBytes);
            QVERIFY(at("via").isSymLink() && at("subvia").isSymLink());  // saved through the links
            if (what == "movedlink")
                QCOMPARE(FileTree(movedAway.child("Shop.qpxml")), QStringLiteral("Bread"));
            return;
        }
        if (says == "ASKS") {
            // Cancelled: nothing written, the note still changed.
            QCOMPARE(dialogs().asked.size(), 1);
            QVERIFY(dialogs().asked.first().startsWith("alert: Another program has changed the file"));
            QCOMPARE(*changed.child("Shop.qpxml").readAll(qptest::kReadLimit), otherBytes);
            QCOMPARE(*movedAway.child("Shop.qpxml").readAll(qptest::kReadLimit), ownBytes);
            QVERIFY(w->Modified());
            return;
        }
        QCOMPARE(dialogs().messages.size(), 1);
        const QString message = dialogs().messages.first();
        QVERIFY2(message.contains(QString(says).replace("ROOT", root)), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("/Shop.qpxml\" could not be written")));
        QVERIFY(w->Modified());

        // Nor by the save-all pass, at close, or at quit, asked or not.
        commands::SaveAllModifiedNotes();
        dialogs().alertAnswers.enqueue(AlertAnswer::Action);
        QVERIFY(!window->Close());
        QVERIFY(commands::Event_CancelClose(*w, true));
        commands::setQuitWithoutPrompts(true);
        QVERIFY(commands::Event_CancelClose(*w, true));
        commands::setQuitWithoutPrompts(false);
        QCOMPARE(dialogs().messages, QStringList(5, message));
        QVERIFY(window);
        QVERIFY(w->Modified());

        // Neither the other folder's note nor the note's own file (wherever
        // it went) was written.
        QCOMPARE(*others.readAll(qptest::kReadLimit), otherBytes);
        if (what == "folder")
            QCOMPARE(*changed.child("Shop.qpxml").readAll(qptest::kReadLimit), otherBytes);
        const FolderItem ownNow = what == "repoint"
            ? own
            : FolderItem(
                  QString(own.absolutePath()).replace(changed.absolutePath(), movedAway.absolutePath()));
        QCOMPARE(*ownNow.readAll(qptest::kReadLimit), ownBytes);

        // Put back, the note saves into its own folder again.
        QVERIFY(putBack());
        dialogs().messages.clear();
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(dialogs().messages, QStringList());
        QVERIFY(!w->Modified());
        QCOMPARE(FileTree(own), QStringLiteral("Bread"));
        QCOMPARE(*others.readAll(qptest::kReadLimit), otherBytes);
    }

    // A note's file that another program has changed since the note was
    // opened or saved (a new file renamed over it, or rewritten in place) is
    // never overwritten without a question, however the note is written:
    // Save, the save-all pass, the close's save, the quit's save. The
    // question names the file's whole path; Cancel (the default, and Escape)
    // leaves the file as it is and the note changed, and stops a quit;
    // Replace writes the note. A quit that cannot ask (a signal) leaves the
    // file, keeps the note and says why.
    void anotherProgramsChangeIsAskedAbout_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("route");
        for (const char* change : {"renamed over", "rewritten in place"})
            for (const char* route : {"save", "save all", "close", "quit", "signal quit"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(change, route))) << change << route;
    }
    void anotherProgramsChangeIsAskedAbout()
    {
        QFETCH(QString, change);
        QFETCH(QString, route);
        XMLPreferences::SetPrefBoolean(QStringLiteral("SaveAllNotes"), route == "save all");
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        QPointer<platform::Window> front = savedNote(NoteWindowClass::NormalWindow, "Tea", "Front");
        NoteWindowClass* w = Note(window);
        const FolderItem note = file("Shop.qpxml");
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);

        // Another program's version: another title, the same size.
        const QByteArray theirs =
            note.readAll(qptest::kReadLimit)->replace("<NoteTitle>Shop<", "<NoteTitle>Shoq<");
        if (change == "renamed over") {
            QVERIFY(!file("theirs.tmp").writeAllAtomically(theirs));
            QVERIFY(::rename(QFile::encodeName(file("theirs.tmp").absolutePath()).constData(),
                             QFile::encodeName(note.absolutePath()).constData()) == 0);
        } else {
            QFile out(note.absolutePath());
            QVERIFY(out.open(QIODevice::ReadWrite) && out.write(theirs) == theirs.size());
        }
        dialogs().asked.clear();

        // Writes the note the way of the row; true when the window stays.
        const auto writeByRoute = [&]() -> bool {
            if (route == "save")
                commands::_FileSaveNote_Action(*w);
            else if (route == "save all")
                commands::_FileSaveNote_Action(*Note(front));
            else if (route == "close") {
                dialogs().alertAnswers.prepend(AlertAnswer::Action);  // Save, when asked to close
                return !window->Close();
            } else if (route == "quit")
                return commands::Event_CancelClose(*w, true);
            else {
                commands::setQuitWithoutPrompts(true);
                const bool kept = commands::Event_CancelClose(*w, true);
                commands::setQuitWithoutPrompts(false);
                return kept;
            }
            return true;
        };

        if (route == "signal quit") {
            QVERIFY(writeByRoute());
            QCOMPARE(dialogs().alerts.size(), 0);
            QCOMPARE(
                dialogs().messages,
                QStringList {platform::WriteFailureMessage(note, platform::FileChangedUnattendedReason())});
            QCOMPARE(*note.readAll(qptest::kReadLimit), theirs);
            QVERIFY(w->Modified());
            return;
        }
        // Cancel: the file stays theirs, the note changed, the window open.
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        QVERIFY(writeByRoute());
        QVERIFY(window);
        const QList<platform::Alert> questions = dialogs().alerts.mid(route == "close" ? 1 : 0);
        QCOMPARE(questions.size(), 1);
        const platform::Alert& question = questions.first();
        QCOMPARE(question.message,
                 QStringLiteral("Another program has changed the file of the note \"Shop\"."));
        QVERIFY(question.explanation.contains("\"" + note.absolutePath() +
                                              "\" has been changed by another program"));
        QCOMPARE(question.actionButton, QStringLiteral("&Replace"));
        QCOMPARE(question.cancelButton, QStringLiteral("Cancel"));
        QCOMPARE(question.defaultAnswer, std::optional(AlertAnswer::Cancel));
        QCOMPARE(question.DismissAnswer(), AlertAnswer::Cancel);
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(*note.readAll(qptest::kReadLimit), theirs);
        QVERIFY(w->Modified());
        QCOMPARE(FileTree(file("Front.qpxml")), QStringLiteral("Tea"));

        // Replace: the note is written over their version; the next save asks nothing.
        dialogs().alerts.clear();
        dialogs().alertAnswers.enqueue(AlertAnswer::Action);
        QCOMPARE(writeByRoute(), route == "save" || route == "save all");
        QCOMPARE(FileTree(note), QStringLiteral("Bread"));
        QCOMPARE(FileTitle(note), QStringLiteral("Shop"));
        QCOMPARE(dialogs().messages, QStringList());
        QCOMPARE(dialogs().unanswered, 0);
        if (route == "save" || route == "save all") {
            QVERIFY(!w->Modified());
            w->setModified(true);
            dialogs().alerts.clear();
            commands::_FileSaveNote_Action(*w);
            QCOMPARE(dialogs().alerts.size(), 0);
        }
    }

    // Replace writes only while the file still holds the version the user
    // agreed to replace: another change made while the question is open is
    // asked about again, never overwritten unasked.
    void replaceWritesOnlyTheVersionAgreedTo_data()
    {
        QTest::addColumn<int>("second");  // the answer to the second question
        QTest::newRow("Cancel") << int(AlertAnswer::Cancel);
        QTest::newRow("Replace") << int(AlertAnswer::Action);
    }
    void replaceWritesOnlyTheVersionAgreedTo()
    {
        QFETCH(int, second);
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        const FolderItem note = file("Shop.qpxml");
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);
        const QByteArray ours = *note.readAll(qptest::kReadLimit);
        const auto theirs = [&](const char* title) {
            return QByteArray(ours).replace("<NoteTitle>Shop<", QByteArray("<NoteTitle>") + title + "<");
        };
        const auto renameOver = [&](const QByteArray& text) {
            return !file("theirs.tmp").writeAllAtomically(text) &&
                ::rename(QFile::encodeName(file("theirs.tmp").absolutePath()).constData(),
                         QFile::encodeName(note.absolutePath()).constData()) == 0;
        };
        QVERIFY(renameOver(theirs("Shoq")));
        int questions = 0;
        dialogs().whileAlertOpen = [&](const platform::Alert&) {
            if (++questions == 1)
                QVERIFY(renameOver(theirs("Shor")));  // changed once more while the user is asked
        };
        dialogs().alerts.clear();
        dialogs().alertAnswers << AlertAnswer::Action << AlertAnswer(second);

        commands::_FileSaveNote_Action(*w);
        dialogs().whileAlertOpen = nullptr;
        QCOMPARE(dialogs().alerts.size(), 2);
        for (const platform::Alert& question : std::as_const(dialogs().alerts))
            QCOMPARE(question.message,
                     QStringLiteral("Another program has changed the file of the note \"Shop\"."));
        QCOMPARE(dialogs().unanswered, 0);
        if (second == int(AlertAnswer::Cancel)) {
            QCOMPARE(*note.readAll(qptest::kReadLimit), theirs("Shor"));
            QVERIFY(w->Modified());
        } else {
            QCOMPARE(FileTree(note), QStringLiteral("Bread"));
            QVERIFY(!w->Modified());
        }
    }

    // The program's own moves of a note's file keep what the note knows of
    // the file's contents: another program's change of the file at its new
    // place is asked about at the next save, as it would be at the old.
    void aFileTheProgramMovedStillAsksAboutAnotherProgramsChange()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);
        const FolderItem from = file("Shop.qpxml");
        const FolderItem to = FolderItem(m_dir.path()).child(QStringLiteral("moved/Shop.qpxml"));
        // As the move of old note files does: a copy at the new place, the
        // old file taken away.
        QVERIFY(to.parent().createFolder());
        QVERIFY(QFile::copy(from.absolutePath(), to.absolutePath()) && from.remove());
        QVERIFY(NoteFilesModule::FollowMovedFiles({{from, to}}));
        QCOMPARE(w->myFileMenuItem->File(), to);

        // Another program's version: another title, the same size, in place.
        const QByteArray theirs =
            to.readAll(qptest::kReadLimit)->replace("<NoteTitle>Shop<", "<NoteTitle>Shoq<");
        {
            QFile out(to.absolutePath());
            QVERIFY(out.open(QIODevice::ReadWrite) && out.write(theirs) == theirs.size());
        }
        dialogs().alerts.clear();
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(dialogs().alerts.size(), 1);
        QCOMPARE(dialogs().alerts.first().message,
                 QStringLiteral("Another program has changed the file of the note \"Shop\"."));
        QCOMPARE(*to.readAll(qptest::kReadLimit), theirs);
        QVERIFY(!from.exists());
        QVERIFY(w->Modified());
    }

    // The note's own file reached by another spelling of its path (through
    // a link to a folder on the way) is still the note's own: a note handed
    // over by that path keeps the record of the file, and another program's
    // change is asked about.
    void theOwnFileByAnotherPathIsAskedAbout_data()
    {
        QTest::addColumn<bool>("listedThroughLink");
        QTest::newRow("listed through the link, handed over by the real path") << true;
        QTest::newRow("listed by the real path, handed over through the link") << false;
    }
    void theOwnFileByAnotherPathIsAskedAbout()
    {
        QFETCH(bool, listedThroughLink);
        const FolderItem real(m_dir.path() + QStringLiteral("/data/docs"));
        QVERIFY(real.createFolder());
        const FolderItem link(m_dir.path() + QStringLiteral("/Documents"));
        QVERIFY(QFile::link(real.absolutePath(), link.absolutePath()));
        const FolderItem listed = (listedThroughLink ? link : real).child(QStringLiteral("f.qpxml"));
        const FolderItem other = (listedThroughLink ? real : link).child(QStringLiteral("f.qpxml"));

        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        dialogs().fileAnswers.enqueue(listed);
        commands::SaveNote(*Note(window), false);
        const NoteFilesModule::Entry entry = Note(window)->myFileMenuItem;
        QVERIFY(entry);
        // Closed, then handed over by a later launch under the other path.
        QVERIFY(window->Close());
        NoteFilesModule::KnownFiles known;
        QVERIFY(!commands::OpenHandedNoteFile(other, known).refused);
        QVERIFY(entry->OpenWindow());
        window = &entry->OpenWindow()->window();
        // Read at the path of its entry: the record is of that path.
        QVERIFY(entry->WayToFile);
        QCOMPARE(entry->WayToFile->file().absolutePath(), listed.absolutePath());
        NoteWindowClass* w = Note(window);
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(1));
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);
        {
            QFile out(listed.absolutePath());
            QVERIFY(out.open(QIODevice::Append) && out.write("<!-- theirs -->") > 0);
        }
        const QByteArray theirs = *listed.readAll(qptest::kReadLimit);
        dialogs().asked.clear();
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(dialogs().alerts.size(), 1);
        QCOMPARE(dialogs().alerts.first().message,
                 QStringLiteral("Another program has changed the file of the note \"Shop\"."));
        QCOMPARE(*listed.readAll(qptest::kReadLimit), theirs);
        QVERIFY(w->Modified());
        QCOMPARE(entry->File(), listed);
        QCOMPARE(entry->File().absolutePath(), listed.absolutePath());
    }

    // A note whose file would be larger than a note file the program opens
    // is not written, however it is saved: the old file stays as it was,
    // the note keeps its changes, and a quit stops at it.
    void aNoteTooLargeToOpenAgainIsNotWritten_data()
    {
        QTest::addColumn<QString>("route");
        // The close and the quit a user answers write through the same
        // step as these two (each row makes a note of 256 MiB).
        for (const char* route : {"save", "signal quit"})
            QTest::newRow(route) << QString::fromLatin1(route);
    }
    void aNoteTooLargeToOpenAgainIsNotWritten()
    {
        QFETCH(QString, route);
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        const FolderItem note = file("Shop.qpxml");
        const QByteArray before = *note.readAll(qptest::kReadLimit);
        // Each "<" takes four bytes in the file ("&lt;").
        w->ThisList->TheList.front()->ThisItem->Note = QString(XMLmodule::kMaxNoteFileBytes / 4 + 1, u'<');
        w->setModified(true);
        dialogs().asked.clear();

        bool kept = true;
        if (route == "save") {
            commands::_FileSaveNote_Action(*w);
        } else if (route == "close") {
            dialogs().alertAnswers.enqueue(AlertAnswer::Action);  // Save
            kept = !window->Close();
        } else {
            commands::setQuitWithoutPrompts(route == "signal quit");
            kept = commands::Event_CancelClose(*w, true);
            commands::setQuitWithoutPrompts(false);
        }

        QVERIFY(kept && window);
        QCOMPARE(dialogs().messages.size(), 1);
        const QString& message = dialogs().messages.first();
        QVERIFY2(
            message.startsWith(QStringLiteral("The file \"%1\" could not be written.\n\nThe note would make "
                                              "a file of ")
                                   .arg(note.absolutePath())),
            qPrintable(message));
        QVERIFY2(
            message.contains(QStringLiteral(", and Quillpads opens note files of at most 256 MiB: it could "
                                            "not open the note again.")),
            qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("Its previous contents were left unchanged.")));
        QCOMPARE(*note.readAll(qptest::kReadLimit), before);
        QVERIFY(w->Modified());
        // Nothing was begun: no temporary file is left beside it.
        QCOMPARE(QDir(m_folder.absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList {"Shop.qpxml"});
    }

    // No question where nothing was changed by another program: after the
    // program's own writes, for a file rewritten with the same contents, or
    // for a file that is gone (written anew).
    void noQuestionWhereNothingChanged_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("saved twice in a row") << "";
        QTest::newRow("the same contents written by another program") << "same";
        QTest::newRow("the file removed") << "removed";
        QTest::newRow("its time touched") << "touched";
    }
    void noQuestionWhereNothingChanged()
    {
        QFETCH(QString, meanwhile);
        QPointer<platform::Window> window = savedNote(NoteWindowClass::ColorWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        const FolderItem note = file("Shop.qpxml");
        commands::_FileSaveNote_Action(*w);
        if (meanwhile == "same") {
            const QByteArray same = *note.readAll(qptest::kReadLimit);
            QVERIFY(note.remove() && !note.writeAllAtomically(same));
        } else if (meanwhile == "removed") {
            QVERIFY(note.remove());
        } else if (meanwhile == "touched") {
            QFile touched(note.absolutePath());
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                        QFileDevice::FileModificationTime));
        }
        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);
        dialogs().asked.clear();
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(dialogs().asked, QStringList());
        QCOMPARE(FileTree(note), QStringLiteral("Bread"));
        QVERIFY(!w->Modified());
    }

    // Save Note keeps, in the note's Notes-menu entry, the file as it stands
    // in its place once written: the next save tells from its stamp that the
    // file holds what the last one wrote, and reads nothing of it, where
    // that stamp can tell (the file system's clock moved on while the note
    // was written and synced).
    void aSaveAfterASaveReadsNothingOfTheFile()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::ColorWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        const FolderItem note = file("Shop.qpxml");
        w->setModified(true);
        commands::_FileSaveNote_Action(*w);
        QVERIFY(!w->Modified());
        QVERIFY(w->myFileMenuItem->WayToFile && w->myFileMenuItem->WayToFile->version());
        const platform::FileVersion recorded = *w->myFileMenuItem->WayToFile->version();
        struct stat placed { };
        QCOMPARE(::stat(QFile::encodeName(note.absolutePath()).constData(), &placed), 0);
        QVERIFY(recorded.sameStamp(platform::FileVersion::of(placed)));
        if (!recorded.oneClock || recorded.changedNs <= recorded.modifiedNs)
            QSKIP("The note was written and put in place within one step of the file system's clock, or "
                  "the file system here does not give contents and status their times from one clock.");

        w->ThisList->TheList.front()->ThisItem->Name = QStringLiteral("Bread");
        w->setModified(true);
        dialogs().asked.clear();
        qptest::FileReads reads(note);
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(reads.count(), 0);
        QCOMPARE(dialogs().asked, QStringList());
        QCOMPARE(FileTree(note), QStringLiteral("Bread"));
    }

    // The save looks at the file once more right before the written note
    // takes its place: a change another program makes while the note is
    // being written (here while the cell being edited is ended) is asked
    // about, and kept on Cancel.
    void aChangeWhileTheNoteIsWrittenIsAskedAbout()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        const FolderItem note = file("Shop.qpxml");
        const QByteArray theirs("<QuillpadData>another program's</QuillpadData>");
        DoubleClickLB& list = *w->ToDoLB();
        int changes = 0;
        QObject::connect(&list.Model(), &platform::ListBoxModel::editEnded, this, [&] {
            ++changes;
            QVERIFY(!file("theirs.tmp").writeAllAtomically(theirs));
            QVERIFY(::rename(QFile::encodeName(file("theirs.tmp").absolutePath()).constData(),
                             QFile::encodeName(note.absolutePath()).constData()) == 0);
        });
        list.EditCell(0, 0);
        list.ActiveCell()->SetText(QStringLiteral("Oat milk"));
        dialogs().asked.clear();
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);
        commands::_FileSaveNote_Action(*w);
        QCOMPARE(changes, 1);
        QCOMPARE(dialogs().asked.size(), 1);
        QVERIFY(dialogs().asked.first().startsWith("alert: Another program has changed the file"));
        QCOMPARE(*note.readAll(qptest::kReadLimit), theirs);
        QVERIFY(w->Modified());
        QCOMPARE(w->ThisList->TheList.front()->ThisItem->Name, QStringLiteral("Oat milk"));
    }

    void quitWithTheDefaultFolderGoneStopsAndSaysSo_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("gone") << "gone";
        QTest::newRow("unwritable") << "/proc";
    }
    void quitWithTheDefaultFolderGoneStopsAndSaysSo()
    {
        QFETCH(QString, folder);
        const FolderItem target = folder.startsWith(u'/') ? FolderItem(folder) : m_folder.child(folder);
        XMLPreferences::SetPrefData(QStringLiteral("DefaultSaveLocation"), target.storedReference());
        QPointer<platform::Window> window = NewNote(NoteWindowClass::ColorWindow, "Milk");
        NoteWindowClass* w = Note(window);
        w->setModified(true);
        QVERIFY(!platform::windows().closeAllForQuit());
        QVERIFY(window);
        QCOMPARE(dialogs().messages.size(), 1);
        if (folder == "gone")
            QCOMPARE(dialogs().messages.first(), commands::DefaultFolderMissingMessage());
        QVERIFY(w->Modified());
        QVERIFY(!w->myFileMenuItem);
        QVERIFY(dialogs().asked.filter("save:").isEmpty());  // no file dialog at quit
    }

    // ---- the close rule ----

    void closeRule_data()
    {
        QTest::addColumn<bool>("changingType");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("hasTree");
        QTest::addColumn<bool>("hasEntry");
        QTest::addColumn<int>("answer");  // -1: no prompt expected
        QTest::addColumn<bool>("chooseFile");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("wasOpen");  // "false", "true" (unchanged) or "-" (no entry)
        QTest::addColumn<bool>("keepsOpen");

        const int none = -1, save = int(AlertAnswer::Action), cancel = int(AlertAnswer::Cancel),
                  dont = int(AlertAnswer::Alternate);
        QTest::newRow("changing kind")
            << true << true << true << true << none << false << false << "false" << false;
        QTest::newRow("unchanged") << false << false << true << true << none << false << false << "false"
                                   << false;
        QTest::newRow("no tree") << false << true << false << true << none << false << false << "true"
                                 << false;
        QTest::newRow("Save, with file")
            << false << true << true << true << save << false << true << "false" << false;
        QTest::newRow("Save, new file")
            << false << true << true << false << save << true << true << "false" << false;
        QTest::newRow("Save, dialog cancelled")
            << false << true << true << false << save << false << false << "-" << true;
        QTest::newRow("Cancel") << false << true << true << true << cancel << false << false << "true"
                                << true;
        QTest::newRow("Don't Save") << false << true << true << true << dont << false << false << "true"
                                    << false;
    }
    void closeRule()
    {
        QFETCH(bool, changingType);
        QFETCH(bool, modified);
        QFETCH(bool, hasTree);
        QFETCH(bool, hasEntry);
        QFETCH(int, answer);
        QFETCH(bool, chooseFile);
        QFETCH(bool, written);
        QFETCH(QString, wasOpen);
        QFETCH(bool, keepsOpen);

        QPointer<platform::Window> window = hasEntry ? savedNote(NoteWindowClass::ColorWindow, "Milk", "Shop")
                                                     : NewNote(NoteWindowClass::ColorWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        if (hasEntry)
            w->myFileMenuItem->WasOpenWhenQuit = true;
        const FolderItem target = file("Shop.qpxml");
        target.remove();
        if (!hasTree)
            w->ThisList.reset();
        w->ChangingWindowType = changingType;
        w->setModified(modified);
        dialogs().asked.clear();
        if (answer >= 0)
            dialogs().alertAnswers.enqueue(AlertAnswer(answer));
        if (!hasEntry && answer == int(AlertAnswer::Action))
            dialogs().fileAnswers.enqueue(chooseFile ? std::optional<FolderItem>(target) : std::nullopt);

        QCOMPARE(commands::Event_CancelClose(*w, false), keepsOpen);
        QCOMPARE(dialogs().alerts.size(), answer >= 0 ? 1 : 0);
        if (answer >= 0) {
            QCOMPARE(dialogs().alerts.first().message,
                     QStringLiteral("Do you want to save changes to Shop before closing?"));
        }
        QCOMPARE(target.exists(), written);
        QCOMPARE(w->Modified(), modified);  // the close rule never clears the mark
        if (wasOpen == "-")
            QVERIFY(!w->myFileMenuItem);
        else
            QCOMPARE(w->myFileMenuItem->WasOpenWhenQuit, wasOpen == "true");
        QCOMPARE(dialogs().unanswered, 0);
        w->ChangingWindowType = false;
    }

    void closeEventTakesTheNoteOutOfTheWindowMenuOnly()
    {
        QPointer<platform::Window> kept = NewNote(NoteWindowClass::NormalWindow, "A", "Kept");
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        const auto entry = Note(window)->myFileMenuItem;
        QCOMPARE(WindowMenuTexts(), (QStringList {"Kept", "Shop"}));
        QVERIFY(window->Close());
        QCOMPARE(WindowMenuTexts(), QStringList {"Kept"});
        QVERIFY(!entry->Checked);
        QVERIFY(!entry->WasOpenWhenQuit);
        QCOMPARE(NotesMenuTexts(), QStringList {"Shop"});
        DeleteClosedWindows();
        QVERIFY(!window);
        QVERIFY(!entry->OpenWindow());
    }

    void closeEventOfAWindowBeingReplacedLeavesBothEntries()
    {
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        NoteWindowClass* w = Note(window);
        w->setModified(true);
        w->ChangingWindowType = true;
        QVERIFY(window->Close());  // no prompt
        QVERIFY(dialogs().alerts.isEmpty());
        QCOMPARE(WindowMenuTexts(), QStringList {"Shop"});
        QVERIFY(w->myFileMenuItem->Checked);
        QVERIFY(!w->myFileMenuItem->WasOpenWhenQuit);
    }

    // ---- the quit rule ----

    void quitRule_data()
    {
        QTest::addColumn<bool>("promptOnQuit");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("hasEntry");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("written");  // "own", "default" or "-"
        QTest::addColumn<bool>("wasOpen");
        QTest::addColumn<bool>("stops");

        const int none = -1, save = int(AlertAnswer::Action), cancel = int(AlertAnswer::Cancel),
                  dont = int(AlertAnswer::Alternate);
        QTest::newRow("off, unchanged") << false << false << true << none << "-" << true << false;
        QTest::newRow("off, unchanged, no file") << false << false << false << none << "-" << false << false;
        QTest::newRow("off, modified") << false << true << true << none << "own" << true << false;
        QTest::newRow("off, modified, no file")
            << false << true << false << none << "default" << true << false;
        QTest::newRow("on, unchanged") << true << false << true << none << "-" << true << false;
        QTest::newRow("on, Save") << true << true << true << save << "own" << true << false;
        QTest::newRow("on, Save, no file") << true << true << false << save << "default" << true << false;
        QTest::newRow("on, Don't Save") << true << true << true << dont << "-" << true << false;
        QTest::newRow("on, Cancel") << true << true << true << cancel << "-" << false << true;
    }
    void quitRule()
    {
        QFETCH(bool, promptOnQuit);
        QFETCH(bool, modified);
        QFETCH(bool, hasEntry);
        QFETCH(int, answer);
        QFETCH(QString, written);
        QFETCH(bool, wasOpen);
        QFETCH(bool, stops);

        XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnQuit"), promptOnQuit);
        QPointer<platform::Window> window = hasEntry
            ? savedNote(NoteWindowClass::MetalWindow, "Milk", "Shop")
            : NewNote(NoteWindowClass::MetalWindow, "Milk", "Groceries");
        NoteWindowClass* w = Note(window);
        file("Shop.qpxml").remove();
        w->setModified(modified);
        dialogs().asked.clear();
        if (answer >= 0)
            dialogs().alertAnswers.enqueue(AlertAnswer(answer));

        QCOMPARE(commands::Event_CancelClose(*w, true), stops);
        QCOMPARE(dialogs().alerts.size(), answer >= 0 ? 1 : 0);
        QVERIFY(dialogs().asked.filter("save:").isEmpty());  // never a file dialog at quit
        QCOMPARE(file("Shop.qpxml").exists(), written == "own");
        QCOMPARE(file("Groceries.qpxml").exists(), written == "default");
        if (written == "default") {
            QVERIFY(w->myFileMenuItem);
            QCOMPARE(NotesMenuTexts(), QStringList {"Groceries"});
        }
        QCOMPARE(w->myFileMenuItem && w->myFileMenuItem->WasOpenWhenQuit, wasOpen);
        QCOMPARE(w->Modified(), modified);
    }

    void quitWithoutLastSessionLeavesTheFlagAlone()
    {
        XMLPreferences::SetPrefBoolean(QStringLiteral("OpenFilesFromLastSession"), false);
        QPointer<platform::Window> window = savedNote(NoteWindowClass::NormalWindow, "Milk", "Shop");
        QVERIFY(!commands::Event_CancelClose(*Note(window), true));
        QVERIFY(!Note(window)->myFileMenuItem->WasOpenWhenQuit);
    }

    void quitWithoutPromptsWritesAsWithPromptOnQuitOff()
    {
        XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnQuit"), true);
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "Milk", "Groceries");
        Note(window)->setModified(true);
        commands::setQuitWithoutPrompts(true);
        const bool stopped = commands::Event_CancelClose(*Note(window), true);
        commands::setQuitWithoutPrompts(false);
        QVERIFY(!stopped);
        QVERIFY(dialogs().alerts.isEmpty());
        QVERIFY(file("Groceries.qpxml").exists());
    }

    void quitWalksFrontToBackAndRunsTheCloseRuleOnce()
    {
        XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnQuit"), true);
        QPointer<platform::Window> back = NewNote(NoteWindowClass::NormalWindow, "B", "Back");
        QPointer<platform::Window> front = NewNote(NoteWindowClass::NormalWindow, "F", "Front");
        platform::windows().bringToFront(back);
        platform::windows().bringToFront(front);
        Note(back)->setModified(true);
        Note(front)->setModified(true);
        dialogs().alertAnswers.enqueue(AlertAnswer::Alternate);  // front: Don't Save
        dialogs().alertAnswers.enqueue(AlertAnswer::Cancel);     // back: Cancel stops the quit

        QVERIFY(!platform::windows().closeAllForQuit());
        QCOMPARE(dialogs().alerts.size(), 2);
        QCOMPARE(dialogs().alerts.at(0).message,
                 QStringLiteral("Do you want to save changes to Front before closing?"));
        QCOMPARE(dialogs().alerts.at(1).message,
                 QStringLiteral("Do you want to save changes to Back before closing?"));
        // Each prompt stands over its own note, which came to the front for it.
        QCOMPARE(dialogs().alertParents, (QList<QWidget*> {front.data(), back.data()}));
        QCOMPARE(platform::windows().Front(), back.data());
        DeleteClosedWindows();
        QVERIFY(!front);  // closed, without a second prompt
        QVERIFY(back);
        QCOMPARE(WindowMenuTexts(), QStringList {"Back"});
    }

    void aModifiedWindowWithoutATreeClosesAtQuitWithoutWriting()
    {
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "Milk");
        Note(window)->ThisList.reset();
        Note(window)->setModified(true);
        QVERIFY(!commands::Event_CancelClose(*Note(window), true));
        QVERIFY(m_folder.children().isEmpty());
    }
};

QP_TEST_MAIN(TestNoteSaving)
#include "tst_notesaving.moc"
