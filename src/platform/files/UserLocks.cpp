#include "platform/files/UserLocks.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kFolderName[] = "quillpads-locks";

/// The home folder the system's accounts give the user `uid` (not $HOME,
/// which a copy may have another of); empty where they name none.
QString homeOf(uid_t uid)
{
    struct passwd account { };
    struct passwd* found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getpwuid_r(uid, &account, buffer.data(), size_t(buffer.size()), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    return QFile::decodeName(found->pw_dir);
}

/// The key of a lock of `kind` over the entry `name` in the folder of the
/// inode `folderInode`: in any letter case, as a disk that ignores it (FAT)
/// holds one file for names that differ in case alone. The folder's device
/// is left out: a FUSE view of a folder (bindfs) shows the folder's files
/// under their own inode numbers on a device of its own, and a write through
/// the view must meet one beneath it. Folders of two disks whose inode
/// numbers meet take turns where they need not, for a moment.
QByteArray lockKey(QByteArrayView kind, quint64 folderInode, const QByteArray& name)
{
    return kind.toByteArray() + ' ' + QByteArray::number(folderInode) + '/' +
        QFile::decodeName(name).toCaseFolded().toUtf8();
}

}  // namespace

UserLocks UserLocks::ofUser()
{
    const uid_t uid = ::geteuid();
    QList<Place> places;
    const QString runtime = QStringLiteral("/run/user/%1").arg(uid);
    places << Place {runtime, false, QStringLiteral("the runtime folder %1").arg(runtime)};
    const QString temporary = QStringLiteral("/tmp/quillpads-%1").arg(uid);
    places << Place {temporary, true, QStringLiteral("the folder %1").arg(temporary)};
    // Found in the system's accounts only where it is needed: most saves
    // take their locks in the first folder.
    places << Place {QStringLiteral(".config/Quillpads"), true, QStringLiteral("the configuration folder"),
                     true};
    return UserLocks(std::move(places), uid);
}

UserLocks UserLocks::in(const QStringList& paths)
{
    QList<Place> places;
    for (const QString& path : paths)
        places << Place {path, true, QStringLiteral("the folder %1").arg(path)};
    return UserLocks(std::move(places), ::geteuid());
}

QByteArray UserLocks::turnKey(quint64 folderInode, const QByteArray& name)
{
    return lockKey("turn", folderInode, name);
}

QByteArray UserLocks::temporaryNameKey(quint64 folderInode, const QByteArray& temp)
{
    return lockKey("temporary", folderInode, temp);
}

QByteArray UserLocks::fileNameOf(QByteArrayView key)
{
    const qsizetype space = key.indexOf(' ');
    const QByteArrayView kind = space < 0 ? key : key.first(space);
    return kind.toByteArray() + '-' +
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(3) + ".lock";
}

const std::optional<PrivateFolder>& UserLocks::folderAt(qsizetype index, QString& why) const
{
    if (m_opened.size() != std::size_t(m_places.size())) {
        m_opened.resize(std::size_t(m_places.size()));
        m_refused.resize(std::size_t(m_places.size()));
    }
    std::optional<std::optional<PrivateFolder>>& opened = m_opened[std::size_t(index)];
    if (!opened) {
        Place& place = m_places[index];
        if (place.inHome) {
            const QString home = homeOf(m_user);
            place.inHome = false;
            place.path = home.isEmpty() ? QString() : home + u'/' + place.path;
            place.shown += u' ' + place.path;
        }
        QString reason = QStringLiteral("cannot be found: the system's accounts give you no home folder");
        if (place.path.isEmpty()) {
            opened = std::optional<PrivateFolder>();
        } else {
            // The configuration folder is made with the folders above it.
            if (place.make)
                QDir().mkpath(QFileInfo(place.path).path());
            opened = PrivateFolder::openSubfolder(place.path, QString::fromLatin1(kFolderName), place.make,
                                                  m_user, &reason);
        }
        m_refused[std::size_t(index)] = reason;
    }
    why = m_refused[std::size_t(index)];
    return *opened;
}

std::optional<HeldLock> UserLocks::take(QByteArrayView key, std::chrono::milliseconds wait,
                                        Outcome& outcome) const
{
    const QByteArray name = fileNameOf(key);
    m_none.clear();
    for (qsizetype index = 0; index < m_places.size(); ++index) {
        const QString& shown = m_places[index].shown;
        QString why;
        const std::optional<PrivateFolder>& folder = folderAt(index, why);
        if (!folder) {
            m_none << shown + u' ' + why;
            continue;
        }
        FileDescriptor held(folder->openLockFile(QFile::decodeName(name), true));
        if (!held.valid()) {
            m_none << QStringLiteral("%1 cannot hold a lock file (%2)").arg(shown, qt_error_string(errno));
            continue;
        }
        const QDeadlineTimer deadline(wait);
        std::chrono::milliseconds pause {1};
        for (;;) {
            if (::flock(held.get(), LOCK_EX | LOCK_NB) == 0) {
                outcome = Outcome::Taken;
                return HeldLock(std::move(held));
            }
            if (errno != EWOULDBLOCK)
                break;
            if (deadline.hasExpired()) {
                outcome = Outcome::Held;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(deadline.remainingTime())));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        m_none << QStringLiteral("%1 takes no locks (%2)").arg(shown, qt_error_string(errno));
    }
    outcome = Outcome::None;
    return std::nullopt;
}

}  // namespace platform
