#pragma once
// What a file's file system is, as far as the program's look at files
// depends on it: told by the file system's type, whatever device it sits on.

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

struct FileSystemKind {
    /// Served by a program through FUSE ("fuse" and "fuseblk" alike: FAT,
    /// exFAT and NTFS drivers, sshfs, bindfs, gvfs, gocryptfs). Such a
    /// program may number a file after the spelling it was looked up by,
    /// and the kernel keeps the files' times only as a cache of what the
    /// program said, for a second or longer, so that a change made beneath
    /// it (on the server, in the folder a view shows) is not in them.
    bool servedThroughFuse = false;
    /// The kernel keeps the files' times itself, so that every change made
    /// through it leaves a file another stamp: ext2, ext3 and ext4, XFS,
    /// Btrfs, tmpfs and overlayfs. Elsewhere (FUSE, network file systems,
    /// other disks' drivers, a file system not known here) the times may come
    /// late from a cache or a server, or in steps too coarse to tell a change
    /// by, and never stand for the contents by themselves.
    bool keepsTimesItself = false;
    /// Where the kernel keeps the times itself, whether it also gives a
    /// change made after a file's times were looked at later times than
    /// those seen, even within one step of its clock (some milliseconds): so
    /// does Linux from 6.13 on. Only then does a change made right after a
    /// write of the program, one that puts the modification time back, leave
    /// the file another stamp; on an older kernel both may leave the very
    /// same times, and a stamp so young tells nothing by itself.
    bool ordersChangesFinely = false;

    /// Whether a kernel of the release `release` (as uname gives it, such as
    /// "6.13.2-amd64") orders changes finely: 6.13 or later.
    static bool ordersChangesFinelyFrom(QByteArrayView release);

    /// The kind of the file system the open descriptor `fd` is on.
    static FileSystemKind ofDescriptor(int fd);
    /// The kind of the file system `path` is on (every link followed).
    static FileSystemKind ofPath(const QByteArray& path);
    /// The kind a file system's type number (statfs's f_type) tells, under
    /// the running kernel (its release read from uname where the kernel
    /// keeps the times).
    static FileSystemKind ofType(long type);
    /// The same under a kernel of the release `release`.
    static FileSystemKind ofType(long type, QByteArrayView release);
    /// The running kernel's release, as uname gives it; empty where it
    /// cannot be read.
    static QByteArray runningKernelRelease();
};

}  // namespace platform
