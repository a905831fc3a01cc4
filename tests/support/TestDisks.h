#pragma once
// Disks of the kinds a user's notes may be on, made and mounted for a test in
// its own mount namespace (OwnMountNamespace): memory sticks mounted through
// FUSE, which ignore letter case in names, keep no permissions, owners or
// extended attributes, and number a file after the spelling it is looked up
// by; the kernel's own file systems of disks and of memory, among them a disk
// whose times keep whole seconds; and an overlay. Where one cannot be made
// (no root, no FUSE, no loop device, a tool missing), problem() says why.

#include "Mounts.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qptest {

/// A FAT image mounted through fusefat.
class FatDisk : public FuseMount {
public:
    /// Makes the image `image`, of `kilobytes` (enough for a few hundred
    /// files by default), and mounts it at `at` (made when missing).
    FatDisk(const QString& image, const QString& at, int kilobytes = 8192);
};

/// An exFAT image set up as a block device (a loop device) and mounted from
/// it through exfat-fuse, as a stick is where the kernel has no exFAT driver:
/// its file system's type is "fuseblk", its device a real disk's.
class ExfatDisk : public FuseMount {
public:
    /// Makes the image `image` and mounts it at `at` (made when missing).
    /// The loop device goes with the file system.
    ExfatDisk(const QString& image, const QString& at);
};

/// An image of one of the kernel's file systems of disks ("ext4", "xfs",
/// "btrfs"), made by its mkfs program and mounted through a loop device.
class LoopImageDisk : public Mount {
public:
    /// Makes the image `image`, of file system `type`, with mkfs's further
    /// `options`, and mounts it at `at` (made when missing).
    LoopImageDisk(const QString& type, const QString& image, const QString& at,
                  const QStringList& options = {});
};

/// An ext4 image with inodes too small for times finer than a second.
class WholeSecondDisk : public LoopImageDisk {
public:
    WholeSecondDisk(const QString& image, const QString& at);
};

/// A file system in memory ("tmpfs", "ramfs").
class MemoryDisk : public Mount {
public:
    /// Mounts one of file system `type` at `at` (made when missing), with
    /// the file system's `options` ("size=64k,nr_inodes=3").
    MemoryDisk(const QString& type, const QString& at, const QByteArray& options = {});
};

/// An overlay, whose layers are folders in a tmpfs of its own: what is
/// written to it goes to its upper layer.
class OverlayDisk : public Mount {
public:
    /// Mounts the layers' tmpfs at `layers` and the overlay at `at` (both
    /// made when missing).
    OverlayDisk(const QString& layers, const QString& at);
    /// Takes the overlay away before its layers.
    ~OverlayDisk() override;

private:
    MemoryDisk m_layers;
};

/// A disk of the kernel's file system `type` ("ext4", "xfs", "btrfs" as
/// images, "tmpfs", "ramfs", or "overlay"), with what it needs made in the
/// folder `scratch`, mounted at `at`.
std::unique_ptr<Mount> KernelDisk(const QString& type, const QString& scratch, const QString& at);

}  // namespace qptest
