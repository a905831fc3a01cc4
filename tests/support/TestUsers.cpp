/*
 * Lets tests run as the superuser act as other users. Each user gets a runtime folder inside one
 * shared per-run folder, named in XDG_RUNTIME_DIR. AsOrdinaryUser takes nobody's effective ids
 * while it lives. becomeUser takes another user's ids for good.
 */
#include "TestUsers.h"

#include "Mounts.h"

#include <QFile>
#include <QString>

#include <cerrno>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qptest {

const QTemporaryDir& runtimeFolders()
{
    // The static is made on the first call only. Mode 0755 lets each user reach its own subfolder.
    static const QTemporaryDir folders = [] {
        QTemporaryDir made;
        ::chmod(QFile::encodeName(made.path()).constData(), 0755);
        return made;
    }();
    return folders;
}

void useRuntimeFolderOf(uid_t uid)
{
    const QString path = runtimeFolders().path() + QString("/%1").arg(uid);
    const QByteArray encoded = QFile::encodeName(path);
    // EEXIST is accepted, so a second call for the same uid reuses that user's folder.
    if ((::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) ||
        ::chown(encoded.constData(), uid, 0) != 0)
        qFatal("cannot make a runtime folder for user %u", uint(uid));
    qputenv("XDG_RUNTIME_DIR", encoded);
    UserRuntimeFolder(uid);
}

AsOrdinaryUser::AsOrdinaryUser(const QList<gid_t>& groups, std::optional<gid_t> own)
{
    // When not run as root, this does nothing, and m_becameOrdinary stays false, so the destructor
    // does nothing either.
    if (::geteuid() != 0)
        return;
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
    useRuntimeFolderOf(kNobody);
    m_groups.resize(::getgroups(0, nullptr));
    // The groups and egid are set before seteuid, because once euid is no longer 0 they cannot be
    // changed. Without `own`, the egid stays the superuser's.
    if (::getgroups(int(m_groups.size()), m_groups.data()) < 0 ||
        ::setgroups(size_t(groups.size()), groups.data()) != 0 || (own && ::setegid(*own) != 0) ||
        ::seteuid(kNobody) != 0)
        qFatal("cannot become an ordinary user");
    m_becameOrdinary = true;
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (!m_becameOrdinary)
        return;
    // Runs in reverse order: euid 0 comes back first, which the later calls need.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(size_t(m_groups.size()), m_groups.data()) != 0)
        qFatal("cannot become the superuser again");
    qputenv("XDG_RUNTIME_DIR", m_runtime);
}

bool becomeUser(uid_t uid, const QList<gid_t>& groups)
{
    useRuntimeFolderOf(uid);
    // For example, uid 1000 with no groups gives own = 1000. setresuid comes last because it drops
    // the privilege the earlier calls need.
    const gid_t own = groups.isEmpty() ? gid_t(uid) : groups.first();
    return ::setgroups(size_t(groups.size()), groups.data()) == 0 && ::setresgid(own, own, own) == 0 &&
        ::setresuid(uid, uid, uid) == 0;
}

}  // namespace qptest
