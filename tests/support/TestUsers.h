#pragma once
// Other users, for the tests of the file-safety code run as the superuser,
// whom no permission stops: an ordinary user for a while, another user's ids
// for good in a child process, and the runtime folder of each, where its
// writes keep their locks, as a session gives one.

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <optional>

#include <sys/types.h>

namespace qptest {

/// The folder that holds the runtime folders of the users the tests take the
/// ids of (each user's own, as a session's is), made once per run.
const QTemporaryDir& runtimeFolders();

/// Gives the user `uid` a runtime folder of its own and names it in
/// $XDG_RUNTIME_DIR, as a session does: the superuser's would not do for
/// another user. Its writes keep their locks in its /run/user/<uid> whatever
/// that says: that folder is made too, in the test's own /run/user
/// (UserRuntimeFolder). Called as the superuser.
void useRuntimeFolderOf(uid_t uid);

/// Runs as an ordinary user while it lives, a member of `groups` besides its
/// own, when the tests run as the superuser, whom no permission stops. Its
/// own group, which the files it makes take, is `own` where given, else the
/// superuser's. It has a runtime folder of its own meanwhile.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const QList<gid_t>& groups = {}, std::optional<gid_t> own = {});
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    static constexpr uid_t kNobody = 65534;

private:
    bool m_becameOrdinary = false;
    QList<gid_t> m_groups;  ///< the superuser's groups, given back
    QByteArray m_runtime;   ///< the superuser's runtime folder, given back
};

/// Takes the ids of the user `uid`, a member of `groups` (the first its
/// own; none: a group of the user's number), for good, and with them none
/// of the superuser's privileges: in a child process of a test run as the
/// superuser. False where the system refuses.
bool becomeUser(uid_t uid, const QList<gid_t>& groups);

}  // namespace qptest
