#include "platform/files/FileKeeping.h"

#include "platform/files/AccessChange.h"
#include "platform/files/AccessList.h"
#include "platform/files/Accounts.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/TemporaryFile.h"
#include "platform/files/WriteMessages.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <attr/error_context.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

/// The access-control list of a file, as the system keeps it among its
/// extended attributes.
constexpr char kAccessList[] = "system.posix_acl_access";

/// The set-user-ID, set-group-ID and sticky bits of a mode.
constexpr mode_t kSpecialBits = S_ISUID | S_ISGID | S_ISVTX;

/// The errors of a change of a file's owner or permissions, or of an
/// extended attribute, that say the file system keeps none to change (FAT
/// through FUSE answers ENOSYS even for what the file has already; a FUSE
/// bridge to a place that keeps none answers ENOTSUP; tmpfs takes no user.*
/// attributes on older systems).
bool keepsNone(int error)
{
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

/// Whether the extended attribute `name` (where known) may be left behind
/// quietly where the system refuses it with `error`: the file system keeps
/// none of its kind, or it is not the user's to set (the trusted.* and
/// security.* attributes are the system's). A user.* attribute the system
/// refuses the user is not left behind quietly: it is the user's own.
bool leavesAttributeBehind(int error, const char* name)
{
    if (keepsNone(error))
        return true;
    const bool usersOwn = name && std::strncmp(name, "user.", 5) == 0;
    return (error == EPERM || error == EACCES) && !usersOwn;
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

/// The access-control list of the file open at `fd`, as the system keeps it;
/// nothing where it has none (its permission bits are all there is) or it
/// cannot be read.
std::optional<QByteArray> accessListBytesOf(int fd)
{
    return readAttributeBytes(
        [&](char* buffer, size_t size) { return ::fgetxattr(fd, kAccessList, buffer, size); });
}

/// How a copy of extended attributes by libattr went: the attribute it was
/// at, and the first error that does not leave an attribute behind quietly.
struct AttributeCopy {
    error_context context {};  // first: libattr hands this back
    const char* current = nullptr;
    int failure = 0;
};

int copiesAttribute(const char* name, error_context* context)
{
    reinterpret_cast<AttributeCopy*>(context)->current = name;
    // The access-control list is given with the rest of the access.
    return std::strcmp(name, kAccessList) != 0;
}

void attributeNotCopied(error_context* context, const char*, ...)
{
    const int error = errno;
    auto* copy = reinterpret_cast<AttributeCopy*>(context);
    // ENODATA: gone between the listing and the copy.
    if (copy->failure == 0 && error != ENODATA && !leavesAttributeBehind(error, copy->current))
        copy->failure = error;
}

/// Copies the extended attributes of the file open at `from` to the file
/// open at `to`: its user.* attributes and any other the user may set, but
/// its access-control list. 0, or the error that stopped the copy.
int copyAttributes(int from, int to)
{
    // Most files have none: one look tells, where libattr would look twice.
    if (::flistxattr(from, nullptr, 0) == 0)
        return 0;
    AttributeCopy copy;
    copy.context.error = attributeNotCopied;
    // Without a quoting function libattr names paths as given, and errno is
    // left as the failed call set it when it reports the failure.
    ::attr_copy_fd("", from, "", to, copiesAttribute, &copy.context);
    return copy.failure;
}

/// The user's file-mode creation mask, for a message; 022 where it cannot be
/// read.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
    return 022;
}

/// Gives the temporary file `temp` the old file's (its status `old`) owner
/// and group, as far as the system lets the user give them. Its own owner
/// and group are those it was made with: nothing but this write has changed
/// them since.
std::optional<QString> giveOwner(const TemporaryFile& temp, const struct stat& old,
                                 const QString& folderShown)
{
    const struct stat& made = temp.madeStatus();
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
        const bool groupGiven =
            errno == EPERM && made.st_gid != old.st_gid && ::fchown(temp.fd(), uid_t(-1), old.st_gid) == 0;
        // EPERM: not the user's to give; EINVAL: an owner this system does
        // not know (a file from another system's users).
        if (!groupGiven && errno != EPERM && errno != EINVAL && !keepsNone(errno))
            return WriteStepFailure(WriteStep::KeepOwner, errno, folderShown);
    }
    return std::nullopt;
}

/// Who may do what with the file a write makes, as planned from the old
/// file: an access-control list to give it, or its permission bits alone.
struct AccessPlan {
    std::optional<QByteArray> list;  ///< as the system keeps it; none: the bits say all
    mode_t mode = 0;                 ///< the permission bits, and the special ones
    bool forOwner = false;           ///< the list keeps the old owner's access by a named entry
    bool forGroup = false;           ///< the list keeps the old group's access by a named entry
};

/// What the file a write made (its status `made`, once given the owner and
/// group it could be) must give for nobody to gain or lose by it: what the
/// old file (its status `old`, its access-control list `list` where it has
/// one) gives. The groups of the old owner, where they decide, from
/// `groups`. Nothing for a list of a format unknown here.
std::optional<AccessPlan> planAccess(const struct stat& made, const struct stat& old,
                                     const std::optional<QByteArray>& list, GroupsOfUsers& groups)
{
    AccessPlan plan {list, old.st_mode & 07777};
    const bool ownerChanges = made.st_uid != old.st_uid;
    const bool groupChanges = made.st_gid != old.st_gid;
    if (!ownerChanges && !groupChanges)
        return plan;
    const std::optional<AccessList> before = list
        ? AccessList::fromAttribute(*list)
        : std::optional<AccessList>(AccessList::fromMode(old.st_mode));
    if (!before)
        return std::nullopt;
    AccessList kept = *before;
    if (groupChanges)
        plan.forGroup = kept.regroup(old.st_gid, made.st_gid);
    if (ownerChanges) {
        // The file becomes the user's, who keeps just what they had, as its
        // owner now (a named entry the list has for the user gives no more
        // to the owner, and stays as it was). The superuser, whom no
        // permission stops, gives the owner's entry to nobody.
        if (made.st_uid != 0) {
            const quint8 userHad = before->requestsGranted(made.st_uid, OwnGroups(), old.st_uid, old.st_gid);
            kept.setOwner(AccessList::permissionsOf(userHad));
        }
        // The old owner keeps just what they had, where the file does not
        // give them that already (through a group, or as one of the
        // others). The superuser's access does not hang on the file's
        // permissions. The old owner's groups are looked up only where they
        // decide: where the list does not name them.
        const quint16 ownerHad = quint16((old.st_mode >> 6) & 07);
        const auto ownersGroups = [&] {
            return kept.judgesByGroups(old.st_uid, made.st_uid) ? groups.of(old.st_uid) : QList<gid_t> {};
        };
        if (old.st_uid != 0 &&
            kept.requestsGranted(old.st_uid, ownersGroups(), made.st_uid, made.st_gid) !=
                AccessList::requestsOf(ownerHad)) {
            kept.setUser(old.st_uid, ownerHad);
            plan.forOwner = true;
        }
    }
    plan.mode = (old.st_mode & kSpecialBits) | kept.toMode();
    plan.list = kept.namesNobody() ? std::nullopt : std::optional<QByteArray>(kept.toAttribute());
    return plan;
}

/// Gives the temporary file `temp` (its status `made`) the access `plan`
/// names, in one step: its access-control list, or its permission bits.
/// `modeRefused` tells that the file system took no permission bits (it
/// keeps none, or refuses any change): the file keeps those it was made
/// with. The reason when something that must be given cannot be.
std::optional<QString> giveAccess(int temp, const struct stat& made, const struct stat& old,
                                  const AccessPlan& plan, const QString& folderShown, bool& modeRefused)
{
    const mode_t special = plan.mode & kSpecialBits;
    if (plan.list) {
        // The list sets the permission bits of owner, group (its mask) and
        // others as well.
        if (::fsetxattr(temp, kAccessList, plan.list->constData(), size_t(plan.list->size()), 0) == 0) {
            // The set-user-ID, set-group-ID and sticky bits besides, which a
            // change of owner clears, where the file system keeps them.
            struct stat given { };
            if (special == 0)
                return std::nullopt;
            if (::fstat(temp, &given) != 0)
                return WriteStepFailure(WriteStep::KeepPermissions, errno, folderShown);
            if (::fchmod(temp, (given.st_mode & 0777) | special) != 0 && errno != EPERM && !keepsNone(errno))
                return WriteStepFailure(WriteStep::KeepPermissions, errno, folderShown);
            return std::nullopt;
        }
        if (plan.forOwner || plan.forGroup)
            return AccessNotKeptReason(old, made, plan.forOwner, plan.forGroup, errno);
        if (!leavesAttributeBehind(errno, kAccessList))
            return WriteStepFailure(WriteStep::KeepAttributes, errno, folderShown);
    }
    // A list the file took from its folder's default, which the old file
    // has none of, goes.
    if (::fremovexattr(temp, kAccessList) != 0 && errno != ENODATA &&
        !leavesAttributeBehind(errno, kAccessList))
        return WriteStepFailure(WriteStep::KeepAttributes, errno, folderShown);
    // The permission bits, where the file was not made with them. EPERM on a
    // file the user has just made is the file system refusing.
    if ((made.st_mode & 07777) != plan.mode && ::fchmod(temp, plan.mode) != 0) {
        if (errno != EPERM && !keepsNone(errno))
            return WriteStepFailure(WriteStep::KeepPermissions, errno, folderShown);
        modeRefused = true;
    }
    return std::nullopt;
}

/// The old file as a write keeps it.
struct OldFile {
    const struct stat& status;
    int fd;                          ///< open for reading, or -1 where the user may not open it
    std::optional<QByteArray> list;  ///< its access-control list, where it has one
    /// The names of its user.* attributes that cannot be copied: the user
    /// may not read the file, nor so its attributes.
    QByteArrayList unreadable;
};

/// The names of the user.* attributes of the file reached at `path` (which
/// listing needs no permission for).
QByteArrayList userAttributesAt(const QByteArray& path)
{
    const std::optional<QByteArray> names = readAttributeBytes(
        [&](char* buffer, size_t size) { return ::listxattr(path.constData(), buffer, size); });
    QByteArrayList users;
    if (!names)
        return users;
    for (const QByteArray& name : names->split('\0'))
        if (name.startsWith("user."))
            users << name;
    return users;
}

/// Gives the temporary file `temp` what `old` has besides its contents:
/// owner and group, extended attributes, access (planAccess, giveAccess).
std::optional<QString> giveWhatTheOldFileHas(const TemporaryFile& temp, const OldFile& old,
                                             const QString& folderShown, GroupsOfUsers& groups,
                                             bool& modeRefused)
{
    if (!old.unreadable.isEmpty())
        return UnreadableAttributesReason(old.unreadable);
    if (std::optional<QString> lost = giveOwner(temp, old.status, folderShown))
        return lost;
    if (old.fd >= 0) {
        if (const int error = copyAttributes(old.fd, temp.fd()))
            return WriteStepFailure(WriteStep::KeepAttributes, error, folderShown);
    }
    struct stat made { };
    if (::fstat(temp.fd(), &made) != 0)
        return WriteStepFailure(WriteStep::KeepPermissions, errno, folderShown);
    const std::optional<AccessPlan> plan = planAccess(made, old.status, old.list, groups);
    if (!plan)  // a list of a format unknown here
        return AccessNotKeptReason(old.status, made, made.st_uid != old.status.st_uid,
                                   made.st_gid != old.status.st_gid, EINVAL);
    return giveAccess(temp.fd(), made, old.status, *plan, folderShown, modeRefused);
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
    return ::fgetxattr(fd, kAccessList, nullptr, 0) < 0 &&
        (errno == ENODATA || leavesAttributeBehind(errno, kAccessList));
}

/// Who would have other access to the temporary file `temp` than to the old
/// file: nobody, where each has what they had. Users' groups from `groups`.
QList<AccessChanged> accessChanges(int temp, const OldFile& old, GroupsOfUsers& groups)
{
    struct stat made { };
    if (::fstat(temp, &made) != 0)
        return {};
    const std::optional<FileAccess> before = FileAccess::of(old.status, old.list);
    const std::optional<FileAccess> after = FileAccess::of(made, accessListBytesOf(temp));
    if (!before || !after || *before == *after)
        return {};
    return AccessChangesBetween(*before, *after, ::geteuid(), OwnGroups(),
                                [&](uid_t uid) { return groups.of(uid); });
}

}  // namespace

std::optional<QString> KeepWhatTheOldFileHas(TemporaryFile& temp, int folder, const QByteArray& name,
                                             const struct stat& old, const QString& folderShown)
{
    // The old file's attributes are read through a descriptor of its own,
    // taken only while it is still the file looked at. A file the user may
    // not read (a note its owner may only write) has user.* attributes the
    // user cannot read, and so cannot copy: the write says so rather than
    // lose them. Its access-control list is read all the same, through the
    // file itself.
    FileDescriptor from(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const bool readable = from.valid();
    if (!readable && errno == EACCES)
        from.reset(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened { };
    const bool oldOpened = from.valid() && ::fstat(from.get(), &opened) == 0 && opened.st_dev == old.st_dev &&
        opened.st_ino == old.st_ino;
    OldFile oldFile {old, oldOpened && readable ? from.get() : -1, std::nullopt, {}};
    if (oldOpened && readable) {
        oldFile.list = accessListBytesOf(from.get());
    } else if (oldOpened) {
        const QByteArray reached = ProcPathOf(from.get());
        oldFile.list = readAttributeBytes([&](char* buffer, size_t size) {
            return ::getxattr(reached.constData(), kAccessList, buffer, size);
        });
        oldFile.unreadable = userAttributesAt(reached);
    }
    // Closed to everyone but the user, and open to the user: a umask that
    // took the user's own bits away would leave a file whose attributes the
    // user may not set.
    struct stat made = temp.madeStatus();
    if ((made.st_mode & 0777) != (S_IRUSR | S_IWUSR))
        ::fchmod(temp.fd(), S_IRUSR | S_IWUSR);
    const gid_t groupMadeIn = made.st_gid;
    // The users' groups this write's judgements ask about, each looked up
    // once, and for this write alone.
    GroupsOfUsers groups;
    bool modeRefused = false;
    if (std::optional<QString> lost = giveWhatTheOldFileHas(temp, oldFile, folderShown, groups, modeRefused))
        return lost;
    std::optional<PermissionsMadeWith> madeWith;
    if (modeRefused && temp.keepsTheModeMadeWith()) {
        // Made again with the permissions it is to have, where that gives
        // nobody more for a moment; then given the rest again.
        const std::optional<AccessPlan> plan =
            ::fstat(temp.fd(), &made) == 0 ? planAccess(made, old, oldFile.list, groups) : std::nullopt;
        const mode_t mask = currentUmask();
        madeWith = PermissionsMadeWith {mask, plan ? plan->mode & 0777 & mask : 0, std::nullopt};
        if (groupMadeIn != old.st_gid)
            madeWith->otherGroup = groupMadeIn;
        if (plan && temp.remake(plan->mode & 0777, [&](int fd) { return givesNobodyMore(fd, old); })) {
            if (std::optional<QString> lost =
                    giveWhatTheOldFileHas(temp, oldFile, folderShown, groups, modeRefused))
                return lost;
        }
    }
    const QList<AccessChanged> changes = accessChanges(temp.fd(), oldFile, groups);
    if (!changes.isEmpty())
        return AccessChangedReason(changes, folderShown, madeWith);
    return std::nullopt;
}

std::optional<QString> KeepSpecialBits(int temp, const struct stat& old, const QString& folderShown)
{
    const mode_t special = old.st_mode & kSpecialBits;
    struct stat written { };
    if (special == 0)
        return std::nullopt;
    if (::fstat(temp, &written) != 0)
        return WriteStepFailure(WriteStep::KeepPermissions, errno, folderShown);
    if ((written.st_mode & kSpecialBits) == special)
        return std::nullopt;
    if (::fchmod(temp, (written.st_mode & 0777) | special) != 0 && errno != EPERM && !keepsNone(errno))
        return WriteStepFailure(WriteStep::KeepPermissions, errno, folderShown);
    return std::nullopt;
}

}  // namespace platform
