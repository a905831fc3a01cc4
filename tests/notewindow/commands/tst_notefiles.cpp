// The note-file list: its entries and their order, the Notes menu built from
// it, finding and adding files, the list file written and read back (and kept
// aside when it cannot be read), note titles read from files, and the
// missing-file alert of an entry.

#include "CommandFixtures.h"
#include "TestEnvironment.h"

#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/SaveFileLocation.h"
#include "platform/text/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

using namespace commandtest;
using NoteFilesModule::Entry;
using NoteFilesModule::FileList;
using NoteFilesModule::ListFileState;
using platform::AlertAnswer;
using platform::FolderItem;

namespace {

// Builds an entry as the file list holds one: Name is the text with "MenuItem" appended, the form
// AddToFileList gives ("ShopMenuItem" for "Shop"), and both flags default off.
Entry MakeEntry(const QString& text, const FolderItem& file, bool autoOpen = false, bool wasOpen = false)
{
    auto entry = std::make_shared<QuillpadFileMenuItemClass>();
    entry->Text = text;
    entry->Name = text + QStringLiteral("MenuItem");
    entry->SetFileData(file);
    entry->AutoOpen = autoOpen;
    entry->WasOpenWhenQuit = wasOpen;
    return entry;
}

// Bytes of a real note file for a NormalWindow with the given title and tree, made by the
// program's own writer, so reading tests start from what the program writes.
QByteArray NoteBytes(const QString& title, const QString& tree = QStringLiteral("A"))
{
    XMLmodule::SavedWindowState state;
    state.WindowType = QStringLiteral("NormalWindow");
    state.NoteTitle = title;
    return XMLmodule::NoteFileBytes(*MakeTree(tree), state);
}

}  // namespace

// Each test starts from an empty notes folder, reset preferences and no list file, so the file
// list holds only what the test puts there.
class TestNoteFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The notes folder under the temporary folder, made again for each test.
    FolderItem m_folder;
    std::unique_ptr<qptest::ScopedScriptedDialogs> m_dialogs;
    qptest::ScriptedDialogs& dialogs() { return **m_dialogs; }

    // Writes a note file with the given title into the notes folder; qFatal stops the whole run,
    // since a test cannot go on without its file.
    FolderItem note(const QString& name, const QString& title)
    {
        const FolderItem file = m_folder.child(name);
        const std::optional<QString> failure = file.writeAllAtomically(NoteBytes(title));
        if (failure)
            qFatal("cannot write %s: %s", qPrintable(name), qPrintable(*failure));
        return file;
    }

private slots:
    void initTestCase() { SetUpCommandTests(); }

    void init()
    {
        m_folder = FolderItem(m_dir.path() + QStringLiteral("/notes"));
        // The whole temporary folder is emptied first, so no note, link or kept list from an
        // earlier test remains.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(m_folder.createFolder());
        // Preferences are reset with the new folder as their place.
        ResetCommandPreferences(m_folder);
        m_dialogs = std::make_unique<qptest::ScopedScriptedDialogs>();
        // No list file, so reading starts from nothing.
        NoteFilesModule::FileListFile().remove();
    }

    void cleanup()
    {
        TearDownWindows();
        m_dialogs.reset();
    }

    void entriesAreSortedByTextWithoutRegardToCase()
    {
        // An entry with empty text is among them, to see where it sorts.
        for (const char* text : {"beta", "Alpha", "gamma", ""})
            FileList.push_back(MakeEntry(QString::fromLatin1(text), m_folder.child(text)));
        NoteFilesModule::Sort();
        NoteFilesModule::UpdateMenu();
        // Sorted without regard to case: "Alpha" before "beta", and the empty text first.
        QCOMPARE(NotesMenuTexts(), (QStringList {"", "Alpha", "beta", "gamma"}));
        // The Notes menu holds three fixed items before the entries.
        QCOMPARE(NoteFilesModule::CountStaticItems(), 3);
        // A rebuild replaces the entries; the fixed items stay.
        FileList.erase(FileList.begin());
        NoteFilesModule::UpdateMenu();
        QCOMPARE(NotesMenuTexts(), (QStringList {"Alpha", "beta", "gamma"}));
        // 3 fixed items and the 3 entries left.
        QCOMPARE(NoteFilesModule::NotesMenu()->Count(), 6);
    }

    void addToFileListLinksTheWindowAndTakesOverAListedFile()
    {
        XMLPreferences::SetPrefBoolean(QStringLiteral("AutoOpen"), false);
        QPointer<platform::Window> window = NewNote(NoteWindowClass::NormalWindow, "A", "Shop");
        NoteWindowClass* w = Note(window);
        const FolderItem file = m_folder.child("Shop.qpxml");
        // An entry of the same file is already listed, under another text and with both flags on.
        FileList.push_back(MakeEntry("Old title", file, true, true));
        // The existing entry is reused; no second one is added.
        const Entry entry = NoteFilesModule::AddToFileList(file, w);
        QCOMPARE(FileList.size(), std::size_t(1));
        QCOMPARE(entry, FileList.front());
        // Its text is now the window's title, and its Name follows it.
        QCOMPARE(entry->Text, QStringLiteral("Shop"));
        QCOMPARE(entry->Name, QStringLiteral("ShopMenuItem"));
        QVERIFY(!entry->AutoOpen);  // from the preference
        QVERIFY(!entry->WasOpenWhenQuit);
        QVERIFY(!entry->Checked);  // left to the caller
        QCOMPARE(w->myFileMenuItem, entry);
        entry->Checked = true;
        // With Checked set, as a caller does, OpenWindow gives the linked window.
        QCOMPARE(entry->OpenWindow(), w);
    }

    // A new entry goes where appending it and sorting would put it, after
    // the entries of an equal text, in FileList and in the Notes menu alike:
    // at its place while the list is sorted and the menu shows it, by a sort
    // of the whole list when a new title left it unsorted, into a menu built
    // again when the menu does not show the list. Its window's note is found
    // by it; the other entries stay as they are.
    void aNewEntryTakesItsSortedPlace_data()
    {
        QTest::addColumn<QStringList>("listed");  // FileList's texts, in its order
        // Whether UpdateMenu has built the menu from the list before the new entry comes.
        QTest::addColumn<bool>("menuShowsList");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("between two") << QStringList {"alpha", "beta", "delta"} << true << "Cedar"
                                     << QStringList {"alpha", "beta", "Cedar", "delta"};
        // "Beta" and "beta" are equal without regard to case, so the new one goes after.
        QTest::newRow("after an equal text") << QStringList {"alpha", "Beta", "delta"} << true << "beta"
                                             << QStringList {"alpha", "Beta", "beta", "delta"};
        QTest::newRow("first") << QStringList {"beta", "delta"} << true << "Alpha"
                               << QStringList {"Alpha", "beta", "delta"};
        QTest::newRow("last") << QStringList {"beta", "delta"} << true << "zeta"
                              << QStringList {"beta", "delta", "zeta"};
        QTest::newRow("into an empty list") << QStringList {} << true << "alpha" << QStringList {"alpha"};
        // "zeta" before "beta" leaves the list unsorted; adding sorts the whole list.
        QTest::newRow("into a list a new title left unsorted")
            << QStringList {"alpha", "zeta", "beta", "delta"} << true << "gamma"
            << QStringList {"alpha", "beta", "delta", "gamma", "zeta"};
        // The menu was never built from these entries, so it is built again with the new one among
        // them.
        QTest::newRow("into a menu that does not show the list")
            << QStringList {"alpha", "beta", "delta"} << false << "gamma"
            << QStringList {"alpha", "beta", "delta", "gamma"};
    }
    void aNewEntryTakesItsSortedPlace()
    {
        QFETCH(QStringList, listed);
        QFETCH(bool, menuShowsList);
        QFETCH(QString, title);
        QFETCH(QStringList, expected);
        for (const QString& text : std::as_const(listed))
            FileList.push_back(MakeEntry(text, m_folder.child(text + ".qpxml")));
        if (menuShowsList)
            NoteFilesModule::UpdateMenu();
        // A copy of the entries, to check afterwards that each is still listed exactly once.
        const std::vector<Entry> before = FileList;
        NoteWindowClass* w = Note(NewNote(NoteWindowClass::NormalWindow, "A", title));
        const FolderItem file = m_folder.child("new.qpxml");

        const Entry entry = NoteFilesModule::AddNewFileToList(file, w);
        QStringList texts;
        for (const Entry& e : FileList)
            texts << e->Text;
        QCOMPARE(texts, expected);
        QCOMPARE(NotesMenuTexts(), expected);
        // The entry stands at the same place in FileList and in the menu, offset there by the
        // fixed items: "Cedar" at index 2 is menu item 3 + 2 = 5.
        QCOMPARE(FileList.at(std::size_t(expected.indexOf(title))), entry);
        QCOMPARE(NoteFilesModule::NotesMenu()->Item(NoteFilesModule::CountStaticItems() +
                                                    int(expected.indexOf(title))),
                 entry.get());
        // Each earlier entry is listed exactly once: none lost and none doubled.
        for (const Entry& other : before)
            QCOMPARE(std::count(FileList.begin(), FileList.end(), other), 1);
        QCOMPARE(w->myFileMenuItem, entry);
        QCOMPARE(entry->File(), file);
        // The new entry is found by its file.
        QCOMPARE(NoteFilesModule::FindFileOnList(file), entry);
    }

    void findFileOnListSkipsEntriesThatResolveToNothing()
    {
        const FolderItem file = m_folder.child("A.qpxml");
        // An entry whose file is an empty FolderItem.
        auto broken = MakeEntry("Broken", FolderItem());
        FileList.push_back(broken);
        FileList.push_back(MakeEntry("A", file));
        // The broken entry is passed over, not matched.
        QCOMPARE(NoteFilesModule::FindFileOnList(file), FileList.back());
        // A path with "/./" in it finds the same entry.
        QCOMPARE(NoteFilesModule::FindFileOnList(FolderItem(m_folder.absolutePath() + "/./A.qpxml")),
                 FileList.back());
        QVERIFY(
            !NoteFilesModule::FindFileOnList(m_folder.child("a.qpxml")));  // file names keep their case here
        // An empty FolderItem finds nothing, though the broken entry names an empty one too.
        QVERIFY(!NoteFilesModule::FindFileOnList(FolderItem()));
    }

    void theListFileRoundTrips()
    {
        // Listed as beta, then Alpha, so reading back shows the sort.
        FileList.push_back(MakeEntry("beta", m_folder.child("b.qpxml"), true, false));
        // The text holds "&" and "<", which must be escaped in the XML and come back as they were.
        FileList.push_back(MakeEntry("Alpha & <Co>", m_folder.child("a.qpxml"), false, true));
        // Checked is set but not saved: read back, no entry is checked.
        FileList.front()->Checked = true;
        QVERIFY(NoteFilesModule::SaveFileList());
        const QByteArray bytes = *NoteFilesModule::FileListFile().readAll(qptest::kReadLimit);
        QVERIFY(bytes.startsWith("<?xml"));
        // Entries are written in list order, beta first with AutoOpen True, each element on its
        // own tab-indented line.
        QVERIFY(bytes.contains("\n\t<QuillpadFileInfo>\n\t<AutoOpen>True</AutoOpen>\n\t<FileData>"));

        // ResetFileList empties the list, so only what is read back is there.
        NoteFilesModule::ResetFileList();
        QCOMPARE(NoteFilesModule::ReadFileList(), ListFileState::Read);
        QCOMPARE(FileList.size(), std::size_t(2));
        // Read back, the entries are sorted: Alpha before beta.
        QCOMPARE(NotesMenuTexts(), (QStringList {"Alpha & <Co>", "beta"}));
        const Entry& a = FileList[0];
        QCOMPARE(a->Name, QStringLiteral("Alpha & <Co>MenuItem"));
        QCOMPARE(a->File(), m_folder.child("a.qpxml"));
        QVERIFY(!a->AutoOpen && a->WasOpenWhenQuit);
        QVERIFY(FileList[1]->AutoOpen && !FileList[1]->WasOpenWhenQuit);
        // Nor is it linked to any window.
        QVERIFY(!FileList[1]->Checked && !FileList[1]->w);
    }

    // A list another program wrote in UTF-16 is well-formed XML: it is read,
    // not set aside, and written again in UTF-8 at quit.
    void aListInUtf16IsRead_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("UTF-16LE") << int(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16BE") << int(QStringConverter::Utf16BE);
    }
    void aListInUtf16IsRead()
    {
        QFETCH(int, encoding);
        // Non-ASCII text, so a wrong decoding would show.
        FileList.push_back(MakeEntry("Caf\u00e9 \u0b01", m_folder.child("c.qpxml"), true, true));
        QVERIFY(NoteFilesModule::SaveFileList());
        const FolderItem list = NoteFilesModule::FileListFile();
        const QByteArray utf8 = *list.readAll(qptest::kReadLimit);
        // UTF-16 in the chosen byte order, with a byte order mark.
        QStringEncoder encode(QStringConverter::Encoding(encoding), QStringConverter::Flag::WriteBom);
        // The saved UTF-8 list is re-encoded, its declaration now naming UTF-16, and written over
        // the list file.
        QVERIFY(!list.writeAllAtomically(encode(QString::fromUtf8(utf8).replace("?>", " encoding=\"UTF-16\"?>"))));

        NoteFilesModule::ResetFileList();
        QCOMPARE(NoteFilesModule::ReadFileList(), ListFileState::Read);
        QCOMPARE(NotesMenuTexts(), QStringList {"Caf\u00e9 \u0b01"});
        QCOMPARE(FileList.front()->File(), m_folder.child("c.qpxml"));
        // No message: the list was read, not set aside.
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(NoteFilesModule::SaveFileList());
        // Saved again, the list is byte for byte the UTF-8 written first.
        QCOMPARE(*list.readAll(qptest::kReadLimit), utf8);
    }

    void anEmptyListIsWrittenAndReadAsEmpty()
    {
        // A list that was missing may still be written.
        NoteFilesModule::ResetFileList(ListFileState::Missing);
        QVERIFY(NoteFilesModule::SaveFileList());
        QCOMPARE(*NoteFilesModule::FileListFile().readAll(qptest::kReadLimit),
                 QByteArray("<?xml version=\"1.0\"?>\n<Root>\n</Root>"));
        QCOMPARE(NoteFilesModule::ReadFileList(), ListFileState::Read);
        QVERIFY(FileList.empty());
        // The menu keeps only its 3 fixed items.
        QCOMPARE(NoteFilesModule::NotesMenu()->Count(), 3);
    }

    void theReaderAcceptsAnyCaseAndSkipsWhatItDoesNotKnow()
    {
        // Element names in several cases, unknown elements to skip, FileData with a line break in
        // it, one entry with no MenuText and one with two.
        NoteFilesModule::ReadFileListBytes(
            "<root><Other/><quillpadfileinfo><autoopen>true</autoopen><Unknown>x</Unknown>"
            "<FILEDATA>L3Rt\ncC9h</FILEDATA><MenuName>A</MenuName></quillpadfileinfo>"
            "<QuillpadFileInfo><MenuText>Z</MenuText><MenuText>B</MenuText></QuillpadFileInfo></root>");
        QCOMPARE(FileList.size(), std::size_t(2));
        QCOMPARE(FileList[0]->Text, QString());  // no MenuText: empty, first
        QVERIFY(FileList[0]->AutoOpen);
        // The FileData text, its line break included, is decoded from base64 into the bytes
        // compared here.
        QCOMPARE(FileList[0]->myFileData, QByteArray("/tmp/a"));
        QCOMPARE(FileList[1]->Text, QStringLiteral("B"));  // the later element wins
    }

    void twoEntriesOfOneFileAreMerged()
    {
        // One file's stored reference, base64-encoded as the list file holds it.
        const QByteArray a = platform::EncodeBase64(m_folder.child("a.qpxml").storedReference());
        NoteFilesModule::ReadFileListBytes(
            "<Root><QuillpadFileInfo><AutoOpen>False</AutoOpen><FileData>" + a +
            "</FileData><MenuText>First</MenuText><WasOpenWhenQuit>True</WasOpenWhenQuit></QuillpadFileInfo>"
            "<QuillpadFileInfo><AutoOpen>True</AutoOpen><FileData>" +
            a + "</FileData><MenuText>Second</MenuText></QuillpadFileInfo></Root>");
        // Both entries name that file, so they become one.
        QCOMPARE(FileList.size(), std::size_t(1));
        // The first entry's text is kept.
        QCOMPARE(FileList[0]->Text, QStringLiteral("First"));
        // A flag set on either entry stays set: AutoOpen comes from the second, WasOpenWhenQuit
        // from the first.
        QVERIFY(FileList[0]->AutoOpen);
        QVERIFY(FileList[0]->WasOpenWhenQuit);
    }

    void entriesOfOneFileUnderTwoPathsAreMergedAndOthersKept()
    {
        const FolderItem file = m_folder.child("one.qpxml");
        // The file must exist for the link to resolve to it.
        QVERIFY(!file.writeAllAtomically("<QuillpadData/>"));
        const FolderItem link = m_folder.child("link.qpxml");
        // link.qpxml is a symbolic link to one.qpxml, a second path to the same file.
        QVERIFY(QFile::link(file.absolutePath(), link.absolutePath()));
        const auto info = [](const FolderItem& f, const char* text, const char* autoOpen) {
            return "<QuillpadFileInfo><AutoOpen>" + QByteArray(autoOpen) + "</AutoOpen><FileData>" +
                platform::EncodeBase64(f.storedReference()) + "</FileData><MenuText>" + QByteArray(text) +
                "</MenuText></QuillpadFileInfo>";
        };
        // A and B name one file by two paths; C and D name one missing file by the same path.
        NoteFilesModule::ReadFileListBytes("<Root>" + info(file, "A", "False") + info(link, "B", "True") +
                                           info(m_folder.child("gone.qpxml"), "C", "False") +
                                           info(m_folder.child("gone.qpxml"), "D", "False") + "</Root>");
        // Four entries become two.
        QCOMPARE(FileList.size(), std::size_t(2));
        QCOMPARE(FileList[0]->Text, QStringLiteral("A"));  // the first keeps its place
        // B's AutoOpen is merged into A.
        QVERIFY(FileList[0]->AutoOpen);
        QCOMPARE(FileList[1]->Text, QStringLiteral("C"));  // a missing file merges by its path
        QFile::remove(link.absolutePath());
        QFile::remove(file.absolutePath());
    }

    // Files moved elsewhere (their old place empty now): the entries that
    // named them, by any path of their folder, name the new place and keep
    // their flags; an open note writes to its new file; others stay.
    void entriesFollowMovedFiles()
    {
        // The note that will be open when the files move.
        const FolderItem moved = note("open.qpxml", "Open");
        const FolderItem other = note("other.qpxml", "Other");
        const FolderItem link(m_dir.path() + "/link");
        // link is a second path to the notes folder.
        QVERIFY(QFile::link(m_folder.absolutePath(), link.absolutePath()));
        // Closed names closed.qpxml through the link, Closed too through the folder itself;
        // closed.qpxml is never written.
        FileList.push_back(MakeEntry("Closed", link.child("closed.qpxml"), true));
        FileList.push_back(MakeEntry("Closed too", m_folder.child("closed.qpxml")));
        FileList.push_back(MakeEntry("Open", moved, true, true));
        FileList.push_back(MakeEntry("Other", other));
        // The menu is built from the four entries.
        NoteFilesModule::UpdateMenu();
        // Loading the file opens its note in a window linked to the Open entry.
        NoteWindowClass* w = XMLmodule::LoadQuillpad(moved, nullptr);
        QVERIFY(w);
        QCOMPARE(w->myFileMenuItem, FileList[2]);

        const FolderItem into(m_dir.path() + "/into");
        QVERIFY(into.createFolder());
        // The open note's file is moved by hand before FollowMovedFiles is told of it.
        QVERIFY(QFile::rename(moved.absolutePath(), into.child("Open.qpxml").absolutePath()));
        // An empty set of moves changes nothing and reports false.
        QVERIFY(!NoteFilesModule::FollowMovedFiles({}));
        // Pairs of old place and new place; closed.qpxml is named by the folder's own path, yet it
        // must also reach the entry that names it through the link.
        QVERIFY(NoteFilesModule::FollowMovedFiles(
            {{moved, into.child("Open.qpxml")},
             {m_folder.child("closed.qpxml"), into.child("Closed.qpxml")}}));

        QCOMPARE(FileList.size(), std::size_t(3));  // the two entries of one file are one now
        // The merged list is still sorted in the menu.
        QCOMPARE(NotesMenuTexts(), (QStringList {"Closed", "Open", "Other"}));
        QCOMPARE(FileList[0]->File().absolutePath(), into.child("Closed.qpxml").absolutePath());
        // The merged entry keeps the AutoOpen of Closed.
        QVERIFY(FileList[0]->AutoOpen);
        QCOMPARE(FileList[1]->File().absolutePath(), into.child("Open.qpxml").absolutePath());
        // The open note's entry keeps its flags and stays checked.
        QVERIFY(FileList[1]->AutoOpen && FileList[1]->WasOpenWhenQuit && FileList[1]->Checked);
        // The entry of a file that did not move is unchanged.
        QCOMPARE(FileList[2]->File(), other);

        w->ThisList->TheTitle = QStringLiteral("Changed");
        // Saving the open note writes to its new place without asking where.
        commands::SaveNote(*w, false);
        QVERIFY(dialogs().asked.isEmpty());
        // Nothing is written at the old place.
        QVERIFY(!moved.exists());
        QVERIFY(
            into.child("Open.qpxml").readAll(qptest::kReadLimit)->contains("<NoteTitle>Changed</NoteTitle>"));
        QFile::remove(link.absolutePath());
    }

    void anUnreadableListIsKeptAsideAndNeverReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Two lists that are not well-formed: one cut short, one with an attribute given twice.
        QTest::newRow("cut short") << QByteArray("<Root><QuillpadFileInfo>");
        QTest::newRow("attribute twice") << QByteArray("<Root a='1' a='1'/>");
        // Well-formed, but no note-file list: another program's root element.
        QTest::newRow("web page") << QByteArray(
            "<!DOCTYPE html>\n<html><body><p>Notes</p><QuillpadFileInfo/></body></html>");
        // A note file is well-formed too, but its root is a note's, not a list's.
        QTest::newRow("note file") << NoteBytes(QStringLiteral("A note"));
        // A list-like body under a root element the reader does not take.
        QTest::newRow("unknown element")
            << QByteArray("<List><QuillpadFileInfo><AutoOpen>True</AutoOpen><MenuText>A</MenuText></"
                          "QuillpadFileInfo></List>");
    }
    void anUnreadableListIsKeptAsideAndNeverReplaced()
    {
        QFETCH(QByteArray, content);
        const FolderItem list = NoteFilesModule::FileListFile();
        QVERIFY(list.parent().createFolder());
        QVERIFY(!list.writeAllAtomically(content));
        // The list is set aside: nothing is read and the user is told.
        QCOMPARE(NoteFilesModule::ReadFileList(), ListFileState::SetAside);
        QVERIFY(FileList.empty());
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.first().startsWith("The list of your notes could not be read!"));
        // Kept beside the list under its name with ".bad" appended, its content unchanged.
        const FolderItem kept = list.parent().child(NoteFilesModule::kFileListName + ".bad");
        QCOMPARE(*kept.readAll(qptest::kReadLimit), content);
        // The list's own name is free again.
        QVERIFY(!list.exists());
        // What the program learns now is written at quit, beside the kept file.
        FileList.push_back(MakeEntry("New", m_folder.child("n.qpxml")));
        // Saving writes a new list, and the kept file is left as it was.
        QVERIFY(NoteFilesModule::SaveFileList());
        QVERIFY(list.exists());
        QCOMPARE(*kept.readAll(qptest::kReadLimit), content);
        QVERIFY(kept.remove());
    }

    // A list far too large to be one is refused from its size (sparse files
    // here: nothing is read) and kept aside, never written over.
    void aListFarTooLargeIsKeptAsideUnread_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one byte over the limit")
            << NoteFilesModule::kMaxFileListBytes + 1 << "67,108,865 bytes";
        // 100 shifted left by 30 is 100 GiB, and is shown in those units.
        QTest::newRow("100 GiB") << (qint64(100) << 30) << "100 GiB";
    }
    void aListFarTooLargeIsKeptAsideUnread()
    {
        QFETCH(qint64, size);
        QFETCH(QString, shown);
        const FolderItem list = NoteFilesModule::FileListFile();
        QVERIFY(list.parent().createFolder());
        {
            QFile out(list.absolutePath());
            // resize gives the file that size without writing its bytes.
            QVERIFY(out.open(QIODevice::WriteOnly) && out.resize(size));
        }
        QCOMPARE(NoteFilesModule::ReadFileList(), ListFileState::SetAside);
        QVERIFY(FileList.empty());
        const FolderItem kept = list.parent().child(NoteFilesModule::kFileListName + ".bad");
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages.first().startsWith(
                     "The list of your notes could not be read!\n\nIts size is " + shown +
                     "; the list of your notes can be at most 64 MiB.\n" + list.absolutePath() +
                     "\n\nThe file was kept as \"" + kept.absolutePath() + "\"."),
                 qPrintable(dialogs().messages.first()));
        // The kept file has the full size: the list was moved aside, not read or cut.
        QCOMPARE(QFileInfo(kept.absolutePath()).size(), size);
        QVERIFY(!list.exists());
        FileList.push_back(MakeEntry("New", m_folder.child("n.qpxml")));
        QVERIFY(NoteFilesModule::SaveFileList());
        // Saving the new list leaves the kept file's size alone.
        QCOMPARE(QFileInfo(kept.absolutePath()).size(), size);
        QVERIFY(kept.remove());
    }

    void aListNeverReadIsNeverWritten()
    {
        const FolderItem list = NoteFilesModule::FileListFile();
        QVERIFY(list.parent().createFolder());
        QVERIFY(!list.writeAllAtomically("keep me"));
        // NotRead: the list was never read, so saving refuses.
        NoteFilesModule::ResetFileList(ListFileState::NotRead);
        QVERIFY(!NoteFilesModule::SaveFileList());
        // Unwritable is refused too.
        NoteFilesModule::ResetFileList(ListFileState::Unwritable);
        QVERIFY(!NoteFilesModule::SaveFileList());
        // The file still holds what was there.
        QCOMPARE(*list.readAll(qptest::kReadLimit), QByteArray("keep me"));
    }

    void titlesAreReadFromNoteFiles()
    {
        // GetTitleofNote gives the NoteTitle the writer stored.
        QCOMPARE(NoteFilesModule::GetTitleofNote(note("a.qpxml", "Groceries")), QStringLiteral("Groceries"));
        // An empty title, a file that does not exist and an empty FolderItem all give an empty
        // string.
        QCOMPARE(NoteFilesModule::GetTitleofNote(note("b.qpxml", "")), QString());
        QCOMPARE(NoteFilesModule::GetTitleofNote(m_folder.child("none.qpxml")), QString());
        QCOMPARE(NoteFilesModule::GetTitleofNote(FolderItem()), QString());
        // None of these cases shows a message.
        QVERIFY(dialogs().messages.isEmpty());
    }

    void aTitleIsReadFromANoteInUtf16()
    {
        const FolderItem file = m_folder.child("wide.qpxml");
        QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        // UTF-16LE with a byte order mark and no XML declaration.
        QVERIFY(!file.writeAllAtomically(encode(QStringLiteral(
            "<QuillpadData><WindowType>ColorWindow</WindowType><NoteTitle>\u0108af\u00e9</NoteTitle>"
            "<QuillpadList/></QuillpadData>"))));
        QCOMPARE(NoteFilesModule::GetTitleofNote(file), QStringLiteral("\u0108af\u00e9"));
        QVERIFY(dialogs().messages.isEmpty());
    }

    void aBrokenNoteFileIsCopiedIntoErrorWithoutReplacingEarlierCopies()
    {
        // Copies of broken files go into the Error folder under this location.
        GlobalModule::SaveFileLocation = FolderItem(m_dir.path() + QStringLiteral("/QuillpadsFiles"));
        const FolderItem broken = m_folder.child("broken.qpxml");
        // A note cut short inside its title.
        QVERIFY(!broken.writeAllAtomically("<QuillpadData><NoteTitle>x"));
        QCOMPARE(NoteFilesModule::GetTitleofNote(broken), QString());
        // One message, naming the file.
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.first().contains("File: broken.qpxml"));
        const FolderItem errors = GlobalModule::SaveFileLocation.child("Error");
        // The broken bytes are copied as they were.
        QCOMPARE(*errors.child("broken.qpxml").readAll(qptest::kReadLimit),
                 QByteArray("<QuillpadData><NoteTitle>x"));
        // Other broken bytes in the same file.
        QVERIFY(!broken.writeAllAtomically("<other"));
        QCOMPARE(NoteFilesModule::GetTitleofNote(broken), QString());
        // The first copy is not written over.
        QCOMPARE(*errors.child("broken.qpxml").readAll(qptest::kReadLimit),
                 QByteArray("<QuillpadData><NoteTitle>x"));
        // A second copy sits beside it, so Error holds 2 files.
        QCOMPARE(errors.children().size(), 2);
        QVERIFY(broken.exists());  // the file itself stays where it was
        // The location is cleared for later tests.
        GlobalModule::SaveFileLocation = FolderItem();
    }

    void countDataFilesLeavesOutHiddenNames()
    {
        note("a.qpxml", "A");
        // A file whose name starts with a dot.
        QVERIFY(!m_folder.child(".hidden").writeAllAtomically("x"));
        QVERIFY(m_folder.child("folder").createFolder());
        // a.qpxml and the folder are counted, .hidden is not: 2.
        QCOMPARE(NoteFilesModule::CountDataFiles(m_folder), 2);
    }

    // ---- opening an entry ----

    void choosingAnEntryOpensItsNoteOrRaisesItsWindow()
    {
        const FolderItem file = note("a.qpxml", "Groceries");
        FileList.push_back(MakeEntry("Groceries", file));
        NoteFilesModule::UpdateMenu();
        const Entry entry = FileList.front();
        // Enabled, so choosing the entry acts.
        entry->Enabled = true;
        // Choosing opens the note and checks the entry.
        platform::chooseMenuItem(*entry);
        QVERIFY(entry->Checked);
        NoteWindowClass* w = entry->OpenWindow();
        QVERIFY(w);
        QCOMPARE(w->myFileMenuItem, entry);
        // One note window is open.
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(1));
        // Chosen again (or the same file opened again): no second window.
        platform::chooseMenuItem(*entry);
        XMLmodule::LoadQuillpad(file, nullptr);
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(1));
        // That window is brought to the front.
        QCOMPARE(platform::windows().Front(), &w->window());

        // A minimised note comes back when its entry is chosen, keeping the
        // rest of its window state.
        w->window().setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
        platform::chooseMenuItem(*entry);
        // Restored from minimised, and still maximised.
        QVERIFY(!w->window().isMinimized());
        QVERIFY(w->window().isMaximized());
    }

    void missingFile_data()
    {
        // answer is the one given to the missing-file alert; messages is how many messages must
        // follow.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("found");  // the file chosen in the open dialog: "" none, or a name
        QTest::addColumn<QStringList>("menuAfter");
        QTest::addColumn<int>("messages");
        // Cancel leaves every entry.
        QTest::newRow("Cancel") << int(AlertAnswer::Cancel) << ""
                                << QStringList {"Gone", "Gone twin", "Other"} << 0;
        // Delete From Menu removes both entries of the missing file.
        QTest::newRow("Delete From Menu") << int(AlertAnswer::Alternate) << "" << QStringList {"Other"} << 0;
        // Find, with the open dialog cancelled ("-"): nothing changes.
        QTest::newRow("Find, cancelled")
            << int(AlertAnswer::Action) << "-" << QStringList {"Gone", "Gone twin", "Other"} << 0;
        // The chosen note file replaces both entries, under the title read from it.
        QTest::newRow("Find, a note file")
            << int(AlertAnswer::Action) << "found.qpxml" << QStringList {"Found", "Other"} << 0;
        // found.txt holds the same note bytes as found.qpxml, yet is refused with a message, so
        // its name keeps it out; both entries are removed all the same.
        QTest::newRow("Find, another file")
            << int(AlertAnswer::Action) << "found.txt" << QStringList {"Other"} << 1;
    }
    void missingFile()
    {
        QFETCH(int, answer);
        QFETCH(QString, found);
        QFETCH(QStringList, menuAfter);
        QFETCH(int, messages);
        // Two entries of the missing file (as an old list may hold) go together.
        FileList.push_back(MakeEntry("Gone", m_folder.child("gone.qpxml")));
        FileList.push_back(MakeEntry("Gone twin", m_folder.child("gone.qpxml")));
        FileList.push_back(MakeEntry("Other", m_folder.child("other.qpxml")));
        NoteFilesModule::UpdateMenu();
        dialogs().alertAnswers.enqueue(AlertAnswer(answer));
        // The open dialog is scripted only when Find is answered; note() writes the chosen file
        // into the notes folder.
        if (answer == int(AlertAnswer::Action))
            dialogs().fileAnswers.enqueue(found == "-" ? std::nullopt
                                                       : std::optional<FolderItem>(note(found, "Found")));
        // Opening the first entry finds no file and raises the alert.
        FileList.front()->OpenFile();
        QCOMPARE(dialogs().alerts.size(), 1);
        const platform::Alert& alert = dialogs().alerts.first();
        QCOMPARE(alert.message, QStringLiteral("The File could not be found on the disk!"));
        // The explanation names the entry's text and ends with the path it looked for.
        QCOMPARE(alert.explanation,
                 QStringLiteral("Your Quillpads file could not be located... Do you wish to "
                                "remove the item from the menu or locate the file?\n\nThe file "
                                "is called: Gone\n\n") +
                     m_folder.child("gone.qpxml").absolutePath());
        QCOMPARE(alert.actionButton, QStringLiteral("Find Missing File..."));
        QCOMPARE(alert.alternateButton, QStringLiteral("Delete From Menu"));
        QCOMPARE(NotesMenuTexts(), menuAfter);
        QCOMPARE(dialogs().messages.size(), messages);
        if (messages > 0)  // named with its path, as every failed open names its file
            QCOMPARE(dialogs().messages.first(), XMLmodule::NotANoteFileMessage(m_folder.child(found)));
        if (found == "found.txt")
            QVERIFY(dialogs().messages.first().endsWith("\n\n" + m_folder.child(found).absolutePath()));
        // The open dialog starts in a real folder, never in the program's
        // working folder.
        if (answer == int(AlertAnswer::Action))
            QVERIFY(dialogs().lastStartFolder.isFolder());
    }
};

QP_TEST_MAIN(TestNoteFiles)
#include "tst_notefiles.moc"
