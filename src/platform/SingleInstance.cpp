#include "platform/SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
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

// A request is one frame: magic, kind, paths (QDataStream, Qt 6.0 format).
// The running instance answers with one byte once it has taken the request.
constexpr quint32 kMagic = 0x51504431;  // "QPD1"
constexpr quint8 kOpen = 1;
constexpr quint8 kRaise = 2;
constexpr char kTaken = 'k';
constexpr qint64 kMaxRequestBytes = 4 * 1024 * 1024;
constexpr int kMaxPaths = 10000;

QDataStream::Version streamVersion()
{
    return QDataStream::Qt_6_0;
}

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

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) { }

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();  // removes the socket file
        delete m_server;
    }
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
        if (handOver(paths, int(std::max<qint64>(deadline.remainingTime(), 1000))))
            return Outcome::HandedOver;
        const Lock::Result locked = m_lock->tryLock();
        if (locked == Lock::Result::Taken) {
            // Whatever socket file is left belongs to an instance that is gone.
            QLocalServer::removeServer(socketPath());
            if (listen())
                return Outcome::Running;
            m_lock->unlock();
            return Outcome::Failed;
        }
        if (locked == Lock::Result::Failed) {
            m_error = QStringLiteral("The lock file %1 cannot be made.").arg(lockPath());
            return Outcome::Failed;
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

bool SingleInstance::handOver(const QStringList& paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(std::min(timeoutMs, 1000)))
        return false;
    QByteArray frame;
    {
        QDataStream out(&frame, QIODevice::WriteOnly);
        out.setVersion(streamVersion());
        out << kMagic << (paths.isEmpty() ? kRaise : kOpen) << paths;
    }
    socket.write(frame);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // The runtime folder is normally the user's alone; where it is not, the
    // socket itself is made reachable by this user only.
    if (!isPrivateFolder(runtimeFolder()))
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
            // A client that says nothing is dropped after a while.
            QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
            if (socket->bytesAvailable() > 0)
                serve(socket);
        }
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(streamVersion());
    in.startTransaction();
    quint32 magic = 0;
    quint8 kind = 0;
    QStringList paths;
    in >> magic;
    if (in.status() == QDataStream::Ok && magic != kMagic) {
        socket->abort();
        return;
    }
    in >> kind >> paths;
    if (!in.commitTransaction())
        return;  // the rest has not arrived yet
    if ((kind != kOpen && kind != kRaise) || paths.size() > kMaxPaths) {
        socket->abort();
        return;
    }
    // Only absolute paths are taken: the sender made them absolute against
    // its own working folder, which this process does not know.
    QStringList taken;
    for (const QString& path : std::as_const(paths))
        if (QDir::isAbsolutePath(path))
            taken.append(QDir::cleanPath(path));
    socket->putChar(kTaken);
    socket->flush();
    socket->disconnectFromServer();
    // Reported from the event loop, not from inside the socket's handler: the
    // application may open dialogs in answer.
    QTimer::singleShot(0, this, [this, kind, taken] {
        if (kind == kRaise || taken.isEmpty())
            emit raiseRequested();
        else
            emit openRequested(taken);
    });
}

}  // namespace platform
