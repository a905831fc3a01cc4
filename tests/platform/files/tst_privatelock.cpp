// The locks of the user's own: one held is refused to every other taker
// until it is let go, waited for no longer than asked; its file goes with
// it, so that none pile up, and one who waited on the file its holder
// removed takes the lock anew, never a lock nobody else sees.

#include "TestEnvironment.h"
#include "platform/files/PrivateLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

class TestPrivateLock : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::optional<PrivateLocks> locks() const
    {
        QString why;
        const std::optional<PrivateFolder> folder = PrivateFolder::open(m_dir.path(), false, &why);
        if (!folder)
            qFatal("the test's folder is not private: %s", qPrintable(why));
        return PrivateLocks::in(*folder);
    }
    QStringList lockFiles() const
    {
        return QDir(m_dir.path() + "/quillpads-locks").entryList(QDir::Files | QDir::Hidden);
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
        QCOMPARE(lockFiles(), QStringList {});
        QVERIFY(folder->take("turn a", 0ms, outcome));
        QCOMPARE(outcome, PrivateLocks::Outcome::Taken);
        QCOMPARE(lockFiles(), QStringList {});
    }

    // One waiting while the holder lets go (and removes the lock's file)
    // takes the lock; a third then finds it held, by the file at its name.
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
        QCOMPARE(lockFiles(), QStringList {});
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
        QCOMPARE(lockFiles(), QStringList {});
    }
};

QP_TEST_MAIN(TestPrivateLock)
#include "tst_privatelock.moc"
