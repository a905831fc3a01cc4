// The output commands as a user reaches them, through the program's menus and
// its own wiring: the Export Note submenu, Print Note and Page Setup, Import
// Text File, the completed-items drawer, and the offer to move old note files
// at start-up.

#include "AppFixtures.h"
#include "SecondPath.h"
#include "TestEnvironment.h"

#include "model/PreferenceKeys.h"
#include "notewindow/commands/SaveQuillpad.h"
#include "output/CompletedItemsW.h"
#include "output/ExportModule.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

using namespace apptest;
using platform::AlertAnswer;

namespace {

QByteArray ReadBytes(const FolderItem& file)
{
    // A missing or unreadable file gives an empty array, so the byte comparisons fail rather than
    // stop the test.
    return file.readAll(qptest::kReadLimit).value_or(QByteArray());
}

QStringList ItemNames(const platform::MenuItem& menu)
{
    // The names of the menu's direct items, in their menu order.
    QStringList names;
    for (int i = 0; i < menu.Count(); ++i)
        names << menu.Item(i)->Name;
    return names;
}

}  // namespace

// Each test starts from FreshStart with an AppSession. Its scripted dialogs answer file, print and
// alert prompts from queues filled beforehand, and record what was asked and shown.
class TestOutputCommands : public QObject {
    Q_OBJECT

    AppSession m_session;
    // The session holds the scripted dialogs through a pointer-like member, hence the double
    // dereference.
    qptest::ScriptedDialogs& dialogs() { return **m_session.dialogs; }

    void start()
    {
        // An empty note list is written only when none exists, so a list that a test wrote before
        // start stays in place.
        if (!NoteFilesModule::FileListFile().exists())
            WriteListFile({});
        m_session.app->Event_Open();
        QVERIFY(m_session.app->Started());
    }

    /// A note of the tree text in front, as the user leaves it after typing.
    NoteWindowClass* FrontNote(const QString& tree, const QString& title,
                               const QString& kind = NoteWindowClass::NormalWindow)
    {
        // NewNote builds the note from the tree text, and Note finds its window. The helper
        // returns null when there is none.
        NoteWindowClass* w = Note(NewNote(kind, tree, title));
        if (!w)
            return nullptr;
        w->window().show();
        w->window().activateWindow();
        // The note must be the active window, because the menu update below and the commands
        // chosen later act on the front note.
        if (!QTest::qWaitForWindowActive(&w->window()))
            return nullptr;
        // The menu update runs once the note is in front, so the items' enabled states and texts
        // reflect this note.
        platform::runMenuUpdate();
        return w;
    }

    /// Chooses the item as the user does: the menu opens (its update runs),
    /// then the item is chosen. False when the item is not there or is off.
    static bool Choose(const char* name)
    {
        platform::runMenuUpdate();
        platform::MenuItem* item = platform::findMenuItem(QString::fromLatin1(name));
        if (!item || !item->Enabled)
            return false;
        platform::chooseMenuItem(*item);
        return true;
    }

private slots:
    void initTestCase()
    {
        FileTypes::_Initialize();
        app::InstallServices();
        // The output layer as the program wires it; the splash, the update
        // check and the settings windows stay out of these tests.
        const app::ShellHooks wired = app::shellHooks();
        // A default-constructed ShellHooks leaves every other hook empty. Only import and printing
        // keep the program's wiring.
        app::ShellHooks hooks;
        hooks.Import = wired.Import;
        hooks.PrintingModule = wired.PrintingModule;
        app::setShellHooks(std::move(hooks));
    }

    void init()
    {
        // FreshStart runs before the session begins, so each session starts on a fresh start.
        FreshStart();
        m_session.begin();
    }

    void cleanup() { m_session.end(); }

    // ---- Export Note ----

    void theExportSubmenuHoldsTheThreeFormats()
    {
        start();
        const platform::MenuItem* exportMenu = platform::findMenuItem("FileExport");
        QVERIFY(exportMenu);
        QCOMPARE(exportMenu->Text, QStringLiteral("Export Note"));
        // The submenu holds exactly these three items, in this order.
        QCOMPARE(ItemNames(*exportMenu),
                 (QStringList {"ExportAsPlainText", "ExportAsHTML", "ExportAsBBcode"}));
        // Nothing to export: no note, or a note without items.
        platform::runMenuUpdate();
        QVERIFY(!Enabled("ExportAsPlainText"));
        // A note with an empty tree still has nothing to export, so the items stay disabled.
        QVERIFY(FrontNote(QString(), QStringLiteral("Empty")));
        QVERIFY(!Enabled("ExportAsHTML"));
    }

    void eachExportWritesItsFormat_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QByteArray>("text");
        // In the tree text, "!" marks an item completed ("[X]"), parentheses hold children (one
        // tab deeper), and commas separate siblings. Plain text writes the items as they are.
        QTest::newRow("plain text")
            << "ExportAsPlainText"
            << "Errands.txt"
            << "Save as a Plain Text File"
            << "Enter a filename for this Quillpad Text"
            << QByteArray("Errands\n[X] Paint hall\n\t[ ] Buy rollers\n[ ] Post <letters>\n");
        // HTML nests a child list inside its parent list and escapes "<" and ">" in item text.
        QTest::newRow("HTML") << "ExportAsHTML"
                              << "Errands.html"
                              << "Save as a HTML Plain Text File"
                              << "Enter a filename for this Quillpad HTML"
                              << QByteArray("Errands\n<ul>\n\t<li>[X] Paint hall</li>\n\t<ul>\n"
                                            "\t\t<li>[ ] Buy rollers</li>\n\t</ul>\n"
                                            "\t<li>[ ] Post &lt;letters&gt;</li>\n</ul>\n");
        // BBcode nests [LIST] blocks and keeps "<letters>" as it is. Like plain text, it offers a
        // .txt name.
        QTest::newRow("BBcode") << "ExportAsBBcode"
                                << "Errands.txt"
                                << "Save as a BBcode Plain Text File"
                                << "Enter a filename for this Quillpad BBcode"
                                << QByteArray(
                                       "Errands\n[LIST]\n[*] [X] Paint hall\n[LIST]\n"
                                       "[*] [ ] Buy rollers\n[/LIST]\n[*] [ ] Post <letters>\n[/LIST]\n");
    }

    void eachExportWritesItsFormat()
    {
        QFETCH(QString, item);
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        QFETCH(QByteArray, text);
        start();
        NoteWindowClass* w =
            FrontNote(QStringLiteral("Paint hall!(Buy rollers),Post <letters>"), QStringLiteral("Errands"));
        QVERIFY(w);
        const FolderItem file = platform::SpecialFolder::Documents().child(fileName);
        // Each save dialog consumes one queued answer, so the target is queued before the command
        // is chosen.
        dialogs().fileAnswers.enqueue(file);
        QVERIFY(Choose(qPrintable(item)));
        // The dialog's record shows the title and the offered name, which is the note's title with
        // the format's extension.
        QCOMPARE(dialogs().asked, QStringList {"save: " + title + " [" + fileName + "]"});
        QCOMPARE(dialogs().lastPrompt, prompt);
        QCOMPARE(dialogs().lastStartFolder, platform::SpecialFolder::Documents());
        QCOMPARE(ReadBytes(file), text);
        // An export writes another file and leaves the note unmodified.
        QVERIFY(!w->Modified());

        // With completed items hidden, the completed item's own line goes.
        QVERIFY(Choose("NoteHideCompletedItems"));
        // A second export needs a second queued answer.
        dialogs().fileAnswers.enqueue(file);
        QVERIFY(Choose(qPrintable(item)));
        // The hidden completed item is gone, but its uncompleted child is still written.
        QVERIFY(!ReadBytes(file).contains("Paint hall"));
        QVERIFY(ReadBytes(file).contains("[ ] Buy rollers"));
    }

    // An export is no note: onto the file of an open note (its own, or
    // another's) it is refused, and the note's file is left as it was.
    void anExportNeverReplacesTheFileOfAnOpenNote_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("ownFile");
        // Three formats times own-or-other file give six rows.
        for (const char* item : {"ExportAsPlainText", "ExportAsHTML", "ExportAsBBcode"})
            for (const bool own : {true, false})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(item, own ? "its own file" : "another's")))
                    << QString::fromLatin1(item) << own;
    }
    void anExportNeverReplacesTheFileOfAnOpenNote()
    {
        QFETCH(QString, item);
        QFETCH(bool, ownFile);
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        NoteWindowClass* other = FrontNote(QStringLiteral("Nails"), QStringLiteral("Tools"));
        QVERIFY(other);
        // Tools is saved first, then Errands, so both notes have files in Documents.
        dialogs().fileAnswers.enqueue(docs.child("Tools.qpxml"));
        QVERIFY(Choose("FileSaveNote"));
        NoteWindowClass* w = FrontNote(QStringLiteral("Paint hall"), QStringLiteral("Errands"));
        QVERIFY(w);
        dialogs().fileAnswers.enqueue(docs.child("Errands.qpxml"));
        QVERIFY(Choose("FileSaveNote"));
        // The saved bytes are kept so the end of the test can show that neither file was touched.
        const QByteArray errands = ReadBytes(docs.child("Errands.qpxml"));
        const QByteArray tools = ReadBytes(docs.child("Tools.qpxml"));
        QVERIFY(errands.contains("<Name>Paint hall</Name>") && tools.contains("<Name>Nails</Name>"));
        // The logs are cleared, so only the dialogs of the export are checked below.
        dialogs().asked.clear();
        dialogs().messages.clear();

        const FolderItem target = docs.child(ownFile ? "Errands.qpxml" : "Tools.qpxml");
        dialogs().fileAnswers.enqueue(target);
        QVERIFY(Choose(qPrintable(item)));

        // Refused without the save dialog asking first whether to replace it.
        QCOMPARE(dialogs().asked.filter(QStringLiteral("replace:")), QStringList());
        // The message must come from output::NoteFileExportMessage, and the next comparison pins
        // that helper's wording.
        QCOMPARE(dialogs().messages, QStringList {output::NoteFileExportMessage(target, ownFile)});
        QCOMPARE(dialogs().messages.first(),
                 QStringLiteral(
                     "The note could not be exported!\n\nThe file \"%1\" is the file of %2. Choose another "
                     "name.")
                     .arg(target.absolutePath(),
                          ownFile ? QStringLiteral("this note: the export would replace the note")
                                  : QStringLiteral(
                                        "another note that is open: the export would replace that note")));
        // Both note files keep their bytes, and neither note is marked modified.
        QCOMPARE(ReadBytes(docs.child("Errands.qpxml")), errands);
        QCOMPARE(ReadBytes(docs.child("Tools.qpxml")), tools);
        QVERIFY(!w->Modified() && !other->Modified());
    }

    // Neither an export nor a copy of a note replaces a note's file, however
    // the chosen path reaches it: the note's own file, another open note's,
    // or the file of a closed note on the Notes menu is refused with a
    // message, and every note's file is left as it was.
    void noExportOrCopyReplacesTheFileOfANote_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("whose");
        QTest::addColumn<QString>("way");
        // Every target is tried with every way from qptest::SecondPath::Ways, across the three
        // exports and Save Note As.
        for (const char* item : {"ExportAsPlainText", "ExportAsHTML", "ExportAsBBcode", "FileSaveNoteAs"})
            for (const char* whose : {"its own", "another open note's", "a closed note's on the Notes menu"})
                for (const QString& way : qptest::SecondPath::Ways())
                    QTest::newRow(qPrintable(QStringLiteral("%1 onto %2 file, %3").arg(item, whose, way)))
                        << QString::fromLatin1(item) << QString::fromLatin1(whose) << way;
    }
    void noExportOrCopyReplacesTheFileOfANote()
    {
        QFETCH(QString, item);
        QFETCH(QString, whose);
        QFETCH(QString, way);
        const bool own = whose == QLatin1String("its own");
        const bool closed = whose.contains(QLatin1String("closed"));
        start();
        const FolderItem docs = platform::SpecialFolder::Documents();
        NoteWindowClass* other = FrontNote(QStringLiteral("Nails"), QStringLiteral("Tools"));
        QVERIFY(other);
        // The QPointer turns null when Tools' window is deleted, which the closed case waits for.
        QPointer<platform::Window> otherWindow = &other->window();
        dialogs().fileAnswers.enqueue(docs.child("Tools.qpxml"));
        QVERIFY(Choose("FileSaveNote"));
        NoteWindowClass* w = FrontNote(QStringLiteral("Paint hall"), QStringLiteral("Errands"));
        QVERIFY(w);
        dialogs().fileAnswers.enqueue(docs.child("Errands.qpxml"));
        QVERIFY(Choose("FileSaveNote"));
        // In the closed case Tools is closed but stays on the Notes menu, and Errands must be
        // active again to be the front note.
        if (closed) {
            QVERIFY(otherWindow->Close());
            QTRY_VERIFY(!otherWindow);
            QVERIFY(QTest::qWaitForWindowActive(&w->window()));
        }
        QCOMPARE(NotesMenuTexts(), (QStringList {"Errands", "Tools"}));
        const FolderItem file = docs.child(own ? "Errands.qpxml" : "Tools.qpxml");
        // SecondPath makes another path, under Home/second, that reaches the same file in the
        // given way.
        const qptest::SecondPath second(
            file, way, platform::SpecialFolder::Home().absolutePath() + QStringLiteral("/second"));
        // When this platform cannot make such a path, the row is skipped with SecondPath's reason.
        if (second.path().isNull())
            QSKIP(qPrintable(second.problem()));
        const FolderItem target = second.path();
        const QByteArray errands = ReadBytes(docs.child("Errands.qpxml"));
        const QByteArray tools = ReadBytes(docs.child("Tools.qpxml"));
        QVERIFY(errands.contains("<Name>Paint hall</Name>") && tools.contains("<Name>Nails</Name>"));
        dialogs().messages.clear();
        dialogs().asked.clear();

        dialogs().fileAnswers.enqueue(target);
        QVERIFY(Choose(qPrintable(item)));

        // Export items and Save Note As have different refusals. A closed note's file is refused
        // by title; an open note's file is refused as this note's own or another open note's.
        const bool exported = item.startsWith(QLatin1String("Export"));
        QStringList refused;
        if (exported)
            refused << (closed ? output::ListedNoteExportMessage(target, QStringLiteral("Tools"))
                               : output::NoteFileExportMessage(target, own));
        else if (closed)
            refused << commands::FileOfListedNoteMessage(target, QStringLiteral("Tools"));
        else
            refused << (own ? commands::OwnFileCopyMessage(target)
                            : commands::CopyOntoAnotherNoteMessage(target));
        QCOMPARE(dialogs().messages, refused);
        // The save dialog takes the file without asking whether to replace
        // it: the refusal is the one answer.
        QCOMPARE(dialogs().asked.size(), 2);
        // The first of the two records is the save dialog and the second is the refusal. No
        // "replace:" question comes between them.
        QVERIFY2(dialogs().asked.first().startsWith(QLatin1String("save: ")),
                 qPrintable(dialogs().asked.first()));
        QCOMPARE(dialogs().asked.last(), "message: " + refused.first());
        if (closed)
            QCOMPARE(refused.first(),
                     exported
                         ? QStringLiteral("The note could not be exported!\n\nThe file \"%1\" is the file "
                                          "of the note \"Tools\" on the Notes menu: the export would "
                                          "replace that note. Choose another name.")
                               .arg(target.absolutePath())
                         : QStringLiteral("A copy of the note cannot be saved over the file \"%1\" of the "
                                          "note \"Tools\" on the Notes menu: it would replace that note. "
                                          "Choose another name for the copy, or remove that note from the "
                                          "Notes menu first.")
                               .arg(target.absolutePath()));
        else if (!own && !exported)
            QCOMPARE(refused.first(),
                     QStringLiteral("A copy of the note cannot be saved over the file \"%1\" of another note "
                                    "that is open: it would replace that note. Choose another name for the "
                                    "copy.")
                         .arg(target.absolutePath()));
        QCOMPARE(ReadBytes(docs.child("Tools.qpxml")), tools);
        QCOMPARE(ReadBytes(docs.child("Errands.qpxml")), errands);
        // The target reaches the same file as the note, so reading through it must give that
        // note's original bytes.
        QCOMPARE(ReadBytes(target), own ? errands : tools);
        // A refused copy leaves the note attached to its own file.
        QCOMPARE(w->myFileMenuItem->File().absolutePath(), docs.child("Errands.qpxml").absolutePath());
        QCOMPARE(NotesMenuTexts(), (QStringList {"Errands", "Tools"}));
        // In the closed case only Errands is open, but both notes stay on the Notes menu.
        QCOMPARE(OpenTitles().size(), closed ? 1 : 2);
    }

    // ---- printing ----

    void pageSetupStoresTheChosenPaper()
    {
        start();
        platform::runMenuUpdate();
        QVERIFY(Enabled("FilePageSetup"));  // also without a note
        // The queued true accepts the dialog, and printerChoices stands for what the user sets in
        // it.
        dialogs().printAnswers.enqueue(true);
        dialogs().printerChoices = [](QPrinter& printer) {
            printer.setPageSize(QPageSize(QPageSize::A5));
            printer.setPageOrientation(QPageLayout::Landscape);
        };
        QVERIFY(Choose("FilePageSetup"));
        QCOMPARE(dialogs().asked, QStringList {"pagesetup"});
        // The set-up is stored as one preference string, checked here for its key=value parts.
        const QString setup = XMLPreferences::GetPrefString(model::kPrinterSetup, QString());
        QVERIFY2(setup.contains(QStringLiteral("pagesize=A5")), qPrintable(setup));
        QVERIFY2(setup.contains(QStringLiteral("orientation=landscape")), qPrintable(setup));

        // Cancelled, the stored set-up stays.
        dialogs().printAnswers.enqueue(false);
        dialogs().printerChoices = [](QPrinter& printer) { printer.setPageSize(QPageSize(QPageSize::A3)); };
        QVERIFY(Choose("FilePageSetup"));
        QCOMPARE(XMLPreferences::GetPrefString(model::kPrinterSetup, QString()), setup);
    }

    void printNoteAsksForAPageSetUpFirstAndPrints()
    {
        start();
        NoteWindowClass* w = FrontNote(QStringLiteral("Milk!,Bread(Rye)"), QStringLiteral("Shopping"));
        QVERIFY(w);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("Shopping.pdf"));
        dialogs().printAnswers << true << true;  // page set-up, then print
        QString docName;
        // The job name is read before the output is redirected to a PDF in the temporary folder.
        dialogs().printerChoices = [&pdf, &docName](QPrinter& printer) {
            docName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        };
        QVERIFY(Choose("FilePrintNote"));
        QCOMPARE(dialogs().asked, (QStringList {"pagesetup", "print"}));
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(docName, QStringLiteral("Shopping"));  // the job's name, and the PDF name offered
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // A PDF file starts with "%PDF-", which shows that something was printed.
        QVERIFY(out.read(5) == "%PDF-");
        // The printed text is checked only where pdftotext is installed. Otherwise only the PDF
        // header is checked.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!pdftotext.isEmpty()) {
            QProcess process;
            process.start(pdftotext, {pdf, QStringLiteral("-")});
            QVERIFY(process.waitForFinished(60000));
            const QString text = QString::fromUtf8(process.readAllStandardOutput());
            for (const char* line : {"Shopping", "Milk", "Bread", "Rye"})
                QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
        }

        // The set-up is remembered: the next print asks for the printer only.
        dialogs().asked.clear();
        // False cancels the print dialog. The record shows that no page set-up was asked for
        // again.
        dialogs().printAnswers << false;
        QVERIFY(Choose("FilePrintNote"));
        QCOMPARE(dialogs().asked, QStringList {"print"});
    }

    // ---- import ----

    void importTextFileMakesANoteInFront()
    {
        start();
        // The imported note takes the window type stored in the preferences.
        XMLPreferences::SetPrefString(model::kWindowType, NoteWindowClass::MetalWindow);
        const FolderItem text = platform::SpecialFolder::Documents().child("groceries.txt");
        // QVERIFY(!…) passes when the write returns nothing, which is how it reports success.
        QVERIFY(!text.writeAllAtomically("Milk\n\nBread\n"));
        dialogs().fileAnswers.enqueue(text);
        QVERIFY(Choose("ImportNoteImportTextFile"));
        QCOMPARE(dialogs().asked, QStringList {"open: Select a text file"});
        const std::vector<NoteWindowClass*> notes = commands::OpenNoteWindows();
        QCOMPARE(int(notes.size()), 1);
        NoteWindowClass* w = notes.front();
        QCOMPARE(w->WindowKind(), NoteWindowClass::MetalWindow);
        QCOMPARE(w->window().Title(), QStringLiteral("groceries.txt"));
        // The empty line is dropped: "Milk\n\nBread\n" gives two items.
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("Milk,Bread"));
        QCOMPARE(WindowMenuTexts().size(), 1);
        QVERIFY(WindowMenuTexts().front().startsWith(QStringLiteral("groceries.txt")));
        QVERIFY(!w->Modified());
        // An imported note has no file item, so it is not attached to the text file.
        QVERIFY(!w->myFileMenuItem);

        // Cancelled, nothing is made.
        dialogs().fileAnswers.enqueue(std::nullopt);
        QVERIFY(Choose("ImportNoteImportTextFile"));
        QCOMPARE(int(commands::OpenNoteWindows().size()), 1);
    }

    // ---- the completed-items drawer ----

    void theDrawerOpensAndClosesFromTheItemMenu_data() { editingtest::KindsData(); }

    void theDrawerOpensAndClosesFromTheItemMenu()
    {
        QFETCH(QString, kind);
        start();
        // Only completed items and their parents appear in the drawer: "*" marks a completed row
        // and "." a child row, while "Call" is not listed.
        NoteWindowClass* w = FrontNote(QStringLiteral("+Paint hall(Buy rollers!),Post letters!,Call"),
                                       QStringLiteral("Errands"), kind);
        QVERIFY(w);
        platform::MenuItem* item = platform::findMenuItem("NoteShowCompletedItemsWindow");
        QVERIFY(item && item->Enabled);
        QCOMPARE(item->Text, QStringLiteral("Show Completed Items Window"));

        QVERIFY(Choose("NoteShowCompletedItemsWindow"));
        auto drawer = std::dynamic_pointer_cast<CompletedItemsW>(w->MyDrawer);
        QVERIFY(drawer);
        QVERIFY(QTest::qWaitForWindowExposed(drawer.get()));
        QCOMPARE(drawer->Parent(), w);
        QCOMPARE(RowsText(*drawer->ToDoLB()), QStringLiteral("Paint hall|.Buy rollers*|Post letters*"));
        // It stands beside the note, glued to its right edge.
        QCOMPARE(drawer->Edge(), frame::DrawerEdge::Right);
        QVERIFY(drawer->frameGeometry().left() >= w->window().frameGeometry().right());

        // Selecting a row shows its item in the note; unticking it reopens it.
        drawer->ToDoLB()->ListIndex(2);
        QCOMPARE(w->CurrentNodePointer, w->ThisList->TheList[1]);
        // Unticking reopens the item, and its row leaves the drawer.
        drawer->ToDoLB()->UserToggledCheck(2, 0);
        QVERIFY(!w->ThisList->TheList[1]->ThisItem->Completed);
        QCOMPARE(RowsText(*drawer->ToDoLB()), QStringLiteral("Paint hall|.Buy rollers*"));

        platform::runMenuUpdate();
        QCOMPARE(item->Text, QStringLiteral("Hide Completed Items Window"));
        QPointer<CompletedItemsW> shown = drawer.get();
        // The test's shared pointer is dropped, so only the note holds the drawer when it is
        // hidden.
        drawer.reset();
        QVERIFY(Choose("NoteShowCompletedItemsWindow"));
        QVERIFY(!w->MyDrawer);
        // The drawer counts as gone once it is either deleted or hidden.
        QTRY_VERIFY(!shown || !shown->isVisible());
        platform::runMenuUpdate();
        QCOMPARE(item->Text, QStringLiteral("Show Completed Items Window"));
    }

    void theDrawerItemOffersToShowOnceTheNoteIsClosed()
    {
        start();
        NoteWindowClass* w = FrontNote(QStringLiteral("Post letters!"), QStringLiteral("Errands"),
                                       NoteWindowClass::NormalWindow);
        QVERIFY(w);
        QVERIFY(Choose("NoteShowCompletedItemsWindow"));
        QVERIFY(w->MyDrawer);
        platform::runMenuUpdate();
        platform::MenuItem* item = platform::findMenuItem("NoteShowCompletedItemsWindow");
        QCOMPARE(item->Text, QStringLiteral("Hide Completed Items Window"));
        // The note goes with its drawer open; the menus of the program's own
        // window have no drawer to hide.
        w->setModified(false);
        QPointer<QWidget> note = &w->window();
        w->window().close();
        QTRY_VERIFY(!note || !note->isVisible());
        QVERIFY(commands::OpenNoteWindows().empty());
        platform::runMenuUpdate();
        // With no note open, the item returns to its Show text.
        QCOMPARE(item->Text, QStringLiteral("Show Completed Items Window"));
    }

    // ---- the old notes folder at start-up ----

    void startUpMovesOldNotesToTheChosenFolder()
    {
        // Two note files in the old folder make start-up offer to move them.
        WriteNoteFile(OldNotesFolder().child("n1.qpxml"), QStringLiteral("Shopping"));
        WriteNoteFile(OldNotesFolder().child("n2.qpxml"), QStringLiteral("Work"));
        const FolderItem chosen = platform::SpecialFolder::Documents().child("Notes");
        QVERIFY(chosen.createFolder());
        // Action accepts the offer, and the folder answer is then used as the new save location.
        dialogs().alertAnswers.enqueue(AlertAnswer::Action);
        dialogs().fileAnswers.enqueue(chosen);
        start();
        QCOMPARE(dialogs().alerts.size(), 1);
        QCOMPARE(dialogs().alerts.front().message,
                 QStringLiteral("Move Files and Choose a Default Save Location?"));
        QVERIFY(chosen.child("Shopping.qpxml").exists());
        QVERIFY(chosen.child("Work.qpxml").exists());
        // The files are moved under their notes' titles, so n1.qpxml arrives as Shopping.qpxml and
        // the old folder ends up empty.
        QCOMPARE(NoteFilesModule::CountDataFiles(OldNotesFolder()), 0);
        // The default true would fail here, so this passes only when false was stored and the
        // offer is not made again.
        QVERIFY(!XMLPreferences::GetPrefBoolean(model::kCheckToMoveFiles, true));
        QCOMPARE(FolderItem::fromStoredReference(
                     XMLPreferences::GetPrefData(model::kDefaultSaveLocation, QByteArray())),
                 chosen);
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.front().startsWith(QStringLiteral("Success!")));
    }

    void startUpAsksAgainAfterACancelledChoice()
    {
        WriteNoteFile(OldNotesFolder().child("n1.qpxml"), QStringLiteral("Shopping"));
        dialogs().alertAnswers.enqueue(AlertAnswer::Action);
        // The folder choice is cancelled after the offer is accepted.
        dialogs().fileAnswers.enqueue(std::nullopt);
        start();
        QCOMPARE(dialogs().alerts.size(), 1);
        QVERIFY(OldNotesFolder().child("n1.qpxml").exists());
        // The default false would fail here, so this passes only when true is still stored and the
        // next start-up asks again.
        QVERIFY(XMLPreferences::GetPrefBoolean(model::kCheckToMoveFiles, false));
    }
};

QP_TEST_MAIN(TestOutputCommands)
#include "tst_outputcommands.moc"
