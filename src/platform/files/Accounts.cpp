/*
 * Looks up system accounts through the reentrant passwd and group calls, and turns them into group
 * lists and the wording of messages. AccountOf feeds both GroupsOf and UserShown. GroupsOfUsers
 * keeps each user's GroupsOf answer for as long as the object lives. OwnGroups asks the process
 * itself rather than the account databases.
 */
#include "platform/files/Accounts.h"

#include "platform/text/Text.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::optional<Account> AccountOf(uid_t uid)
{
    struct passwd account { };
    struct passwd* found = nullptr;
    // An entry whose strings do not fit these 16384 bytes makes the call fail, and it then reads
    // as no account.
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getpwuid_r(uid, &account, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return std::nullopt;
    return Account {QByteArray(account.pw_name), account.pw_gid};
}

QList<gid_t> GroupsOf(uid_t uid)
{
    const std::optional<Account> account = AccountOf(uid);
    if (!account)
        return {};
    QList<gid_t> groups(16);
    for (;;) {
        int count = int(groups.size());
        // A negative result means the array was too small; count may then hold the number needed.
        if (::getgrouplist(account->name.constData(), account->group, groups.data(), &count) >= 0) {
            groups.resize(count);
            return groups;
        }
        // Grows to the reported count, or doubles where that is no larger (16 becomes 32).
        groups.resize(qMax(count, int(groups.size()) * 2));
    }
}

QList<gid_t> OwnGroups()
{
    QList<gid_t> groups(::getgroups(0, nullptr));
    // A failed second call (-1) leaves the list empty.
    groups.resize(qMax(0, ::getgroups(int(groups.size()), groups.data())));
    // The effective group may already be among the supplementary ones, so it can appear twice.
    groups.prepend(::getegid());
    return groups;
}

QList<gid_t> GroupsOfUsers::of(uid_t uid)
{
    const auto known = m_known.constFind(uid);
    if (known != m_known.constEnd())
        return *known;
    // An empty list for a user without an account is kept too, so that user is not looked up
    // again.
    return *m_known.insert(uid, GroupsOf(uid));
}

QString UserShown(uid_t uid)
{
    if (const std::optional<Account> account = AccountOf(uid))
        return QStringLiteral("the user \"%1\"").arg(ShownOnOneLine(QString::fromLocal8Bit(account->name)));
    return QStringLiteral("the user number %1").arg(uid);
}

QString GroupShown(gid_t gid)
{
    struct group entry { };
    struct group* found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getgrgid_r(gid, &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found)
        return QStringLiteral("the group \"%1\"").arg(ShownOnOneLine(QString::fromLocal8Bit(entry.gr_name)));
    return QStringLiteral("the group number %1").arg(gid);
}

}  // namespace platform
