/*
 * Checks that moveToTrash takes a file into the trash under XDG_DATA_HOME, making the trash
 * folders private on first use, keeps two files of one name apart, reports each failure without
 * touching the file, moves a link rather than what it points to, and accepts the longest name the
 * trash can record. init empties the trash before every test. The failure test changes
 * XDG_DATA_HOME and folder permissions, then puts them back before its checks.
 */
#include "TestEnvironment.h"

#include "platform/files/FolderItem.h"
#include "platform/files/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using platform::FolderItem;

namespace {

// Aborts the whole run with qFatal when the file cannot be opened or is written short, so no check
// ever runs against a half-made file.
FolderItem makeFile(const QString& folder, const QString& name, const QByteArray& content = "note")
{
    const FolderItem file(folder + u'/' + name);
    QFile out(file.absolutePath());
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.absolutePath()));
    return file;
}

// Reads XDG_DATA_HOME on every call, so it follows the qputenv changes made in the failure test.
QString trashRoot()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
}

}  // namespace

class TestTrash : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so the first test sees no trash at all and names trashed by
    // earlier tests cannot clash.
    void init() { QDir(trashRoot()).removeRecursively(); }

    void aFreshAccountGetsItsTrashFolders()
    {
        QTemporaryDir notes;
        const FolderItem file = makeFile(notes.path(), QStringLiteral("Groceries.qpxml"));
        // The trash must be absent here so that moveToTrash is the one that creates it.
        QVERIFY(!QFileInfo::exists(trashRoot()));

        const platform::TrashMove move = platform::moveToTrash(file);
        QVERIFY2(move.moved, qPrintable(move.error));
        QVERIFY(!file.exists());
        QVERIFY(move.inTrash.exists());
        QCOMPARE(move.inTrash.parent(), platform::TrashFolder());
        QCOMPARE(move.inTrash.name(), QStringLiteral("Groceries.qpxml"));
        QCOMPARE(move.inTrash.readAll(qptest::kReadLimit).value_or(QByteArray()), QByteArray("note"));
        // The empty entry checks the trash root itself along with files and info: each must be a
        // folder without group or other read bits.
        for (const char* folder : {"", "/files", "/info"}) {
            const QFileInfo info(trashRoot() + QString::fromLatin1(folder));
            QVERIFY(info.isDir());
            QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
        }
        // The file manager can put it back: the trash knows where it came from.
        QFile info(trashRoot() + QStringLiteral("/info/Groceries.qpxml.trashinfo"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        QVERIFY(info.readAll().contains("Path="));
    }

    void twoFilesOfOneNameBothArrive()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        const platform::TrashMove a =
            platform::moveToTrash(makeFile(first.path(), QStringLiteral("Week.qpxml"), "a"));
        const platform::TrashMove b =
            platform::moveToTrash(makeFile(second.path(), QStringLiteral("Week.qpxml"), "b"));
        QVERIFY(a.moved && b.moved);
        // One name from two folders must land under two trash entries, and the contents show that
        // neither overwrote the other.
        QVERIFY(!(a.inTrash == b.inTrash));
        QCOMPARE(a.inTrash.readAll(qptest::kReadLimit).value_or(QByteArray()), QByteArray("a"));
        QCOMPARE(b.inTrash.readAll(qptest::kReadLimit).value_or(QByteArray()), QByteArray("b"));
    }

    void aMoveThatCannotHappenIsReportedAndLeavesTheFile_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("no such file") << "missing";
        QTest::newRow("the trash cannot be made") << "blocked";
        // The trash could not record these moves: they must fail at once
        // rather than hang the program.
        QTest::newRow("a name too long for the trash's record") << "long name";
        QTest::newRow("the trash's record folder is read-only") << "read-only record";
        QTest::newRow("the file's folder is read-only") << "read-only folder";
    }

    void aMoveThatCannotHappenIsReportedAndLeavesTheFile()
    {
        QFETCH(QString, why);
        QTemporaryDir notes;
        FolderItem file(notes.path() + QStringLiteral("/Gone.qpxml"));
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        // Each row sets up one cause; "missing" keeps the path of a file that is never written.
        if (why == QLatin1String("blocked")) {
            file = makeFile(notes.path(), QStringLiteral("Kept.qpxml"));
            // A plain file where the trash's parent folder should be.
            const FolderItem blocker = makeFile(notes.path(), QStringLiteral("not-a-folder"));
            // With a plain file as the data home, no trash folder can be made beneath it.
            qputenv("XDG_DATA_HOME", blocker.absolutePath().toUtf8());
        } else if (why == QLatin1String("long name")) {
            // 244 letters plus ".qpxml" is 250 characters, so the record name with ".trashinfo"
            // reaches 260, past the 255-byte name limit common on Linux filesystems.
            file = makeFile(notes.path(), QString(244, u'a') + QStringLiteral(".qpxml"));
        } else if (why == QLatin1String("read-only record")) {
            file = makeFile(notes.path(), QStringLiteral("Kept.qpxml"));
            // The trash must exist before its info folder can be made read-only.
            QVERIFY(platform::ensureTrashFolders());
            QFile::setPermissions(trashRoot() + QStringLiteral("/info"),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            // If a write still succeeds, as for the superuser, the read-only case cannot be shown
            // and the row is skipped.
            if (QFile(trashRoot() + QStringLiteral("/info/probe")).open(QIODevice::WriteOnly)) {
                QFile::remove(trashRoot() + QStringLiteral("/info/probe"));
                QSKIP("running with permissions that ignore a read-only folder (root)");
            }
        } else if (why == QLatin1String("read-only folder")) {
            file = makeFile(notes.path(), QStringLiteral("Kept.qpxml"));
            QFile::setPermissions(notes.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (QFile(notes.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly)) {
                QFile::remove(notes.filePath(QStringLiteral("probe")));
                // Write permission is given back before skipping so the temporary folder can still
                // be deleted.
                QFile::setPermissions(
                    notes.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("running with permissions that ignore a read-only folder (root)");
            }
        }
        const platform::TrashMove move = platform::moveToTrash(file);
        // The FolderItem path is tried on the same file, which the first attempt left in place.
        const bool viaFolderItem = file.moveToTrash();
        // Restored before any check, so a failing check cannot leave the environment or
        // permissions changed for later tests and cleanup.
        qputenv("XDG_DATA_HOME", dataHome);
        QFile::setPermissions(trashRoot() + QStringLiteral("/info"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(notes.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!move.moved);
        QVERIFY(!viaFolderItem);
        // The reason is one or more sentences: the message that tells the
        // user goes on after it.
        QVERIFY2(move.error.endsWith(u'.'), qPrintable(move.error));
        QVERIFY(move.inTrash.isNull());
        // In the "missing" row there was never a file to keep.
        if (why != QLatin1String("missing"))
            QVERIFY(file.exists());
    }

    void aLinkGoesToTheTrashAndItsFileStays()
    {
        // A note file kept as a relative link: in the trash the link points
        // nowhere, and the move still counts.
        QTemporaryDir notes;
        const FolderItem target = makeFile(notes.path(), QStringLiteral("Target.qpxml"));
        const FolderItem link(notes.filePath(QStringLiteral("Link.qpxml")));
        // The relative target resolves only inside notes, so the link dangles once it is in the
        // trash.
        QVERIFY(QFile::link(QStringLiteral("Target.qpxml"), link.absolutePath()));
        const platform::TrashMove move = platform::moveToTrash(link);
        QVERIFY2(move.moved, qPrintable(move.error));
        // QFileInfo::exists follows links and is false for a dangling one, so isSymLink is what
        // shows the link itself left and arrived.
        QVERIFY(!QFileInfo(link.absolutePath()).isSymLink());
        QVERIFY(QFileInfo(move.inTrash.absolutePath()).isSymLink());
        QVERIFY(target.exists());
    }

    void theLongestNameTheTrashCanRecordStillGoes()
    {
        QTemporaryDir notes;
        // 234 letters plus ".qpxml" is 240 characters, and 250 with ".trashinfo", still within a
        // 255-byte name.
        const FolderItem file = makeFile(notes.path(), QString(234, u'a') + QStringLiteral(".qpxml"));
        const platform::TrashMove move = platform::moveToTrash(file);
        QVERIFY2(move.moved, qPrintable(move.error));
        QVERIFY(!file.exists());
        QVERIFY(move.inTrash.exists());
    }
};

// Builds the test's main function from the shared test macro.
QP_TEST_MAIN(TestTrash)
#include "tst_trash.moc"
