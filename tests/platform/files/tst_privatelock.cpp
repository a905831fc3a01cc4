// The locks of the user's own: one held is refused to every other taker
// until it is let go, waited for no longer than asked; their files stay,
// and are never more than a few thousand of each kind, however many keys
// take them.

#include "TestEnvironment.h"
#include "platform/files/PrivateLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

class TestPrivateLock : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    /// A folder of each test's own.
    QString path() const { return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())); }
    std::optional<PrivateLocks> locks() const
    {
        QString why;
        if (!QDir().mkpath(path()) ||
            !QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qFatal("the test's folder cannot be made");
        const std::optional<PrivateFolder> folder = PrivateFolder::open(path(), false, &why);
        if (!folder)
            qFatal("the test's folder is not private: %s", qPrintable(why));
        return PrivateLocks::in(*folder);
    }
    QStringList lockFiles() const
    {
        return QDir(path() + "/quillpads-locks").entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void aHeldLockIsRefusedUntilLetGo()
    {
        const std::optional<PrivateLocks> folder = locks();
        QVERIFY(folder);
        PrivateLocks::Outcome outcome = PrivateLocks::Outcome::None;
        std::optional<PrivateLock> held = folder->take("turn a", 0ms, outcome);
        QCOMPARE(outcome, PrivateLocks::Outcome::Taken);
        QCOMPARE(lockFiles(), QStringList {PrivateLocks::fileNameOf("turn a")});

        QElapsedTimer waited;
        waited.start();
        QVERIFY(!folder->take("turn a", 300ms, outcome));
        QCOMPARE(outcome, PrivateLocks::Outcome::Held);
        QVERIFY2(waited.elapsed() >= 300 && waited.elapsed() < 3000,
                 qPrintable(QString::number(waited.elapsed())));
        // Another key is another lock.
        QVERIFY(folder->take("turn b", 0ms, outcome));
        QCOMPARE(outcome, PrivateLocks::Outcome::Taken);

        held.reset();
        QVERIFY(folder->take("turn a", 0ms, outcome));
        QCOMPARE(outcome, PrivateLocks::Outcome::Taken);
        QStringList both {PrivateLocks::fileNameOf("turn a"), PrivateLocks::fileNameOf("turn b")};
        both.sort();
        QCOMPARE(lockFiles(), both);
    }

    // However many keys, each kind has a few thousand files at most, named
    // after the kind.
    void aKindHasFewFiles()
    {
        QSet<QByteArray> turns;
        QSet<QByteArray> names;
        for (int i = 0; i < 100000; ++i) {
            const QByteArray what = QByteArray::number(i);
            turns.insert(PrivateLocks::fileNameOf("turn " + what));
            names.insert(PrivateLocks::fileNameOf("temporary " + what));
        }
        QCOMPARE(turns.size(), 4096);
        QCOMPARE(names.size(), 4096);
        QVERIFY(turns.values().first().startsWith("turn-"));
        QVERIFY(names.values().first().startsWith("temporary-"));
        QVERIFY(!turns.intersects(names));
    }

    // A lock file made while the umask takes all of the user's bits (0277,
    // 0777) is taken again by the next taker, who is stopped by its
    // permissions: an ordinary user.
    void aLockFileMadeUnderAnyUmaskIsTakenAgain()
    {
        QVERIFY(QDir().mkpath(path()));
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 &&
                (::chmod(QFile::encodeName(m_dir.path()).constData(), 0711) != 0 ||
                 ::chown(QFile::encodeName(path()).constData(), 65534, 65534) != 0 || ::setgid(65534) != 0 ||
                 ::setuid(65534) != 0))
                ::_exit(2);
            const std::optional<PrivateLocks> folder = locks();
            for (const mode_t mask : {0277, 0777}) {
                const QByteArray key = "turn " + QByteArray::number(mask);
                ::umask(mask);
                PrivateLocks::Outcome outcome = PrivateLocks::Outcome::None;
                if (!folder || !folder->take(key, 0ms, outcome))
                    ::_exit(3);
                ::umask(022);
                if (!folder->take(key, 0ms, outcome) || outcome != PrivateLocks::Outcome::Taken)
                    ::_exit(4);
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // One waiting while the holder lets go takes the lock; a third then
    // finds it held.
    void aWaiterTakesTheLockItsHolderLetsGo()
    {
        const std::optional<PrivateLocks> folder = locks();
        QVERIFY(folder);
        PrivateLocks::Outcome outcome = PrivateLocks::Outcome::None;
        std::optional<PrivateLock> held = folder->take("turn", 0ms, outcome);
        QVERIFY(held);
        std::atomic<bool> taken = false;
        std::atomic<bool> letGo = false;
        std::thread waiter([&] {
            PrivateLocks::Outcome waited = PrivateLocks::Outcome::None;
            std::optional<PrivateLock> lock = folder->take("turn", 10s, waited);
            taken = waited == PrivateLocks::Outcome::Taken;
            while (!letGo)
                std::this_thread::sleep_for(1ms);
        });
        std::this_thread::sleep_for(50ms);
        QVERIFY(!taken);
        held.reset();
        QTRY_VERIFY(taken.load());
        QVERIFY(!folder->take("turn", 0ms, outcome));
        QCOMPARE(outcome, PrivateLocks::Outcome::Held);
        letGo = true;
        waiter.join();
        QCOMPARE(lockFiles(), QStringList {PrivateLocks::fileNameOf("turn")});
    }

    // Two processes at once, each taking and letting go one lock over and
    // over: never both hold it.
    void neverTwoHoldersAtOnce()
    {
        const std::optional<PrivateLocks> folder = locks();
        QVERIFY(folder);
        std::atomic<int> holders = 0;
        std::atomic<int> most = 0;
        std::atomic<int> takes = 0;
        const auto work = [&] {
            for (int i = 0; i < 2000; ++i) {
                PrivateLocks::Outcome outcome = PrivateLocks::Outcome::None;
                const std::optional<PrivateLock> lock = folder->take("turn", 10s, outcome);
                if (!lock)
                    continue;
                ++takes;
                const int now = ++holders;
                most = std::max(most.load(), now);
                --holders;
            }
        };
        std::thread a(work);
        std::thread b(work);
        a.join();
        b.join();
        QCOMPARE(takes.load(), 4000);
        QCOMPARE(most.load(), 1);
        QCOMPARE(lockFiles(), QStringList {PrivateLocks::fileNameOf("turn")});
    }
};

QP_TEST_MAIN(TestPrivateLock)
#include "tst_privatelock.moc"
