#pragma once
// Disks of the kinds a user's notes may be on, made and mounted for a test in
// its own mount namespace (OwnMountNamespace): memory sticks mounted through
// FUSE, which ignore letter case in names, keep no permissions, owners or
// extended attributes, and number a file after the spelling it is looked up
// by; and a disk whose times keep whole seconds. Where one cannot be made (no
// root, no FUSE, no loop device, a tool missing), problem() says why.

#include "Mounts.h"

#include <QString>

namespace qptest {

/// A FAT image mounted through fusefat.
class FatDisk : public FuseMount {
public:
    /// Makes the image `image` and mounts it at `at` (made when missing).
    FatDisk(const QString& image, const QString& at);
};

/// An exFAT image set up as a block device (a loop device) and mounted from
/// it through exfat-fuse, as a stick is where the kernel has no exFAT driver:
/// its file system's type is "fuseblk", its device a real disk's.
class ExfatDisk : public FuseMount {
public:
    /// Makes the image `image` and mounts it at `at` (made when missing).
    ExfatDisk(const QString& image, const QString& at);
    /// Takes the file system away, and lets the loop device go once its
    /// FUSE server has.
    ~ExfatDisk() override;

private:
    QString m_loopDevice;
};

/// An ext4 image with inodes too small for times finer than a second,
/// mounted through a loop device, as long as the object lives.
class WholeSecondDisk {
public:
    /// Makes the image `image` and mounts it at `at` (made when missing).
    WholeSecondDisk(const QString& image, const QString& at);
    ~WholeSecondDisk();
    WholeSecondDisk(const WholeSecondDisk&) = delete;
    WholeSecondDisk& operator=(const WholeSecondDisk&) = delete;

    bool mounted() const { return m_problem.isEmpty(); }
    const QString& problem() const { return m_problem; }
    const QString& path() const { return m_at; }

private:
    QString m_at;
    QString m_problem;
};

}  // namespace qptest
