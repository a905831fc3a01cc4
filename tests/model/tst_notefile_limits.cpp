// Note files at the edges of size: very deep notes, very long texts and
// deeply nested malformed input must neither crash nor overflow the stack.

#include "NoteTrees.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/NoteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace XMLmodule;

namespace {

constexpr int kDeep = 100000;

/// A chain of `depth` nodes, each the only child of the one before.
std::shared_ptr<ToDoListClass> chain(int depth)
{
    auto tree = notetrees::NewTree();
    ToDoNodeClass* parent = nullptr;
    // Each pass adds the new node under the previous one. Even levels are completed and every
    // level is expanded, with note "n" and index i, which aVeryDeepNoteRoundTrips then checks one
    // by one.
    for (int i = 0; i < depth; ++i)
        parent = notetrees::Add(*tree, parent, QStringLiteral("level %1").arg(i), i % 2 == 0, true,
                                QStringLiteral("n"), i);
    return tree;
}

// Gives the largest depth ForEachNode reports; a chain of n nodes gives n, and an empty tree gives
// 0.
int depthOf(const ToDoListClass& tree)
{
    int deepest = 0;
    tree.ForEachNode([&](const ToDoNodeClass*, int depth) { deepest = std::max(deepest, depth); });
    return deepest;
}

}  // namespace

// Tests note files at extreme depth, breadth and size, plus files too large or malformed to open,
// through NoteFileBytes, ReadNoteDocument and ReadNoteFile.
class TestNoteFileLimits : public QObject {
    Q_OBJECT
private slots:
    // Writes a 100000-level chain, compares it with the document-building path, reads it back, and
    // checks every node's depth, index, name and flags.
    void aVeryDeepNoteRoundTrips()
    {
        auto tree = chain(kDeep);
        // With a bound of 900 bytes per level, the limit for 100000 levels is 90,000,000 bytes,
        // which indentation growing with depth would soon pass.
        const QByteArray bytes = NoteFileBytes(*tree, {.WindowType = "NormalWindow"});
        // Indentation stops growing, so the file grows linearly with the depth.
        QVERIFY2(bytes.size() < qsizetype(kDeep) * 900, qPrintable(QString::number(bytes.size())));
        {
            // The same note as one whole document gives the same bytes.
            pugi::xml_document doc;
            // BuildNoteDocument fills an in-memory pugixml document, and DocumentBytes serialises
            // it for the comparison.
            BuildNoteDocument(*tree, {.WindowType = "NormalWindow"}, doc);
            QVERIFY(DocumentBytes(doc) == bytes);
        }

        // An empty optional means the read failed.
        const std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
        QVERIFY(content);
        QCOMPARE(depthOf(*content->tree), kDeep);
        // In a chain the pre-order walk meets the levels top down, so the node at position
        // expected has index expected and depth expected + 1.
        qint32 expected = 0;
        bool inOrder = true;
        content->tree->ForEachNode([&](const ToDoNodeClass* node, int depth) {
            inOrder = inOrder && node->Index == expected && depth == expected + 1 &&
                node->ThisItem->Completed == (expected % 2 == 0) && node->Expanded &&
                node->ThisItem->Name == QStringLiteral("level %1").arg(expected);
            ++expected;
        });
        QVERIFY(inOrder);
        // This also shows that the walk visited exactly kDeep nodes.
        QCOMPARE(expected, kDeep);
    }

    void aVeryDeepFileWithoutIndentationIsRead()
    {
        QByteArray bytes = "<QuillpadData><WindowType>ColorWindow</WindowType><QuillpadList>";
        for (int i = 0; i < kDeep; ++i)
            bytes += "<ToDoItem><Name>x</Name>";
        for (int i = 0; i < kDeep; ++i)
            bytes += "</ToDoItem>";
        bytes += "</QuillpadList></QuillpadData>";
        const std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
        QVERIFY(content);
        QCOMPARE(depthOf(*content->tree), kDeep);
        // No item carries an index, yet the highest index read is kDeep - 1, one less than the
        // number of items.
        QCOMPARE(content->tree->HighestIndex(), kDeep - 1);
    }

    void aVeryDeepMalformedFileShowsTheParseFailure()
    {
        QByteArray bytes = "<QuillpadData><WindowType>ColorWindow</WindowType><QuillpadList>";
        for (int i = 0; i < kDeep; ++i)
            bytes += "<ToDoItem>";
        const platform::FolderItem file(QDir::homePath() + "/deep.qpxml");
        // writeAllAtomically gives a false value on success, so the negation checks that the file
        // was written.
        QVERIFY(!file.writeAllAtomically(bytes));
        qptest::ScopedScriptedDialogs dialogs;
        const NoteFileRead read = ReadNoteFile(file);
        QVERIFY(!read.content);
        QCOMPARE(read.refused->why, Refusal::NotWellFormed);
        // The message names the file by its file name.
        QVERIFY(RefusedFilesMessage({*read.refused}).contains("File: deep.qpxml"));
        QCOMPARE(dialogs->asked, QStringList());
        // The refused file is still on disk with its bytes unchanged.
        QCOMPARE(*file.readAll(qptest::kReadLimit), bytes);
    }

    void aTenMegabyteNameRoundTrips()
    {
        auto tree = notetrees::NewTree();
        // A text of 10 × 1024 × 1024 = 10,485,760 characters.
        QString name(10 * 1024 * 1024, u'n');
        // A '<' at the start and an '&' at the end must be escaped when written, so the round trip
        // checks escaping at both ends of the long text.
        name[0] = u'<';
        name[name.size() - 1] = u'&';
        // The same text is used for both the name and the note of a single top-level item.
        notetrees::Add(*tree, nullptr, name, false, false, name);
        const QByteArray bytes = NoteFileBytes(*tree, {.WindowType = "ColorWindow", .NoteTitle = name});
        const std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
        QVERIFY(content);
        QCOMPARE(content->tree->TheList.at(0)->ThisItem->Name, name);
        QCOMPARE(content->tree->TheList.at(0)->ThisItem->Note, name);
        QCOMPARE(content->state.NoteTitle, name);
    }

    // A file far larger than any note (a disk image or a log given a note's
    // name) is refused from its size, before anything is read or allocated,
    // and left as it is. The files are sparse: no disk is used.
    void aFileFarLargerThanAnyNoteIsRefusedFromItsSize_data()
    {
        // Each row gives a file size and the text the refusal message shows for it.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("shown");
        // The limit is 268,435,456 bytes (256 MiB); just over it, the size is shown as an exact
        // byte count with thousands separators.
        QTest::newRow("one byte over the limit") << kMaxNoteFileBytes + 1 << "268,435,457 bytes";
        QTest::newRow("3 GiB") << (qint64(3) << 30) << "3 GiB";
        // 3 GiB plus 200 MiB is 3272 MiB, and 3272 / 1024 = 3.195, shown rounded to one decimal as
        // "3.2 GiB"; an exact 3 GiB shows no decimal.
        QTest::newRow("a little over 3 GiB") << (qint64(3) << 30) + (qint64(200) << 20) << "3.2 GiB";
        QTest::newRow("100 GiB") << (qint64(100) << 30) << "100 GiB";
    }
    void aFileFarLargerThanAnyNoteIsRefusedFromItsSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, shown);
        // A file name with a space, so the message can be checked to show the path as it is.
        const platform::FolderItem file(QDir::homePath() + "/disk image.qpxml");
        {
            // Resizing an empty file to the size makes it sparse, so the test needs no real disk
            // space. The block closes the file before it is read.
            QFile out(file.absolutePath());
            QVERIFY(out.open(QIODevice::WriteOnly) && out.resize(size));
        }
        qptest::ScopedScriptedDialogs dialogs;
        const NoteFileRead read = ReadNoteFile(file);
        QVERIFY(!read.content);
        QCOMPARE(read.refused->why, Refusal::TooLarge);
        // The refusal records the size found on disk.
        QCOMPARE(read.refused->size, size);
        const QString reason =
            "It is too large to be a note. Its size is " + shown + "; a note file can be at most 256 MiB.";
        // For one refusal, the message is a header, a blank line, the reason, another blank line
        // and the full path.
        QCOMPARE(RefusedFilesMessage({*read.refused}),
                 "The note could not be opened.\n\n" + reason + "\n\n" + file.absolutePath());
        // gone.qpxml is never created, so its read is refused as missing.
        const platform::FolderItem gone(QDir::homePath() + "/gone.qpxml");
        // For several refusals, the header gives the count, and each file gets one "path: reason"
        // line below a blank line.
        QCOMPARE(RefusedFilesMessage({*read.refused, *ReadNoteFile(gone).refused}),
                 "2 notes could not be opened.\n\n" + file.absolutePath() + ": " + reason + "\n" +
                     gone.absolutePath() + ": The file does not exist.");
        // The repair of control characters does not read it either.
        RepairInvalidXML(file);
        // Neither the read nor the repair asked the user anything.
        QCOMPARE(dialogs->asked, QStringList());
        // The oversized file is left at its full size.
        QCOMPARE(QFileInfo(file.absolutePath()).size(), size);
    }

    // However many files are refused, what names them holds the first ten
    // and a count of them all.
    void refusedFilesKeepTheFirstTenAndACount()
    {
        // Collects 100000 missing-file refusals to check that what is kept stays bounded.
        RefusedFiles refused;
        for (int i = 0; i < 100000; ++i)
            refused.add({platform::FolderItem(QStringLiteral("/gone/%1.qpxml").arg(i)),
                         Refusal::Missing,
                         std::nullopt,
                         {}});
        // count() keeps the full total even though only kMaxNamedFiles entries are named.
        QCOMPARE(refused.count(), 100000);
        QCOMPARE(refused.named().size(), kMaxNamedFiles);
        // The named entries are the first ones added, /gone/0 to /gone/9, so kMaxNamedFiles is ten
        // here.
        QCOMPARE(refused.named().last().file.absolutePath(), QStringLiteral("/gone/9.qpxml"));
        const QStringList lines = RefusedFilesMessage(refused).split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("100000 notes could not be opened."));
        QCOMPARE(lines.at(2), QStringLiteral("/gone/0.qpxml: The file does not exist."));
        // The tail counts the files not named: 100000 − 10 = 99990.
        QCOMPARE(lines.last(), QStringLiteral("And 99990 more."));
    }

    // Writes and reads 50000 top-level siblings.
    void aWideNoteRoundTrips()
    {
        // Many siblings: the reader and the writer keep linear time.
        auto tree = notetrees::NewTree();
        for (int i = 0; i < 50000; ++i)
            notetrees::Add(*tree, nullptr, QString::number(i), false, false, {}, i);
        const std::optional<NoteFileContent> content =
            ReadNoteDocument(NoteFileBytes(*tree, {.WindowType = "MetalWindow"}));
        QVERIFY(content);
        QCOMPARE(content->tree->TheList.size(), std::size_t(50000));
        // The last sibling written is still the last one read, so the order is kept.
        QCOMPARE(content->tree->TheList.back()->ThisItem->Name, QStringLiteral("49999"));
    }
};

// QP_TEST_MAIN supplies the test program's main for this class.
QP_TEST_MAIN(TestNoteFileLimits)
#include "tst_notefile_limits.moc"
