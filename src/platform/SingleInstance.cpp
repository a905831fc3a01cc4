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

/// Why `folder` may not hold the lock and the socket, or an empty string when
/// it may: it must be a folder, not a symbolic link to one, owned by this user
/// and closed to everyone else. The checks are made on the folder as opened,
/// so they all concern one and the same folder.
QString whyNotPrivate(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (::lstat(path.constData(), &info) == 0) {
            if (S_ISLNK(info.st_mode))
                return QStringLiteral("is a symbolic link");
            if (!S_ISDIR(info.st_mode))
                return QStringLiteral("is not a folder");
        }
        return QStringLiteral("cannot be opened (%1)").arg(qt_error_string(error));
    }
    ::close(fd);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("is open to other users (mode %1)")
            .arg(info.st_mode & 07777, 4, 8, QChar(u'0'));
    return {};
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

QString SingleInstance::runtimeFolder(QStringList* refusals)
{
    const auto refuse = [refusals](const QString& folder, const QString& why) {
        if (refusals)
            refusals->append(folder + u' ' + why);
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString why = QDir::isAbsolutePath(runtime) ? whyNotPrivate(runtime)
                                                          : QStringLiteral("is not an absolute path");
        if (why.isEmpty())
            return QDir::cleanPath(runtime);
        refuse(QStringLiteral("the runtime folder %1").arg(runtime), why);
    }
    // No usable runtime folder: a folder of this user's own in the temporary
    // folder. It is made closed to everyone else; one found there already is
    // only used as it stands, never changed.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        const QString named = qEnvironmentVariable("TMPDIR");
        refuse(
            QStringLiteral("the temporary folder %1").arg(named.isEmpty() ? QStringLiteral("/tmp") : named),
            QStringLiteral("does not exist"));
        return {};
    }
    const QString folder = temporary + QStringLiteral("/quillpads-%1").arg(::getuid());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        refuse(folder, QStringLiteral("cannot be made (%1)").arg(qt_error_string(errno)));
        return {};
    }
    const QString why = whyNotPrivate(folder);
    if (why.isEmpty())
        return folder;
    refuse(folder, why);
    return {};
}

QString SingleInstance::socketPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + u'/' + m_name + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + u'/' + m_name + QStringLiteral(".lock");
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
    if (m_folder.isEmpty()) {
        // No folder that is this user's alone: a lock or a socket anywhere
        // else could be held or listened on by another user. Run on its own.
        m_error = QStringLiteral("Quillpads runs without passing files between launches: %1.")
                      .arg(m_refusedFolders.join(QStringLiteral("; ")));
        qWarning("%s", qPrintable(m_error));
        return Outcome::Running;
    }
    if (!m_refusedFolders.isEmpty())
        qWarning("Quillpads keeps its lock and socket in %s: %s.", qPrintable(m_folder),
                 qPrintable(m_refusedFolders.join(QStringLiteral("; "))));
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
        switch (sender->send(socketPath(), request, paths,
                             int(std::max<qint64>(deadline.remainingTime(), 1000)))) {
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
    // The folder is the user's alone, and with it the socket in it.
    m_listening = listener &&
        listener->listen(socketPath(), [this](InstanceChannel::Request request, const QStringList& paths) {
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
