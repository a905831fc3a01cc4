#pragma once
// Accounts of a test's own (and a benchmark's): the system's user and group
// databases (/etc/passwd and /etc/group) replaced, for this process alone, by
// copies that hold the accounts a test needs besides the system's, and the
// opens of those copies counted, which tells how often a save looks the
// accounts up; and a note shared with a team and with users by name, saved
// by one of the team. The copies are bind-mounted in a mount namespace of the
// process's own (Mounts.h), so the system's files are never changed, and no
// other process sees them. Needs root. All inline, so that the benchmarks,
// which are built without the tests, use them as well.

#include "Mounts.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qptest {

/// A line of /etc/passwd: the user `name`, `uid`, whose own group is `gid`.
inline QByteArray UserLine(const QByteArray& name, uid_t uid, gid_t gid)
{
    return name + ":x:" + QByteArray::number(uid) + ':' + QByteArray::number(gid) +
        "::/nonexistent:/bin/false\n";
}

/// A line of /etc/group: the group `name`, `gid`, with `members` besides
/// those whose own group it is.
inline QByteArray GroupLine(const QByteArray& name, gid_t gid, const QList<QByteArray>& members = {})
{
    return name + ":x:" + QByteArray::number(gid) + ':' + members.join(',') + '\n';
}

/// The system's user and group databases with lines of the test's own, for
/// this process alone while the object lives; the opens of either counted.
class TestAccounts {
public:
    /// The system's accounts with `users` and `groups` (lines of /etc/passwd
    /// and /etc/group) after them.
    TestAccounts(const QByteArray& users, const QByteArray& groups)
    {
        if (const QString problem = OwnMountNamespace(); !problem.isEmpty()) {
            m_problem = problem;
            return;
        }
        if (!m_folder.isValid()) {
            m_problem = QStringLiteral("no temporary folder");
            return;
        }
        m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_notify < 0) {
            m_problem = SystemError("the opens of the accounts cannot be watched");
            return;
        }
        for (Database& database : m_databases) {
            const QByteArray& added = &database == &m_databases[0] ? users : groups;
            const QByteArray copy = QFile::encodeName(m_folder.filePath(QString::fromLatin1(database.name)));
            QFile system(QStringLiteral("/etc/") + QString::fromLatin1(database.name));
            QFile written(QString::fromLocal8Bit(copy));
            if (!system.open(QIODevice::ReadOnly) || !written.open(QIODevice::WriteOnly)) {
                m_problem =
                    QStringLiteral("/etc/%1 cannot be copied").arg(QString::fromLatin1(database.name));
                return;
            }
            QByteArray contents = system.readAll();
            if (!contents.isEmpty() && !contents.endsWith('\n'))
                contents += '\n';
            contents += added;
            if (written.write(contents) != contents.size() || !written.flush()) {
                m_problem =
                    QStringLiteral("/etc/%1 cannot be copied").arg(QString::fromLatin1(database.name));
                return;
            }
            written.close();
            ::chmod(copy.constData(), 0644);
            const QByteArray target = QByteArray("/etc/") + database.name;
            if (::mount(copy.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0) {
                m_problem = SystemError("a copy of the accounts cannot be mounted");
                return;
            }
            database.mounted = true;
            // The copy itself is watched: the system's file is another.
            database.watch = ::inotify_add_watch(m_notify, copy.constData(), IN_OPEN | IN_CLOSE);
            if (database.watch < 0) {
                m_problem = SystemError("the opens of the accounts cannot be watched");
                return;
            }
        }
    }
    ~TestAccounts()
    {
        for (const Database& database : m_databases)
            if (database.mounted)
                ::umount2((QByteArray("/etc/") + database.name).constData(), MNT_DETACH);
        if (m_notify >= 0)
            ::close(m_notify);
    }
    TestAccounts(const TestAccounts&) = delete;
    TestAccounts& operator=(const TestAccounts&) = delete;

    /// Why the accounts could not be replaced, if they could not.
    std::optional<QString> problem() const { return m_problem; }

    /// How often /etc/passwd and /etc/group were opened.
    struct Opens {
        int users = 0;
        int groups = 0;
    };
    /// The opens since the last call (or since the accounts were replaced).
    /// Each open is followed by a close, so that no two opens in a row are
    /// told as one (the system tells an event like the one before it, not
    /// yet read, as one).
    Opens opens()
    {
        Opens counted;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t size = ::read(m_notify, buffer, sizeof buffer);
            if (size <= 0)
                return counted;
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) {
                    if (event->wd == m_databases[0].watch)
                        ++counted.users;
                    else if (event->wd == m_databases[1].watch)
                        ++counted.groups;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    struct Database {
        const char* name;
        bool mounted = false;
        int watch = -1;
    };
    QTemporaryDir m_folder;
    Database m_databases[2] {{"passwd"}, {"group"}};
    int m_notify = -1;
    std::optional<QString> m_problem;
};

/// The access-control list of a note of the owner's, shared with its group
/// and with the users `named`: all of them may read and write it, others
/// nothing (as the system keeps it in an extended attribute).
inline QByteArray SharedNoteList(const QList<uid_t>& named)
{
    QByteArray bytes;
    const auto put = [&](quint16 kind, quint16 permissions, quint32 id) {
        for (const quint32 value : {quint32(kind) | quint32(permissions) << 16, id})
            for (int i = 0; i < 4; ++i)
                bytes.append(char((value >> (8 * i)) & 0xff));
    };
    for (int i = 0; i < 4; ++i)
        bytes.append(i == 0 ? char(2) : char(0));  // the format's version
    constexpr quint32 kNoId = 0xffffffff;
    put(0x01, 6, kNoId);  // the owner
    for (const uid_t uid : named)
        put(0x02, 6, quint32(uid));
    put(0x04, 6, kNoId);  // the owning group
    put(0x10, 6, kNoId);  // the mask
    put(0x20, 0, kNoId);  // others
    return bytes;
}

/// Gives the file or folder at `path` to `owner` and `group`, with the
/// access-control list `list`: 0, or the error that stopped it.
inline int GiveWithList(const QString& path, uid_t owner, gid_t group, const QByteArray& list)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (::chown(encoded.constData(), owner, group) != 0 ||
        ::setxattr(encoded.constData(), "system.posix_acl_access", list.constData(), size_t(list.size()),
                   0) != 0)
        return errno;
    return 0;
}

/// Runs as the user `uid` while it lives, its own group `own` and a member of
/// `groups` besides, with a runtime folder of its own (in `runtimeParent`) as
/// a session gives it; then as the superuser again, the runtime folder given
/// back. Made by the superuser. The process's effective ids change: every
/// thread's.
class AsUser {
public:
    AsUser(uid_t uid, gid_t own, const QList<gid_t>& groups, const QString& runtimeParent)
        : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_groups(::getgroups(0, nullptr))
    {
        if (::getgroups(int(m_groups.size()), m_groups.data()) < 0)
            qFatal("cannot read the superuser's groups");
        const QByteArray runtime = QFile::encodeName(runtimeParent + QStringLiteral("/runtime-%1").arg(uid));
        if ((::mkdir(runtime.constData(), 0700) != 0 && errno != EEXIST) ||
            ::chown(runtime.constData(), uid, own) != 0)
            qFatal("cannot make a runtime folder for user %u", uint(uid));
        qputenv("XDG_RUNTIME_DIR", runtime);
        if (::setgroups(size_t(groups.size()), groups.data()) != 0 || ::setegid(own) != 0 ||
            ::seteuid(uid) != 0)
            qFatal("cannot take the ids of user %u", uint(uid));
    }
    ~AsUser()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
            ::setgroups(size_t(m_groups.size()), m_groups.data()) != 0)
            qFatal("cannot become the superuser again");
        qputenv("XDG_RUNTIME_DIR", m_runtime);
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;

private:
    QByteArray m_runtime;   ///< the superuser's runtime folder, given back
    QList<gid_t> m_groups;  ///< the superuser's groups, given back
};

}  // namespace qptest
