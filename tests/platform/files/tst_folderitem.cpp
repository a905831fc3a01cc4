/*
 * Qt test cases for FolderItem and SpecialFolder: where the special folders lie, atomic writes
 * that replace a file whole or leave the old one when they fail, reads that refuse anything but
 * plain files and anything over a size limit, the mapping of system errors to read problems,
 * stored references, identity comparison, children, renaming and the trash. Most cases work under
 * SpecialFolder::Home and read XDG_CONFIG_HOME and XDG_DATA_HOME, so the test environment must
 * point those at scratch folders. Two concepts check at compile time that every read takes a size
 * limit.
 */
#include "TestEnvironment.h"
#include "platform/files/FolderItem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

/// Whether an item's content can be read without a size limit.
template <typename Item>
concept ReadsWithoutALimit = requires(const Item& item)
{
    // Satisfied as soon as either a read() or a readAll() with no argument compiles;
    // everyReadStatesItsSizeLimit expects FolderItem to offer neither.
    item.read();
}
|| requires(const Item& item)
{
    item.readAll();
};

/// Whether it can be read with one.
template <typename Item>
concept ReadsWithALimit = requires(const Item& item, qint64 largest)
{
    // Both overloads must compile with a qint64 limit for the concept to hold.
    item.read(largest);
    item.readAll(largest);
};

}  // namespace

// Each private slot runs as one test case; a slot ending in _data adds the rows that QFETCH then
// reads in the slot of the same name, one run per row.
class TestFolderItem : public QObject {
    Q_OBJECT
private slots:
    void specialFoldersFollowXdg()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // If XDG_CONFIG_HOME is unset, config is empty and the expected path becomes "/Quillpads",
        // so the test depends on the environment setting it.
        QCOMPARE(SpecialFolder::Preferences().absolutePath(), config + QStringLiteral("/Quillpads"));
        QCOMPARE(SpecialFolder::Home().absolutePath(), QDir::homePath());
        QVERIFY(SpecialFolder::Documents().isFolder());
    }

    void atomicWriteReplacesWholeFile()
    {
        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("note.txt"));
        // writeAllAtomically gives an empty optional on success and a message on failure. The long
        // first version matters: a write over it in place without truncating would leave its tail
        // after "second".
        QVERIFY(!file.writeAllAtomically("first version, longer").has_value());
        QVERIFY(!file.writeAllAtomically("second").has_value());
        // value() throws std::bad_optional_access if the read fails, which ends the case as a
        // failure.
        QCOMPARE(file.readAll(qptest::kReadLimit).value(), QByteArray("second"));
    }

    // Only plain files (and links to them) are read: a pipe would never end.
    void onlyPlainFilesAreRead()
    {
        const FolderItem home = SpecialFolder::Home();
        const FolderItem file = home.child(QStringLiteral("plain.txt"));
        QVERIFY(!file.writeAllAtomically("text").has_value());
        QVERIFY(
            QFile::link(file.absolutePath(), home.child(QStringLiteral("plain-link.txt")).absolutePath()));
        QCOMPARE(home.child(QStringLiteral("plain-link.txt")).readAll(qptest::kReadLimit).value(),
                 QByteArray("text"));
        const FolderItem pipe = home.child(QStringLiteral("plain-pipe"));
        // A named pipe with no writer: a read that opened it normally would block, so readAll must
        // return nothing instead.
        QCOMPARE(::mkfifo(pipe.absolutePath().toUtf8().constData(), 0600), 0);
        QVERIFY(!pipe.readAll(qptest::kReadLimit).has_value());
        // The folder itself and a missing name are refused the same way as the pipe.
        QVERIFY(!home.readAll(qptest::kReadLimit).has_value());
        QVERIFY(!home.child(QStringLiteral("none.txt")).readAll(qptest::kReadLimit).has_value());
    }

    // What stands in the way of reading an item, learnt without reading it
    // (and without waiting on a pipe or a device).
    void readProblemsAreNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("problem");  // -1: none
        QTest::newRow("plain file") << "plain.txt" << -1;
        QTest::newRow("link to a plain file") << "link.txt" << -1;
        QTest::newRow("missing") << "none.txt" << int(ReadProblem::Missing);
        // A path that goes on below a plain file is expected to count as missing, not as a problem
        // of its own.
        QTest::newRow("below a file") << "plain.txt/inner" << int(ReadProblem::Missing);
        // "dangling" links to gone.txt, which is never created.
        QTest::newRow("link to nothing") << "dangling" << int(ReadProblem::Missing);
        QTest::newRow("folder") << "folder" << int(ReadProblem::Folder);
        QTest::newRow("pipe") << "pipe" << int(ReadProblem::NotAFile);
        // Names that start with '/' are used as they stand (see the FolderItem built below), so
        // this row reads the system's null device.
        QTest::newRow("device") << "/dev/null" << int(ReadProblem::NotAFile);
        // loop-a and loop-b link to each other, so following them never reaches a file.
        QTest::newRow("link loop") << "loop-a" << int(ReadProblem::LinkLoop);
        QTest::newRow("no permission") << "secret.txt" << int(ReadProblem::NoPermission);
    }
    void readProblemsAreNamed()
    {
        QFETCH(QString, name);
        QFETCH(int, problem);
        // The name home stands for the "problems" folder under Home, which each row wipes and
        // rebuilds.
        const FolderItem home = SpecialFolder::Home().child(QStringLiteral("problems"));
        // Each case starts afresh: the file that the case before closed to
        // everyone is read-only, and a write refuses it but for the superuser.
        QVERIFY(QDir(home.absolutePath()).removeRecursively());
        QVERIFY(home.createFolder());
        const QString at = home.absolutePath() + u'/';
        QVERIFY(!home.child("plain.txt").writeAllAtomically("text").has_value());
        // The results of these link calls are not checked; a link may be made to a target that
        // does not exist.
        QFile::link(at + "plain.txt", at + "link.txt");
        QFile::link(at + "gone.txt", at + "dangling");
        QFile::link(at + "loop-b", at + "loop-a");
        QFile::link(at + "loop-a", at + "loop-b");
        QVERIFY(home.child("folder").createFolder());
        ::mkfifo(QFile::encodeName(at + "pipe").constData(), 0600);
        QVERIFY(!home.child("secret.txt").writeAllAtomically("text").has_value());
        // An empty permission set leaves the file with no read, write or execute bit for anyone.
        QVERIFY(QFile::setPermissions(at + "secret.txt", QFileDevice::Permissions()));
        // Only the secret.txt row is skipped for the superuser; the other rows still run.
        if (name == "secret.txt" && ::geteuid() == 0)
            QSKIP("the superuser may read every file");

        const FolderItem item(name.startsWith(u'/') ? name : at + name);
        const FileContent content = item.read(qptest::kReadLimit);
        // The problem is compared as an int so that "no problem" can be -1, matching the column.
        QCOMPARE(content.problem ? int(*content.problem) : -1, problem);
        // On any problem no bytes are given, not even part of the file.
        QCOMPARE(content.bytes, problem < 0 ? QByteArray("text") : QByteArray());
    }

    // A read with a size limit refuses a larger file from the size it has at
    // opening: nothing is allocated for it (the 100 GiB file is sparse), and
    // the size is told for the message.
    void aFileLargerThanTheLimitIsRefusedFromItsSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("largest");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << qint64(4) << qint64(4) << true;
        QTest::newRow("one byte over it") << qint64(5) << qint64(4) << false;
        // The test shows the refusal is for a size greater than the limit: 4 with limit 4 is read,
        // 5 is not, and 0 with limit 0 is read.
        QTest::newRow("empty, with no room") << qint64(0) << qint64(0) << true;
        // A 100 GiB file (107374182400 bytes) against a 256 MiB limit (268435456 bytes): read must
        // refuse it before allocating anything.
        QTest::newRow("100 GiB") << (qint64(100) << 30) << (qint64(256) << 20) << false;
    }
    void aFileLargerThanTheLimitIsRefusedFromItsSize()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, largest);
        QFETCH(bool, read);
        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("sized.bin"));
        {
            QFile out(file.absolutePath());
            // Resizing a new file extends it with zero bytes without writing them, which keeps the
            // large row sparse.
            QVERIFY(out.open(QIODevice::WriteOnly) && out.resize(size));
        }
        const FileContent content = file.read(largest);
        // The size is given even when the read is refused, so a message can name it.
        QCOMPARE(content.size, size);
        QCOMPARE(content.problem, read ? std::nullopt : std::optional<ReadProblem>(ReadProblem::TooLarge));
        // A file read within the limit is all zero bytes, as resize filled it.
        QCOMPARE(content.bytes, read ? QByteArray(size, '\0') : QByteArray());
        // readAll must agree with read on whether the file is taken.
        QCOMPARE(file.readAll(largest).has_value(), read);
    }

    // Every reader says how large a file it takes: a read without a size
    // limit cannot be written.
    void everyReadStatesItsSizeLimit()
    {
        // The concept is evaluated at compile time; adding a read without a limit to FolderItem
        // makes this check fail.
        QVERIFY(!ReadsWithoutALimit<FolderItem>);
        QVERIFY(ReadsWithALimit<FolderItem>);
    }

    // A pipe put in the file's place between the look at it and the read is
    // refused, never waited on (a read that waited would hold the program
    // until some other program wrote to the pipe).
    void aPipeSwappedInIsNeverWaitedOn()
    {
        const FolderItem folder = SpecialFolder::Home().child(QStringLiteral("swapped"));
        QVERIFY(folder.createFolder());
        const FolderItem file = folder.child(QStringLiteral("note.txt"));
        const QByteArray path = QFile::encodeName(file.absolutePath());
        const QByteArray other = QFile::encodeName(folder.child(QStringLiteral("pipe")).absolutePath());
        QVERIFY(!file.writeAllAtomically("text").has_value());
        QCOMPARE(::mkfifo(other.constData(), 0600), 0);
        // The first exchange also checks that the file system supports RENAME_EXCHANGE; after it
        // note.txt names the pipe and the swapper thread keeps trading the two names.
        if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE) != 0)
            QSKIP("this file system cannot exchange two names");

        std::atomic<bool> stop {false};
        // Zero means idle, so the loop below stores at least 1 to keep a read started at 0 ms from
        // looking idle.
        std::atomic<qint64> readingSince {0};  // ms of the monotonic clock, 0: not reading
        QElapsedTimer clock;
        clock.start();
        // Exchanges the file and the pipe, again and again.
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
        });
        // Lets a read that waits on the pipe go on, by writing to it.
        std::thread rescuer([&] {
            while (!stop) {
                const qint64 since = readingSince;
                // After 500 ms of one read the rescuer opens both names for writing without
                // blocking; a reader stuck opening the pipe is then released and sees end of data.
                if (since && clock.elapsed() - since > 500) {
                    for (const QByteArray& name : {path, other}) {
                        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0)
                            ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // At least 3000 reads, and on until one has found the file: on a busy
        // machine a whole run of them may see the pipe, or the names swapped
        // between the check and the opening.
        int waited = 0, read = 0, refused = 0;
        // At least 3000 reads; past that, on while none has read the file and under 60 s have
        // gone; the first read that waited stops the loop.
        for (int i = 0; (i < 3000 || (read == 0 && clock.elapsed() < 60000)) && waited == 0; ++i) {
            readingSince = std::max<qint64>(1, clock.elapsed());
            const qint64 start = clock.elapsed();
            const std::optional<QByteArray> bytes = file.readAll(qptest::kReadLimit);
            readingSince = 0;
            // A read taking over 400 ms counts as waited; since the rescuer only acts after 500
            // ms, a read it freed always counts.
            if (clock.elapsed() - start > 400)
                ++waited;
            else if (bytes)
                read += *bytes == "text" ? 1 : 0;
            else
                ++refused;
        }
        // The threads are stopped and joined before any check, because a check that fails returns,
        // and destroying a joinable std::thread calls std::terminate.
        stop = true;
        swapper.join();
        rescuer.join();
        QCOMPARE(waited, 0);
        QVERIFY(read > 0);
    }

    // The bytes a file holds when it is opened, not what it goes on to give:
    // a file that another program keeps appending to, or one that gives more
    // than its size says (the kernel's files say 0), is read as far as that.
    void onlyTheSizeAtOpeningIsRead()
    {
        const FolderItem status(QStringLiteral("/proc/self/status"));
        QFile probe(status.absolutePath());
        // Runs only where /proc/self/status reports size 0 yet gives bytes when read.
        if (!probe.open(QIODevice::ReadOnly) || probe.size() != 0 || probe.readAll().isEmpty())
            QSKIP("no kernel file of size 0 that gives bytes");
        // The read succeeds but gives an empty array, the size seen at opening, not the bytes the
        // file goes on to give.
        QCOMPARE(status.readAll(qptest::kReadLimit), std::optional<QByteArray>(QByteArray()));
    }

    void readProblemsOfSystemErrors()
    {
        QCOMPARE(FolderItem::readProblemOf(ENOENT), ReadProblem::Missing);
        QCOMPARE(FolderItem::readProblemOf(EACCES), ReadProblem::NoPermission);
        QCOMPARE(FolderItem::readProblemOf(ELOOP), ReadProblem::LinkLoop);
        // An error with no problem of its own, such as EIO, falls to Unreadable.
        QCOMPARE(FolderItem::readProblemOf(EIO), ReadProblem::Unreadable);
    }

    void failedWriteKeepsOldFile()
    {
        const FolderItem folder = SpecialFolder::Home().child(QStringLiteral("locked"));
        QVERIFY(folder.createFolder());
        const FolderItem file = folder.child(QStringLiteral("keep.txt"));
        QVERIFY(!file.writeAllAtomically("precious").has_value());
        // With read and execute only, nothing can be created or renamed in the folder, so the
        // atomic write cannot put its new file in place.
        QFile::setPermissions(folder.absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto failure = file.writeAllAtomically("overwritten");
        // Permissions are restored before any check or skip returns, so the folder stays writable
        // for the cases after this one.
        QFile::setPermissions(folder.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!failure)
            QSKIP("running with permissions that ignore a read-only folder (root)");
        // A failure carries a message that is not empty.
        QVERIFY(!failure->isEmpty());
        QCOMPARE(file.readAll(qptest::kReadLimit).value(), QByteArray("precious"));
    }

    void aWritePastTheFileSizeLimitFailsAndKeepsTheOldFile()
    {
        // Past the limit the kernel cuts the write short (the signal it also
        // sends is ignored, as the program does at start-up).
        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("limited.txt"));
        QVERIFY(!file.writeAllAtomically("old").has_value());
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // The soft limit is cut to 4096 bytes, well under the 100000 written next; the hard limit
        // stays as it was so the old limit can be restored.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        const auto failure = file.writeAllAtomically(QByteArray(100000, 'x'));
        // Restored at once, before the checks, which may return early.
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(failure.has_value());
        QVERIFY(!failure->isEmpty());
        QCOMPARE(file.readAll(qptest::kReadLimit).value(), QByteArray("old"));
        // Hidden files are listed too, so a temporary file left over by the failed write would
        // show next to limited.txt.
        QCOMPARE(
            QDir(SpecialFolder::Home().absolutePath()).entryList({"limited*"}, QDir::Files | QDir::Hidden),
            QStringList {"limited.txt"});
    }

    void writeIntoMissingFolderFails()
    {
        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("no/such/folder/x.txt"));
        // The missing folders are not created, so the write fails and no file appears.
        QVERIFY(file.writeAllAtomically("x").has_value());
        QVERIFY(!file.exists());
    }

    void storedReferenceRoundTrip()
    {
        // A name with non-ASCII letters, a blank and an ampersand must come back unchanged through
        // the stored reference.
        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("Grüße & more.qpxml"));
        QVERIFY(!file.writeAllAtomically("x").has_value());
        const FolderItem back = FolderItem::fromStoredReference(file.storedReference());
        QVERIFY(back.sameItem(file));
        QCOMPARE(back.name(), QStringLiteral("Grüße & more.qpxml"));
        // An empty reference gives a null item.
        QVERIFY(FolderItem::fromStoredReference(QByteArray()).isNull());
    }

    void storedReferencesGiveBackExactlyTheirPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Notes";
        // Blanks, tabs and line breaks in a name are kept as they are, not trimmed, on the way
        // through a stored reference.
        QTest::newRow("trailing blank") << "Notes ";
        QTest::newRow("leading blank") << " Notes";
        QTest::newRow("trailing line break") << "Notes\n";
        QTest::newRow("tab and line break inside") << "a\tb\r\nc";
    }
    void storedReferencesGiveBackExactlyTheirPath()
    {
        QFETCH(QString, name);
        const FolderItem folder = SpecialFolder::Home().child(name);
        QVERIFY(folder.createFolder());
        const FolderItem back = FolderItem::fromStoredReference(folder.storedReference());
        QCOMPARE(back.absolutePath(), folder.absolutePath());
        QCOMPARE(back.name(), name);
        QVERIFY(back.isFolder());
    }

    void referencesThatAreNotAbsolutePathsResolveToNothing_data()
    {
        QTest::addColumn<QByteArray>("reference");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("relative") << QByteArray("Notes");
        QTest::newRow("dot relative") << QByteArray("./Notes");
        // The current folder is Home with a Notes folder in it, so a reference read as relative
        // would find a real folder; it must still give a null item, and leading whitespace is not
        // stripped to make an absolute path.
        QTest::newRow("blank before the path") << QByteArray(" /tmp");
        QTest::newRow("line break before the path") << QByteArray("\n/tmp");
    }
    void referencesThatAreNotAbsolutePathsResolveToNothing()
    {
        QFETCH(QByteArray, reference);
        QVERIFY(QDir::setCurrent(SpecialFolder::Home().absolutePath()));
        QVERIFY(SpecialFolder::Home().child(QStringLiteral("Notes")).createFolder());
        QVERIFY(FolderItem::fromStoredReference(reference).isNull());
    }

    void referencesCompareCaseSensitivelyAndCanonically()
    {
        const FolderItem home = SpecialFolder::Home();
        const FolderItem a = home.child(QStringLiteral("Case.txt"));
        const FolderItem b = home.child(QStringLiteral("case.txt"));
        QVERIFY(!a.writeAllAtomically("a").has_value());
        QVERIFY(!b.writeAllAtomically("b").has_value());
        // Two files whose names differ only in case are different items.
        QVERIFY(!a.sameItem(b));
        // A path with "." and "sub/.." is the same item, even though no folder named sub exists.
        QVERIFY(a.sameItem(FolderItem(home.absolutePath() + QStringLiteral("/./sub/../Case.txt"))));
        QVERIFY(QFile::link(a.absolutePath(), home.child(QStringLiteral("link.txt")).absolutePath()));
        // A link is the same item as the file it leads to.
        QVERIFY(a.sameItem(home.child(QStringLiteral("link.txt"))));
    }

    void childrenParentAndRename()
    {
        const FolderItem folder = SpecialFolder::Home().child(QStringLiteral("kids"));
        QVERIFY(folder.createFolder());
        QVERIFY(!folder.child(QStringLiteral("b")).writeAllAtomically("").has_value());
        QVERIFY(!folder.child(QStringLiteral("a")).writeAllAtomically("").has_value());
        const auto kids = folder.children();
        QCOMPARE(kids.size(), 2);
        // "b" was written first, yet "a" comes first: children are sorted by name.
        QCOMPARE(kids[0].name(), QStringLiteral("a"));
        QVERIFY(kids[0].parent().sameItem(folder));
        const auto renamed = kids[0].renamed(QStringLiteral("c"));
        QVERIFY(renamed.has_value());
        QVERIFY(renamed->exists());
        // Renaming moves the item: the returned item exists and the old one is gone.
        QVERIFY(!kids[0].exists());
    }

    void trashTakesFilesAndFolders()
    {
        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("old.txt"));
        QVERIFY(!file.writeAllAtomically("old").has_value());
        const FolderItem folder = SpecialFolder::Home().child(QStringLiteral("old folder"));
        QVERIFY(folder.createFolder());
        QVERIFY(file.moveToTrash());
        QVERIFY(folder.moveToTrash());
        QVERIFY(!file.exists());
        QVERIFY(!folder.exists());
        // Trashed items are expected in XDG_DATA_HOME/Trash/files under their own names.
        const QDir trash(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"));
        QVERIFY(trash.exists(QStringLiteral("old.txt")));
        QVERIFY(trash.exists(QStringLiteral("old folder")));
    }

    void noTrashLeavesTheItemInPlace()
    {
        // A file where the trash folder should be: there is no trash to move to.
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
        QDir(trash).removeRecursively();
        // A plain file at the place of the trash folder keeps the trash from being made.
        QFile blocker(trash);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const FolderItem work = SpecialFolder::Home().child(QStringLiteral("work"));
        QVERIFY(work.createFolder());
        const QString previous = QDir::currentPath();
        // The current folder is set to an empty folder so the final check can show that a failed
        // trash left nothing there.
        QDir::setCurrent(work.absolutePath());
        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("stays.txt"));
        QVERIFY(!file.writeAllAtomically("stays").has_value());
        const bool trashed = file.moveToTrash();
        QDir::setCurrent(previous);
        // The blocking file is removed before the checks so the cases after this one get a working
        // trash.
        QFile::remove(trash);
        QVERIFY(!trashed);
        QCOMPARE(file.readAll(qptest::kReadLimit).value(), QByteArray("stays"));
        QVERIFY(work.children().isEmpty());
    }
};

QP_TEST_MAIN(TestFolderItem)
#include "tst_folderitem.moc"
