#pragma once
// Mounts of a test's own (and a benchmark's): a mount namespace of the
// process's own, so that nothing it mounts shows elsewhere or outlives it,
// and folders mounted through FUSE. Mounting needs root. All inline, so that
// the benchmarks, which are built without the tests, use them as well.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace qptest {

/// What failed, and the system's words for errno.
inline QString SystemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

/// Gives the calling thread a mount namespace of its own, once: what it
/// mounts (and what the programs it starts mount) goes with the process.
/// Empty when done, else why not (mounting needs root).
inline QString OwnMountNamespace()
{
    static const QString problem = [] {
        if (::geteuid() != 0)
            return QStringLiteral("mounting a folder needs root");
        if (::unshare(CLONE_NEWNS) != 0)
            return SystemError("a mount namespace of the test's own could not be made");
        // Nothing mounted here reaches the namespace it came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return SystemError("the test's mounts could not be kept to itself");
        return QString();
    }();
    return problem;
}

/// The runtime folder /run/user/<uid> of the user `uid`, which the program
/// keeps the locks of that user's copies in, whatever $XDG_RUNTIME_DIR says:
/// as the superuser, in an empty /run/user of the process's own (its own
/// mount namespace), made for the user on first use, so that a test's locks
/// are its own; else the user's own, as the session made it (empty where
/// there is none, and the program then keeps its locks in /tmp/quillpads-<uid>).
inline QString UserRuntimeFolder(uid_t uid)
{
    static const bool own = [] {
        if (!OwnMountNamespace().isEmpty())
            return false;
        QDir().mkpath(QStringLiteral("/run/user"));
        return ::mount("quillpads-test", "/run/user", "tmpfs", 0, "mode=0755") == 0;
    }();
    const QString path = QStringLiteral("/run/user/%1").arg(uid);
    const QByteArray encoded = QFile::encodeName(path);
    if (own && ::mkdir(encoded.constData(), 0700) == 0 && ::chown(encoded.constData(), uid, gid_t(-1)) != 0)
        qFatal("cannot give %s to its user", encoded.constData());
    return QFileInfo(path).isDir() ? path : QString();
}

/// While it lives, none of the folders the superuser's copies of the program
/// keep their locks in is fit (UserRuntimeFolder): /run/user/0, the test's
/// own, may be written by others, and /tmp/quillpads-0 and the home
/// folder's configuration folder are covered by folders others may write,
/// in the process's own mount namespace. For the superuser alone: problem()
/// says why not.
class NoFolderForLocks {
public:
    NoFolderForLocks()
    {
        if (::geteuid() != 0 || UserRuntimeFolder(0).isEmpty()) {
            m_problem = QStringLiteral("only the superuser's folders of locks can be taken away");
            return;
        }
        const QByteArray runtime = QFile::encodeName(UserRuntimeFolder(0));
        const QByteArray temporary("/tmp/quillpads-0");
        const QByteArray home =
            QFile::encodeName(QDir::cleanPath(QString::fromLocal8Bit(::getpwuid(0)->pw_dir)));
        if ((::mkdir(temporary.constData(), 0700) != 0 && errno != EEXIST) ||
            ::mount("quillpads-test", temporary.constData(), "tmpfs", 0, "mode=0777") != 0) {
            m_problem = SystemError("/tmp/quillpads-0 could not be covered");
            return;
        }
        m_covered << temporary;
        if (::mount("quillpads-test", home.constData(), "tmpfs", 0, "mode=0755") != 0) {
            m_problem = SystemError("the home folder could not be covered");
            return;
        }
        m_covered << home;
        const QString configuration = QFile::decodeName(home) + QStringLiteral("/.config/Quillpads");
        if (!QDir().mkpath(configuration) ||
            ::chmod(QFile::encodeName(configuration).constData(), 0777) != 0 ||
            ::chmod(runtime.constData(), 0777) != 0)
            m_problem = SystemError("the folders could not be opened to others");
        m_runtime = runtime;
    }
    ~NoFolderForLocks()
    {
        if (!m_runtime.isEmpty())
            ::chmod(m_runtime.constData(), 0700);
        for (const QByteArray& covered : std::as_const(m_covered))
            ::umount2(covered.constData(), MNT_DETACH);
    }
    NoFolderForLocks(const NoFolderForLocks&) = delete;
    NoFolderForLocks& operator=(const NoFolderForLocks&) = delete;

    /// Why the folders are fit after all: empty where none is.
    const QString& problem() const { return m_problem; }

private:
    QString m_problem;
    QByteArray m_runtime;
    QList<QByteArray> m_covered;
};

/// The system's program `name` (looked for in the system's folders as well,
/// which an ordinary user's PATH may lack); empty when it is not installed.
inline QString SystemProgram(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

/// Runs `program` with `arguments`; empty when it ran and succeeded, else
/// what went wrong.
inline QString RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
    return QString();
}

/// Whether a file system served through FUSE is mounted at `at`.
inline bool FuseMountedAt(const QString& at)
{
    constexpr long kFuseType = 0x65735546;
    struct statfs info { };
    return ::statfs(QFile::encodeName(at).constData(), &info) == 0 && info.f_type == kFuseType;
}

/// A file system mounted for a test, as long as the object lives, in the
/// process's own mount namespace (OwnMountNamespace). Where nothing could be
/// mounted (no root, a tool or a device missing), problem() says why.
class Mount {
public:
    /// Takes the file system away.
    virtual ~Mount() { unmount(); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted() const { return m_problem.isEmpty(); }
    /// Why nothing is mounted; empty when it is.
    const QString& problem() const { return m_problem; }
    /// Where it is mounted.
    const QString& path() const { return m_at; }

protected:
    /// Nothing mounted yet, at `at`.
    explicit Mount(QString at) : m_at(std::move(at)) { }

    /// Tells why nothing is mounted; empty once it is.
    void setProblem(QString problem) { m_problem = std::move(problem); }
    /// Takes the file system away now, if it is mounted (lazily: it goes
    /// once nothing uses it).
    void unmount()
    {
        if (mounted())
            ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
        m_problem = QStringLiteral("taken away");
    }

private:
    QString m_at;
    QString m_problem = QStringLiteral("nothing is mounted yet");
};

/// A file system mounted through FUSE. Its server runs in the foreground, and
/// ends when this process ends, however it ends: a test that crashed or was
/// killed leaves no server behind, and with the last of its processes its
/// namespace and the mounts in it go too.
class FuseMount : public Mount {
public:
    /// Takes the file system away, and with it the server.
    ~FuseMount() override
    {
        unmount();
        endServer(10000);
    }

protected:
    using Mount::Mount;

    /// Mounts the file system by running the system's program `name` with
    /// `arguments`, which keep its server in the foreground, and waits until
    /// it shows at path() (made when missing). Where it cannot be (no root,
    /// no FUSE, the program missing), problem() says why.
    void mount(const QString& name, const QStringList& arguments)
    {
        QString problem = OwnMountNamespace();
        if (!problem.isEmpty()) {
            setProblem(problem);
            return;
        }
        const QString program = SystemProgram(name);
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            problem = QStringLiteral("there is no /dev/fuse");
        else if (program.isEmpty())
            problem = QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(name);
        else if (!QDir().mkpath(path()))
            problem = QStringLiteral("the folder %1 could not be made").arg(path());
        else if (!m_serverLog.open())
            problem = QStringLiteral("no log for %1 could be made").arg(name);
        else
            problem = startServer(program, arguments);
        const QDeadlineTimer deadline(30000);
        while (problem.isEmpty() && !FuseMountedAt(path())) {
            if (m_server->waitForFinished(10))
                problem =
                    QStringLiteral("%1 ended: %2").arg(name, QString::fromLocal8Bit(m_serverLog.readAll()));
            else if (deadline.hasExpired())
                problem = QStringLiteral("nothing mounted by %1 showed at %2").arg(name, path());
        }
        if (!problem.isEmpty())
            endServer(0);
        setProblem(problem);
    }

private:
    /// Starts the server, its errors going to the log (what it prints on its
    /// standard output, fusefat a few lines for every request, is of no
    /// use); empty when it runs, else why not.
    ///
    /// It runs under a shell that the kernel sends the termination signal
    /// when the thread that started it (the test's) has ended; the shell
    /// then kills the server and ends only once the server has. The last
    /// process to leave a mount namespace takes its mounts away as it exits,
    /// and an exFAT server (fuseblk) would wait there, for ever, for its own
    /// answer to the unmount.
    QString startServer(const QString& program, const QStringList& arguments)
    {
        static const QString script =
            QStringLiteral("trap 'ended=1' TERM\n"
                           "\"$@\" &\n"
                           "server=$!\n"
                           "trap 'kill -KILL \"$server\"; wait \"$server\"; exit 143' TERM\n"
                           "[ -z \"$ended\" ] || kill -TERM $$\n"
                           "wait \"$server\"\n");
        m_server = std::make_unique<QProcess>();
        m_server->setStandardOutputFile(QProcess::nullDevice());
        m_server->setStandardErrorFile(m_serverLog.fileName());
        const pid_t parent = ::getpid();
        m_server->setChildProcessModifier([parent] {
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
                ::_exit(127);
        });
        m_server->start(QStringLiteral("/bin/sh"),
                        QStringList {QStringLiteral("-c"), script, QStringLiteral("sh"), program}
                            << arguments);
        if (!m_server->waitForStarted())
            return QStringLiteral("%1 did not start: %2").arg(program, m_server->errorString());
        return QString();
    }
    /// Ends the server: it ends by itself once its file system has gone,
    /// and is ended when it has not within `milliseconds`.
    void endServer(int milliseconds)
    {
        if (!m_server)
            return;
        if (m_server->state() != QProcess::NotRunning && !m_server->waitForFinished(milliseconds)) {
            m_server->terminate();
            m_server->waitForFinished();
        }
        m_server.reset();
    }

    /// The server, while it runs.
    std::unique_ptr<QProcess> m_server;
    /// The server's errors (and FUSE's debug output, where only that keeps
    /// it in the foreground); shown when it ended before it mounted.
    QTemporaryFile m_serverLog;
};

/// A folder seen at another place through bindfs: a file system served
/// through FUSE, which makes no unnamed files (O_TMPFILE), whose locks
/// (flock) hold among the processes that reach a file through this one view,
/// and whose files' times come from FUSE's cache.
class BindfsView : public FuseMount {
public:
    /// Shows `folder` at `at`, with bindfs's and FUSE's mount `options` (such
    /// as "attr_timeout=20": a file's times kept 20 seconds, as sshfs keeps
    /// them).
    BindfsView(const QString& folder, const QString& at, const QStringList& options = {}) : FuseMount(at)
    {
        QStringList arguments {QStringLiteral("-f")};
        if (!options.isEmpty())
            arguments << QStringLiteral("-o") << options.join(u',');
        mount(QStringLiteral("bindfs"), arguments << folder << at);
    }
};

}  // namespace qptest
