#include "platform/FileIdentity.h"

#include <QFile>
#include <QString>

#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

/// The type number of file systems served by a program through FUSE.
constexpr long kFuseType = 0x65735546;

/// Whether the file system of the device `device` (which `path` is on) is
/// served through FUSE. Only devices without a disk of their own (major
/// number 0) are asked about.
bool onFuse(dev_t device, const QByteArray& path)
{
    if (major(device) != 0)
        return false;
    struct statfs info { };
    return ::statfs(path.constData(), &info) == 0 && info.f_type == kFuseType;
}

/// The spelling under which the folder `folder` lists `name`: the name itself
/// when it is listed so, else the one name listed that differs from it in
/// letter case alone; nothing when there is neither, or more than one.
std::optional<QByteArray> listedSpelling(const QByteArray& folder, const QByteArray& name)
{
    DIR* const entries = ::opendir(folder.isEmpty() ? "/" : folder.constData());
    if (!entries)
        return std::nullopt;
    const QString wanted = QFile::decodeName(name);
    std::optional<QByteArray> found;
    int others = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArrayView listed(entry->d_name);
        if (listed == name) {
            found = name;
            others = 0;
            break;
        }
        if (QString::compare(QFile::decodeName(listed.toByteArray()), wanted, Qt::CaseInsensitive) == 0) {
            found = listed.toByteArray();
            ++others;
        }
    }
    ::closedir(entries);
    return others > 1 ? std::nullopt : found;
}

/// `path` (canonical: no links, "." or "..") with each name on the file
/// system of `device` spelled as its folder lists it.
QByteArray listedSpellings(const QByteArray& path, dev_t device)
{
    QByteArray spelled;
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty())
            continue;
        struct stat folder { };
        std::optional<QByteArray> listed;
        if (::stat(spelled.isEmpty() ? "/" : spelled.constData(), &folder) == 0 && folder.st_dev == device)
            listed = listedSpelling(spelled, name);
        spelled += '/' + listed.value_or(name);
    }
    return spelled;
}

}  // namespace

FileIdentity::FileIdentity(const FolderItem& item) : m_path(item.absolutePath())
{
    if (isNull())
        return;
    // One question to the file system, whatever the path goes through. A
    // path that leads nowhere (through a link that leads nowhere, too, or
    // round a loop of links) or that may not be looked at has no node.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info { };
    if (::stat(path.constData(), &info) != 0)
        return;
    // A file system served through FUSE may number a file after the
    // spelling it was looked up by: one that ignores letter case (FAT, exFAT)
    // gives "N1.qpxml" and "n1.QPXML" two numbers. There the file is looked
    // up by the spelling its folders list it under.
    if (onFuse(info.st_dev, path)) {
        char canonical[PATH_MAX];
        struct stat listed { };
        if (::realpath(path.constData(), canonical)) {
            const QByteArray spelled = listedSpellings(QByteArray(canonical), info.st_dev);
            if (spelled != canonical && ::stat(spelled.constData(), &listed) == 0 &&
                listed.st_dev == info.st_dev)
                info = listed;
        }
    }
    m_node = Node {quint64(info.st_dev), quint64(info.st_ino)};
}

bool FileIdentity::sameFile(const FileIdentity& other) const
{
    if (isNull() || other.isNull())
        return false;
    return m_path == other.m_path || (m_node && m_node == other.m_node);
}

}  // namespace platform
