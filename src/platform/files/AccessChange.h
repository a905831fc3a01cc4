#pragma once
// Who may do what with a file, compared between two files: what the file a
// write makes gives each user and group, compared with what the file it
// replaces gave them. A write that cannot give its file the old one's
// permissions (a disk that refuses every change of them, a user who may not
// give the file its owner) must not take access from anyone, nor give
// anyone more, without saying so.

#include "platform/files/AccessList.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

/// Who may do what with one file: its owner and group, and its
/// access-control list or the one its permission bits make.
struct FileAccess {
    uid_t owner = 0;
    gid_t group = 0;
    AccessList list;

    /// The access of a file of the status `status` with the access-control
    /// list `listBytes` (as the system keeps it; none: its permission bits
    /// are all). Nothing for a list of a format unknown here.
    static std::optional<FileAccess> of(const struct stat& status,
                                        const std::optional<QByteArray>& listBytes);

    /// The same owner, group and list: everyone may do the same.
    bool operator==(const FileAccess&) const = default;
};

/// Someone who may do more or less with one file than with another.
struct AccessChanged {
    enum class Who {
        User,    ///< the user `id`
        Group,   ///< a member of the group `id`, judged by it alone
        Others,  ///< a user in none of the groups the files name
    };
    Who who = Who::Others;
    quint32 id = 0;
    bool loses = false;  ///< may do something with the first file that it may not with the second
    bool gains = false;  ///< may do something with the second file that it may not with the first

    bool operator==(const AccessChanged&) const = default;
};

/// The groups the user `uid` is a member of.
using GroupsOfUser = std::function<QList<gid_t>(uid_t)>;

/// Everyone who may do more or less with the file `after` than with the file
/// `before`: the owners of both, the users and groups either names, the user
/// `writer` (a member of `writersGroups`) who made `after`, and the others.
/// A user is judged as a member of the groups `groupsOf` gives, asked once
/// for each user that either file judges by its groups (neither its owner
/// nor named by it; for no other are they looked up); a group as a user in
/// it alone. The superuser, whom no permission stops, is not judged.
/// Nobody, in the order named above, where each may do what they did.
QList<AccessChanged> AccessChangesBetween(const FileAccess& before, const FileAccess& after, uid_t writer,
                                          const QList<gid_t>& writersGroups, const GroupsOfUser& groupsOf);

}  // namespace platform
