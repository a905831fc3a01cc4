#include "platform/FileWay.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace platform {

namespace {

FolderOnTheWay lookAt(const QString& path)
{
    FolderOnTheWay folder;
    folder.path = path;
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (::stat(name.constData(), &info) != 0) {
        folder.state = (errno == ENOENT || errno == ENOTDIR) ? FolderOnTheWay::State::Missing
                                                             : FolderOnTheWay::State::Unseen;
        return folder;
    }
    char canonical[PATH_MAX];
    if (!::realpath(name.constData(), canonical))
        return folder;  // Unseen: it went, or became unreachable, in between
    struct stat own { };
    folder.isLink = ::lstat(name.constData(), &own) == 0 && S_ISLNK(own.st_mode);
    folder.leadsTo = QFile::decodeName(canonical);
    folder.device = quint64(info.st_dev);
    folder.inode = quint64(info.st_ino);
    folder.state = FolderOnTheWay::State::Seen;
    return folder;
}

}  // namespace

bool FolderOnTheWay::leadsWhereItDid(const FolderOnTheWay& then) const
{
    return state == State::Seen && then.state == State::Seen && leadsTo == then.leadsTo &&
        device == then.device && inode == then.inode;
}

FileWay FileWay::to(const FolderItem& file)
{
    FileWay way;
    way.m_file = file;
    QList<FolderOnTheWay> folders;
    for (FolderItem folder = file.parent(); !folder.parent().isNull(); folder = folder.parent())
        folders.prepend(lookAt(folder.absolutePath()));
    way.m_folders = std::move(folders);
    return way;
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
        if (now.leadsWhereItDid(then))
            continue;
        WayChange change {WayChange::Kind::Replaced, then, now};
        if (now.state == FolderOnTheWay::State::Missing)
            change.kind = WayChange::Kind::Gone;
        else if (now.isLink && !then.isLink)
            change.kind = WayChange::Kind::BecameLink;
        else if (now.isLink && now.leadsTo != then.leadsTo)
            change.kind = WayChange::Kind::LeadsElsewhere;
        return change;
    }
    return std::nullopt;
}

}  // namespace platform
