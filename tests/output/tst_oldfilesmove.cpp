// The start-up move of old note files: the title reader, when the offer is
// made, each answer to it, the names of the copies, what goes to the trash,
// and the failures that leave files where they are.

#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/XMLPreferences.h"
#include "notewindow/commands/SaveFileLocation.h"
#include "output/Import.h"
#include "platform/Failures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The preference that keeps the move offer pending. init sets it on, and an answer that settles
// the matter turns it off.
const QString kCheck = QStringLiteral("v3.2Update_CheckToMoveFiles");
// The stored reference to the default save folder; an empty value means none has been chosen.
const QString kSaveLocation = QStringLiteral("DefaultSaveLocation");

// Builds a minimal note file whose NoteTitle holds title. arg inserts the title unescaped, so
// "A/B" or a control character lands in the file exactly as given.
QByteArray NoteWithTitle(const QString& title)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n"
                          "<NoteTitle>%1</NoteTitle>\n<QuillpadList/>\n</QuillpadData>\n")
        .arg(title)
        .toUtf8();
}

// Makes any missing parent folders first, so nested paths such as Sub/inner.qpxml can be written.
// A failed QVERIFY here returns only from this helper.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists every entry of a folder, hidden ones included but not . and .., sorted by name so it can
// be compared with literal lists. A missing folder gives an empty list.
QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Trashed items are looked for in the files folder of the freedesktop trash under XDG_DATA_HOME.
QString TrashFiles()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
}

}  // namespace

// Each test works with three places: the old notes folder named at start-up, a work folder kept
// for the whole run, and a chosen folder inside it. init empties them and the trash, and resets
// both preferences, so every test starts with the offer pending and no save location.
class OldFilesMoveTest : public QObject {
    Q_OBJECT

private:
    QString m_old;  // the old notes folder
    QTemporaryDir m_work;
    // Path of the folder the scripted chooser returns; init recreates it empty inside m_work.
    QString m_chosen;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noteTitle_data();
    void noteTitle();
    void mendedBeforeReading();
    void noOffer_data();
    void noOffer();
    void offerText();
    void doNotMove();
    void cancelledChoiceAsksAgain();
    void dismissedOfferAsksAgain();
    void choosingTheOldFolderMovesNothing();
    void movesUnderTitles();
    void neverOverwrites();
    void chosenFolderInsideTheOldOne();
    void failedCopiesStay();
    void failedTrashIsListed();
};

void OldFilesMoveTest::initTestCase()
{
    // The preferences file must be loaded before SaveFileLocation is derived from the preferences
    // folder and before any preference is set.
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    // The folder the application's start-up names.
    GlobalModule::SaveFileLocation =
        platform::SpecialFolder::Preferences().child(QStringLiteral("QuillpadsFiles"));
    m_old = GlobalModule::SaveFileLocation.absolutePath();
    // Ties the old folder to Quillpads/QuillpadsFiles under the preferences folder, the place the
    // move offer looks at.
    QVERIFY(m_old.endsWith(QStringLiteral("/Quillpads/QuillpadsFiles")));
}

void OldFilesMoveTest::init()
{
    QDir(m_old).removeRecursively();
    // Clears the whole trash, so each test's trash listing holds only what that test sent there.
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash")).removeRecursively();
    m_chosen = m_work.filePath(QStringLiteral("chosen"));
    QDir(m_chosen).removeRecursively();
    QDir().mkpath(m_chosen);
    // With the check on and the save location empty, every test starts as a first start-up with
    // the offer still to be made.
    XMLPreferences::SetPrefBoolean(kCheck, true);
    XMLPreferences::SetPrefData(kSaveLocation, QByteArray());
}

void OldFilesMoveTest::cleanup()
{
    // QFile::remove deletes only a plain file, so this removes the file failedTrashIsListed puts
    // where the Trash folder belongs. A real Trash folder is left for init to clear.
    QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash"));
}

// GetNoteTitle matches the title element in any case and under any root, but only as a direct
// child of the root. An empty element, a missing element, a folder or a missing path all give an
// empty title.
void OldFilesMoveTest::noteTitle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::newRow("title") << "file" << NoteWithTitle("Groceries") << "Groceries";
    QTest::newRow("any case, any root")
        << "file" << QByteArray("<Root><notetitle>Work</notetitle></Root>") << "Work";
    QTest::newRow("empty element") << "file" << NoteWithTitle("") << "";
    QTest::newRow("no element") << "file" << QByteArray("<QuillpadData><Other>x</Other></QuillpadData>")
                                << "";
    QTest::newRow("only direct children count")
        << "file" << QByteArray("<Q><X><NoteTitle>Deep</NoteTitle></X></Q>") << "";
    QTest::newRow("a folder") << "folder" << QByteArray() << "";
    QTest::newRow("a missing file") << "missing" << QByteArray() << "";
}

void OldFilesMoveTest::noteTitle()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    // currentDataTag gives each row its own file, so no row reads what another wrote.
    const QString path = m_work.filePath(QStringLiteral("title-%1").arg(QTest::currentDataTag()));
    if (kind == QLatin1String("file"))
        Write(path, bytes);
    else if (kind == QLatin1String("folder"))
        QDir().mkpath(path);
    QTEST(Import::GetNoteTitle(platform::FolderItem(path)), "title");
}

// A control character makes the note invalid XML. GetNoteTitle mends the file on disk, shows one
// message, and returns the title without that character. A file cut off inside a tag is not
// mended: reading it throws XmlException.
void OldFilesMoveTest::mendedBeforeReading()
{
    qptest::ScopedScriptedDialogs dialogs;
    const QString path = m_work.filePath(QStringLiteral("control.qpxml"));
    Write(path, NoteWithTitle(QStringLiteral("Bad\x01Title")));
    QCOMPARE(Import::GetNoteTitle(platform::FolderItem(path)), QStringLiteral("BadTitle"));
    QCOMPARE(dialogs->messages.size(), 1);
    QVERIFY(!Read(path).contains('\x01'));

    Write(path, QByteArray("<QuillpadData><NoteTitle>x</Note"));
    QVERIFY_THROWS_EXCEPTION(platform::XmlException, Import::GetNoteTitle(platform::FolderItem(path)));
}

// Three cases make no offer: no old folder, an old folder with only hidden items in it, or the
// check already turned off.
void OldFilesMoveTest::noOffer_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("check");
    QTest::newRow("no old folder") << "none" << true;
    QTest::newRow("only hidden items") << "hidden" << true;
    QTest::newRow("offer switched off") << "notes" << false;
}

// Afterwards nothing was asked, the check keeps the value it was given, and the save location
// still holds the empty value init stored. The "none" default would only come back if the value
// were missing.
void OldFilesMoveTest::noOffer()
{
    QFETCH(QString, folder);
    QFETCH(bool, check);
    qptest::ScopedScriptedDialogs dialogs;
    if (folder == QLatin1String("hidden"))
        Write(m_old + QStringLiteral("/.DS_Store"), "x");
    else if (folder == QLatin1String("notes"))
        Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("A")));
    XMLPreferences::SetPrefBoolean(kCheck, check);
    Import::MoveOldFilesToNewLocation();
    QVERIFY(dialogs->asked.isEmpty());
    QCOMPARE(XMLPreferences::GetPrefBoolean(kCheck, true), check);
    QCOMPARE(XMLPreferences::GetPrefData(kSaveLocation, QByteArray("none")), QByteArray());
}

void OldFilesMoveTest::offerText()
{
    qptest::ScopedScriptedDialogs dialogs;
    // A sub-folder alone makes the offer. The queued Alternate answer ends it, so the test only
    // reads the alert's text.
    QDir().mkpath(m_old + QStringLiteral("/Sub"));  // a sub-folder alone makes the offer
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Alternate);
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(dialogs->alerts.size(), 1);
    const platform::Alert& offer = dialogs->alerts.front();
    QCOMPARE(offer.message, QStringLiteral("Move Files and Choose a Default Save Location?"));
    QCOMPARE(offer.explanation,
             QStringLiteral("You may want to move your existing Quillpads files to a new location of your "
                            "choosing...\n\nYour Files are currently here: \n") +
                 m_old +
                 QStringLiteral("\n\nDo you wish to choose a default save location and move your files?"));
    QCOMPARE(offer.actionButton, QStringLiteral("Choose and Move..."));
    QCOMPARE(offer.alternateButton, QStringLiteral("Do Not Move Files"));
    QVERIFY(offer.cancelButton.isEmpty());
}

// "Do Not Move Files" turns the check off for good and stores the old folder as the save location,
// leaving the files where they are.
void OldFilesMoveTest::doNotMove()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("A")));
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Alternate);
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(dialogs->asked.size(), 1);
    QVERIFY(!XMLPreferences::GetPrefBoolean(kCheck, true));
    QCOMPARE(platform::FolderItem::fromStoredReference(XMLPreferences::GetPrefData(kSaveLocation, {})),
             platform::FolderItem(m_old));
    QCOMPARE(Names(m_old), QStringList {"a.qpxml"});

    // Never offered again.
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(dialogs->asked.size(), 1);
}

// Choosing to move and then cancelling the folder chooser (nullopt) stores nothing and leaves the
// check on, so the next start offers again. The chooser opens at Documents with the given prompt
// and a "Select" button.
void OldFilesMoveTest::cancelledChoiceAsksAgain()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("A")));
    XMLPreferences::SetPrefBoolean(kCheck, true);
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    dialogs->fileAnswers.enqueue(std::nullopt);
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(dialogs->asked,
             (QStringList {"alert: Move Files and Choose a Default Save Location?",
                           "folder: Select a Default Save Folder for Quillpad Files."}));
    QCOMPARE(dialogs->lastStartFolder, platform::SpecialFolder::Documents());
    QCOMPARE(dialogs->lastPrompt, QStringLiteral("Select a Default Save Folder for Quillpad Files."));
    QCOMPARE(dialogs->lastActionCaption, QStringLiteral("Select"));
    QVERIFY(XMLPreferences::GetPrefBoolean(kCheck, false));
    QCOMPARE(XMLPreferences::GetPrefData(kSaveLocation, QByteArray("none")), QByteArray());
    QCOMPARE(Names(m_old), QStringList {"a.qpxml"});
    QVERIFY(dialogs->messages.isEmpty());

    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Alternate);
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(dialogs->alerts.size(), 2);
}

// Escape or the close box on the offer, which has no Cancel button, puts the
// decision off as cancelling the folder chooser does.
void OldFilesMoveTest::dismissedOfferAsksAgain()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("A")));
    // No answer queued: the double answers as Escape does.
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(dialogs->asked, QStringList {"alert: Move Files and Choose a Default Save Location?"});
    // Escape and the close box give the alert's dismiss answer, Cancel. It is neither Action nor
    // Alternate, so nothing is stored and nothing moves.
    QCOMPARE(dialogs->alerts.front().DismissAnswer(), platform::AlertAnswer::Cancel);
    QVERIFY(XMLPreferences::GetPrefBoolean(kCheck, false));
    QCOMPARE(XMLPreferences::GetPrefData(kSaveLocation, QByteArray("none")), QByteArray());
    QCOMPARE(Names(m_old), QStringList {"a.qpxml"});
    QVERIFY(!QDir(TrashFiles()).exists() || Names(TrashFiles()).isEmpty());
    QVERIFY(dialogs->messages.isEmpty());

    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Alternate);
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(dialogs->alerts.size(), 2);
}

// Picking the old folder itself copies and trashes nothing. The decision is still stored, with the
// old folder as the save location, and no success message is shown.
void OldFilesMoveTest::choosingTheOldFolderMovesNothing()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("A")));
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    dialogs->fileAnswers.enqueue(platform::FolderItem(m_old));
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(Names(m_old), QStringList {"a.qpxml"});
    QVERIFY(!QDir(TrashFiles()).exists() || Names(TrashFiles()).isEmpty());
    QVERIFY(!XMLPreferences::GetPrefBoolean(kCheck, true));
    QCOMPARE(platform::FolderItem::fromStoredReference(XMLPreferences::GetPrefData(kSaveLocation, {})),
             platform::FolderItem(m_old));
    QVERIFY(dialogs->messages.isEmpty());
}

// Copies are named after note titles. Equal titles get a three-digit counter (001, 002), and "/"
// becomes "-". An untitled note is not copied, and a file whose title cannot be read keeps its own
// name. The inner note of the sub-folder is not copied.
void OldFilesMoveTest::movesUnderTitles()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("Shopping")));
    Write(m_old + QStringLiteral("/b.qpxml"), NoteWithTitle(QStringLiteral("Shopping")));
    Write(m_old + QStringLiteral("/c.qpxml"), NoteWithTitle(QStringLiteral("Shopping")));
    Write(m_old + QStringLiteral("/d.qpxml"), NoteWithTitle(QStringLiteral("Work")));
    Write(m_old + QStringLiteral("/e.qpxml"), NoteWithTitle(QStringLiteral("A/B")));
    Write(m_old + QStringLiteral("/untitled.qpxml"), NoteWithTitle(QString()));
    Write(m_old + QStringLiteral("/broken.qpxml"), "<QuillpadData><NoteTitle>x");
    Write(m_old + QStringLiteral("/.DS_Store"), "hidden");
    Write(m_old + QStringLiteral("/Sub/inner.qpxml"), NoteWithTitle(QStringLiteral("Inner")));
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    dialogs->fileAnswers.enqueue(platform::FolderItem(m_chosen));

    Import::MoveOldFilesToNewLocation();

    QCOMPARE(Names(m_chosen),
             (QStringList {"A-B.qpxml", "Shopping.qpxml", "Shopping001.qpxml", "Shopping002.qpxml",
                           "Work.qpxml", "broken.qpxml"}));
    // a.qpxml, first by name among the three "Shopping" notes, took the plain name, and its
    // trashed original has the same bytes.
    QCOMPARE(Read(m_chosen + QStringLiteral("/Shopping.qpxml")),
             Read(TrashFiles() + QStringLiteral("/a.qpxml")));
    // The unreadable note is copied byte for byte, not rewritten.
    QCOMPARE(Read(m_chosen + QStringLiteral("/broken.qpxml")), QByteArray("<QuillpadData><NoteTitle>x"));
    QVERIFY(Names(m_old).isEmpty());
    // Everything but the hidden file went to the trash, the untitled note and
    // the sub-folder too.
    QCOMPARE(Names(TrashFiles()),
             (QStringList {"Sub", "a.qpxml", "b.qpxml", "broken.qpxml", "c.qpxml", "d.qpxml", "e.qpxml",
                           "untitled.qpxml"}));
    // A completed move turns the check off and stores the chosen folder as the save location.
    QVERIFY(!XMLPreferences::GetPrefBoolean(kCheck, true));
    QCOMPARE(platform::FolderItem::fromStoredReference(XMLPreferences::GetPrefData(kSaveLocation, {})),
             platform::FolderItem(m_chosen));
    QCOMPARE(
        dialogs->messages,
        QStringList {"Success!\n\nYour files have been moved!\nA copy of your old files have been moved to "
                     "the trash."});
}

// Files already in the chosen folder are kept. The counter goes on past every taken name, so the
// new copy lands at Shopping002.
void OldFilesMoveTest::neverOverwrites()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_chosen + QStringLiteral("/Shopping.qpxml"), "mine");
    Write(m_chosen + QStringLiteral("/Shopping001.qpxml"), "mine too");
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("Shopping")));
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    dialogs->fileAnswers.enqueue(platform::FolderItem(m_chosen));
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(Read(m_chosen + QStringLiteral("/Shopping.qpxml")), QByteArray("mine"));
    QCOMPARE(Read(m_chosen + QStringLiteral("/Shopping001.qpxml")), QByteArray("mine too"));
    QCOMPARE(Read(m_chosen + QStringLiteral("/Shopping002.qpxml")),
             NoteWithTitle(QStringLiteral("Shopping")));
}

// A chosen folder inside the old one is neither trashed nor emptied, and it keeps the copy, while
// the original note goes to the trash.
void OldFilesMoveTest::chosenFolderInsideTheOldOne()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("Plans")));
    const QString inside = m_old + QStringLiteral("/New");
    QDir().mkpath(inside);
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    dialogs->fileAnswers.enqueue(platform::FolderItem(inside));
    Import::MoveOldFilesToNewLocation();
    // The chosen folder keeps the copies; the rest went to the trash.
    QCOMPARE(Names(m_old), QStringList {"New"});
    QCOMPARE(Names(inside), QStringList {"Plans.qpxml"});
    QCOMPARE(Names(TrashFiles()), QStringList {"a.qpxml"});
}

// The chosen folder never existed, so every copy fails. A file that was not copied is not trashed
// either. The one message gives the old folder and lists each failed file on its own line,
// indented four spaces.
void OldFilesMoveTest::failedCopiesStay()
{
    qptest::ScopedScriptedDialogs dialogs;
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("Plans")));
    Write(m_old + QStringLiteral("/b.qpxml"), NoteWithTitle(QStringLiteral("Trip")));
    // The chosen folder is gone by the time the files are copied.
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    dialogs->fileAnswers.enqueue(platform::FolderItem(m_work.filePath(QStringLiteral("gone"))));
    Import::MoveOldFilesToNewLocation();
    QCOMPARE(Names(m_old), (QStringList {"a.qpxml", "b.qpxml"}));
    QVERIFY(!QDir(TrashFiles()).exists() || Names(TrashFiles()).isEmpty());
    QCOMPARE(dialogs->messages.size(), 1);
    const QString message = dialogs->messages.front();
    QVERIFY2(
        message.startsWith(QStringLiteral("Some files were not moved!\n\nThey are still here: \n") + m_old),
        qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("These files could not be copied:\n    a.qpxml\n    b.qpxml")));
}

void OldFilesMoveTest::failedTrashIsListed()
{
    qptest::ScopedScriptedDialogs dialogs;
    // A file where the trash folder should be: nothing can be moved to the trash.
    Write(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash"), "not a folder");
    Write(m_old + QStringLiteral("/a.qpxml"), NoteWithTitle(QStringLiteral("Plans")));
    dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
    dialogs->fileAnswers.enqueue(platform::FolderItem(m_chosen));
    Import::MoveOldFilesToNewLocation();
    // The copy is still made, but the original stays because it could not be trashed, so the note
    // now exists in both folders.
    QCOMPARE(Names(m_chosen), QStringList {"Plans.qpxml"});
    QCOMPARE(Names(m_old), QStringList {"a.qpxml"});
    QCOMPARE(dialogs->messages.size(), 1);
    QVERIFY2(dialogs->messages.front().contains(
                 QStringLiteral("These files could not be moved to the trash:\n    a.qpxml")),
             qPrintable(dialogs->messages.front()));
}

QP_TEST_MAIN(OldFilesMoveTest)
#include "tst_oldfilesmove.moc"
