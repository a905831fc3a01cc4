// The locks of the user's own: one held is refused to every other taker, in
// this process or another, until it is let go, waited for no longer than
// asked; their files stay, and are never more than a few thousand of each
// kind, however many keys take them; a folder of them made or found under
// any umask is taken again; a folder that cannot hold a lock is passed over
// for the next, and where none can, taking one says why.

#include "TestDisks.h"
#include "TestEnvironment.h"
#include "TwoProcesses.h"
#include "platform/files/UserLocks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

/// Runs `work` in a child process as an ordinary user (nobody) where the
/// test runs as the superuser, whom no permission stops, after giving that
/// user `folder`, within the test's folder `top` (the folders between let the
/// user pass); its exit code, or -1 where it did not end of itself. `work`
/// returns the exit code.
int asOrdinaryUser(const QString& top, const QString& folder, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            for (QString above = QFileInfo(folder).path(); above.startsWith(top);
                 above = QFileInfo(above).path())
                if (::chmod(QFile::encodeName(above).constData(), 0711) != 0)
                    ::_exit(100);
            if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0 || ::setgid(65534) != 0 ||
                ::setuid(65534) != 0)
                ::_exit(101);
        }
        ::_exit(work());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QString modeOf(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("none");
    return QString::number(info.st_mode & 07777, 8);
}

}  // namespace

class TestUserLocks : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    /// A folder of each test's own.
    QString path() const { return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())); }
    /// The locks in the test's folder.
    UserLocks locks() const
    {
        if (!QDir().mkpath(path()) ||
            !QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qFatal("the test's folder cannot be made");
        return UserLocks::in({path()});
    }
    QStringList lockFiles(const QString& folder = {}) const
    {
        return QDir((folder.isEmpty() ? path() : folder) + "/quillpads-locks")
            .entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void aHeldLockIsRefusedUntilLetGo()
    {
        const UserLocks folder = locks();
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        std::optional<HeldLock> held = folder.take("turn a", 0ms, outcome);
        QCOMPARE(outcome, UserLocks::Outcome::Taken);
        QCOMPARE(lockFiles(), QStringList {UserLocks::fileNameOf("turn a")});

        QElapsedTimer waited;
        waited.start();
        QVERIFY(!folder.take("turn a", 300ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::Held);
        QVERIFY2(waited.elapsed() >= 300 && waited.elapsed() < 3000,
                 qPrintable(QString::number(waited.elapsed())));
        // Another key is another lock.
        QVERIFY(folder.take("turn b", 0ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::Taken);

        held.reset();
        QVERIFY(folder.take("turn a", 0ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::Taken);
        QStringList both {UserLocks::fileNameOf("turn a"), UserLocks::fileNameOf("turn b")};
        both.sort();
        QCOMPARE(lockFiles(), both);
    }

    // A note's name in other letters is the same file on a disk that
    // ignores letter case, and one folder seen through two disks (a FUSE
    // view and the folder beneath it) keeps its inode number: each takes the
    // one turn.
    void aTurnIsTheFolderAndTheNameInAnyLetterCase()
    {
        const UserLocks folder = locks();
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        const std::optional<HeldLock> held =
            folder.take(UserLocks::turnKey(42, "Groceries.qpxml"), 0ms, outcome);
        QVERIFY(held);
        QVERIFY(!folder.take(UserLocks::turnKey(42, "groceries.QPXML"), 0ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::Held);
        QVERIFY(!folder.take(UserLocks::turnKey(42, "Groceries.qpxml"), 0ms, outcome));
        QVERIFY(folder.take(UserLocks::turnKey(43, "Groceries.qpxml"), 0ms, outcome));
        QVERIFY(folder.take(UserLocks::temporaryNameKey(42, "Groceries.qpxml"), 0ms, outcome));
    }

    // However many keys take locks, the folder holds a few thousand files at
    // most of each kind, named after the kind: the files of earlier keys are
    // taken again.
    void aKindHasFewFiles()
    {
        const UserLocks folder = locks();
        for (int i = 0; i < 20000; ++i) {
            const QByteArray what = QByteArray::number(i);
            for (const QByteArray kind : {QByteArray("turn "), QByteArray("temporary ")}) {
                UserLocks::Outcome outcome = UserLocks::Outcome::None;
                QVERIFY(folder.take(kind + what, 0ms, outcome));
            }
        }
        const QStringList files = lockFiles();
        const qsizetype turns = files.filter(QRegularExpression("^turn-[0-9a-f]{3}\\.lock$")).size();
        const qsizetype names = files.filter(QRegularExpression("^temporary-[0-9a-f]{3}\\.lock$")).size();
        QCOMPARE(turns + names, files.size());
        QVERIFY2(turns > 3000 && turns <= 4096, qPrintable(QString::number(turns)));
        QVERIFY2(names > 3000 && names <= 4096, qPrintable(QString::number(names)));
    }

    // A lock file made while the umask takes all of the user's bits (0277,
    // 0777) is taken again by the next taker, who is stopped by its
    // permissions: an ordinary user.
    void aLockFileMadeUnderAnyUmaskIsTakenAgain()
    {
        QVERIFY(QDir().mkpath(path()));
        const QString folder = path();
        QCOMPARE(asOrdinaryUser(m_dir.path(), folder,
                                [&] {
                                    const UserLocks taker = UserLocks::in({folder});
                                    for (const mode_t mask : {0277, 0777}) {
                                        const QByteArray key = "turn " + QByteArray::number(mask);
                                        ::umask(mask);
                                        UserLocks::Outcome outcome = UserLocks::Outcome::None;
                                        if (!taker.take(key, 0ms, outcome))
                                            return 3;
                                        ::umask(022);
                                        if (!UserLocks::in({folder}).take(key, 0ms, outcome))
                                            return 4;
                                    }
                                    return 0;
                                }),
                 0);
    }

    // The folder of the locks, and the folder it is made in, made under a
    // umask that takes the user's own bits, are the user's to use all the
    // same; so are such folders an earlier run left: each is given back the
    // user's own permissions, and nothing else.
    void aFolderMadeUnderAnyUmaskIsTakenAgain_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("leftMode");  // of folders an earlier run left; 0: none
        QTest::newRow("made under 0277") << 0277 << 0;
        QTest::newRow("made under 0377") << 0377 << 0;
        QTest::newRow("made under 0177") << 0177 << 0;
        QTest::newRow("left without the user's write") << 022 << 0500;
        QTest::newRow("left without the user's search") << 022 << 0600;
        QTest::newRow("left open to the group's reading") << 022 << 0540;
    }
    void aFolderMadeUnderAnyUmaskIsTakenAgain()
    {
        QFETCH(int, mask);
        QFETCH(int, leftMode);
        // The user's folder, in which the private folder and its locks'
        // folder are made (or were left).
        const QString base =
            path() + u'/' + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
        const QString folder = base + "/private";
        const QString lockFolder = folder + "/quillpads-locks";
        QVERIFY(QDir().mkpath(base));
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0700) == 0);
        if (leftMode != 0) {
            QVERIFY(QDir().mkpath(lockFolder));
            for (const QString& left : {lockFolder, folder}) {
                QVERIFY(::chmod(QFile::encodeName(left).constData(), mode_t(leftMode)) == 0);
                if (::geteuid() == 0)
                    QVERIFY(::chown(QFile::encodeName(left).constData(), 65534, 65534) == 0);
            }
        }
        QCOMPARE(asOrdinaryUser(m_dir.path(), base,
                                [&] {
                                    ::umask(mode_t(mask));
                                    UserLocks::Outcome outcome = UserLocks::Outcome::None;
                                    const std::optional<HeldLock> held =
                                        UserLocks::in({folder}).take("turn a", 0ms, outcome);
                                    if (!held)
                                        return 10 + int(outcome);
                                    ::umask(022);
                                    // Another copy, later, under another umask.
                                    return UserLocks::in({folder}).take("turn b", 0ms, outcome) ? 0 : 20;
                                }),
                 0);
        const QString expected = QString::number(0700 | (leftMode & 0040), 8);
        QCOMPARE(modeOf(folder), expected);
        QCOMPARE(modeOf(lockFolder), expected);
    }

    // The folder and its locks' folder, both there already (as at every
    // take but the first), are checked as one made now is: where either is
    // not the user's alone, or the locks' folder is a link (even to a
    // private folder of the user's), no lock is taken there, and taking
    // one says why.
    void aFolderFoundThereIsCheckedAsOneMade_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("folderTheirs");
        QTest::addColumn<int>("locksMode");
        QTest::addColumn<bool>("locksTheirs");
        QTest::addColumn<bool>("locksLink");
        QTest::addColumn<QString>("why");  // empty: the lock is taken
        QTest::newRow("both private") << 0700 << false << 0700 << false << false << QString();
        QTest::newRow("the folder open to others")
            << 0777 << false << 0700 << false << false << "can be written by other users (mode 0777)";
        QTest::newRow("the folder open to its group")
            << 0770 << false << 0700 << false << false << "can be written by other users (mode 0770)";
        QTest::newRow("the folder another user's")
            << 0700 << true << 0700 << false << false << "belongs to another user";
        QTest::newRow("the locks' folder open to others")
            << 0700 << false << 0777 << false << false << "can be written by other users (mode 0777)";
        QTest::newRow("the locks' folder another user's")
            << 0700 << false << 0700 << true << false << "belongs to another user";
        QTest::newRow("the locks' folder a link")
            << 0700 << false << 0700 << false << true << "is a symbolic link";
    }
    void aFolderFoundThereIsCheckedAsOneMade()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, folderTheirs);
        QFETCH(int, locksMode);
        QFETCH(bool, locksTheirs);
        QFETCH(bool, locksLink);
        QFETCH(QString, why);
        if ((folderTheirs || locksTheirs) && ::geteuid() != 0)
            QSKIP("only the superuser may give a folder to another user");
        const QString folder =
            path() + u'/' + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
        const QString lockFolder = folder + "/quillpads-locks";
        const QString elsewhere = folder + "/elsewhere";
        QVERIFY(QDir().mkpath(locksLink ? elsewhere : lockFolder));
        if (locksLink)
            QVERIFY(::symlink("elsewhere", QFile::encodeName(lockFolder).constData()) == 0);
        const QByteArray locksReal = QFile::encodeName(locksLink ? elsewhere : lockFolder);
        QVERIFY(::chmod(locksReal.constData(), mode_t(locksMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        if (locksTheirs)
            QVERIFY(::chown(locksReal.constData(), 65534, 65534) == 0);
        if (folderTheirs)
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);

        const UserLocks folders = UserLocks::in({folder});
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        const std::optional<HeldLock> held = folders.take("turn a", 0ms, outcome);
        if (why.isEmpty()) {
            QCOMPARE(outcome, UserLocks::Outcome::Taken);
            QCOMPARE(lockFiles(folder), QStringList {UserLocks::fileNameOf("turn a")});
            return;
        }
        QVERIFY(!held);
        QCOMPARE(outcome, UserLocks::Outcome::None);
        QVERIFY2(folders.noneBecause().join(' ').contains(why), qPrintable(folders.noneBecause().join(' ')));
        QVERIFY(QDir(QString::fromLocal8Bit(locksReal)).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Nothing about either folder was changed.
        QCOMPARE(modeOf(folder), QString::number(folderMode, 8));
        QCOMPARE(modeOf(QString::fromLocal8Bit(locksReal)), QString::number(locksMode, 8));
    }

    // One waiting while the holder lets go takes the lock; a third then
    // finds it held.
    void aWaiterTakesTheLockItsHolderLetsGo()
    {
        const UserLocks folder = locks();
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        std::optional<HeldLock> held = folder.take("turn", 0ms, outcome);
        QVERIFY(held);
        std::atomic<bool> taken = false;
        std::atomic<bool> letGo = false;
        std::thread waiter([&] {
            UserLocks::Outcome waited = UserLocks::Outcome::None;
            std::optional<HeldLock> lock = folder.take("turn", 10s, waited);
            taken = waited == UserLocks::Outcome::Taken;
            while (!letGo)
                std::this_thread::sleep_for(1ms);
        });
        std::this_thread::sleep_for(50ms);
        QVERIFY(!taken);
        held.reset();
        QTRY_VERIFY(taken.load());
        QVERIFY(!folder.take("turn", 0ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::Held);
        letGo = true;
        waiter.join();
        QCOMPARE(lockFiles(), QStringList {UserLocks::fileNameOf("turn")});
    }

    // Two processes at once, each with its own look-up of the folder, taking
    // and letting go one lock over and over: never both hold it.
    void neverTwoHoldersAtOnce()
    {
        (void)locks();
        const QString folder = path();
        // Shared by the two processes.
        auto* const counts =
            static_cast<std::atomic<int>*>(::mmap(nullptr, 3 * sizeof(std::atomic<int>),
                                                  PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        QVERIFY(counts != MAP_FAILED);
        std::atomic<int>& holders = counts[0];
        std::atomic<int>& most = counts[1];
        std::atomic<int>& takes = counts[2];
        holders = most = takes = 0;
        qptest::inTwoProcessesAtOnce([&](char) {
            const UserLocks taker = UserLocks::in({folder});
            for (int i = 0; i < 2000; ++i) {
                UserLocks::Outcome outcome = UserLocks::Outcome::None;
                const std::optional<HeldLock> lock = taker.take("turn", 10s, outcome);
                if (!lock)
                    continue;
                ++takes;
                const int now = ++holders;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) { }
                std::this_thread::yield();
                --holders;
            }
            return QByteArray();
        });
        QCOMPARE(takes.load(), 4000);
        QCOMPARE(most.load(), 1);
        ::munmap(counts, 3 * sizeof(std::atomic<int>));
        QCOMPARE(lockFiles(), QStringList {UserLocks::fileNameOf("turn")});
    }

    // A folder reached through a symbolic link of another user in a folder
    // that others may write to (such as /tmp) is never used, even where the
    // folder it leads to is the user's own and private: the link could lead
    // anywhere. A link of the user's own on the way is followed.
    void aFolderReachedThroughAnotherUsersLinkIsPassedOver()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser may make a link of another user");
        const QString shared = path() + "/shared";
        const QString own = path() + "/own";
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(own + "/private"));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        QVERIFY(::chmod(QFile::encodeName(own + "/private").constData(), 0700) == 0);
        const QByteArray theirs = QFile::encodeName(shared + "/theirs");
        const QByteArray mine = QFile::encodeName(shared + "/mine");
        QVERIFY(::symlink(QFile::encodeName(own).constData(), theirs.constData()) == 0);
        QVERIFY(::lchown(theirs.constData(), 65534, 65534) == 0);
        QVERIFY(::symlink(QFile::encodeName(own).constData(), mine.constData()) == 0);

        const UserLocks throughTheirs = UserLocks::in({shared + "/theirs/private"});
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        QVERIFY(!throughTheirs.take("turn a", 0ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::None);
        QVERIFY2(throughTheirs.noneBecause().join(' ').contains("is reached through " + shared +
                                                                "/theirs, a symbolic link of another user"),
                 qPrintable(throughTheirs.noneBecause().join(' ')));
        QVERIFY(lockFiles(own + "/private").isEmpty());

        QVERIFY(UserLocks::in({shared + "/mine/private"}).take("turn a", 0ms, outcome));
        QCOMPARE(lockFiles(own + "/private"), QStringList {UserLocks::fileNameOf("turn a")});
    }

    // A folder that is not the user's alone, or that cannot hold another
    // lock file (a full disk), is passed over for the next; one that holds
    // the lock file already takes the lock there. Where no folder takes
    // one, taking it says why of each.
    void aFolderThatCannotHoldALockIsPassedOver()
    {
        const QString full = path() + "/full";
        const QString next = path() + "/next";
        QVERIFY(QDir().mkpath(full) && QDir().mkpath(next));
        QVERIFY(::chmod(QFile::encodeName(next).constData(), 0700) == 0);
        const qptest::MemoryDisk disk(QStringLiteral("tmpfs"), full, "size=64k,nr_inodes=3,mode=0700");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.problem()));
        // Its root, the locks' folder and one lock file fill its inodes.
        const UserLocks folders = UserLocks::in({full, next});
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        const std::optional<HeldLock> first = folders.take("turn a", 0ms, outcome);
        QCOMPARE(outcome, UserLocks::Outcome::Taken);
        QCOMPARE(lockFiles(full), QStringList {UserLocks::fileNameOf("turn a")});
        // A second key has no room left there: the next folder takes it.
        QVERIFY(UserLocks::in({full, next}).take("turn b", 0ms, outcome));
        QCOMPARE(lockFiles(next), QStringList {UserLocks::fileNameOf("turn b")});
        // The first key is still taken where its file is.
        QVERIFY(!UserLocks::in({full, next}).take("turn a", 0ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::Held);

        // Others may write the next folder: no folder takes the lock.
        QVERIFY(::chmod(QFile::encodeName(next).constData(), 0777) == 0);
        const UserLocks none = UserLocks::in({full, next});
        QVERIFY(!none.take("turn b", 0ms, outcome));
        QCOMPARE(outcome, UserLocks::Outcome::None);
        QCOMPARE(none.noneBecause().size(), 2);
        QVERIFY2(none.noneBecause().first().contains("No space left on device"),
                 qPrintable(none.noneBecause().join(" | ")));
        QVERIFY2(none.noneBecause().last().contains("can be written by other users (mode 0777)"),
                 qPrintable(none.noneBecause().join(" | ")));
    }
};

QP_TEST_MAIN(TestUserLocks)
#include "tst_userlocks.moc"
