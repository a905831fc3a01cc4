#pragma once
// The users and groups of the system's accounts, as far as a write needs
// them: whose groups a user is in (to judge what a file gives them), and how
// a message names a user or a group.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace platform {

/// A user's account.
struct Account {
    QByteArray name;
    gid_t group = 0;  ///< the user's own group
};

/// The account of the user `uid`; nothing for a user without one here.
std::optional<Account> AccountOf(uid_t uid);
/// The groups of the user `uid` as the system's accounts list them, the
/// user's own group among them; none for a user without an account here.
QList<gid_t> GroupsOf(uid_t uid);
/// The groups of this process: its group and its supplementary groups.
QList<gid_t> OwnGroups();

/// The groups of users as the system's accounts list them (GroupsOf), each
/// user's looked up once, on the first question: for the judgements of one
/// write. Every look-up reads the system's user and group databases (the
/// files in /etc, or a round trip to a directory server), and a judgement
/// may ask about one user several times. Memberships change: the answers
/// are kept as long as the object, which lives no longer than the write.
class GroupsOfUsers {
public:
    /// The groups of the user `uid` (GroupsOf).
    QList<gid_t> of(uid_t uid);

private:
    QHash<uid_t, QList<gid_t>> m_known;
};

/// The user `uid` in a message: "the user "name"", or by number without an
/// account.
QString UserShown(uid_t uid);
/// The group `gid` in a message: "the group "name"", or by number without an
/// entry in the system's groups.
QString GroupShown(gid_t gid);

}  // namespace platform
