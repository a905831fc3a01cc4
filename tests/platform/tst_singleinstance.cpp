#include "TestDisks.h"
#include "TestEnvironment.h"

#include "platform/Application.h"
#include "platform/SingleInstance.h"
#include "platform/instance/InstanceChannel.h"
#include "platform/instance/codec/InstanceCodec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceChannel;
using platform::SingleInstance;
namespace InstanceCodec = platform::InstanceCodec;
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
//   tst_singleinstance --instance NAME LIFE_MS [--user=UID] [--umask=MASK] [--many=COUNT,LENGTH]
//                      [ARGUMENTS...]
// As the user UID, when given (it starts as the superuser), and under the
// umask MASK (octal), when given, it claims the one instance under NAME with
// the file arguments, after the paths manyPaths(COUNT, LENGTH) when asked
// for. It prints "handed" when another instance took them, or "running" when
// it became the instance (and listens, where it can), and one line per
// request it receives until LIFE_MS after that; or "already running: " and
// why, when another instance runs that it cannot reach.
int runInstance(int argc, char** argv)
{
    for (int i = 4; i < argc; ++i) {
        const QByteArray option(argv[i]);
        bool ok = true;
        if (option.startsWith("--user=")) {
            const auto uid = uid_t(option.mid(7).toUInt(&ok));
            ok = ok && ::setgid(gid_t(uid)) == 0 && ::setuid(uid) == 0;
        } else if (option.startsWith("--umask=")) {
            ::umask(mode_t(option.mid(8).toUInt(&ok, 8)));
        }
        if (!ok)
            qFatal("%s cannot be followed", argv[i]);
    }
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // The build may be in a folder that only its owner may enter.
    if (!QFileInfo(kModuleFolder + QStringLiteral("/quillpads-instance.so")).isReadable()) {
        out << "unreachable: the instance module cannot be read as the user " << ::geteuid() << '\n';
        return 4;
    }
    QStringList args = app.arguments();
    SingleInstance instance(args.at(2), nullptr, kModuleFolder);
    QStringList paths;
    while (args.size() > 4 && args.at(4).startsWith(QLatin1String("--"))) {
        const QString option = args.takeAt(4);
        if (option.startsWith(QLatin1String("--many="))) {
            const QStringList many = option.mid(7).split(u',');
            paths = manyPaths(many.at(0).toInt(), many.at(1).toInt());
        }
    }
    paths += SingleInstance::pathsFromArguments(args.mid(4), QDir::currentPath());
    switch (instance.start(paths)) {
    case SingleInstance::Outcome::HandedOver: out << "handed\n"; return 0;
    case SingleInstance::Outcome::Failed: out << "failed: " << instance.errorString() << '\n'; return 2;
    case SingleInstance::Outcome::AlreadyRunning:
        out << "already running: " << QString(instance.errorString()).replace(u'\n', u' ') << '\n';
        return 3;
    case SingleInstance::Outcome::Running: break;
    }
    // Requests are reported from the moment it listens, which may be before
    // "running" is printed.
    QObject::connect(&instance, &SingleInstance::openRequested, [&](const platform::HandedPaths& received) {
        out << "open " << received->join(u'|') << '\n' << Qt::flush;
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

/// The paths of an openRequested signal that a spy caught.
QStringList openedPaths(const QList<QVariant>& signal)
{
    return *signal.first().value<platform::HandedPaths>();
}

QStringList outputLines(QProcess& process)
{
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

/// A second launch of `name` in `environment`, with the `options` of a
/// launch, hands "/a.qpxml" over to the running launch `first`, which opens
/// it; then `first` is ended.
void handsOverTo(QProcess& first, const QString& name, const QProcessEnvironment& environment,
                 const QStringList& options = {})
{
    auto second = launch(name, 0, options + QStringList {QStringLiteral("/a.qpxml")}, {}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
    QCOMPARE(outputLines(*second), QStringList {"handed"});
    QTRY_VERIFY_WITH_TIMEOUT(first.canReadLine(), 10000);
    QCOMPARE(outputLines(first), QStringList {"open /a.qpxml"});
    first.kill();
    first.waitForFinished(5000);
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

/// The environment of a launch that has no folder only it may write: no
/// runtime folder, a temporary folder that is gone and a configuration
/// folder that others may write, all in `temporary`.
QProcessEnvironment withoutAnyPrivateFolder(const QTemporaryDir& temporary)
{
    const QString configuration = temporary.filePath("config");
    const QString ours = configuration + QStringLiteral("/Quillpads");
    if (!QDir().mkpath(ours) || ::chmod(QFile::encodeName(ours).constData(), 0777) != 0)
        qFatal("cannot make %s", qPrintable(ours));
    QProcessEnvironment environment = withoutRuntimeFolder(temporary.filePath("gone"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configuration);
    return environment;
}

/// The header of a frame of `kind` whose body is `bodyBytes` long.
QByteArray frameHeader(InstanceCodec::Kind kind, quint32 bodyBytes)
{
    QByteArray bytes(InstanceCodec::kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(InstanceCodec::kMagic, bytes.data());
    bytes[4] = char(kind);
    qToBigEndian<quint32>(bodyBytes, bytes.data() + 5);
    return bytes;
}

/// A path as a frame's body holds it.
QByteArray pathBytes(const QString& path)
{
    return InstanceCodec::encodeFrame(InstanceCodec::Kind::Open, {path}).sliced(InstanceCodec::kHeaderBytes);
}

/// A frame of the largest size, of one path.
QByteArray largestFrame(InstanceCodec::Kind kind)
{
    return InstanceCodec::encodeFrame(kind, {u'/' + QString(InstanceCodec::kMaxPathLength - 1, u'a')});
}

/// A whole request of three paths of 300,001 characters: it holds most of
/// two frames' bytes once taken.
QByteArray requestOfThreeLongPaths()
{
    const InstanceCodec::Encoder frames(InstanceCodec::Kind::Open,
                                        QStringList(3, u'/' + QString(300000, u'a')));
    QByteArray request;
    for (qsizetype i = 0; i < frames.frameCount(); ++i)
        request += frames.frame(i);
    return request;
}

/// The instance channel from its module, as the program loads it.
std::unique_ptr<InstanceChannel> loadChannel()
{
    QLibrary module(kModuleFolder + QStringLiteral("/quillpads-instance.so"));
    const auto make =
        reinterpret_cast<platform::MakeInstanceChannel>(module.resolve(platform::kMakeInstanceChannelSymbol));
    if (!make)
        qFatal("cannot load the instance module: %s", qPrintable(module.errorString()));
    return std::unique_ptr<InstanceChannel>(make());
}

/// A channel listening on a socket of its own, with `limits`; it records
/// the requests it takes, then runs `afterEach` (when given) in its handler
/// with the paths handed over.
class Listener {
public:
    using AfterEach = std::function<void(const platform::HandedPaths& paths)>;

    explicit Listener(const InstanceChannel::Limits& limits, AfterEach afterEach = {})
        : m_channel(loadChannel())
    {
        m_channel->setLimits(limits);
        QString why;
        const std::optional<platform::PrivateFolder> folder =
            platform::PrivateFolder::open(m_folder.path(), false, &why);
        if (!folder)
            qFatal("the listener's folder %s %s", qPrintable(m_folder.path()), qPrintable(why));
        const int socket = folder->makeSocket(QStringLiteral("s"), 64);
        if (socket < 0)
            qFatal("cannot make the socket: %s", qPrintable(qt_error_string(errno)));
        if (!m_channel->listen(
                socket, [this, afterEach](InstanceChannel::Request, const platform::HandedPaths& paths) {
                    requests.append(*paths);
                    if (afterEach)
                        afterEach(paths);
                }))
            qFatal("cannot listen: %s", qPrintable(m_channel->errorString()));
    }

    QString socketPath() const { return m_folder.filePath(QStringLiteral("s")); }

    /// A client connected to the socket.
    std::unique_ptr<QLocalSocket> connect() const
    {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(socketPath());
        if (!client->waitForConnected(5000))
            qFatal("cannot connect: %s", qPrintable(client->errorString()));
        return client;
    }

    QList<QStringList> requests;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<InstanceChannel> m_channel;
};

/// Whether the listener takes `request` from a caller: it answers, and the
/// request is handed on. A caller it drops (it may not have seen yet that
/// others went) is followed by another, for up to 20 seconds.
bool isHeard(Listener& listener, const QByteArray& request)
{
    const qsizetype before = listener.requests.size();
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        auto caller = listener.connect();
        caller->write(request);
        while (caller->state() != QLocalSocket::UnconnectedState && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (caller->readAll() == "k") {
            while (listener.requests.size() == before && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return listener.requests.size() > before;
        }
    }
    return false;
}

/// Limits that leave a caller alone for as long as a test takes.
InstanceChannel::Limits patientLimits()
{
    InstanceChannel::Limits limits;
    limits.silentCallerMs = 120000;
    limits.requestMs = 120000;
    return limits;
}

/// The address of the Unix-domain socket named `name`: a path, or an
/// abstract name that starts with a zero byte.
sockaddr_un socketAddress(const QByteArray& name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return address;
}

/// An instance that takes a request a piece at a time, or takes nothing;
/// and what a launch's send() met there.
namespace SlowInstance {

struct Outcome {
    InstanceChannel::Delivery delivered;
    /// The longest the instance went without taking a piece, from the call
    /// taken to its answer: a busy machine may hold it back longer than it
    /// means to.
    std::chrono::milliseconds longestPause {0};
};

Outcome send(bool reads, int piece, int everyMs, int paths, int stallMs)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath("s"));
    const sockaddr_un address = socketAddress(path);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(server, 4) != 0)
        qFatal("cannot listen on %s: %s", path.constData(), qPrintable(qt_error_string(errno)));
    int stop[2];
    if (::pipe(stop) != 0)
        qFatal("cannot make a pipe: %s", qPrintable(qt_error_string(errno)));
    Outcome outcome {InstanceChannel::Delivery::NoAnswer};
    std::thread instance([&outcome, server, reads, piece, everyMs, stop = stop[0]] {
        const int caller = ::accept(server, nullptr, nullptr);
        InstanceCodec::Decoder decoder;
        bool whole = false;
        QByteArray buffer(piece, Qt::Uninitialized);
        auto last = std::chrono::steady_clock::now();
        const auto tookSomething = [&outcome, &last] {
            const auto now = std::chrono::steady_clock::now();
            outcome.longestPause = std::max(
                outcome.longestPause, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
            last = now;
        };
        while (reads && !whole) {
            ::usleep(useconds_t(everyMs) * 1000);
            ssize_t read;
            do
                read = ::read(caller, buffer.data(), std::size_t(piece));
            while (read < 0 && errno == EINTR);
            if (read <= 0)
                break;
            tookSomething();
            for (qsizetype at = 0;
                 at < read && decoder.state() != InstanceCodec::Decoder::State::Malformed;) {
                at += decoder.take(QByteArrayView(buffer.constData() + at, read - at));
                if (decoder.state() == InstanceCodec::Decoder::State::Whole)
                    whole = decoder.takeFrame().kind != InstanceCodec::Kind::MorePaths;
            }
        }
        if (whole) {
            (void)!::write(caller, "k", 1);
            tookSomething();
        }
        char done = 0;
        (void)!::read(stop, &done, 1);
        ::close(caller);
    });
    outcome.delivered = loadChannel()->send(QString::fromLocal8Bit(path), InstanceChannel::Request::Open,
                                            manyPaths(paths, 100), stallMs);
    (void)!::write(stop[1], "x", 1);
    instance.join();
    ::close(server);
    ::close(stop[0]);
    ::close(stop[1]);
    return outcome;
}

}  // namespace SlowInstance

/// A child process that runs a body as the user nobody, then waits until
/// it is ended, when this object goes.
class AsNobody {
public:
    /// Runs `body` (which says whether it did its part) in the child; false
    /// when there is no user nobody or the child could not be made.
    template <typename Body> bool run(Body body)
    {
        const passwd* const nobody = ::getpwnam("nobody");
        int ready[2];
        if (!nobody || ::pipe(ready) != 0)
            return false;
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        m_child = ::fork();
        if (m_child == 0) {
            // Only calls that are safe after fork() from here on.
            char done = 0;
            if (::setgid(gid) == 0 && ::setuid(uid) == 0 && body())
                done = 1;
            (void)!::write(ready[1], &done, 1);
            for (;;)
                ::pause();
        }
        char done = 0;
        const bool told = m_child > 0 && ::read(ready[0], &done, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
        return told && done == 1;
    }

    ~AsNobody()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

private:
    pid_t m_child = -1;
};

/// The name of the abstract socket an instance holds where no folder fits.
QByteArray presenceName(const QString& name)
{
    return QByteArray(1, '\0') +
        QStringLiteral("quillpads-instance/%1/%2").arg(::geteuid()).arg(name).toUtf8();
}

/// The configuration folder of the test's home.
QString configurationFolder()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillpads");
}

/// No folder for the lock and the socket in this process's environment,
/// while it lives: no runtime folder, a temporary folder that does not
/// exist, and a configuration folder that cannot be made (a file stands
/// where the folder above it would be).
class WithoutAnyFolder {
public:
    WithoutAnyFolder()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(m_folder.filePath("gone")));
        qptest::MakeFile(m_folder.path(), QStringLiteral("no config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.filePath("no config")));
    }

private:
    SavedVariable m_runtime {"XDG_RUNTIME_DIR"};
    SavedVariable m_temporary {"TMPDIR"};
    SavedVariable m_configuration {"XDG_CONFIG_HOME"};
    QTemporaryDir m_folder;
};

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

/// Launches as an ordinary user, with folders of that user's own: the user
/// nobody (65534) when the test runs as the superuser, who may open any
/// file whatever its permissions; the test's own user otherwise.
class OrdinaryUser {
public:
    OrdinaryUser()
    {
        const bool superuser = ::geteuid() == 0;
        // Everyone may pass through the test's folder to the user's own.
        if (::chmod(QFile::encodeName(m_top.path()).constData(), 0711) != 0)
            qFatal("cannot open the test's folder to the user");
        for (const char* name : {"home", "home/.config", "runtime", "tmp"}) {
            const QByteArray path = QFile::encodeName(m_top.filePath(QString::fromLatin1(name)));
            if (::mkdir(path.constData(), 0700) != 0 ||
                (superuser && ::chown(path.constData(), kUid, kUid) != 0))
                qFatal("cannot make the user's folder %s", path.constData());
        }
    }

    /// The options of a launch as the user under the umask `mask`.
    QStringList options(int mask) const
    {
        QStringList options {QStringLiteral("--umask=%1").arg(mask, 4, 8, QChar(u'0'))};
        if (::geteuid() == 0)
            options.prepend(QStringLiteral("--user=%1").arg(kUid));
        return options;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_top.filePath("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_top.filePath("home/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("TMPDIR"), m_top.filePath("tmp"));
        return environment;
    }

    QString runtime() const { return m_top.filePath("runtime"); }

private:
    static constexpr uid_t kUid = 65534;
    QTemporaryDir m_top;
};

/// Fills the file system of `folder` with empty files, until it has no
/// inode left; false when it does not fill up.
bool fillUp(const QString& folder)
{
    for (int i = 0; i < 10000; ++i) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler-%1").arg(i));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
    return false;
}

/// Lets the file system of `folder`, filled by fillUp(), have room again.
void emptyOut(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList({QStringLiteral("filler-*")}, QDir::Files))
        QFile::remove(folder + u'/' + name);
}

/// What a launch printed on its standard error so far.
QString errorsOf(QProcess& process)
{
    return QString::fromUtf8(process.readAllStandardError());
}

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
        const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QCOMPARE(SingleInstance::runtimeFolder()->path(), runtime);
        QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
        // Listening waits for the event loop, so that the first window does
        // not wait for the socket library.
        QVERIFY(!instance.isListening());
        QTRY_VERIFY(instance.isListening());
        QCOMPARE(QFileInfo(instance.socketPath()).path(), runtime);
        QCOMPARE(QFileInfo(instance.lockPath()).path(), runtime);
        // Both are closed to everyone else, whatever the folder is.
        QCOMPARE(entryAt(instance.socketPath()).mode, mode_t(S_IFSOCK | 0600));
        QCOMPARE(entryAt(instance.lockPath()).mode, mode_t(S_IFREG | 0600));
    }

    void theSocketGoesWithTheInstance_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("listening") << true;
        // The socket is made as the lock is taken.
        QTest::newRow("before it listens") << false;
    }

    void theSocketGoesWithTheInstance()
    {
        QFETCH(bool, listening);
        QString socket;
        {
            SingleInstance instance(QStringLiteral("qp-gone"), nullptr, kModuleFolder);
            QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
            if (listening)
                QTRY_VERIFY(instance.isListening());
            socket = instance.socketPath();
            QCOMPARE(entryAt(socket).mode, mode_t(S_IFSOCK | 0600));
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
            QCOMPARE(openedPaths(opens.first()), opened);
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
        QCOMPARE(openedPaths(opens.first()), QStringList {"/early.qpxml"});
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

    void aRequestAnnouncingMoreThanIsTakenIsDroppedAtOnce()
    {
        // Dropped when its header arrives, not kept waiting for a frame that
        // could never be taken.
        SingleInstance running(QStringLiteral("qp-claim"), nullptr, kModuleFolder);
        QCOMPARE(running.start({}), SingleInstance::Outcome::Running);
        QTRY_VERIFY(running.isListening());
        QSignalSpy opens(&running, &SingleInstance::openRequested);
        QLocalSocket liar;
        liar.connectToServer(running.socketPath());
        QVERIFY(liar.waitForConnected(2000));
        liar.write(frameHeader(InstanceCodec::Kind::Open, 0xfffffff0) + pathBytes("/a.qpxml"));
        liar.flush();
        QTRY_COMPARE(liar.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(opens.count(), 0);

        // The instance still takes what later launches ask for.
        auto second = launch(QStringLiteral("qp-claim"), 0, {QStringLiteral("/b.qpxml")});
        QTRY_COMPARE_WITH_TIMEOUT(opens.count(), 1, 10000);
        QCOMPARE(openedPaths(opens.first()), QStringList {"/b.qpxml"});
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
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 120000);
        QCOMPARE(outputLines(*second), QStringList {"handed"});
        QTRY_COMPARE(opens.count(), 1);
        QCOMPARE(openedPaths(opens.first()), manyPaths(count, length) << QStringLiteral("/last.qpxml"));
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
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 120000);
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
                                           << "can be written by other users (mode 0770)";
        QTest::newRow("closed to its owner") << "owner"
                                             << "does not let you write in it (mode 0500)";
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
            if (::geteuid() != 0)
                QSKIP("only the superuser may give a folder to another user");
            QVERIFY(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else if (kind == "group") {
            QVERIFY(QDir().mkdir(runtime));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0770), 0);
        } else if (kind == "owner") {
            QVERIFY(QDir().mkdir(runtime));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0500), 0);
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
        const QString folder = SingleInstance::runtimeFolder(&refusals)->path();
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
                                                   << "can be written by other users (mode 0777)";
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
            if (::geteuid() != 0)
                QSKIP("only the superuser may give a folder to another user");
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

        // A launch keeps its lock and socket in the configuration folder
        // instead, and says why.
        auto launched = launch(QStringLiteral("qp-squat"), 0, {QStringLiteral("/a.qpxml")}, {},
                               withoutRuntimeFolder(temporary.path()));
        QTRY_VERIFY_WITH_TIMEOUT(launched->state() == QProcess::NotRunning, 20000);
        QCOMPARE(outputLines(*launched), QStringList {"running"});
        QCOMPARE(launched->exitCode(), 0);
        const QString expected = "Quillpads keeps its lock and socket in " + configurationFolder() + ": " +
            folder + u' ' + reason + u'.';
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
        const WithoutAnyFolder withoutAnyFolder;
        SingleInstance instance(QStringLiteral("qp-alone"), nullptr, kModuleFolder);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Quillpads runs without passing files between launches: "
                                                "the temporary folder .*/gone does not exist; the "
                                                "configuration folder .*/no config/Quillpads cannot be made "
                                                "\\(Not a directory\\)\\.$"));
        QCOMPARE(instance.start({QStringLiteral("/a.qpxml")}), SingleInstance::Outcome::Running);
        QVERIFY(instance.socketPath().isEmpty());
        QVERIFY(instance.lockPath().isEmpty());
        QTest::qWait(50);
        QVERIFY(!instance.isListening());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/quillpads-%1").arg(::getuid())));
    }
    void theFolderIsUsedAsItWasChecked()
    {
        // The runtime folder is reached through a symbolic link in a folder
        // that everyone can write; after the check, the link is turned to
        // another place with a private folder of the same name. The lock and
        // the socket go where the check looked.
        QTemporaryDir temporary;
        const QString shared = temporary.filePath("shared");
        const QString link = shared + QStringLiteral("/link");
        const QString checked = temporary.filePath("checked/runtime");
        const QString other = temporary.filePath("other/runtime");
        QVERIFY(QDir().mkdir(shared) && QDir().mkpath(checked) && QDir().mkpath(other));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(checked).constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(other).constData(), 0700), 0);
        const auto pointLinkAt = [&](const QString& folder) {
            QFile::remove(link);
            return QFile::link(QFileInfo(folder).path(), link);
        };
        QVERIFY(pointLinkAt(checked));

        SavedVariable savedRuntime("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(link + QStringLiteral("/runtime")));
        SingleInstance instance(QStringLiteral("qp-moved"), nullptr, kModuleFolder);
        QVERIFY(pointLinkAt(other));
        const Entry otherBefore = entryAt(other);

        QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
        QTRY_VERIFY(instance.isListening());
        QCOMPARE(entryAt(checked).names, QStringList({"qp-moved.lock", "qp-moved.socket"}));
        QCOMPARE(entryAt(other), otherBefore);

        // A later launch that checked the same folder reaches the instance
        // there, wherever the link leads meanwhile.
        QVERIFY(pointLinkAt(checked));
        SingleInstance later(QStringLiteral("qp-moved"), nullptr, kModuleFolder);
        QVERIFY(pointLinkAt(other));
        QSignalSpy opens(&instance, &SingleInstance::openRequested);
        std::atomic<SingleInstance::Outcome> outcome = SingleInstance::Outcome::Failed;
        std::thread sender([&] { outcome = later.start({QStringLiteral("/a.qpxml")}); });
        QTRY_COMPARE_WITH_TIMEOUT(opens.count(), 1, 10000);
        sender.join();
        QCOMPARE(outcome.load(), SingleInstance::Outcome::HandedOver);
        QCOMPARE(entryAt(other), otherBefore);
    }

    void withoutAPrivateFolderTheConfigurationFolderKeepsOneInstance()
    {
        // No runtime folder, and the temporary folder's is another's: the
        // lock and socket go to the configuration folder, and a second
        // launch hands its files over there.
        QTemporaryDir temporary;
        QVERIFY(QDir().mkdir(temporary.filePath("elsewhere")));
        QVERIFY(QFile::link(temporary.filePath("elsewhere"),
                            temporary.filePath(QStringLiteral("quillpads-%1").arg(::getuid()))));
        const QProcessEnvironment environment = withoutRuntimeFolder(temporary.path());
        auto first = launch(QStringLiteral("qp-config"), 60000, {}, {}, environment);
        QVERIFY(first->waitForReadyRead(20000));
        QCOMPARE(outputLines(*first), QStringList {"running"});
        QVERIFY(QFileInfo::exists(configurationFolder() + QStringLiteral("/qp-config.socket")));

        handsOverTo(*first, QStringLiteral("qp-config"), environment);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QDir(temporary.filePath("elsewhere")).isEmpty());
    }

    void withoutAnyFolderASecondLaunchSaysThatOneIsRunning()
    {
        // Neither a runtime folder, nor a temporary one, nor a configuration
        // folder that only this user can write.
        QTemporaryDir temporary;
        const QString configuration = temporary.filePath("config");
        const QProcessEnvironment environment = withoutAnyPrivateFolder(temporary);

        auto first = launch(QStringLiteral("qp-nofolder"), 60000, {}, {}, environment);
        QVERIFY(first->waitForReadyRead(20000));
        QCOMPARE(outputLines(*first), QStringList {"running"});

        const QString why = QStringLiteral("the temporary folder %1 does not exist; the configuration folder "
                                           "%2/Quillpads can be written by other users (mode 0777)")
                                .arg(temporary.filePath("gone"), configuration);
        auto second = launch(QStringLiteral("qp-nofolder"), 0, {QStringLiteral("/a.qpxml")}, {}, environment);
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
        QCOMPARE(second->exitCode(), 3);
        QCOMPARE(outputLines(*second),
                 QStringList {"already running: Quillpads is already running.  It cannot be reached from a "
                              "later launch: " +
                              why + u'.'});
        QVERIFY(!first->canReadLine());  // nothing was handed over

        // Once it has gone, the next launch runs.
        first->kill();
        first->waitForFinished(5000);
        auto third = launch(QStringLiteral("qp-nofolder"), 0, {}, {}, environment);
        QTRY_VERIFY_WITH_TIMEOUT(third->state() == QProcess::NotRunning, 20000);
        QCOMPARE(outputLines(*third), QStringList {"running"});
        const QString errors = QString::fromUtf8(third->readAllStandardError());
        QVERIFY2(errors.contains("Quillpads runs without passing files between launches: " + why + u'.'),
                 qPrintable(errors));
    }

    void aNameHeldByAnotherUserIsNotTakenForAnInstance_data()
    {
        QTest::addColumn<int>("state");  // what the other user does with the name
        QTest::addColumn<QString>("message");
        QTest::newRow("listening") << 0 << "another user holds its name";
        QTest::newRow("bound, not listening") << 1 << "another program holds its name and does not answer";
        QTest::newRow("listening, its queue full")
            << 2 << "another program holds its name and does not answer";
    }

    void aNameHeldByAnotherUserIsNotTakenForAnInstance()
    {
        // Another user holds the name first, whatever it does with it: this
        // launch runs all the same, soon, and says that it cannot tell.
        QFETCH(int, state);
        QFETCH(QString, message);
        const WithoutAnyFolder withoutAnyFolder;
        const QByteArray name = presenceName(QStringLiteral("qp-squatted"));
        AsNobody squatter;
        if (!squatter.run([&name, state] {
                const sockaddr_un address = socketAddress(name);
                const auto at = reinterpret_cast<const sockaddr*>(&address);
                const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || ::bind(fd, at, size) != 0)
                    return false;
                if (state == 1)
                    return true;
                if (state == 0)
                    return ::listen(fd, 16) == 0;
                // A queue of none, filled by one caller of its own.
                const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                return ::listen(fd, 0) == 0 && caller >= 0 && ::connect(caller, at, size) == 0;
            }))
            QSKIP("no process of the user nobody could hold the name");

        SingleInstance instance(QStringLiteral("qp-squatted"), nullptr, kModuleFolder);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Quillpads runs without passing files between launches, and "
                                                "without telling whether it runs already \\(" +
                                                QRegularExpression::escape(message) + "\\): "));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(instance.start({}), SingleInstance::Outcome::Running);
        // It did not wait out the ten seconds given for an answer.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        QTest::qWait(50);
        QVERIFY(!instance.isListening());
    }

    void aFreshHomeGetsItsConfigurationFolderMade()
    {
        // No runtime folder, no temporary folder, and a home without
        // ~/.config yet: the lock and socket go to the configuration
        // folder, made with the folder above it, and a second launch hands
        // its files over there.
        QTemporaryDir temporary;
        const QString home = temporary.filePath("home");
        QVERIFY(QDir().mkdir(home));
        QProcessEnvironment environment = withoutRuntimeFolder(temporary.filePath("gone"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        auto first = launch(QStringLiteral("qp-fresh"), 60000, {}, {}, environment);
        QVERIFY(first->waitForReadyRead(20000));
        QCOMPARE(outputLines(*first), QStringList {"running"});
        const QString configuration = home + QStringLiteral("/.config/Quillpads");
        QCOMPARE(entryAt(configuration).mode, mode_t(S_IFDIR | 0700));
        QCOMPARE(entryAt(configuration).names, QStringList({"qp-fresh.lock", "qp-fresh.socket"}));

        handsOverTo(*first, QStringLiteral("qp-fresh"), environment);
    }

    void aLockFileLeftWithoutTheUsersPermissionsIsTakenAgain_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("leftMode");
        QTest::newRow("made under the umask 0277") << 0277 << 0400;
        QTest::newRow("made under the umask 0777") << 0777 << 0000;
    }

    void aLockFileLeftWithoutTheUsersPermissionsIsTakenAgain()
    {
        // An instance run under a umask that takes the user's own bits
        // leaves its lock file so. The next one, under an ordinary umask,
        // takes it again and runs from the same folder, and later launches
        // hand their files to it.
        QFETCH(int, mask);
        QFETCH(int, leftMode);
        const OrdinaryUser user;
        const QString name = QStringLiteral("qp-umask");
        const QString lock = user.runtime() + u'/' + name + QStringLiteral(".lock");
        const QString socket = user.runtime() + u'/' + name + QStringLiteral(".socket");
        auto first = launch(name, 0, user.options(mask), {}, user.environment());
        QTRY_VERIFY_WITH_TIMEOUT(first->state() == QProcess::NotRunning, 20000);
        const QStringList said = outputLines(*first);
        if (first->exitCode() == 4)
            QSKIP(qPrintable(said.join(u' ')));
        QCOMPARE(said, QStringList {"running"});
        QCOMPARE(entryAt(lock).mode, mode_t(S_IFREG | leftMode));
        QVERIFY(!QFileInfo::exists(socket));

        auto second = launch(name, 60000, user.options(022), {}, user.environment());
        QVERIFY(second->waitForReadyRead(20000));
        QCOMPARE(outputLines(*second), QStringList {"running"});
        QCOMPARE(entryAt(socket).mode, mode_t(S_IFSOCK | 0600));
        const QString errors = errorsOf(*second);
        QVERIFY2(!errors.contains(QLatin1String("keeps its lock and socket")), qPrintable(errors));
        handsOverTo(*second, name, user.environment(), user.options(022));
    }

    void aFolderThatCannotHoldTheLockOrTheSocketIsPassedOver_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("temporary");
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("runsIn");  // empty: in no folder
        QTest::addColumn<QString>("reasons");
        const QString full = QStringLiteral("(No space left on device)");
        QTest::newRow("the runtime folder full")
            << "full"
            << "fit"
            << "fit"
            << "temporary"
            << "the runtime folder @runtime cannot hold the lock file " + full;
        QTest::newRow("the runtime folder full, holding the lock file")
            << "full, with the lock file"
            << "fit"
            << "fit"
            << "temporary"
            << "the runtime folder @runtime cannot hold the socket " + full;
        QTest::newRow("the runtime folder read-only, holding the lock file")
            << "read-only, with the lock file"
            << "fit"
            << "fit"
            << "temporary"
            << "the runtime folder @runtime cannot hold the socket (Read-only file system)";
        QTest::newRow("no runtime folder, the temporary folder full")
            << "none"
            << "full, with its folder"
            << "fit"
            << "configuration"
            << "@temporary cannot hold the lock file " + full;
        QTest::newRow("no runtime folder, the temporary folder full before its folder is made")
            << "none"
            << "full"
            << "fit"
            << "configuration"
            << "@temporary cannot be made " + full;
        QTest::newRow("every folder full") << "full"
                                           << "full, with its folder"
                                           << "full, with its folder"
                                           << ""
                                           << "the runtime folder @runtime cannot hold the lock file " +
                full + "; @temporary cannot hold the lock file " + full +
                "; the configuration folder @configuration cannot hold the lock file " + full;
    }

    void aFolderThatCannotHoldTheLockOrTheSocketIsPassedOver()
    {
        // Disks full (of inodes: a lock file and a socket take nothing
        // else) or read-only: the instance runs from the next folder that
        // can hold both, or from none, and says why. Another user who fills
        // the shared temporary folder cannot keep it from starting either.
        QFETCH(QString, runtime);
        QFETCH(QString, temporary);
        QFETCH(QString, configuration);
        QFETCH(QString, runsIn);
        QFETCH(QString, reasons);
        const QString name = QStringLiteral("qp-full");
        QTemporaryDir top;
        const QString runtimePath = top.filePath("runtime");
        const QString temporaryPath = top.filePath("tmp");
        const QString configurationPath = top.filePath("config");
        const QString temporaryFolder = temporaryPath + QStringLiteral("/quillpads-%1").arg(::getuid());
        const QString configurationFolder = configurationPath + QStringLiteral("/Quillpads");
        std::vector<std::unique_ptr<qptest::MemoryDisk>> disks;
        // A disk of a few inodes at `at`: the folder `folder` in it, and the
        // lock file in that, where given; then filled up, unless it is to be
        // read-only.
        const auto fullDisk = [&](const QString& at, const QString& folder, bool lockFile, bool fill = true) {
            disks.push_back(std::make_unique<qptest::MemoryDisk>(QStringLiteral("tmpfs"), at,
                                                                 "size=64k,nr_inodes=16,mode=0700"));
            if (!disks.back()->mounted())
                return false;
            if (folder != at && !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return false;
            if (lockFile)
                qptest::MakeFile(folder, name + QStringLiteral(".lock"), {});
            return !fill || fillUp(at);
        };
        bool made = true;
        if (runtime == "fit")
            made = QDir().mkdir(runtimePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else if (runtime != "none")
            made = fullDisk(runtimePath, runtimePath, runtime.contains(QLatin1String("lock file")),
                            runtime.startsWith(QLatin1String("full")));
        if (made && runtime.startsWith(QLatin1String("read-only")))
            made = ::mount(nullptr, QFile::encodeName(runtimePath).constData(), nullptr,
                           MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (made && temporary == "fit")
            made = QDir().mkdir(temporaryPath);
        else if (made)
            made = fullDisk(temporaryPath, temporary == "full" ? temporaryPath : temporaryFolder, false);
        if (made && configuration == "fit")
            made = QDir().mkdir(configurationPath);
        else if (made)
            made = fullDisk(configurationPath, configurationFolder, false);
        for (const auto& disk : disks) {
            if (!disk->mounted())
                QSKIP(qPrintable(disk->problem()));
        }
        QVERIFY(made);
        QProcessEnvironment environment = withoutRuntimeFolder(temporaryPath);
        if (runtime != "none")
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configurationPath);
        reasons.replace(QLatin1String("@runtime"), runtimePath)
            .replace(QLatin1String("@temporary"), temporaryFolder)
            .replace(QLatin1String("@configuration"), configurationFolder);

        auto first = launch(name, 60000, {}, {}, environment);
        QVERIFY(first->waitForReadyRead(20000));
        QCOMPARE(outputLines(*first), QStringList {"running"});
        QString errors;
        if (runsIn.isEmpty()) {
            // Where none can, it runs without a folder; a later launch says
            // that it runs.
            const QString expected =
                "Quillpads runs without passing files between launches: " + reasons + u'.';
            QTRY_VERIFY2_WITH_TIMEOUT((errors += errorsOf(*first)).contains(expected), qPrintable(errors),
                                      10000);
            auto second = launch(name, 0, {QStringLiteral("/a.qpxml")}, {}, environment);
            QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
            QCOMPARE(
                outputLines(*second),
                QStringList {"already running: Quillpads is already running.  It cannot be reached from a "
                             "later launch: " +
                             reasons + u'.'});
            first->kill();
            first->waitForFinished(5000);
            return;
        }
        const QString folder = runsIn == "temporary" ? temporaryFolder : configurationFolder;
        const QString expected = "Quillpads keeps its lock and socket in " + folder + ": " + reasons + u'.';
        QTRY_VERIFY2_WITH_TIMEOUT((errors += errorsOf(*first)).contains(expected), qPrintable(errors), 10000);
        QCOMPARE(entryAt(folder + u'/' + name + QStringLiteral(".socket")).mode, mode_t(S_IFSOCK | 0600));
        handsOverTo(*first, name, environment);
    }

    void aLaunchFindsTheInstanceInALaterFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the runtime folder closed to its owner, then opened") << "closed";
        QTest::newRow("the runtime folder full, then emptied") << "full";
    }

    void aLaunchFindsTheInstanceInALaterFolder()
    {
        // The instance runs from the temporary folder's, as the runtime
        // folder was unfit when it started. A later launch that finds the
        // runtime folder fit again, and takes the lock there, hands its
        // files to the instance all the same.
        QFETCH(QString, kind);
        const QString name = QStringLiteral("qp-later");
        QTemporaryDir top;
        const QString runtime = top.filePath("runtime");
        std::unique_ptr<qptest::MemoryDisk> disk;
        if (kind == "closed") {
            QVERIFY(QDir().mkdir(runtime, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            disk = std::make_unique<qptest::MemoryDisk>(QStringLiteral("tmpfs"), runtime,
                                                        "size=64k,nr_inodes=16,mode=0700");
            if (!disk->mounted())
                QSKIP(qPrintable(disk->problem()));
            QVERIFY(fillUp(runtime));
        }
        QVERIFY(QDir().mkdir(top.filePath("tmp")));
        QProcessEnvironment environment = withoutRuntimeFolder(top.filePath("tmp"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        auto first = launch(name, 60000, {}, {}, environment);
        QVERIFY(first->waitForReadyRead(20000));
        QCOMPARE(outputLines(*first), QStringList {"running"});
        const QString temporaryFolder = top.filePath(QStringLiteral("tmp/quillpads-%1").arg(::getuid()));
        QVERIFY(QFileInfo::exists(temporaryFolder + u'/' + name + QStringLiteral(".socket")));

        if (kind == "closed")
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        else
            emptyOut(runtime);
        handsOverTo(*first, name, environment);
        if (QTest::currentTestFailed())
            return;
        // The later launch left no socket in the runtime folder.
        QVERIFY(!QFileInfo::exists(runtime + u'/' + name + QStringLiteral(".socket")));
    }

    void aFolderNamedTwiceHoldsOneInstance()
    {
        // The runtime folder is the temporary folder's, named again: the
        // instance that holds the lock there is this one.
        QTemporaryDir temporary;
        const QString folder = temporary.filePath(QStringLiteral("quillpads-%1").arg(::getuid()));
        QVERIFY(QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SavedVariable savedRuntime("XDG_RUNTIME_DIR");
        SavedVariable savedTemporary("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        SingleInstance instance(QStringLiteral("qp-twice"), nullptr, kModuleFolder);
        QCOMPARE(instance.start({}, 2000), SingleInstance::Outcome::Running);
        QTRY_VERIFY(instance.isListening());
        QSignalSpy opens(&instance, &SingleInstance::openRequested);
        auto second = launch(QStringLiteral("qp-twice"), 0, {QStringLiteral("/a.qpxml")});
        QTRY_COMPARE_WITH_TIMEOUT(opens.count(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 10000);
        QCOMPARE(outputLines(*second), QStringList {"handed"});
    }

    void aLaunchWithAFolderFindsAnInstanceThatRunsWithout()
    {
        // An instance that had no folder to run from runs on; a later launch
        // that has one says that Quillpads is already running, instead of
        // running beside it.
        QTemporaryDir temporary;
        const QString configuration = temporary.filePath("config");
        const QProcessEnvironment environment = withoutAnyPrivateFolder(temporary);
        auto first = launch(QStringLiteral("qp-without"), 60000, {}, {}, environment);
        QVERIFY(first->waitForReadyRead(20000));
        QCOMPARE(outputLines(*first), QStringList {"running"});

        SingleInstance later(QStringLiteral("qp-without"), nullptr, kModuleFolder);
        QCOMPARE(later.start({QStringLiteral("/a.qpxml")}), SingleInstance::Outcome::AlreadyRunning);
        QVERIFY2(later.errorString().startsWith(QLatin1String("Quillpads is already running.")),
                 qPrintable(later.errorString()));
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(!QFileInfo::exists(runtime + QStringLiteral("/qp-without.socket")));

        // It let the lock go: once the instance has gone, a launch runs.
        first->kill();
        first->waitForFinished(5000);
        SingleInstance next(QStringLiteral("qp-without"), nullptr, kModuleFolder);
        QCOMPARE(next.start({}), SingleInstance::Outcome::Running);
    }

    void aTemporaryFolderLeftClosedToItsOwnerIsTakenAgain()
    {
        // Made under a umask that took the user's own bits: the folder is
        // the user's to use, and is given its permissions back.
        QTemporaryDir temporary;
        const QString folder = temporary.filePath(QStringLiteral("quillpads-%1").arg(::getuid()));
        QVERIFY(QDir().mkdir(folder, QFile::ReadOwner | QFile::ExeOwner));
        auto launched =
            launch(QStringLiteral("qp-closed"), 0, {}, {}, withoutRuntimeFolder(temporary.path()));
        QTRY_VERIFY_WITH_TIMEOUT(launched->state() == QProcess::NotRunning, 20000);
        QCOMPARE(outputLines(*launched), QStringList {"running"});
        const QString errors = errorsOf(*launched);
        QVERIFY2(!errors.contains(QLatin1String("keeps its lock and socket")), qPrintable(errors));
        QCOMPARE(entryAt(folder), (Entry {::geteuid(), S_IFDIR | 0700, {"qp-closed.lock"}}));
    }

    void aCallerClosingInTheMiddleOfAFrameLeavesNothingHeld()
    {
        // The instance holds one frame at most here.
        InstanceChannel::Limits limits = patientLimits();
        limits.requestMemoryBytes = InstanceCodec::kMaxFrameBytes + InstanceCodec::kMaxFrameBytes / 2;
        Listener listener(limits);
        const QByteArray frame = largestFrame(InstanceCodec::Kind::Open);
        auto first = listener.connect();
        first->write(frame.first(frame.size() / 2));
        // While the first caller's frame is held, a second one is refused.
        auto second = listener.connect();
        second->write(frame.first(InstanceCodec::kHeaderBytes));
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(first->state(), QLocalSocket::ConnectedState);
        // The first goes in the middle of its frame: what it held is let go.
        first->abort();
        QVERIFY(isHeard(listener, frame));
        QCOMPARE(listener.requests.size(), 1);
        QCOMPARE(listener.requests.first().first().size(), InstanceCodec::kMaxPathLength);
    }

    void aSilentCallerIsDropped_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a header") << frameHeader(InstanceCodec::Kind::Open, 8).first(4);
        QTest::newRow("half a frame")
            << frameHeader(InstanceCodec::Kind::Open, 12) + pathBytes("/a.qpxml").first(6);
    }

    void aSilentCallerIsDropped()
    {
        QFETCH(QByteArray, sent);
        InstanceChannel::Limits limits = patientLimits();
        limits.silentCallerMs = 300;
        Listener listener(limits);
        auto caller = listener.connect();
        caller->write(sent);
        QTRY_COMPARE_WITH_TIMEOUT(caller->state(), QLocalSocket::UnconnectedState, 20000);
        QVERIFY(listener.requests.isEmpty());
    }

    void aTricklingCallerCannotStretchItsRequest()
    {
        // A byte at a time, never silent for long: the request is dropped
        // when its time is up all the same.
        InstanceChannel::Limits limits = patientLimits();
        limits.silentCallerMs = 5000;
        limits.requestMs = 1500;
        Listener listener(limits);
        const QByteArray frame = InstanceCodec::encodeFrame(InstanceCodec::Kind::Open, {QString(200, u'a')});
        auto caller = listener.connect();
        qsizetype sent = 0;
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&] {
            if (caller->state() == QLocalSocket::ConnectedState && sent < frame.size())
                caller->write(frame.sliced(sent++, 1));
        });
        trickle.start(100);
        // The frame would take 40 s; the silence alone would never end it.
        QTRY_COMPARE_WITH_TIMEOUT(caller->state(), QLocalSocket::UnconnectedState, 20000);
        QVERIFY2(sent < frame.size(), qPrintable(QString::number(sent)));
        QVERIFY(listener.requests.isEmpty());
    }

    void callersAtOnceShareOneLimitOnWhatIsHeld()
    {
        // Four frames of the largest size may be held, for all callers
        // together: a fifth is refused from its header, and once the first
        // four have gone, a caller is heard again.
        InstanceChannel::Limits limits = patientLimits();
        limits.requestMemoryBytes = 4 * InstanceCodec::kMaxFrameBytes;
        Listener listener(limits);
        const QByteArray frame = largestFrame(InstanceCodec::Kind::Open);
        std::vector<std::unique_ptr<QLocalSocket>> callers;
        for (int i = 0; i < 8; ++i) {
            callers.push_back(listener.connect());
            callers.back()->write(frame.first(InstanceCodec::kHeaderBytes + 1000));
        }
        const auto connected = [&] {
            return std::count_if(callers.begin(), callers.end(), [](const auto& caller) {
                return caller->state() == QLocalSocket::ConnectedState;
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(connected(), 4, 10000);
        callers.clear();
        QVERIFY(isHeard(listener, frame));
        QCOMPARE(listener.requests.size(), 1);
    }

    void callersBeyondSixtyFourAtOnceAreDropped()
    {
        // Each caller holds a connection: beyond 64 at once, a new one is
        // sent away at once, and the instance still hears the next caller
        // once some have gone.
        Listener listener(patientLimits());
        std::vector<std::unique_ptr<QLocalSocket>> callers;
        for (int i = 0; i < 70; ++i) {
            callers.push_back(listener.connect());
            QCoreApplication::processEvents();  // the instance takes it in
        }
        const auto connected = [&] {
            return std::count_if(callers.begin(), callers.end(), [](const auto& caller) {
                return caller->state() == QLocalSocket::ConnectedState;
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(connected(), 64, 10000);
        callers.clear();
        QVERIFY(isHeard(listener, InstanceCodec::encodeFrame(InstanceCodec::Kind::Open, {"/a.qpxml"})));
    }

    void aRequestIsPaidForWithWhatItsPathsHold_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("taken");
        // Either comes in less than 2 MiB; as strings, one-character paths
        // hold many times the bytes they came in.
        QTest::newRow("200,000 one-character paths") << 200000 << 1 << false;
        QTest::newRow("four paths of 200,000 characters") << 4 << 200000 << true;
    }

    void aRequestIsPaidForWithWhatItsPathsHold()
    {
        QFETCH(int, count);
        QFETCH(int, length);
        QFETCH(bool, taken);
        InstanceChannel::Limits limits = patientLimits();
        limits.requestMemoryBytes = 2 * InstanceCodec::kMaxFrameBytes;
        Listener listener(limits);
        const QStringList paths(count, u'/' + QString(length - 1, u'a'));

        // A launch held to the same budget says beforehand when its request
        // would not be taken, and sends nothing then.
        const std::unique_ptr<InstanceChannel> launch = loadChannel();
        launch->setLimits(limits);
        std::atomic<bool> sent = false;
        InstanceChannel::Delivery delivery = InstanceChannel::Delivery::NoAnswer;
        std::thread sender([&] {
            delivery = launch->send(listener.socketPath(), InstanceChannel::Request::Open, paths, 10000);
            sent = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(sent, 20000);
        sender.join();
        QCOMPARE(int(delivery),
                 int(taken ? InstanceChannel::Delivery::Taken : InstanceChannel::Delivery::TooLarge));
        const QString refusal = QStringLiteral("The paths of the %1 files named are more than a running "
                                               "Quillpads takes")
                                    .arg(count);
        if (!taken)
            QVERIFY2(launch->errorString().startsWith(refusal), qPrintable(launch->errorString()));

        // Sent all the same, by another program, the request is dropped
        // before it holds more.
        const InstanceCodec::Encoder frames(InstanceCodec::Kind::Open, paths);
        auto caller = listener.connect();
        for (qsizetype i = 0; i < frames.frameCount(); ++i)
            caller->write(frames.frame(i));
        QTRY_COMPARE_WITH_TIMEOUT(caller->state(), QLocalSocket::UnconnectedState, 20000);
        QCOMPARE(caller->readAll() == "k", taken);
        QTRY_COMPARE(listener.requests.size(), taken ? 2 : 0);
    }

    void whatARequestHeldIsFreeAgainOnceItIsHandedOn_data()
    {
        QTest::addColumn<bool>("handlerFails");
        QTest::newRow("the handler returns") << false;
        QTest::newRow("the handler throws") << true;
    }

    void whatARequestHeldIsFreeAgainOnceItIsHandedOn()
    {
        // Each request holds most of what may be held at once: one after
        // another, every one is taken, also when the handler of each fails.
        // (The program's application stops what a handler throws before the
        // event loop; so does this test's.)
        QFETCH(bool, handlerFails);
        InstanceChannel::Limits limits = patientLimits();
        limits.requestMemoryBytes = 2 * InstanceCodec::kMaxFrameBytes;
        int failures = 0;
        auto& application = *qobject_cast<platform::GuardedApplication*>(QCoreApplication::instance());
        application.setUnhandledFailureHook([&failures](const platform::Failure&) { return ++failures > 0; });
        const auto unhook = qScopeGuard([&application] { application.setUnhandledFailureHook({}); });
        Listener listener(limits, [handlerFails](const platform::HandedPaths&) {
            if (handlerFails)
                throw std::runtime_error("the handler fails");
        });
        const QByteArray request = requestOfThreeLongPaths();
        for (int i = 0; i < 5; ++i)
            QVERIFY(isHeard(listener, request));
        QCOMPARE(listener.requests.size(), 5);
        QCOMPARE(failures, handlerFails ? 5 : 0);
    }

    void aRequestStaysChargedWhileItsPathsAreKept()
    {
        // The handler keeps the paths it was handed, as the program keeps
        // the files that wait for a dialog to close: the request stays
        // charged, and the next one, which would hold as much, is dropped
        // until they go.
        InstanceChannel::Limits limits = patientLimits();
        limits.requestMemoryBytes = 2 * InstanceCodec::kMaxFrameBytes;
        QList<platform::HandedPaths> kept;
        Listener listener(limits, [&kept](const platform::HandedPaths& paths) { kept << paths; });
        const QByteArray request = requestOfThreeLongPaths();
        QVERIFY(isHeard(listener, request));
        auto refused = listener.connect();
        refused->write(request);
        QTRY_COMPARE_WITH_TIMEOUT(refused->state(), QLocalSocket::UnconnectedState, 20000);
        QVERIFY(refused->readAll().isEmpty());  // no answer
        QCOMPARE(listener.requests.size(), 1);
        kept.clear();
        QVERIFY(isHeard(listener, request));
        QCOMPARE(listener.requests.size(), 2);
    }

    void aMalformedFrameEndsTheConnectionAtOnce_data()
    {
        QTest::addColumn<QByteArray>("sent");
        const QByteArray valid = InstanceCodec::encodeFrame(InstanceCodec::Kind::MorePaths, {"/a.qpxml"});
        QTest::newRow("a path of an odd byte length")
            << frameHeader(InstanceCodec::Kind::Open, 7) + QByteArray("\0\0\0\3abc", 7);
        QTest::newRow("over the limit, without its body")
            << frameHeader(InstanceCodec::Kind::Open, InstanceCodec::kMaxFrameBytes);
        QTest::newRow("garbage after a frame") << valid + QByteArray("garbage after it");
        QTest::newRow("bytes after the whole request")
            << InstanceCodec::encodeFrame(InstanceCodec::Kind::Open, {"/a.qpxml"}) + valid.first(3);
        QTest::newRow("paths before a request to come to the front")
            << valid + InstanceCodec::encodeFrame(InstanceCodec::Kind::Raise, {});
        QTest::newRow("relative paths, never taken, before a request to come to the front")
            << InstanceCodec::encodeFrame(InstanceCodec::Kind::MorePaths, {"a.qpxml", ""}) +
                InstanceCodec::encodeFrame(InstanceCodec::Kind::Raise, {});
    }

    void aMalformedFrameEndsTheConnectionAtOnce()
    {
        QFETCH(QByteArray, sent);
        Listener listener(patientLimits());
        auto caller = listener.connect();
        caller->write(sent);
        QTRY_COMPARE_WITH_TIMEOUT(caller->state(), QLocalSocket::UnconnectedState, 20000);
        QVERIFY(caller->readAll().isEmpty());  // no answer
        QVERIFY(listener.requests.isEmpty());
    }

    void anotherUsersCallIsNotHeard()
    {
        // Even where the socket is open to everyone.
        Listener listener(patientLimits());
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(listener.socketPath()).path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(listener.socketPath()).constData(), 0777), 0);
        const QByteArray path = QFile::encodeName(listener.socketPath());
        const QByteArray request = InstanceCodec::encodeFrame(InstanceCodec::Kind::Open, {"/a.qpxml"});
        AsNobody caller;
        if (!caller.run([&] {
                const sockaddr_un address = socketAddress(path);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                return fd >= 0 &&
                    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::write(fd, request.constData(), std::size_t(request.size())) == request.size();
            }))
            QSKIP("no process of the user nobody could call");
        // Its request waits in the socket now.
        // This user's call, made after it, is heard; the other was not.
        QVERIFY(isHeard(listener, request));
        QCOMPARE(listener.requests.size(), 1);
    }
    void aLaunchWaitsAsLongAsTheInstanceTakesItsRequest_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<int>("paths");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<int>("delivery");
        // 4 MB taken at 800 KB a second.
        QTest::newRow("taken slowly")
            << true << 16384 << 20 << 20000 << 1000 << int(InstanceChannel::Delivery::Taken);
        // 400 KB taken 8 KB at a time, 200 KB a second, with a short stall:
        // the instance takes something in every stall, but a frame handed to
        // the kernel whole fills its queue with more than it takes in one.
        QTest::newRow("taken slowly long after the last was sent")
            << true << 8192 << 40 << 2000 << 800 << int(InstanceChannel::Delivery::Taken);
        QTest::newRow("nothing taken")
            << false << 16384 << 20 << 20000 << 1000 << int(InstanceChannel::Delivery::NoAnswer);
    }

    void aLaunchWaitsAsLongAsTheInstanceTakesItsRequest()
    {
        // An instance that takes a request of some megabytes a little at a
        // time, far longer than a launch waits while nothing moves; or one
        // that takes nothing.
        QFETCH(bool, reads);
        QFETCH(int, piece);
        QFETCH(int, everyMs);
        QFETCH(int, paths);
        QFETCH(int, stallMs);
        QFETCH(int, delivery);
        // The launch sees the instance take something only when the kernel
        // has room again, some pieces later: the instance must take each
        // piece well inside an eighth of the stall. A machine that held it
        // back for longer did not test the launch, which then rightly gives
        // up; such a try is made again.
        const auto steadyEnough = std::chrono::milliseconds(stallMs / 8);
        for (int attempt = 0; attempt < 5; ++attempt) {
            const SlowInstance::Outcome outcome = SlowInstance::send(reads, piece, everyMs, paths, stallMs);
            if (reads && outcome.longestPause > steadyEnough)
                continue;
            QVERIFY2(int(outcome.delivered) == delivery,
                     qPrintable(QStringLiteral("delivered %1; the instance took a piece at most %2 ms "
                                               "after the one before")
                                    .arg(int(outcome.delivered))
                                    .arg(outcome.longestPause.count())));
            return;
        }
        QSKIP("the machine never let the instance take its pieces steadily enough");
    }
};

int main(int argc, char** argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--instance") == 0)
        return runInstance(argc, argv);
    qptest::TemporaryHome home;
    platform::GuardedApplication app(argc, argv);
    TestSingleInstance tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_singleinstance.moc"
