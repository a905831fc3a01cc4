#pragma once
// What a refused write says: why a step of it failed, in words that say
// whether the disk, the folder or the file refuses, and who would lose or
// gain access where the written file could not keep the old one's.

#include "platform/files/AccessChange.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sys/stat.h>

namespace platform {

/// The system's words for the error `error`.
QString SystemWords(int error);

/// The steps of a write that the system can refuse.
enum class WriteStep { Make, Write, KeepOwner, KeepAttributes, KeepPermissions, Sync, Replace };

/// Why the step `step` of a write into the folder `folder` (as a message
/// shows it) failed with the system's `error`.
QString WriteStepFailure(WriteStep step, int error, const QString& folder);

/// Who a write is made by: the user and the groups whose permissions the
/// system grants it.
struct WritingUser {
    uid_t user = 0;
    QList<gid_t> groups;

    /// This process's: its effective user and its groups.
    static WritingUser ofThisProcess();
};

/// Why the file (its status `file`, in the folder of status `folder` where
/// that is known) may not be written by `writer`, and what to do: whose file
/// it is, whether its owner could let a group the writer is in write it,
/// and how the changes are kept meanwhile.
QString FileNotWritableReason(const struct stat& file, const std::optional<struct stat>& folder,
                              const WritingUser& writer);

/// Why a write does not go through the file's symbolic link.
QString LinkChangedReason();
/// Why a write does not follow `link`, another user's link in a shared folder.
QString UntrustedLinkReason(const QString& link);

/// Why a write gave up waiting `waited` for its turn over the file, which
/// another copy of the program held.
QString TurnNotGivenReason(std::chrono::milliseconds waited);

/// Why a write does not replace a file whose user.* attributes `names` the
/// user may not read (nor so keep), since the user may not read the file.
QString UnreadableAttributesReason(const QByteArrayList& names);

/// What a write that took place says where it took no turn with other
/// copies of the program: no private folder took one, for the reasons
/// `folders` gives (a folder and why, each).
QString NoTurnNotice(const QStringList& folders);

/// Why a write that cannot give the file back to its owner (`forOwner`) or
/// its group (`forGroup`), or both, does not take the file from them: the
/// access the old file (its status `old`) gave them could not be kept on the
/// file written (its status `made`), for the system's `error`.
QString AccessNotKeptReason(const struct stat& old, const struct stat& made, bool forOwner, bool forGroup,
                            int error);

/// Why a file made on a disk that refuses every change of permissions keeps
/// other permissions than the old file's: what the user's umask took from
/// those it was made with, and the group it is made in where that is not the
/// old file's.
struct PermissionsMadeWith {
    mode_t umask = 0;
    mode_t umaskTook = 0;             ///< the permission bits the umask took away
    std::optional<gid_t> otherGroup;  ///< the group a file is made in there, where not the old file's
};

/// Why a write does not put a file that gives others other access in the
/// old one's place: who would lose access and who would gain it
/// (`changes`), and, on a disk of the folder `folder` that takes no
/// permissions but those a file is made with, why (`madeWith`).
QString AccessChangedReason(const QList<AccessChanged>& changes, const QString& folder,
                            const std::optional<PermissionsMadeWith>& madeWith);

}  // namespace platform
