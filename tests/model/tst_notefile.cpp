// The note file: its exact layout, writing it from a tree, reading it back
// with every reading rule, the failure messages and the repair of characters
// that XML forbids.

#include "NoteTrees.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/NoteFile.h"
#include "model/TextDecoding.h"
#include "model/XMLPreferences.h"
#include "platform/files/FileNames.h"
#include "platform/ReportedWrite.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace XMLmodule;
using notetrees::Add;

namespace {

/// Writes a note file as a save does, telling a failure in a message.
bool WriteNoteFile(const platform::FolderItem& file, const ToDoListClass& list, const SavedWindowState& state)
{
    // Gives true only when the bytes reached the file; on failure the message has already been
    // shown, which aFailedWriteKeepsTheOldFile counts.
    return platform::WriteFileOrReport(file, NoteFileBytes(list, state));
}

QByteArray readFixture(const QString& name)
{
    QFile file(qptest::dataPath(name));
    // A missing fixture ends the whole run through qFatal, not just the test that asked for it.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

/// The Groceries note: Milk (expanded) with the completed Skim, then Bread.
std::shared_ptr<ToDoListClass> groceries()
{
    // Pre-order indexes follow from the order of these calls: Milk 0, Skim 1 under Milk, Bread 2,
    // as the Groceries fixture and readsTheGroceriesNoteBack expect.
    auto tree = notetrees::NewTree();
    tree->TheTitle = QStringLiteral("Groceries");
    // After the name, Add takes completed and then expanded, so Milk is open but not done, and
    // Skim below it is done.
    ToDoNodeClass* milk = Add(*tree, nullptr, QStringLiteral("Milk"), false, true);
    Add(*tree, milk, QStringLiteral("Skim"), true);
    Add(*tree, nullptr, QStringLiteral("Bread"));
    return tree;
}

SavedWindowState groceriesState()
{
    // These values must be the ones readsTheGroceriesNoteBack finds in the fixture, since
    // writesTheGroceriesNoteByteForByte compares the written bytes with that same file.
    SavedWindowState state;
    state.WindowType = QStringLiteral("ColorWindow");
    state.WindowColor = QColor(255, 228, 94);
    state.NoteTitle = QStringLiteral("Groceries");
    state.WindowHeight = 300;
    state.WindowWidth = 250;
    state.WindowLeft = 120;
    state.WindowTop = 90;
    state.WindowSplitterTop = 160;
    state.WindowSelectedRow = 1;
    return state;
}

/// A note document around the given root children.
QByteArray note(const QByteArray& rootChildren, const QByteArray& root = "QuillpadData")
{
    return "<?xml version=\"1.0\"?>\n<" + root + ">" + rootChildren + "</" + root + ">";
}

QByteArray colourNote(const QByteArray& more)
{
    // ColorWindow is a known kind, so a document built here reads as a note as long as it also
    // holds a list.
    return note("<WindowType>ColorWindow</WindowType>" + more);
}

/// Reads a file as every opening of a note does, and shows the message the
/// program shows for a file it refuses; the note, when the file is one.
std::optional<NoteFileContent> readShowingRefusal(const platform::FolderItem& file)
{
    // ReadNoteFile shows the repair message itself when it mends the file; only the refusal
    // message is added here, so a test sees both, the repair first.
    NoteFileRead read = ReadNoteFile(file);
    if (read.refused)
        platform::dialogs().message(nullptr, RefusedFilesMessage({*read.refused}));
    return std::move(read.content);
}

NoteFileContent mustRead(const QByteArray& bytes)
{
    // An empty result ends the run with qFatal; a thrown parse or nil-object failure is not caught
    // here and reaches the calling test.
    std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
    if (!content)
        qFatal("the note was not read");
    return std::move(*content);
}

/// "name:index" of every node in pre-order, with the depth as leading dots.
QStringList shape(const ToDoListClass& tree)
{
    QStringList result;
    tree.ForEachNode([&](const ToDoNodeClass* node, int depth) {
        // ForEachNode gives top-level nodes depth 1, so depth - 1 dots lead each entry: Skim under
        // Milk comes out as ".Skim:1".
        result << QString(depth - 1, u'.') + node->ThisItem->Name + u':' + QString::number(node->Index);
    });
    return result;
}

platform::FolderItem writeTemp(const QString& name, const QByteArray& bytes)
{
    // The file is written atomically into the home folder under the given name.
    const platform::FolderItem file(QDir::homePath() + u'/' + name);
    // A truthy result from writeAllAtomically means the write failed
    // (defaultFolderFromThePreference checks a success with !), and the run stops.
    if (file.writeAllAtomically(bytes))
        qFatal("cannot write %s", qPrintable(name));
    return file;
}

/// The four ways of writing a note in code units of two or four bytes.
struct WideForm {
    const char* name;
    // Two for UTF-16, four for UTF-32.
    int unitBytes;
    // True puts the most significant byte of each unit first.
    bool bigEndian;
};
// Each form is used with and without a byte order mark by the wide-note and repair tests.
constexpr WideForm kWideForms[] = {{"UTF-16LE", 2, false},
                                   {"UTF-16BE", 2, true},
                                   {"UTF-32LE", 4, false},
                                   {"UTF-32BE", 4, true}};

/// Code units written out one by one in a form: any value, a lone surrogate
/// or one past U+10FFFF included, as a file may hold it.
QByteArray unitBytes(const QList<char32_t>& units, const WideForm& form)
{
    QByteArray bytes;
    // Units are not checked, so a test can build bytes that a decoder has to refuse.
    for (const char32_t unit : units) {
        for (int i = 0; i < form.unitBytes; ++i) {
            // The shift picks byte i of the unit: for UTF-16BE the unit 0x0041 gives shifts 8 then
            // 0, bytes 00 41; UTF-16LE gives shifts 0 then 8, bytes 41 00.
            const int shift = 8 * (form.bigEndian ? form.unitBytes - 1 - i : i);
            bytes += char((unit >> shift) & 0xFF);
        }
    }
    return bytes;
}

/// The code units of a text in a form (its UTF-16 units, or its characters).
QList<char32_t> unitsOf(const QString& text, const WideForm& form)
{
    QList<char32_t> units;
    // For UTF-32 each character is one unit, so U+1F600 gives the single value 0x1F600; for UTF-16
    // the same character gives its two halves D83D DE00.
    if (form.unitBytes == 4) {
        for (const uint code : text.toUcs4())
            units << char32_t(code);
    } else {
        for (const QChar c : text)
            units << c.unicode();
    }
    return units;
}

ino_t inodeOf(const platform::FolderItem& file)
{
    // A different inode after an operation means the file was replaced rather than left in place;
    // the failure and repair tests compare it before and after.
    struct stat info { };
    ::stat(file.absolutePath().toUtf8().constData(), &info);
    return info.st_ino;
}

}  // namespace

class TestNoteFile : public QObject {
    Q_OBJECT
private slots:
    // --- Layout and writer -------------------------------------------------------

    void writesTheGroceriesNoteByteForByte()
    {
        // The writer's whole layout is pinned to one fixture: blanks, line breaks, element order
        // and value spelling must all match it byte for byte.
        QCOMPARE(NoteFileBytes(*groceries(), groceriesState()), readFixture("Groceries.qpxml"));
    }

    void readsTheGroceriesNoteBack()
    {
        // The fixture is what the writer produces, so this read checks that the writer's output
        // parses back into the same state and tree.
        const NoteFileContent content = mustRead(readFixture("Groceries.qpxml"));
        QCOMPARE(content.kind, model::NoteWindowKind::Color);
        const SavedWindowState& s = content.state;
        QCOMPARE(s.WindowType, QStringLiteral("ColorWindow"));
        QCOMPARE(s.HideCompleted, false);
        QCOMPARE(s.WindowColor, QColor(255, 228, 94));
        QCOMPARE(s.NoteTitle, QStringLiteral("Groceries"));
        QCOMPARE(s.OldHeight, 0);
        QCOMPARE(s.WindowHeight, 300);
        QCOMPARE(s.WindowWidth, 250);
        QCOMPARE(s.WindowLeft, 120);
        QCOMPARE(s.WindowTop, 90);
        QCOMPARE(s.WindowSplitterTop, 160);
        QCOMPARE(s.WindowSelectedRow, 1);
        QCOMPARE(s.WindowLBScrollPosition, 0);
        QCOMPARE(s.WindowNoteScrollPosition, 0);

        const ToDoListClass& tree = *content.tree;
        // Indexes count across the whole tree in pre-order, not within each parent, so Bread gets
        // 2 after Skim.
        QCOMPARE(shape(tree), (QStringList {"Milk:0", ".Skim:1", "Bread:2"}));
        const ToDoNodeClass* milk = tree.TheList[0];
        const ToDoNodeClass* skim = milk->Children[0];
        QVERIFY(milk->Expanded);
        QVERIFY(!milk->ThisItem->Completed);
        QVERIFY(skim->ThisItem->Completed);
        QVERIFY(!skim->Expanded);
        QCOMPARE(skim->MyParent, milk);
        QCOMPARE(milk->MyParent, nullptr);
        QCOMPARE(tree.TheList[1]->MyParent, nullptr);
        QVERIFY(skim->ThisItem->Note.isEmpty());
        // The stored title is handed over separately; the tree keeps its new title.
        QCOMPARE(tree.TheTitle, QStringLiteral("Untitled"));
    }

    void fileBytesAreTheWholeDocumentsBytes()
    {
        auto tree = notetrees::NewTree();
        // The name and note hold comment markup and the title an ampersand, so both ways of
        // producing bytes must escape them alike for the comparison to hold.
        ToDoNodeClass* a = Add(*tree, nullptr, "<!---->", true, true, "x <!-- y -->");
        Add(*tree, Add(*tree, a, "b"), "c");
        Add(*tree, nullptr, "d");
        SavedWindowState state = groceriesState();
        state.NoteTitle = QStringLiteral("<!----> & more");
        pugi::xml_document doc;
        BuildNoteDocument(*tree, state, doc);
        // NoteFileBytes must equal a document built by BuildNoteDocument and serialised by
        // DocumentBytes.
        QCOMPARE(NoteFileBytes(*tree, state), DocumentBytes(doc));
        // The same doc is built into again, so these comparisons only hold if BuildNoteDocument
        // replaces whatever the earlier build left in it.
        BuildNoteDocument(*notetrees::NewTree(), state, doc);
        QCOMPARE(NoteFileBytes(*notetrees::NewTree(), state), DocumentBytes(doc));
        BuildNoteDocument(*groceries(), groceriesState(), doc);
        QCOMPARE(DocumentBytes(doc), readFixture("Groceries.qpxml"));
    }

    void writesEachLevelFiveBlanksDeeper()
    {
        auto tree = notetrees::NewTree();
        ToDoNodeClass* a = Add(*tree, nullptr, "A");
        ToDoNodeClass* b = Add(*tree, a, "B");
        Add(*tree, b, "C");
        // An empty SavedWindowState is enough for writing; the bytes are split into lines only to
        // measure indentation.
        const QList<QByteArray> lines = NoteFileBytes(*tree, {}).split('\n');
        // For each line whose trimmed content equals the text, records how many blanks stand
        // before its first '<', joined with commas in file order.
        const auto blanksBefore = [&](const QByteArray& text) {
            QStringList found;
            for (const QByteArray& line : lines) {
                if (line.trimmed() == text)
                    found << QString::number(line.indexOf('<'));
            }
            return found.join(u',');
        };
        // Items at depth 1, 2 and 3 open at 5, 10 and 15 blanks; their end tags come innermost
        // first, hence 15,10,5.
        QCOMPARE(blanksBefore("<ToDoItem>"), QStringLiteral("5,10,15"));
        QCOMPARE(blanksBefore("</ToDoItem>"), QStringLiteral("15,10,5"));
        // An item's own fields sit one level deeper than its tag: A's name at 10, B's at 15, C's
        // at 20.
        QCOMPARE(blanksBefore("<Name>A</Name>"), QStringLiteral("10"));
        QCOMPARE(blanksBefore("<Name>B</Name>"), QStringLiteral("15"));
        QCOMPARE(blanksBefore("<Name>C</Name>"), QStringLiteral("20"));
        QCOMPARE(blanksBefore("<Completed>False</Completed>"), QStringLiteral("10,15,20"));
        // A known WindowType is given because a document of no known kind reads as no note, and
        // mustRead would stop.
        QCOMPARE(shape(*mustRead(NoteFileBytes(*tree, {.WindowType = "NormalWindow"})).tree),
                 (QStringList {"A:0", ".B:1", "..C:2"}));
    }

    void indentationStopsGrowingAtTheDeepestIndentedLevel()
    {
        auto tree = notetrees::NewTree();
        ToDoNodeClass* parent = nullptr;
        // Five levels past kMaxIndentLevel, each nested in the one before, so the writer has to
        // stop widening the indent.
        for (int i = 0; i < kMaxIndentLevel + 5; ++i)
            parent = Add(*tree, parent, QStringLiteral("L%1").arg(i + 1), false, false, {}, i);
        const QByteArray bytes = NoteFileBytes(*tree, {});
        // The deepest lines start with exactly 5 * kMaxIndentLevel blanks and no line has one
        // more, yet every nested node still reads back.
        const QByteArray widest = "\n" + QByteArray(5 * kMaxIndentLevel, ' ') + "<";
        QVERIFY(bytes.contains(widest));
        QVERIFY(!bytes.contains("\n" + QByteArray(5 * kMaxIndentLevel + 1, ' ')));
        QCOMPARE(mustRead(NoteFileBytes(*tree, {.WindowType = "MetalWindow"})).tree->CountNodes(),
                 kMaxIndentLevel + 5);
    }

    void writesAnEmptyNoteWithItsList()
    {
        // An empty tree still writes an empty QuillpadList, which reading needs: a known kind
        // without a list is refused, as aKnownKindWithoutListShowsTheNilObjectMessage shows.
        const QByteArray bytes = NoteFileBytes(*notetrees::NewTree(), {.WindowType = "NormalWindow"});
        QVERIFY(bytes.endsWith("\n<QuillpadList>\n</QuillpadList>\n</QuillpadData>"));
        const NoteFileContent content = mustRead(bytes);
        QCOMPARE(content.kind, model::NoteWindowKind::Normal);
        QVERIFY(content.tree->TheList.empty());
    }

    void writesNumbersBooleansAndColourAsText()
    {
        SavedWindowState state;
        state.WindowType = "NormalWindow";
        state.HideCompleted = true;
        state.WindowSelectedRow = -1;
        state.WindowLeft = -42;
        const QByteArray bytes = NoteFileBytes(*notetrees::NewTree(), state);
        // Booleans are written as True or False, the colour as three decimal fields even when
        // unset, negatives with a minus sign, and an empty title as an empty element.
        QVERIFY(bytes.contains("\n<HideCompleted>True</HideCompleted>\n"));
        QVERIFY(bytes.contains("\n<WindowColor>0,0,0</WindowColor>\n"));
        QVERIFY(bytes.contains("\n<WindowSelectedRow>-1</WindowSelectedRow>\n"));
        QVERIFY(bytes.contains("\n<WindowLeft>-42</WindowLeft>\n"));
        QVERIFY(bytes.contains("\n<NoteTitle></NoteTitle>\n"));
        QCOMPARE(mustRead(bytes).state.WindowSelectedRow, -1);
    }

    // Each row gives an item name and its note, then what a read gives back for each; the name is
    // also written as the note title and must come back like the name.
    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<QString>("nameBack");
        QTest::addColumn<QString>("noteBack");
        QTest::newRow("markup") << "a < b & c > \"d\" 'e'"
                                << "</Note>&amp;"
                                << "a < b & c > \"d\" 'e'"
                                << "</Note>&amp;";
        QTest::newRow("unicode") << QString::fromUtf8("Grüße ✓ 😀") << QString::fromUtf8("日本語")
                                 << QString::fromUtf8("Grüße ✓ 😀") << QString::fromUtf8("日本語");
        // Names and titles keep their carriage returns; notes read back with
        // platform line ends.
        QTest::newRow("line ends") << "one\r\ntwo\rthree"
                                   << "a\r\nb\rc\nd"
                                   << "one\r\ntwo\rthree"
                                   << "a\nb\nc\nd";
        QTest::newRow("a carriage return alone") << "\r"
                                                 << "\r"
                                                 << "\r"
                                                 << "\n";
        QTest::newRow("blanks kept around text") << "  x  "
                                                 << "\ty\n"
                                                 << "  x  "
                                                 << "\ty\n";
        // Text made only of blanks and line breaks comes back empty, while blanks around other
        // text survive, as the row above shows.
        QTest::newRow("blanks only read back empty") << "   "
                                                     << " \n\n "
                                                     << ""
                                                     << "";
        // Control characters other than NUL come back unchanged, in the name, the note and the
        // title.
        QTest::newRow("control character") << QString("a") + QChar(1) + "b" << QString("\x1f") + "z"
                                           << QString("a") + QChar(1) + "b" << QString("\x1f") + "z";
        // XML cannot hold U+0000: it alone is left out, the text after it kept.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" + QChar(0)
                             << QString(QChar(0)) + "x" + QChar(0) + "y"
                             << "ab"
                             << "xy";
    }
    void textsRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, noteText);
        QFETCH(QString, nameBack);
        QFETCH(QString, noteBack);
        auto tree = notetrees::NewTree();
        Add(*tree, nullptr, name, false, false, noteText);
        SavedWindowState state;
        state.WindowType = "ColorWindow";
        state.NoteTitle = name;
        const QByteArray bytes = NoteFileBytes(*tree, state);
        // The written bytes hold no carriage return at all, yet names and titles keep theirs on
        // reading, so the writer must store them in a form other than the raw byte.
        QVERIFY(!bytes.contains('\r'));
        // mustRead parses the bytes directly, without the file repair step, so only the writer and
        // reader are tested here.
        const NoteFileContent content = mustRead(bytes);
        QCOMPARE(content.tree->TheList.at(0)->ThisItem->Name, nameBack);
        QCOMPARE(content.tree->TheList.at(0)->ThisItem->Note, noteBack);
        QCOMPARE(content.state.NoteTitle, nameBack);
    }

    void readWriteReadKeepsTheTexts()
    {
        // Carriage returns that reached the texts through references.
        const QByteArray file = colourNote(
            "<NoteTitle>T&#13;&#10;itle&#13;</NoteTitle><QuillpadList><ToDoItem><Name>a&#13;b\n&#13;</Name>"
            "<Note>x&#13;y</Note><ToDoItem><Name>&#13;</Name></ToDoItem></ToDoItem></QuillpadList>");
        // Each &#13; reaches the title as a real carriage return, which the parser would have
        // turned into a line feed had it stood in the file as a raw byte.
        const NoteFileContent first = mustRead(file);
        QCOMPARE(first.state.NoteTitle, QStringLiteral("T\r\nitle\r"));
        // The state is written back exactly as read, so the second read must agree with the first.
        const QByteArray written = NoteFileBytes(*first.tree, first.state);
        const NoteFileContent second = mustRead(written);
        QCOMPARE(second.state.NoteTitle, first.state.NoteTitle);
        QCOMPARE(shape(*second.tree), shape(*first.tree));
        // In names each reference keeps its carriage return and the literal line feed stays:
        // a&#13;b\n&#13; gives "a\rb\n\r".
        QCOMPARE(second.tree->TheList[0]->ThisItem->Name, QStringLiteral("a\rb\n\r"));
        // Notes do not keep it: x&#13;y reads back as "x\ny", with the platform line end.
        QCOMPARE(second.tree->TheList[0]->ThisItem->Note, QStringLiteral("x\ny"));
        QCOMPARE(second.tree->TheList[0]->Children[0]->ThisItem->Name, QStringLiteral("\r"));
        // A second write of the second read gives the same bytes, so repeated saves do not drift.
        QCOMPARE(NoteFileBytes(*second.tree, second.state), written);
    }

    void indentXmlNode_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("level 0") << 0 << false << QByteArray("<r>\n<e>x</e></r>");
        QTest::newRow("level 2") << 2 << false << QByteArray("<r>\n          <e>x</e></r>");
        QTest::newRow("below 0") << -3 << false << QByteArray("<r>\n<e>x</e></r>");
        QTest::newRow("closing") << 1 << true << QByteArray("<r>\n     <e>x\n     </e></r>");
    }
    void indentXmlNode()
    {
        QFETCH(int, level);
        QFETCH(bool, closing);
        QFETCH(QByteArray, expected);
        pugi::xml_document doc;
        pugi::xml_node e = doc.append_child("r").append_child("e");
        e.append_child(pugi::node_pcdata).set_value("x");
        // IndentXMLNode adds whitespace text around e inside its parent r, so the output shows the
        // blanks before <e> and, with closing, before </e>.
        IndentXMLNode(e, level, closing);
        QCOMPARE(DocumentBytes(doc), "<?xml version=\"1.0\"?>" + expected);
    }
    void indentXmlNodeNeedsAParent()
    {
        pugi::xml_document doc;
        // A null node has no parent to take the whitespace, and the call throws instead of doing
        // nothing.
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException, IndentXMLNode(pugi::xml_node(), 0, false));
    }

    // --- Reading rules -----------------------------------------------------------

    void readsElementNamesInAnyLetterCase()
    {
        const QByteArray lower =
            note("<windowtype>normalwindow</windowtype><hidecompleted>true</hidecompleted>"
                 "<windowcolor>1,2,3</windowcolor><notetitle>T</notetitle>"
                 "<windowheight>7</windowheight><windowlbscrollposition>4</windowlbscrollposition>"
                 "<quillpadlist><todoitem><name>n</name><completed>TRUE</completed>"
                 "<EXPANDED>true</EXPANDED><NOTE>x</NOTE><TODOITEM/></todoitem></quillpadlist>");
        const NoteFileContent content = mustRead(lower);
        QCOMPARE(content.kind, model::NoteWindowKind::Normal);
        QCOMPARE(content.state.HideCompleted, true);
        QCOMPARE(content.state.WindowColor, QColor(1, 2, 3));
        QCOMPARE(content.state.NoteTitle, QStringLiteral("T"));
        QCOMPARE(content.state.WindowHeight, 7);
        QCOMPARE(content.state.WindowLBScrollPosition, 4);
        const ToDoNodeClass* item = content.tree->TheList.at(0);
        QCOMPARE(item->ThisItem->Name, QStringLiteral("n"));
        QVERIFY(item->ThisItem->Completed);
        QVERIFY(item->Expanded);
        QCOMPARE(item->ThisItem->Note, QStringLiteral("x"));
        QCOMPARE(item->Children.size(), std::size_t(1));
    }

    void trueWord_data()
    {
        // Only the word true, in any letter case and nothing else, counts; blanks around it, a
        // missing value, a longer or shorter word, or another word for yes all give false.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << QByteArray("<X>True</X>") << true;
        QTest::newRow("lower") << QByteArray("<X>true</X>") << true;
        QTest::newRow("capitals") << QByteArray("<X>TRUE</X>") << true;
        QTest::newRow("yes") << QByteArray("<X>yes</X>") << false;
        QTest::newRow("one") << QByteArray("<X>1</X>") << false;
        QTest::newRow("padded") << QByteArray("<X> True</X>") << false;
        QTest::newRow("False") << QByteArray("<X>False</X>") << false;
        QTest::newRow("longer") << QByteArray("<X>Truer</X>") << false;
        QTest::newRow("shorter") << QByteArray("<X>Tru</X>") << false;
        QTest::newRow("empty") << QByteArray("<X></X>") << false;
        QTest::newRow("empty tag") << QByteArray("<X/>") << false;
    }
    void trueWord()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, expected);
        // Each X in the element is renamed, so one row sets HideCompleted, Completed and Expanded
        // from the same text.
        const auto with = [&](const char* name) { return QByteArray(element).replace("X", name); };
        const NoteFileContent content =
            mustRead(colourNote(with("HideCompleted") + "<QuillpadList><ToDoItem>" + with("Completed") +
                                with("Expanded") + "</ToDoItem></QuillpadList>"));
        QCOMPARE(content.state.HideCompleted, expected);
        QCOMPARE(content.tree->TheList.at(0)->ThisItem->Completed, expected);
        QCOMPARE(content.tree->TheList.at(0)->Expanded, expected);
    }

    void windowKind_data()
    {
        // The kind follows the same rule as True: the exact word in any case, no blanks; with
        // repeated elements the last one that has text decides, and an empty one changes nothing.
        QTest::addColumn<QByteArray>("kindElement");
        QTest::addColumn<int>("kind");  // -1: not opened
        QTest::newRow("colour") << QByteArray("<WindowType>ColorWindow</WindowType>")
                                << int(model::NoteWindowKind::Color);
        QTest::newRow("colour, lower case")
            << QByteArray("<WindowType>colorwindow</WindowType>") << int(model::NoteWindowKind::Color);
        QTest::newRow("standard") << QByteArray("<WindowType>NORMALWINDOW</WindowType>")
                                  << int(model::NoteWindowKind::Normal);
        QTest::newRow("metal") << QByteArray("<WindowType>MetalWindow</WindowType>")
                               << int(model::NoteWindowKind::Metal);
        QTest::newRow("unknown") << QByteArray("<WindowType>PaperWindow</WindowType>") << -1;
        QTest::newRow("padded") << QByteArray("<WindowType> ColorWindow</WindowType>") << -1;
        QTest::newRow("empty") << QByteArray("<WindowType></WindowType>") << -1;
        QTest::newRow("missing") << QByteArray() << -1;
        QTest::newRow("later value wins")
            << QByteArray("<WindowType>Nothing</WindowType><WindowType>MetalWindow</WindowType>")
            << int(model::NoteWindowKind::Metal);
        QTest::newRow("later empty element keeps the value")
            << QByteArray("<WindowType>MetalWindow</WindowType><WindowType/>")
            << int(model::NoteWindowKind::Metal);
    }
    void windowKind()
    {
        QFETCH(QByteArray, kindElement);
        QFETCH(int, kind);
        // Files of no known kind are passed over in silence, even without a list.
        const QByteArray bytes = note(kindElement + (kind < 0 ? "" : "<QuillpadList/>"));
        const platform::FolderItem file = writeTemp("kind.qpxml", bytes);
        qptest::ScopedScriptedDialogs dialogs;
        const NoteFileRead read = ReadNoteFile(file);
        // No dialog at all is recorded, either for notes that open or for files passed over.
        QCOMPARE(dialogs->asked, QStringList());
        QCOMPARE(read.content.has_value(), kind >= 0);
        if (read.content)
            QCOMPARE(int(read.content->kind), kind);
        else
            QCOMPARE(read.refused->why, Refusal::NotANote);
    }

    void aKnownKindWithoutListShowsTheNilObjectMessage()
    {
        const platform::FolderItem file = writeTemp("nolist.qpxml", colourNote("<NoteTitle>x</NoteTitle>"));
        // Parsing the bytes directly throws; going through the file turns the same failure into
        // the nil-object message naming the file.
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException,
                                 ReadNoteDocument(*file.readAll(qptest::kReadLimit)));
        qptest::ScopedScriptedDialogs dialogs;
        QVERIFY(!readShowingRefusal(file));
        QCOMPARE(dialogs->messages, QStringList {NilObjectMessage(file)});
        // The file form is the general message, a blank line, then the absolute path.
        QCOMPARE(NilObjectMessage(file), NilObjectMessage() + "\n\n" + file.absolutePath());
        QCOMPARE(NilObjectMessage(),
                 QStringLiteral("Critical Error!!! Nil Exception: XMLmodule.LoadQuillpad\n\n"
                                "Please report this error to the developer!"));
    }

    void anEmptyListIsAValidNote()
    {
        const NoteFileContent content = mustRead(colourNote("<QuillpadList></QuillpadList>"));
        QVERIFY(content.tree->TheList.empty());
        // Comments, white space and unknown elements inside the list make no items.
        QCOMPARE(mustRead(colourNote("<QuillpadList>\n  <!-- none -->\n  <Other/></QuillpadList>"))
                     .tree->CountNodes(),
                 0);
    }

    void numbersNodesInPreOrderFromZero()
    {
        const NoteFileContent content = mustRead(
            colourNote("<QuillpadList>"
                       "<ToDoItem><Name>A</Name><ToDoItem><Name>A1</Name></ToDoItem>"
                       "<ToDoItem><Name>A2</Name><ToDoItem><Name>A2a</Name></ToDoItem></ToDoItem></ToDoItem>"
                       "<ToDoItem><Name>B</Name></ToDoItem>"
                       "</QuillpadList>"));
        const ToDoListClass& tree = *content.tree;
        // After A's subtree (A1, A2, A2a take 1 to 3) B gets 4; each child points back at its own
        // parent and top-level items have none.
        QCOMPARE(shape(tree), (QStringList {"A:0", ".A1:1", ".A2:2", "..A2a:3", "B:4"}));
        const ToDoNodeClass* a = tree.TheList[0];
        QCOMPARE(a->Children[0]->MyParent, a);
        QCOMPARE(a->Children[1]->MyParent, a);
        QCOMPARE(a->Children[1]->Children[0]->MyParent, a->Children[1]);
        QCOMPARE(tree.TheList[1]->MyParent, nullptr);
    }

    void theLastListWins()
    {
        // The nodes of the first list are dropped and numbering starts again at 0 in the later
        // one.
        const NoteFileContent content = mustRead(
            colourNote("<QuillpadList><ToDoItem><Name>old</Name></ToDoItem><ToDoItem/></QuillpadList>"
                       "<QuillpadList><ToDoItem><Name>X</Name><ToDoItem><Name>Y</Name></ToDoItem></"
                       "ToDoItem></QuillpadList>"));
        QCOMPARE(shape(*content.tree), (QStringList {"X:0", ".Y:1"}));
    }

    void itemChildrenInAnyOrder()
    {
        // Fields may come in any order and the nested item may come before them; the Unknown
        // element is passed over.
        const QByteArray ordered = colourNote(
            "<QuillpadList><ToDoItem><Name>P</Name><Completed>True</Completed><Expanded>True</Expanded>"
            "<Note>n</Note><ToDoItem><Name>C</Name></ToDoItem></ToDoItem></QuillpadList>");
        const QByteArray shuffled = colourNote(
            "<QuillpadList><ToDoItem><ToDoItem><Name>C</Name></ToDoItem><Note>n</Note><Unknown>z</Unknown>"
            "<Expanded>True</Expanded><Name>P</Name><Completed>True</Completed></ToDoItem></QuillpadList>");
        const NoteFileContent a = mustRead(ordered);
        const NoteFileContent b = mustRead(shuffled);
        QCOMPARE(shape(*a.tree), shape(*b.tree));
        const ToDoItemClass& itemA = *a.tree->TheList[0]->ThisItem;
        const ToDoItemClass& itemB = *b.tree->TheList[0]->ThisItem;
        QCOMPARE(itemB.Note, itemA.Note);
        QCOMPARE(itemB.Completed, itemA.Completed);
        QCOMPARE(b.tree->TheList[0]->Expanded, true);
    }

    // Names that begin or end like an item's own are other elements.
    void itemChildrenNamedAlmostAlike()
    {
        const NoteFileContent content = mustRead(
            colourNote("<QuillpadList><ToDoItem><Name>kept</Name><Names>a</Names><Nam>b</Nam><NameX>c</NameX>"
                       "<Notes>d</Notes><Completedx>True</Completedx><Expand>True</Expand><ToDoItems/><ToDo/>"
                       "<T/><N/><C/><E/><ToDoItem><Name>sub</Name></ToDoItem></ToDoItem>"
                       "<ToDoItemX><Name>no</Name></ToDoItemX></QuillpadList>"));
        QCOMPARE(shape(*content.tree), (QStringList {"kept:0", ".sub:1"}));
        const ToDoNodeClass* item = content.tree->TheList[0];
        QVERIFY(item->ThisItem->Note.isEmpty());
        QVERIFY(!item->ThisItem->Completed);
        QVERIFY(!item->Expanded);
    }

    void anItemWithoutChildrenIsEmpty()
    {
        const NoteFileContent content =
            mustRead(colourNote("<QuillpadList><ToDoItem/><ToDoItem></ToDoItem></QuillpadList>"));
        QCOMPARE(content.tree->TheList.size(), std::size_t(2));
        const ToDoNodeClass* node = content.tree->TheList[1];
        QCOMPARE(node->Index, 1);
        QVERIFY(node->ThisItem->Name.isEmpty());
        QVERIFY(!node->ThisItem->Completed);
        QVERIFY(!node->Expanded);
        QVERIFY(node->Children.empty());
    }

    void repeatedValuesTheLaterWithTextWins()
    {
        // A later element with text replaces the earlier value; an empty element, in either tag
        // form, leaves it.
        const NoteFileContent content = mustRead(colourNote(
            "<NoteTitle>first</NoteTitle><NoteTitle>second</NoteTitle><NoteTitle/>"
            "<QuillpadList><ToDoItem><Name>a</Name><Name>b</Name><Name></Name></ToDoItem></QuillpadList>"));
        QCOMPARE(content.state.NoteTitle, QStringLiteral("second"));
        QCOMPARE(content.tree->TheList[0]->ThisItem->Name, QStringLiteral("b"));
    }

    void colour_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QColor>("expected");
        // Fields are split at commas: a missing field is 0, a field is read from its leading
        // digits (7x gives 7, red gives 0), and each is held to 0..255, so 300 gives 255 and -5
        // gives 0.
        QTest::newRow("three fields")
            << QByteArray("<WindowColor>10,20,30</WindowColor>") << QColor(10, 20, 30);
        QTest::newRow("two fields") << QByteArray("<WindowColor>10,20</WindowColor>") << QColor(10, 20, 0);
        QTest::newRow("missing") << QByteArray() << QColor(0, 0, 0);
        QTest::newRow("not numbers") << QByteArray("<WindowColor>red,7x,</WindowColor>") << QColor(0, 7, 0);
        QTest::newRow("out of range")
            << QByteArray("<WindowColor>300,-5,255</WindowColor>") << QColor(255, 0, 255);
    }
    void colour()
    {
        QFETCH(QByteArray, element);
        QFETCH(QColor, expected);
        QCOMPARE(mustRead(colourNote(element + "<QuillpadList/>")).state.WindowColor, expected);
    }

    void numbers_data()
    {
        // Numbers are read from their leading digits with an optional minus sign: 12px and 12.9
        // give 12, a word gives 0, and 99999999999, past 2^31 - 1, stops at the largest qint32.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QByteArray("250") << 250;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("leading number") << QByteArray("12px") << 12;
        QTest::newRow("not a number") << QByteArray("wide") << 0;
        QTest::newRow("fraction") << QByteArray("12.9") << 12;
        QTest::newRow("too large") << QByteArray("99999999999") << std::numeric_limits<qint32>::max();
    }
    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        // OldHeight is parsed by the same rule as the window sizes.
        const NoteFileContent content = mustRead(colourNote(
            "<WindowWidth>" + text + "</WindowWidth><OldHeight>" + text + "</OldHeight><QuillpadList/>"));
        QCOMPARE(content.state.WindowWidth, expected);
        QCOMPARE(content.state.OldHeight, expected);
    }

    void titles_data()
    {
        // A title of blanks only comes back empty; otherwise surrounding blanks are kept and
        // references decoded.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("blanks only") << QByteArray("<NoteTitle>   </NoteTitle>") << QString();
        QTest::newRow("kept as written")
            << QByteArray("<NoteTitle> a &amp; b </NoteTitle>") << QString(" a & b ");
    }
    void titles()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, expected);
        QCOMPARE(mustRead(colourNote(element + "<QuillpadList/>")).state.NoteTitle, expected);
    }

    void valueIsTheFirstChildsText_data()
    {
        // The value is the text of the element's first child other than a comment: text after a
        // nested element is ignored, and an element that begins with a nested element gives an
        // empty value, replacing the earlier "old" rather than leaving it.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray("<Name>a</Name>") << "a";
        QTest::newRow("character data") << QByteArray("<Name><![CDATA[<b>]]></Name>") << "<b>";
        QTest::newRow("text before an element") << QByteArray("<Name>a<i>b</i>c</Name>") << "a";
        QTest::newRow("element first") << QByteArray("<Name><i>b</i>c</Name>") << "";
        QTest::newRow("comment skipped") << QByteArray("<Name><!-- c -->a</Name>") << "a";
    }
    void valueIsTheFirstChildsText()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        // Replacing Name changes both tags, so the same content is also tried as the note title,
        // and title and name must follow one rule.
        const QByteArray title = QByteArray(name).replace("Name", "NoteTitle");
        const NoteFileContent content = mustRead(colourNote(
            title + "<QuillpadList><ToDoItem><Name>old</Name>" + name + "</ToDoItem></QuillpadList>"));
        QCOMPARE(content.tree->TheList[0]->ThisItem->Name, expected);
        QCOMPARE(content.state.NoteTitle, expected);
    }

    void byteOrderMarkAndInvalidUtf8()
    {
        // A UTF-8 byte order mark before the declaration does not stop the note from being read.
        const NoteFileContent withMark = mustRead("\xef\xbb\xbf" + colourNote("<QuillpadList/>"));
        QCOMPARE(withMark.kind, model::NoteWindowKind::Color);
        // Bytes that are not UTF-8 are read as Latin-1 letters.
        const NoteFileContent invalid = mustRead(colourNote("<QuillpadList><ToDoItem><Name>a\xff\xfe"
                                                            "b</Name></ToDoItem></QuillpadList>"));
        // Each of the two bytes that cannot begin UTF-8 becomes the Latin-1 letter of the same
        // value, 0xFF to U+00FF and 0xFE to U+00FE, and the letters around them stay.
        QCOMPARE(invalid.tree->TheList[0]->ThisItem->Name, QStringLiteral("a\u00ff\u00feb"));
    }

    void decodingUtf8OrLatin1_data()
    {
        // Each valid UTF-8 sequence is decoded as such; every byte of an invalid one (cut short,
        // overlong, an encoded surrogate or past U+10FFFF) becomes the Latin-1 letter of its
        // value, so é written either way yields the same letter.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("Milk") << QStringLiteral("Milk");
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                               << QStringLiteral("Caf\u00e9 \u20ac ") + QString::fromUcs4(U"\U0001F600", 1);
        QTest::newRow("Latin-1") << QByteArray("Caf\xe9 cr\xe8me") << QStringLiteral("Caf\u00e9 cr\u00e8me");
        QTest::newRow("both in one text") << QByteArray("\xc3\xa9t\xe9") << QStringLiteral("\u00e9t\u00e9");
        // An encoded U+FFFD in the bytes is kept as written; undecodable bytes never turn into it.
        QTest::newRow("a real replacement character stays")
            << QByteArray("a\xef\xbf\xbd\xe9") << QStringLiteral("a\ufffd\u00e9");
        QTest::newRow("sequence cut at the end")
            << QByteArray("ab\xe2\x82") << QStringLiteral("ab\u00e2\u0082");
        QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << QStringLiteral("\u00c0\u00af");
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xa0\x80") << QStringLiteral("\u00ed\u00a0\u0080");
        QTest::newRow("past U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\u00f4\u0090\u0080\u0080");
    }

    void decodingUtf8OrLatin1()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The function takes a pointer and a length, so embedded bytes of any value are decoded.
        QCOMPARE(model::DecodeUtf8OrLatin1(bytes.constData(), bytes.size()), text);
    }

    // A note in UTF-16 or UTF-32 is well-formed XML: it is read (the
    // characters XML forbids mended in its own encoding), and written again
    // in UTF-8, as every note is.
    void aNoteInUtf16IsReadAndSavedAsUtf8_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("byteOrderMark");
        QTest::newRow("UTF-16LE") << int(QStringConverter::Utf16LE) << true;
        QTest::newRow("UTF-16BE") << int(QStringConverter::Utf16BE) << true;
        QTest::newRow("UTF-16LE without a byte order mark") << int(QStringConverter::Utf16LE) << false;
        QTest::newRow("UTF-32LE") << int(QStringConverter::Utf32LE) << true;
    }
    void aNoteInUtf16IsReadAndSavedAsUtf8()
    {
        QFETCH(int, encoding);
        QFETCH(bool, byteOrderMark);
        // The declaration names UTF-16 in every row, the UTF-32 one included, and each row must
        // still be read by its actual encoding.
        const QString text = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<QuillpadData><WindowType>MetalWindow</WindowType>"
            "<NoteTitle>\u0108afe\u0001</NoteTitle><QuillpadList><ToDoItem><Name>\u0b01 \u00e9t\u00e9"
            "</Name></ToDoItem></QuillpadList></QuillpadData>");
        // The byte order mark is written only when the row asks for it, to show the encoding is
        // found without one too.
        QStringEncoder encode(QStringConverter::Encoding(encoding),
                              byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encode(text);
        const platform::FolderItem file = writeTemp("wide.qpxml", bytes);
        qptest::ScopedScriptedDialogs dialogs;
        const std::optional<NoteFileContent> content = readShowingRefusal(file);
        QVERIFY(content);
        QCOMPARE(content->kind, model::NoteWindowKind::Metal);
        // The U+0001 after the title text is gone; nothing else in the title changed.
        QCOMPARE(content->state.NoteTitle, QStringLiteral("\u0108afe"));
        QCOMPARE(content->tree->TheList[0]->ThisItem->Name, QStringLiteral("\u0b01 \u00e9t\u00e9"));
        // The control character went; the file stays in its encoding.
        QCOMPARE(dialogs->messages, QStringList {RepairMessage(file)});
        QStringEncoder again(QStringConverter::Encoding(encoding),
                             byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        // The repaired file is the same text without U+0001, in the same encoding and with the
        // same mark, so the repair works in the file's own encoding and leaves it in that
        // encoding.
        QCOMPARE(*file.readAll(qptest::kReadLimit), QByteArray(again(QString(text).remove(QChar(1)))));

        QVERIFY(WriteNoteFile(file, *content->tree, content->state));
        // A save writes a declaration that names no encoding, and the note reads back with the
        // same title.
        QVERIFY(file.readAll(qptest::kReadLimit)->startsWith("<?xml version=\"1.0\"?>"));
        QCOMPARE(ReadNoteFile(file).content->state.NoteTitle, QStringLiteral("\u0108afe"));
    }

    // A note in UTF-16 or UTF-32 is read exactly as it is written: a text
    // that is not a whole number of code units, or holds a code unit that is
    // no character, is refused like any file that is not well-formed (never
    // read with a "?" that the next save would keep), and left as it is. One
    // that decodes exactly loses its forbidden control character and nothing
    // else.
    void wideNotesAreDecodedExactly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("repaired");  ///< the file after a read that opens the note
        QTest::addColumn<QString>("title");        ///< empty when the note is refused
        QTest::addColumn<QString>("fault");        ///< the start of the parser's reason
        // The title is split between before and after so the units under test land inside it;
        // after holds a raw U+0001 between elements for the repair to remove.
        const QString before =
            QStringLiteral("<?xml version=\"1.0\"?>\n<QuillpadData><WindowType>NormalWindow"
                           "</WindowType><NoteTitle>Gro");
        const QString after =
            QStringLiteral("ceries</NoteTitle>\u0001<QuillpadList><ToDoItem><Name>Milk</Name>"
                           "</ToDoItem></QuillpadList></QuillpadData>");
        const QString face = QString::fromUcs4(U"\U0001F600", 1);
        // Every row is made once per form and once with and once without the mark, so each case
        // runs eight or four times over.
        for (const WideForm& form : kWideForms) {
            for (const bool mark : {true, false}) {
                const auto row = [&](const char* what, const QList<char32_t>& middle, const QByteArray& tail,
                                     const QString& title, const QString& fault) {
                    // The head is the optional U+FEFF unit, the text before, then the row's own
                    // units.
                    const QList<char32_t> head = (mark ? QList<char32_t> {0xFEFF} : QList<char32_t> {}) +
                        unitsOf(before, form) + middle;
                    const QList<char32_t> rest = unitsOf(after, form);
                    QList<char32_t> mended = rest;
                    // The expected repaired file drops only the U+0001 unit; the head and any
                    // trailing bytes stay as they were.
                    mended.removeAll(1);
                    QTest::addRow("%s%s, %s", form.name, mark ? " with its byte order mark" : "", what)
                        << unitBytes(head + rest, form) + tail << unitBytes(head + mended, form) + tail
                        << title << fault;
                };
                // A character past U+FFFF is a valid pair in UTF-16 and one unit in UTF-32, and
                // the note opens with it in its title.
                row("a character beyond U+FFFF", unitsOf(face, form), {}, "Gro" + face + "ceries", {});
                if (form.unitBytes == 2) {
                    // In UTF-16 a half with no matching other half is refused, and the reason
                    // names its value; of two first halves, the first has no second after it, so
                    // it is the one named.
                    row("a lone first half of a surrogate pair", {0xD83D}, {}, {}, "Lone surrogate U+D83D");
                    row("a lone second half of a surrogate pair", {0xDE00}, {}, {}, "Lone surrogate U+DE00");
                    row("two first halves and a second", {0xD83D, 0xD83D, 0xDE00}, {}, {},
                        "Lone surrogate U+D83D");
                    // One byte after the last whole unit leaves the text cut in the middle of a
                    // character.
                    row("an odd byte at the end", {}, QByteArray(1, '\n'), {},
                        "The text ends in the middle of a " + QString::fromLatin1(form.name) + " character");
                } else {
                    // UTF-32 has no pairs, so a surrogate value or one past U+10FFFF is refused as
                    // a value, and one to three spare bytes cannot form a unit.
                    row("a surrogate", {0xD83D}, {}, {}, "Value U+D83D");
                    row("a value past U+10FFFF", {0x110000}, {}, {}, "Value 0x00110000");
                    for (const int extra : {1, 2, 3})
                        row(qPrintable(QStringLiteral("%1 byte%2 left over at the end")
                                           .arg(extra)
                                           .arg(extra == 1 ? "" : "s")),
                            {}, QByteArray(extra, '\n'), {},
                            "The text ends in the middle of a " + QString::fromLatin1(form.name) +
                                " character");
                }
            }
        }
    }
    void wideNotesAreDecodedExactly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, repaired);
        QFETCH(QString, title);
        QFETCH(QString, fault);
        const platform::FolderItem file = writeTemp("wide note.qpxml", bytes);
        qptest::ScopedScriptedDialogs dialogs;
        const NoteFileRead read = ReadNoteFile(file);
        // A non-empty title marks a row whose note opens; an empty one marks a refused row.
        if (!title.isEmpty()) {
            QVERIFY(read.content);
            QCOMPARE(read.content->state.NoteTitle, title);
            QCOMPARE(read.content->tree->TheList[0]->ThisItem->Name, QStringLiteral("Milk"));
            // The repair shows its message once, and the file on disk becomes exactly the expected
            // bytes.
            QCOMPARE(dialogs->messages, QStringList {RepairMessage(file)});
            QCOMPARE(*file.readAll(qptest::kReadLimit), repaired);
            return;
        }
        QVERIFY(!read.content);
        QCOMPARE(read.refused->why, Refusal::NotWellFormed);
        QVERIFY2(read.refused->parseFailure->message().startsWith(fault),
                 qPrintable(read.refused->parseFailure->message()));
        // The text before breaks once, after the declaration, and every decoding error lies after
        // that break, so the line is always 2.
        QCOMPARE(read.refused->parseFailure->line(), 2);
        // The context shown with the error begins with U+FFFD where the unit that could not be
        // decoded stands.
        QVERIFY(read.refused->parseFailure->node().startsWith(QChar::ReplacementCharacter));
        // The message shown for the refusal starts with the parser's reason and ends with the
        // file's path.
        const QString message = RefusedFilesMessage({*read.refused});
        QVERIFY(message.startsWith(read.refused->parseFailure->message()));
        QVERIFY(message.endsWith(file.absolutePath()));
        // Nothing was mended: the file is as it was, and the user was told nothing else.
        QCOMPARE(*file.readAll(qptest::kReadLimit), bytes);
        QCOMPARE(dialogs->asked, QStringList());
    }

    // A note written by another program in Latin-1 keeps its letters when it
    // is opened and saved again (as UTF-8).
    void aLatin1NoteKeepsItsLettersThroughASave()
    {
        const platform::FolderItem file(QDir::homePath() + QStringLiteral("/Latin1.qpxml"));
        QVERIFY(file.parent().exists());
        {
            // Written with QFile so the Latin-1 bytes land as they are, with the declaration
            // naming ISO-8859-1.
            QFile out(file.absolutePath());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<QuillpadData>"
                      "<WindowType>ColorWindow</WindowType><QuillpadList><ToDoItem>"
                      "<Name>Cr\xe8me br\xfbl\xe9"
                      "e</Name><Note>\xc0 faire</Note></ToDoItem>"
                      "</QuillpadList></QuillpadData>");
        }
        qptest::ScopedScriptedDialogs dialogs;
        const std::optional<NoteFileContent> read = readShowingRefusal(file);
        QVERIFY(read);
        // The accented letters come back as the Latin-1 characters of their byte values.
        QCOMPARE(read->tree->TheList[0]->ThisItem->Name, QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e"));
        // The save writes the note again in the writer's own encoding.
        QVERIFY(WriteNoteFile(file, *read->tree, read->state));
        const std::optional<NoteFileContent> again = readShowingRefusal(file);
        QVERIFY(again);
        QCOMPARE(again->tree->TheList[0]->ThisItem->Name, QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e"));
        QCOMPARE(again->tree->TheList[0]->ThisItem->Note, QStringLiteral("\u00c0 faire"));
        // è is now stored as the two UTF-8 bytes C3 A8.
        QVERIFY(file.readAll(qptest::kReadLimit)->contains("Cr\xc3\xa8me"));
    }

    void anyRootNameIsRead()
    {
        // The root's name is not checked; only its children matter.
        const NoteFileContent content =
            mustRead(note("<WindowType>MetalWindow</WindowType><QuillpadList><ToDoItem><Name>x</Name></"
                          "ToDoItem></QuillpadList>",
                          "SomethingElse"));
        QCOMPARE(content.kind, model::NoteWindowKind::Metal);
        QCOMPARE(shape(*content.tree), QStringList {"x:0"});
    }

    void lineEndsOfNamesAndNotes()
    {
        // Names keep what the parser delivers (it turns CR LF and CR into LF);
        // notes get platform line ends, also from character references.
        const NoteFileContent content =
            mustRead(colourNote("<QuillpadList><ToDoItem><Name>a\r\nb&#13;c</"
                                "Name><Note>x&#13;&#10;y&#13;z\rw</Note></ToDoItem></QuillpadList>"));
        QCOMPARE(content.tree->TheList[0]->ThisItem->Name, QStringLiteral("a\nb\rc"));
        QCOMPARE(content.tree->TheList[0]->ThisItem->Note, QStringLiteral("x\ny\nz\nw"));
    }

    // --- Files, failures and messages ---------------------------------------------

    void roundTripThroughAFile()
    {
        const platform::FolderItem file(QDir::homePath() + QStringLiteral("/Groceries.qpxml"));
        qptest::ScopedScriptedDialogs dialogs;
        // Writing and then reading through a file produces the fixture's bytes and the same tree,
        // with no dialog at all.
        QVERIFY(WriteNoteFile(file, *groceries(), groceriesState()));
        QCOMPARE(*file.readAll(qptest::kReadLimit), readFixture("Groceries.qpxml"));
        const std::optional<NoteFileContent> content = readShowingRefusal(file);
        QVERIFY(content);
        QCOMPARE(shape(*content->tree), (QStringList {"Milk:0", ".Skim:1", "Bread:2"}));
        QCOMPARE(dialogs->asked, QStringList());
    }

    // A file that cannot be read says why, and is read without waiting.
    void filesThatCannotBeReadAreRefusedWithTheReason_data()
    {
        // An empty FolderItem and an absent file are Missing, a folder is Folder, and a named pipe
        // is NotAFile.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("why");
        QTest::newRow("no file") << QString() << int(Refusal::Missing);
        QTest::newRow("missing") << "missing.qpxml" << int(Refusal::Missing);
        QTest::newRow("folder") << "folder.qpxml" << int(Refusal::Folder);
        QTest::newRow("pipe") << "pipe.qpxml" << int(Refusal::NotAFile);
    }
    void filesThatCannotBeReadAreRefusedWithTheReason()
    {
        QFETCH(QString, name);
        QFETCH(int, why);
        const platform::FolderItem home(QDir::homePath());
        // The folder and the named pipe exist for every row; opening a pipe for reading would wait
        // until a writer came, so the reader must turn it away before opening it.
        QVERIFY(home.child("folder.qpxml").createFolder());
        ::mkfifo(QFile::encodeName(home.child("pipe.qpxml").absolutePath()).constData(), 0600);
        // The no-file row uses a default-constructed FolderItem.
        const platform::FolderItem file = name.isEmpty() ? platform::FolderItem() : home.child(name);
        qptest::ScopedScriptedDialogs dialogs;
        const NoteFileRead read = ReadNoteFile(file);
        QVERIFY(!read.content);
        QCOMPARE(int(read.refused->why), why);
        QCOMPARE(dialogs->asked, QStringList());
        // The repair passes such a file over in silence.
        RepairInvalidXML(file);
        QCOMPARE(dialogs->asked, QStringList());
    }

    void malformedXmlShowsTheParseFailure_data()
    {
        // Each row is a document that must fail and the line its failure must name.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("mismatched tags")
            << QByteArray(
                   "<?xml "
                   "version=\"1.0\"?>\n<QuillpadData>\n<WindowType>ColorWindow</WindowTyp>\n</QuillpadData>")
            << 3;
        QTest::newRow("unclosed root")
            << QByteArray("<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n") << 2;
        QTest::newRow("empty file") << QByteArray() << 1;
        QTest::newRow("not XML") << QByteArray("just some text") << 1;
        QTest::newRow("attribute without value") << QByteArray("<a>\n\n<b c></b></a>") << 3;
        // What pugixml lets pass and a conforming parser refuses.
        const QByteArray good = "<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n<QuillpadList/>\n"
                                "</QuillpadData>";
        QTest::newRow("second root element") << good + "\n<QuillpadData/>" << 5;
        QTest::newRow("text after the root") << good + "\n\nleft over" << 6;
        QTest::newRow("text before the root") << "stray\n" + good << 1;
        QTest::newRow("CDATA after the root") << good + "\n<![CDATA[x]]>" << 5;
        QTest::newRow("reference after the root") << good + "\n&#32;" << 5;
        // An entity the document does not define fails on the line where it is used.
        QTest::newRow("undefined entity")
            << QByteArray("<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n<QuillpadList><ToDoItem>"
                          "<Name>&bogus;</Name></ToDoItem></QuillpadList></QuillpadData>")
            << 3;
        QTest::newRow("undefined entity in an attribute")
            << QByteArray("<QuillpadData>\n<WindowType a=\"&nbsp;\">ColorWindow</WindowType>\n<QuillpadList/>"
                          "</QuillpadData>")
            << 2;
        // An entity declared in the internal subset is refused as well, on the line of its use.
        QTest::newRow("entity declared in the internal subset")
            << QByteArray("<!DOCTYPE QuillpadData [<!ENTITY x \"y\">]>\n<QuillpadData>\n<WindowType>&x;"
                          "</WindowType><QuillpadList/></QuillpadData>")
            << 3;
        QTest::newRow("bare ampersand")
            << QByteArray("<QuillpadData><WindowType>ColorWindow</WindowType>\n<NoteTitle>a & b</NoteTitle>"
                          "<QuillpadList/></QuillpadData>")
            << 2;
        QTest::newRow("entity without semicolon")
            << QByteArray("<QuillpadData><WindowType>ColorWindow</WindowType>\n<NoteTitle>&amp</NoteTitle>"
                          "<QuillpadList/></QuillpadData>")
            << 2;
        QTest::newRow("reference to NUL")
            << QByteArray("<QuillpadData>\n\n<NoteTitle>&#0;</NoteTitle></QuillpadData>") << 3;
        QTest::newRow("reference to a surrogate")
            << QByteArray("<QuillpadData><NoteTitle>&#xD800;</NoteTitle></QuillpadData>") << 1;
        QTest::newRow("reference beyond Unicode")
            << QByteArray("<QuillpadData><NoteTitle>&#1114112;</NoteTitle></QuillpadData>") << 1;
        QTest::newRow("reference with a capital X")
            << QByteArray("<QuillpadData><NoteTitle>&#X41;</NoteTitle></QuillpadData>") << 1;
        QTest::newRow("reference without digits")
            << QByteArray("<QuillpadData><NoteTitle>&#x;</NoteTitle></QuillpadData>") << 1;
        QTest::newRow("declaration after the start")
            << QByteArray("\n<?xml version=\"1.0\"?>\n<QuillpadData/>") << 2;
        QTest::newRow("document type after the root") << QByteArray("<QuillpadData/>\n<!DOCTYPE x>") << 2;
        // An attribute named twice in one start tag; the line is that of the second name.
        const QByteArray rest = "\n<WindowType>ColorWindow</WindowType><QuillpadList/></QuillpadData>";
        QTest::newRow("attribute twice in the root") << "<QuillpadData v=\"1\" v=\"2\">" + rest << 1;
        QTest::newRow("attribute twice in a nested element, on another line")
            << QByteArray(
                   "<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n<QuillpadList><ToDoItem a='1'\n"
                   " b = \"a='2'\"\n\ta\n=\n'3'><Name>x</Name></ToDoItem></QuillpadList></QuillpadData>")
            << 5;
        QTest::newRow("attribute twice in an empty element")
            << QByteArray("<QuillpadData><WindowType>ColorWindow</WindowType>\n<QuillpadList x='>' x='>'/>"
                          "</QuillpadData>")
            << 2;
        // The same prefix and local name twice is a repeat even with a namespace declared.
        QTest::newRow("prefixed attribute twice") << "<QuillpadData xmlns:q='u' q:x='1' q:x='2'>" + rest << 1;
        QByteArray many;
        for (int i = 0; i < 40; ++i)
            many += " a" + QByteArray::number(i) + "='" + QByteArray::number(i) + "'";
        QTest::newRow("attribute twice among many") << "<QuillpadData" + many + "\n a31='x'>" + rest << 2;
        // Markup in the document type that a walk of the bytes took for the
        // start of a quoted text, and the declaration's own attributes.
        QTest::newRow("attribute twice after an IGNORE section")
            << QByteArray("<!DOCTYPE r [<![IGNORE[ ' ]]>]>\n<r a='1' a='2'/>") << 2;
        // The entity's value is a single quote, which must not be taken as opening a quoted text
        // running into the root.
        QTest::newRow("attribute twice after an entity of one quote")
            << QByteArray("<!DOCTYPE r [[<!ENTITY e \"'\">]>\n<r a='1' a='2'/>") << 2;
        // The declaration must hold version exactly once and first, then only encoding and
        // standalone in that order, with no references, in lower case.
        QTest::newRow("version twice") << QByteArray("<?xml version=\"1.0\" version=\"1.0\"?><r/>") << 1;
        QTest::newRow("declaration without a version") << QByteArray("<?xml encoding=\"UTF-8\"?><r/>") << 1;
        QTest::newRow("declaration out of order")
            << QByteArray("<?xml version='1.0' standalone='yes' encoding='UTF-8'?><r/>") << 1;
        QTest::newRow("declaration with another attribute") << QByteArray("<?xml version='1.0' x='1'?><r/>")
                                                            << 1;
        QTest::newRow("declaration with a reference") << QByteArray("<?xml version='1&#46;0'?><r/>") << 1;
        QTest::newRow("declaration in capitals") << QByteArray("<?XML version='1.0'?><r/>") << 1;
        // Attributes must be separated by white space.
        QTest::newRow("attributes not apart") << QByteArray("<r>\n<x a='1'b='2'/></r>") << 2;
    }
    void malformedXmlShowsTheParseFailure()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        const platform::FolderItem file = writeTemp("broken.qpxml", bytes);
        // The inode and the bytes are compared after reading to show the refused file was neither
        // rewritten nor replaced.
        const ino_t before = inodeOf(file);
        try {
            // The direct parse must throw an XmlException with a non-empty message and the row's
            // line.
            ReadNoteDocument(bytes);
            QFAIL("no parse failure");
        } catch (const platform::XmlException& failure) {
            QVERIFY(!failure.message().isEmpty());
            QCOMPARE(failure.line(), line);
            qptest::ScopedScriptedDialogs dialogs;
            QVERIFY(!readShowingRefusal(file));
            QCOMPARE(dialogs->messages.size(), 1);
            // The message is the parser's reason, a blank line, the line number, the context, the
            // file's name, the request to report, a blank line and the path.
            const QString expected = failure.message() + "\n\n" + QString::number(line) + "\n" +
                failure.node() +
                "\nFile: broken.qpxml\n\n"
                "Please report this error to the developer, and take note of the file that is causing the "
                "error. "
                "You may need to send the file so that the error can be found. (This file was not loaded "
                "because of the error!)\n\n" +
                file.absolutePath();
            QCOMPARE(dialogs->messages[0], expected);
        }
        // Nothing was written.
        QCOMPARE(*file.readAll(qptest::kReadLimit), bytes);
        QCOMPARE(inodeOf(file), before);
    }

    // pugixml stops reading at a NUL; XML allows none anywhere, and the
    // failure says so, also where markup after it would be a fault of its
    // own.
    void aNulIsNamedWhereverItStands_data()
    {
        // Each literal's length is given because it holds a NUL at which the char pointer
        // constructor would stop: "<r>\n\nab\0c</r>" is 13 bytes. The context is the text from the
        // NUL on, with the NUL shown as \x00.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("node");
        QTest::newRow("in text") << QByteArray("<r>\n\nab\0c</r>", 13) << 3 << "\\x00c</r>";
        // A repeated attribute after the NUL is an error of its own, yet the NUL is what is
        // reported.
        QTest::newRow("before a duplicate attribute")
            << QByteArray("<r a='1'>\n\0<x a='1' a='2'/></r>", 31) << 2 << "\\x00<x a='1' a='2'/></r>";
        QTest::newRow("after the root") << QByteArray("<r/>\0", 5) << 1 << "\\x00";
        QTest::newRow("in a note") << colourNote("<QuillpadList/>").replace("Color", QByteArray("Col\0r", 5)) << 2
                                   << "\\x00rWindow</WindowType><QuillpadList/></QuillpadData>";
    }
    void aNulIsNamedWhereverItStands()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, node);
        try {
            ReadNoteDocument(bytes);
            QFAIL("no parse failure");
        } catch (const platform::XmlException& failure) {
            // One fixed message whatever follows the NUL.
            QCOMPARE(failure.message(), QStringLiteral("NUL character (XML does not allow it anywhere)"));
            QCOMPARE(failure.line(), line);
            QCOMPARE(failure.node(), node);
        }
    }

    void theParseFailureShowsControlCharactersVisibly()
    {
        // The error lies at the control character after "a=".
        static const char raw[] = "<QuillpadData>\n<Name a=\x01\x00\t\x1b\x7f\xc2\x85></Name></QuillpadData>";
        // sizeof raw - 1 drops only the terminating NUL and keeps the one after \x01.
        const QByteArray bytes(raw, sizeof raw - 1);
        const platform::FolderItem file = writeTemp("control.qpxml", bytes);
        // Read without the repair, which would remove most of them.
        QString message;
        try {
            ReadNoteDocument(bytes);
        } catch (const platform::XmlException& failure) {
            // RefusalOf turns the caught exception into the refusal the file would get, so the
            // message is the one a user would see.
            message = RefusedFilesMessage({*RefusalOf(file, failure)});
        }
        // Each control byte shows as \x and two hex digits, the tab as \x09 and U+0085 (C2 85 in
        // UTF-8) as \x85; only the message's own line breaks stay.
        QVERIFY2(message.contains("\n<Name a=\\x01\\x00\\x09\\x1b\\x7f\\x85></Name></QuillpadData>\n"),
                 qPrintable(message));
        // No C0 or C1 control character other than the line break is left anywhere in the message.
        QVERIFY(std::none_of(message.cbegin(), message.cend(), [](QChar c) {
            return c != u'\n' && (c < u' ' || (c >= u'\x7f' && c <= u'\x9f'));
        }));
    }

    void wellFormedMarkupAroundTheNoteIsRead_data()
    {
        // Each row wraps the title in well-formed markup that must not be refused: before the
        // root, inside the title and after the root.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("inside");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("title");
        // The five predefined entities and decimal and hex references, up to U+10FFFF, all decode.
        QTest::newRow("references") << QByteArray()
                                    << QByteArray("&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x10FFFF;")
                                    << QByteArray() << QString("<>&\"'AB") + QString::fromUcs4(U"\U0010FFFF");
        QTest::newRow("control characters as references")
            << QByteArray() << QByteArray("a&#1;&#x1F;b") << QByteArray()
            << QString("a\x01\x1f"
                       "b");
        // Ampersands in comments, instructions, CDATA and an entity value in the document type are
        // not references, and the CDATA's &bogus; reaches the title as text.
        QTest::newRow("ampersands where they stand for themselves")
            << QByteArray(
                   "<!-- a & b --><?pi x & y?>\n<!DOCTYPE QuillpadData [<!ENTITY e \"&#38;\"> <!-- & -->]>")
            << QByteArray("<![CDATA[&bogus;]]><!-- & -->") << QByteArray("<!-- & --><?pi & ?>")
            << QString("&bogus;");
        QTest::newRow("full XML declaration")
            << QByteArray("<?xml version='1.0' encoding=\"UTF-8\" standalone='no' ?>") << QByteArray("T")
            << QByteArray() << QString("T");
        // A later version, a lower-case encoding name and a line break within the declaration are
        // accepted.
        QTest::newRow("declaration with a later version")
            << QByteArray("<?xml version=\"2.0\"\n\tencoding='utf-8'?>") << QByteArray("T") << QByteArray()
            << QString("T");
        QTest::newRow("document type with an IGNORE-like section and quotes")
            << QByteArray("<!DOCTYPE QuillpadData [<!ENTITY e \"'\"><!-- ' -->]>") << QByteArray("a&amp;b")
            << QByteArray() << QString("a&b");
        // A byte order mark, CR LF and tabs around the root are only white space.
        QTest::newRow("white space beside the root")
            << QByteArray("\xef\xbb\xbf<?xml version=\"1.0\"?>\r\n\t ") << QByteArray("T")
            << QByteArray(" \r\n\t\n") << QString("T");
    }
    void wellFormedMarkupAroundTheNoteIsRead()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, inside);
        QFETCH(QByteArray, after);
        QFETCH(QString, title);
        const QByteArray bytes = before + "<QuillpadData><WindowType>ColorWindow</WindowType><NoteTitle>" +
            inside + "</NoteTitle><QuillpadList/></QuillpadData>" + after;
        QCOMPARE(mustRead(bytes).state.NoteTitle, title);
    }

    void attributesOfDistinctNamesAreRead_data()
    {
        // Each row's attributes have distinct names: the repeat check compares whole qualified
        // names with case, and does not look inside values.
        QTest::addColumn<QByteArray>("attributes");
        QTest::newRow("one name under two prefixes") << QByteArray("a:x='1' b:x='2' x='3'");
        QTest::newRow("names that differ in case") << QByteArray("x='1' X='2'");
        QTest::newRow("one name the start of another") << QByteArray("x='1' xy='2' x.y='3' x-='4'");
        QTest::newRow("values that look like attributes") << QByteArray("x=\"x='1'\" y='x=\"2\" >'");
        QByteArray many;
        // Forty distinct names, so a long list alone is not taken for a repeat.
        for (int i = 0; i < 40; ++i)
            many += " a" + QByteArray::number(i) + "='1'";
        QTest::newRow("many names") << many;
    }
    void attributesOfDistinctNamesAreRead()
    {
        QFETCH(QByteArray, attributes);
        // Markup that only looks like a tag (in a comment, CDATA section,
        // instruction or the document type) holds no attributes.
        const QByteArray bytes =
            "<?xml version='1.0'?><!DOCTYPE QuillpadData [<!ATTLIST x y CDATA 'a=1 a=2'>]>"
            "<?pi a='1' a='1'?><QuillpadData " +
            attributes +
            "><!-- <x a='1' a='2'> --><WindowType t='1'>ColorWindow</WindowType>"
            "<NoteTitle><![CDATA[<x a='1' a='2'>]]></NoteTitle><QuillpadList/></QuillpadData>";
        // The title comes back with the CDATA text unchanged.
        QCOMPARE(mustRead(bytes).state.NoteTitle, QStringLiteral("<x a='1' a='2'>"));
    }

    // Only the reader's two failure classes become refusals; others are not
    // the reader's to report.
    void otherFailuresPassOn()
    {
        const platform::FolderItem file(QDir::homePath() + "/x.qpxml");
        // A parse failure becomes NotWellFormed and a nil-object failure Failed; any other
        // exception gives no refusal and is left to the caller.
        QCOMPARE(RefusalOf(file, platform::XmlException("x", 1, "y"))->why, Refusal::NotWellFormed);
        QCOMPARE(RefusalOf(file, platform::NilObjectException())->why, Refusal::Failed);
        QVERIFY(!RefusalOf(file, platform::OutOfBoundsException()));
        QVERIFY(!RefusalOf(file, platform::Failure()));
    }

    void aFailedWriteKeepsTheOldFile()
    {
        const platform::FolderItem file = writeTemp("keep.qpxml", "old contents");
        auto tree = notetrees::NewTree();
        // A 4000-character name makes the note far larger than the 1000-byte limit set below.
        Add(*tree, nullptr, QString(4000, u'x'));

        // Limit the size of files this process may write, so the write fails.
        struct sigaction ignore { };
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous { };
        sigaction(SIGXFSZ, &ignore, &previous);
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it back afterwards.
        small.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &small);

        qptest::ScopedScriptedDialogs dialogs;
        const bool written = WriteNoteFile(file, *tree, groceriesState());

        // The limit and signal handling are restored before any check, so a failing check leaves
        // them as they were.
        setrlimit(RLIMIT_FSIZE, &old);
        sigaction(SIGXFSZ, &previous, nullptr);

        QVERIFY(!written);
        QCOMPARE(*file.readAll(qptest::kReadLimit), QByteArray("old contents"));
        QCOMPARE(dialogs->messages.size(), 1);
        // Exactly one message, naming the file that could not be written.
        QVERIFY(dialogs->messages[0].startsWith("The file \"" + file.absolutePath() + "\" could not be written."));
        // No temporary file with keep in its name is left beside the note, hidden files included.
        QCOMPARE(QDir(QDir::homePath()).entryList({"*keep*"}, QDir::Files | QDir::Hidden),
                 QStringList {"keep.qpxml"});
    }

    // --- Repair ------------------------------------------------------------------

    void removeInvalidCharacters_data()
    {
        // Each row gives the bytes, the bytes after removal, and whether anything was removed.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("changed");
        // Tab, CR and LF are allowed and nothing changes.
        QTest::newRow("clean") << QByteArray("<a>x\ty\r\nz</a>") << QByteArray("<a>x\ty\r\nz</a>") << false;
        QTest::newRow("several, repeated")
            << QByteArray("<a>\x01x\x02\x01y\x1f\x0b\x0c</a>") << QByteArray("<a>xy</a>") << true;
        // Only bytes 1 to 31 other than tab, LF and CR go; NUL, DEL and bytes from 0x80 stay, so
        // multi-byte UTF-8 is never cut. The lengths keep the NUL.
        QTest::newRow("NUL, DEL and high bytes stay")
            << QByteArray("a\0b\x7f\xc3\xa9\x05\xf0\x9f\x98\x80", 11)
            << QByteArray("a\0b\x7f\xc3\xa9\xf0\x9f\x98\x80", 10) << true;
        // \x08 is removed even among invalid UTF-8 bytes, which all stay.
        QTest::newRow("invalid UTF-8 stays")
            << QByteArray("\xc3(\xff\x08\xfe\x80") << QByteArray("\xc3(\xff\xfe\x80") << true;
        // UTF-16 and UTF-32 are mended character by character and stay so,
        // their byte order mark kept.
        const auto encoded = [](QStringConverter::Encoding encoding, const QString& text) {
            return QByteArray(QStringEncoder(encoding)(text));
        };
        // U+0100, U+0108 and U+0B01 hold the bytes 01, 08 or 0B in these encodings, so a byte-wise
        // scan would break them; only U+0001 and U+001F may go.
        const QString text = QStringLiteral("\uFEFF<a>\u0108x\u0001\u0100\u0b01\u001f</a>");
        const QString mended = QStringLiteral("\uFEFF<a>\u0108x\u0100\u0b01</a>");
        for (const auto& [name, encoding] :
             {std::pair {"UTF-16LE", QStringConverter::Utf16LE}, std::pair {"UTF-16BE", QStringConverter::Utf16BE},
              std::pair {"UTF-32LE", QStringConverter::Utf32LE}, std::pair {"UTF-32BE", QStringConverter::Utf32BE}}) {
            QTest::addRow("%s with its byte order mark", name)
                << encoded(encoding, text) << encoded(encoding, mended) << true;
            // mid(1) drops the byte order mark, so the encoding must be found without it.
            QTest::addRow("%s without a byte order mark", name)
                << encoded(encoding, text.mid(1)) << encoded(encoding, mended.mid(1)) << true;
            // A clean wide text gives false and stays the same.
            QTest::addRow("%s, clean", name) << encoded(encoding, mended) << encoded(encoding, mended) << false;
        }
        // A text that does not decode exactly is left whole for its reader
        // to refuse: no stray byte dropped, no lone surrogate made a "?".
        for (const WideForm& form : kWideForms) {
            const QList<char32_t> units = unitsOf(QStringLiteral("\uFEFF<a>x\u0001y</a>"), form);
            // unitBytes - 1 extra 'z' bytes leave the length short of a whole unit, and the U+0001
            // inside stays because the whole text is left as it is.
            const QByteArray odd = unitBytes(units, form) + QByteArray(form.unitBytes - 1, 'z');
            QTest::addRow("%s, cut short at the end", form.name) << odd << odd << false;
            const QByteArray lone =
                unitBytes(units.first(4) + QList<char32_t> {0xDC00} + units.sliced(4), form);
            QTest::addRow("%s, a lone surrogate", form.name) << lone << lone << false;
        }
    }
    void removeInvalidCharacters()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QFETCH(bool, changed);
        QCOMPARE(RemoveInvalidXmlCharacters(text), changed);
        QCOMPARE(text, expected);
    }

    // The scan looks at blocks of bytes: every forbidden byte is found at
    // every place in and across blocks, and the allowed ones never are.
    void removeInvalidCharactersAtEveryPlace()
    {
        for (int code = 0; code < 256; ++code) {
            // Forbidden means 1 to 31 except tab, LF and CR: the same rule as the rows above.
            const bool forbidden = code >= 1 && code <= 31 && code != 9 && code != 10 && code != 13;
            // 150 places put each byte at every offset, so wherever the scan's blocks begin and
            // end, the byte is tried at each side of the boundaries.
            for (int place = 0; place < 150; ++place) {
                QByteArray text(150, 'a');
                text[place] = char(code);
                QByteArray expected = text;
                if (forbidden)
                    expected.remove(place, 1);
                QCOMPARE(RemoveInvalidXmlCharacters(text), forbidden);
                QCOMPARE(text, expected);
            }
        }
    }

    void repairLeavesACleanFileAlone()
    {
        // The fixture holds no forbidden byte: the repair must neither replace the file, as the
        // unchanged inode shows, nor show anything.
        const platform::FolderItem file = writeTemp("clean.qpxml", readFixture("Groceries.qpxml"));
        const ino_t before = inodeOf(file);
        qptest::ScopedScriptedDialogs dialogs;
        RepairInvalidXML(file);
        QCOMPARE(inodeOf(file), before);
        QCOMPARE(dialogs->asked, QStringList());
    }

    void repairRewritesOnceAndTellsOnce()
    {
        // The two \x01, \x02 and \x1b go; é and the lone \xff stay.
        const QByteArray bytes("<r>\x01\x01x\x02y\x1b\xc3\xa9\xff</r>");
        const platform::FolderItem file = writeTemp("dirty.qpxml", bytes);
        qptest::ScopedScriptedDialogs dialogs;
        RepairInvalidXML(file);
        QCOMPARE(*file.readAll(qptest::kReadLimit), QByteArray("<r>xy\xc3\xa9\xff</r>"));
        // One message for four removed bytes, with the file's name and then its path.
        QCOMPARE(
            dialogs->messages,
            QStringList {
                "An XML Error was detected in file: dirty.qpxml\n\nThere was an invalid character detected "
                "in the XML file. The character has been removed so that the file can be opened.\n\n" +
                file.absolutePath()});
        // A file that does not exist gets no message.
        RepairInvalidXML(platform::FolderItem(QDir::homePath() + "/none.qpxml"));
        QCOMPARE(dialogs->messages.size(), 1);
    }

    void theReaderRepairsBeforeReading()
    {
        QByteArray bytes = readFixture("Groceries.qpxml");
        // A BEL byte is put into Milk's name in an otherwise clean note.
        bytes.replace("<Name>Milk</Name>", "<Name>Mi\x07lk</Name>");
        const platform::FolderItem file = writeTemp("bell.qpxml", bytes);
        qptest::ScopedScriptedDialogs dialogs;
        const std::optional<NoteFileContent> content = readShowingRefusal(file);
        QVERIFY(content);
        QCOMPARE(content->tree->TheList[0]->ThisItem->Name, QStringLiteral("Milk"));
        QCOMPARE(dialogs->messages, QStringList {RepairMessage(file)});
        // After the repair the file equals the fixture byte for byte.
        QCOMPARE(*file.readAll(qptest::kReadLimit), readFixture("Groceries.qpxml"));
    }

    // Only a note is mended: any other file handed to the program (on the
    // command line, from a second launch) is refused and left as it was.
    void onlyANoteIsMended_data()
    {
        // Each row gives the file's bytes, whether the note opens, whether the file is mended, and
        // the labels of the messages shown in order.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("mended");
        QTest::addColumn<QStringList>("messages");
        const QString parse = "parse failure";
        QTest::newRow("a text file with escape sequences and form feeds")
            << QByteArray("\x1b[31mred\x1b[0m\n\fpage two\n") << false << false << QStringList {parse};
        // Another root with no known kind keeps its \x01 even though it is well-formed.
        QTest::newRow("another program's XML") << QByteArray("<svg>a\x01"
                                                             "b</svg>")
                                               << false << false << QStringList {"no note"};
        // chopped(15) cuts off "</QuillpadData>", so the note no longer parses and is not mended.
        QTest::newRow("a damaged note") << colourNote("<QuillpadList><ToDoItem><Name>a\x07"
                                                      "b</Name>")
                                               .chopped(15)
                                        << false << false << QStringList {parse};
        QTest::newRow("a note") << colourNote("<QuillpadList><ToDoItem><Name>a\x07"
                                              "b</Name></ToDoItem>"
                                              "</QuillpadList>")
                                << true << true << QStringList {"repair"};
        // A known kind is mended even without its list, and is refused as damaged only after the
        // repair message.
        QTest::newRow("a note without its list")
            << colourNote("<NoteTitle>a\x07"
                          "b</NoteTitle>")
            << false << true << QStringList {"repair", "damaged"};
    }
    void onlyANoteIsMended()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QFETCH(bool, mended);
        QFETCH(QStringList, messages);
        const platform::FolderItem file = writeTemp("given.qpxml", bytes);
        qptest::ScopedScriptedDialogs dialogs;
        const std::optional<NoteFileContent> content = readShowingRefusal(file);
        QCOMPARE(bool(content), opens);
        if (content)
            QCOMPARE(content->tree->TheList[0]->ThisItem->Name, QStringLiteral("ab"));
        QByteArray expected = bytes;
        // The expected mended bytes come from the same removal function the repair uses.
        RemoveInvalidXmlCharacters(expected);
        QCOMPARE(*file.readAll(qptest::kReadLimit), mended ? expected : bytes);
        QStringList shown;
        // Each message maps to a short label so the row can list them in order; an unknown message
        // stays whole so a failure shows it.
        for (const QString& message : dialogs->messages) {
            if (message == RepairMessage(file))
                shown << "repair";
            else if (message == NilObjectMessage(file))
                shown << "damaged";
            else if (message.contains("(This file was not loaded because of the error!)"))
                shown << "parse failure";
            else if (message.contains("It is not a note Quillpads can open."))
                shown << "no note";
            else
                shown << message;
        }
        QCOMPARE(shown, messages);
    }

    void repairLeavesAFileThatIsStillNotXmlAlone()
    {
        // The end tag lacks its '>', so the text is still not XML after removing \x01; the repair
        // leaves the file and says nothing.
        const QByteArray bytes("<r>\x01x</r");
        const platform::FolderItem file = writeTemp("broken.qpxml", bytes);
        qptest::ScopedScriptedDialogs dialogs;
        RepairInvalidXML(file);
        QCOMPARE(*file.readAll(qptest::kReadLimit), bytes);
        QCOMPARE(dialogs->asked, QStringList());
    }

    // --- File names --------------------------------------------------------------

    void filenameWithoutExtension_data()
    {
        // The last dot and what follows go, leading dots are dropped, inner dots and empty fields
        // stay; a name that is only dots, or only a leading dot and extension, stays whole.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one dot") << "Groceries.qpxml"
                                 << "Groceries";
        QTest::newRow("two dots") << "My.List.qpxml"
                                  << "My.List";
        QTest::newRow("three dots") << "Project.notes.v2.qpxml"
                                    << "Project.notes.v2";
        QTest::newRow("no dot") << "Groceries"
                                << "Groceries";
        QTest::newRow("leading dot only") << ".qpxml"
                                          << ".qpxml";
        // Only the last dot and its extension go, so "a..qpxml" keeps "a.".
        QTest::newRow("double dot keeps its first dot") << "a..qpxml"
                                                        << "a.";
        QTest::newRow("hidden name loses its leading dot") << ".hidden.qpxml"
                                                           << "hidden";
        QTest::newRow("leading dots all go") << "..hidden.qpxml"
                                             << "hidden";
        QTest::newRow("inner empty field keeps its dot") << ".a..b.qpxml"
                                                         << "a..b";
        QTest::newRow("only dots") << ".."
                                   << "..";
        QTest::newRow("trailing dot") << "a."
                                      << "a";
        QTest::newRow("empty") << ""
                               << "";
    }
    void filenameWithoutExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(GlobalModule::GetFilenameWithoutExtension(name), expected);
    }

    void defaultFileNames_data()
    {
        // Each row gives the names already in the folder, the title, and the name expected for a
        // new note.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList() << "Groceries"
                              << "Groceries.qpxml";
        // A taken name gets a three-digit counter from 001, then the next free one, and past 999
        // the counter simply grows to 1000.
        QTest::newRow("taken") << QStringList {"Groceries.qpxml"} << "Groceries"
                               << "Groceries001.qpxml";
        QTest::newRow("two taken") << QStringList {"Groceries.qpxml", "Groceries001.qpxml"} << "Groceries"
                                   << "Groceries002.qpxml";
        QTest::newRow("after 999") <<
            [] {
                QStringList names {"G.qpxml"};
                for (int n = 1; n <= 999; ++n)
                    names << QStringLiteral("G%1.qpxml").arg(n, 3, 10, QLatin1Char('0'));
                return names;
            }() << "G"
                                   << "G1000.qpxml";
        QTest::newRow("dotted title") << QStringList() << "Plan 1.2"
                                      << "Plan 1.2.qpxml";
        // "Plan 1.2" first loses ".2" as if it were an extension, so the counter follows "Plan 1":
        // "Plan 1" + "001" gives "Plan 1001.qpxml".
        QTest::newRow("dotted title taken") << QStringList {"Plan 1.2.qpxml"} << "Plan 1.2"
                                            << "Plan 1001.qpxml";
        // An empty title falls back to Untitled, with the same counter rule.
        QTest::newRow("empty title") << QStringList() << ""
                                     << "Untitled.qpxml";
        QTest::newRow("empty title taken") << QStringList {"Untitled.qpxml"} << ""
                                           << "Untitled001.qpxml";
        // A slash cannot stand in a file name and becomes a hyphen.
        QTest::newRow("slash") << QStringList() << "A/B"
                               << "A-B.qpxml";
    }
    void defaultFileNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        // Each row gets its own folder named by a hash of its data tag, so files from earlier rows
        // do not count as taken.
        const platform::FolderItem folder(QDir::homePath() + "/names-" +
                                          QString::number(qHash(QTest::currentDataTag())));
        QVERIFY(folder.createFolder());
        for (const QString& name : existing) {
            // Opening for writing creates an empty file; only its name matters.
            QFile touch(folder.child(name).absolutePath());
            QVERIFY(touch.open(QIODevice::WriteOnly));
        }
        const platform::FolderItem file = DefaultFolderItemIn(folder, title);
        QCOMPARE(file.name(), expected);
        QCOMPARE(file.parent(), folder);
        // The returned item names a file that does not exist yet, in the given folder.
        QVERIFY(!file.exists());
    }

    // A new note is never written through a link that stands at its name,
    // also one that leads nowhere (it would make the file it names).
    void aNameALinkStandsAtIsTaken()
    {
        const platform::FolderItem folder(QDir::homePath() + "/linked-names");
        QVERIFY(folder.createFolder());
        // Plan.qpxml is a link to a file that does not exist, and its name still counts as taken.
        QVERIFY(QFile::link(folder.child("nowhere.txt").absolutePath(), folder.child("Plan.qpxml").absolutePath()));
        QCOMPARE(DefaultFolderItemIn(folder, "Plan").name(), QStringLiteral("Plan001.qpxml"));
    }

    void defaultFolderFromThePreference()
    {
        // A fresh preference store, so no earlier test's DefaultSaveLocation applies.
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        qptest::ScopedScriptedDialogs dialogs;

        // Without the preference: the Documents folder.
        const platform::FolderItem documents = platform::SpecialFolder::Documents();
        // With no preference, the note goes in the Documents folder.
        QCOMPARE(GetDefaultFolderItem("Plan"), documents.child("Plan.qpxml"));

        const platform::FolderItem chosen(QDir::homePath() + "/chosen");
        QVERIFY(chosen.createFolder());
        // A falsy result from writeAllAtomically means the write succeeded.
        QVERIFY(!chosen.child("Plan.qpxml").writeAllAtomically("x"));
        XMLPreferences::SetPrefData("DefaultSaveLocation", chosen.storedReference());
        // The preference points into chosen, where Plan.qpxml is taken, so the counter applies
        // there.
        QCOMPARE(GetDefaultFolderItem("Plan").absolutePath(), chosen.child("Plan001.qpxml").absolutePath());

        // A folder whose name ends in a blank, beside one without it.
        const platform::FolderItem blank(QDir::homePath() + "/Notes ");
        QVERIFY(blank.createFolder());
        QVERIFY(platform::FolderItem(QDir::homePath() + "/Notes").createFolder());
        XMLPreferences::SetPrefData("DefaultSaveLocation", blank.storedReference());
        // A trailing blank in the folder name is kept, so the note goes into "Notes " and not into
        // the folder beside it.
        QCOMPARE(GetDefaultFolderItem("Plan").absolutePath(), blank.child("Plan.qpxml").absolutePath());

        XMLPreferences::SetPrefData("DefaultSaveLocation",
                                    platform::FolderItem(QDir::homePath() + "/gone").storedReference());
        // A folder that no longer exists throws rather than falling back to Documents.
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException, GetDefaultFolderItem("Plan"));
        // A reference that is no absolute path leads nowhere, even where the
        // working folder holds a folder of that name.
        QVERIFY(QDir::setCurrent(QDir::homePath()));
        XMLPreferences::SetPrefData("DefaultSaveLocation", "chosen");
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException, GetDefaultFolderItem("Plan"));
        QCOMPARE(dialogs->asked, QStringList());
        // The store is cleared so later tests do not see these preferences.
        XMLPreferences::setStore(nullptr);
    }

    void longTitlesFitAFileName()
    {
        // 300 characters of U+00E9 take 600 bytes in UTF-8.
        const QString title = QString(300, QChar(0x00e9));  // two bytes each
        const QString name = platform::FileNameFromTitle(title, ".qpxml");
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(name.endsWith(".qpxml"));
        // 255 bytes less 6 for ".qpxml" leaves 249, room for 124 two-byte characters, so the name
        // has 124 + 6 = 130 characters.
        QCOMPARE(name.size(), (255 - 6) / 2 + 6);
        const QString emoji = QString(200, u'x') + QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
        // Each emoji is four bytes in UTF-8, so the cut can fall inside one and must move to a
        // character boundary.
        const QString cut = platform::FileNameFromTitle(emoji, "001.qpxml");
        QVERIFY(cut.toUtf8().size() <= 255);
        // A split surrogate pair would come out of UTF-8 encoding as EF BF BD.
        QVERIFY(!cut.toUtf8().contains("\xef\xbf\xbd"));  // no broken surrogate pair
        // NUL becomes a hyphen, like the slash.
        QCOMPARE(platform::FileNameFromTitle(QString("a") + QChar(0) + "b", ".x"), QStringLiteral("a-b.x"));
    }
};

QP_TEST_MAIN(TestNoteFile)
#include "tst_notefile.moc"
