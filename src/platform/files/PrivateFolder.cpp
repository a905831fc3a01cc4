#include "platform/files/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QChar(u'0'));
}

/// Why the folder open as `descriptor` is not this user's alone to write, or
/// an empty string when it is.
QString whyNotPrivate(int descriptor)
{
    struct stat info { };
    if (::fstat(descriptor, &info) != 0)
        return QStringLiteral("cannot be looked at (%1)").arg(qt_error_string(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        return QStringLiteral("does not let you write in it (mode %1)").arg(modeText(info.st_mode));
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("can be written by other users (mode %1)").arg(modeText(info.st_mode));
    // Sockets are reached through the descriptor by a path under /proc.
    struct stat reached { };
    const QByteArray proc = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(descriptor);
    if (::stat(proc.constData(), &reached) != 0 || reached.st_dev != info.st_dev ||
        reached.st_ino != info.st_ino)
        return QStringLiteral("cannot be reached through /proc/self/fd");
    return {};
}

/// Why `path` could not be opened as a folder.
QString whyNotOpened(const QByteArray& path, int error)
{
    struct stat info { };
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("is a symbolic link");
        if (!S_ISDIR(info.st_mode))
            return QStringLiteral("is not a folder");
    }
    return QStringLiteral("cannot be opened (%1)").arg(qt_error_string(error));
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::open(const QString& path, bool make, QString* why)
{
    const auto refuse = [why](const QString& reason) -> std::optional<PrivateFolder> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!QDir::isAbsolutePath(path))
        return refuse(QStringLiteral("is not an absolute path"));
    const QString clean = QDir::cleanPath(path);
    const QByteArray encoded = QFile::encodeName(clean);
    FileDescriptor descriptor;
    int openError = 0;  // kept apart from errno, which closing the parent may change
    if (make && clean != QStringLiteral("/")) {
        // The last component is made in, and opened from, the parent as
        // opened once: it is the folder that was made or found there.
        const QFileInfo info(clean);
        const FileDescriptor parent(
            ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.valid())
            return refuse(QStringLiteral("cannot be made (%1)").arg(qt_error_string(errno)));
        const QByteArray name = QFile::encodeName(info.fileName());
        if (::mkdirat(parent.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(QStringLiteral("cannot be made (%1)").arg(qt_error_string(errno)));
        descriptor.reset(::openat(parent.get(), name.constData(), kFolderFlags));
        openError = errno;
    } else {
        descriptor.reset(::open(encoded.constData(), kFolderFlags));
        openError = errno;
    }
    if (!descriptor.valid())
        return refuse(whyNotOpened(encoded, openError));
    const QString reason = whyNotPrivate(descriptor.get());
    if (!reason.isEmpty())
        return refuse(reason);
    return PrivateFolder(clean, std::move(descriptor));
}

PrivateFolder::PrivateFolder(QString path, FileDescriptor descriptor)
    : m_path(std::move(path)), m_descriptor(std::move(descriptor))
{
}

QString PrivateFolder::reach(const QString& name) const
{
    return QStringLiteral("/proc/self/fd/%1/%2").arg(m_descriptor.get()).arg(name);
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

}  // namespace platform
