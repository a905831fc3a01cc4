#include "platform/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

FileIdentity::FileIdentity(const FolderItem& item) : m_path(item.absolutePath())
{
    if (isNull())
        return;
    // One question to the file system, whatever the path goes through. A
    // path that leads nowhere (through a link that leads nowhere, too, or
    // round a loop of links) or that may not be looked at has no node.
    struct stat info { };
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return;
    m_node = Node {quint64(info.st_dev), quint64(info.st_ino)};
}

bool FileIdentity::sameFile(const FileIdentity& other) const
{
    if (isNull() || other.isNull())
        return false;
    return m_path == other.m_path || (m_node && m_node == other.m_node);
}

}  // namespace platform
