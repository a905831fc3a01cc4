#include "platform/FileVersion.h"

#include <QHashFunctions>

#include <sys/stat.h>

namespace platform {

namespace {

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

FileVersion FileVersion::of(const struct stat& info, const QByteArray* contents)
{
    FileVersion version;
    version.device = quint64(info.st_dev);
    version.inode = quint64(info.st_ino);
    version.size = qint64(info.st_size);
    version.modifiedNs = nanoseconds(info.st_mtim);
    version.changedNs = nanoseconds(info.st_ctim);
    if (contents)
        version.digest = digestOf(*contents);
    return version;
}

QByteArray FileVersion::digestOf(const QByteArray& contents)
{
    // A fast 64-bit hash with a fixed seed: every note is digested when it
    // opens and when it is saved, and the digests are compared within one run
    // of the program only.
    const size_t hash = qHashBits(contents.constData(), size_t(contents.size()), 0);
    return QByteArray(reinterpret_cast<const char*>(&hash), sizeof hash);
}

bool FileVersion::sameStamp(const FileVersion& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
        modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

}  // namespace platform
