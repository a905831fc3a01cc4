#include "platform/files/FileWay.h"

#include "platform/files/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

/// The text a symbolic link holds, or nothing when `path` is no link.
std::optional<QString> readLink(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size())
        return std::nullopt;
    target.truncate(length);
    return QFile::decodeName(target);
}

/// Whether the link `link` (its status) in the folder `folder` may be
/// followed: in a folder that users other than its owner may write to (its
/// group, through the group's bits or an access-control list, whose mask
/// they show, or everybody; with the sticky bit or without), only a link of
/// the user who follows it or of the folder's owner is.
bool mayFollow(const QString& folder, const struct stat& link)
{
    if (link.st_uid == ::geteuid())
        return true;
    struct stat there { };
    if (::stat(folder.isEmpty() ? "/" : QFile::encodeName(folder).constData(), &there) != 0)
        return false;  // the folder the link was just found in cannot be looked at: not followed
    return (there.st_mode & (S_IWGRP | S_IWOTH)) == 0 || there.st_uid == link.st_uid;
}

/// The status of the folder open at `fd` (`info`: its type, links, owner,
/// device and inode), and whether it is the root of a mounted file system.
/// The system tells that in the very look that gives the status where it can
/// (since Linux 5.8), so that knowing it costs nothing; elsewhere a folder on
/// another device than the folder above it is one (a folder mounted a second
/// time on its own disk, a bind mount, is then not seen as one). False when
/// the folder cannot be looked at.
bool lookAtFolder(int fd, struct stat& info, bool& mountRoot)
{
    struct statx status { };
    constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO;
    if (::statx(fd, "", AT_EMPTY_PATH, kWanted, &status) == 0 && (status.stx_mask & kWanted) == kWanted &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
        info.st_mode = status.stx_mode;
        info.st_nlink = status.stx_nlink;
        info.st_uid = status.stx_uid;
        info.st_ino = status.stx_ino;
        info.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
        mountRoot = (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        return true;
    }
    if (::fstat(fd, &info) != 0)
        return false;
    struct stat above { };
    mountRoot = ::fstatat(fd, "..", &above, 0) == 0 && above.st_dev != info.st_dev;
    return true;
}

}  // namespace

FolderOnTheWay FolderOnTheWay::at(const QString& path)
{
    // O_PATH: only the folders on the way need to be searchable, as for
    // looking at a folder's status.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        FolderOnTheWay folder;
        folder.path = path;
        // A file where the folder was (ENOTDIR) means no folder is there.
        folder.state = (errno == ENOENT || errno == ENOTDIR) ? State::Missing : State::Unseen;
        return folder;
    }
    return of(fd.get(), path);
}

FolderOnTheWay FolderOnTheWay::of(int fd, const QString& path)
{
    FolderOnTheWay folder;
    folder.path = path;
    struct stat info { };
    bool mountRoot = false;
    if (!lookAtFolder(fd, info, mountRoot))
        return folder;  // Unseen
    if (!S_ISDIR(info.st_mode) || info.st_nlink == 0) {
        folder.state = State::Missing;  // no folder, or removed while open
        return folder;
    }
    folder.device = quint64(info.st_dev);
    folder.inode = quint64(info.st_ino);
    folder.owner = quint32(info.st_uid);
    folder.mountRoot = mountRoot;
    const QByteArray name = QFile::encodeName(path);
    struct stat own { };
    folder.isLink = ::lstat(name.constData(), &own) == 0 && S_ISLNK(own.st_mode);
    const QByteArray proc = ProcPathOf(fd);
    QByteArray place(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(proc.constData(), place.data(), size_t(place.size()));
    if (length > 0 && length < place.size() && place.startsWith('/')) {
        place.truncate(length);
        folder.leadsTo = QFile::decodeName(place);
        folder.state = State::Seen;
        return folder;
    }
    // Without /proc: the canonical path, taken only when it leads to the
    // very folder open.
    char canonical[PATH_MAX];
    struct stat there { };
    if (::realpath(name.constData(), canonical) && ::stat(canonical, &there) == 0 &&
        there.st_dev == info.st_dev && there.st_ino == info.st_ino) {
        folder.leadsTo = QFile::decodeName(canonical);
        folder.state = State::Seen;
    }
    return folder;
}

bool FolderOnTheWay::sameFolderAs(const FolderOnTheWay& then, std::optional<quint32> fileOwner) const
{
    if (sameIdentityAs(then))
        return true;
    // A folder at the place and of the owner of the folder then, on another
    // disk than then: a disk mounted again at the place is the same folder,
    // but the folder a disk was mounted on is not its root, whatever its
    // owner (who is often the disk's too).
    return state == State::Seen && then.state == State::Seen && leadsTo == then.leadsTo &&
        !mountChangedSince(then) && (owner == then.owner || owner == fileOwner);
}

bool FolderOnTheWay::sameIdentityAs(const FolderOnTheWay& then) const
{
    return state == State::Seen && then.state == State::Seen && device == then.device && inode == then.inode;
}

bool FolderOnTheWay::leadsWhereItDid(const FolderOnTheWay& then) const
{
    return state == State::Seen && then.state == State::Seen && isLink == then.isLink &&
        leadsTo == then.leadsTo;
}

bool FolderOnTheWay::mountChangedSince(const FolderOnTheWay& then) const
{
    return state == State::Seen && then.state == State::Seen && mountRoot != then.mountRoot;
}

WayChange WayChange::between(const FolderOnTheWay& then, const FolderOnTheWay& now)
{
    WayChange change {Kind::Replaced, then, now};
    if (now.state == FolderOnTheWay::State::Missing)
        change.kind = Kind::Gone;
    else if (now.leadsTo == then.leadsTo && now.mountChangedSince(then))
        change.kind = then.mountRoot ? Kind::Unmounted : Kind::Mounted;
    else if (now.state == FolderOnTheWay::State::Seen && now.leadsTo == then.leadsTo &&
             now.owner != then.owner)
        change.kind = Kind::OtherOwner;
    else if (now.isLink && !then.isLink)
        change.kind = Kind::BecameLink;
    else if (now.isLink && now.leadsTo != then.leadsTo)
        change.kind = Kind::LeadsElsewhere;
    return change;
}

FileWay::FileWay(FolderItem file, QList<FolderOnTheWay> folders, QString linkTarget, FolderOnTheWay landing,
                 std::optional<FileVersion> version)
    : m_file(std::move(file)),
      m_folders(std::move(folders)),
      m_linkTarget(std::move(linkTarget)),
      m_landing(std::move(landing)),
      m_version(std::move(version))
{
    // Where no link is on the way (the file is none, and its folder's place
    // is the path that names it), the way the file really lies on is the
    // way its path names, already looked at. Else each folder of the
    // landing folder's place is looked at.
    const bool linked = !m_linkTarget.isEmpty() || m_folders.isEmpty() ||
        m_folders.last().state != FolderOnTheWay::State::Seen ||
        m_folders.last().leadsTo != m_folders.last().path;
    if (!linked) {
        m_realWay = m_folders;
    } else if (m_landing.state == FolderOnTheWay::State::Seen) {
        m_realWay.prepend(m_landing);
        for (QString place = m_landing.leadsTo; place != QStringLiteral("/");) {
            place = QFileInfo(place).path();
            m_realWay.prepend(FolderOnTheWay::at(place));
        }
    }
}

FileWay FileWay::landedIn(QString linkTarget, FolderOnTheWay landing,
                          std::optional<FileVersion> version) const
{
    FileWay way = *this;
    way.m_linkTarget = std::move(linkTarget);
    way.m_landing = std::move(landing);
    way.m_version = std::move(version);
    return way;
}

FileWay FileWay::to(const FolderItem& file, std::optional<FileVersion> version)
{
    QList<FolderOnTheWay> folders = foldersTo(file);
    QString linkTarget = linkTargetOf(file.absolutePath());
    FolderOnTheWay landing = linkTarget.isEmpty() ? (folders.isEmpty() ? FolderOnTheWay() : folders.last())
                                                  : FolderOnTheWay::at(QFileInfo(linkTarget).path());
    return FileWay(file, std::move(folders), std::move(linkTarget), std::move(landing), std::move(version));
}

FileWay FileWay::landingGone() const
{
    FileWay way = *this;
    FolderOnTheWay gone;
    gone.path = m_landing.path;
    gone.state = FolderOnTheWay::State::Missing;
    way.m_landing = std::move(gone);
    way.m_realWay.clear();
    return way;
}

FileWay FileWay::afterRead(const FolderItem& file, const FileContent& content)
{
    FileVersion version = content.version.value_or(FileVersion {});
    version.digest = FileVersion::digestOf(content.bytes);
    FileWay way = to(file, version);
    // The way is looked at after the read, and what changes on it meanwhile
    // (a stick pulled, its bare mount point showing) shows in a part of it
    // alone. Where, once all of it was looked at, the path still names the
    // file read, nothing on it changed before. Else another program may have
    // replaced the file: the way holds where the folder found is on the
    // file's disk, and its path still leads onto that disk.
    if (!content.version || way.m_landing.state != FolderOnTheWay::State::Seen)
        return way;
    struct stat there { };
    if (::stat(QFile::encodeName(file.absolutePath()).constData(), &there) == 0 &&
        quint64(there.st_dev) == version.device && quint64(there.st_ino) == version.inode)
        return way;
    if (way.m_landing.device == version.device && leadsOnto(way.m_landing.path, version.device))
        return way;
    return way.landingGone();
}

bool FileWay::leadsOnto(const QString& path, quint64 device)
{
    struct stat there { };
    return ::stat(QFile::encodeName(path).constData(), &there) == 0 && quint64(there.st_dev) == device;
}

QList<FolderOnTheWay> FileWay::foldersTo(const FolderItem& file)
{
    QList<FolderOnTheWay> folders;
    for (FolderItem folder = file.parent(); !folder.isNull(); folder = folder.parent())
        folders.prepend(FolderOnTheWay::at(folder.absolutePath()));
    return folders;
}

const FolderOnTheWay& FileWay::ownFolder() const
{
    static const FolderOnTheWay kNone;  // of the record of no file
    return m_folders.isEmpty() ? kNone : m_folders.last();
}

std::optional<WayChange> FileWay::changedSince(const FileWay& earlier) const
{
    if (m_file.isNull() || m_file.absolutePath() != earlier.m_file.absolutePath() ||
        m_folders.size() != earlier.m_folders.size())
        return std::nullopt;
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        const FolderOnTheWay& then = earlier.m_folders[i];
        const FolderOnTheWay& now = m_folders[i];
        if (then.state != FolderOnTheWay::State::Seen || now.state == FolderOnTheWay::State::Unseen)
            return std::nullopt;
        if (!now.leadsWhereItDid(then) || now.mountChangedSince(then))
            return WayChange::between(then, now);
    }
    return std::nullopt;
}

std::optional<WayChange> FileWay::mountChangedSince(const FileWay& earlier) const
{
    if (m_realWay.size() != earlier.m_realWay.size())
        return std::nullopt;
    for (qsizetype i = 0; i < m_realWay.size(); ++i) {
        const FolderOnTheWay& then = earlier.m_realWay[i];
        const FolderOnTheWay& now = m_realWay[i];
        if (then.state != FolderOnTheWay::State::Seen || now.state != FolderOnTheWay::State::Seen ||
            now.leadsTo != then.leadsTo)
            return std::nullopt;
        if (now.mountChangedSince(then))
            return WayChange::between(then, now);
    }
    return std::nullopt;
}

LinkEnd FileWay::linkEndOf(const QString& path)
{
    struct stat own { };
    if (::lstat(QFile::encodeName(path).constData(), &own) != 0 || !S_ISLNK(own.st_mode))
        return {};
    return followed(path);
}

LinkEnd FileWay::followed(const QString& path)
{
    LinkEnd end;
    // Followed here, part by part, rather than by realpath(): the system
    // judges the links it follows itself, but not those realpath() reads.
    // As many links as the system follows in one path.
    constexpr int kMostLinks = 40;
    int links = 0;
    QStringList rest = path.split(u'/', Qt::SkipEmptyParts);
    QString done;  // the way so far, followed: a canonical path ("" is the root)
    while (!rest.isEmpty()) {
        const QString part = rest.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            done.truncate(qMax(0, done.lastIndexOf(u'/')));
            continue;
        }
        const QString next = done + u'/' + part;
        struct stat info { };
        const bool seen = ::lstat(QFile::encodeName(next).constData(), &info) == 0;
        const std::optional<QString> target = seen && S_ISLNK(info.st_mode) ? readLink(next) : std::nullopt;
        if (!target) {
            if (seen && !S_ISLNK(info.st_mode)) {
                done = next;
                continue;
            }
            // Nothing there, or nothing more to be seen: the rest is the
            // path the links name.
            rest.prepend(next);
            end.target = QDir::cleanPath(rest.join(u'/'));
            return end;
        }
        if (++links > kMostLinks) {
            LinkEnd loop;
            loop.loops = true;
            return loop;
        }
        if (end.untrusted.isEmpty() && !mayFollow(done, info))
            end.untrusted = next;
        if (target->startsWith(u'/'))
            done.clear();
        rest = target->split(u'/', Qt::SkipEmptyParts) + rest;
    }
    end.target = done.isEmpty() ? QStringLiteral("/") : done;
    return end;
}

}  // namespace platform
