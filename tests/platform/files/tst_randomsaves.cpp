// A randomised run of the atomic writer under many shapes at once. Each
// round picks, from one seed, a disk, one to three copies of the program
// saving one note over and over (each with its own user, environment, way to
// the note, note size and umask for each save, one of them perhaps killed on
// the way), whether the note is there first, what killed writes, the user and
// other users left at the note's temporary names, locks other programs and
// users hold, and readers reading the note all the while. Once the copies
// have ended, the next save of each user is made, and what every save must
// keep, whatever the shape, is checked: no save replaced unseen by another
// copy of its user, no failure but another program's change (and those the
// shape calls for), no read of a part of a save, nothing left behind but
// what the round put there to stay, the note's permissions, owner and
// attributes kept, the locks' folders closed to others and bounded, and a
// FAT or exFAT disk whole.
//
// The seed comes from the clock unless QP_SAVE_SEED gives it; it is printed
// at the start and in every failure, with the round, so that a finding can
// be replayed: QP_SAVE_SEED=<seed> QP_SAVE_ROUND=<round> ./tst_randomsaves
// runs that round alone, as each round's shape follows from the seed and its
// number. QP_SAVE_SECONDS (70 by default) and QP_SAVE_ROUNDS (no limit by
// default, and then no limit of time either unless QP_SAVE_SECONDS is given)
// bound the run.

#include "randomsaves/Round.h"
#include "randomsaves/RoundPlan.h"

#include "FileAttributes.h"
#include "SystemCalls.h"
#include "TestDisks.h"
#include "TestEnvironment.h"
#include "TestUsers.h"
#include "WriterTests.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <limits>
#include <optional>

#include <unistd.h>

using namespace platform;
using namespace randomsaves;

class TestRandomSaves : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    PlanGround m_ground;    ///< what the rounds are planned from
    QStringList m_skipped;  ///< the shapes that cannot be had here, and why
    QMap<QString, int> m_tally;

public:
    /// A run of more than a few minutes (QP_SAVE_SECONDS) is not stopped
    /// by Qt Test's watchdog of a test function, where it is not told
    /// otherwise (QTEST_FUNCTION_TIMEOUT): it is read once the test has
    /// started.
    TestRandomSaves()
    {
        bool given = false;
        const int seconds = qEnvironmentVariableIntValue("QP_SAVE_SECONDS", &given);
        if (given && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(seconds) + 600) * 1000));
    }

private slots:
    void initTestCase();
    void randomRounds();
};

void TestRandomSaves::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(qptest::runtimeFolders().isValid());  // made before any child takes a user's ids
    QVERIFY(qptest::setMode(FolderItem(m_dir.path()), 0755));
    bool seedGiven = false;
    m_ground.seed = qEnvironmentVariable("QP_SAVE_SEED").toULongLong(&seedGiven, 0);
    if (!seedGiven)
        m_ground.seed = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000003ULL ^ quint64(::getpid());
    m_ground.root = ::geteuid() == 0;
    m_ground.filtered = qptest::withRefusedCalls({}, [] {});
    m_ground.disks << "unnamed files";
    if (m_ground.filtered)
        m_ground.disks << "named files";
    else
        m_skipped << "named files, kills at a system call: the system takes no filter of system calls";
    for (const char* disk : {"a bindfs view", "a FAT disk", "an exFAT disk"}) {
        const QString folder = m_dir.path() + "/probe";
        QDir().mkpath(folder);
        QString problem;
        {
            const qptest::Disk on = qptest::diskOf(disk, folder);
            if (on.mount && !on.mount->mounted())
                problem = on.mount->problem();
        }
        removeAll(folder);
        if (problem.isEmpty())
            m_ground.disks << disk;
        else
            m_skipped << QString("%1: %2").arg(disk, problem);
    }
    if (!m_ground.root)
        m_skipped << "other users (a team, a reader, a stranger): only the superuser can take their ids";
    qInfo("random saves: seed %llu (replay: QP_SAVE_SEED=%llu ./tst_randomsaves)", m_ground.seed,
          m_ground.seed);
    for (const QString& skipped : std::as_const(m_skipped))
        qInfo("skipped: %s", qPrintable(skipped));
}

void TestRandomSaves::randomRounds()
{
    bool roundGiven = false;
    const int only = qEnvironmentVariable("QP_SAVE_ROUND").toInt(&roundGiven);
    bool roundsGiven = false;
    int rounds = qEnvironmentVariable("QP_SAVE_ROUNDS").toInt(&roundsGiven);
    bool secondsGiven = false;
    int seconds = qEnvironmentVariable("QP_SAVE_SECONDS").toInt(&secondsGiven);
    if (!roundsGiven)
        rounds = std::numeric_limits<int>::max();
    if (!secondsGiven)
        seconds = roundsGiven ? std::numeric_limits<int>::max() / 1000 : 70;
    if (roundGiven)
        rounds = 1;
    QElapsedTimer elapsed;
    elapsed.start();
    int run = 0;
    int skipped = 0;
    for (int i = 0; i < rounds && elapsed.elapsed() < qint64(seconds) * 1000; ++i) {
        const int number = roundGiven ? only : i;
        const RoundPlan plan = planRound(m_ground, number);
        QStringList problems;
        QString told;
        {
            Round round(plan, m_dir.path() + QString("/round-%1").arg(number));
            if (const std::optional<QString> problem = round.setUp()) {
                qInfo("round %d skipped: %s: %s", number, qPrintable(plan.disk), qPrintable(*problem));
                ++skipped;
                continue;
            }
            round.run();
            problems = round.check();
            if (!problems.isEmpty())
                told = round.copiesTold();
            for (auto item = round.tally().cbegin(); item != round.tally().cend(); ++item)
                m_tally[item.key()] += item.value();
        }
        ++run;
        ++m_tally["disk: " + plan.disk];
        ++m_tally[QString("%1 copies").arg(plan.copies.size())];
        if (plan.team)
            ++m_tally["a team's note"];
        if (!plan.noteThere)
            ++m_tally["note gone"];
        if (!plan.planted.isEmpty())
            ++m_tally["something planted"];
        if (plan.pulled)
            ++m_tally["a stick pulled"];
        if (plan.freshLocks)
            ++m_tally["the folders of locks made anew"];
        if (plan.otherCase)
            ++m_tally["the note opened in other letters"];
        if (!problems.isEmpty()) {
            QFAIL(qPrintable(
                QString("seed %1 round %2 (replay: QP_SAVE_SEED=%1 QP_SAVE_ROUND=%2 ./tst_randomsaves):\n"
                        "%3\nshape:\n%4\n%5")
                    .arg(m_ground.seed)
                    .arg(number)
                    .arg(problems.join(u'\n'), plan.shown(), told)));
        }
        if (qEnvironmentVariableIsSet("QP_SAVE_VERBOSE"))
            qInfo("round %d:\n%s", number, qPrintable(plan.shown()));
    }
    const double minutes = double(elapsed.elapsed()) / 60000.0;
    qInfo("seed %llu: %d rounds in %.1f s (%.0f a minute), %d skipped", m_ground.seed, run, minutes * 60,
          minutes > 0 ? run / minutes : 0.0, skipped);
    for (auto item = m_tally.cbegin(); item != m_tally.cend(); ++item)
        qInfo("  %s: %d", qPrintable(item.key()), item.value());
    QVERIFY(run > 0);
}

QP_TEST_MAIN(TestRandomSaves)
#include "tst_randomsaves.moc"
