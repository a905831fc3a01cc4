#include "platform/files/AccessChange.h"

#include <algorithm>

namespace platform {

std::optional<FileAccess> FileAccess::of(const struct stat& status,
                                         const std::optional<QByteArray>& listBytes)
{
    std::optional<AccessList> list = listBytes
        ? AccessList::fromAttribute(*listBytes)
        : std::optional<AccessList>(AccessList::fromMode(status.st_mode));
    if (!list)
        return std::nullopt;
    return FileAccess {status.st_uid, status.st_gid, std::move(*list)};
}

QList<AccessChanged> AccessChangesBetween(const FileAccess& before, const FileAccess& after, uid_t writer,
                                          const QList<gid_t>& writersGroups, const GroupsOfUser& groupsOf)
{
    QList<uid_t> users {before.owner, after.owner, writer};
    QList<gid_t> groups {before.group, after.group};
    for (const FileAccess* file : {&before, &after}) {
        for (const AccessList::Entry& entry : file->list.entries()) {
            if (entry.kind == AccessList::User)
                users << uid_t(entry.id);
            else if (entry.kind == AccessList::Group)
                groups << gid_t(entry.id);
        }
    }
    // A user the files name nowhere stands for the members of a group, and
    // for the others.
    uid_t unnamed = uid_t(-2);
    while (users.contains(unnamed))
        --unnamed;

    QList<AccessChanged> changed;
    const auto judge = [&](AccessChanged::Who who, quint32 id, uid_t uid, const QList<gid_t>& memberOf) {
        const quint8 had = before.list.requestsGranted(uid, memberOf, before.owner, before.group);
        const quint8 has = after.list.requestsGranted(uid, memberOf, after.owner, after.group);
        if (had == has)
            return;
        AccessChanged change {who, id, (had & ~has) != 0, (has & ~had) != 0};
        if (!changed.contains(change))
            changed << change;
    };
    // A user's groups are looked up (a read of the system's accounts, or a
    // round trip to a directory server) only where either file judges the
    // user by them: not for its owner, nor for a user it names.
    const auto groupsDecide = [&](uid_t uid) {
        return before.list.judgesByGroups(uid, before.owner) || after.list.judgesByGroups(uid, after.owner);
    };
    QList<uid_t> judged;
    for (const uid_t uid : users) {
        if (uid == 0 || judged.contains(uid))
            continue;
        judged << uid;
        const QList<gid_t> memberOf = uid == writer ? writersGroups
            : groupsDecide(uid)                     ? groupsOf(uid)
                                                    : QList<gid_t> {};
        judge(AccessChanged::Who::User, quint32(uid), uid, memberOf);
    }
    QList<gid_t> judgedGroups;
    for (const gid_t gid : groups) {
        if (judgedGroups.contains(gid))
            continue;
        judgedGroups << gid;
        judge(AccessChanged::Who::Group, quint32(gid), unnamed, {gid});
    }
    judge(AccessChanged::Who::Others, 0, unnamed, {});
    return changed;
}

}  // namespace platform
