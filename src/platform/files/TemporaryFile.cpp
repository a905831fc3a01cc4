#include "platform/files/TemporaryFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

/// What marks a hidden temporary file as this program's: ".<name>.quillpads-"
/// and six letters or digits.
constexpr char kTemporaryMark[] = ".quillpads-";
constexpr int kTemporarySuffix = 6;
/// The longest part of the file's name that a temporary name keeps.
constexpr int kLongestKeptName = NAME_MAX - 1 - int(sizeof kTemporaryMark - 1) - kTemporarySuffix;

QByteArray temporaryPrefix(const QByteArray& name)
{
    return '.' + name.left(kLongestKeptName) + kTemporaryMark;
}

/// A random temporary name beside `name`, for when every fixed one is taken
/// (another user may have made files at those names in a folder shared with
/// them): hidden, and within the longest name a folder takes.
QByteArray randomTemporaryName(const QByteArray& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temp = temporaryPrefix(name);
    for (int i = 0; i < kTemporarySuffix; ++i)
        temp += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return temp;
}

/// Whether `info` is what a killed write leaves: a plain file of the user's
/// own. Only its name is removed, and nothing about the file is changed: a
/// hard link the user put at such a name leaves the file at its other names
/// as it was.
bool isLeftOver(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

/// Takes the lock on the temporary name `temp` without waiting: the lock,
/// or none where a write holds it (`heldByAnother`) or no lock can be taken.
std::optional<PrivateLock> lockName(const PrivateLocks& locks, quint64 device, quint64 inode,
                                    const QByteArray& temp, bool& heldByAnother)
{
    PrivateLocks::Outcome outcome = PrivateLocks::Outcome::None;
    std::optional<PrivateLock> lock =
        locks.take(TemporaryNameKey(device, inode, temp), std::chrono::milliseconds(0), outcome);
    heldByAnother = outcome == PrivateLocks::Outcome::Held;
    return lock;
}

/// The key of a lock of `kind` over the entry `name` in the folder of the
/// device and inode given: in any letter case, as a disk that ignores it
/// (FAT) holds one file for names that differ in case alone.
QByteArray lockKey(QByteArrayView kind, quint64 device, quint64 inode, const QByteArray& name)
{
    return kind.toByteArray() + ' ' + QByteArray::number(device) + ':' + QByteArray::number(inode) + '/' +
        QFile::decodeName(name).toCaseFolded().toUtf8();
}

}  // namespace

QByteArray FixedTemporaryName(const QByteArray& name, int index)
{
    return temporaryPrefix(name) + QByteArray::number(index).rightJustified(kTemporarySuffix, '0');
}

QByteArray TemporaryNameKey(quint64 device, quint64 inode, const QByteArray& temp)
{
    return lockKey("temporary", device, inode, temp);
}

QByteArray TurnKey(quint64 device, quint64 inode, const QByteArray& name)
{
    return lockKey("turn", device, inode, name);
}

void RemoveLeftovers(int folder, quint64 device, quint64 inode, const QByteArray& name,
                     const PrivateLocks* locks)
{
    // A name too long to be kept whole in the temporary names is left alone:
    // they could be another long name's too.
    if (!locks || name.size() > kLongestKeptName)
        return;
    // Taken once a name is found in use, and held while names are removed:
    // a write that holds it may have named its unnamed file at one of them.
    std::optional<PrivateLock> turn;
    for (int index = 0; index < kFixedTemporaryNames; ++index) {
        const QByteArray temp = FixedTemporaryName(name, index);
        struct stat seen { };
        if (::fstatat(folder, temp.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !isLeftOver(seen))
            continue;
        if (!turn) {
            PrivateLocks::Outcome outcome = PrivateLocks::Outcome::None;
            turn = locks->take(TurnKey(device, inode, name), std::chrono::milliseconds(0), outcome);
            if (!turn)
                return;  // a write of the user's holds it, or it cannot be taken here
        }
        bool heldByAnother = false;
        const std::optional<PrivateLock> lock = lockName(*locks, device, inode, temp, heldByAnother);
        if (!lock)
            continue;  // a write of the user's holds it
        // Nothing but a write that holds the name's lock puts a file of the
        // user's there: what stands there now was left by one that ended.
        struct stat now { };
        if (::fstatat(folder, temp.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == seen.st_dev && now.st_ino == seen.st_ino && isLeftOver(now))
            ::unlinkat(folder, temp.constData(), 0);
    }
}

TemporaryFile::TemporaryFile(int folder, quint64 device, quint64 inode, QByteArray fileName,
                             const PrivateLocks* locks)
    : m_folder(folder), m_device(device), m_inode(inode), m_fileName(std::move(fileName)), m_locks(locks)
{ }

TemporaryFile::~TemporaryFile()
{
    // Closed before its name is removed: a FUSE disk keeps a file removed
    // while open under a hidden name of its own until it is closed. The name
    // is removed while its lock is held; the lock goes after.
    m_fd.reset();
    if (!m_name.isEmpty())
        ::unlinkat(m_folder, m_name.constData(), 0);
}

bool TemporaryFile::make(mode_t mode)
{
    RemoveLeftovers(m_folder, m_device, m_inode, m_fileName, m_locks);
    return makeWith(mode);
}

bool TemporaryFile::remake(mode_t mode, const std::function<bool(int)>& accept)
{
    TemporaryFile other(m_folder, m_device, m_inode, m_fileName, m_locks);
    if (!other.makeWith(mode) || !accept(other.fd()))
        return false;
    std::swap(m_nameLock, other.m_nameLock);
    std::swap(m_fd, other.m_fd);
    std::swap(m_name, other.m_name);
    std::swap(m_made, other.m_made);
    std::swap(m_keepsModeMadeWith, other.m_keepsModeMadeWith);
    return true;
}  // the file made before goes with `other`

bool TemporaryFile::replace(bool onlyIfGone)
{
    // An unnamed file is named for this call alone, which the write's turn
    // holds: where it does not take the file's place, it has no name again.
    const bool unnamed = m_name.isEmpty();
    const bool replaced = replaceNamed(onlyIfGone);
    if (!replaced && unnamed && !m_name.isEmpty()) {
        const int error = errno;
        ::unlinkat(m_folder, m_name.constData(), 0);
        m_name.clear();
        errno = error;
    }
    return replaced;
}

bool TemporaryFile::replaceNamed(bool onlyIfGone)
{
    if (m_name.isEmpty()) {
        const QByteArray self = ProcPathOf(m_fd.get());
        const bool named = makeNamed(
            [&](const QByteArray& temp) {
                if (::linkat(AT_FDCWD, self.constData(), m_folder, temp.constData(), AT_SYMLINK_FOLLOW) == 0)
                    return Naming::Named;
                return errno == EEXIST ? Naming::Taken : Naming::Failed;
            },
            false);
        if (!named)
            return false;
    }
    if (onlyIfGone && placeOnlyIfGone())
        return true;
    if (onlyIfGone && errno != EINVAL)
        return false;
    if (::renameat(m_folder, m_name.constData(), m_folder, m_fileName.constData()) != 0)
        return false;
    m_name.clear();
    return true;
}

/// Puts the named file at the file's name where nothing stands there:
/// renamed where the file system can refuse to replace, else linked there
/// (which never replaces) and its temporary name removed. False, with errno
/// EEXIST where something stands there, EINVAL where the file system can do
/// neither, or the error.
bool TemporaryFile::placeOnlyIfGone()
{
    const char* const from = m_name.constData();
    const char* const to = m_fileName.constData();
    if (::renameat2(m_folder, from, m_folder, to, RENAME_NOREPLACE) == 0) {
        m_name.clear();
        return true;
    }
    if (errno != EINVAL)
        return false;
    if (::linkat(m_folder, from, m_folder, to, 0) != 0) {
        // No hard links here (FAT, most network disks): neither way.
        if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EMLINK)
            errno = EINVAL;
        return false;
    }
    ::unlinkat(m_folder, from, 0);
    m_name.clear();
    return true;
}

bool TemporaryFile::makeWith(mode_t mode)
{
    if (!makeUnnamedOrNamed(mode))
        return false;
    if (::fstat(m_fd.get(), &m_made) != 0)
        return false;
    m_keepsModeMadeWith = (m_made.st_mode & 0777 & ~mode) == 0;
    return true;
}

bool TemporaryFile::makeUnnamedOrNamed(mode_t mode)
{
    // An unnamed file is named through /proc: naming it by its descriptor
    // alone (AT_EMPTY_PATH) takes a privilege.
    if (::access("/proc/self/fd", X_OK) == 0) {
        m_fd.reset(::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (m_fd.valid())
            return true;
        // The file system (or the system) makes no unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    return makeNamed(
        [&](const QByteArray& temp) {
            FileDescriptor made(::openat(m_folder, temp.constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!made.valid())
                return errno == EEXIST ? Naming::Taken : Naming::Failed;
            m_fd = std::move(made);
            return Naming::Named;
        },
        true);
}

bool TemporaryFile::makeNamed(const std::function<Naming(const QByteArray&)>& name, bool lockNames)
{
    constexpr int kRandomTries = 100;
    for (int attempt = 0; attempt < kFixedTemporaryNames + kRandomTries; ++attempt) {
        const QByteArray temp = attempt < kFixedTemporaryNames ? FixedTemporaryName(m_fileName, attempt)
                                                               : randomTemporaryName(m_fileName);
        // The name's lock first: while a write holds it, nothing at the name
        // is removed as left over.
        std::optional<PrivateLock> lock;
        if (m_locks && lockNames) {
            bool heldByAnother = false;
            lock = lockName(*m_locks, m_device, m_inode, temp, heldByAnother);
            if (heldByAnother)
                continue;
        }
        switch (name(temp)) {
        case Naming::Named:
            m_name = temp;
            m_nameLock = std::move(lock);
            return true;
        case Naming::Taken: continue;
        case Naming::Failed: {
            const int error = errno;  // letting the lock go must not change it
            lock.reset();
            errno = error;
            return false;
        }
        }
    }
    errno = EEXIST;
    return false;
}

}  // namespace platform
