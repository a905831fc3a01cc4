#include "platform/files/PrivateFolder.h"

#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QChar(u'0'));
}

/// Whether the folder of the status `info` is the user `user`'s own, which
/// nobody else may write, but a umask took some of the user's own
/// permissions from when it was made: it is the user's to use, and is given
/// them back (takeAgain).
bool mayBeTakenAgain(const struct stat& info, uid_t user)
{
    return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
        (info.st_mode & S_IRWXU) != S_IRWXU;
}

/// Gives the folder open at `descriptor` (its status `info`) the user's own
/// permissions back; nothing else about it changes. `info` is its status
/// then.
void takeAgain(int descriptor, struct stat& info)
{
    if (::chmod(ProcPathOf(descriptor).constData(), (info.st_mode & 07777) | S_IRWXU) == 0)
        ::fstat(descriptor, &info);
}

/// Why the folder of the status `info` is not the user `user`'s alone to
/// write, or an empty string when it is.
QString whyNotPrivate(const struct stat& info, uid_t user)
{
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != user)
        return QStringLiteral("belongs to another user");
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        return QStringLiteral("does not let you write in it (mode %1)").arg(modeText(info.st_mode));
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("can be written by other users (mode %1)").arg(modeText(info.st_mode));
    return {};
}

/// Why the folder open as `descriptor` is not the user `user`'s alone to
/// write, or to be reached as `reach` says, or an empty string when it is.
/// With `takeBack`, a folder of the user's that a umask took the user's own
/// permissions from is given them back first (mayBeTakenAgain): the look
/// that tells is the one that checks.
QString whyNotPrivate(int descriptor, uid_t user, PrivateFolder::Reach reach, bool takeBack)
{
    struct stat info { };
    if (::fstat(descriptor, &info) != 0)
        return QStringLiteral("cannot be looked at (%1)").arg(qt_error_string(errno));
    if (takeBack && mayBeTakenAgain(info, user))
        takeAgain(descriptor, info);
    if (const QString reason = whyNotPrivate(info, user); !reason.isEmpty())
        return reason;
    if (reach == PrivateFolder::Reach::ByDescriptor)
        return {};
    // Sockets are reached through the descriptor by a path under /proc.
    struct stat reached { };
    if (::stat(ProcPathOf(descriptor).constData(), &reached) != 0 || reached.st_dev != info.st_dev ||
        reached.st_ino != info.st_ino)
        return QStringLiteral("cannot be reached through /proc/self/fd");
    return {};
}

/// Why `name` in the folder `at` could not be opened as a folder.
QString whyNotOpened(int at, const QByteArray& name, int error)
{
    struct stat info { };
    if (::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("is a symbolic link");
        if (!S_ISDIR(info.st_mode))
            return QStringLiteral("is not a folder");
    }
    return QStringLiteral("cannot be opened (%1)").arg(qt_error_string(error));
}

/// Opens the folder at `path` with `flags` (by default to reach what is in
/// it, never to list it) where no symbolic link is on the way to it, nor at
/// its own name: an invalid descriptor otherwise (also on a system older
/// than Linux 5.6).
FileDescriptor openWithoutLinks(const QString& path, int flags = kFolderFlags)
{
    const QByteArray encoded = QFile::encodeName(path);
    open_how how {};
    how.flags = quint64(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return FileDescriptor(int(::syscall(SYS_openat2, AT_FDCWD, encoded.constData(), &how, sizeof how)));
}

/// Opens the folder at `path` to reach what is in it, where no symbolic link
/// on its way must not be followed: a link of another user in a folder that
/// others may write to, which `untrusted` then names (and nothing is
/// opened). A way without any link, the usual one, is told by the system in
/// the very call that opens it.
FileDescriptor openTrusted(const QString& path, QString& untrusted)
{
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    FileDescriptor opened = openWithoutLinks(path, kFlags);
    // ELOOP: a link on the way; ENOSYS: a system older than Linux 5.6 (or
    // EPERM, a sandbox that refuses the calls it does not know).
    if (opened.valid() || (errno != ELOOP && errno != ENOSYS && errno != EPERM))
        return opened;
    untrusted = FileWay::followed(path).untrusted;
    if (!untrusted.isEmpty())
        return {};
    return FileDescriptor(::open(QFile::encodeName(path).constData(), kFlags));
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::open(const QString& path, bool make, QString* why, Reach reach)
{
    const auto refuse = [why](const QString& reason) -> std::optional<PrivateFolder> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!QDir::isAbsolutePath(path))
        return refuse(QStringLiteral("is not an absolute path"));
    const QString clean = QDir::cleanPath(path);
    FileDescriptor descriptor;
    if (clean == QStringLiteral("/")) {
        descriptor.reset(::open("/", kFolderFlags));
        if (!descriptor.valid())
            return refuse(whyNotOpened(AT_FDCWD, "/", errno));
    } else {
        // The folder is there and no symbolic link is on the way to it, at
        // every use but the first: one call opens it then, as the steps below
        // would.
        descriptor = openWithoutLinks(clean);
        // Missing, where it is not to be made: so the steps below would find
        // it, whichever part of the way is missing.
        if (!descriptor.valid() && errno == ENOENT && !make)
            return refuse(QStringLiteral("cannot be opened (%1)").arg(qt_error_string(ENOENT)));
    }
    if (!descriptor.valid()) {
        // The last component is opened (and made) in its parent as opened
        // once: it is the folder that was made or found there.
        const QFileInfo info(clean);
        QString untrusted;
        const FileDescriptor parent = openTrusted(info.path(), untrusted);
        if (!untrusted.isEmpty())
            return refuse(QStringLiteral("is reached through %1, a symbolic link of another user in a folder "
                                         "that others may write to")
                              .arg(untrusted));
        if (!parent.valid())
            return refuse(
                (make ? QStringLiteral("cannot be made (%1)") : QStringLiteral("cannot be opened (%1)"))
                    .arg(qt_error_string(errno)));
        const QByteArray name = QFile::encodeName(info.fileName());
        if (make && ::mkdirat(parent.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(QStringLiteral("cannot be made (%1)").arg(qt_error_string(errno)));
        descriptor.reset(::openat(parent.get(), name.constData(), kFolderFlags));
        if (!descriptor.valid())
            return refuse(whyNotOpened(parent.get(), name, errno));
    }
    const uid_t user = ::geteuid();
    const QString reason = whyNotPrivate(descriptor.get(), user, reach, make);
    if (!reason.isEmpty())
        return refuse(reason);
    return PrivateFolder(clean, std::move(descriptor), user);
}

QList<PrivateFolder::Place> PrivateFolder::runtimePlaces()
{
    QList<Place> places;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        places << Place {runtime,
                         QStringLiteral("the runtime folder %1").arg(runtime),
                         Place::Making::Never,
                         {}};
    // No usable runtime folder: a folder of this user's own in the temporary
    // folder.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        const QString named = qEnvironmentVariable("TMPDIR");
        places << Place {
            {},
            QStringLiteral("the temporary folder %1").arg(named.isEmpty() ? QStringLiteral("/tmp") : named),
            Place::Making::Never,
            QStringLiteral("does not exist")};
    } else {
        const QString path = temporary + QStringLiteral("/quillpads-%1").arg(::getuid());
        places << Place {path, path, Place::Making::Last, {}};
    }
    // Nor that: the configuration folder, which holds what two copies of the
    // program must not share. Like the preferences, it is made with the
    // folders above it when missing.
    const QString configuration = SpecialFolder::Preferences().absolutePath();
    places << Place {configuration,
                     QStringLiteral("the configuration folder %1").arg(configuration),
                     Place::Making::WithParents,
                     {}};
    return places;
}

std::optional<PrivateFolder> PrivateFolder::open(const Place& place, bool make, QString* why, Reach reach)
{
    if (place.path.isEmpty()) {
        if (why)
            *why = place.missing;
        return std::nullopt;
    }
    make = make && place.making != Place::Making::Never;
    if (make && place.making == Place::Making::WithParents)
        FolderItem(place.path).parent().createFolder();
    return open(place.path, make, why, reach);
}

std::optional<PrivateFolder> PrivateFolder::runtime(QStringList* refusals, Reach reach)
{
    for (const Place& place : runtimePlaces()) {
        QString why;
        if (auto folder = open(place, true, &why, reach))
            return folder;
        if (refusals)
            refusals->append(place.shown + u' ' + why);
    }
    return std::nullopt;
}

std::optional<PrivateFolder> PrivateFolder::subfolder(const QString& name, QString* why) const
{
    const QByteArray encoded = QFile::encodeName(name);
    QString reason;
    FileDescriptor descriptor;
    // Made only where missing: it is there at every use but the first.
    descriptor.reset(::openat(m_descriptor.get(), encoded.constData(), kFolderFlags));
    if (!descriptor.valid() && errno == ENOENT) {
        if (::mkdirat(m_descriptor.get(), encoded.constData(), 0700) != 0 && errno != EEXIST)
            reason = QStringLiteral("cannot be made (%1)").arg(qt_error_string(errno));
        else
            descriptor.reset(::openat(m_descriptor.get(), encoded.constData(), kFolderFlags));
    }
    // It must be the user's whom this folder was checked to belong to.
    if (reason.isEmpty())
        reason = descriptor.valid() ? whyNotPrivate(descriptor.get(), m_user, Reach::ByDescriptor, true)
                                    : whyNotOpened(m_descriptor.get(), encoded, errno);
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return std::nullopt;
    }
    return PrivateFolder(m_path + u'/' + name, std::move(descriptor), m_user);
}

std::optional<PrivateFolder> PrivateFolder::openSubfolder(const QString& path, const QString& name, bool make,
                                                          uid_t user, QString* why)
{
    // Both are there, with no link on the way, and neither needs the user's
    // own permissions given back, at every use but the first: one call
    // opens the folder then, and one look at it and one at the folder it
    // lies in (reached through it) check both, as the steps below would.
    if (QDir::isAbsolutePath(path)) {
        const QString inside = QDir::cleanPath(path + u'/' + name);
        FileDescriptor descriptor = openWithoutLinks(inside);
        struct stat folder { };
        struct stat above { };
        if (descriptor.valid() && ::fstat(descriptor.get(), &folder) == 0 &&
            ::fstatat(descriptor.get(), "..", &above, AT_SYMLINK_NOFOLLOW) == 0) {
            if (whyNotPrivate(folder, user).isEmpty() && whyNotPrivate(above, user).isEmpty())
                return PrivateFolder(inside, std::move(descriptor), user);
        }
    }
    const std::optional<PrivateFolder> base = open(path, make, why, Reach::ByDescriptor);
    return base ? base->subfolder(name, why) : std::nullopt;
}

PrivateFolder::PrivateFolder(QString path, FileDescriptor descriptor, uid_t user)
    : m_path(std::move(path)), m_descriptor(std::move(descriptor)), m_user(user)
{ }

QString PrivateFolder::reach(const QString& name) const
{
    return QString::fromLatin1(ProcPathOf(m_descriptor.get())) + u'/' + name;
}

int PrivateFolder::openFile(const QString& name, int flags) const
{
    return ::openat(m_descriptor.get(), QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC,
                    0600);
}

bool PrivateFolder::setMode(const QString& name, mode_t mode) const
{
    return ::fchmodat(m_descriptor.get(), QFile::encodeName(name).constData(), mode, 0) == 0;
}

bool PrivateFolder::remove(const QString& name) const
{
    return ::unlinkat(m_descriptor.get(), QFile::encodeName(name).constData(), 0) == 0;
}

int PrivateFolder::openLockFile(const QString& name, bool make) const
{
    const QByteArray encoded = QFile::encodeName(name);
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (make ? O_CREAT : 0);
    int held = ::openat(m_descriptor.get(), encoded.constData(), flags, 0600);
    if (held < 0 && errno == EACCES && ::fchmodat(m_descriptor.get(), encoded.constData(), 0600, 0) == 0)
        held = ::openat(m_descriptor.get(), encoded.constData(), flags, 0600);
    return held;
}

int PrivateFolder::makeSocket(const QString& name, int backlog) const
{
    const QByteArray path = QFile::encodeName(reach(name));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const auto at = reinterpret_cast<const sockaddr*>(&address);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return -1;
    const QByteArray encoded = QFile::encodeName(name);
    bool bound = ::bind(socket.get(), at, sizeof(address)) == 0;
    // A file left under the name: the socket of an instance that has gone.
    if (!bound && errno == EADDRINUSE && ::unlinkat(m_descriptor.get(), encoded.constData(), 0) == 0)
        bound = ::bind(socket.get(), at, sizeof(address)) == 0;
    // The socket's file takes its mode from the umask: it is set, as the
    // user's callers need it (a socket is written to as it is connected to).
    if (bound && ::fchmodat(m_descriptor.get(), encoded.constData(), 0600, 0) == 0 &&
        ::listen(socket.get(), backlog) == 0)
        return socket.release();
    const int error = errno;
    if (bound)
        ::unlinkat(m_descriptor.get(), encoded.constData(), 0);
    errno = error;
    return -1;
}

bool PrivateFolder::isSameAs(const PrivateFolder& other) const
{
    struct stat mine { };
    struct stat theirs { };
    return ::fstat(m_descriptor.get(), &mine) == 0 && ::fstat(other.m_descriptor.get(), &theirs) == 0 &&
        mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

}  // namespace platform
