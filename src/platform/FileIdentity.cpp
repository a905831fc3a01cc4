#include "platform/FileIdentity.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace platform {

FileIdentity::FileIdentity(const FolderItem& item) : m_path(item.absolutePath())
{
    if (isNull())
        return;
    // Whether anything is there is one question to the file system; the
    // canonical path asks about every folder on the way, and is worked out
    // only for a file that is there. A path that leads nowhere (through a
    // link that leads nowhere, too) has none, as QFileInfo says.
    struct stat info { };
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return;
    m_canonical = QFileInfo(m_path).canonicalFilePath();
}

bool FileIdentity::sameFile(const FileIdentity& other) const
{
    if (isNull() || other.isNull())
        return false;
    return m_path == other.m_path || (!m_canonical.isEmpty() && m_canonical == other.m_canonical);
}

}  // namespace platform
