// Printing: the page layout drawn on a recording surface (coordinates, check
// boxes, wrapping, page breaks, copies, hidden subtrees), the stored page
// set-up, and whole prints to PDF checked with poppler-utils.

#include "../model/NoteTrees.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "output/PrintSurface.h"
#include "output/PrinterSetupText.h"
#include "output/PrinterSurface.h"
#include "output/PrintingModule.h"
#include "platform/text/Text.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace notetrees;

namespace {

// A 72-units-per-inch letter page whose font is 12 units high and 6 wide per character.
class RecordingSurface : public output::PrintSurface {
public:
    // Every call on the surface is appended here as one string, in call order, so a test can
    // compare the exact drawing sequence. Examples are "text 'Pack' 35 42", "rect 22 34 8 8" and
    // "page".
    QStringList ops;
    // The height of one line. The expected y values step by 12 (30, 42, 54), which shows the
    // layout spaces lines by this value.
    int textHeight = 12;
    // This is a letter page, 8.5 by 11 inches, at 72 units per inch: 612 by 792.
    double pageWidth = 612;
    double pageHeight = 792;

    // At 72 units per inch, a margin stored in inches becomes points directly. For example, .25
    // gives 18.
    double HorizontalResolution() const override { return 72; }
    double VerticalResolution() const override { return 72; }
    double PageLeft() const override { return 0; }
    double PageTop() const override { return 0; }
    double PageWidth() const override { return pageWidth; }
    double PageHeight() const override { return pageHeight; }
    void SetTextFont(const QString& family) override { ops << QStringLiteral("font ") + family; }
    void SetTextSize(int points) override { ops << QStringLiteral("size %1").arg(points); }
    void SetBold(bool bold) override { ops << QStringLiteral("bold %1").arg(bold); }
    int TextHeight() const override { return textHeight; }
    // Each UTF-16 code unit is 6 wide, so "Pack" measures 24. A surrogate pair, being two units,
    // measures 12.
    double StringWidth(const QString& text) const override { return 6.0 * text.size(); }
    void DrawString(const QString& text, int x, int y) override
    {
        ops << QStringLiteral("text '%1' %2 %3").arg(text).arg(x).arg(y);
    }
    // Each page break is recorded as the bare word "page", which is what texts() and pages() look
    // for.
    void NextPage() override { ops << QStringLiteral("page"); }
    void SetPenWidth(int width) override { ops << QStringLiteral("pen %1").arg(width); }
    void DrawRect(int left, int top, int width, int height) override
    {
        ops << QStringLiteral("rect %1 %2 %3 %4").arg(left).arg(top).arg(width).arg(height);
    }
    void DrawLine(int x1, int y1, int x2, int y2) override
    {
        ops << QStringLiteral("line %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
    }

    /// Only the texts and page breaks, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const QString& op : ops)
            if (op.startsWith(QLatin1String("text")) || op == QLatin1String("page"))
                out << op;
        return out;
    }
    // The count is one more than the number of breaks, so a print that never calls NextPage counts
    // as one page.
    int pages() const { return int(ops.count(QStringLiteral("page"))) + 1; }
};

// findExecutable returns an empty string when the tool is not on the PATH. The PDF tests skip in
// that case.
QString Tool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// This blocks for up to 60 seconds and returns only standard output, decoded as UTF-8. If the
// program cannot start or writes nothing, the result is an empty string.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the "Pages:" line printed by pdfinfo. When that line is missing, for example because the
// file was never written, it returns -1, so the page-count comparison fails instead of matching by
// chance.
int PdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(Run(Tool(QStringLiteral("pdfinfo")), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// init() calls this before every test, so margins changed by margins() or tinyPagesEndEveryLine()
// do not carry over. It restores quarter-inch margins and Arial at size 10, and it clears
// PrinterSetup; with no stored set-up, PrintNote asks for page set-up first.
void ResetPrintPreferences()
{
    for (const QString& key : {QStringLiteral("LeftMargin"), QStringLiteral("RightMargin"),
                               QStringLiteral("TopMargin"), QStringLiteral("BottomMargin")})
        XMLPreferences::SetPrefString(key, QStringLiteral(".25"));
    XMLPreferences::SetPrefString(QStringLiteral("DefaultPrintingFont"), QStringLiteral("Arial"));
    XMLPreferences::SetPrefInteger(QStringLiteral("DefaultFontPrintSize"), 10);
    XMLPreferences::SetPrefString(QStringLiteral("PrinterSetup"), QString());
}

}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { ResetPrintPreferences(); }

    void pageLayout();
    void margins_data();
    void margins();
    void wrapLine_data();
    void wrapLine();
    void wrappingALongLineMeasuresAboutItsLength();
    void wrappingNarrowsWithDepth();
    void notesAndEmptyLines();
    void veryLongTitlePrintsItsStart();
    void pageBreaks();
    void noPageAfterTheLastLine();
    void copiesEachStartAPage();
    void tinyPagesEndEveryLine();
    void hiddenSubtrees();
    void deepNotePrintsWithoutRecursion();

    void pageSetupStoresItsText();
    void setupTextRoundTrip();
    void cancelledDialogsPrintNothing();
    void failedPrintIsReported();
    void printsToPdf();
    void copiesInPdf();
};

// The preference file must be ready once, before any init() writes preferences through
// ResetPrintPreferences.
void PrintingTest::initTestCase()
{
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
}

void PrintingTest::pageLayout()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("Trip");
    ToDoNodeClass* pack = Add(*tree, nullptr, QStringLiteral("Pack"), true);
    Add(*tree, pack, QStringLiteral("Socks"));
    RecordingSurface g;
    // The last argument is the number of copies; copiesEachStartAPage passes 3 and gets three
    // pages. The second argument is false here, so no subtree is hidden.
    output::PrintPages(*tree, false, g, 1);
    // Margins of a quarter inch: left 18, top 18; a line is 12 high and each
    // level indents by 12 + 5.
    const QStringList expected {"font Arial", "size 10", "bold 1", "text 'Trip' 18 30", "bold 0",
                                // "Pack", ticked, on line 2
                                "pen 1", "rect 22 34 8 8", "pen 1", "line 24 36 26 39", "line 26 39 28 31",
                                "text 'Pack' 35 42",
                                // "Socks" on line 3, one level in
                                "pen 1", "rect 39 46 8 8", "text 'Socks' 52 54"};
    QCOMPARE(g.ops, expected);
}

void PrintingTest::margins_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<QRect>("area");
    // Each margin is 18, so the area is 612 − 36 = 576 wide and 792 − 36 = 756 high.
    QTest::newRow("defaults") << ".25"
                              << ".25"
                              << ".25"
                              << ".25" << QRect(18, 18, 576, 756);
    // Left 72, top 36 and right 18 give a width of 612 − 72 − 18 = 522 and a height of 792 − 36 −
    // 18 = 738.
    QTest::newRow("one inch left, half top") << "1"
                                             << "0.5"
                                             << ".25"
                                             << ".25" << QRect(72, 36, 522, 738);
    // "abc" and the empty string both count as 0. "1in" counts as 1 inch, since the height 720 is
    // 792 − 72, so the leading number of the text is what is read.
    QTest::newRow("not a number counts 0") << "abc"
                                           << ""
                                           << "0"
                                           << "1in" << QRect(0, 0, 612, 720);
}

void PrintingTest::margins()
{
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(QString, right);
    QFETCH(QString, bottom);
    QFETCH(QRect, area);
    XMLPreferences::SetPrefString(QStringLiteral("LeftMargin"), left);
    XMLPreferences::SetPrefString(QStringLiteral("TopMargin"), top);
    XMLPreferences::SetPrefString(QStringLiteral("RightMargin"), right);
    XMLPreferences::SetPrefString(QStringLiteral("BottomMargin"), bottom);
    RecordingSurface g;
    // The left, top, width and height are taken from the surface's page size and resolution
    // together with the four margin preferences, which this test has just set.
    const output::PrintableArea a = output::PrintableRect(g);
    QCOMPARE(QRect(a.left, a.top, a.width, a.height), area);
}

void PrintingTest::wrapLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("available");
    QTest::addColumn<QStringList>("pieces");
    // The width is 6 per unit, and a piece must be strictly narrower than the room available.
    QTest::newRow("narrower stays whole") << "short" << 100.0 << QStringList {"short"};
    QTest::newRow("empty line") << "" << 100.0 << QStringList {""};
    // Five characters measure exactly 30, which is not less than 30, so only four fit on the first
    // piece.
    QTest::newRow("exactly as wide is cut") << "abcde" << 30.0 << QStringList {"abcd", "e"};
    // Under 48, at most seven characters fit: "aaa bbb". The last blank among them is after "aaa",
    // so the first piece ends there, and the remaining "bbb ccc", at 42, fits whole.
    QTest::newRow("cut after the last blank that fits")
        << "aaa bbb ccc" << 48.0 << QStringList {"aaa ", "bbb ccc"};
    // Four characters fit under 30, "aa\tb", so the cut falls after the tab. "bbbbbb" has no blank
    // in it, so it is cut by width alone.
    QTest::newRow("tab counts as white space") << "aa\tbbbbbb" << 30.0 << QStringList {"aa\t", "bbbb", "bb"};
    // Under 60, nine characters fit, giving "one two t"; it is cut after "two ". Next, "three
    // four" measures exactly 60, so it is cut again after "three ".
    QTest::newRow("blank kept at the end of its piece")
        << "one two three four" << 60.0 << QStringList {"one two ", "three ", "four"};
    QTest::newRow("a word wider than the line") << "abcdefghij" << 30.0 << QStringList {"abcd", "efgh", "ij"};
    // With no room at all, each piece still takes one character, so the text always advances and a
    // blank becomes a piece of its own.
    QTest::newRow("no room: a character a piece") << "ab c" << 0.0 << QStringList {"a", "b", " ", "c"};
    // A base letter plus its combining accent is two units, or 12. Two such pairs make 24, which
    // does not fit in 20, and the cut never falls between a letter and its accent.
    QTest::newRow("accents stay with their letter")
        << QStringLiteral("e\u0301e\u0301e\u0301") << 20.0
        << QStringList {QStringLiteral("e\u0301"), QStringLiteral("e\u0301"), QStringLiteral("e\u0301")};
    QTest::newRow("surrogate pairs stay whole")
        << QStringLiteral("😀😀😀") << 20.0
        << QStringList {QStringLiteral("😀"), QStringLiteral("😀"), QStringLiteral("😀")};
}

void PrintingTest::wrapLine()
{
    QFETCH(QString, line);
    QFETCH(double, available);
    const auto width = [](const QString& s) { return 6.0 * s.size(); };
    // QTEST compares the result with the "pieces" column of the current row.
    QTEST(output::WrapLine(line, available, width), "pieces");
}

// Here 559 / 6 gives 93 characters a piece, since 93 × 6 = 558 < 559. Then 100000 / 93 is about
// 1075.3, so 1076 pieces are expected.
void PrintingTest::wrappingALongLineMeasuresAboutItsLength()
{
    // A name of a hundred thousand characters, 93 to a printed line: each
    // piece must be found by measuring about its own length, not the whole
    // rest of the name (which made printing a very long name hang).
    const QString line = QString(100000, u'x');
    qint64 measured = 0;
    const auto width = [&measured](const QString& s) {
        measured += s.size();
        return 6.0 * s.size();
    };
    const QStringList pieces = output::WrapLine(line, 559.0, width);
    QCOMPARE(pieces.size(), 1076);
    QCOMPARE(pieces.join(QString()), line);
    // The total number of characters passed to the width function must stay under twenty times the
    // length of the line. This bounds the measuring work to roughly linear.
    QVERIFY2(measured < 20 * line.size(), qPrintable(QString::number(measured)));
}

void PrintingTest::wrappingNarrowsWithDepth()
{
    // Room at level 1: 576 - 17 = 559 (93 characters); at level 2: 542 (90).
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    const QString name = QString(91, u'x');
    ToDoNodeClass* top = Add(*tree, nullptr, name);
    // At level 1, 91 characters measure 546, which is less than 559, so the name stays whole. At
    // level 2, 546 is not less than 542, so the name wraps: 90 characters measure 540, and the
    // last "x" moves to the next line at the same indent, y 66.
    Add(*tree, top, name);
    RecordingSurface g;
    output::PrintPages(*tree, false, g, 1);
    QCOMPARE(g.texts(),
             (QStringList {"text 'T' 18 30", QStringLiteral("text '%1' 35 42").arg(name),
                           QStringLiteral("text '%1' 52 54").arg(QString(90, u'x')), "text 'x' 52 66"}));
}

void PrintingTest::notesAndEmptyLines()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    // An item with an empty name still takes a line and draws an empty string.
    Add(*tree, nullptr, QString());
    Add(*tree, nullptr, QStringLiteral("B"), false, false, QStringLiteral("one\n\nthree"));
    RecordingSurface g;
    output::PrintPages(*tree, false, g, 1);
    // Note lines print at the item's own indent, 35, one line each. The blank line of the note
    // keeps its place as an empty text, which pushes "three" down to 90.
    QCOMPARE(g.texts(),
             (QStringList {"text 'T' 18 30", "text '' 35 42", "text 'B' 35 54", "text 'one' 35 66",
                           "text '' 35 78", "text 'three' 35 90"}));
    // The second item's box stands beside its first line only.
    QVERIFY(g.ops.contains(QStringLiteral("rect 22 46 8 8")));
    // Only the two items get boxes; note lines get none.
    QCOMPARE(g.ops.filter(QStringLiteral("rect")).size(), 2);
}

// The title line shows the start of a very long title (it runs off the page
// anyway); only that start is laid out.
void PrintingTest::veryLongTitlePrintsItsStart()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("Long ") + QString(50'000, QLatin1Char('x'));
    RecordingSurface g;
    output::PrintPages(*tree, false, g, 1);
    // value(0) returns an empty string if nothing was drawn, and the startsWith check then fails.
    const QString titleOp = g.texts().value(0);
    QVERIFY(titleOp.startsWith(QStringLiteral("text 'Long xxx")));
    // The 20 extra characters cover the "text '" prefix and the "' 18 30" suffix of the recorded
    // operation.
    QVERIFY2(titleOp.size() <= platform::kLongestShownLine + 20, qPrintable(QString::number(titleOp.size())));
    QVERIFY(titleOp.contains(QStringLiteral("\u2026' 18 30")));
    // The title is 5 + 50000 characters, and it is left unchanged by printing: only the drawn copy
    // is shortened.
    QCOMPARE(tree->TheTitle.size(), 50'005);
}

void PrintingTest::pageBreaks()
{
    // 756 / 12 = 63 lines a page; the title takes line 1.
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    for (int i = 1; i <= 70; ++i)
        Add(*tree, nullptr, QStringLiteral("item %1").arg(i));
    RecordingSurface g;
    output::PrintPages(*tree, false, g, 1);
    const QStringList texts = g.texts();
    const int pageAt = int(texts.indexOf(QStringLiteral("page")));
    QCOMPARE(texts.value(pageAt - 1), QStringLiteral("text 'item 62' 35 774"));
    QCOMPARE(texts.value(pageAt + 1), QStringLiteral("text 'item 63' 35 30"));
    QCOMPARE(texts.last(), QStringLiteral("text 'item 70' 35 114"));
    QCOMPARE(g.pages(), 2);
    // A box drawn on a new page stands on that page's first line.
    QVERIFY(g.ops.indexOf(QStringLiteral("rect 22 22 8 8")) > g.ops.indexOf(QStringLiteral("page")));
}

void PrintingTest::noPageAfterTheLastLine()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    // Exactly filling the page must not add a trailing break. The last operation is the text of
    // item 62, because each box is drawn before its text.
    for (int i = 1; i <= 62; ++i)  // fills lines 2 to 63 exactly
        Add(*tree, nullptr, QStringLiteral("item %1").arg(i));
    RecordingSurface g;
    output::PrintPages(*tree, false, g, 1);
    QCOMPARE(g.pages(), 1);
    QCOMPARE(g.ops.last(), QStringLiteral("text 'item 62' 35 774"));
}

void PrintingTest::copiesEachStartAPage()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    for (int i = 1; i <= 62; ++i)
        Add(*tree, nullptr, QStringLiteral("item %1").arg(i));
    RecordingSurface g;
    output::PrintPages(*tree, false, g, 3);
    // A full page ends each copy; the next copy's page follows at once, with
    // no empty page between.
    QCOMPARE(g.pages(), 3);
    // Each copy starts with the title at the top of a page. Three copies that each fill one page
    // give exactly two breaks.
    QCOMPARE(g.texts().count(QStringLiteral("text 'T' 18 30")), 3);
    const QStringList texts = g.texts();
    QCOMPARE(texts.value(int(texts.indexOf(QStringLiteral("page"))) + 1), QStringLiteral("text 'T' 18 30"));
}

void PrintingTest::tinyPagesEndEveryLine()
{
    // A top margin of 5 inches is 360, and a bottom margin of 5.8 inches is 417.6. Together they
    // leave 792 − 777.6 = 14.4, which is 14 as an integer: one 12-unit line.
    XMLPreferences::SetPrefString(QStringLiteral("TopMargin"), QStringLiteral("5"));
    XMLPreferences::SetPrefString(QStringLiteral("BottomMargin"), QStringLiteral("5.8"));
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    Add(*tree, nullptr, QStringLiteral("A"), false, false, QStringLiteral("a2"));
    Add(*tree, nullptr, QStringLiteral("B"));
    RecordingSurface g;  // 792 - 777.6 = 14 units: room for one line
    output::PrintPages(*tree, false, g, 1);
    // The expected output keeps "A" on the first page below the title. After that, a new page
    // starts before each later line, including the note line "a2".
    QCOMPARE(g.texts(),
             (QStringList {"text 'T' 18 372", "text 'A' 35 384", "page", "text 'a2' 35 372", "page",
                           "text 'B' 35 372"}));
}

void PrintingTest::hiddenSubtrees()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    ToDoNodeClass* done = Add(*tree, nullptr, QStringLiteral("Done"), true);
    Add(*tree, done, QStringLiteral("Done too"), true);
    ToDoNodeClass* mixed = Add(*tree, nullptr, QStringLiteral("Mixed"), true);
    Add(*tree, mixed, QStringLiteral("Finished"), true);
    Add(*tree, mixed, QStringLiteral("Open"));
    RecordingSurface g;
    // Passing true hides items: "Done" and its ticked child vanish. "Mixed" is ticked but stays,
    // because it has an open child. Of its children, only "Open" is printed.
    output::PrintPages(*tree, true, g, 1);
    QCOMPARE(g.texts(), (QStringList {"text 'T' 18 30", "text 'Mixed' 35 42", "text 'Open' 52 54"}));
    // A tick is drawn as two strokes, so exactly one ticked item, "Mixed", is drawn.
    QCOMPARE(g.ops.filter(QStringLiteral("line")).size(), 2);  // Mixed is ticked
}

void PrintingTest::deepNotePrintsWithoutRecursion()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("T");
    ToDoNodeClass* parent = nullptr;
    // Each new item is the child of the one before, which builds a chain 100000 levels deep.
    for (int i = 0; i < 100000; ++i)
        parent = Add(*tree, parent, QStringLiteral("x"), false, false, {}, i);
    RecordingSurface g;
    output::PrintPages(*tree, false, g, 1);
    QCOMPARE(g.ops.filter(QStringLiteral("text 'x'")).size(), 100000);
}

void PrintingTest::pageSetupStoresItsText()
{
    // While this object lives, the dialogs are scripted. Each queued answer decides one dialog,
    // and the kind of each dialog shown is appended to asked.
    qptest::ScopedScriptedDialogs dialogs;
    dialogs->printerChoices = [](QPrinter& printer) {
        printer.setPageSize(QPageSize(QPageSize::A5));
        printer.setPageOrientation(QPageLayout::Landscape);
    };
    // Cancelling the page set-up leaves PrinterSetup empty.
    dialogs->printAnswers.enqueue(false);
    PrintingModule::DoPageSetup();
    QCOMPARE(XMLPreferences::GetPrefString(QStringLiteral("PrinterSetup"), QString()), QString());

    // Accepting stores the printer's set-up text, which holds "key=value" entries such as the page
    // size and the orientation.
    dialogs->printAnswers.enqueue(true);
    PrintingModule::DoPageSetup();
    const QString stored = XMLPreferences::GetPrefString(QStringLiteral("PrinterSetup"), QString());
    QVERIFY2(stored.contains(QStringLiteral("pagesize=A5")), qPrintable(stored));
    QVERIFY(stored.contains(QStringLiteral("orientation=landscape")));

    // The next set-up starts from the stored one.
    QPageSize seen;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // This time the callback only reads the printer, to see what the dialog was handed. It finds
    // A5 landscape, which was loaded from the stored text.
    dialogs->printerChoices = [&](QPrinter& printer) {
        seen = printer.pageLayout().pageSize();
        orientation = printer.pageLayout().orientation();
    };
    dialogs->printAnswers.enqueue(false);
    PrintingModule::DoPageSetup();
    QCOMPARE(seen.id(), QPageSize::A5);
    QCOMPARE(orientation, QPageLayout::Landscape);
    QCOMPARE(dialogs->asked, (QStringList {"pagesetup", "pagesetup", "pagesetup"}));
}

void PrintingTest::setupTextRoundTrip()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    // The printer named here does not exist, so the printer name is not switched to it. The
    // unknown key "x" is ignored, while the page size and orientation are still applied.
    output::ApplySetupString(
        printer, QStringLiteral("printer=No Such Printer\npagesize=Legal\norientation=landscape\nx=y\n"));
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::Legal);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QVERIFY(printer.printerName() != QLatin1String("No Such Printer"));

    // "Custom.WxH" sets a custom page size in points. SetupString and ApplySetupString then carry
    // that size over to a fresh printer.
    output::ApplySetupString(printer, QStringLiteral("pagesize=Custom.300x400\norientation=portrait"));
    QCOMPARE(printer.pageLayout().pageSize().size(QPageSize::Point), QSizeF(300, 400));
    const QString text = output::SetupString(printer);
    QPrinter other(QPrinter::HighResolution);
    output::ApplySetupString(other, text);
    QCOMPARE(other.pageLayout().pageSize().size(QPageSize::Point), QSizeF(300, 400));

    // Nonsense changes nothing.
    output::ApplySetupString(other, QStringLiteral("garbage\npagesize=Custom.0x0\norientation=sideways"));
    QCOMPARE(other.pageLayout().pageSize().size(QPageSize::Point), QSizeF(300, 400));
}

void PrintingTest::cancelledDialogsPrintNothing()
{
    qptest::ScopedScriptedDialogs dialogs;
    auto tree = NewTree();
    // No stored set-up and the set-up cancelled: nothing more happens.
    dialogs->printAnswers.enqueue(false);
    PrintingModule::PrintNote(*tree, false);
    QCOMPARE(dialogs->asked, QStringList {"pagesetup"});

    // The print dialog cancelled: nothing printed and nothing shown.
    dialogs->printAnswers.enqueue(true);
    dialogs->printAnswers.enqueue(false);
    PrintingModule::PrintNote(*tree, false);
    QCOMPARE(dialogs->asked, (QStringList {"pagesetup", "pagesetup", "print"}));
    QVERIFY(dialogs->messages.isEmpty());

    // With a stored set-up the print dialog comes at once.
    dialogs->printAnswers.enqueue(false);
    PrintingModule::PrintNote(*tree, false);
    QCOMPARE(dialogs->asked.last(), QStringLiteral("print"));
    QCOMPARE(dialogs->asked.size(), 4);
}

void PrintingTest::failedPrintIsReported()
{
    qptest::ScopedScriptedDialogs dialogs;
    // A stored set-up skips page set-up, so the single queued answer goes to the print dialog.
    XMLPreferences::SetPrefString(QStringLiteral("PrinterSetup"), QStringLiteral("pagesize=A4"));
    QTemporaryDir dir;
    dialogs->printerChoices = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist inside the temporary directory, so the PDF cannot be written
        // and the failure is reported as one message.
        printer.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    };
    dialogs->printAnswers.enqueue(true);
    auto tree = NewTree();
    PrintingModule::PrintNote(*tree, false);
    QCOMPARE(dialogs->messages, QStringList {output::PrintFailureMessage()});
    // The message text is pinned here exactly as the dialog shows it.
    QCOMPARE(output::PrintFailureMessage(),
             QStringLiteral("An Error occured while trying to print.\n\nPlease choose "
                            "Page Setup before you try and print."));
}

void PrintingTest::printsToPdf()
{
    if (Tool(QStringLiteral("pdftotext")).isEmpty() || Tool(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("poppler-utils are not installed (scripts/deps.sh installs them)");
    qptest::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("note.pdf"));
    dialogs->printerChoices = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
    };
    dialogs->printAnswers.enqueue(true);  // page set-up
    dialogs->printAnswers.enqueue(true);  // print

    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("Shopping list");
    const int items = 150;
    for (int i = 1; i <= items; ++i) {
        // Every third item is ticked, and only Item1 has a child. That gives 152 lines in all.
        ToDoNodeClass* item = Add(*tree, nullptr, QStringLiteral("Item%1").arg(i), i % 3 == 0);
        if (i == 1)
            Add(*tree, item, QStringLiteral("Sub%1").arg(i));
    }
    PrintingModule::PrintNote(*tree, false);
    QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messages.join(u'\n')));

    // The lines a page holds, measured as the print measured them.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setOutputFileName(dir.filePath(QStringLiteral("probe.pdf")));
    probe.setPageSize(QPageSize(QPageSize::A4));
    int linesPerPage = 0;
    {
        output::PrinterSurface surface(probe);
        surface.SetTextFont(QStringLiteral("Arial"));
        surface.SetTextSize(10);
        linesPerPage = output::PrintableRect(surface).height / surface.TextHeight();
    }
    const int lines = 1 + items + 1;  // the title, the items, the sub-item
    QCOMPARE(PdfPages(pdf), (lines + linesPerPage - 1) / linesPerPage);

    // Everything in order, the last page not empty.
    const QString text =
        Run(Tool(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QStringList order {QStringLiteral("Shopping list"), QStringLiteral("Item1"), QStringLiteral("Sub1")};
    for (int i = 2; i <= items; ++i)
        order << QStringLiteral("Item%1").arg(i);
    qsizetype at = 0;
    for (const QString& word : order) {
        // The \b boundaries stop "Item1" from matching inside "Item10" to "Item19". Searching from
        // the end of the previous match enforces the order.
        const qsizetype found = text.indexOf(QRegularExpression(QStringLiteral("\\b%1\\b").arg(word)), at);
        QVERIFY2(found >= 0, qPrintable(word));
        at = found + word.size();
    }
    // pdftotext separates pages with form feeds. SkipEmptyParts drops the empty piece after the
    // final one.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    QVERIFY(!pages.isEmpty());
    QVERIFY(pages.last().contains(QStringLiteral("Item%1").arg(items)));

    // The title starts at the left margin, a quarter inch (18 points) in.
    const QString box = Run(Tool(QStringLiteral("pdftotext")),
                            {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                             QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>Shopping<")).match(box);
    QVERIFY2(title.hasMatch(), qPrintable(box.left(2000)));
    // The title must start within 1.5 points of the 18-point left margin, allowing for glyph side
    // bearings.
    QVERIFY2(qAbs(title.captured(1).toDouble() - 18.0) < 1.5, qPrintable(title.captured(1)));
    const QRegularExpressionMatch item =
        QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>Item1<")).match(box);
    QVERIFY(item.hasMatch());
    // Item1 is a level deeper than the title, so its text starts more than 10 points further
    // right.
    QVERIFY(item.captured(1).toDouble() > title.captured(1).toDouble() + 10);
}

void PrintingTest::copiesInPdf()
{
    if (Tool(QStringLiteral("pdftotext")).isEmpty() || Tool(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("poppler-utils are not installed (scripts/deps.sh installs them)");
    qptest::ScopedScriptedDialogs dialogs;
    XMLPreferences::SetPrefString(QStringLiteral("PrinterSetup"), QStringLiteral("pagesize=A4"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("copies.pdf"));
    dialogs->printerChoices = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The copy count set in the print dialog becomes the number of copies printed. Each copy
        // is one short page holding the title and "Only", so both words appear twice.
        printer.setCopyCount(2);
    };
    dialogs->printAnswers.enqueue(true);
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("Twice");
    Add(*tree, nullptr, QStringLiteral("Only"));
    PrintingModule::PrintNote(*tree, false);
    QCOMPARE(PdfPages(pdf), 2);
    const QString text = Run(Tool(QStringLiteral("pdftotext")), {pdf, QStringLiteral("-")});
    QCOMPARE(text.count(QStringLiteral("Twice")), 2);
    QCOMPARE(text.count(QStringLiteral("Only")), 2);
}

QP_TEST_MAIN(PrintingTest)
#include "tst_printing.moc"
