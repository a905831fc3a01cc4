#include "platform/SingleInstance.h"

#include "platform/BuildInfo.h"
#include "platform/instance/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kModuleFileName = "quillpads-instance.so";

/// Whether only this user can reach into `folder`: then a socket made in it
/// needs no permissions of its own.
bool isPrivateFolder(const QString& folder)
{
    struct stat info { };
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

/// An exclusive advisory lock (flock) on a file, held while the file stays
/// open. The descriptor is closed on exec, so a program started from here
/// never inherits the lock.
class SingleInstance::Lock {
public:
    enum class Result { Taken, Held, Failed };

    explicit Lock(const QString& path) : m_path(QFile::encodeName(path)) { }
    ~Lock() { unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    Result tryLock()
    {
        if (m_fd < 0)
            m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return Result::Failed;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return Result::Taken;
        return errno == EWOULDBLOCK ? Result::Held : Result::Failed;
    }

    void unlock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // closing the last descriptor ends the lock
        m_fd = -1;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

SingleInstance::SingleInstance(QString name, QObject* parent, QString moduleFolder)
    : QObject(parent), m_name(std::move(name)), m_moduleFolder(std::move(moduleFolder))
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

QString SingleInstance::runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    // No runtime folder: a folder of this user's own in the temporary folder,
    // readable by no one else.
    const QString folder = QDir::tempPath() + QStringLiteral("/quillpads-%1").arg(::getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString SingleInstance::socketPath() const
{
    return runtimeFolder() + u'/' + m_name + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return runtimeFolder() + u'/' + m_name + QStringLiteral(".lock");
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
    const QDeadlineTimer deadline(timeoutMs);
    // The lock is held for the whole run, until this object goes.
    m_lock = std::make_unique<Lock>(lockPath());
    for (;;) {
        const Lock::Result locked = m_lock->tryLock();
        if (locked == Lock::Result::Taken) {
            // Loading the channel and listening wait for the event loop: the
            // first window does not wait for the socket library.
            QTimer::singleShot(0, this, &SingleInstance::listen);
            return Outcome::Running;
        }
        if (locked == Lock::Result::Failed) {
            m_error = QStringLiteral("The lock file %1 cannot be made.").arg(lockPath());
            return Outcome::Failed;
        }
        InstanceChannel* const sender = channel();
        if (!sender)
            return Outcome::Failed;
        const auto request = paths.isEmpty() ? InstanceChannel::Request::Raise : InstanceChannel::Request::Open;
        if (sender->send(socketPath(), request, paths, int(std::max<qint64>(deadline.remainingTime(), 1000))))
            return Outcome::HandedOver;
        // Another instance holds the lock but does not listen yet: it is
        // starting up. Ask again shortly.
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Another Quillpads is running but does not answer.");
            return Outcome::Failed;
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
    // The runtime folder is normally the user's alone; where it is not, the
    // socket itself is made reachable by this user only.
    const bool userOnly = !isPrivateFolder(runtimeFolder());
    m_listening = listener &&
        listener->listen(socketPath(), userOnly, [this](InstanceChannel::Request request, const QStringList& paths) {
            if (request == InstanceChannel::Request::Raise || paths.isEmpty())
                emit raiseRequested();
            else
                emit openRequested(paths);
        });
    if (!m_listening) {
        if (listener)
            m_error = listener->errorString();
        qWarning("Quillpads does not answer later launches: %s", qPrintable(m_error));
    }
}

}  // namespace platform
