/*
 * Reads and writes the access-control list attribute, judges requests the way grants() describes,
 * and edits the list (regroup, grantUser, setUser, setOwner) while keeping m_entries in the
 * system's order. find() returns pointers into m_entries, and appending an entry may move the
 * list. So each editing method finishes its work through a pointer before it appends, and calls
 * sort() last. For a given user, requestsGranted() runs grants() once for each of the seven
 * permission combinations, and permissionsOf()/requestsOf() convert between that form and plain
 * permission bits.
 */
#include "platform/files/AccessList.h"

#include <QtEndian>

#include <algorithm>

#include <sys/stat.h>

namespace platform {

namespace {

constexpr quint32 kVersion = 2;
constexpr qsizetype kHeaderSize = 4;
constexpr qsizetype kEntrySize = 8;
// 7: read, write and execute together, as in one class of a mode.
constexpr quint16 kAllPermissions = AccessList::Read | AccessList::Write | AccessList::Execute;

bool isNamed(quint16 kind)
{
    return kind == AccessList::User || kind == AccessList::Group;
}

}  // namespace

std::optional<AccessList> AccessList::fromAttribute(QByteArrayView bytes)
{
    // The size must be the header plus whole entries: 4 + 3 × 8 = 28 bytes is accepted, 27 is not.
    // The version must be 2.
    if (bytes.size() < kHeaderSize || (bytes.size() - kHeaderSize) % kEntrySize != 0 ||
        qFromLittleEndian<quint32>(bytes.data()) != kVersion)
        return std::nullopt;
    AccessList list;
    for (qsizetype at = kHeaderSize; at < bytes.size(); at += kEntrySize) {
        Entry entry;
        entry.kind = qFromLittleEndian<quint16>(bytes.data() + at);
        // Bits above the three permissions are dropped, so later comparisons and masking see only
        // read, write and execute.
        entry.permissions = qFromLittleEndian<quint16>(bytes.data() + at + 2) & kAllPermissions;
        // The id is read only for named kinds, so lists that differ only in the unused id bytes of
        // other entries compare equal.
        entry.id = isNamed(entry.kind) ? qFromLittleEndian<quint32>(bytes.data() + at + 4) : kNoId;
        list.m_entries << entry;
    }
    return list;
}

AccessList AccessList::fromMode(mode_t mode)
{
    AccessList list;
    // For example, mode 0754 gives owner 7, owning group 5 and others 4, already in kind order
    // 0x01, 0x04, 0x20.
    list.m_entries = {{Owner, quint16((mode >> 6) & kAllPermissions), kNoId},
                      {OwningGroup, quint16((mode >> 3) & kAllPermissions), kNoId},
                      {Others, quint16(mode & kAllPermissions), kNoId}};
    return list;
}

QByteArray AccessList::toAttribute() const
{
    QByteArray bytes(kHeaderSize + kEntrySize * m_entries.size(), Qt::Uninitialized);
    qToLittleEndian<quint32>(kVersion, bytes.data());
    qsizetype at = kHeaderSize;
    for (const Entry& entry : m_entries) {
        qToLittleEndian<quint16>(entry.kind, bytes.data() + at);
        qToLittleEndian<quint16>(entry.permissions, bytes.data() + at + 2);
        qToLittleEndian<quint32>(entry.id, bytes.data() + at + 4);
        at += kEntrySize;
    }
    return bytes;
}

bool AccessList::grants(uid_t uid, const QList<gid_t>& groups, uid_t owner, gid_t group, quint16 wanted) const
{
    const auto has = [wanted](quint16 permissions) { return (permissions & wanted) == wanted; };
    const Entry* const mask = find(Mask);
    const auto masked = [&](const Entry& entry) {
        return has(mask ? quint16(entry.permissions & mask->permissions) : entry.permissions);
    };
    // The owner is judged by the owner's entry alone, and the mask never applies to it.
    if (uid == owner) {
        const Entry* const entry = find(Owner);
        return entry && has(entry->permissions);
    }
    // A named user's entry decides even when it refuses; the group entries are not consulted then.
    if (const Entry* const entry = find(User, quint32(uid)))
        return masked(*entry);
    // The groups: the first entry of a group of the user's that has all that
    // is wanted decides, masked; a member of a group with an entry is not
    // judged as one of the others, even where none of them has it all.
    bool member = false;
    for (const Entry& entry : m_entries) {
        // The owning-group entry counts when the user is in the file's group; a named group entry
        // counts when the user is in that group.
        const bool ofUser = (entry.kind == OwningGroup && groups.contains(group)) ||
            (entry.kind == Group && groups.contains(gid_t(entry.id)));
        if (!ofUser)
            continue;
        member = true;
        if (has(entry.permissions))
            return masked(entry);
    }
    // At least one group matched but none held all of wanted, so the request is refused rather
    // than falling through to others.
    if (member)
        return false;
    const Entry* const others = find(Others);
    return others && has(others->permissions);
}

bool AccessList::judgesByGroups(uid_t uid, uid_t owner) const
{
    return uid != owner && !find(User, quint32(uid));
}

quint8 AccessList::requestsGranted(uid_t uid, const QList<gid_t>& groups, uid_t owner, gid_t group) const
{
    quint8 granted = 0;
    // Requests are the permission combinations 1 to 7, and bit 0 is never set. An entry with rw
    // (6) grants requests 2, 4 and 6, which gives the value 0x54.
    for (quint16 request = 1; request <= kAllPermissions; ++request)
        if (grants(uid, groups, owner, group, request))
            granted |= quint8(1u << request);
    return granted;
}

quint16 AccessList::permissionsOf(quint8 requests)
{
    quint16 permissions = 0;
    // The union of the granted requests: 0x54 gives 2 | 4 | 6 = 6.
    for (quint16 request = 1; request <= kAllPermissions; ++request)
        if (requests & (1u << request))
            permissions |= request;
    return permissions;
}

quint8 AccessList::requestsOf(quint16 permissions)
{
    quint8 requests = 0;
    // A request is included when all its bits lie within permissions, so requestsOf(6) is 0x54,
    // matching requestsGranted for a single rw entry.
    for (quint16 request = 1; request <= kAllPermissions; ++request)
        if ((request & ~permissions) == 0)
            requests |= quint8(1u << request);
    return requests;
}

bool AccessList::namesNobody() const
{
    return std::none_of(m_entries.begin(), m_entries.end(),
                        [](const Entry& entry) { return isNamed(entry.kind); });
}

mode_t AccessList::toMode() const
{
    const Entry* const owner = find(Owner);
    const Entry* const group = find(OwningGroup);
    const Entry* const others = find(Others);
    // A missing entry contributes no bits; the group bits are the owning group's entry limited by
    // the mask.
    return mode_t((owner ? owner->permissions : 0) << 6) | mode_t((group ? effective(*group) : 0) << 3) |
        mode_t(others ? others->permissions : 0);
}

quint16 AccessList::effective(const Entry& entry) const
{
    const Entry* const mask = find(Mask);
    // Only the owner's and the others' entries escape the mask.
    const bool masked = mask && entry.kind != Owner && entry.kind != Others;
    return masked ? quint16(entry.permissions & mask->permissions) : entry.permissions;
}

bool AccessList::regroup(gid_t oldGroup, gid_t newGroup)
{
    Entry* const owning = find(OwningGroup);
    const Entry* const others = find(Others);
    // Both entries are needed to judge the members, and moving to the same group changes nothing.
    if (!owning || !others || oldGroup == newGroup)
        return false;
    const quint16 had = effective(*owning);
    const auto isGroupEntry = [](const Entry& entry) {
        return entry.kind == OwningGroup || entry.kind == Group;
    };

    // The new group's members: those in no group with an entry were judged
    // as one of the others, the rest by their groups' entries, of which the
    // new group's entry must give no more.
    quint16 given = had & others->permissions;
    if (const Entry* const named = find(Group, quint32(newGroup))) {
        given = effective(*named);
    } else {
        // A member who is also in a named group is judged by that group's entry, so each named
        // group's effective permissions narrow what is given.
        for (const Entry& entry : m_entries)
            if (entry.kind == Group)
                given &= effective(entry);
    }
    bool changed = false;
    if (given != had) {
        owning->permissions = given;
        changed = true;
    }

    // The old group's members (the pointers above are not used once an
    // entry is added).
    if (Entry* const named = find(Group, quint32(oldGroup))) {
        const quint16 namedGives = effective(*named);
        // A named entry that gives strictly less than the owning entry had is raised to it. For
        // example, had 7 and named 5 sets the named entry to 7. A named entry that is not
        // contained in had stays as it is.
        if ((namedGives & ~had) == 0 && namedGives != had) {
            named->permissions = had;
            changed = true;
        }
    } else {
        // Without an entry of its own, a member of the old group is judged by
        // the entries of its other groups, or as one of the others where it
        // is in none: each must give all it had.
        bool needed = had != others->permissions;
        for (const Entry& entry : m_entries)
            needed = needed || (isGroupEntry(entry) && (had & ~effective(entry)) != 0);
        if (needed) {
            m_entries << Entry {Group, had, quint32(oldGroup)};
            changed = true;
        }
    }
    // A list that gains a named group needs a mask; taking the union of all group and named-user
    // entries means the new mask restricts nobody.
    if (changed && !find(Mask)) {
        quint16 mask = 0;
        for (const Entry& entry : m_entries)
            if (isGroupEntry(entry) || entry.kind == User)
                mask |= entry.permissions;
        m_entries << Entry {Mask, mask, kNoId};
    }
    // Entries appended above go back into kind-then-id order.
    sort();
    return changed;
}

void AccessList::grantUser(uid_t uid, quint16 permissions)
{
    giveUser(uid, permissions, false);
}

void AccessList::setUser(uid_t uid, quint16 permissions)
{
    giveUser(uid, permissions, true);
}

void AccessList::setOwner(quint16 permissions)
{
    if (Entry* const owner = find(Owner))
        owner->permissions = permissions & kAllPermissions;
    else
        m_entries << Entry {Owner, quint16(permissions & kAllPermissions), kNoId};
    sort();
}

void AccessList::giveUser(uid_t uid, quint16 permissions, bool exactly)
{
    permissions &= kAllPermissions;
    Entry* mask = find(Mask);
    if (!mask) {
        // A list without a mask names nobody: the mask it needs now lets the
        // owning group have what it had.
        const Entry* const owningGroup = find(OwningGroup);
        // The new mask equals the owning group's permissions, so the owning group's effective
        // access is unchanged.
        m_entries << Entry {Mask, quint16(owningGroup ? owningGroup->permissions : 0), kNoId};
        mask = &m_entries.last();
    }
    const quint16 oldMask = mask->permissions;
    const quint16 newMask = oldMask | permissions;
    if (newMask != oldMask) {
        // Clipping to the old mask before widening it keeps everyone else's effective access the
        // same. For example, with old mask r (4) and a grant of rw, a group entry rwx becomes r,
        // so under the new mask 6 it still gives r.
        for (Entry& entry : m_entries)
            if (entry.kind == User || entry.kind == OwningGroup || entry.kind == Group)
                entry.permissions &= oldMask;
        mask->permissions = newMask;
    }
    if (Entry* const named = find(User, quint32(uid)))
        named->permissions = exactly ? permissions : quint16(named->permissions | permissions);
    else
        m_entries << Entry {User, permissions, quint32(uid)};
    sort();
}

AccessList::Entry* AccessList::find(quint16 kind, quint32 id)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        // Unnamed kinds match on kind alone; named ones also need the id. The first match is
        // returned.
        return entry.kind == kind && (!isNamed(kind) || entry.id == id);
    });
    return found == m_entries.end() ? nullptr : &*found;
}

const AccessList::Entry* AccessList::find(quint16 kind, quint32 id) const
{
    return const_cast<AccessList*>(this)->find(kind, id);
}

void AccessList::sort()
{
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        // Entries are ordered by kind and then by id; unnamed entries carry kNoId.
        return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
    });
}

}  // namespace platform
