// Export of a note as plain text, HTML and BBcode: the files byte for byte,
// the hide-completed rule, the save dialog, failures, and very deep notes.

#include "../model/NoteTrees.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "output/ExportModule.h"
#include "platform/files/FolderItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

using output::ExportFormat;
using namespace notetrees;

// Lets ExportFormat be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(output::ExportFormat)

namespace {

// An unreadable or missing file reads as an empty array, so a comparison fails instead of stopping
// the test here.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The note's title is stored in the file state, and export prints the tree's TheTitle, so it is
// copied across. Q_ASSERT is compiled out in release builds.
std::shared_ptr<ToDoListClass> Fixture()
{
    std::optional<XMLmodule::NoteFileContent> content = XMLmodule::ReadNoteFile(
        platform::FolderItem(qptest::dataPath(QStringLiteral("output/Weekend.qpxml"))))
                                                               .content;
    Q_ASSERT(content);
    content->tree->TheTitle = content->state.NoteTitle;
    return content->tree;
}

// The worked example: "Errands" with "Paint hall" (completed, two-line note)
// and under it "Buy rollers".
std::shared_ptr<ToDoListClass> Errands()
{
    auto tree = NewTree();
    tree->TheTitle = QStringLiteral("Errands");
    ToDoNodeClass* paint =
        Add(*tree, nullptr, QStringLiteral("Paint hall"), true, false, QStringLiteral("Blue\nTwo coats"));
    Add(*tree, paint, QStringLiteral("Buy rollers"));
    return tree;
}

}  // namespace

class ExportTest : public QObject {
    Q_OBJECT

private slots:
    void fixtureFiles_data();
    void fixtureFiles();
    void workedExample_data();
    void workedExample();
    void edgeCases_data();
    void edgeCases();
    void htmlReadsBackAsTheNote();
    void nodeBlocks();
    void saveAsks_data();
    void saveAsks();
    void cancelWritesNothing();
    void failedWriteIsReportedAndKeepsTheOldFile();
    void exportLeavesTheNoteAlone();
    void deepNoteExportsWithoutRecursion_data();
    void deepNoteExportsWithoutRecursion();
};

// Each format has its own reference file in the test data.
void ExportTest::fixtureFiles_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain text") << ExportFormat::PlainText << QStringLiteral("output/Weekend.txt");
    QTest::newRow("HTML") << ExportFormat::HTML << QStringLiteral("output/Weekend.html");
    QTest::newRow("BBcode") << ExportFormat::BBcode << QStringLiteral("output/Weekend.bbcode.txt");
}

void ExportTest::fixtureFiles()
{
    QFETCH(ExportFormat, format);
    QFETCH(QString, expected);
    qptest::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out"));
    // The scripted save dialog answers with this path.
    dialogs->fileAnswers.enqueue(platform::FolderItem(path));

    // ExportNote returns true once the file has been written.
    QVERIFY(output::ExportNote(*Fixture(), false, format));

    const QByteArray written = ReadBytes(path);
    QCOMPARE(written, ReadBytes(qptest::dataPath(expected)));
    // The UTF-8 byte order mark must not be written.
    QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
    // Every queued answer was used up, so exactly the dialogs expected were shown.
    QCOMPARE(dialogs->unanswered, 0);
}

void ExportTest::workedExample_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<QString>("expected");
    // A completed item reads [X]. Its note lines sit one tab deeper than the item, as do its
    // sub-items. When hiding, Paint hall and its note are dropped, but Buy rollers keeps its own
    // depth.
    QTest::newRow("plain") << ExportFormat::PlainText << false
                           << "Errands\n[X] Paint hall\n\tBlue\n\tTwo coats\n\t[ ] Buy rollers\n";
    QTest::newRow("plain, hiding") << ExportFormat::PlainText << true << "Errands\n\t[ ] Buy rollers\n";
    // In HTML a note's lines are joined with <br> inside the item's li, and sub-items go in a
    // nested ul. When hiding, that nested ul remains with nothing before it.
    QTest::newRow("HTML") << ExportFormat::HTML << false
                          << "Errands\n<ul>\n\t<li>[X] Paint hall<br>Blue<br>Two coats</li>\n\t<ul>\n"
                             "\t\t<li>[ ] Buy rollers</li>\n\t</ul>\n</ul>\n";
    QTest::newRow("HTML, hiding") << ExportFormat::HTML << true
                                  << "Errands\n<ul>\n\t<ul>\n\t\t<li>[ ] Buy rollers</li>\n\t</ul>\n</ul>\n";
    // BBcode items start with [*], note lines stand on their own lines without indentation, and
    // sub-items go in a nested [LIST].
    QTest::newRow("BBcode") << ExportFormat::BBcode << false
                            << "Errands\n[LIST]\n[*] [X] Paint hall\nBlue\nTwo coats\n[LIST]\n"
                               "[*] [ ] Buy rollers\n[/LIST]\n[/LIST]\n";
    QTest::newRow("BBcode, hiding") << ExportFormat::BBcode << true
                                    << "Errands\n[LIST]\n[LIST]\n[*] [ ] Buy rollers\n[/LIST]\n[/LIST]\n";
}

void ExportTest::workedExample()
{
    QFETCH(ExportFormat, format);
    QFETCH(bool, hide);
    QFETCH(QString, expected);
    QCOMPARE(output::ExportText(*Errands(), hide, format), expected);
}

void ExportTest::edgeCases_data()
{
    // edgeCases builds each note from this name; "empty" matches no branch and leaves the note
    // with no items.
    QTest::addColumn<QString>("tree");  // built below by name
    QTest::addColumn<bool>("hide");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("bbcode");

    // An empty note still gets the title line and the list's opening and closing lines.
    QTest::newRow("empty note") << "empty" << false << "T\n"
                                << "T\n<ul>\n</ul>\n"
                                << "T\n[LIST]\n[/LIST]\n";
    QTest::newRow("all completed, hidden") << "all completed" << true << "T\n"
                                           << "T\n<ul>\n</ul>\n"
                                           << "T\n[LIST]\n[/LIST]\n";
    QTest::newRow("open item over completed ones, hidden") << "open over completed" << true << "T\n[ ] Open\n"
                                                           << "T\n<ul>\n\t<li>[ ] Open</li>\n</ul>\n"
                                                           << "T\n[LIST]\n[*] [ ] Open\n[/LIST]\n";
    QTest::newRow("empty title and name") << "empty names" << false << "\n[ ] \n"
                                          << "\n<ul>\n\t<li>[ ] </li>\n</ul>\n"
                                          << "\n[LIST]\n[*] [ ] \n[/LIST]\n";
    // Plain text splits only on \n and keeps each \r, which gives the lines "x\r" and "y\rz". HTML
    // and BBcode break at \r\n, \r and \n alike.
    QTest::newRow("CR LF and CR in a note") << "odd line ends" << false << "T\n[ ] A\n\tx\r\n\ty\rz\n"
                                            << "T\n<ul>\n\t<li>[ ] A<br>x<br>y<br>z</li>\n</ul>\n"
                                            << "T\n[LIST]\n[*] [ ] A\nx\ny\nz\n[/LIST]\n";
    // The fifth argument false leaves A collapsed; export still includes B.
    QTest::newRow("collapsed item with its sub-items")
        << "collapsed" << false << "T\n[ ] A\n\t[ ] B\n"
        << "T\n<ul>\n\t<li>[ ] A</li>\n\t<ul>\n\t\t<li>[ ] B</li>\n\t</ul>\n</ul>\n"
        << "T\n[LIST]\n[*] [ ] A\n[LIST]\n[*] [ ] B\n[/LIST]\n[/LIST]\n";
}

void ExportTest::edgeCases()
{
    QFETCH(QString, tree);
    QFETCH(bool, hide);
    auto note = NewTree();
    note->TheTitle = QStringLiteral("T");
    if (tree == QLatin1String("all completed")) {
        ToDoNodeClass* a = Add(*note, nullptr, QStringLiteral("A"), true);
        Add(*note, a, QStringLiteral("A1"), true);
        Add(*note, nullptr, QStringLiteral("B"), true);
    } else if (tree == QLatin1String("open over completed")) {
        ToDoNodeClass* open = Add(*note, nullptr, QStringLiteral("Open"));
        Add(*note, open, QStringLiteral("Done"), true);
    } else if (tree == QLatin1String("empty names")) {
        note->TheTitle.clear();
        Add(*note, nullptr, QString());
    } else if (tree == QLatin1String("odd line ends")) {
        Add(*note, nullptr, QStringLiteral("A"), false, false, QStringLiteral("x\r\ny\rz"));
    } else if (tree == QLatin1String("collapsed")) {
        ToDoNodeClass* a = Add(*note, nullptr, QStringLiteral("A"), false, false);
        Add(*note, a, QStringLiteral("B"));
    }
    QTEST(output::ExportText(*note, hide, ExportFormat::PlainText), "plain");
    QTEST(output::ExportText(*note, hide, ExportFormat::HTML), "html");
    QTEST(output::ExportText(*note, hide, ExportFormat::BBcode), "bbcode");
}

void ExportTest::htmlReadsBackAsTheNote()
{
    // QTextDocument decodes the entities, so the plain text matching the note shows that <, >, &
    // and quotes were escaped exactly once and non-ASCII text survived.
    QTextDocument page;
    page.setHtml(output::ExportText(*Fixture(), false, ExportFormat::HTML));
    const QString shown = page.toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("Weekend <Plans> & \"Errands\"")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("[X] Tape <edges> & corners")));
    QVERIFY(shown.contains(QStringLiteral("Milk & eggs")));
    QVERIFY(shown.contains(QStringLiteral("Ünïcödé ✓ 😀")));
    QVERIFY(!shown.contains(QStringLiteral("&amp;")));
}

void ExportTest::nodeBlocks()
{
    auto tree = Errands();
    const ToDoNodeClass& paint = *tree->TheList.front();
    // Depth 2 indents the item by two tabs and its note and child by three.
    QCOMPARE(ExportModule::NodeToString(paint, 2, false),
             QStringLiteral("\t\t[X] Paint hall\n\t\t\tBlue\n\t\t\tTwo coats\n\t\t\t[ ] Buy rollers\n"));
    // With hide true the completed item is left out, but its open child is still written, wrapped
    // in a ul at depth 1.
    QCOMPARE(ExportModule::NodeToHTML(paint, 1, true),
             QStringLiteral("\t<ul>\n\t\t<li>[ ] Buy rollers</li>\n\t</ul>\n"));
    // BBcode ignores depth; nesting comes only from [LIST].
    QCOMPARE(ExportModule::NodeToBBcode(paint, 5, false),
             QStringLiteral("[*] [X] Paint hall\nBlue\nTwo coats\n[LIST]\n[*] [ ] Buy rollers\n[/LIST]\n"));
    QCOMPARE(ExportModule::TabIndent(0), QString());
    // Zero and negative depths give no tabs.
    QCOMPARE(ExportModule::TabIndent(-3), QString());
    QCOMPARE(ExportModule::TabIndent(3), QStringLiteral("\t\t\t"));
    // Very deep levels are capped at kMaxExportIndent tabs.
    QCOMPARE(ExportModule::TabIndent(100000).size(), output::kMaxExportIndent);
}

void ExportTest::saveAsks_data()
{
    // The format is an int here because the switch chooses which Save function to call.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("asked");
    QTest::newRow("plain text") << 0 << "Errands"
                                << "save: Save as a Plain Text File [Errands.txt]";
    QTest::newRow("HTML") << 1 << "Errands"
                          << "save: Save as a HTML Plain Text File [Errands.html]";
    QTest::newRow("BBcode") << 2 << "Errands"
                            << "save: Save as a BBcode Plain Text File [Errands.txt]";
    // A slash in the title becomes "-" in the suggested name, and an empty title becomes
    // "Untitled".
    QTest::newRow("title with a slash") << 0 << "A/B"
                                        << "save: Save as a Plain Text File [A-B.txt]";
    QTest::newRow("empty title") << 1 << ""
                                 << "save: Save as a HTML Plain Text File [Untitled.html]";
}

void ExportTest::saveAsks()
{
    QFETCH(int, format);
    QFETCH(QString, title);
    qptest::ScopedScriptedDialogs dialogs;
    auto tree = Errands();
    tree->TheTitle = title;
    switch (format) {
    case 0: ExportModule::SaveAsPlainText(*tree, false); break;
    case 1: ExportModule::SaveAsHTML(*tree, false); break;
    default: ExportModule::SaveAsBBcode(*tree, false); break;
    }
    // QList::value gives an empty string if nothing was asked.
    QTEST(dialogs->asked.value(0), "asked");
    // The save dialog starts in the Documents folder.
    QCOMPARE(dialogs->lastStartFolder, platform::SpecialFolder::Documents());
}

void ExportTest::cancelWritesNothing()
{
    qptest::ScopedScriptedDialogs dialogs;
    // No file is the answer of a cancelled save dialog.
    dialogs->fileAnswers.enqueue(std::nullopt);
    QVERIFY(!output::ExportNote(*Errands(), false, ExportFormat::HTML));
    QCOMPARE(dialogs->asked.size(), 1);
    // A cancel writes nothing and reports nothing.
    QVERIFY(dialogs->messages.isEmpty());
}

void ExportTest::failedWriteIsReportedAndKeepsTheOldFile()
{
    qptest::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    // A file where the folder should be: nothing can be written there, not even by root.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old content");
    file.close();
    // The path runs through a regular file, so the export cannot be created there.
    dialogs->fileAnswers.enqueue(platform::FolderItem(blocker + QStringLiteral("/Errands.txt")));
    QVERIFY(!output::ExportNote(*Errands(), false, ExportFormat::PlainText));
    // A single message is shown, and it names the file.
    QCOMPARE(dialogs->messages.size(), 1);
    QVERIFY2(dialogs->messages.front().contains(QStringLiteral("Errands.txt")),
             qPrintable(dialogs->messages.front()));
    QCOMPARE(ReadBytes(blocker), QByteArray("old content"));

    // Where permissions stop the write, the file being replaced stays as it was.
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    // The folder becomes read and search only.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    QFile probe(dir.filePath(QStringLiteral("probe")));
    // Some accounts ignore folder permissions. If the probe file can be created, the second export
    // is skipped.
    const bool permissionsHold = !probe.open(QIODevice::WriteOnly);
    probe.remove();
    if (permissionsHold) {
        dialogs->fileAnswers.enqueue(platform::FolderItem(path));
        QVERIFY(!output::ExportNote(*Errands(), false, ExportFormat::PlainText));
        QCOMPARE(dialogs->messages.size(), 2);
    }
    // Write permission is restored so that the temporary folder can be cleaned up.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // In either case the old file keeps its bytes.
    QCOMPARE(ReadBytes(path), QByteArray("old content"));
}

void ExportTest::exportLeavesTheNoteAlone()
{
    auto tree = Fixture();
    QString before;
    // Records each node's depth, Index, name and expanded state before any export runs.
    tree->ForEachNode([&](const ToDoNodeClass* n, int depth) {
        before +=
            QStringLiteral("%1:%2:%3:%4;").arg(depth).arg(n->Index).arg(n->ThisItem->Name).arg(n->Expanded);
    });
    // All three formats, each with and without hiding.
    for (ExportFormat format : {ExportFormat::PlainText, ExportFormat::HTML, ExportFormat::BBcode})
        for (bool hide : {false, true})
            output::ExportText(*tree, hide, format);
    QString after;
    tree->ForEachNode([&](const ToDoNodeClass* n, int depth) {
        after +=
            QStringLiteral("%1:%2:%3:%4;").arg(depth).arg(n->Index).arg(n->ThisItem->Name).arg(n->Expanded);
    });
    QCOMPARE(after, before);
}

void ExportTest::deepNoteExportsWithoutRecursion_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("plain text") << ExportFormat::PlainText;
    QTest::newRow("HTML") << ExportFormat::HTML;
    QTest::newRow("BBcode") << ExportFormat::BBcode;
}

void ExportTest::deepNoteExportsWithoutRecursion()
{
    QFETCH(ExportFormat, format);
    // Each of the 100,000 items is the only child of the one before it.
    constexpr int depth = 100000;
    auto tree = NewTree();
    ToDoNodeClass* parent = nullptr;
    for (int i = 0; i < depth; ++i)
        parent = Add(*tree, parent, QStringLiteral("L%1").arg(i), false, false, {}, i);
    const QString text = output::ExportText(*tree, false, format);
    // The text ends with \n, so splitting leaves an empty last element.
    const QStringList lines = text.split(u'\n');
    // Each level's line, its list's opening and closing lines, the title and
    // the final line ending.
    const int wrappers = format == ExportFormat::PlainText ? 0 : 2 * depth;
    // For plain text that is 1 + 100,000 + 0 + 1 = 100,002 lines.
    QCOMPARE(lines.size(), 1 + depth + wrappers + 1);
    QVERIFY(lines.last().isEmpty());
    // Indentation grows to its bound and stays there.
    if (format == ExportFormat::PlainText) {
        // lines[0] is the title. L0 has no indentation and L50 has 50 tabs.
        QCOMPARE(lines[1], QStringLiteral("[ ] L0"));
        QCOMPARE(lines[51], QString(50, u'\t') + QStringLiteral("[ ] L50"));
        // lines[depth] holds the deepest item, L99999, and its indentation is capped at
        // kMaxExportIndent.
        QCOMPARE(lines[depth],
                 QString(output::kMaxExportIndent, u'\t') + QStringLiteral("[ ] L%1").arg(depth - 1));
    }
}

QP_TEST_MAIN(ExportTest)
#include "tst_export.moc"
