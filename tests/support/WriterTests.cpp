/*
 * Sets up where the atomic writer's tests write, and runs work in child processes under a
 * system-call filter. inChildProcess forks and installs the filter in the child through
 * refuseCallsInChild. It then runs the work and turns the wait status into an Ending through
 * endingOf. diskOf builds a Disk from a kind name: a plain folder, the refused calls for it, or a
 * FUSE mount that the Disk owns. WriterTest gives each test a temporary folder, which init empties
 * before every test function.
 */
#include "WriterTests.h"

#include "FileAttributes.h"
#include "TestDisks.h"
#include "TestUsers.h"

#include <QFile>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qptest {

using platform::FolderItem;

void refuseCallsInChild(const QList<RefusedCall>& calls)
{
    const rlimit noCoreFile {0, 0};  // killed on purpose: nothing to look at
    ::setrlimit(RLIMIT_CORE, &noCoreFile);
    // Exit status 77 is the status endingOf reads as NoFilter. _exit ends this forked copy without
    // running the parent's exit handlers.
    if (!refuseCalls(calls))
        ::_exit(77);
}

Ending endingOf(int status)
{
    // A death by SIGSYS counts as Killed. Any other ending, including another signal or another
    // exit status, counts as Finished.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return Ending::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 77 ? Ending::NoFilter : Ending::Finished;
}

Ending inChildProcess(const QList<RefusedCall>& calls, const std::function<void()>& work)
{
    const pid_t child = ::fork();
    // The child runs the work under the filter and exits 0 once it returns, so Finished means the
    // work ran to its end.
    if (child == 0) {
        refuseCallsInChild(calls);
        work();
        ::_exit(0);
    }
    if (child < 0)
        qFatal("cannot run a child process");
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        qFatal("cannot wait for a child process");
    return endingOf(status);
}

const QList<RefusedCall> kKilledAtTheRename {{SYS_rename, kKilled},
                                             {SYS_renameat, kKilled},
                                             {SYS_renameat2, kKilled}};

// O_TMPFILE includes O_DIRECTORY. Masking O_DIRECTORY out leaves bits that an ordinary folder open
// does not carry.
const RefusedCall kNoUnnamedFiles {SYS_openat, EOPNOTSUPP, quint32(O_TMPFILE & ~O_DIRECTORY)};

bool onFileSystem(bool unnamedFiles, const std::function<void()>& work)
{
    if (!unnamedFiles)
        return withRefusedCalls({kNoUnnamedFiles}, work);
    work();
    return true;
}

Disk diskOf(const QString& kind, const QString& folder)
{
    const auto at = [&](const QString& path) { return FolderItem(folder + u'/' + path); };
    if (kind == "unnamed files")
        return {FolderItem(folder), {}, {}};
    if (kind == "named files")
        return {FolderItem(folder), {kNoUnnamedFiles}, {}};
    std::unique_ptr<FuseMount> mount;
    if (kind == "a FAT disk") {
        mount = std::make_unique<FatDisk>(at("fat.img").absolutePath(), at("fat").absolutePath());
    } else if (kind == "an exFAT disk") {
        mount = std::make_unique<ExfatDisk>(at("exfat.img").absolutePath(), at("exfat").absolutePath());
    } else {
        const FolderItem beneath = at("beneath");
        if (!beneath.createFolder())
            qFatal("cannot make %s", qPrintable(beneath.absolutePath()));
        mount = std::make_unique<BindfsView>(beneath.absolutePath(), at("view").absolutePath());
    }
    // The Disk takes over the mount, so the mount lasts as long as the Disk does. Writes go to the
    // mount's path.
    return {FolderItem(mount->path()), {}, std::move(mount)};
}

platform::FolderItem WriterTest::at(const QString& path) const
{
    return platform::FolderItem(m_dir.path() + u'/' + path);
}

platform::FolderItem WriterTest::ordinaryUsersFolder() const
{
    const platform::FolderItem folder = at(QStringLiteral("own"));
    if (!folder.createFolder())
        qFatal("cannot make %s", qPrintable(folder.absolutePath()));
    // This applies only under the superuser. QTemporaryDir makes its folder for its owner alone,
    // so mode 0755 lets the ordinary user reach "own" inside it.
    if (::geteuid() == 0 &&
        (!setMode(platform::FolderItem(m_dir.path()), 0755) ||
         !giveTo(folder, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody)))
        qFatal("cannot give %s to an ordinary user", qPrintable(folder.absolutePath()));
    return folder;
}

void WriterTest::initTestCase()
{
    QVERIFY(runtimeFolders().isValid());
}

void WriterTest::init()
{
    QVERIFY(m_dir.isValid());
    for (const QString& name : namesIn(platform::FolderItem(m_dir.path()))) {
        const platform::FolderItem item = at(name);
        // Symbolic links are removed through QFile::remove, which removes the link itself and not
        // its target.
        QVERIFY(item.isSymLink() ? QFile::remove(item.absolutePath()) : item.remove());
    }
}

}  // namespace qptest
