#include "TestEnvironment.h"

#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::SingleInstance;
using qptest::SavedVariable;

namespace {

const QString kModuleFolder = QStringLiteral(QP_INSTANCE_MODULE_DIR);

// The most paths a running instance takes from one launch.
constexpr int kMaxPaths = 1000000;

/// `count` different absolute paths of `length` characters (at least 25).
QStringList manyPaths(int count, int length)
{
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString path = QStringLiteral("/home/me/Lists/%1 ").arg(i, 7, 10, QChar(u'0'));
        path += QString(std::max<qsizetype>(length - path.size() - 6, 0), u'\u00e9');
        path += QStringLiteral(".qpxml");
        paths.append(path);
    }
    return paths;
}

// The test program started again as a second launch:
//   tst_singleinstance --instance NAME LIFE_MS [--many=COUNT,LENGTH] [ARGUMENTS...]
// It claims the one instance under NAME with the file arguments, after the
// paths manyPaths(COUNT, LENGTH) when asked for. It prints "handed" when
// another instance took them, or "running" when it became the instance (and
// listens, where it can), and one line per request it receives until LIFE_MS
// after that.
int runInstance(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    SingleInstance instance(args.at(2), nullptr, kModuleFolder);
    QStringList paths;
    if (args.size() > 4 && args.at(4).startsWith(QLatin1String("--many="))) {
        const QStringList many = args.takeAt(4).mid(7).split(u',');
        paths = manyPaths(many.at(0).toInt(), many.at(1).toInt());
    }
    paths += SingleInstance::pathsFromArguments(args.mid(4), QDir::currentPath());
    QTextStream out(stdout);
    switch (instance.start(paths)) {
    case SingleInstance::Outcome::HandedOver: out << "handed\n"; return 0;
    case SingleInstance::Outcome::Failed: out << "failed: " << instance.errorString() << '\n'; return 2;
    case SingleInstance::Outcome::Running: break;
    }
    // Requests are reported from the moment it listens, which may be before
    // "running" is printed.
    QObject::connect(&instance, &SingleInstance::openRequested, [&](const QStringList& received) {
        out << "open " << received.join(u'|') << '\n' << Qt::flush;
    });
    QObject::connect(&instance, &SingleInstance::raiseRequested, [&] { out << "raise\n" << Qt::flush; });
    // "running" once later launches can reach it, where they can.
    const QDeadlineTimer listening(5000);
    while (!instance.lockPath().isEmpty() && !instance.isListening() && !listening.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    out << "running\n" << Qt::flush;
    QTimer::singleShot(args.at(3).toInt(), &app, &QCoreApplication::quit);
    return app.exec();
}

std::unique_ptr<QProcess>
launch(const QString& name, int lifeMs, const QStringList& arguments, const QString& workingFolder = {},
       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(QStringList {QStringLiteral("--instance"), name, QString::number(lifeMs)} +
                          arguments);
    process->setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
    process->start();
    return process;
}

QStringList outputLines(QProcess& process)
{
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

/// The environment of a launch without a runtime folder, whose temporary
/// folder is `temporary`.
QProcessEnvironment withoutRuntimeFolder(const QString& temporary)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    return environment;
}

/// What lstat says of `path`: owner, mode, and the names in it when it is a folder.
struct Entry {
    uid_t owner = 0;
    mode_t mode = 0;
    QStringList names;
    bool operator==(const Entry&) const = default;
};

Entry entryAt(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    Entry entry {info.st_uid, info.st_mode, {}};
    if (S_ISDIR(info.st_mode))
        entry.names =
            QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    return entry;
}

char* toString(const Entry& entry)
{
    return QTest::toString(QStringLiteral("owner %1, mode %2, holding %3")
                               .arg(entry.owner)
                               .arg(entry.mode, 0, 8)
                               .arg(entry.names.join(QStringLiteral(", "))));
}

/// Someone else's program in `folder`: holds the lock of the instance
/// `name` and listens on its socket.
class Squatter {
public:
    Squatter(const QString& folder, const QString& name)
    {
        const QString lock = folder + u'/' + name + QStringLiteral(".lock");
        m_lock = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0)
            qFatal("cannot lock %s", qPrintable(lock));
        if (!m_server.listen(folder + u'/' + name + QStringLiteral(".socket")))
            qFatal("cannot listen in %s", qPrintable(folder));
    }
    ~Squatter() { ::close(m_lock); }

    /// Whether anyone has connected.
    bool calledOn() { return m_server.waitForNewConnection(0); }

private:
    int m_lock = -1;
    QLocalServer m_server;
};

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void commandLineArgumentsBecomeAbsolutePaths_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("relative") << QStringList {"Groceries.qpxml"}
                                  << QStringList {"/work/dir/Groceries.qpxml"};
        QTest::newRow("relative with dots")
            << QStringList {"./a/../Week.qpxml"} << QStringList {"/work/dir/Week.qpxml"};
        QTest::newRow("absolute") << QStringList {"/notes/x.qpxml"} << QStringList {"/notes/x.qpxml"};
        QTest::newRow("file URL, escaped blank")
            << QStringList {"file:///notes/My%20List.qpxml"} << QStringList {"/notes/My List.qpxml"};
        QTest::newRow("file URL with localhost")
            << QStringList {"file://localhost/notes/a.qpxml"} << QStringList {"/notes/a.qpxml"};
        QTest::newRow("file URL of another machine is left out")
            << QStringList {"file://elsewhere.example/notes/a.qpxml"} << QStringList {};
        QTest::newRow("other URLs and empty arguments are left out")
            << QStringList {"https://example.org/a.qpxml", "", "b.qpxml"}
            << QStringList {"/work/dir/b.qpxml"};
        QTest::newRow("a name with a colon is a file")
            << QStringList {"10:30 list.qpxml"} << QStringList {"/work/dir/10:30 list.qpxml"};
    }

    void commandLineArgumentsBecomeAbsolutePaths()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, paths);
        QCOMPARE(SingleInstance::pathsFromArguments(arguments, QStringLiteral("/work/dir")), paths);
    }

    void oneInstancePerDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("name");
        QTest::newRow("X display") << ":1"
                                   << ""
                                   << "quillpads-1";
        QTest::newRow("X display and screen") << ":0.1"
                                              << "wayland-0"
                                              << "quillpads-0.1";
        QTest::newRow("remote X display") << "localhost:10.0"
                                          << ""
                                          << "quillpads-localhost_10.0";
        QTest::newRow("Wayland only") << ""
                                      << "wayland-0"
                                      << "quillpads-wayland-0";
        QTest::newRow("no display") << ""
                                    << ""
                                    << "quillpads";
        QTest::newRow("no path tricks") << ":1/../x"
                                        << ""
                                        << "quillpads-1_.._x";
    }

    void oneInstancePerDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, name);
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        const QByteArray oldWayland = qgetenv("WAYLAND_DISPLAY");
        qputenv("DISPLAY", display.toUtf8());
        qputenv("WAYLAND_DISPLAY", wayland.toUtf8());
        const QString actual = SingleInstance::nameForThisDesktop();
        qputenv("DISPLAY", oldDisplay);
        qputenv("WAYLAND_DISPLAY", oldWayland);
        QCOMPARE(actual, name);
    }

    void socketAndLockLiveInTheRuntimeFolder()
    {
        SingleInstance instance(QStringLiteral("qp-folder"), nullptr, kModuleFolder);
        QCOMPARE(SingleInstance::runtimeFolder(), QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
        // Listening waits for the event loop, so that the first window does
        // not wait for the socket library.
        QVERIFY(!instance.isListening());
        QTRY_VERIFY(instance.isListening());
        QVERIFY(QFileInfo(instance.socketPath()).path() == SingleInstance::runtimeFolder());
        QVERIFY(QFileInfo::exists(instance.socketPath()));
        QVERIFY(QFileInfo::exists(instance.lockPath()));
    }

    void theSocketGoesWithTheInstance()
    {
        QString socket;
        {
            SingleInstance instance(QStringLiteral("qp-gone"), nullptr, kModuleFolder);
            QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
            QTRY_VERIFY(instance.isListening());
            socket = instance.socketPath();
            QVERIFY(QFileInfo::exists(socket));
        }
        QVERIFY(!QFileInfo::exists(socket));
    }

    void aSecondLaunchHandsItsFilesToTheRunningInstance_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("opened");  // empty: a request to come to the front
        QTest::newRow("files and a URL") << QStringList {"Groceries.qpxml", "file:///notes/My%20List.qpxml"}
                                         << QStringList {"@/Groceries.qpxml", "/notes/My List.qpxml"};
        QTest::newRow("no files: raise") << QStringList {} << QStringList {};
    }

    void aSecondLaunchHandsItsFilesToTheRunningInstance()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, opened);
        QTemporaryDir work;
        for (QString& path : opened)
            path.replace(QLatin1String("@"), work.path());

        SingleInstance running(QStringLiteral("qp-handover"), nullptr, kModuleFolder);
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QSignalSpy opens(&running, &SingleInstance::openRequested);
        QSignalSpy raises(&running, &SingleInstance::raiseRequested);

        auto second = launch(QStringLiteral("qp-handover"), 0, arguments, work.path());
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 10000);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(outputLines(*second), QStringList {"handed"});
        if (opened.isEmpty()) {
            QTRY_COMPARE(raises.count(), 1);
            QCOMPARE(opens.count(), 0);
        } else {
            QTRY_COMPARE(opens.count(), 1);
            QCOMPARE(opens.first().first().toStringList(), opened);
            QCOMPARE(raises.count(), 0);
        }
    }

    void aLaunchDuringStartUpWaitsUntilTheInstanceListens()
    {
        SingleInstance running(QStringLiteral("qp-early"), nullptr, kModuleFolder);
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QSignalSpy opens(&running, &SingleInstance::openRequested);
        auto second = launch(QStringLiteral("qp-early"), 0, {QStringLiteral("/early.qpxml")});
        QVERIFY(second->waitForStarted(5000));
        // The running instance is still starting up: its event loop has not
        // turned, so it holds the lock but does not listen yet.
        QThread::msleep(700);
        QCOMPARE(second->state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 10000);
        QCOMPARE(outputLines(*second), QStringList {"handed"});
        QTRY_COMPARE(opens.count(), 1);
        QCOMPARE(opens.first().first().toStringList(), QStringList {"/early.qpxml"});
    }

    void withoutItsModuleTheInstanceStillRunsAlone()
    {
        QTemporaryDir noModule;
        SingleInstance running(QStringLiteral("qp-nomodule"), nullptr, noModule.path());
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not answer later launches"));
        QTest::qWait(50);
        QVERIFY(!running.isListening());
        QVERIFY2(running.errorString().contains(QLatin1String("quillpads-instance.so")),
                 qPrintable(running.errorString()));

        // A later launch that cannot load the module cannot hand over: it
        // fails, and never becomes a second instance.
        SingleInstance later(QStringLiteral("qp-nomodule"), nullptr, noModule.path());
        QCOMPARE(later.start({QStringLiteral("/a.qpxml")}, 500), SingleInstance::Outcome::Failed);
        QVERIFY2(later.errorString().contains(QLatin1String("quillpads-instance.so")),
                 qPrintable(later.errorString()));
    }

    void theLeftoversOfACrashedInstanceAreTakenOver()
    {
        auto crashed = launch(QStringLiteral("qp-stale"), 60000, {});
        QVERIFY(crashed->waitForReadyRead(10000));
        QCOMPARE(outputLines(*crashed), QStringList {"running"});
        crashed->kill();  // SIGKILL: nothing is cleaned up
        QVERIFY(crashed->waitForFinished(5000));

        SingleInstance instance(QStringLiteral("qp-stale"), nullptr, kModuleFolder);
        QVERIFY(QFileInfo::exists(instance.socketPath()));
        QVERIFY(QFileInfo::exists(instance.lockPath()));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
        QVERIFY2(timer.elapsed() < 3000, "a stale lock must not be waited for");

        // The new instance answers later launches.
        QSignalSpy opens(&instance, &SingleInstance::openRequested);
        auto second = launch(QStringLiteral("qp-stale"), 0, {QStringLiteral("/a.qpxml")});
        QTRY_COMPARE_WITH_TIMEOUT(opens.count(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 10000);
        QCOMPARE(outputLines(*second), QStringList {"handed"});
    }

    void aProgramStartedFromTheInstanceDoesNotKeepItsLock()
    {
        // Say a browser opened from the program outlives it: the next start
        // of the program must not find the lock still held.
        QProcess child;
        {
            SingleInstance instance(QStringLiteral("qp-child"), nullptr, kModuleFolder);
            QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
            child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(child.waitForStarted(5000));
        }
        SingleInstance next(QStringLiteral("qp-child"), nullptr, kModuleFolder);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(next.start({}, 2000), SingleInstance::Outcome::Running);
        QVERIFY(timer.elapsed() < 1500);
        child.kill();
        child.waitForFinished(5000);
    }

    void launchesAtTheSameTimeMakeOneInstance()
    {
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < 4; ++i)
            launches.push_back(
                launch(QStringLiteral("qp-race"), 60000, {QStringLiteral("/note%1.qpxml").arg(i)}));
        // Three hand their files over and end; the one that runs stays.
        const auto ended = [&] {
            return std::count_if(launches.begin(), launches.end(), [](const auto& process) {
                return process->state() == QProcess::NotRunning;
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(ended(), 3, 20000);
        QProcess* running = nullptr;
        QStringList outcomes;
        for (auto& process : launches) {
            if (process->state() == QProcess::NotRunning)
                outcomes << outputLines(*process);
            else
                running = process.get();
        }
        QCOMPARE(outcomes, QStringList({"handed", "handed", "handed"}));
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += QString::fromUtf8(running->readAllStandardOutput())).count(u'\n') >= 4, 10000);
        running->kill();
        running->waitForFinished(5000);
        QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.removeAll(QStringLiteral("running")), 1);
        QCOMPARE(lines.size(), 3);
        for (const QString& request : std::as_const(lines))
            QVERIFY2(request.startsWith(QLatin1String("open /note")), qPrintable(request));
    }

    void aRequestOfAnotherProgramIsRefused()
    {
        SingleInstance running(QStringLiteral("qp-junk"), nullptr, kModuleFolder);
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QTRY_VERIFY(running.isListening());
        QSignalSpy opens(&running, &SingleInstance::openRequested);
        QSignalSpy raises(&running, &SingleInstance::raiseRequested);
        QLocalSocket junk;
        junk.connectToServer(running.socketPath());
        QVERIFY(junk.waitForConnected(2000));
        junk.write(QByteArray(64, 'x'));
        junk.flush();
        QTRY_COMPARE(junk.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(opens.count() + raises.count(), 0);
    }

    void aRequestAnnouncingMorePathsThanAreTakenIsDroppedAtOnce()
    {
        // Dropped when its count arrives, not kept waiting for paths that
        // could never be taken.
        SingleInstance running(QStringLiteral("qp-claim"), nullptr, kModuleFolder);
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QTRY_VERIFY(running.isListening());
        QSignalSpy opens(&running, &SingleInstance::openRequested);
        QLocalSocket liar;
        liar.connectToServer(running.socketPath());
        QVERIFY(liar.waitForConnected(2000));
        QByteArray frame;
        QDataStream out(&frame, QIODevice::WriteOnly);
        out << quint32(0x51504431) << quint8(1) << quint32(0xfffffff0) << QStringLiteral("/a.qpxml");
        liar.write(frame);
        liar.flush();
        QTRY_COMPARE(liar.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(opens.count(), 0);

        // The instance still takes what later launches ask for.
        auto second = launch(QStringLiteral("qp-claim"), 0, {QStringLiteral("/b.qpxml")});
        QTRY_COMPARE_WITH_TIMEOUT(opens.count(), 1, 10000);
        QCOMPARE(opens.first().first().toStringList(), QStringList {"/b.qpxml"});
    }

    void everyPathOfALongListIsHandedOverInOneRequest_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        // Each list ends with one more path from the command line.
        QTest::newRow("20,000 paths") << 20000 << 70;
        QTest::newRow("as many paths as are taken") << kMaxPaths - 1 << 30;
        QTest::newRow("paths of 100,000 characters") << 40 << 100000;
        QTest::newRow("nearly as many bytes as are taken") << 1340 << 100000;
    }

    void everyPathOfALongListIsHandedOverInOneRequest()
    {
        QFETCH(int, count);
        QFETCH(int, length);
        SingleInstance running(QStringLiteral("qp-many"), nullptr, kModuleFolder);
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QSignalSpy opens(&running, &SingleInstance::openRequested);
        auto second =
            launch(QStringLiteral("qp-many"), 0,
                   {QStringLiteral("--many=%1,%2").arg(count).arg(length), QStringLiteral("/last.qpxml")});
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 30000);
        QCOMPARE(outputLines(*second), QStringList {"handed"});
        QTRY_COMPARE(opens.count(), 1);
        QCOMPARE(opens.first().first().toStringList(),
                 manyPaths(count, length) << QStringLiteral("/last.qpxml"));
    }

    void aLaunchWithMorePathsThanAreTakenSaysSo_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        QTest::newRow("too many paths") << kMaxPaths << 30
                                        << "The 1000001 files named are more than a running Quillpads takes "
                                           "from one launch (at most 1000000).";
        QTest::newRow("too long paths")
            << 1400 << 100000
            << "The paths of the 1401 files named are more than a running Quillpads takes from one launch "
               "(at most 256 MiB).";
    }

    void aLaunchWithMorePathsThanAreTakenSaysSo()
    {
        QFETCH(int, count);
        QFETCH(int, length);
        QFETCH(QString, message);
        SingleInstance running(QStringLiteral("qp-toomany"), nullptr, kModuleFolder);
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QTRY_VERIFY(running.isListening());
        QSignalSpy opens(&running, &SingleInstance::openRequested);
        auto second =
            launch(QStringLiteral("qp-toomany"), 0,
                   {QStringLiteral("--many=%1,%2").arg(count).arg(length), QStringLiteral("/last.qpxml")});
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 30000);
        QCOMPARE(second->exitCode(), 2);
        QCOMPARE(outputLines(*second), QStringList {"failed: " + message});
        QCOMPARE(opens.count(), 0);
    }

    void anUnfitRuntimeFolderGivesWayToAPrivateTemporaryFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "cannot be opened (No such file or directory)";
        QTest::newRow("another user's") << "other user"
                                        << "belongs to another user";
        QTest::newRow("open to the group") << "group"
                                           << "is open to other users (mode 0770)";
        QTest::newRow("a symbolic link") << "link"
                                         << "is a symbolic link";
        QTest::newRow("a file") << "file"
                                << "is not a folder";
        QTest::newRow("relative") << "relative"
                                  << "is not an absolute path";
    }

    void anUnfitRuntimeFolderGivesWayToAPrivateTemporaryFolder()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir temporary;
        const QString runtime =
            kind == "relative" ? QStringLiteral("runtime") : temporary.filePath("runtime");
        const QString target = temporary.filePath("elsewhere");
        QVERIFY(QDir().mkdir(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (kind == "other user") {
            const passwd* const nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("there is no user nobody");
            QVERIFY(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else if (kind == "group") {
            QVERIFY(QDir().mkdir(runtime));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0770), 0);
        } else if (kind == "link") {
            QVERIFY(QFile::link(target, runtime));
        } else if (kind == "file") {
            qptest::MakeFile(temporary.path(), QStringLiteral("runtime"));
        }
        const Entry runtimeBefore = entryAt(runtime);
        const Entry targetBefore = entryAt(target);

        SavedVariable savedRuntime("XDG_RUNTIME_DIR");
        SavedVariable savedTemporary("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        QStringList refusals;
        const QString folder = SingleInstance::runtimeFolder(&refusals);
        QCOMPARE(folder, temporary.filePath(QStringLiteral("quillpads-%1").arg(::getuid())));
        QCOMPARE(refusals, QStringList {"the runtime folder " + runtime + u' ' + reason});
        const Entry made = entryAt(folder);
        QCOMPARE(made.owner, ::geteuid());
        QCOMPARE(made.mode, mode_t(S_IFDIR | 0700));

        // The instance keeps its lock and socket there, and says why.
        SingleInstance instance(QStringLiteral("qp-fallback"), nullptr, kModuleFolder);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Quillpads keeps its lock and socket in %1: %2.")
                                            .arg(folder, refusals.first())));
        QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
        QTRY_VERIFY(instance.isListening());
        QCOMPARE(QFileInfo(instance.socketPath()).path(), folder);
        QCOMPARE(QFileInfo(instance.lockPath()).path(), folder);
        QCOMPARE(entryAt(runtime), runtimeBefore);
        QCOMPARE(entryAt(target), targetBefore);
    }

    void aFolderOthersCouldReachIsNeverUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's folder") << "other user"
                                               << "belongs to another user";
        QTest::newRow("a symbolic link to a folder") << "link"
                                                     << "is a symbolic link";
        QTest::newRow("a folder open to everyone") << "open"
                                                   << "is open to other users (mode 0777)";
        QTest::newRow("a file") << "file"
                                << "is not a folder";
    }

    void aFolderOthersCouldReachIsNeverUsed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir temporary;
        const QString folder = temporary.filePath(QStringLiteral("quillpads-%1").arg(::getuid()));
        QString target = folder;  // what the folder's path leads to
        if (kind == "other user") {
            const passwd* const nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("there is no user nobody");
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else if (kind == "link") {
            target = temporary.filePath("elsewhere");
            QVERIFY(QDir().mkdir(target));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0755), 0);
            QVERIFY(QFile::link(target, folder));
        } else if (kind == "open") {
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        } else {
            qptest::MakeFile(temporary.path(), QFileInfo(folder).fileName());
        }
        // Where the path leads to a folder, another program waits there.
        std::unique_ptr<Squatter> squatter;
        if (QFileInfo(target).isDir())
            squatter = std::make_unique<Squatter>(target, QStringLiteral("qp-squat"));
        const Entry folderBefore = entryAt(folder);
        const Entry targetBefore = entryAt(target);

        // A launch runs as if it were the only one, and says why.
        auto launched = launch(QStringLiteral("qp-squat"), 0, {QStringLiteral("/a.qpxml")}, {},
                               withoutRuntimeFolder(temporary.path()));
        QTRY_VERIFY_WITH_TIMEOUT(launched->state() == QProcess::NotRunning, 20000);
        QCOMPARE(outputLines(*launched), QStringList {"running"});
        QCOMPARE(launched->exitCode(), 0);
        const QString expected =
            "Quillpads runs without passing files between launches: " + folder + u' ' + reason;
        const QString errors = QString::fromUtf8(launched->readAllStandardError());
        QVERIFY2(errors.contains(expected), qPrintable(errors));

        // It never connected, locked, made a file or changed a mode there.
        if (squatter)
            QVERIFY(!squatter->calledOn());
        QCOMPARE(entryAt(folder), folderBefore);
        QCOMPARE(entryAt(target), targetBefore);
    }

    void withoutAnyFolderTheInstanceRunsAlone()
    {
        SavedVariable savedRuntime("XDG_RUNTIME_DIR");
        SavedVariable savedTemporary("TMPDIR");
        QTemporaryDir temporary;
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.filePath("gone")));
        SingleInstance instance(QStringLiteral("qp-alone"), nullptr, kModuleFolder);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Quillpads runs without passing files between launches: "
                                                "the temporary folder .*/gone does not exist\\.$"));
        QCOMPARE(instance.start({QStringLiteral("/a.qpxml")}), SingleInstance::Outcome::Running);
        QVERIFY(instance.socketPath().isEmpty());
        QVERIFY(instance.lockPath().isEmpty());
        QTest::qWait(50);
        QVERIFY(!instance.isListening());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/quillpads-%1").arg(::getuid())));
    }
};

int main(int argc, char** argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--instance") == 0)
        return runInstance(argc, argv);
    qptest::TemporaryHome home;
    QCoreApplication app(argc, argv);
    TestSingleInstance tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_singleinstance.moc"
