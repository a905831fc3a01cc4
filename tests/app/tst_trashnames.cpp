/*
 * Tests how a note file gets a free name in the trash and is moved there. app::TrashNameFor asks a
 * predicate whether each candidate is taken, first the plain name and then numbered ones.
 * app::MoveNoteFileToTrash moves a real file into platform::TrashFolder() and reports the result
 * in a TrashMove. The trash lives under XDG_DATA_HOME, which init empties before every test so
 * that names taken in one test do not carry over.
 */
#include "TestEnvironment.h"

#include "app/TrashNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using platform::FolderItem;

using qptest::MakeFile;

class TestTrashNames : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Files left by an earlier test would take names and shift the numbers these tests expect.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash")).removeRecursively();
    }

    void aTakenNameIsNumbered_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "Groceries.qpxml" << QStringList {} << "Groceries.qpxml";
        QTest::newRow("taken once") << "Groceries.qpxml" << QStringList {"Groceries.qpxml"}
                                    << "Groceries001.qpxml";
        QTest::newRow("taken twice") << "Groceries.qpxml"
                                     << QStringList {"Groceries.qpxml", "Groceries001.qpxml"}
                                     << "Groceries002.qpxml";
        // The base ends at the first dot and the result always gets ".qpxml". So "Week.1.txt"
        // becomes "Week001.qpxml", not "Week.1001.txt".
        QTest::newRow("the base ends at the first dot")
            << "Week.1.txt" << QStringList {"Week.1.txt"} << "Week001.qpxml";
        // With A001 to A999 all taken, the counter grows to four digits: A1000. The padding is a
        // minimum width, not a cap.
        QTest::newRow("numbers grow past three digits") << "A.qpxml" << [] {
            QStringList all {"A.qpxml"};
            for (int n = 1; n <= 999; ++n)
                all << QStringLiteral("A%1.qpxml").arg(n, 3, 10, QLatin1Char('0'));
            return all;
        }() << "A1000.qpxml";
        QTest::newRow("no extension") << "Notes" << QStringList {"Notes"} << "Notes001.qpxml";
    }

    void aTakenNameIsNumbered()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(app::TrashNameFor(fileName, [&](const QString& name) { return taken.contains(name); }),
                 expected);
    }

    void theSearchForAFreeNameEnds()
    {
        int asked = 0;
        // Every name is taken here. The search stops after kMaxTrashNumbers + 1 questions (the
        // plain name plus each number) and falls back to the plain name.
        const QString name = app::TrashNameFor(QStringLiteral("X.qpxml"), [&](const QString&) {
            ++asked;
            return true;
        });
        QCOMPARE(name, QStringLiteral("X.qpxml"));
        QCOMPARE(asked, app::kMaxTrashNumbers + 1);
    }

    void aNoteArrivesInTheTrashUnderAFreeName()
    {
        const FolderItem trash = platform::TrashFolder();
        // Both Groceries.qpxml and Groceries001.qpxml are taken in the trash, so the note must
        // arrive as Groceries002.qpxml. The old files keep their contents.
        MakeFile(trash.absolutePath(), QStringLiteral("Groceries.qpxml"), "old");
        MakeFile(trash.absolutePath(), QStringLiteral("Groceries001.qpxml"), "older");
        QTemporaryDir notes;
        const FolderItem note = MakeFile(notes.path(), QStringLiteral("Groceries.qpxml"), "mine");

        const platform::TrashMove move = app::MoveNoteFileToTrash(note);
        QVERIFY2(move.moved, qPrintable(move.error));
        QVERIFY(!note.exists());
        QCOMPARE(move.inTrash.name(), QStringLiteral("Groceries002.qpxml"));
        QCOMPARE(move.inTrash.readAll(qptest::kReadLimit).value_or(QByteArray()), QByteArray("mine"));
        QCOMPARE(
            trash.child(QStringLiteral("Groceries.qpxml")).readAll(qptest::kReadLimit).value_or(QByteArray()),
            QByteArray("old"));
    }

    void aFileBesideTheNoteIsNeverReplaced()
    {
        const FolderItem trash = platform::TrashFolder();
        MakeFile(trash.absolutePath(), QStringLiteral("Week.qpxml"));
        QTemporaryDir notes;
        const FolderItem note = MakeFile(notes.path(), QStringLiteral("Week.qpxml"), "mine");
        // The trash holds only Week.qpxml, yet the result is Week002. So a name already used
        // beside the note is skipped too, and the neighbour keeps its contents.
        const FolderItem neighbour = MakeFile(notes.path(), QStringLiteral("Week001.qpxml"), "neighbour");

        const platform::TrashMove move = app::MoveNoteFileToTrash(note);
        QVERIFY2(move.moved, qPrintable(move.error));
        QCOMPARE(move.inTrash.name(), QStringLiteral("Week002.qpxml"));
        QCOMPARE(neighbour.readAll(qptest::kReadLimit).value_or(QByteArray()), QByteArray("neighbour"));
    }

    void aFailedMoveLeavesTheNoteAsItWas()
    {
        const FolderItem trash = platform::TrashFolder();
        MakeFile(trash.absolutePath(), QStringLiteral("Plan.qpxml"));
        QTemporaryDir notes;
        const FolderItem note = MakeFile(notes.path(), QStringLiteral("Plan.qpxml"), "mine");
        // The trash's info folder is a plain file: the move cannot be recorded.
        QDir(trash.parent().child(QStringLiteral("info")).absolutePath()).removeRecursively();
        MakeFile(trash.parent().absolutePath(), QStringLiteral("info"));

        // The move must fail as a whole. The note stays in place with its contents, and no
        // numbered Plan001 copy is left beside it.
        const platform::TrashMove move = app::MoveNoteFileToTrash(note);
        QVERIFY(!move.moved);
        QVERIFY(!move.error.isEmpty());
        QVERIFY(note.exists());
        QCOMPARE(note.readAll(qptest::kReadLimit).value_or(QByteArray()), QByteArray("mine"));
        QVERIFY(!FolderItem(notes.path() + QStringLiteral("/Plan001.qpxml")).exists());
    }
};

QP_TEST_MAIN(TestTrashNames)
#include "tst_trashnames.moc"
