#pragma once
// Disks of the kinds a user's notes may be on, made and mounted for a test:
// a FAT or exFAT memory stick mounted through FUSE (it ignores letter case,
// keeps no permissions, owners or extended attributes, and numbers a file
// after the spelling it is looked up by), a view of a folder through bindfs
// (its times from FUSE's cache), a disk whose times keep whole seconds.

#include <QString>
#include <QStringList>

#include <memory>

namespace qptest {

class MountedDisk {
public:
    /// A FAT image made at `image` and mounted through fusefat at `at`.
    static std::unique_ptr<MountedDisk> fat(const QString& image, const QString& at);
    /// An exFAT image made at `image`, set up as a block device (a loop
    /// device) and mounted from it through exfat-fuse at `at`, as a stick is
    /// where the kernel has no exFAT driver: its file system's type is
    /// "fuseblk", its device a real disk's.
    static std::unique_ptr<MountedDisk> exfat(const QString& image, const QString& at);
    /// An ext4 image made at `image` with inodes too small for times finer
    /// than a second, mounted at `at` (through a loop device).
    static std::unique_ptr<MountedDisk> wholeSecondExt4(const QString& image, const QString& at);
    /// The folder `folder` seen at `at` through bindfs, with bindfs's and
    /// FUSE's `options` (e.g. "attr_timeout=20", as sshfs keeps a file's
    /// times).
    static std::unique_ptr<MountedDisk> view(const QString& folder, const QString& at,
                                             const QStringList& options = {});

    /// Unmounts it (and lets its loop device go).
    ~MountedDisk();
    MountedDisk(const MountedDisk&) = delete;
    MountedDisk& operator=(const MountedDisk&) = delete;

    bool mounted() const { return m_problem.isEmpty(); }
    /// Why nothing was mounted (no root, no FUSE, no loop device, a tool
    /// missing); empty when it was.
    const QString& problem() const { return m_problem; }
    /// Where it is mounted.
    const QString& path() const { return m_at; }

private:
    explicit MountedDisk(QString at);
    /// Mounts by running `command` (a program and its arguments) after
    /// `steps`, each a command that must succeed first; then waits until a
    /// file system of the type `type` ("fuse" takes "fuse.<server>" too)
    /// shows at the mount point.
    void mount(const QList<QStringList>& steps, const QStringList& command, const QString& type);

    QString m_at;
    QString m_problem;
    QString m_loopDevice;  ///< the loop device set up for it, if any
};

}  // namespace qptest
