#include "platform/SingleInstance.h"

#include "platform/BuildInfo.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FolderItem.h"
#include "platform/instance/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kModuleFileName = "quillpads-instance.so";
// How long a name held without an answer is waited for where no private
// folder fits: a Quillpads of this user's listens on its name as soon as it
// holds it, and takes in whoever asks from then on.
constexpr int kNameAnswersMs = 1000;

}  // namespace

/// An exclusive advisory lock (flock) on a file in the private folder, held
/// while the file stays open. The descriptor is closed on exec, so a program
/// started from here never inherits the lock.
class SingleInstance::Lock {
public:
    enum class Result { Taken, Held, Failed };

    Lock(const PrivateFolder& folder, QString name) : m_folder(folder), m_name(std::move(name)) { }
    ~Lock() { unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    Result tryLock()
    {
        if (!m_fd.valid())
            m_fd.reset(m_folder.openFile(m_name, O_RDWR | O_CREAT));
        if (!m_fd.valid())
            return Result::Failed;
        if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0)
            return Result::Taken;
        return errno == EWOULDBLOCK ? Result::Held : Result::Failed;
    }

    /// Closing the last descriptor of the file ends the lock.
    void unlock() { m_fd.reset(); }

private:
    const PrivateFolder& m_folder;
    QString m_name;
    FileDescriptor m_fd;
};

/// Where no private folder can be had: a name in the abstract socket
/// namespace, held by listening on it while the instance runs. The kernel
/// lets the name go with the process, however it ends. Any user could take
/// a name there first, so a name that is held counts only when its holder,
/// as the kernel reports it, is this user; the kernel reports it only when
/// the holder listens and has room in its queue.
class SingleInstance::Presence {
public:
    enum class Result {
        Taken,        ///< this process holds the name now
        HeldByUser,   ///< another process of this user holds it
        HeldByOther,  ///< another user holds it
        Busy,         ///< it is held, but its holder does not listen, or has its queue full: for a
                      ///< moment, a Quillpads of this user's that has just taken it; for longer,
                      ///< another program
        Failed,       ///< no socket could be made (errorString() says why)
    };

    explicit Presence(const QString& name) : m_name(QFile::encodeName(name)) { }
    ~Presence()
    {
        m_notifier.reset();  // before the descriptor it watches
        m_fd.reset();
    }
    Presence(const Presence&) = delete;
    Presence& operator=(const Presence&) = delete;

    Result claim()
    {
        sockaddr_un address { };
        address.sun_family = AF_UNIX;
        const std::size_t length = std::min(m_name.size(), qsizetype(sizeof(address.sun_path) - 1));
        std::memcpy(address.sun_path + 1, m_name.constData(), length);  // sun_path[0] == 0: abstract
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
        const auto at = reinterpret_cast<const sockaddr*>(&address);

        FileDescriptor holder(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!holder.valid())
            return fail();
        if (::bind(holder.get(), at, size) == 0 && ::listen(holder.get(), SOMAXCONN) == 0) {
            m_fd = std::move(holder);
            // Whoever asks is let in and sent away: asking is all it takes.
            m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [fd = m_fd.get()] {
                for (int caller; (caller = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                    ::close(caller);
            });
            return Result::Taken;
        }
        const int bindError = errno;
        holder.reset();
        if (bindError != EADDRINUSE) {
            errno = bindError;
            return fail();
        }
        const FileDescriptor asker(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!asker.valid())
            return fail();
        ucred credentials { };
        socklen_t credentialsSize = sizeof(credentials);
        if (::connect(asker.get(), at, size) == 0 &&
            ::getsockopt(asker.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsSize) == 0)
            return credentials.uid == ::geteuid() ? Result::HeldByUser : Result::HeldByOther;
        return Result::Busy;
    }

    QString errorString() const { return m_error; }

private:
    Result fail()
    {
        m_error = qt_error_string(errno);
        return Result::Failed;
    }

    QByteArray m_name;
    FileDescriptor m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_error;
};

SingleInstance::SingleInstance(QString name, QObject* parent, QString moduleFolder)
    : QObject(parent),
      m_name(std::move(name)),
      m_moduleFolder(std::move(moduleFolder)),
      m_folder(runtimeFolder(&m_refusedFolders))
{
}

// The channel goes first: it removes the socket file while the lock is held.
SingleInstance::~SingleInstance()
{
    m_channel.reset();
}

bool SingleInstance::isListening() const
{
    return m_listening;
}

QString SingleInstance::nameForThisDesktop()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.startsWith(u':'))
        display.remove(0, 1);
    QString name = QStringLiteral("quillpads");
    if (!display.isEmpty()) {
        for (QChar& c : display)
            if (!(c.isLetterOrNumber() || c == u'.' || c == u'-'))
                c = u'_';
        name += u'-' + display;
    }
    return name;
}

std::optional<PrivateFolder> SingleInstance::runtimeFolder(QStringList* refusals)
{
    return PrivateFolder::runtime(refusals);
}

QString SingleInstance::socketName() const
{
    return m_name + QStringLiteral(".socket");
}

QString SingleInstance::lockName() const
{
    return m_name + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder ? m_folder->path() + u'/' + socketName() : QString();
}

QString SingleInstance::lockPath() const
{
    return m_folder ? m_folder->path() + u'/' + lockName() : QString();
}

QStringList SingleInstance::pathsFromArguments(const QStringList& arguments, const QString& workingFolder)
{
    QStringList paths;
    const QDir base(workingFolder);
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        QString path;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (!url.isValid() || !url.isLocalFile())
                continue;
            // A file on this machine: no host, "localhost" or this machine's name.
            const QString host = url.host();
            if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
                host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
                continue;
            path = url.path(QUrl::FullyDecoded);
        } else if (argument.contains(QLatin1String("://"))) {
            continue;  // a URL of another kind names no file here
        } else {
            path = argument;
        }
        if (path.isEmpty())
            continue;
        paths.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return paths;
}

SingleInstance::Outcome SingleInstance::start(const QStringList& paths, int timeoutMs)
{
    if (!m_folder)
        return startWithoutFolder(timeoutMs);
    if (!m_refusedFolders.isEmpty())
        qWarning("Quillpads keeps its lock and socket in %s: %s.", qPrintable(m_folder->path()),
                 qPrintable(m_refusedFolders.join(QStringLiteral("; "))));
    const QDeadlineTimer deadline(timeoutMs);
    // The lock is held for the whole run, until this object goes.
    m_lock = std::make_unique<Lock>(*m_folder, lockName());
    for (;;) {
        const Lock::Result locked = m_lock->tryLock();
        const int lockError = errno;
        if (locked == Lock::Result::Taken) {
            // Loading the channel and listening wait for the event loop: the
            // first window does not wait for the socket library.
            QTimer::singleShot(0, this, &SingleInstance::listen);
            return Outcome::Running;
        }
        if (locked == Lock::Result::Failed) {
            m_error = QStringLiteral("The lock file %1 cannot be made (%2).")
                          .arg(lockPath(), qt_error_string(lockError));
            return Outcome::Failed;
        }
        InstanceChannel* const sender = channel();
        if (!sender)
            return Outcome::Failed;
        const auto request = paths.isEmpty() ? InstanceChannel::Request::Raise : InstanceChannel::Request::Open;
        switch (sender->send(m_folder->reach(socketName()), request, paths, timeoutMs)) {
        case InstanceChannel::Delivery::Taken: return Outcome::HandedOver;
        case InstanceChannel::Delivery::TooLarge: m_error = sender->errorString(); return Outcome::Failed;
        case InstanceChannel::Delivery::NoAnswer: break;
        }
        // Another instance holds the lock but does not listen yet: it is
        // starting up. Ask again shortly.
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Another Quillpads is running but does not answer.");
            return Outcome::Failed;
        }
        QThread::msleep(50);
    }
}

SingleInstance::Outcome SingleInstance::startWithoutFolder(int timeoutMs)
{
    // No folder that only this user can write: a lock or a socket anywhere
    // else could be held or listened on by another user. Files cannot be
    // passed between launches; one instance runs all the same.
    const QString refused = m_refusedFolders.join(QStringLiteral("; "));
    m_presence = std::make_unique<Presence>(
        QStringLiteral("quillpads-instance/%1/%2").arg(::geteuid()).arg(m_name));
    const QDeadlineTimer deadline(std::min(timeoutMs, kNameAnswersMs));
    for (;;) {
        switch (m_presence->claim()) {
        case Presence::Result::Taken:
            m_error = QStringLiteral("Quillpads runs without passing files between launches: %1.").arg(refused);
            qWarning("%s", qPrintable(m_error));
            return Outcome::Running;
        case Presence::Result::HeldByUser:
            m_error =
                QStringLiteral("Quillpads is already running.\n\nIt cannot be reached from a later launch: %1.")
                    .arg(refused);
            return Outcome::AlreadyRunning;
        case Presence::Result::HeldByOther:
            m_error = QStringLiteral("Quillpads runs without passing files between launches, and without "
                                     "telling whether it runs already (another user holds its name): %1.")
                          .arg(refused);
            qWarning("%s", qPrintable(m_error));
            m_presence.reset();
            return Outcome::Running;
        case Presence::Result::Failed:
            m_error = QStringLiteral("Quillpads runs without passing files between launches, and without "
                                     "telling whether it runs already (%1): %2.")
                          .arg(m_presence->errorString(), refused);
            qWarning("%s", qPrintable(m_error));
            m_presence.reset();
            return Outcome::Running;
        case Presence::Result::Busy:
            if (!deadline.hasExpired())
                break;  // its holder may be a Quillpads between taking the name and listening on it
            // Held that long without an answer, it is no Quillpads of this user's.
            m_error = QStringLiteral("Quillpads runs without passing files between launches, and without "
                                     "telling whether it runs already (another program holds its name and "
                                     "does not answer): %1.")
                          .arg(refused);
            qWarning("%s", qPrintable(m_error));
            m_presence.reset();
            return Outcome::Running;
        }
        QThread::msleep(50);
    }
}

InstanceChannel* SingleInstance::channel()
{
    if (m_channel)
        return m_channel.get();
    QStringList folders;
    if (!m_moduleFolder.isEmpty()) {
        folders << m_moduleFolder;
    } else {
        folders << QCoreApplication::applicationDirPath()
                << QString::fromUtf8(BuildInfo::ModuleFolder);
    }
    QString problem;
    for (const QString& folder : std::as_const(folders)) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(kModuleFileName));
        if (!QFileInfo::exists(path))
            continue;
        // The library stays loaded for the rest of the run: the channel's
        // code must outlive every object it made.
        QLibrary module(path);
        const auto make = reinterpret_cast<MakeInstanceChannel>(module.resolve(kMakeInstanceChannelSymbol));
        if (make) {
            m_channel.reset(make());
            return m_channel.get();
        }
        problem = module.errorString();
    }
    m_error = problem.isEmpty()
        ? QStringLiteral("The module %1 is missing (looked in %2).")
              .arg(QString::fromLatin1(kModuleFileName), folders.join(QStringLiteral(", ")))
        : problem;
    return nullptr;
}

void SingleInstance::listen()
{
    if (m_listening || !m_lock)
        return;
    InstanceChannel* const listener = channel();
    // The folder is the user's alone to write; the socket in it is made
    // through the folder as opened, and closed to everyone else.
    m_listening = listener &&
        listener->listen(m_folder->reach(socketName()),
                         [this](InstanceChannel::Request request, const HandedPaths& paths) {
                             if (request == InstanceChannel::Request::Raise || !paths || paths->isEmpty())
                                 emit raiseRequested();
                             else
                                 emit openRequested(paths);
                         });
    if (m_listening && !m_folder->setMode(socketName(), 0600))
        qWarning("Quillpads cannot close its socket %s to other users: %s", qPrintable(socketPath()),
                 qPrintable(qt_error_string(errno)));
    if (!m_listening) {
        if (listener)
            m_error = listener->errorString();
        qWarning("Quillpads does not answer later launches: %s", qPrintable(m_error));
    }
}

}  // namespace platform
