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
// The later launches that may wait in the socket's queue until the instance
// takes them in: all that come while its first window comes up.
constexpr int kSocketQueue = SOMAXCONN;

}  // namespace

/// A folder that may hold the lock and the socket, as far as it has been
/// looked at.
struct SingleInstance::Place {
    PrivateFolder::Place where;
    std::optional<PrivateFolder> folder;
    QString refusal;  ///< why it is not fit, once looked at
    bool lookedAt = false;
    bool madeWhereMissing = false;  ///< looked at, made where it was missing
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

    /// The name of the instance `name` of this user.
    explicit Presence(const QString& name)
    {
        const QByteArray encoded =
            QFile::encodeName(QStringLiteral("quillpads-instance/%1/%2").arg(::geteuid()).arg(name));
        m_address.sun_family = AF_UNIX;
        const std::size_t length = std::min(std::size_t(encoded.size()), sizeof(m_address.sun_path) - 1);
        std::memcpy(m_address.sun_path + 1, encoded.constData(), length);  // sun_path[0] == 0: abstract
        m_size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    }
    ~Presence()
    {
        m_notifier.reset();  // before the descriptor it watches
        m_fd.reset();
    }
    Presence(const Presence&) = delete;
    Presence& operator=(const Presence&) = delete;

    Result claim()
    {
        m_error.clear();
        FileDescriptor holder(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!holder.valid())
            return fail();
        if (::bind(holder.get(), address(), m_size) == 0 && ::listen(holder.get(), SOMAXCONN) == 0) {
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
        const std::optional<uid_t> holderUser = askHolder();
        if (!holderUser)
            return m_error.isEmpty() ? Result::Busy : Result::Failed;
        return *holderUser == ::geteuid() ? Result::HeldByUser : Result::HeldByOther;
    }

    /// Whether a process of this user holds the name and answers on it: an
    /// instance that runs without a folder.
    bool heldByThisUser() { return askHolder() == ::geteuid(); }

    QString errorString() const { return m_error; }

private:
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&m_address); }

    /// The user of the process that holds the name and answers on it;
    /// none where nobody does (or no socket could be made to ask: then
    /// errorString() says why).
    std::optional<uid_t> askHolder()
    {
        const FileDescriptor asker(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!asker.valid()) {
            fail();
            return std::nullopt;
        }
        ucred credentials {};
        socklen_t credentialsSize = sizeof(credentials);
        if (::connect(asker.get(), address(), m_size) == 0 &&
            ::getsockopt(asker.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsSize) == 0)
            return credentials.uid;
        return std::nullopt;
    }

    Result fail()
    {
        m_error = qt_error_string(errno);
        return Result::Failed;
    }

    sockaddr_un m_address {};
    socklen_t m_size = 0;
    FileDescriptor m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_error;
};

SingleInstance::SingleInstance(QString name, QObject* parent, QString moduleFolder)
    : QObject(parent), m_name(std::move(name)), m_moduleFolder(std::move(moduleFolder))
{
    const QList<PrivateFolder::Place> places = PrivateFolder::runtimePlaces();
    for (const PrivateFolder::Place& where : places)
        m_places.push_back(Place {where, std::nullopt, {}, false, false});
    // The first fit folder is opened and checked now, as things stand when
    // the program starts; the others once they are needed.
    for (qsizetype index = 0; index < qsizetype(m_places.size()) && m_at < 0; ++index) {
        if (folderAt(index, true, nullptr))
            m_at = index;
    }
}

SingleInstance::~SingleInstance()
{
    // The channel goes first, and the socket's file after it, while the lock
    // is still held: the file cannot be a later instance's yet.
    m_channel.reset();
    letGo(m_at);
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

const PrivateFolder* SingleInstance::folderAt(qsizetype index, bool make, QString* why)
{
    Place& place = m_places[std::size_t(index)];
    if (!place.folder && !place.madeWhereMissing && (make || !place.lookedAt)) {
        place.folder = PrivateFolder::open(place.where, make, &place.refusal);
        place.lookedAt = true;
        place.madeWhereMissing = make;
    }
    if (!place.folder && why)
        *why = place.where.shown + u' ' + place.refusal;
    return place.folder ? &*place.folder : nullptr;
}

const PrivateFolder* SingleInstance::folder() const
{
    return m_at >= 0 ? &*m_places[std::size_t(m_at)].folder : nullptr;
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
    return folder() ? folder()->path() + u'/' + socketName() : QString();
}

QString SingleInstance::lockPath() const
{
    return folder() ? folder()->path() + u'/' + lockName() : QString();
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
    for (;;) {
        // Why each folder before the one taken was passed over.
        QStringList passedOver;
        // The place whose lock another process holds: an instance runs there,
        // or is starting up.
        std::optional<qsizetype> holder;
        for (qsizetype index = 0; index < qsizetype(m_places.size()) && !holder; ++index) {
            QString why;
            if (!folderAt(index, true, &why)) {
                passedOver << why;
                continue;
            }
            const Claim claimed = claim(index, why);
            if (claimed == Claim::Unfit) {
                passedOver << why;
                continue;
            }
            if (claimed == Claim::Held) {
                holder = index;
                continue;
            }
            // An instance that took its lock in another folder, while this
            // one could not hold it, still runs there.
            holder = holderElsewhere(index);
            if (holder) {
                letGo(index);
                continue;
            }
            if (Presence(m_name).heldByThisUser()) {
                letGo(index);
                m_at = -1;
                m_error = QStringLiteral("Quillpads is already running.\n\nIt cannot be reached from a later "
                                         "launch: it found no folder of its own for its lock and socket.");
                return Outcome::AlreadyRunning;
            }
            m_at = index;
            if (!passedOver.isEmpty())
                qWarning("Quillpads keeps its lock and socket in %s: %s.", qPrintable(folder()->path()),
                         qPrintable(passedOver.join(QStringLiteral("; "))));
            // Loading the channel waits for the event loop: the first window
            // does not wait for the socket library. Until then, later
            // launches wait in the socket's queue.
            QTimer::singleShot(0, this, &SingleInstance::listen);
            return Outcome::Running;
        }
        if (!holder)
            return startWithoutFolder(passedOver, timeoutMs);
        m_at = *holder;
        InstanceChannel* const sender = channel();
        if (!sender)
            return Outcome::Failed;
        const auto request =
            paths.isEmpty() ? InstanceChannel::Request::Raise : InstanceChannel::Request::Open;
        switch (sender->send(folder()->reach(socketName()), request, paths, timeoutMs)) {
        case InstanceChannel::Delivery::Taken: return Outcome::HandedOver;
        case InstanceChannel::Delivery::TooLarge: m_error = sender->errorString(); return Outcome::Failed;
        case InstanceChannel::Delivery::NoAnswer: break;
        }
        // The holder of the lock does not answer: it is starting up, or it is
        // a launch that is passing the folder over. Ask again shortly.
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Another Quillpads is running but does not answer.");
            return Outcome::Failed;
        }
        QThread::msleep(50);
    }
}

SingleInstance::Claim SingleInstance::claim(qsizetype index, QString& why)
{
    const Place& place = m_places[std::size_t(index)];
    const auto unfit = [&](const char* what) {
        const QString error = qt_error_string(errno);
        why = place.where.shown + u' ' + QString::fromLatin1(what).arg(error);
        return Claim::Unfit;
    };
    FileDescriptor lock(place.folder->openLockFile(lockName(), true));
    if (!lock.valid())
        return unfit("cannot hold the lock file (%1)");
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Claim::Held : unfit("takes no locks (%1)");
    // The socket is made with the lock, not when the instance first listens:
    // a folder that cannot hold it is passed over like one that cannot hold
    // the lock file (and the lock there goes with `lock`).
    FileDescriptor socket(place.folder->makeSocket(socketName(), kSocketQueue));
    if (!socket.valid())
        return unfit("cannot hold the socket (%1)");
    m_lock = std::move(lock);
    m_socket = std::move(socket);
    m_ownsSocketFile = true;
    return Claim::Taken;
}

std::optional<qsizetype> SingleInstance::holderElsewhere(qsizetype taken)
{
    const PrivateFolder& mine = *m_places[std::size_t(taken)].folder;
    for (qsizetype index = 0; index < qsizetype(m_places.size()); ++index) {
        if (index == taken)
            continue;
        // A folder that is not fit, or missing, holds no instance of this
        // user's; nor is one made here to look in it. The folder taken,
        // named twice, holds this one.
        const PrivateFolder* const other = folderAt(index, false, nullptr);
        if (!other || other->isSameAs(mine))
            continue;
        // Nor does a folder without the lock file. A shared lock is refused
        // only while another process holds the lock: two launches that look
        // at once do not keep each other out.
        const FileDescriptor lock(other->openLockFile(lockName(), false));
        if (lock.valid() && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return index;
    }
    return std::nullopt;
}

void SingleInstance::letGo(qsizetype index)
{
    m_socket.reset();
    if (m_ownsSocketFile && index >= 0)
        m_places[std::size_t(index)].folder->remove(socketName());
    m_ownsSocketFile = false;
    m_lock.reset();
}

SingleInstance::Outcome SingleInstance::startWithoutFolder(const QStringList& refusals, int timeoutMs)
{
    // No folder that only this user can write, or none that can hold the
    // lock and the socket: a lock or a socket anywhere else could be held or
    // listened on by another user. Files cannot be passed between launches;
    // one instance runs all the same.
    m_at = -1;
    const QString refused = refusals.join(QStringLiteral("; "));
    m_presence = std::make_unique<Presence>(m_name);
    const QDeadlineTimer deadline(std::min(timeoutMs, kNameAnswersMs));
    for (;;) {
        switch (m_presence->claim()) {
        case Presence::Result::Taken:
            m_error =
                QStringLiteral("Quillpads runs without passing files between launches: %1.").arg(refused);
            qWarning("%s", qPrintable(m_error));
            return Outcome::Running;
        case Presence::Result::HeldByUser:
            m_error = QStringLiteral(
                          "Quillpads is already running.\n\nIt cannot be reached from a later launch: %1.")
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
        folders << QCoreApplication::applicationDirPath() << QString::fromUtf8(BuildInfo::ModuleFolder);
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
    if (m_listening || !m_socket.valid())
        return;
    InstanceChannel* const listener = channel();
    // The channel takes the socket over, whether it listens or not.
    m_listening = listener &&
        listener->listen(m_socket.release(),
                         [this](InstanceChannel::Request request, const HandedPaths& paths) {
                             if (request == InstanceChannel::Request::Raise || !paths || paths->isEmpty())
                                 emit raiseRequested();
                             else
                                 emit openRequested(paths);
                         });
    if (m_listening)
        return;
    if (listener)
        m_error = listener->errorString();
    // Nobody takes the calls: the socket goes, so that later launches learn
    // so at once instead of waiting in its queue.
    m_socket.reset();
    if (m_ownsSocketFile)
        folder()->remove(socketName());
    m_ownsSocketFile = false;
    qWarning("Quillpads does not answer later launches: %s", qPrintable(m_error));
}

}  // namespace platform
