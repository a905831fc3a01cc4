#include "platform/files/FileSystemKind.h"

#include <QList>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/utsname.h>

namespace platform {

namespace {

/// The file systems on which every change of a file made through the kernel
/// leaves the file another stamp, as their tests show: the kernel keeps the
/// times, and (since Linux 6.13: ordersChangesFinely) gives a change made
/// after a file's times were looked at a later time than the one seen,
/// finer than its clock's steps of some milliseconds, so that even a
/// rewrite that puts the modification time back leaves another status time. Every other file
/// system compares contents: on ramfs such a rewrite within one step of the
/// clock leaves the very stamp; the kernel's other drivers of disks (vfat,
/// exFAT, ntfs3, f2fs and the like) are not known to keep times so, and some
/// keep whole seconds; FUSE and network file systems take their times from
/// a server or a cache; and one not known here may do any of that.
bool keptByTheKernel(long type)
{
    switch (type) {
    case EXT4_SUPER_MAGIC:   // ext2, ext3 and ext4: 0xef53
    case XFS_SUPER_MAGIC:    // 0x58465342
    case BTRFS_SUPER_MAGIC:  // 0x9123683e
    case TMPFS_MAGIC:        // 0x01021994
    // Changes made through an overlay are made by the kernel on its upper
    // layer, whose times the overlay shows; what is changed beneath a mounted
    // overlay, the kernel leaves undefined. So it is judged as those, whatever
    // it lies on.
    case OVERLAYFS_SUPER_MAGIC:  // 0x794c7630
        return true;
    default: return false;
    }
}

}  // namespace

bool FileSystemKind::ordersChangesFinelyFrom(QByteArrayView release)
{
    // "major.minor" and whatever follows the minor number's digits.
    const QList<QByteArray> parts = release.toByteArray().split('.');
    if (parts.size() < 2)
        return false;
    bool majorRead = false;
    bool minorRead = false;
    const int major = parts[0].toInt(&majorRead);
    qsizetype digits = 0;
    while (digits < parts[1].size() && parts[1][digits] >= '0' && parts[1][digits] <= '9')
        ++digits;
    const int minor = parts[1].left(digits).toInt(&minorRead);
    return majorRead && minorRead && (major > 6 || (major == 6 && minor >= 13));
}

FileSystemKind FileSystemKind::ofType(long type)
{
    // The kernel's release tells only where the kernel keeps the times.
    return ofType(type, keptByTheKernel(type & 0xffffffffL) ? runningKernelRelease() : QByteArray());
}

FileSystemKind FileSystemKind::ofType(long type, QByteArrayView release)
{
    // statfs gives the type as a signed long: a number with its top bit set
    // (btrfs) is compared in its 32 bits.
    const long bits = type & 0xffffffffL;
    const bool kept = keptByTheKernel(bits);
    return FileSystemKind {bits == FUSE_SUPER_MAGIC, kept, kept && ordersChangesFinelyFrom(release)};
}

QByteArray FileSystemKind::runningKernelRelease()
{
    struct utsname names { };
    if (::uname(&names) != 0)
        return {};
    return QByteArray(names.release);
}

FileSystemKind FileSystemKind::ofDescriptor(int fd)
{
    struct statfs info { };
    if (::fstatfs(fd, &info) != 0)
        return {};
    return ofType(long(info.f_type));
}

FileSystemKind FileSystemKind::ofPath(const QByteArray& path)
{
    struct statfs info { };
    if (::statfs(path.constData(), &info) != 0)
        return {};
    return ofType(long(info.f_type));
}

}  // namespace platform
