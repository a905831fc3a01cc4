/*
 * Reads and sets up the files a round looks at: a file's mode, owner, group and extended
 * attributes; what a user may do with a file, or what a new file of theirs would get, each told by
 * a child process that runs as that user; files planted with a given owner and mode; and whether a
 * user's folder of locks is as a save must leave it. Paths reach the system through encoded().
 * Each child is started with runChild() and waited for here before its exit status is read.
 */
#include "RoundFiles.h"

#include "RoundProcesses.h"

#include "FileAttributes.h"
#include "Mounts.h"

#include <QDir>
#include <QHash>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;

namespace randomsaves {

std::optional<Attributes> attributesOf(const QString& path)
{
    struct stat info { };
    // lstat describes a symbolic link itself, not the file it leads to, and any failure gives
    // nothing.
    if (::lstat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    // Only the permission, set-id and sticky bits (07777) are kept, and the file-type bits are
    // dropped.
    Attributes attributes {info.st_mode & 07777, info.st_uid, info.st_gid, {}};
    QByteArray names(65536, '\0');
    const ssize_t length = ::llistxattr(encoded(path).constData(), names.data(), size_t(names.size()));
    // The names come back as one buffer of NUL-ended names. A failing call (-1) is clamped to 0
    // and yields no names, and the empty piece after the last NUL is skipped.
    for (const QByteArray& name : names.left(qMax(ssize_t(0), length)).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size =
            ::lgetxattr(encoded(path).constData(), name.constData(), value.data(), size_t(value.size()));
        // A value whose read fails is kept as an empty value, so its name still shows.
        attributes.extended.insert(name, value.left(qMax(ssize_t(0), size)));
    }
    return attributes;
}

int accessOf(const QString& path, uid_t uid)
{
    const pid_t child = runChild([&] {
        becomeInChild(uid);
        int may = 0;
        for (const int how : {R_OK, W_OK})
            if (::faccessat(AT_FDCWD, encoded(path).constData(), how, AT_EACCESS) == 0)
                may |= how;
        ::_exit(may);
    });
    int status = 0;
    // The child's exit code is the sum of the granted bits, R_OK 4 plus W_OK 2, so at most 6;
    // read-only gives 4. Anything higher, a signal or a failed wait is reported as -1.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 7)
        return -1;
    return WEXITSTATUS(status);
}

std::optional<Attributes> newFileAttributes(const QString& folder, uid_t uid, mode_t umask)
{
    const QString probe = folder + "/.probe-of-a-new-file";
    const pid_t child = runChild([&] {
        becomeInChild(uid);
        ::umask(umask);
        // O_EXCL makes the probe fail where a file of that name already stands. The umask cuts the
        // mode 0666, so umask 022 gives 0644.
        const int fd = ::open(encoded(probe).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ::_exit(fd >= 0 ? 0 : 1);
    });
    int status = 0;
    ::waitpid(child, &status, 0);
    std::optional<Attributes> made;
    // Attributes are read only after the child's create succeeded, and the probe is unlinked
    // either way, so neither a failed nor a leftover probe stays in the folder.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        made = attributesOf(probe);
    ::unlink(encoded(probe).constData());
    return made;
}

gid_t groupOf(uid_t uid)
{
    // Without the superuser no ownership can be handed out, so files keep the runner's effective
    // group. As the superuser, the owner and the team-mate get the team's group, and every other
    // user a group numbered as their id.
    if (::geteuid() != 0)
        return ::getegid();
    return uid == kOwner || uid == kMate ? kTeam : gid_t(uid);
}

bool giveFile(int fd, uid_t owner, gid_t group, mode_t mode)
{
    // fchown is tried only as the superuser, and the mode is set in every case; the result is
    // false where either call fails.
    return (::geteuid() != 0 || ::fchown(fd, owner, group) == 0) && ::fchmod(fd, mode) == 0;
}

bool plantFile(const QString& path, const QByteArray& contents, uid_t owner, mode_t mode, bool keepsOwners)
{
    const FileDescriptor fd(::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // O_EXCL makes planting fail where anything already stands at the path. A short write also
    // fails, and the partial file stays in place.
    if (!fd.valid() || ::write(fd.get(), contents.constData(), size_t(contents.size())) != contents.size())
        return false;
    // On a disk that keeps no owners, the file stays 0600 and the runner's, and success is
    // reported.
    return !keepsOwners || giveFile(fd.get(), owner, groupOf(owner), mode);
}

QString locksFolderOf(uid_t uid)
{
    const QString runtime = qptest::UserRuntimeFolder(uid);
    // Where the user has no runtime folder, a folder under /tmp named by the uid is used instead.
    return runtime.isEmpty() ? QString("/tmp/quillpads-%1/quillpads-locks").arg(uid)
                             : runtime + "/quillpads-locks";
}

std::optional<QString> locksFolderProblem(uid_t uid)
{
    const QString folder = locksFolderOf(uid);
    struct stat info { };
    if (::lstat(encoded(folder).constData(), &info) != 0)
        return std::nullopt;  // no save of the user's has taken a lock yet
    // The folder must be a real folder (lstat, so not a link to one), owned by the user, with mode
    // exactly 0700.
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 07777) != 0700)
        return QString("the locks' folder %1 of the %2 is not theirs with mode 0700: mode %3, owner %4")
            .arg(folder, userShown(uid), octal(info.st_mode & 07777))
            .arg(info.st_uid);
    QHash<QString, int> kinds;
    for (const QString& name : qptest::namesIn(FolderItem(folder))) {
        struct stat file { };
        if (::lstat(encoded(folder + u'/' + name).constData(), &file) != 0 || !S_ISREG(file.st_mode) ||
            file.st_uid != uid || !name.endsWith(".lock"))
            return QString("the locks' folder %1 holds %2, not a lock file of the %3")
                .arg(folder, name, userShown(uid));
        // A lock's kind is its name up to the first '-', so "note-3.lock" counts as "note"; a name
        // without '-' is a kind of its own.
        ++kinds[name.section(u'-', 0, 0)];
    }
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        if (kind.value() > 4096)
            return QString("the locks' folder %1 holds %2 files of the kind %3")
                .arg(folder)
                .arg(kind.value())
                .arg(kind.key());
    return std::nullopt;
}

void removeAll(const QString& path)
{
    QDir(path).removeRecursively();
}

}  // namespace randomsaves
