// Text-file import: cutting the text into items, the long-line rule, reading
// files of every kind safely, and the new note window it makes.

#include "../notewindow/commands/CommandFixtures.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/frame/QuillpadW.h"
#include "output/Import.h"
#include "platform/Controls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace editingtest;

namespace {

// Flattens a tree into one comparable string: each node in TheList order becomes "Index:Name",
// with " {Note}" added only when the note is not empty, and the pieces are joined by '|'. For
// example, two plain items give "1:Milk|2:Bread", and an empty tree gives "".
QString Items(const ToDoListClass& tree)
{
    QStringList parts;
    for (const ToDoNodeClass* node : tree.TheList) {
        QString part = QStringLiteral("%1:%2").arg(node->Index).arg(node->ThisItem->Name);
        if (!node->ThisItem->Note.isEmpty())
            part += QStringLiteral(" {%1}").arg(node->ThisItem->Note);
        parts << part;
    }
    return parts.join(u'|');
}

// Writes the bytes as a file called name inside the temporary folder and returns its full path for
// the reader under test; the folder deletes the file when it goes out of scope.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

}  // namespace

class ImportTest : public QObject {
    Q_OBJECT

private slots:
    // Note windows with the program's menu bar and their Window-menu entries.
    void initTestCase() { commandtest::SetUpCommandTests(); }
    // Runs after every slot, so each test starts with no note windows and an empty Window menu;
    // makesTheNoteWindow and reportsAndMakesNoWindow depend on this when they compare the menu's
    // entries.
    void cleanup() { commandtest::TearDownWindows(); }

    void lines_data();
    void lines();
    void linearInTheNumberOfLines();
    void readsEncodings_data();
    void readsEncodings();
    void refusesWhatIsNotText_data();
    void refusesWhatIsNotText();
    void refusesPipesWithoutWaiting();
    void makesTheNoteWindow_data();
    void makesTheNoteWindow();
    void reportsAndMakesNoWindow();
};

void ImportTest::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("items");
    // long46 has 46 characters, and its only blank is the 45th. sixty has 60 characters, and its
    // only blank is the 44th. With the rows below they fix the rule: a line longer than 45
    // characters that has a blank at or after its 45th character gets the text before that blank
    // plus "  ..." as its name, and the whole line as its note.
    const QString long46 = QString(44, u'a') + QStringLiteral(" b");  // blank at character 45
    const QString sixty = QString(43, u'a') + QStringLiteral(" ") + QString(16, u'c');  // only blank at 44
    // Empty text, or text made only of line ends, gives no items, so Items returns the empty
    // string.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only line ends") << "\n\r\n\r\n"
                                    << "";
    // Empty lines are dropped and use up no number, so Bread is 2, not 3.
    QTest::newRow("empty lines skipped") << "Milk\n\nBread\n"
                                         << "1:Milk|2:Bread";
    QTest::newRow("CR LF") << "Milk\r\nBread\r\n"
                           << "1:Milk|2:Bread";
    QTest::newRow("CR") << "Milk\rBread"
                        << "1:Milk|2:Bread";
    // CR LF counts as one line end, and a lone CR or lone LF counts as one each. "a\r\n\rb"
    // therefore holds a, an empty line and b, and the empty line is dropped.
    QTest::newRow("mixed") << "a\r\n\rb\n\nc"
                           << "1:a|2:b|3:c";
    // Lines holding only blanks or tabs still become items, and leading and trailing blanks are
    // not trimmed.
    QTest::newRow("blanks are kept") << "   \n\tx "
                                     << "1:   |2:\tx ";
    // Exactly 45 characters with a blank at the 45th stays whole, because only lines longer than
    // 45 are shortened.
    QTest::newRow("45 characters never shortened")
        << QString(40, u'a') + QStringLiteral(" bcd ") << "1:" + QString(40, u'a') + " bcd ";
    QTest::newRow("60 with its only blank at 44") << sixty << "1:" + sixty;
    QTest::newRow("46 with a blank at 45") << long46 << "1:" + QString(44, u'a') + "  ... {" + long46 + "}";
    QTest::newRow("first blank from 45 is the last character") << QString(50, u'a') +
            QStringLiteral(" ") << "1:" + QString(50, u'a') + "  ... {" + QString(50, u'a') + " }";
    // With no blank at all there is nowhere to cut, so even an 80-character line stays whole with
    // no note.
    QTest::newRow("long without a blank") << QString(80, u'z') << "1:" + QString(80, u'z');
    // The emoji is one character but two UTF-16 code units. The line has 45 characters but 46 code
    // units, and it stays whole, so lengths are counted in characters.
    QTest::newRow("characters, not code units")
        << QString(42, u'a') + QStringLiteral("😀 b") << "1:" + QString(42, u'a') + "😀 b";
}

// Each row runs NoteFromText on its text and compares the flattened tree with the row's "items"
// column; QTEST fetches that expected value itself.
void ImportTest::lines()
{
    QFETCH(QString, text);
    QTEST(Items(*output::NoteFromText(text)), "items");
}

// Every one of the 200000 lines is non-empty, so each becomes an item. The last Index being 200000
// shows the numbering is sequential with no gaps. The 20-second limit leaves room for slow
// machines but not for work that grows with the square of the line count.
void ImportTest::linearInTheNumberOfLines()
{
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    QElapsedTimer timer;
    timer.start();
    auto tree = output::NoteFromText(text);
    QCOMPARE(int(tree->TheList.size()), 200000);
    QCOMPARE(tree->TheList.back()->Index, 200000);
    // Numbering by a fresh search of the tree per line would take minutes here.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
}

// Maps raw file bytes to the text the reader must return. UTF-8 is decoded with its byte-order
// mark dropped. Bytes that are not valid UTF-8 are read as Latin-1, even behind a UTF-8 mark,
// which is still dropped.
void ImportTest::readsEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("Caf\xC3\xA9\n") << QStringLiteral("Café\n");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFMilk") << QStringLiteral("Milk");
    QTest::newRow("Latin-1") << QByteArray("Caf\xE9 cr\xE8me") << QStringLiteral("Café crème");
    QTest::newRow("Latin-1 after a byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                                   "Caf\xE9")
                                                     << QStringLiteral("Café");
    // An empty file is read, not refused: text is set and compares equal to an empty string.
    QTest::newRow("empty") << QByteArray() << QString();
    // Text saved as "Unicode" by Windows programs: UTF-16 behind its byte-order mark.
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE"
                                             "C\0a\0f\0\xE9\0\r\0\n\0=\xD8\0\xDE",
                                             18)
                               << QStringLiteral("Café\r\n😀");
    // Big-endian UTF-16 behind its FE FF mark. The explicit sizes passed to QByteArray keep the
    // embedded zero bytes, where a plain literal would stop at the first one.
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0M\0i\0l\0k", 10) << QStringLiteral("Milk");
}

// Writes the bytes to t.txt and reads them back through ReadImportText. text must be set, which
// means the file was accepted, before its content is compared.
void ImportTest::readsEncodings()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const output::ImportedText read =
        output::ReadImportText(platform::FolderItem(WriteFile(dir, "t.txt", bytes)));
    QVERIFY(read.text);
    QTEST(*read.text, "text");
}

// "what" names both the case and the file created for it, and "why" is a phrase the problem
// message must contain. In every row text stays unset.
void ImportTest::refusesWhatIsNotText_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("why");
    QTest::newRow("NUL bytes") << "nul"
                               << "binary data";
    QTest::newRow("NUL characters behind a UTF-16 mark") << "utf16nul"
                                                         << "binary data";
    // An odd number of bytes after a UTF-16 mark leaves half a code unit over, which is refused as
    // binary rather than dropped.
    QTest::newRow("half a UTF-16 character") << "utf16odd"
                                             << "binary data";
    // A lone surrogate is no character: read anyway, it would be saved as "?".
    QTest::newRow("a lone first half of a UTF-16 surrogate pair") << "utf16high"
                                                                  << "binary data";
    QTest::newRow("a lone second half of a UTF-16 surrogate pair") << "utf16low"
                                                                   << "binary data";
    QTest::newRow("folder") << "folder"
                            << "folder";
    // Refused from the size alone: the files are sparse, nothing is read.
    QTest::newRow("one byte over 16 MiB")
        << "big"
        << "It is too large. Its size is 16,777,217 bytes; a text file to import can be at most 16 MiB.";
    QTest::newRow("100 GiB")
        << "huge"
        << "It is too large. Its size is 100 GiB; a text file to import can be at most 16 MiB.";
    // Nothing is created for this row, so the path names no file at all.
    QTest::newRow("missing") << "missing"
                             << "does not exist";
}

// Builds the case named by "what" at dir/what, then requires that text is unset, that the message
// contains the why phrase, that it opens with the quoted bare name and a blank line, and that it
// ends with the full path.
void ImportTest::refusesWhatIsNotText()
{
    QFETCH(QString, what);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QString path = dir.filePath(what);
    if (what == QLatin1String("nul"))
        WriteFile(dir, what, QByteArray("a\0b", 3));
    else if (what == QLatin1String("utf16nul"))  // what a UTF-32 file looks like read as UTF-16
        WriteFile(dir, what, QByteArray("\xFF\xFE\0\0a\0\0\0", 8));
    else if (what == QLatin1String("utf16odd"))
        WriteFile(dir, what,
                  QByteArray("\xFF\xFE"
                             "a\0b",
                             5));
    else if (what == QLatin1String("utf16high"))
        WriteFile(dir, what,
                  QByteArray("\xFF\xFE"
                             "a\0\x3D\xD8"
                             "b\0",
                             8));
    else if (what == QLatin1String("utf16low"))
        WriteFile(dir, what, QByteArray("\xFE\xFF\0a\xDE\0\0b", 8));
    else if (what == QLatin1String("folder"))
        QDir(dir.path()).mkdir(what);
    else if (what == QLatin1String("big") || what == QLatin1String("huge")) {
        // Resizing an empty file makes a sparse file of the wanted size without writing its bytes,
        // so even 100 GiB costs almost no disk. qint64(100) << 30 is 100 × 2^30 = 107,374,182,400
        // bytes, shifted in 64 bits because the value does not fit in an int.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(what == QLatin1String("big") ? output::kMaxImportBytes + 1 : qint64(100) << 30));
    }
    const output::ImportedText read = output::ReadImportText(platform::FolderItem(path));
    QVERIFY(!read.text);
    QVERIFY2(read.problem.contains(why), qPrintable(read.problem));
    // arg(what) is the bare file name, since each case creates its file under that name in the
    // temporary folder.
    QVERIFY(read.problem.startsWith(QStringLiteral("The file \"%1\" could not be imported.\n\n").arg(what)));
    // The message ends with the file's whole path, so that the user can find it.
    QVERIFY2(read.problem.endsWith(u'\n' + path), qPrintable(read.problem));
}

// Makes a named pipe with no writer; it must be refused as not a plain file.
void ImportTest::refusesPipesWithoutWaiting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe"));
    // QFile::encodeName gives the path in the local 8-bit encoding that mkfifo takes. 0600 gives
    // the owner read and write, and 0 means the pipe was made.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opening a pipe with no writer would wait for ever.
    const output::ImportedText read = output::ReadImportText(platform::FolderItem(path));
    QVERIFY(!read.text);
    QVERIFY(read.problem.contains(QStringLiteral("not a plain file")));
}

// windowType is stored as the "WindowType" preference, and kind is the NoteWindowClass constant
// the new window must report. The word matches regardless of case, and an unknown word falls back
// to the colour window.
void ImportTest::makesTheNoteWindow_data()
{
    QTest::addColumn<QString>("windowType");
    QTest::addColumn<QString>("kind");
    QTest::newRow("colour") << "ColorWindow" << NoteWindowClass::ColorWindow;
    QTest::newRow("standard, any case") << "normalwindow" << NoteWindowClass::NormalWindow;
    QTest::newRow("metal") << "MetalWindow" << NoteWindowClass::MetalWindow;
    QTest::newRow("unknown word") << "Sticky" << NoteWindowClass::ColorWindow;
}

void ImportTest::makesTheNoteWindow()
{
    QFETCH(QString, windowType);
    QFETCH(QString, kind);
    // The preference and AutoAdd are set before the import. With AutoAdd on, the later checks show
    // that the import itself adds no blank entry row, while a later activation does.
    XMLPreferences::SetPrefString(QStringLiteral("WindowType"), windowType);
    SetAutoAdd(true);
    // Records every dialog the import would show, so asked staying empty proves the import asked
    // nothing.
    qptest::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("groceries.txt"), "Milk\n\nBread\n");

    // A QPointer becomes null once its widget is deleted, so after the block it shows whether
    // closing the window destroyed it.
    QPointer<QWidget> made;
    {
        NoteWindowClass* w = Import::ImportTextFile(platform::FolderItem(path));
        QVERIFY(w);
        made = &w->window();
        QCOMPARE(w->WindowKind(), kind);
        QCOMPARE(w->window().Title(), QStringLiteral("groceries.txt"));
        QCOMPARE(w->ThisList->TheTitle, QStringLiteral("groceries.txt"));
        // Only a window that is a QuillpadW has a title field to check; for other kinds the cast
        // gives null and this check is skipped.
        if (auto* color = dynamic_cast<QuillpadW*>(w))
            QCOMPARE(color->TitleST()->Text(), QStringLiteral("groceries.txt"));
        QCOMPARE(commandtest::WindowMenuTexts(), QStringList {QStringLiteral("groceries.txt")});
        // The window's own Window-menu item must be the menu's last item, so the import appended
        // it rather than inserting it elsewhere.
        QCOMPARE(static_cast<platform::MenuItem*>(w->MyMenu.get()),
                 commands::WindowMenu()->Item(commands::WindowMenu()->Count() - 1));
        // No blank entry row, whatever "AutoAdd" says; nothing selected; not modified.
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("Milk|Bread"));
        // -1 means no row is selected.
        QCOMPARE(w->ToDoLB()->ListIndex(), -1);
        QVERIFY(!w->Modified());
        QVERIFY(w->window().isVisible());
        QVERIFY(!w->myFileMenuItem);
        QCOMPARE(Items(*w->ThisList), QStringLiteral("1:Milk|2:Bread"));
        QVERIFY(dialogs->asked.isEmpty());
        // Shown and brought to the front, the note keeps the rows it was
        // made with: its first activation adds no blank entry row either.
        QTRY_VERIFY(w->window().isActiveWindow());
        // Lets any pending activation handling run before the rows are checked again, so a blank
        // row added late would still be caught.
        QCoreApplication::processEvents();
        QCOMPARE(RowsText(*w->ToDoLB()), QStringLiteral("Milk|Bread"));
        QVERIFY(!w->Modified());
        // Activated again later, it gets one as every note does with "AutoAdd".
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        w->window().activateWindow();
        QTRY_VERIFY(w->window().isActiveWindow());
        // Activation arrives through the event loop, so QTRY_COMPARE retries until the NEW row
        // appears or the timeout passes.
        QTRY_COMPARE(RowsText(*w->ToDoLB()), QStringLiteral("Milk|Bread|NEW"));
        w->window().close();
    }
    // Closing must end in the widget's deletion, which may be deferred, so this waits until the
    // QPointer turns null.
    QTRY_VERIFY(made.isNull());
}

// A binary file makes ImportTextFile return null and show exactly one message naming the file. It
// adds neither a Window-menu entry nor a top-level widget; the widgets are counted beforehand so
// that ones left over from earlier do not matter.
void ImportTest::reportsAndMakesNoWindow()
{
    qptest::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    const int before = int(QApplication::topLevelWidgets().size());
    QVERIFY(
        !Import::ImportTextFile(platform::FolderItem(WriteFile(dir, "bin.dat", QByteArray("\0\1\2", 3)))));
    QCOMPARE(dialogs->messages.size(), 1);
    QVERIFY(dialogs->messages.front().contains(QStringLiteral("bin.dat")));
    QVERIFY(commandtest::WindowMenuTexts().isEmpty());
    QCOMPARE(int(QApplication::topLevelWidgets().size()), before);
}

QP_TEST_MAIN(ImportTest)
#include "tst_import.moc"
