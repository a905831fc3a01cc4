#include "platform/files/TemporaryFile.h"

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

/// The mark of a discard name, which no other temporary name has: the
/// fixed names end in digits, the random ones in letters and digits.
constexpr char kDiscardMark = '_';

/// A random name of `letters` letters and digits.
QByteArray randomLetters(int letters)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray random;
    for (int i = 0; i < letters; ++i)
        random += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return random;
}

/// A random temporary name beside `name`, for when every fixed one is taken
/// (another user may have made files at those names in a folder shared with
/// them): hidden, and within the longest name a folder takes.
QByteArray randomTemporaryName(const QByteArray& name)
{
    return temporaryPrefix(name) + randomLetters(kTemporarySuffix);
}

/// Gives the file at `temp` in `folder` a discard name beside `name`: the
/// name given, or none where it could not be moved.
std::optional<QByteArray> moveToDiscard(int folder, const QByteArray& temp, const QByteArray& name)
{
    for (int index = 0; index <= kDiscardNames; ++index) {
        // Where every discard name is taken (other writes are removing their
        // files), a random one: a file left there only by a write killed
        // right here stays, unnoticed.
        const QByteArray away = index < kDiscardNames
            ? DiscardName(name, index)
            : temporaryPrefix(name) + kDiscardMark + randomLetters(kTemporarySuffix - 1);
        if (::renameat2(folder, temp.constData(), folder, away.constData(), RENAME_NOREPLACE) == 0)
            return away;
        if (errno == EINVAL || errno == ENOSYS) {
            // Without a rename that keeps what stands at the name: only a
            // file on its way out stands there.
            return ::renameat(folder, temp.constData(), folder, away.constData()) == 0
                ? std::optional<QByteArray>(away)
                : std::nullopt;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

/// Whether `info` is what a killed write leaves: a plain file of the user's
/// own. Only its name is removed, and nothing about the file is changed: a
/// hard link the user put at such a name leaves the file at its other names
/// as it was.
bool isLeftOver(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

/// Removes what writes killed on their way out left at the discard names of
/// the file `name` in `folder`: plain files of the user's own.
void removeDiscarded(int folder, const QByteArray& name)
{
    for (int index = 0; index < kDiscardNames; ++index) {
        const QByteArray away = DiscardName(name, index);
        struct stat seen { };
        if (::fstatat(folder, away.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && isLeftOver(seen))
            ::unlinkat(folder, away.constData(), 0);
    }
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Takes a lock of the kind `type` on the whole file open at `fd`, without
/// waiting. It is a lock of the open file itself (not of the process, whose
/// every lock on a file goes when any of its descriptors of the file is
/// closed), held until `fd` is closed. A lock for writing (F_WRLCK) needs
/// the file open for writing, one for reading (F_RDLCK) open for reading;
/// either keeps out a lock for writing, and one for writing keeps out both.
/// False, with errno EAGAIN (or EACCES) where another holds a lock that
/// keeps this one out, or another error where the file system takes none.
bool lockWhole(int fd, short type)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool heldByAnother(int error)
{
    return error == EAGAIN || error == EACCES;
}

/// Takes the user's lock on the temporary name `temp` without waiting: the
/// lock, or none where a write holds it (`heldByAnother`) or no lock can be
/// taken.
std::optional<HeldLock> lockName(const UserLocks& locks, quint64 folderInode, const QByteArray& temp,
                                 bool& heldByAnother)
{
    UserLocks::Outcome outcome = UserLocks::Outcome::None;
    std::optional<HeldLock> lock =
        locks.take(UserLocks::temporaryNameKey(folderInode, temp), std::chrono::milliseconds(0), outcome);
    heldByAnother = outcome == UserLocks::Outcome::Held;
    return lock;
}

}  // namespace

QByteArray FixedTemporaryName(const QByteArray& name, int index)
{
    return temporaryPrefix(name) + QByteArray::number(index).rightJustified(kTemporarySuffix, '0');
}

QByteArray DiscardName(const QByteArray& name, int index)
{
    return temporaryPrefix(name) + kDiscardMark + "gone" + QByteArray::number(index);
}

void RemoveLeftovers(int folder, quint64 folderInode, const QByteArray& name, const UserLocks* locks)
{
    // A name too long to be kept whole in the temporary names is left alone:
    // they could be another long name's too.
    if (name.size() > kLongestKeptName)
        return;
    removeDiscarded(folder, name);
    if (!locks)
        return;
    constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Taken once a name is found in use, and held while names are removed:
    // a write that holds it may be naming its unnamed file at one of them.
    std::optional<HeldLock> turn;
    for (int index = 0; index < kFixedTemporaryNames; ++index) {
        const QByteArray temp = FixedTemporaryName(name, index);
        struct stat seen { };
        if (::fstatat(folder, temp.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !isLeftOver(seen))
            continue;
        if (!turn) {
            UserLocks::Outcome outcome = UserLocks::Outcome::None;
            turn = locks->take(UserLocks::turnKey(folderInode, name), std::chrono::milliseconds(0), outcome);
            if (!turn)
                return;  // a write of the user's holds it, or it cannot be taken here
        }
        bool heldByAnother = false;
        const std::optional<HeldLock> nameLock = lockName(*locks, folderInode, temp, heldByAnother);
        if (!nameLock)
            continue;  // a write of the user's holds it
        // Opened to be locked, for reading where the user may read it, else
        // for writing; neither changes it.
        short type = F_RDLCK;
        FileDescriptor opened(::openat(folder, temp.constData(), O_RDONLY | kOpenFlags));
        if (!opened.valid() && errno == EACCES) {
            type = F_WRLCK;
            opened.reset(::openat(folder, temp.constData(), O_WRONLY | kOpenFlags));
        }
        struct stat now { };
        if (opened.valid()) {
            if (::fstat(opened.get(), &now) != 0 || !sameFile(now, seen) || !isLeftOver(now))
                continue;
            // A write holds a lock on its file from the moment it makes it:
            // one taken here tells that none has this file, and keeps any
            // from taking it while its name is removed.
            if (!lockWhole(opened.get(), type))
                continue;  // a write holds it, or the file system takes no locks
        } else if (errno != EACCES) {
            continue;
        }
        // A file the user may neither read nor write (left by a write killed
        // right after it made it, under a umask that took all the user's
        // bits) is told by the user's locks alone. Nothing but a write puts
        // a file of the user's at such a name, and only where none stands.
        if (::fstatat(folder, temp.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, seen))
            ::unlinkat(folder, temp.constData(), 0);
    }
}

TemporaryFile::TemporaryFile(int folder, quint64 folderInode, QByteArray fileName, const UserLocks* locks)
    : m_folder(folder), m_folderInode(folderInode), m_fileName(std::move(fileName)), m_locks(locks)
{ }

TemporaryFile::~TemporaryFile()
{
    if (m_name.isEmpty())
        return;
    // A FUSE disk keeps a file removed while open under a hidden name of its
    // own until it is closed, so the file is closed before its name goes.
    // But closed, it is no longer held against clean-ups: one could remove
    // it, and a write make its own at the name, before the name is removed
    // here. So it is first given a discard name, which no write makes files
    // at, while it is still held; a clean-up removes what a write killed
    // right after left there.
    const std::optional<QByteArray> away = moveToDiscard(m_folder, m_name, m_fileName);
    m_fd.reset();
    if (away)
        ::unlinkat(m_folder, away->constData(), 0);
}

bool TemporaryFile::make(mode_t mode)
{
    RemoveLeftovers(m_folder, m_folderInode, m_fileName, m_locks);
    return makeWith(mode);
}

bool TemporaryFile::remake(mode_t mode, const std::function<bool(int)>& accept)
{
    TemporaryFile other(m_folder, m_folderInode, m_fileName, m_locks);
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
    const bool unnamed = m_name.isEmpty();
    if (unnamed) {
        // Named through /proc: naming it by its descriptor alone
        // (AT_EMPTY_PATH) takes a privilege. The write's turn holds the name
        // it is given: clean-ups take the turn too.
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
    if ((onlyIfGone && placeOnlyIfGone()) ||
        ((!onlyIfGone || errno == EINVAL) &&
         ::renameat(m_folder, m_name.constData(), m_folder, m_fileName.constData()) == 0)) {
        m_name.clear();
        return true;
    }
    // It keeps the name it was given: the system links a file made without
    // a name once only. Past the turn, the name's lock holds it, taken while
    // the turn still keeps every clean-up of the user's away.
    if (unnamed && m_locks) {
        const int error = errno;
        bool heldByAnother = false;
        m_nameLock = lockName(*m_locks, m_folderInode, m_name, heldByAnother);
        errno = error;
    }
    return false;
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
    if (::renameat2(m_folder, from, m_folder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    if (::linkat(m_folder, from, m_folder, to, 0) != 0) {
        // No hard links here (FAT, most network disks): neither way.
        if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EMLINK)
            errno = EINVAL;
        return false;
    }
    ::unlinkat(m_folder, from, 0);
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
    // An unnamed file is named through /proc (replace()).
    if (::access("/proc/self/fd", X_OK) == 0) {
        m_fd.reset(::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (m_fd.valid()) {
            // Nobody else can open a file without a name: the lock is the
            // write's from the start, where the file system takes locks.
            lockWhole(m_fd.get(), F_WRLCK);
            return true;
        }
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
            // Held from here on. A clean-up that took its lock on the file
            // first is removing it: it is left to it, and the next name tried;
            // so is a file one removed before the lock was taken here.
            if (!lockWhole(made.get(), F_WRLCK) && heldByAnother(errno))
                return Naming::Taken;
            struct stat opened { };
            struct stat there { };
            if (::fstat(made.get(), &opened) != 0)
                return Naming::Failed;
            if (::fstatat(m_folder, temp.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                !sameFile(opened, there))
                return Naming::Taken;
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
        std::optional<HeldLock> lock;
        if (m_locks && lockNames) {
            bool heldByAnother = false;
            lock = lockName(*m_locks, m_folderInode, temp, heldByAnother);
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
