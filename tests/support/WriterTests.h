#pragma once
// Where and how the tests of the atomic writer write: the disks they write
// on, with the system calls the system refuses there (a file system that
// makes no unnamed files, FUSE disks), and child processes in which the
// system refuses calls or kills the process at one, as a write killed at
// that moment is.

#include "Mounts.h"
#include "SystemCalls.h"
#include "platform/files/FolderItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace qptest {

/// How a process that runs `work` ended.
enum class Ending { Killed, Finished, NoFilter };

/// Makes the system refuse `calls` in this child process, and kill it at the
/// first call refused with kKilled; ends it, as NoFilter, where the system
/// takes no such filter.
void refuseCallsInChild(const QList<RefusedCall>& calls);

/// How a child process whose wait status is `status` ended.
Ending endingOf(int status);

/// Runs `work` in a child process in which the system refuses `calls` and
/// which it kills at the first call refused with kKilled.
Ending inChildProcess(const QList<RefusedCall>& calls, const std::function<void()>& work);

/// A write killed right at the rename that would have put the written
/// contents in the file's place.
extern const QList<RefusedCall> kKilledAtTheRename;

/// A file system that makes no unnamed files.
extern const RefusedCall kNoUnnamedFiles;

/// Runs `work` as on a file system that makes unnamed files, or on one that
/// makes none (on a thread on which the system refuses them). False, with
/// nothing run, when the system takes no filter of a thread's system calls.
bool onFileSystem(bool unnamedFiles, const std::function<void()>& work);

/// Where a test's writes go, and what the system refuses them there.
struct Disk {
    platform::FolderItem folder;
    QList<RefusedCall> refused;
    std::unique_ptr<FuseMount> mount;  ///< its problem() says why there is none
};
/// The disk `kind` names, made in the test's folder `folder`: "unnamed
/// files", that folder; "named files", the same on a file system that makes
/// no unnamed files (the system refuses them); "a bindfs view", a folder of
/// the test's seen through bindfs (FUSE, which makes none); "a FAT disk" and
/// "an exFAT disk", images mounted through FUSE.
Disk diskOf(const QString& kind, const QString& folder);

/// What the tests of the writer share: a folder of the test's own, emptied
/// before each test function, in which its files and disks are made.
class WriterTest : public QObject {
    Q_OBJECT

protected:
    /// The item at `path` in the test's folder.
    platform::FolderItem at(const QString& path) const;
    /// The folder "own" in the test's folder, made for writes of an ordinary
    /// user (AsOrdinaryUser): that user's where the test runs as the
    /// superuser, whom no permission stops.
    platform::FolderItem ordinaryUsersFolder() const;
    /// The disk `kind` names (diskOf), made in the test's folder.
    Disk diskOf(const QString& kind) const { return qptest::diskOf(kind, m_dir.path()); }

    QTemporaryDir m_dir;

private slots:
    void initTestCase();
    void init();
};

}  // namespace qptest
