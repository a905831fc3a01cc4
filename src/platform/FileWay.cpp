/*
 * Records the folders a file's path passes through, so that later it can tell whether one of them
 * has changed. FolderOnTheWay::at looks at one folder with stat, realpath and lstat. FileWay::to
 * records one folder for each step from the file's own folder up to just below the top, plus where
 * a symbolic link at the file itself lands. changedSince compares two such records of one path
 * folder by folder, and WayChange::between names the first difference it finds.
 */
#include "platform/FileWay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

/// The text a symbolic link holds, or nothing when `path` is no link.
std::optional<QString> readLink(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
    // readlink adds no closing zero and fills the buffer at most, so a length that reaches the
    // buffer's size may be cut short and counts as no link.
    if (length < 0 || length >= target.size())
        return std::nullopt;
    target.truncate(length);
    return QFile::decodeName(target);
}

}  // namespace

FolderOnTheWay FolderOnTheWay::at(const QString& path)
{
    FolderOnTheWay folder;
    folder.path = path;
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (::stat(name.constData(), &info) != 0) {
        // Only "no such entry" errors mean nothing is there; any other error, such as no
        // permission, leaves the folder Unseen, which changedSince takes as no answer.
        folder.state = (errno == ENOENT || errno == ENOTDIR) ? State::Missing : State::Unseen;
        return folder;
    }
    if (!S_ISDIR(info.st_mode)) {
        folder.state = State::Missing;  // a file where the folder was: no folder is there
        return folder;
    }
    char canonical[PATH_MAX];
    if (!::realpath(name.constData(), canonical))
        return folder;  // Unseen: it went, or became unreachable, in between
    struct stat own { };
    // lstat checks the last name itself, while stat and realpath above follow the links.
    folder.isLink = ::lstat(name.constData(), &own) == 0 && S_ISLNK(own.st_mode);
    folder.leadsTo = QFile::decodeName(canonical);
    folder.device = quint64(info.st_dev);
    folder.inode = quint64(info.st_ino);
    folder.owner = quint32(info.st_uid);
    folder.state = State::Seen;
    return folder;
}

bool FolderOnTheWay::sameFolderAs(const FolderOnTheWay& then) const
{
    if (state != State::Seen || then.state != State::Seen)
        return false;
    // Either the same node, or another folder at the same place with the same owner.
    return (device == then.device && inode == then.inode) || (leadsTo == then.leadsTo && owner == then.owner);
}

bool FolderOnTheWay::leadsWhereItDid(const FolderOnTheWay& then) const
{
    return state == State::Seen && then.state == State::Seen && isLink == then.isLink &&
        leadsTo == then.leadsTo;
}

WayChange WayChange::between(const FolderOnTheWay& then, const FolderOnTheWay& now)
{
    // Replaced is kept when no narrower case fits, and the order of the checks decides. A folder
    // that is gone comes first, then a new owner at the same place, then a plain folder that
    // became a link, then a link that now leads elsewhere.
    WayChange change {Kind::Replaced, then, now};
    if (now.state == FolderOnTheWay::State::Missing)
        change.kind = Kind::Gone;
    else if (now.state == FolderOnTheWay::State::Seen && now.leadsTo == then.leadsTo &&
             now.owner != then.owner)
        change.kind = Kind::OtherOwner;
    else if (now.isLink && !then.isLink)
        change.kind = Kind::BecameLink;
    else if (now.isLink && now.leadsTo != then.leadsTo)
        change.kind = Kind::LeadsElsewhere;
    return change;
}

FileWay FileWay::to(const FolderItem& file, std::optional<FileVersion> version)
{
    FileWay way;
    way.m_file = file;
    way.m_version = std::move(version);
    QList<FolderOnTheWay> folders;
    // The folder whose parent is null is left out; prepending puts the outermost folder first.
    for (FolderItem folder = file.parent(); !folder.isNull() && !folder.parent().isNull();
         folder = folder.parent())
        folders.prepend(FolderOnTheWay::at(folder.absolutePath()));
    // With no folders recorded, the file's own folder is still looked at.
    way.m_ownFolder = folders.isEmpty() ? FolderOnTheWay::at(file.parent().absolutePath()) : folders.last();
    way.m_folders = std::move(folders);
    way.m_linkTarget = linkTargetOf(file.absolutePath());
    way.m_landing =
        way.m_linkTarget.isEmpty() ? way.ownFolder() : FolderOnTheWay::at(QFileInfo(way.m_linkTarget).path());
    return way;
}

std::optional<WayChange> FileWay::changedSince(const FileWay& earlier) const
{
    // Two records can only be compared when they are for the same path with the same number of
    // folders.
    if (m_file.isNull() || m_file.absolutePath() != earlier.m_file.absolutePath() ||
        m_folders.size() != earlier.m_folders.size())
        return std::nullopt;
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        const FolderOnTheWay& then = earlier.m_folders[i];
        const FolderOnTheWay& now = m_folders[i];
        // A folder that could not be looked at then, or now, gives no answer; a folder missing now
        // is still compared and comes out as Gone.
        if (then.state != FolderOnTheWay::State::Seen || now.state == FolderOnTheWay::State::Unseen)
            return std::nullopt;
        if (!now.leadsWhereItDid(then))
            return WayChange::between(then, now);
    }
    return std::nullopt;
}

QString FileWay::linkTargetOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat own { };
    if (::lstat(name.constData(), &own) != 0 || !S_ISLNK(own.st_mode))
        return {};
    char canonical[PATH_MAX];
    // realpath succeeds only when the chain of links ends at something that is there.
    if (::realpath(name.constData(), canonical))
        return QFile::decodeName(canonical);
    // Nothing at the end of the links: the path the last one names. As many
    // links as the system follows in one path.
    constexpr int kMostLinks = 40;
    QString at = path;
    // A relative target is read against the folder of the link that holds it. The walk stops at
    // the first name that is not a link, or cannot be read, and returns it; forty links without an
    // end give empty.
    for (int i = 0; i < kMostLinks; ++i) {
        const std::optional<QString> target = readLink(at);
        if (!target)
            return at;
        at = QDir::cleanPath(QDir::isAbsolutePath(*target) ? *target : QFileInfo(at).path() + u'/' + *target);
    }
    return {};
}

}  // namespace platform
