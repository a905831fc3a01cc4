#pragma once
// What a write keeps of the file it replaces: its owner and group (as far as
// the system lets the user give them), its extended attributes, and who may
// do what with it (its access-control list, or its permission bits). They are
// given to the temporary file, made closed to everyone but the user, before
// any of the new contents is written into it: at no moment does it give
// anyone anything the old file does not, also where it has a name from the
// start (a file system without unnamed files) and someone could open it,
// and keep it open, meanwhile.

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace platform {

class TemporaryFile;

/// Gives the temporary file `temp`, made closed to all but the user and
/// still empty, what the old file (its status `old`, at `name` in the folder
/// open at `folder`) has besides its contents:
/// - its owner and group, as far as the user may give them (the superuser
///   gives both, any other user the group, if a member of it; elsewhere the
///   file is the user's own);
/// - its extended attributes;
/// - the access it gives, in one step: its access-control list or its
///   permission bits. Where the file becomes the user's, the user keeps
///   just the access they had, and the old owner keeps theirs through a
///   named entry; where it cannot keep its group, the group it takes gives
///   its members no more than they had, and the old group keeps what it had
///   through a named entry. Where nobody needs one, no list is written: a
///   disk that takes none saves such a file all the same.
/// A disk that keeps no owners, attributes or permissions (every file shows
/// the same) is written all the same. One that changes no permissions but
/// keeps those a file is made with (a FUSE view that refuses every change of
/// them) gets the file made again with the old file's, where that gives
/// nobody more; else it stays closed. Last, the file is judged as made:
/// where it would give anyone less access than the old file, or more, the
/// write goes no further. The reason where something cannot be kept.
std::optional<QString> KeepWhatTheOldFileHas(TemporaryFile& temp, int folder, const QByteArray& name,
                                             const struct stat& old, const QString& folderShown);

/// Gives the written temporary file `temp` the set-user-ID and set-group-ID
/// bits of the old file (its status `old`) again, where writing its contents
/// cleared them (as writing a file of an ordinary user does). The reason
/// where the file system fails to.
std::optional<QString> KeepSpecialBits(int temp, const struct stat& old, const QString& folderShown);

}  // namespace platform
