#include "platform/files/PrivateLock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kFolderName[] = "quillpads-locks";

/// Whether `name` in the folder `folder` leads to the very file open at `fd`.
bool nameLeadsTo(int folder, const QByteArray& name, int fd)
{
    struct stat there { };
    struct stat open { };
    return ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
        there.st_dev == open.st_dev && there.st_ino == open.st_ino;
}

}  // namespace

PrivateLock::PrivateLock(int folder, QByteArray name, FileDescriptor held)
    : m_folder(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), m_name(std::move(name)), m_held(std::move(held))
{ }

PrivateLock::~PrivateLock()
{
    // Removed while it is held: a process that opened the file meanwhile and
    // waits for its lock finds its name gone once it has it, and starts over.
    if (m_held.valid() && m_folder.valid())
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
}

std::optional<PrivateLocks> PrivateLocks::open()
{
    const std::optional<PrivateFolder> runtime = PrivateFolder::runtime();
    if (!runtime)
        return std::nullopt;
    return in(*runtime);
}

std::optional<PrivateLocks> PrivateLocks::in(const PrivateFolder& folder)
{
    std::optional<PrivateFolder> locks = folder.subfolder(QString::fromLatin1(kFolderName), nullptr);
    if (!locks)
        return std::nullopt;
    return PrivateLocks(std::move(*locks));
}

QByteArray PrivateLocks::fileNameOf(QByteArrayView key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(40) + ".lock";
}

std::optional<PrivateLock> PrivateLocks::take(QByteArrayView key, std::chrono::milliseconds wait,
                                              Outcome& outcome) const
{
    const QByteArray name = fileNameOf(key);
    const int folder = m_folder.descriptor();
    const QDeadlineTimer deadline(wait);
    std::chrono::milliseconds pause {1};
    for (;;) {
        FileDescriptor held(
            ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!held.valid()) {
            outcome = Outcome::None;
            return std::nullopt;
        }
        if (::flock(held.get(), LOCK_EX | LOCK_NB) == 0) {
            // Its last holder may have removed it between the opening and
            // the lock: then another file is the lock now.
            if (nameLeadsTo(folder, name, held.get())) {
                outcome = Outcome::Taken;
                return PrivateLock(folder, name, std::move(held));
            }
            continue;
        }
        if (errno != EWOULDBLOCK) {
            outcome = Outcome::None;  // a file system that takes no locks
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            outcome = Outcome::Held;
            return std::nullopt;
        }
        held.reset();
        std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(deadline.remainingTime())));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace platform
