/*
 * Test helpers that read and change file metadata through POSIX calls on each item's encoded
 * absolute path. They list entries, read lstat status, change owner, mode and extended attributes,
 * and build an access-list attribute value.
 */
#include "FileAttributes.h"

#include <QDir>
#include <QFile>

#include <sys/xattr.h>
#include <unistd.h>

namespace qptest {

using platform::FolderItem;

QStringList namesIn(const FolderItem& folder)
{
    // Hidden and system entries are included; only . and .. are left out.
    return QDir(folder.absolutePath())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct stat statusOf(const FolderItem& item)
{
    struct stat info { };
    // lstat describes a symbolic link itself; failure aborts the test run.
    if (::lstat(QFile::encodeName(item.absolutePath()).constData(), &info) != 0)
        qFatal("cannot look at %s", qPrintable(item.absolutePath()));
    return info;
}

bool giveTo(const FolderItem& item, uid_t owner, gid_t group)
{
    // lchown changes a link itself, while chmod below follows links.
    return ::lchown(QFile::encodeName(item.absolutePath()).constData(), owner, group) == 0;
}

bool setMode(const FolderItem& item, mode_t mode)
{
    return ::chmod(QFile::encodeName(item.absolutePath()).constData(), mode) == 0;
}

bool setAttribute(const FolderItem& item, const char* name, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(item.absolutePath()).constData(), name, value.constData(),
                      size_t(value.size()), 0) == 0;
}

QByteArray accessList(std::initializer_list<std::array<quint32, 3>> entries)
{
    QByteArray bytes;
    // Appends each value's raw bytes in host byte order.
    const auto put = [&](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(quint32(2));  // the version of the format
    // Kind and permissions are cut to 16 bits each; the id keeps 32.
    for (const auto& [kind, permissions, id] : entries) {
        put(quint16(kind));
        put(quint16(permissions));
        put(id);
    }
    return bytes;
}

}  // namespace qptest
