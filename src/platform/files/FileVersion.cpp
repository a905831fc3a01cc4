#include "platform/files/FileVersion.h"

#include <QHashFunctions>

#include <algorithm>
#include <ctime>

#include <sys/stat.h>

namespace platform {

namespace {

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

/// How much older than the moment it was taken a file's last change must be
/// for its stamp to tell that the file did not change since: more than the
/// coarsest step of any file system's times (two seconds on FAT) and of the
/// clock the system stamps files with.
constexpr qint64 kRacyNs = qint64(3) * 1000000000;

}  // namespace

FileVersion FileVersion::of(const struct stat& info, const QByteArray* contents)
{
    FileVersion version;
    version.device = quint64(info.st_dev);
    version.inode = quint64(info.st_ino);
    version.size = qint64(info.st_size);
    version.modifiedNs = nanoseconds(info.st_mtim);
    version.changedNs = nanoseconds(info.st_ctim);
    version.owner = quint32(info.st_uid);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    version.takenNs = nanoseconds(now);
    if (contents)
        version.digest = digestOf(*contents);
    return version;
}

QByteArray FileVersion::digestOf(const QByteArray& contents)
{
    // Qt's hash of bytes with a seed other than 0 runs on the processor's AES
    // instructions where it has them (some 20 GB/s); with seed 0 it takes
    // SipHash, four times slower. Its second seed is chosen anew in every run
    // of the program, which is why digests are compared within one run only.
    constexpr size_t kSeed = size_t(0x5155494c4c504144ULL);
    const size_t hash = qHashBits(contents.constData(), size_t(contents.size()), kSeed);
    return QByteArray(reinterpret_cast<const char*>(&hash), sizeof hash);
}

bool FileVersion::sameStamp(const FileVersion& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
        modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

bool FileVersion::racy() const
{
    return std::max(modifiedNs, changedNs) > takenNs - kRacyNs;
}

bool FileVersion::tellsChanges() const
{
    return !racy() || (oneClock && changedNs > modifiedNs);
}

}  // namespace platform
