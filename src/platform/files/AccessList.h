#pragma once
// A file's access-control list, in the form the system keeps it among the
// file's extended attributes ("system.posix_acl_access"): a 4-byte header
// (the format's version, 2) and 8-byte entries {kind, permissions, user or
// group}, little-endian, sorted by kind and then by user or group. A file
// without a list is judged by its permission bits, which make the list of
// its owner, its owning group and others (fromMode()).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

#include <sys/types.h>

namespace platform {

class AccessList {
public:
    /// The kinds of entry, in the order the system keeps them.
    enum Kind : quint16 {
        Owner = 0x01,
        User = 0x02,  ///< a named user
        OwningGroup = 0x04,
        Group = 0x08,  ///< a named group
        Mask = 0x10,   ///< the most any named user or group, and the owning group, is given
        Others = 0x20,
    };
    /// The permission bits of an entry (as a mode's bits for one class).
    enum Permission : quint16 { Read = 4, Write = 2, Execute = 1 };

    struct Entry {
        quint16 kind = 0;
        quint16 permissions = 0;
        quint32 id = kNoId;  ///< the user or group of a named entry
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    /// The id of an entry that names nobody.
    static constexpr quint32 kNoId = 0xffffffff;

    /// The list the attribute's bytes hold; nothing when they are no list of
    /// the format the system keeps.
    static std::optional<AccessList> fromAttribute(QByteArrayView bytes);
    /// The list the permission bits of `mode` make: the owner's, the owning
    /// group's and others'.
    static AccessList fromMode(mode_t mode);
    /// The list as the attribute's bytes.
    QByteArray toAttribute() const;

    const QList<Entry>& entries() const { return m_entries; }
    bool operator==(const AccessList&) const = default;

    /// Whether the list lets the user `uid`, a member of `groups`, have all
    /// of `wanted` (permission bits) at once on a file owned by `owner` and
    /// the group `group`, as the system judges it: the owner by the owner's
    /// entry; a named user by that user's entry; a member of the owning
    /// group or of a named group by the first of those entries that has all
    /// of `wanted`, and refused where none has; anyone else by the others'
    /// entry. Named users and groups, and the owning group, get no more than
    /// the mask, where there is one. (The superuser's privilege is not
    /// judged here.)
    bool grants(uid_t uid, const QList<gid_t>& groups, uid_t owner, gid_t group, quint16 wanted) const;
    /// Whether grants() judges the user `uid` on a file owned by `owner` by
    /// the groups the user is in (or as one of the others): the user is
    /// neither the owner nor named. Where not, the groups make no difference.
    bool judgesByGroups(uid_t uid, uid_t owner) const;

    /// Each request the list grants the user `uid`, a member of `groups`, on
    /// a file owned by `owner` and the group `group` (as grants() judges
    /// it): bit N set where the request of the permission bits N is granted,
    /// for N from 1 to 7. (A user judged by two group entries may be granted
    /// reading and writing apart, and not both at once.)
    quint8 requestsGranted(uid_t uid, const QList<gid_t>& groups, uid_t owner, gid_t group) const;
    /// The permission bits of every request granted (requestsGranted()).
    static quint16 permissionsOf(quint8 requests);
    /// The requests permission bits `permissions` make up, as requestsGranted()
    /// gives them for an entry with those bits.
    static quint8 requestsOf(quint16 permissions);

    /// What `entry` gives: its permissions, within the mask where the mask
    /// holds for it (named users and groups, and the owning group).
    quint16 effective(const Entry& entry) const;

    /// Whether the list names no user or group: its permission bits say all
    /// it does (toMode()).
    bool namesNobody() const;
    /// The permission bits of a file with this list: the owner's, the owning
    /// group's (within the mask) and others'.
    mode_t toMode() const;

    /// Keeps who may do what with the file where its owning group becomes
    /// `newGroup` in place of `oldGroup` (the file is written anew by a user
    /// who may not give it to its old group). True where the list changed.
    ///
    /// The new group's entry gives no more than any member of it had: where
    /// the list names the new group, what that entry gives; else what one of
    /// the others had, and no more than any group entry of the list gives
    /// (a member of that group as well is judged by the first entry of its
    /// groups that has all it wants, and gains nothing by one that has less).
    /// The members of the new group in no group the list names lose what the
    /// others had beyond that, where a group entry has less than the others.
    ///
    /// The old group keeps what it had through a named entry, added with
    /// the mask as it was (a list of the permission bits alone gets a mask
    /// that lets every group have what it has), unless each of its members
    /// has just that without one: what the old group had is what the others
    /// have, and no group entry gives less. A named entry the list has for
    /// the old group already gives its members what the owning entry gave
    /// too, where one is within the other; where neither is, the named one
    /// stays as it is.
    bool regroup(gid_t oldGroup, gid_t newGroup);

    /// Gives the user `uid` (not the file's owner) at least `permissions`
    /// through a named entry, added or widened, and the mask widened as far
    /// as that entry needs. Nobody else's access widens with the mask: the
    /// other named users and groups and the owning group are first brought
    /// down to what the old mask let them have.
    void grantUser(uid_t uid, quint16 permissions);
    /// Gives the user `uid` (not the file's owner) just `permissions` through
    /// a named entry, as grantUser() does, but an entry the user has already
    /// is set to them, not widened.
    void setUser(uid_t uid, quint16 permissions);
    /// Sets what the owner's entry gives.
    void setOwner(quint16 permissions);

private:
    /// Gives the user `uid` `permissions` through a named entry: an entry
    /// it has already is widened, or set to them `exactly`.
    void giveUser(uid_t uid, quint16 permissions, bool exactly);
    /// The entry of `kind` (and `id`, for a named one); nothing when there is
    /// none.
    Entry* find(quint16 kind, quint32 id = kNoId);
    const Entry* find(quint16 kind, quint32 id = kNoId) const;
    void sort();

    QList<Entry> m_entries;  ///< in the system's order
};

}  // namespace platform
