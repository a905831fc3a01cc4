/*
 * Takes locks of the user's own as lock files in a subfolder of the private runtime folder. open()
 * finds that runtime folder, in() opens or makes the subfolder, and take() opens the file that
 * fileNameOf picks there, then tries a non-blocking flock until it succeeds or the wait runs out.
 */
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

}  // namespace

std::optional<PrivateLocks> PrivateLocks::open()
{
    // The runtime folder needs only the descriptor check: every lock file is reached with openat
    // on the folder's descriptor, never by a path.
    const std::optional<PrivateFolder> runtime =
        PrivateFolder::runtime(nullptr, PrivateFolder::Reach::ByDescriptor);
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
    // A key with no space is its own kind: "note a.txt" gives "note-" plus three hex digits plus
    // ".lock", and "note" alone gives the same shape.
    const qsizetype space = key.indexOf(' ');
    const QByteArrayView kind = space < 0 ? key : key.first(space);
    return kind.toByteArray() + '-' +
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(3) + ".lock";
}

std::optional<PrivateLock> PrivateLocks::take(QByteArrayView key, std::chrono::milliseconds wait,
                                              Outcome& outcome) const
{
    // Open for reading, which is all a lock needs; a file made while the
    // umask took the user's own read bit is given it back (the folder is
    // the user's alone: the file is theirs).
    const int folder = m_folder.descriptor();
    const QByteArray name = fileNameOf(key);
    constexpr int kFlags = O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor held(::openat(folder, name.constData(), kFlags, 0600));
    // A file the user cannot read is given mode 0600 and opened once more.
    if (!held.valid() && errno == EACCES && ::fchmodat(folder, name.constData(), 0600, 0) == 0)
        held.reset(::openat(folder, name.constData(), kFlags, 0600));
    if (!held.valid()) {
        outcome = Outcome::None;
        return std::nullopt;
    }
    // With a wait of zero the deadline has already passed after the first failed try, so the lock
    // is tried only once.
    const QDeadlineTimer deadline(wait);
    std::chrono::milliseconds pause {1};
    for (;;) {
        if (::flock(held.get(), LOCK_EX | LOCK_NB) == 0) {
            outcome = Outcome::Taken;
            return PrivateLock(std::move(held));
        }
        if (errno != EWOULDBLOCK) {
            outcome = Outcome::None;  // a file system that takes no locks
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            outcome = Outcome::Held;
            return std::nullopt;
        }
        // The pauses run 1, 2, 4, 8, 16, then 20 ms each, and are cut short so that none sleeps
        // past the deadline.
        std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(deadline.remainingTime())));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace platform
