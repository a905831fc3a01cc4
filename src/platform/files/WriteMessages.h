#pragma once
// What a refused write says: why a step of it failed, in words that say
// whether the disk, the folder or the file refuses, and who would lose or
// gain access where the written file could not keep the old one's.

#include "platform/files/AccessChange.h"

#include <QList>
#include <QString>

#include <chrono>

#include <sys/stat.h>

namespace platform {

/// The system's words for the error `error`.
QString SystemWords(int error);

/// The steps of a write that the system can refuse.
enum class WriteStep { Make, Write, KeepOwner, KeepAttributes, KeepPermissions, Sync, Replace };

/// Why the step `step` of a write into the folder `folder` (as a message
/// shows it) failed with the system's `error`.
QString WriteStepFailure(WriteStep step, int error, const QString& folder);

/// Why a write does not go through the file's symbolic link.
QString LinkChangedReason();
/// Why a write does not follow `link`, another user's link in a shared folder.
QString UntrustedLinkReason(const QString& link);

/// Why a write gave up waiting `waited` for its turn over the file, which
/// another copy of the program held.
QString TurnNotGivenReason(std::chrono::milliseconds waited);

/// Why a write that cannot give the file back to its owner (`forOwner`) or
/// its group (`forGroup`), or both, does not take the file from them: the
/// access the old file (its status `old`) gave them could not be kept on the
/// file written (its status `made`), for the system's `error`.
QString AccessNotKeptReason(const struct stat& old, const struct stat& made, bool forOwner, bool forGroup,
                            int error);

/// Why a write does not put a file that gives others other access in the
/// old one's place: who would lose access and who would gain it
/// (`changes`). `umaskNarrowed` tells that the disk of the folder `folder`
/// takes no permissions but those a file is made with, which the user's
/// umask `mask` narrows.
QString AccessChangedReason(const QList<AccessChanged>& changes, const QString& folder,
                            bool permissionsRefused, mode_t mask);

}  // namespace platform
