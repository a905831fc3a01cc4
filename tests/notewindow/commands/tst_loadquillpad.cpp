// Opening a note file in a note window: the restoration of the window as it
// was saved, its Window- and Notes-menu entries, saved values brought into
// range, and what happens when a step fails.

#include "CommandFixtures.h"
#include "SecondPath.h"
#include "TestEnvironment.h"

#include "model/ColorListClass.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/OpeningRequest.h"
#include "notewindow/commands/SaveQuillpad.h"
#include "notewindow/frame/Splitter.h"
#include "platform/Screens.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

using namespace commandtest;
using platform::FolderItem;
using XMLmodule::SavedWindowState;

namespace {

/// Handlers whose selection change fails, to make a restoration fail halfway.
class FailingHandlers : public commands::NoteCommandHandlers {
public:
    void ToDoLB_Change(NoteWindowClass&) override { throw platform::NilObjectException("a failure"); }
};

/// While set, this thread's next allocation made while it holds fails, as
/// it would were the program out of memory then; it is cleared as it fails.
thread_local bool (*t_runOutOfMemoryWhen)() = nullptr;
/// Whether an allocation failed so.
thread_local bool t_ranOutOfMemory = false;

/// This thread runs out of memory at its first allocation while `when`
/// holds, for as long as the object lives (the allocation functions below).
class RunOutOfMemory {
public:
    explicit RunOutOfMemory(bool (*when)())
    {
        t_ranOutOfMemory = false;
        t_runOutOfMemoryWhen = when;
    }
    ~RunOutOfMemory() { t_runOutOfMemoryWhen = nullptr; }
    RunOutOfMemory(const RunOutOfMemory&) = delete;
    RunOutOfMemory& operator=(const RunOutOfMemory&) = delete;

    bool ranOut() const { return t_ranOutOfMemory; }
};

void* allocate(std::size_t size)
{
    if (t_runOutOfMemoryWhen && t_runOutOfMemoryWhen()) {
        t_runOutOfMemoryWhen = nullptr;
        t_ranOutOfMemory = true;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

// The allocation functions of this test program: the C++ library's, but for
// RunOutOfMemory. Every form of new and delete that the library's own forms
// would pair with these is replaced, so that each allocation is freed by the
// function that matches it (a sanitizer build checks that they match).
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

namespace {

/// Whether the note-file list holds an entry that no window has been linked
/// with yet: a note's file was entered in it and the note is still being
/// opened.
bool anEntryWaitsForItsWindow()
{
    for (const NoteFilesModule::Entry& entry : NoteFilesModule::FileList)
        if (!entry->Checked)
            return true;
    return false;
}

}  // namespace

class TestLoadQuillpad : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FolderItem m_folder;
    std::unique_ptr<qptest::ScopedScriptedDialogs> m_dialogs;
    qptest::ScriptedDialogs& dialogs() { return **m_dialogs; }

    FolderItem writeNote(const QString& name, const QString& tree, const SavedWindowState& state)
    {
        const FolderItem file = m_folder.child(name);
        if (file.writeAllAtomically(XMLmodule::NoteFileBytes(*MakeTree(tree), state)))
            qFatal("cannot write %s", qPrintable(name));
        return file;
    }

    static SavedWindowState State(const QString& kind)
    {
        SavedWindowState state;
        state.WindowType = kind;
        state.NoteTitle = QStringLiteral("Groceries");
        state.WindowHeight = 320;
        state.WindowWidth = 280;
        state.WindowLeft = 200;
        state.WindowTop = 150;
        state.WindowSplitterTop = 170;
        state.WindowSelectedRow = -1;
        return state;
    }

private slots:
    void initTestCase()
    {
        SetUpCommandTests();
        platform::setScreens(std::make_unique<platform::FixedScreens>(
            QList<platform::FixedScreens::Screen> {{QRect(0, 0, 1280, 800), QRect(0, 25, 1280, 775)}}));
    }

    void init()
    {
        m_folder = FolderItem(m_dir.path() + QStringLiteral("/notes"));
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(m_folder.createFolder());
        ResetCommandPreferences(m_folder);
        ColorModule::MakeDefaultColorList();
        m_dialogs = std::make_unique<qptest::ScopedScriptedDialogs>();
    }

    void cleanup()
    {
        platform::setMenuBar(MenuBar1::Instance());  // a test may have installed a menu bar of its own
        TearDownWindows();
        NoteWindowClass::setHandlersFactory([] { return std::make_unique<commands::NoteCommandHandlers>(); });
        m_dialogs.reset();
    }

    void aSavedNoteOpensAsItWasLeft_data() { editingtest::KindsData(); }
    void aSavedNoteOpensAsItWasLeft()
    {
        QFETCH(QString, kind);
        const FolderItem file = m_folder.child("Trip.qpxml");
        {
            QPointer<platform::Window> window = NewNote(kind, "+A(A1!,A2),B!,C", "Trip");
            NoteWindowClass* w = Note(window);
            w->HideCompleted = false;
            window->setBounds(300, 200, 320, 360);
            w->layoutOf("Splitter1").setTop(150);
            w->ToDoLB()->ListIndex(2);  // A2
            w->NoteEF()->SetText(QStringLiteral("two\nlines"));
            if (auto* color = dynamic_cast<QuillpadW*>(w)) {
                color->MyColor = ColorModule::myColorList.at(2).TheColor;
                color->MyColorName = ColorModule::myColorList.at(2).TheColorName;
            }
            QVERIFY(XMLmodule::SaveQuillpad(file, w->ThisList.get(), *w));
            TearDownWindows();
        }

        NoteWindowClass* w = XMLmodule::LoadQuillpad(file, nullptr);
        QVERIFY(w);
        platform::Window& window = w->window();
        QVERIFY(window.isVisible());
        QCOMPARE(TreeText(*w->ThisList), QStringLiteral("+A(A1!,A2),B!,C"));
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("A|.A1*|.A2|B*|C|NEW"));
        QCOMPARE(w->ThisList->TheTitle, QStringLiteral("Trip"));
        QCOMPARE(window.Title(), QStringLiteral("Trip"));
        QCOMPARE(QRect(window.Left(), window.Top(), window.Width(), window.Height()),
                 QRect(300, 200, 320, 360));
        QCOMPARE(w->layoutOf("Splitter1").Top(), 150);
        const int listTop = kind == NoteWindowClass::ColorWindow ? 15 : 0;
        QCOMPARE(w->layoutOf("ToDoLB").Height(), 150 - listTop);
        QCOMPARE(w->layoutOf("NoteEF").Top(), 150 + 12);
        QCOMPARE(w->layoutOf("NoteEF").Height(), 360 - 162 - 14);
        QCOMPARE(w->ToDoLB()->ListIndex(), 2);
        QCOMPARE(w->NoteEF()->Text(), QStringLiteral("two\nlines"));
        if (auto* color = dynamic_cast<QuillpadW*>(w)) {
            QCOMPARE(color->MyColor, ColorModule::myColorList.at(2).TheColor);
            QCOMPARE(color->MyColorName, ColorModule::myColorList.at(2).TheColorName);
            QCOMPARE(color->TitleST()->Text(), QStringLiteral("Trip"));
        }
        QVERIFY(!w->Modified());
        QVERIFY(!w->OpeningFromFile);
        QCOMPARE(WindowMenuTexts(), QStringList {"Trip"});
        QVERIFY(w->myFileMenuItem && w->myFileMenuItem->Checked);
        QCOMPARE(w->myFileMenuItem->OpenWindow(), w);
        QCOMPARE(NotesMenuTexts(), QStringList {"Trip"});
    }

    void aShadedColourNoteOpensShaded()
    {
        SavedWindowState state = State(NoteWindowClass::ColorWindow);
        state.WindowHeight = 15;
        state.OldHeight = 330;
        state.WindowSplitterTop = 170 - (330 - 15);  // 170 in the note opened out
        auto* w =
            dynamic_cast<QuillpadW*>(XMLmodule::LoadQuillpad(writeNote("s.qpxml", "A", state), nullptr));
        QVERIFY(w);
        QCOMPARE(w->Height(), 15);
        QCOMPARE(w->OldHeight, 330);
        QVERIFY(!w->ColorLabelST()->isVisibleTo(w));
        QVERIFY(!w->ColorPA()->isVisibleTo(w));
        QCOMPARE(w->layoutOf("Splitter1").Top(), 170 - (330 - 15));
    }

    // A colour note shaded when it was saved opens shaded and, opened out,
    // shows its list, splitter and note field where they were before the
    // shading: the file holds the splitter's place in the shaded window.
    void aNoteSavedShadedOpensOutAsItWasLeft()
    {
        const FolderItem file = m_folder.child("Shaded.qpxml");
        {
            QStringList items;
            for (int i = 0; i < 60; ++i)
                items << QStringLiteral("I%1").arg(i);
            QPointer<platform::Window> window =
                NewNote(NoteWindowClass::ColorWindow, items.join(QLatin1Char(',')), "Shaded");
            auto* w = dynamic_cast<QuillpadW*>(Note(window));
            QVERIFY(w);
            window->setBounds(300, 200, 300, 400);
            w->layoutOf("Splitter1").setTop(240);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            w->ToDoLB()->ScrollPosition(20);
            QCoreApplication::processEvents();
            QCOMPARE(w->ToDoLB()->ScrollPosition(), 20);
            w->ToggleShade();
            QCOMPARE(w->Height(), 15);
            QVERIFY(XMLmodule::SaveQuillpad(file, w->ThisList.get(), *w));
            TearDownWindows();
        }

        auto* w = dynamic_cast<QuillpadW*>(XMLmodule::LoadQuillpad(file, nullptr));
        QVERIFY(w);
        QCOMPARE(w->Height(), 15);
        QCOMPARE(w->OldHeight, 400);
        w->ToggleShade();
        QCOMPARE(w->Height(), 400);
        QCOMPARE(w->layoutOf("Splitter1").Top(), 240);
        QCOMPARE(w->layoutOf("ToDoLB").Top(), 15);
        QCOMPARE(w->layoutOf("ToDoLB").Height(), 225);
        QCOMPARE(w->layoutOf("NoteEF").Top(), 252);
        QCOMPARE(w->layoutOf("NoteEF").Height(), 400 - 252 - 14);
        QCoreApplication::processEvents();
        QCOMPARE(w->ToDoLB()->ScrollPosition(), 20);
    }

    void aColourOutsideTheListLeavesTheLabelEmpty()
    {
        SavedWindowState state = State(NoteWindowClass::ColorWindow);
        state.WindowColor = QColor(1, 2, 3);
        auto* w =
            dynamic_cast<QuillpadW*>(XMLmodule::LoadQuillpad(writeNote("c.qpxml", "A", state), nullptr));
        QCOMPARE(w->MyColor, QColor(1, 2, 3));
        QCOMPARE(w->MyColorName, QString());
        QCOMPARE(w->ColorLabelST()->Text(), QString());
    }

    void aStandardNoteIgnoresColourAndUnshadedHeight()
    {
        SavedWindowState state = State(NoteWindowClass::NormalWindow);
        state.WindowColor = QColor(1, 2, 3);
        state.OldHeight = 400;
        NoteWindowClass* w = XMLmodule::LoadQuillpad(writeNote("n.qpxml", "A", state), nullptr);
        QVERIFY(dynamic_cast<NormalQuillpadW*>(w));
        QCOMPARE(w->window().Height(), 320);
    }

    void theSavedRowIsSelectedAfterTheBlankEntryRowComesBack_data()
    {
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<int>("savedRow");
        QTest::addColumn<int>("selected");
        QTest::newRow("blank entry row, AutoAdd on") << true << 2 << 2;
        QTest::newRow("blank entry row, AutoAdd off: nothing") << false << 2 << -1;
        QTest::newRow("far past the end") << true << 99 << -1;
        QTest::newRow("an item") << false << 1 << 1;
    }
    void theSavedRowIsSelectedAfterTheBlankEntryRowComesBack()
    {
        QFETCH(bool, autoAdd);
        QFETCH(int, savedRow);
        QFETCH(int, selected);
        editingtest::SetAutoAdd(autoAdd);
        SavedWindowState state = State(NoteWindowClass::MetalWindow);
        state.WindowSelectedRow = savedRow;
        NoteWindowClass* w = XMLmodule::LoadQuillpad(writeNote("r.qpxml", "A,B", state), nullptr);
        QCOMPARE(w->ToDoLB()->ListIndex(), selected);
        QVERIFY(!w->Modified());
    }

    void anEmptyTitleStaysEmpty()
    {
        SavedWindowState state = State(NoteWindowClass::NormalWindow);
        state.NoteTitle.clear();
        NoteWindowClass* w = XMLmodule::LoadQuillpad(writeNote("e.qpxml", "A", state), nullptr);
        QCOMPARE(w->ThisList->TheTitle, QString());
        QCOMPARE(w->window().Title(), QString());
    }

    void anEntryKeepsItsTextAndFlags()
    {
        const FolderItem file = writeNote("g.qpxml", "A", State(NoteWindowClass::NormalWindow));
        auto entry = std::make_shared<QuillpadFileMenuItemClass>();
        entry->Text = QStringLiteral("My groceries");
        entry->SetFileData(file);
        entry->AutoOpen = true;
        NoteFilesModule::FileList.push_back(entry);
        NoteWindowClass* w = XMLmodule::LoadQuillpad(file, entry);
        QCOMPARE(w->myFileMenuItem, entry);
        QVERIFY(entry->Checked);
        QCOMPARE(entry->Text, QStringLiteral("My groceries"));
        QVERIFY(entry->AutoOpen);
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(1));
    }

    // A file that opens no note is named with the reason, and left as it was.
    void filesThatOpenNothingSayWhy_data()
    {
        QTest::addColumn<QString>("name");  // in the notes folder, or an absolute path
        QTest::addColumn<QString>("reason");
        QTest::newRow("another kind") << "kind.qpxml"
                                      << "It is not a note Quillpads can open.";
        QTest::newRow("no kind") << "nokind.qpxml"
                                 << "It is not a note Quillpads can open.";
        QTest::newRow("missing") << "none.qpxml"
                                 << "The file does not exist.";
        QTest::newRow("folder") << "folder.qpxml"
                                << "It is a folder.";
        QTest::newRow("pipe") << "pipe.qpxml"
                              << "It is not a regular file (a pipe or a device).";
        QTest::newRow("device") << "/dev/zero"
                                << "It is not a regular file (a pipe or a device).";
        QTest::newRow("link loop") << "loop.qpxml"
                                   << "The path runs in a loop of symbolic links.";
        QTest::newRow("no permission") << "secret.qpxml"
                                       << "You do not have permission to read it.";
        // A disk image or a log given a note's name (a sparse file here).
        QTest::newRow("far larger than any note")
            << "huge.qpxml"
            << "It is too large to be a note. Its size is 100 GiB; a note file can be at most 256 MiB.";
    }
    void filesThatOpenNothingSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString at = m_folder.absolutePath() + u'/';
        const QByteArray otherKind("<QuillpadData><WindowType>StandardWindow</WindowType>"
                                   "<NoteTitle>Other</NoteTitle><QuillpadList/></QuillpadData>");
        const QByteArray noKind("<QuillpadData><NoteTitle>None</NoteTitle><QuillpadList/></QuillpadData>");
        QVERIFY(!m_folder.child("kind.qpxml").writeAllAtomically(otherKind));
        QVERIFY(!m_folder.child("nokind.qpxml").writeAllAtomically(noKind));
        QVERIFY(m_folder.child("folder.qpxml").createFolder());
        QCOMPARE(::mkfifo(QFile::encodeName(at + "pipe.qpxml").constData(), 0600), 0);
        QVERIFY(QFile::link(at + "loop.qpxml", at + "loop.qpxml"));
        QVERIFY(!m_folder.child("secret.qpxml").writeAllAtomically(otherKind));
        QVERIFY(QFile::setPermissions(at + "secret.qpxml", QFileDevice::Permissions()));
        if (name == "secret.qpxml" && ::geteuid() == 0)
            QSKIP("the superuser may read every file");
        {
            QFile huge(at + "huge.qpxml");
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(100) << 30));
        }
        const FolderItem file(name.startsWith(u'/') ? name : at + name);
        const std::optional<QByteArray> before = file.readAll(XMLmodule::kMaxNoteFileBytes);

        QVERIFY(!XMLmodule::LoadQuillpad(file, nullptr));
        QCOMPARE(dialogs().messages,
                 QStringList {"The note could not be opened.\n\n" + reason + "\n\n" + file.absolutePath()});
        QVERIFY(commands::OpenNoteWindows().empty());
        QVERIFY(NoteFilesModule::FileList.empty());
        if (before)
            QCOMPARE(file.readAll(qptest::kReadLimit), before);  // left alone, not mended or rewritten
        QCOMPARE(QFileInfo(at + "huge.qpxml").size(), qint64(100) << 30);
    }

    // A damaged note keeps the reader's own message.
    void damagedNotesKeepTheirOwnMessage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("no list") << QByteArray(
                                        "<QuillpadData><WindowType>ColorWindow</WindowType></QuillpadData>")
                                 << XMLmodule::NilObjectMessage();
        QTest::newRow("not well-formed") << QByteArray("<QuillpadData><WindowType>") << "\nFile: x.qpxml\n";
    }
    void damagedNotesKeepTheirOwnMessage()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const FolderItem file = m_folder.child("x.qpxml");
        QVERIFY(!file.writeAllAtomically(content));
        QVERIFY(!XMLmodule::LoadQuillpad(file, nullptr));
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages.first().contains(message), qPrintable(dialogs().messages.first()));
        // ... and ends with the whole path, so that the user can find the file.
        QVERIFY2(dialogs().messages.first().endsWith("\n\n" + file.absolutePath()),
                 qPrintable(dialogs().messages.first()));
        QVERIFY(commands::OpenNoteWindows().empty());
        QVERIFY(NoteFilesModule::FileList.empty());
    }

    // However many files a request names, those that open no note are named
    // in one message, the first few with their reason.
    void manyFilesThatOpenNothingMakeOneMessage()
    {
        QList<FolderItem> files;
        for (int i = 0; i < 25; ++i)
            files << m_folder.child(QStringLiteral("gone%1.qpxml").arg(i));
        const FolderItem broken = m_folder.child("broken.qpxml");
        QVERIFY(!broken.writeAllAtomically("<QuillpadData>\n</Quillpad>"));
        files.insert(1, broken);
        files.insert(2, writeNote("good.qpxml", "A", State(NoteWindowClass::NormalWindow)));

        commands::OpenNoteFiles(files);
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(1));
        QCOMPARE(dialogs().messages.size(), 1);
        const QStringList lines = dialogs().messages.first().split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("26 notes could not be opened."));
        QCOMPARE(lines.at(2), m_folder.child("gone0.qpxml").absolutePath() + ": The file does not exist.");
        // The parser's reason and line stay with the file's name.
        QCOMPARE(lines.at(3),
                 broken.absolutePath() + ": It is not well-formed XML. Start-end tags mismatch, line 2.");
        QCOMPARE(lines.at(11), m_folder.child("gone8.qpxml").absolutePath() + ": The file does not exist.");
        QCOMPARE(lines.mid(12), (QStringList {"", "And 16 more."}));

        // Two refused files are both named, without the count of more.
        dialogs().messages.clear();
        commands::OpenNoteFiles({files.at(0), files.at(1)});
        QCOMPARE(dialogs().messages.first().split(u'\n').size(), 4);
    }

    // A line break in a file's name cannot make a line of the message.
    // Every message names a file by one rule: control characters, the C1
    // ones too, shown as their codes.
    void controlCharactersInANameAreShownAsCodes()
    {
        const FolderItem file = m_folder.child("two\nlines\u0085.qpxml");
        QVERIFY(!XMLmodule::LoadQuillpad(file, nullptr));
        QVERIFY2(dialogs().messages.first().endsWith(m_folder.absolutePath() + "/two\\x0alines\\x85.qpxml"),
                 qPrintable(dialogs().messages.first()));

        dialogs().messages.clear();
        QVERIFY(!file.writeAllAtomically("<QuillpadData>\x1b</QuillpadData"));
        QVERIFY(!XMLmodule::LoadQuillpad(file, nullptr));
        const QString message = dialogs().messages.first();
        QVERIFY2(message.contains("\nFile: two\\x0alines\\x85.qpxml\n"), qPrintable(message));
        QVERIFY(std::none_of(message.cbegin(), message.cend(), [](QChar c) {
            return c != u'\n' && (c < u' ' || (c >= u'\x7f' && c <= u'\x9f'));
        }));
    }

    // The Notes menu keeps its missing-file alert; an entry whose file is
    // there but no note is refused with the reason.
    void anEntryWhoseFileIsNoNoteSaysSo()
    {
        const FolderItem file = m_folder.child("kind.qpxml");
        const QByteArray otherKind("<QuillpadData><WindowType>StandardWindow</WindowType><QuillpadList/>"
                                   "</QuillpadData>");
        QVERIFY(!file.writeAllAtomically(otherKind));
        auto entry = std::make_shared<QuillpadFileMenuItemClass>();
        entry->Text = QStringLiteral("Other");
        entry->SetFileData(file);
        NoteFilesModule::FileList.push_back(entry);
        entry->OpenFile();
        QVERIFY(dialogs().alerts.isEmpty());
        QCOMPARE(dialogs().messages,
                 QStringList {"The note could not be opened.\n\nIt is not a note Quillpads can open.\n\n" +
                              file.absolutePath()});
        QVERIFY(!entry->Checked);
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(1));
        QCOMPARE(*file.readAll(qptest::kReadLimit), otherKind);
    }

    void aNoteTakenOffTheListWhileOpenComesBackInItsWindow()
    {
        const FolderItem file = writeNote("open.qpxml", "A", State(NoteWindowClass::NormalWindow));
        NoteWindowClass* w = XMLmodule::LoadQuillpad(file, nullptr);
        QVERIFY(w);
        const NoteFilesModule::Entry entry = w->myFileMenuItem;
        QVERIFY(entry);
        // Taken off the Notes menu; the note stays open.
        NoteFilesModule::FileList.clear();
        NoteFilesModule::UpdateMenu();

        QCOMPARE(XMLmodule::LoadQuillpad(file, nullptr), w);
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(1));
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(1));
        QCOMPARE(NoteFilesModule::FileList.front(), entry);
        QCOMPARE(NoteFilesModule::FindFileOnList(file), entry);
        QVERIFY(entry->Checked);
    }

    // A note handed over by another path to its file (through a link to its
    // folder, as another hard link of it, through its folder mounted at a
    // second place) is the note that is open: its window comes to the front,
    // on the Notes menu or taken off it, and no second window opens.
    void aNoteReachedByAnotherPathIsTheOpenNote_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("openedThroughIt");
        QTest::addColumn<bool>("takenOffTheMenu");
        for (const QString& way : qptest::SecondPath::Ways())
            for (const bool openedThroughIt : {false, true})
                for (const bool takenOff : {false, true})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2 through %3")
                                                 .arg(takenOff ? "taken off the menu" : "listed",
                                                      openedThroughIt ? "opened" : "handed", way)))
                        << way << openedThroughIt << takenOff;
    }
    void aNoteReachedByAnotherPathIsTheOpenNote()
    {
        QFETCH(QString, way);
        QFETCH(bool, openedThroughIt);
        QFETCH(bool, takenOffTheMenu);
        const FolderItem file = writeNote("linked.qpxml", "A", State(NoteWindowClass::NormalWindow));
        const qptest::SecondPath second(file, way, m_dir.path() + QStringLiteral("/second"));
        if (second.path().isNull())
            QSKIP(qPrintable(second.problem()));
        NoteWindowClass* w = XMLmodule::LoadQuillpad(openedThroughIt ? second.path() : file, nullptr);
        QVERIFY(w);
        const NoteFilesModule::Entry entry = w->myFileMenuItem;
        if (takenOffTheMenu) {
            NoteFilesModule::FileList.clear();
            NoteFilesModule::UpdateMenu();
        }
        // Another note in front of it.
        QVERIFY(XMLmodule::LoadQuillpad(writeNote("other.qpxml", "B", State(NoteWindowClass::NormalWindow)),
                                        nullptr));
        QTRY_VERIFY(platform::windows().Front() != &w->window());

        commands::OpenNoteFiles({openedThroughIt ? file : second.path()});
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(2));
        QTRY_COMPARE(platform::windows().Front(), &w->window());
        QVERIFY(std::find(NoteFilesModule::FileList.begin(), NoteFilesModule::FileList.end(), entry) !=
                NoteFilesModule::FileList.end());
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(2));
    }

    // A path named again in one request is looked at once: its note opens
    // once, and comes to the front again only when another came in front of
    // it; a file that opened no note is named once. Another spelling of an
    // opened note's path finds its window.
    void aPathNamedAgainInOneRequestIsTakenOnce()
    {
        const FolderItem a = writeNote("a.qpxml", "A", State(NoteWindowClass::NormalWindow));
        SavedWindowState other = State(NoteWindowClass::NormalWindow);
        other.NoteTitle = QStringLiteral("Other");
        const FolderItem b = writeNote("b.qpxml", "B", other);
        const FolderItem missing = m_folder.child("missing.qpxml");
        const FolderItem link(m_dir.path() + QStringLiteral("/link"));
        QVERIFY(QFile::link(m_folder.absolutePath(), link.absolutePath()));

        commands::OpenNoteFiles({a, a, missing, link.child("a.qpxml"), a, missing, b, missing, a});
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(2));
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(2));
        QCOMPARE(dialogs().messages,
                 QStringList {"The note could not be opened.\n\nThe file does not exist.\n\n" +
                              missing.absolutePath()});
        QTRY_COMPARE(platform::windows().Front(),
                     &NoteFilesModule::FindFileOnList(a)->OpenWindow()->window());
    }

    // What other programs do to the notes' files while a request is worked
    // off in parts is seen by its later parts. A note whose file an editor
    // replaced (wrote a new file and renamed it over the name) between the
    // parts, named again through a link to its folder, is still the open
    // note: it comes to the front and no second window opens. A note whose
    // file went is not taken for a new file that was given the gone file's
    // inode number: that file opens as a note of its own.
    void whatOthersDoDuringARequestIsSeen_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("the note's file replaced, named through a link to its folder") << "replaced";
        QTest::newRow("the note's file replaced, the note opened through a link to its file")
            << "replaced, opened through a link";
        QTest::newRow("the note's file gone, a new file with its inode number") << "inode reused";
    }
    void whatOthersDoDuringARequestIsSeen()
    {
        QFETCH(QString, meanwhile);
        const FolderItem a = writeNote("a.qpxml", "A", State(NoteWindowClass::NormalWindow));
        SavedWindowState other = State(NoteWindowClass::NormalWindow);
        other.NoteTitle = QStringLiteral("Other");
        const FolderItem b = writeNote("b.qpxml", "B", other);
        // The note opened by its own path, or through a symbolic link to its
        // file that stands in another folder.
        const FolderItem fileLink(m_dir.path() + QStringLiteral("/a link.qpxml"));
        QVERIFY(QFile::link(a.absolutePath(), fileLink.absolutePath()));
        const bool throughLink = meanwhile == "replaced, opened through a link";
        NoteWindowClass* const w = XMLmodule::LoadQuillpad(throughLink ? fileLink : a, nullptr);
        QVERIFY(w);
        const FolderItem link(m_dir.path() + QStringLiteral("/link"));
        QVERIFY(QFile::link(m_folder.absolutePath(), link.absolutePath()));
        const FolderItem n = m_folder.child("n.qpxml");
        const auto inodeOf = [](const FolderItem& file) {
            struct stat info { };
            return ::stat(QFile::encodeName(file.absolutePath()).constData(), &info) == 0 ? info.st_ino : 0;
        };

        const bool replaced = meanwhile.startsWith("replaced");
        const QString handed = meanwhile == "replaced" ? link.child("a.qpxml").absolutePath()
            : throughLink                              ? a.absolutePath()
                                                       : n.absolutePath();
        commands::OpeningRequest request(
            std::make_shared<const QStringList>(QStringList {b.absolutePath(), handed}));
        XMLmodule::RefusedFiles refused;
        QVERIFY(!request.openSome({std::chrono::milliseconds::max(), 1}, refused));  // B, then a turn
        if (replaced) {
            // An editor saves A: a new file renamed over its name.
            const FolderItem written = m_folder.child(".a.qpxml.editor");
            QVERIFY(!written.writeAllAtomically(*a.readAll(qptest::kReadLimit)));
            QCOMPARE(::rename(QFile::encodeName(written.absolutePath()).constData(),
                              QFile::encodeName(a.absolutePath()).constData()),
                     0);
        } else {
            // A's file goes; a new note file is given its inode number, where
            // the file system gives freed numbers out again (one that got
            // another number is kept aside, holding that number).
            const ino_t number = inodeOf(a);
            QVERIFY(a.remove());
            for (int i = 0; i < 50 && inodeOf(n) != number; ++i) {
                if (n.exists())
                    QVERIFY(n.renamed(QStringLiteral("aside%1.qpxml").arg(i)));
                QVERIFY(!n.writeAllAtomically(XMLmodule::NoteFileBytes(*MakeTree("N"), other)));
            }
            if (inodeOf(n) != number)
                QSKIP("the temporary folder's file system gives no freed inode number out again");
        }
        QVERIFY(request.openSome({std::chrono::milliseconds::max(), 1}, refused));
        QVERIFY(refused.isEmpty());
        if (replaced) {
            QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(2));
            QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(2));
            QTRY_COMPARE(platform::windows().Front(), &w->window());
        } else {
            QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(3));
            const NoteFilesModule::Entry opened = NoteFilesModule::FindFileOnList(n);
            QVERIFY(opened && opened != w->myFileMenuItem);
            QVERIFY(opened->OpenWindow());
            QTRY_COMPARE(platform::windows().Front(), &opened->OpenWindow()->window());
        }
    }

    // A note of a request can fail after its file was entered in the
    // note-file list: the one step of its opening after that, the Notes menu
    // taking its entry, fails when the program runs out of memory as the
    // menu makes room for it. Its entry stays on the list, and a later path
    // of the request to the same file (through a link to its folder) opens
    // the note through that entry: the file is on the list once and its
    // note opens in one window, on the Notes menu.
    void aNoteThatFailsHalfwayLeavesItsFileEnteredOnce()
    {
        const FolderItem file = writeNote("a.qpxml", "A", State(NoteWindowClass::NormalWindow));
        const FolderItem link(m_dir.path() + QStringLiteral("/link"));
        QVERIFY(QFile::link(m_folder.absolutePath(), link.absolutePath()));
        // A Notes menu with no room to spare: its one item fills it, so that
        // it grows to take the first entry.
        auto bar = std::make_shared<platform::MenuItem>();
        auto notes =
            std::make_shared<platform::MenuItem>(QStringLiteral("NotesMenu"), QStringLiteral("Notes"));
        notes->Append(std::make_shared<platform::MenuItem>(QString(), QStringLiteral("-")));
        bar->Append(notes);
        platform::setMenuBar(bar);
        {
            const RunOutOfMemory outOfMemory(anEntryWaitsForItsWindow);
            commands::OpenNoteFiles({file, link.child("a.qpxml")});
            QVERIFY(outOfMemory.ranOut());
        }

        XMLmodule::RefusedFile failed {file, XMLmodule::Refusal::Error};
        failed.failure = QString::fromUtf8(std::bad_alloc().what());
        QCOMPARE(dialogs().messages, QStringList {XMLmodule::RefusedFilesMessage({failed})});
        QCOMPARE(NoteFilesModule::FileList.size(), std::size_t(1));
        const NoteFilesModule::Entry entry = NoteFilesModule::FileList.front();
        QCOMPARE(commands::OpenNoteWindows().size(), std::size_t(1));
        QVERIFY(entry->OpenWindow());
        QCOMPARE(entry->OpenWindow(), commands::OpenNoteWindows().front());
        QCOMPARE(notes->Count(), 2);
        QCOMPARE(notes->Item(1), static_cast<platform::MenuItem*>(entry.get()));
    }

    void aFailureHalfwayLeavesNoTrace()
    {
        SavedWindowState state = State(NoteWindowClass::ColorWindow);
        state.WindowSelectedRow = 0;  // selecting it raises the failing change
        const FolderItem file = writeNote("f.qpxml", "A,B", state);
        auto entry = std::make_shared<QuillpadFileMenuItemClass>();
        entry->SetFileData(file);
        NoteFilesModule::FileList.push_back(entry);
        NoteWindowClass::setHandlersFactory([] { return std::make_unique<FailingHandlers>(); });
        QVERIFY(!XMLmodule::LoadQuillpad(file, entry));
        QCOMPARE(dialogs().messages, QStringList {XMLmodule::NilObjectMessage(file)});
        DeleteClosedWindows();
        QVERIFY(commands::OpenNoteWindows().empty());
        QCOMPARE(platform::windows().Count(), 0);
        QVERIFY(WindowMenuTexts().isEmpty());
        QVERIFY(!entry->Checked);
        QVERIFY(!entry->OpenWindow());
    }

    void savedValuesOutOfRangeAreBroughtIn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("bounds");  // left, top, width, height as saved
        QTest::addColumn<int>("oldHeight");
        QTest::addColumn<int>("splitter");
        QTest::addColumn<QRect>("sane");
        QTest::addColumn<int>("saneSplitter");
        const QString color = NoteWindowClass::ColorWindow, normal = NoteWindowClass::NormalWindow;
        QTest::newRow("in range stays")
            << normal << QRect(10, 20, 300, 400) << 0 << 200 << QRect(10, 20, 300, 400) << 200;
        QTest::newRow("zero size") << normal << QRect(10, 20, 0, 0) << 0 << 175 << QRect(10, 20, 250, 300)
                                   << 175;
        QTest::newRow("negative size")
            << color << QRect(10, 20, -5, -9) << 0 << 190 << QRect(10, 20, 250, 300) << 190;
        QTest::newRow("too small") << normal << QRect(10, 20, 20, 30) << 0 << 10 << QRect(10, 20, 150, 200)
                                   << 10;
        // A shaded note's splitter stands where it went up to with the
        // window's bottom edge: 190 in the note opened out to 300 is -95.
        QTest::newRow("shaded colour note keeps 15")
            << color << QRect(10, 20, 250, 15) << 300 << -95 << QRect(10, 20, 250, 15) << -95;
        QTest::newRow("shaded, splitter below the note opened out")
            << color << QRect(10, 20, 250, 15) << 300 << 5000 << QRect(10, 20, 250, 15) << 274 - 285;
        QTest::newRow("shaded, splitter above the list")
            << color << QRect(10, 20, 250, 15) << 300 << -400 << QRect(10, 20, 250, 15) << 15 - 285;
        QTest::newRow("shaded, opens out to 250")
            << color << QRect(10, 20, 250, 15) << 0 << 190 << QRect(10, 20, 250, 15) << 224 - 235;
        QTest::newRow("far away") << normal << QRect(2000000000, -2000000000, 250, 300) << 0 << 175
                                  << QRect(100000, -100000, 250, 300) << 175;
        QTest::newRow("splitter below the window")
            << normal << QRect(0, 0, 250, 300) << 0 << 5000 << QRect(0, 0, 250, 300) << 274;
        QTest::newRow("splitter above the list")
            << color << QRect(0, 0, 250, 300) << 0 << -40 << QRect(0, 0, 250, 300) << 15;
        // A file without the splitter's place reads as 0: a new note's place.
        QTest::newRow("no splitter, standard")
            << normal << QRect(0, 0, 250, 300) << 0 << 0 << QRect(0, 0, 250, 300) << 175;
        QTest::newRow("no splitter, colour")
            << color << QRect(0, 0, 250, 300) << 0 << 0 << QRect(0, 0, 250, 300) << 190;
        QTest::newRow("no splitter, short window")
            << normal << QRect(0, 0, 250, 200) << 0 << 0 << QRect(0, 0, 250, 200) << 174;
    }
    void savedValuesOutOfRangeAreBroughtIn()
    {
        QFETCH(QString, kind);
        QFETCH(QRect, bounds);
        QFETCH(int, oldHeight);
        QFETCH(int, splitter);
        QFETCH(QRect, sane);
        QFETCH(int, saneSplitter);
        SavedWindowState state;
        state.WindowLeft = bounds.x();
        state.WindowTop = bounds.y();
        state.WindowWidth = bounds.width();
        state.WindowHeight = bounds.height();
        state.OldHeight = oldHeight;
        state.WindowSplitterTop = splitter;
        const SavedWindowState result =
            commands::SaneWindowState(state, *XMLmodule::WindowKindFromText(kind));
        QCOMPARE(QRect(result.WindowLeft, result.WindowTop, result.WindowWidth, result.WindowHeight), sane);
        QCOMPARE(result.WindowSplitterTop, saneSplitter);
    }

    void aPlaceOffEveryScreenComesBack()
    {
        SavedWindowState state = State(NoteWindowClass::NormalWindow);
        state.WindowLeft = 50000;
        state.WindowTop = 40000;
        NoteWindowClass* w = XMLmodule::LoadQuillpad(writeNote("o.qpxml", "A", state), nullptr);
        const QRect placed(w->window().Left(), w->window().Top(), w->window().Width(), w->window().Height());
        QVERIFY2(QRect(0, 0, 1280, 800).contains(placed), qPrintable(QString::number(placed.x())));
    }
};

QP_TEST_MAIN(TestLoadQuillpad)
#include "tst_loadquillpad.moc"
