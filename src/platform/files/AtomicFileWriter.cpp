#include "platform/files/AtomicFileWriter.h"

#include "platform/files/AccessList.h"
#include "platform/files/FileSystemKind.h"
#include "platform/text/Text.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// The steps of a write that the system can refuse.
enum class Step { Make, Write, KeepOwner, KeepAttributes, KeepPermissions, Sync, Replace };

/// Why a step of the write failed with the system's `error`, in words that
/// say whether the disk, the folder or the file refuses.
QString stepFailure(Step step, int error, const QString& folder)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("There is no room left on the disk (or in your disk quota) for the file.");
    if (error == EROFS)
        return QStringLiteral("The disk of the folder \"%1\" is mounted read-only.").arg(folder);
    const bool denied = error == EACCES || error == EPERM;
    switch (step) {
    case Step::Make:
        if (denied)
            return QStringLiteral(
                       "The folder \"%1\" does not let Quillpads make files in it (permission denied).")
                .arg(folder);
        return QStringLiteral("No new file could be made in the folder \"%1\": %2.")
            .arg(folder, systemWords(error));
    case Step::Write:
        if (error == EFBIG)
            return QStringLiteral("The file would be larger than the system allows.");
        return QStringLiteral("The file could not be written: %1.").arg(systemWords(error));
    case Step::KeepOwner:
        return QStringLiteral("The file's owner could not be kept: %1.").arg(systemWords(error));
    case Step::KeepAttributes:
        return QStringLiteral("The file's extended attributes (its access-control list among them) could not "
                              "be kept: %1.")
            .arg(systemWords(error));
    case Step::KeepPermissions:
        return QStringLiteral("The file's permissions could not be kept: %1.").arg(systemWords(error));
    case Step::Sync:
        return QStringLiteral("The file could not be saved to the disk: %1.").arg(systemWords(error));
    case Step::Replace:
        if (denied)
            return QStringLiteral("The folder \"%1\" does not let Quillpads replace the file in it "
                                  "(permission denied).")
                .arg(folder);
        if (error == EISDIR)
            return QStringLiteral("A folder stands at the file's name.");
        return QStringLiteral("The written file could not take the old one's place: %1.")
            .arg(systemWords(error));
    }
    return systemWords(error);
}

QString linkReason()
{
    return QStringLiteral("A symbolic link stands at the file's name, or the file's link leads elsewhere "
                          "than when it was last read or written.");
}

QString untrustedLinkReason(const QString& link)
{
    return QStringLiteral(
               "\"%1\" is a symbolic link of another user in a folder that other users may "
               "write to, so it could lead to any of your files: Quillpads does not write through it. "
               "Save to the file by its own path instead, not through the link.")
        .arg(ShownOnOneLine(link));
}

// ---- the temporary file
//
// A write makes its temporary file at one of a few fixed names beside the
// file, the first that is free, so that the next write finds what a killed
// write left by looking up those names alone, however many files the folder
// holds. Two writes of one file may run at once (the note open in two
// copies of the program): each holds an exclusive lock (flock) on its
// temporary file for as long as the file has a temporary name, and what a
// write removes is only what it could lock itself, so a write in progress
// never loses its file. Locks are taken without waiting: a file locked by
// another is left to it.

/// What marks a hidden temporary file as this program's: ".<name>.quillpads-"
/// and six letters or digits.
constexpr char kTemporaryMark[] = ".quillpads-";
constexpr int kTemporarySuffix = 6;
/// The longest part of the file's name that a temporary name keeps.
constexpr int kLongestKeptName = NAME_MAX - 1 - int(sizeof kTemporaryMark - 1) - kTemporarySuffix;
/// How many fixed temporary names a file has: one for each write of it at
/// once, and for what killed writes left that could not be removed yet.
constexpr int kFixedNames = 8;

QByteArray temporaryPrefix(const QByteArray& name)
{
    return '.' + name.left(kLongestKeptName) + kTemporaryMark;
}

/// The fixed temporary name number `index` beside `name`: ".<name>.quillpads-"
/// and the number in six digits.
QByteArray fixedTemporaryName(const QByteArray& name, int index)
{
    return temporaryPrefix(name) + QByteArray::number(index).rightJustified(kTemporarySuffix, '0');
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

bool isOwnPlainFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

/// Whether `name` in the folder leads to the very file open at `fd` (its
/// device and inode): nothing has removed the name or put another file there
/// since the file was opened. The file being held open, its inode is not
/// another's meanwhile.
bool leadsTo(int folder, const QByteArray& name, int fd)
{
    struct stat there { };
    struct stat open { };
    return ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
        there.st_dev == open.st_dev && there.st_ino == open.st_ino;
}

/// Whether the open files `a` and `b` are one file.
bool sameFile(int a, int b)
{
    struct stat first { };
    struct stat second { };
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
        first.st_ino == second.st_ino;
}

/// The file the descriptor `named` (opened with O_PATH, which takes no
/// permission) stands for, opened for `access`, or none with errno telling
/// why. Through /proc the very file is opened; without it, the name `temp`
/// in the folder, where it still leads to that file.
FileDescriptor reopened(const FileDescriptor& named, int folder, const QByteArray& temp, int access)
{
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(named.get());
    FileDescriptor fd(::open(self.constData(), access | kFlags));
    if (fd.valid() || errno != ENOENT)
        return fd;
    fd.reset(::openat(folder, temp.constData(), access | O_NOFOLLOW | kFlags));
    if (fd.valid() && !sameFile(fd.get(), named.get())) {
        errno = ENOENT;
        return {};
    }
    return fd;
}

/// Opens the file at `temp` in the folder, where it is a plain file of the
/// user's own, and takes its lock, exclusively, without waiting: the
/// descriptor that holds the lock, or none where a write holds it, the file
/// system takes no locks, or something else stands there.
///
/// NFS takes an exclusive flock only on a file open for writing: the file
/// is opened so where the user may write it (it is neither written nor cut
/// short). A leftover the user may not write (made under a umask that took
/// the user's own bits away, or by a write killed before it gave the file
/// its permissions) is opened for reading, which a local file system locks
/// all the same. Where it cannot be opened either way, or the lock wants a
/// file open for writing, the user's own read and write bits are given to it
/// first: the file is the user's, so nobody else gains anything, even where
/// it turns out to be a write's that holds it.
FileDescriptor lockedLeftover(int folder, const QByteArray& temp)
{
    const FileDescriptor named(::openat(folder, temp.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen { };
    if (!named.valid() || ::fstat(named.get(), &seen) != 0 || !isOwnPlainFile(seen))
        return {};
    FileDescriptor held = reopened(named, folder, temp, O_RDWR);
    if (!held.valid() && errno == EACCES)
        held = reopened(named, folder, temp, O_RDONLY);
    if (held.valid()) {
        if (::flock(held.get(), LOCK_EX | LOCK_NB) == 0)
            return held;
        if (errno != EBADF)
            return {};  // a write holds it (or the file system takes no locks)
    } else if (errno != EACCES) {
        return {};
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(named.get());
    if (::chmod(self.constData(), (seen.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0)
        return {};
    held = reopened(named, folder, temp, O_RDWR);
    if (!held.valid() || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return held;
}

/// Removes the file at the temporary name `temp` where it is what a killed
/// write left: a plain file of the user's own that no write holds, whatever
/// its permissions. It takes the file's lock, exclusively, before it looks
/// again that the name leads to that file, and removes the name while it
/// holds it: a write holds its own file's lock whenever the file has a
/// temporary name, and whoever else removes that name holds the lock too,
/// so the name still leads to the file when it is removed. (A shared lock
/// would let two clean-ups both find the file, and the later one remove the
/// name once a new write had taken it.) Where the file system takes no
/// locks, nothing is removed.
void removeIfLeftOver(int folder, const QByteArray& temp)
{
    const FileDescriptor held = lockedLeftover(folder, temp);
    if (held.valid() && leadsTo(folder, temp, held.get()))
        ::unlinkat(folder, temp.constData(), 0);
}  // the lock goes with the descriptor, once the name is gone

/// Removes the hidden temporary files that writes of `name` left in the
/// folder when the program was killed before they took the file's place
/// (a killed write of an unnamed temporary file leaves one too, when it is
/// killed between naming the file and renaming it over the file's name):
/// what stands at the fixed temporary names of `name`, where no write holds
/// it, and only plain files of the user's own. The folder is not listed: a
/// file at a random temporary name is not found. A name too long to be kept
/// whole in the temporary names is left alone: they could be another long
/// name's too.
void removeLeftovers(int folder, const QByteArray& name)
{
    if (name.size() > kLongestKeptName)
        return;
    for (int index = 0; index < kFixedNames; ++index)
        removeIfLeftOver(folder, fixedTemporaryName(name, index));
}

/// The temporary file a write makes in the open folder. Where the file
/// system can, it is made without a name (O_TMPFILE) and named only right
/// before it takes the file's place: a program killed while it writes leaves
/// nothing behind, but one killed between the naming and the rename leaves
/// it at its temporary name. Elsewhere it is a hidden file named after the
/// file from the start. Either way a write first removes what killed writes
/// of the same file left, and holds its file's lock while the file has a
/// temporary name. A named temporary file is removed on every way out but
/// the one that renamed it.
class TemporaryFile {
public:
    TemporaryFile(int folder, QByteArray fileName) : m_folder(folder), m_fileName(std::move(fileName)) { }
    ~TemporaryFile()
    {
        // Removed while its lock is held: the descriptor closes after.
        if (!m_name.isEmpty())
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /// Makes the file, with `mode` (less the umask), once what killed writes
    /// of the file left is removed; false, with errno telling why, when it
    /// cannot be made.
    bool make(mode_t mode)
    {
        removeLeftovers(m_folder, m_fileName);
        return makeWith(mode);
    }

    /// Whether the file system gave the file no permission beyond those it
    /// was made with: a file system that keeps permissions of its own (FAT)
    /// gives every file the same.
    bool keepsTheModeMadeWith() const { return m_keepsModeMadeWith; }

    /// Makes the file again, with `mode`, where `accept` takes the new one
    /// (by its descriptor) as it is made, still empty; the file made before
    /// goes then. False, with the file made before kept, where the new one
    /// cannot be made or is not taken.
    bool remake(mode_t mode, const std::function<bool(int)>& accept)
    {
        TemporaryFile other(m_folder, m_fileName);
        if (!other.makeWith(mode) || !accept(other.fd()))
            return false;
        std::swap(m_fd, other.m_fd);
        std::swap(m_name, other.m_name);
        std::swap(m_keepsModeMadeWith, other.m_keepsModeMadeWith);
        return true;
    }  // the file made before goes with `other`

    int fd() const { return m_fd.get(); }

    /// Names the file, if it has no name yet, and renames it over the file's
    /// name; false, with errno telling why, when either cannot be done. With
    /// `onlyIfGone`, the rename fails with EEXIST where something stands at
    /// the file's name (on a file system that can tell: elsewhere it
    /// replaces it).
    bool replace(bool onlyIfGone)
    {
        if (m_name.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
            const bool named = makeNamed([&](const QByteArray& temp) {
                if (::linkat(AT_FDCWD, self.constData(), m_folder, temp.constData(), AT_SYMLINK_FOLLOW) == 0)
                    return Naming::Named;
                return errno == EEXIST ? Naming::Taken : Naming::Failed;
            });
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

private:
    /// What became of the file at a temporary name.
    enum class Naming {
        Named,   ///< the file has the name now, and holds it
        Taken,   ///< the name is another's: the next is tried
        Failed,  ///< errno tells why
    };

    /// Puts the named file at the file's name where nothing stands there:
    /// renamed where the file system can refuse to replace, else linked
    /// there (which never replaces) and its temporary name removed. False,
    /// with errno EEXIST where something stands there, EINVAL where the file
    /// system can do neither, or the error.
    bool placeOnlyIfGone()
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

    bool makeWith(mode_t mode)
    {
        if (!makeUnnamedOrNamed(mode))
            return false;
        struct stat made { };
        m_keepsModeMadeWith = ::fstat(m_fd.get(), &made) == 0 && (made.st_mode & 0777 & ~mode) == 0;
        return true;
    }

    bool makeUnnamedOrNamed(mode_t mode)
    {
        // An unnamed file is named through /proc: naming it by its
        // descriptor alone (AT_EMPTY_PATH) takes a privilege.
        if (::access("/proc/self/fd", X_OK) == 0) {
            m_fd.reset(::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (m_fd.valid()) {
                // Locked before it has a name, so that it never has one
                // unlocked. None can hold it yet; a file system that takes
                // no locks removes nothing either.
                ::flock(m_fd.get(), LOCK_EX | LOCK_NB);
                return true;
            }
            // The file system (or the system) makes no unnamed files.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return false;
        }
        return makeNamed([&](const QByteArray& temp) {
            FileDescriptor made(::openat(m_folder, temp.constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!made.valid())
                return errno == EEXIST ? Naming::Taken : Naming::Failed;
            // Unlocked for a moment after it was made: a clean-up may have
            // locked it in between, and then removes it (it is left to it),
            // or may have removed it already (the name leads elsewhere).
            if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK)
                    return Naming::Taken;
                // The file system takes no locks: no clean-up removes it.
            } else if (!leadsTo(m_folder, temp, made.get())) {
                return Naming::Taken;
            }
            m_fd = std::move(made);
            return Naming::Named;
        });
    }

    /// Gives the file a temporary name by `name`, which makes or links the
    /// file at a name: the first fixed name that is free, or else a random
    /// one.
    template <typename Name> bool makeNamed(const Name& name)
    {
        constexpr int kRandomTries = 100;
        for (int attempt = 0; attempt < kFixedNames + kRandomTries; ++attempt) {
            const QByteArray temp = attempt < kFixedNames ? fixedTemporaryName(m_fileName, attempt)
                                                          : randomTemporaryName(m_fileName);
            switch (name(temp)) {
            case Naming::Named: m_name = temp; return true;
            case Naming::Taken: continue;
            case Naming::Failed: return false;
            }
        }
        errno = EEXIST;
        return false;
    }

    int m_folder;
    QByteArray m_fileName;
    FileDescriptor m_fd;
    QByteArray m_name;  ///< the file's temporary name; empty while it has none
    bool m_keepsModeMadeWith = false;
};

// ---- the turn of a write over the last look and the rename
//
// Copies of the program writing one file (the note open in two of them, on
// two displays) take turns over the last look at the file and the rename
// that puts the new contents in its place: each holds an exclusive lock
// (flock) on the file that stands at the name meanwhile, and looks again,
// once it holds it, that the name still leads to that file. The later write
// finds the earlier one's file there and judges it against its record, so
// that it asks before it replaces it, and never replaces it unseen. Where
// the name leads to no file, the rename makes one only where still none
// stands there (on a file system that can tell). A lock that another program
// holds is waited for a few seconds at most.

/// How long a write waits for its turn over the file.
constexpr std::chrono::milliseconds kLongestTurnWait {3000};

/// The reason a write gives up waiting for its turn over the file.
QString turnNotGivenReason()
{
    return QStringLiteral(
               "Another program holds a lock on the file (Quillpads on another display, say, saving "
               "the same note) and has not let it go within %1 seconds. Save again in a moment.")
        .arg(kLongestTurnWait.count() / 1000);
}

/// The lock a write holds on the file at its name, for its turn.
class FileTurn {
public:
    /// Waits for the turn on the file at `name` in the folder: until it holds
    /// the lock on the file that stands there, or there is none to hold (no
    /// file, something other than a plain file, a file it may not open, a
    /// file system that takes no locks: the last look tells what is there).
    /// False where another holds the lock for longer than `wait`.
    bool take(int folder, const QByteArray& name, std::chrono::milliseconds wait)
    {
        const QDeadlineTimer deadline(wait);
        std::chrono::milliseconds pause {1};
        for (;;) {
            // Only a plain file is opened: opening a device may act on it.
            struct stat there { };
            if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(there.st_mode))
                return true;
            m_held = openedForLock(folder, name, O_RDONLY);
            if (!m_held.valid() && errno == EACCES)
                m_held = openedForLock(folder, name, O_WRONLY);
            struct stat opened { };
            if (!m_held.valid() || ::fstat(m_held.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
                m_held.reset();
                return true;
            }
            int locked = ::flock(m_held.get(), LOCK_EX | LOCK_NB);
            if (locked != 0 && errno == EBADF) {
                // NFS locks a file exclusively only where it is open for
                // writing (the write may write it: it was judged so).
                m_held = openedForLock(folder, name, O_WRONLY);
                locked = m_held.valid() ? ::flock(m_held.get(), LOCK_EX | LOCK_NB) : -1;
            }
            if (locked == 0 && leadsTo(folder, name, m_held.get()))
                return true;
            const bool heldByAnother = locked != 0 && errno == EWOULDBLOCK;
            m_held.reset();
            if (locked != 0 && !heldByAnother)
                return true;  // the file system takes no locks
            // Held by another, or replaced while this write waited for it:
            // the turn on what stands at the name now.
            if (deadline.hasExpired())
                return false;
            if (heldByAnother) {
                std::this_thread::sleep_for(
                    std::min(pause, std::chrono::milliseconds(deadline.remainingTime())));
                pause = std::min(pause * 2, std::chrono::milliseconds(20));
            }
        }
    }
private:
    static FileDescriptor openedForLock(int folder, const QByteArray& name, int access)
    {
        return FileDescriptor(
            ::openat(folder, name.constData(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }

    FileDescriptor m_held;
};

// ---- what a save keeps of the old file

/// The access-control list of a file, as the system keeps it among its
/// extended attributes.
constexpr char kAccessList[] = "system.posix_acl_access";

/// The errors that leave an extended attribute behind quietly: the file
/// system takes none of its kind (ENOTSUP, which is EOPNOTSUPP: tmpfs takes
/// no user.* attributes on older systems) or none at all (ENOSYS: a FUSE file
/// system that has no attribute calls), or it is not the user's to set
/// (EPERM, EACCES: the trusted.* and security.* attributes are the
/// system's).
bool leavesAttributeBehind(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EPERM || error == EACCES;
}

/// The errors of a change of a file's owner or permissions that say the file
/// system keeps none to change (FAT through FUSE answers ENOSYS even for what
/// the file has already; a FUSE bridge to a place that keeps none answers
/// ENOTSUP).
bool keepsNone(int error)
{
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

/// Reads a list or a value of extended attributes by `get(buffer, size)`,
/// which gives the size needed when `size` is 0; nothing, with errno, when
/// it fails.
template <typename Get> std::optional<QByteArray> readAttributeBytes(const Get& get)
{
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = size == 0 ? 0 : get(bytes.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue;  // grown in between
        if (got < 0)
            return std::nullopt;
        bytes.truncate(qsizetype(got));
        return bytes;
    }
}

/// Copies the extended attributes of the file open at `from` to the file
/// open at `to`: its user.* attributes and any other the user may set, but
/// its access-control list, which giveAccess() gives. 0, or the error that
/// stopped the copy.
int copyAttributes(int from, int to)
{
    const std::optional<QByteArray> list =
        readAttributeBytes([&](char* buffer, size_t size) { return ::flistxattr(from, buffer, size); });
    if (!list)
        return leavesAttributeBehind(errno) ? 0 : errno;
    for (const QByteArray& name : list->split('\0')) {
        if (name.isEmpty() || name == kAccessList)
            continue;
        const std::optional<QByteArray> value = readAttributeBytes(
            [&](char* buffer, size_t size) { return ::fgetxattr(from, name.constData(), buffer, size); });
        if (!value) {
            if (errno == ENODATA || leavesAttributeBehind(errno))
                continue;  // gone in between, or not the user's to read
            return errno;
        }
        if (::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0 &&
            !leavesAttributeBehind(errno))
            return errno;
    }
    return 0;
}

/// A user's account, as far as a save needs it.
struct Account {
    QByteArray name;
    gid_t group = 0;  ///< the user's own group
};

/// The account of the user `uid`; nothing for a user without one here.
std::optional<Account> accountOf(uid_t uid)
{
    struct passwd account { };
    struct passwd* found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getpwuid_r(uid, &account, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return std::nullopt;
    return Account {QByteArray(account.pw_name), account.pw_gid};
}

/// The groups of the user `uid` as the system's accounts list them, the
/// user's own group among them; none for a user without an account here.
QList<gid_t> groupsOf(uid_t uid)
{
    const std::optional<Account> account = accountOf(uid);
    if (!account)
        return {};
    QList<gid_t> groups(16);
    for (;;) {
        int count = int(groups.size());
        if (::getgrouplist(account->name.constData(), account->group, groups.data(), &count) >= 0) {
            groups.resize(count);
            return groups;
        }
        groups.resize(qMax(count, int(groups.size()) * 2));
    }
}

/// The user `uid` in a message: by name, or by number without an account.
QString userShown(uid_t uid)
{
    if (const std::optional<Account> account = accountOf(uid))
        return QStringLiteral("the user \"%1\"").arg(ShownOnOneLine(QString::fromLocal8Bit(account->name)));
    return QStringLiteral("the user number %1").arg(uid);
}

/// The group `gid` in a message: by name, or by number without an entry in
/// the system's groups.
QString groupShown(gid_t gid)
{
    struct group entry { };
    struct group* found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getgrgid_r(gid, &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found)
        return QStringLiteral("the group \"%1\"").arg(ShownOnOneLine(QString::fromLocal8Bit(entry.gr_name)));
    return QStringLiteral("the group number %1").arg(gid);
}

/// Why a write that cannot give the file back to its owner (`forOwner`) or
/// its group (`forGroup`), or both, does not take the file from them: the
/// access the old file (its status `old`) gave them could not be kept on the
/// file written (its status `made`), for the system's `error`.
QString accessNotKept(const struct stat& old, const struct stat& made, bool forOwner, bool forGroup,
                      int error)
{
    QStringList facts;
    QStringList becomes;
    QStringList whom;
    if (forOwner) {
        facts << QStringLiteral("The file belongs to %1.").arg(userShown(old.st_uid));
        becomes << QStringLiteral("yours (only the superuser may give a file to another user)");
        whom << userShown(old.st_uid);
    }
    if (forGroup) {
        facts << QStringLiteral("The file's group is %1.").arg(groupShown(old.st_gid));
        becomes << QStringLiteral("of %1 (only a member of a group may give a file to it)")
                       .arg(groupShown(made.st_gid));
        whom << groupShown(old.st_gid);
    }
    const bool both = forOwner && forGroup;
    const QString whose = both ? QStringLiteral("owner and group")
        : forOwner             ? QStringLiteral("owner")
                               : QStringLiteral("group");
    return QStringLiteral(
               "%1 The file Quillpads would write in its place would be %2, and its access-control "
               "list could not be given %3 the access the old file gave %4: %5. Quillpads does "
               "not take the file from its %6: keep your changes in another file with \"Save "
               "Note As a Copy...\".")
        .arg(facts.join(u' '), becomes.join(QStringLiteral(" and ")),
             both ? QStringLiteral("the entries that keep") : QStringLiteral("an entry that keeps"),
             whom.join(QStringLiteral(" and ")), systemWords(error), whose);
}

/// The access-control list of the file open at `fd`, as the system keeps it;
/// nothing where it has none (its permission bits are all there is) or it
/// cannot be read.
std::optional<QByteArray> accessListBytesOf(int fd)
{
    return readAttributeBytes(
        [&](char* buffer, size_t size) { return ::fgetxattr(fd, kAccessList, buffer, size); });
}

/// The set-user-ID, set-group-ID and sticky bits of a mode.
constexpr mode_t kSpecialBits = S_ISUID | S_ISGID | S_ISVTX;

/// Gives the temporary file `temp` (its status `made`: made closed to all
/// but its owner, and given the old file's owner and group where it could
/// be) the access the old file (its status `old`, its access-control list
/// `list`, as the system keeps it, where it has one) gives, in one step: its
/// access-control list, or its permission bits. Nobody gains anything by
/// it, and nothing in between gives anyone more. Where the temporary file is
/// not the old owner's or not the old group's (the user may give it to
/// neither), those the old file gave access keep just that access:
/// - the old owner keeps what the owner's permission bits gave them, where
///   the new file does not give it already (through a group, or as one of
///   the others), through a named entry;
/// - the new group gets no more than its members had, and the old group
///   keeps what it had through a named entry (AccessList::regroup).
/// Where nobody needs one, no list is written: a disk that takes none saves
/// such a file all the same. `modeRefused` tells that the file system took
/// no permission bits (it keeps none, or refuses any change): the file keeps
/// those it was made with. The reason when something that must be given
/// cannot be.
std::optional<QString> giveAccess(int temp, const struct stat& made, const struct stat& old,
                                  const std::optional<QByteArray>& list, const QString& folderShown,
                                  bool& modeRefused)
{
    std::optional<QByteArray> wanted = list;
    bool forOwner = false;
    bool forGroup = false;
    // The superuser's access does not hang on the file's permissions.
    const bool ownerChanges = made.st_uid != old.st_uid && old.st_uid != 0;
    const bool groupChanges = made.st_gid != old.st_gid;
    if (ownerChanges || groupChanges) {
        std::optional<AccessList> kept =
            list ? AccessList::fromAttribute(*list) : AccessList::fromMode(old.st_mode);
        if (!kept)  // a list of a format unknown here
            return accessNotKept(old, made, ownerChanges, groupChanges, EINVAL);
        forGroup = groupChanges && kept->regroup(old.st_gid, made.st_gid);
        const auto ownerHad = quint16((old.st_mode >> 6) & 07);
        forOwner = ownerChanges &&
            !kept->grants(old.st_uid, groupsOf(old.st_uid), made.st_uid, made.st_gid, ownerHad);
        if (forOwner)
            kept->grantUser(old.st_uid, ownerHad);
        if (forOwner || forGroup)
            wanted = kept->toAttribute();
    }
    // The list sets the permission bits of owner, group (its mask) and
    // others as the old file has them.
    bool listGiven = false;
    if (wanted) {
        listGiven = ::fsetxattr(temp, kAccessList, wanted->constData(), size_t(wanted->size()), 0) == 0;
        if (!listGiven && (forOwner || forGroup))
            return accessNotKept(old, made, forOwner, forGroup, errno);
        if (!listGiven && !leavesAttributeBehind(errno))
            return stepFailure(Step::KeepAttributes, errno, folderShown);
    }
    const mode_t special = old.st_mode & kSpecialBits;
    if (listGiven) {
        // The set-user-ID, set-group-ID and sticky bits besides, which a
        // change of owner clears, where the file system keeps them.
        struct stat given { };
        if (special == 0)
            return std::nullopt;
        if (::fstat(temp, &given) != 0)
            return stepFailure(Step::KeepPermissions, errno, folderShown);
        if (::fchmod(temp, (given.st_mode & 0777) | special) != 0 && errno != EPERM && !keepsNone(errno))
            return stepFailure(Step::KeepPermissions, errno, folderShown);
        return std::nullopt;
    }
    // A list the file took from its folder's default, which the old file
    // has none of, goes.
    if (::fremovexattr(temp, kAccessList) != 0 && errno != ENODATA && !leavesAttributeBehind(errno))
        return stepFailure(Step::KeepAttributes, errno, folderShown);
    // The permission bits, where the file was not made with them. EPERM on a
    // file the user has just made is the file system refusing.
    const mode_t wantedMode = old.st_mode & 07777;
    if ((made.st_mode & 07777) != wantedMode && ::fchmod(temp, wantedMode) != 0) {
        if (errno != EPERM && !keepsNone(errno))
            return stepFailure(Step::KeepPermissions, errno, folderShown);
        modeRefused = true;
    }
    return std::nullopt;
}

/// Gives the temporary file `temp` what the old file (its status `old`, open
/// at `from`, or -1 where the user may not open it) has besides its
/// contents: its owner and group, as far as the system lets the user give
/// them (the superuser gives both, any other user the group, if a member of
/// it; elsewhere the file is the user's own), its extended attributes, and
/// the access it gives (giveAccess). The reason when something that must be
/// kept cannot be.
std::optional<QString> giveWhatTheOldFileHas(int temp, int from, const struct stat& old,
                                             const std::optional<QByteArray>& list,
                                             const QString& folderShown, bool& modeRefused)
{
    struct stat made { };
    if (::fstat(temp, &made) != 0)
        return stepFailure(Step::KeepOwner, errno, folderShown);
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(temp, old.st_uid, old.st_gid) != 0) {
        const bool groupGiven =
            errno == EPERM && made.st_gid != old.st_gid && ::fchown(temp, uid_t(-1), old.st_gid) == 0;
        // EPERM: not the user's to give; EINVAL: an owner this system does
        // not know (a file from another system's users).
        if (!groupGiven && errno != EPERM && errno != EINVAL && !keepsNone(errno))
            return stepFailure(Step::KeepOwner, errno, folderShown);
    }
    if (from >= 0) {
        if (const int error = copyAttributes(from, temp))
            return stepFailure(Step::KeepAttributes, error, folderShown);
    }
    if (::fstat(temp, &made) != 0)
        return stepFailure(Step::KeepPermissions, errno, folderShown);
    return giveAccess(temp, made, old, list, folderShown, modeRefused);
}

/// Whether the file open at `fd`, just made and still empty, gives nobody
/// anything the old file (its status `old`) did not: its group's members
/// what they had (the old group's, or one of the others'), and the others
/// no more than the old file's others, without a list of its own (a
/// folder's default) that could name anyone.
bool givesNobodyMore(int fd, const struct stat& old)
{
    struct stat made { };
    if (::fstat(fd, &made) != 0)
        return false;
    const mode_t others = made.st_mode & 07;
    const mode_t group = (made.st_mode >> 3) & 07;
    const mode_t groupHad = made.st_gid == old.st_gid ? (old.st_mode >> 3) & 07 : old.st_mode & 07;
    if ((others & ~old.st_mode & 07) != 0 || (group & ~groupHad) != 0)
        return false;
    return ::fgetxattr(fd, kAccessList, nullptr, 0) < 0 && (errno == ENODATA || leavesAttributeBehind(errno));
}

/// Gives the temporary file `temp`, made closed to all but the user and
/// still empty, what the old file (its status `old`, at `name` in the
/// folder) has besides its contents (giveWhatTheOldFileHas), before anything
/// is written in it: at no moment does it give anyone anything the old file
/// does not, also where it has a name from the start (a file system without
/// unnamed files) and someone could open it, and keep it open, meanwhile.
/// A disk that keeps no owners, attributes or permissions is written all
/// the same. One that changes no permissions but keeps those a file is made
/// with (a FUSE view that refuses every change of them) gets the file made
/// again with the old file's, where that gives nobody more; else it stays
/// closed. The reason when something that must be kept cannot be.
std::optional<QString> keepAttributes(TemporaryFile& temp, int folder, const QByteArray& name,
                                      const struct stat& old, const QString& folderShown)
{
    // The old file's attributes are read through a descriptor of its own,
    // taken only while it is still the file looked at. A file the user may
    // not read has attributes the user cannot copy, and its permission bits
    // are all that is known of who may do what with it.
    const FileDescriptor from(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened { };
    const bool oldOpened = from.valid() && ::fstat(from.get(), &opened) == 0 && opened.st_dev == old.st_dev &&
        opened.st_ino == old.st_ino;
    const int source = oldOpened ? from.get() : -1;
    const std::optional<QByteArray> list = oldOpened ? accessListBytesOf(from.get()) : std::nullopt;
    bool modeRefused = false;
    if (std::optional<QString> lost =
            giveWhatTheOldFileHas(temp.fd(), source, old, list, folderShown, modeRefused))
        return lost;
    if (!modeRefused || !temp.keepsTheModeMadeWith())
        return std::nullopt;
    if (!temp.remake(old.st_mode & 0777, [&](int fd) { return givesNobodyMore(fd, old); }))
        return std::nullopt;
    return giveWhatTheOldFileHas(temp.fd(), source, old, list, folderShown, modeRefused);
}

/// Gives the written temporary file `temp` the set-user-ID and set-group-ID
/// bits of the old file (its status `old`) again, where writing its contents
/// cleared them (as writing a file of an ordinary user does). The reason
/// where the file system fails to.
std::optional<QString> keepSpecialBits(int temp, const struct stat& old, const QString& folderShown)
{
    const mode_t special = old.st_mode & kSpecialBits;
    struct stat written { };
    if (special == 0)
        return std::nullopt;
    if (::fstat(temp, &written) != 0)
        return stepFailure(Step::KeepPermissions, errno, folderShown);
    if ((written.st_mode & kSpecialBits) == special)
        return std::nullopt;
    if (::fchmod(temp, (written.st_mode & 0777) | special) != 0 && errno != EPERM && !keepsNone(errno))
        return stepFailure(Step::KeepPermissions, errno, folderShown);
    return std::nullopt;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const FolderItem& file, std::optional<FileWay> expected)
    : m_file(file), m_expected(std::move(expected))
{
    if (file.isNull()) {
        m_refusal = failure(QStringLiteral("No file name was given."));
        return;
    }
    // The file is written through its own symbolic link, into what the link
    // leads to, as long as it leads where it did.
    const QString path = file.absolutePath();
    const LinkEnd link = FileWay::linkEndOf(path);
    m_linkTarget = link.target;
    if (m_linkTarget.isEmpty() && file.isSymLink()) {
        m_refusal = failure(QStringLiteral("The symbolic links of the file lead round in a loop."));
        return;
    }
    if (!link.untrusted.isEmpty()) {
        m_refusal = failure(untrustedLinkReason(link.untrusted));
        return;
    }
    if (m_expected && !m_linkTarget.isEmpty() && m_expected->linkTarget().isEmpty()) {
        // A link put in the place of the file could lead to any file.
        m_refusal = WriteRefusal {WriteRefusal::Kind::FileBecameLink, linkReason(), {}, m_linkTarget, {}};
        return;
    }
    const QFileInfo landing(m_linkTarget.isEmpty() ? path : m_linkTarget);
    m_folderPath = landing.path();
    m_name = QFile::encodeName(landing.fileName());

    m_folder.reset(::open(QFile::encodeName(m_folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.valid()) {
        const int error = errno;
        const QString folder = ShownOnOneLine(m_folderPath);
        if (error == ENOENT || error == ENOTDIR) {
            m_refusal = m_expected ? judgeFolder()
                                   : failure(QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
        } else if (error == EACCES || error == EPERM) {
            m_refusal = failure(
                QStringLiteral("Quillpads may not open the folder \"%1\" (permission denied).").arg(folder));
        } else if (error == ELOOP) {
            m_refusal = failure(
                QStringLiteral("The symbolic links on the way to the folder \"%1\" lead round in a loop.")
                    .arg(folder));
        } else {
            m_refusal = failure(
                QStringLiteral("The folder \"%1\" could not be opened: %2.").arg(folder, systemWords(error)));
        }
        return;
    }
    m_landing = FolderOnTheWay::of(m_folder.get(), m_folderPath);
    const FileSystemKind kind = FileSystemKind::ofDescriptor(m_folder.get());
    m_stampsTell = kind.keepsTimesItself;
    m_changesOrderedFinely = kind.ordersChangesFinely;
    if (m_expected) {
        m_refusal = judgeFolder();
        if (m_refusal)
            return;
    }
    std::optional<struct stat> found;
    m_refusal = lookAtFile(found, true);
}

std::optional<WriteRefusal> AtomicFileWriter::judgeFolder() const
{
    const FolderOnTheWay& then = recordedFolder();
    std::optional<quint32> fileOwner;
    if (m_expected->version())
        fileOwner = m_expected->version()->owner;
    // A file reached through its link is where it was while the link leads
    // to the same name in the same folder, judged as any folder is: a folder
    // moved with a link left in its place is the same folder.
    const bool sameName = m_linkTarget.isEmpty() ||
        QFileInfo(m_linkTarget).fileName() == QFileInfo(m_expected->linkTarget()).fileName();
    if (sameName && m_landing.sameFolderAs(then, fileOwner)) {
        // Found by place alone, it may still be a folder of another disk,
        // beneath a place that a disk was unmounted from since (the folder
        // the disk was mounted on, holding a folder of that name) or mounted
        // at: the folders above it tell, looked at again only then.
        if (m_landing.sameIdentityAs(then))
            return std::nullopt;
        const std::optional<WayChange> change = FileWay::to(m_file).changedSince(*m_expected);
        if (!change || !change->mountChanged())
            return std::nullopt;
        return folderRefusal(WriteRefusal::Kind::FolderChanged, m_landing);
    }
    // The recorded folder as its path shows it now: where it still is, the
    // file's link leads elsewhere; else the folder changed.
    const FolderOnTheWay there = FolderOnTheWay::at(then.path);
    if (!m_linkTarget.isEmpty() && there.sameFolderAs(then, fileOwner))
        return WriteRefusal {WriteRefusal::Kind::FileBecameLink, linkReason(), {}, m_linkTarget, {}};
    return folderRefusal(there.state == FolderOnTheWay::State::Missing ? WriteRefusal::Kind::FolderGone
                                                                       : WriteRefusal::Kind::FolderChanged,
                         there);
}

const FolderOnTheWay& AtomicFileWriter::recordedFolder() const
{
    // The folder the file came from: the one its link led into while the
    // file is that link, else the file's own folder (also when the file was
    // a link and is one no more).
    const bool linkGone = m_linkTarget.isEmpty() && !m_expected->linkTarget().isEmpty();
    return linkGone ? m_expected->ownFolder() : m_expected->landingFolder();
}

std::optional<WriteRefusal> AtomicFileWriter::failure(const QString& reason) const
{
    return WriteRefusal {WriteRefusal::Kind::Failed, reason, {}, {}, {}};
}

std::optional<WriteRefusal> AtomicFileWriter::folderRefusal(WriteRefusal::Kind kind,
                                                            const FolderOnTheWay& now) const
{
    // Named after the first folder of the way that changed, when one did;
    // else after the folder a write lands in.
    std::optional<WayChange> change = FileWay::to(m_file).changedSince(*m_expected);
    if (!change) {
        change = WayChange::between(recordedFolder(), now);
        if (kind == WriteRefusal::Kind::FolderGone)
            change->kind = WayChange::Kind::Gone;
    }
    return WriteRefusal {
        kind,
        QStringLiteral("The file's folder has been moved, removed or replaced since the file "
                       "was last read or written."),
        std::move(change),
        {},
        {}};
}

std::optional<WriteRefusal> AtomicFileWriter::lookAtFile(std::optional<struct stat>& found,
                                                         bool compareVersion)
{
    found.reset();
    struct stat info { };
    if (::fstatat(m_folder.get(), m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;  // gone, or never there: written anew
        return failure(QStringLiteral("The file could not be looked at: %1.").arg(systemWords(error)));
    }
    if (S_ISLNK(info.st_mode)) {
        // A link put at the very name the write replaces: the link itself
        // would be replaced, but the note is not written where a link is.
        return WriteRefusal {WriteRefusal::Kind::FileBecameLink,
                             linkReason(),
                             {},
                             FileWay::linkTargetOf(m_folderPath + u'/' + QFile::decodeName(m_name)),
                             {}};
    }
    if (S_ISDIR(info.st_mode))
        return failure(QStringLiteral("A folder stands at the file's name."));
    if (!S_ISREG(info.st_mode))
        return failure(QStringLiteral(
            "Something other than a plain file (a pipe, a device or a socket) stands at the file's name."));
    if (::faccessat(m_folder.get(), m_name.constData(), W_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            return failure(stepFailure(Step::Write, EROFS, ShownOnOneLine(m_folderPath)));
        if (errno == EACCES || errno == EPERM)
            return failure(QStringLiteral("The file is read-only: Quillpads may not change it."));
    }
    if (compareVersion && m_expected && m_expected->version()) {
        if (std::optional<FileVersion> now = changedVersion(info))
            return WriteRefusal {WriteRefusal::Kind::FileChanged,
                                 QStringLiteral("Another program has changed the file since it was last "
                                                "read or written."),
                                 {},
                                 {},
                                 std::move(now)};
    }
    found = info;
    return std::nullopt;
}

std::optional<FileVersion> AtomicFileWriter::changedVersion(const struct stat& info)
{
    const FileVersion& then = *m_expected->version();
    FileVersion now = FileVersion::of(info);
    // A version without a digest has only its stamp to tell. Elsewhere the
    // stamp tells only where the kernel keeps the file's times itself: a
    // FUSE disk's times come from a cache, which a change made beneath it
    // (on the server, in the folder a view shows) has not reached.
    if (now.sameStamp(then) && (then.digest.isEmpty() || (m_stampsTell && then.tellsChanges())))
        return std::nullopt;
    // Another stamp, or one that proves nothing: the contents tell, where the
    // file has the size the program itself read or wrote. The version found
    // is digested too where its own stamp proves nothing, so that a write
    // agreed to replace it can tell it again (up to a size that is read at
    // once without harm; a larger one is told by its stamp).
    constexpr qint64 kLargestDigested = qint64(256) * 1024 * 1024;
    const bool sameSize = now.size == then.size && !then.digest.isEmpty();
    const bool stampProvesNothing = now.racy() || !m_stampsTell;
    if (!sameSize && !(stampProvesNothing && now.size <= kLargestDigested))
        return now;
    const FileDescriptor fd(::openat(m_folder.get(), m_name.constData(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened { };
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        qint64(opened.st_size) != now.size)
        return now;
    // A byte more than the size: a size from a cache may be short of what
    // the file holds now.
    const std::optional<QByteArray> bytes = ReadUpTo(fd.get(), now.size + 1);
    if (!bytes || bytes->size() != now.size)
        return now;
    now = FileVersion::of(opened, &*bytes);
    if (sameSize && now.digest == then.digest) {
        // The record's contents, under the stamp found now: a later look
        // tells them by that stamp where it can, without reading again.
        m_expected->setVersion(std::move(now));
        return std::nullopt;
    }
    return now;
}

std::optional<WriteRefusal> AtomicFileWriter::write(const QByteArray& data,
                                                    const std::function<void()>& beforeReplacing,
                                                    const std::function<void()>& afterReplacing)
{
    if (m_refusal)
        return m_refusal;
    // The file as it is now, for what the new contents keep of it; its
    // contents were judged when the writer was made and are judged again
    // last.
    std::optional<struct stat> old;
    if (std::optional<WriteRefusal> refusal = lookAtFile(old, false))
        return refusal;
    const QString folder = ShownOnOneLine(m_folderPath);

    // The new contents of a file are made closed to everyone but the user,
    // and given what the old file has besides its contents before any of
    // them is written (keepAttributes); a new file gets the usual
    // permissions.
    constexpr mode_t kClosed = S_IRUSR | S_IWUSR;
    TemporaryFile temp(m_folder.get(), m_name);
    if (!temp.make(old ? kClosed : 0666))
        return failure(stepFailure(Step::Make, errno, folder));
    if (old) {
        if (std::optional<QString> lost = keepAttributes(temp, m_folder.get(), m_name, *old, folder))
            return failure(*lost);
    }

    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(temp.fd(), data.constData() + done, size_t(data.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return failure(stepFailure(Step::Write, errno, folder));
        if (wrote == 0)
            return failure(QStringLiteral("Not all of the data could be written (the disk may be full)."));
        done += wrote;
    }
    // What the write left on the file: both its times set to one and the
    // same time, finer than a second, where the file system gives the
    // contents and the status their times from one clock in the same steps
    // (FAT keeps the contents' time in steps of two seconds, the status's in
    // hundredths of one), and a change made later gets a later time even
    // within a step of that clock (FileSystemKind::ordersChangesFinely).
    struct stat wrote { };
    if (::fstat(temp.fd(), &wrote) != 0)
        return failure(stepFailure(Step::Write, errno, folder));
    const bool oneClock = m_changesOrderedFinely && wrote.st_mtim.tv_sec == wrote.st_ctim.tv_sec &&
        wrote.st_mtim.tv_nsec == wrote.st_ctim.tv_nsec && wrote.st_mtim.tv_nsec != 0;
    // Writing clears the set-user-ID bit of a file of an ordinary user.
    if (old) {
        if (std::optional<QString> lost = keepSpecialBits(temp.fd(), *old, folder))
            return failure(*lost);
    }
    if (::fdatasync(temp.fd()) != 0)
        return failure(stepFailure(Step::Sync, errno, folder));

    if (beforeReplacing)
        beforeReplacing();
    // The version this write makes, taken while nothing but this write can
    // reach the file: what another program does to the file once it has
    // taken the old one's place is another version, even where it leaves
    // the same stamp (FileVersion::racy).
    struct stat made { };
    if (::fstat(temp.fd(), &made) != 0)
        return failure(stepFailure(Step::Sync, errno, folder));
    FileVersion version = FileVersion::of(made);
    version.oneClock = oneClock;
    // The last look, right before the new contents take the file's place,
    // in this write's turn over the file. Where a file came to the name
    // after the last look found none, it is looked at in its turn.
    constexpr int kMostLooks = 3;
    for (int looks = 1;; ++looks) {
        FileTurn turn;
        if (!turn.take(m_folder.get(), m_name, kLongestTurnWait))
            return failure(turnNotGivenReason());
        std::optional<struct stat> last;
        if (std::optional<WriteRefusal> refusal = lookAtFile(last, true))
            return refusal;
        if (temp.replace(!last))
            break;
        if (errno != EEXIST || last || looks == kMostLooks)
            return failure(stepFailure(Step::Replace, errno, folder));
    }
    if (afterReplacing)
        afterReplacing();
    // The version as it stands in the file's place, looked at right after
    // the rename, which changed its status alone: its contents' time is the
    // one the write made. Where the rename came later than that time, on a
    // clock shared by both times, this stamp tells by itself that the
    // contents are unchanged (FileVersion::tellsChanges): a change made once
    // it stands there leaves a later modification time. The next write then
    // need not read the file to know it. Where the contents' time moved, the
    // version the write made is kept: another program has changed the file.
    struct stat placed { };
    if (::fstat(temp.fd(), &placed) == 0 && placed.st_size == made.st_size &&
        placed.st_mtim.tv_sec == made.st_mtim.tv_sec && placed.st_mtim.tv_nsec == made.st_mtim.tv_nsec) {
        version = FileVersion::of(placed);
        version.oneClock = oneClock;
    }
    // The rename is lasting once the folder is on the disk too; a file
    // system that cannot sync a folder has written it all the same.
    ::fsync(m_folder.get());
    m_made = version;
    m_data = data;
    return std::nullopt;
}

FileWay AtomicFileWriter::written() const
{
    std::optional<FileVersion> version = m_made;
    if (version)
        version->digest = FileVersion::digestOf(m_data);
    return FileWay(m_file, FileWay::foldersTo(m_file), m_linkTarget, m_landing, std::move(version));
}

}  // namespace platform
