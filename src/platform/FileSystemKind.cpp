#include "platform/FileSystemKind.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace platform {

namespace {

// Type numbers of file systems the kernel drives that Debian's headers may
// not name.
constexpr long kZfs = 0x2fc12fc1;
constexpr long kBcachefs = 0xca451a4e;
constexpr long kJfs = 0x3153464a;
constexpr long kNtfs = 0x5346544e;  // ntfs3 and the older ntfs driver
constexpr long kHfs = 0x4244;
constexpr long kHfsPlus = 0x482b;
constexpr long kUdf = 0x15013346;

/// The kernel's own file systems of local disks and of memory: each keeps
/// its files' times as the changes are made through it.
bool keptByTheKernel(long type)
{
    switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:  // msdos and vfat
    case EXFAT_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case EROFS_SUPER_MAGIC_V1:
    case kZfs:
    case kBcachefs:
    case kJfs:
    case kNtfs:
    case kHfs:
    case kHfsPlus:
    case kUdf:
        return true;
    default:
        return false;
    }
}

}  // namespace

FileSystemKind FileSystemKind::ofType(long type)
{
    // statfs gives the type as a signed long: a number with its top bit set
    // (btrfs, zfs) is compared in its 32 bits.
    const long bits = type & 0xffffffffL;
    return FileSystemKind {bits == FUSE_SUPER_MAGIC, keptByTheKernel(bits)};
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
