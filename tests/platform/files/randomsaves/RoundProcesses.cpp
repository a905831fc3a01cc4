/*
 * Runs the child processes of a randomised save round and judges what they see. Copies keep saving
 * the note and may be killed at a chosen system call, readers keep reopening it and count whole
 * saves against anything else, and lock holders keep a lock until the test closes a pipe. runChild
 * forks each child, and waitFor reaps it by a deadline, killing a late one. Children report into
 * memory shared with the test, so what a killed child wrote survives it. wholeWriteOf and
 * partShown judge contents against the sizes table, which is keyed by the writer's letter.
 */
#include "RoundProcesses.h"

#include "SavingCopies.h"
#include "SystemCalls.h"
#include "TestUsers.h"
#include "platform/files/FileWay.h"

#include <QDeadlineTimer>
#include <QHash>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using qptest::contentsOfWrite;
using qptest::RefusedCall;

namespace randomsaves {

QByteArray wholeWriteOf(const QByteArray& contents, const QHash<char, qsizetype>& sizes)
{
    const QByteArray write = qptest::writeOf(contents);
    if (write.isEmpty() || !sizes.contains(write[0]))
        return {};
    // Contents count as whole only when they equal, byte for byte, what contentsOfWrite rebuilds
    // from the letter, the number after it and that letter's size; a cut-short or mixed file fails
    // here.
    if (contents != contentsOfWrite(write[0], write.mid(1).toInt(), sizes.value(write[0])))
        return {};
    return write;
}

QByteArray partShown(const QByteArray& contents, const QHash<char, qsizetype>& sizes)
{
    QByteArray shown =
        QByteArray::number(contents.size()) + " bytes: " + contents.left(16).toPercentEncoding(" ");
    const qsizetype line = contents.indexOf('\n');
    // The header reads "write ", then the letter at index 6 and the number from index 8 up to the
    // newline: in "write A 12\n…", A is at 6 and "12" spans 8 to 9.
    if (contents.startsWith("write ") && line > 7 && sizes.contains(contents[6])) {
        const QByteArray whole =
            contentsOfWrite(contents[6], contents.mid(8, line - 8).toInt(), sizes.value(contents[6]));
        qsizetype at = 0;
        // Stops at the first differing byte, or at the shorter length when one is a prefix of the
        // other.
        while (at < contents.size() && at < whole.size() && contents[at] == whole[at])
            ++at;
        shown += ", " + QByteArray::number(whole.size()) + " bytes whole, differs from byte " +
            QByteArray::number(at);
        // When the contents are a prefix of the whole save, at equals their size and there is
        // nothing to show.
        if (at < contents.size())
            shown += " on: " + contents.mid(at, 8).toPercentEncoding(" ");
    }
    return shown;
}

QList<RefusedCall> killCallsNamed(const QString& name)
{
    QList<long> numbers;
    // An unknown name leaves numbers empty, so no call is refused.
    if (name == "rename")
        numbers = {SYS_rename, SYS_renameat, SYS_renameat2};
    else if (name == "link")
        numbers = {SYS_link, SYS_linkat};
    else if (name == "unlink")
        numbers = {SYS_unlink, SYS_unlinkat};
    else if (name == "fdatasync")
        numbers = {SYS_fdatasync};
    else if (name == "flock")
        numbers = {SYS_flock};
    else if (name == "fchown")
        numbers = {SYS_fchown};
    else if (name == "fchmod")
        numbers = {SYS_fchmod};
    else if (name == "fsetxattr")
        numbers = {SYS_fsetxattr};
    QList<RefusedCall> calls;
    for (const long number : numbers)
        calls << RefusedCall {number, qptest::kKilled};
    return calls;
}

void becomeInChild(uid_t uid)
{
    const rlimit noCoreFile {0, 0};  // killed on purpose: nothing to look at
    ::setrlimit(RLIMIT_CORE, &noCoreFile);
    // A switch that fails exits with 70, distinct from a normal end (0) and from a kill filter
    // that cannot be set up (77).
    if (uid != ::geteuid() && !qptest::becomeUser(uid, groupsOf(uid)))
        ::_exit(70);
}

void saveAsACopy(const CopyPlan& copy, const FolderItem& file, const QHash<char, qsizetype>& sizes,
                 std::pair<FileWay, QByteArray> opened, QDeadlineTimer deadline, SharedLog& log)
{
    qptest::CopySaving how;
    how.copy = copy.letter;
    how.size = copy.size;
    how.deadline = deadline;
    // At the planned save this installs the kill on the named calls. The umask then cycles through
    // the plan: with three umasks, save 4 uses umasks[1].
    how.beforeSave = [&copy](int number) {
        if (copy.kill == CopyPlan::Kill::AtCall && number == copy.killFromSave &&
            !qptest::refuseCalls(killCallsNamed(copy.killCall)))
            ::_exit(77);
        ::umask(copy.umasks[number % copy.umasks.size()]);
    };
    how.wholeWrite = [&sizes](const QByteArray& contents) { return wholeWriteOf(contents, sizes); };
    how.partShown = [&sizes](const QByteArray& contents) { return partShown(contents, sizes); };
    qptest::keepSaving(file, std::move(opened), how, [&log](const QByteArray& line) { log.add(line); });
}

void readOverAndOver(const ReaderPlan& reader, const QString& path, const QHash<char, qsizetype>& sizes,
                     const std::atomic<int>& stop, ReadCounts& counts)
{
    bool seenWhole = false;
    while (!stop.load()) {
        // Opened anew each pass, so a save that replaced the file is seen.
        const FileDescriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
        ++counts.reads;
        if (!fd.valid()) {
            // After one whole save has been seen, a vanished file is counted apart, because it
            // should then always be there.
            if (errno == EACCES)
                ++counts.denied;
            else if (seenWhole)
                ++counts.missingOnceThere;
            else
                ++counts.missing;
            ::usleep(500);
            continue;
        }
        if (reader.flocks)
            ::flock(fd.get(), LOCK_SH);
        // Reads at most 8 << 20 = 8388608 bytes; a failed read counts as empty and so as a part.
        const QByteArray contents = ReadUpTo(fd.get(), qint64(8) << 20).value_or(QByteArray());
        if (!wholeWriteOf(contents, sizes).isEmpty()) {
            ++counts.wholes;
            seenWhole = true;
        } else if (counts.parts++ == 0) {
            const QByteArray shown = partShown(contents, sizes).left(sizeof counts.firstPart - 1);
            std::memcpy(counts.firstPart, shown.constData(), size_t(shown.size()));
        }
        ::usleep(500);
    }
}

pid_t runChild(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        qFatal("cannot run a child process");
    if (child == 0) {
        work();
        ::_exit(0);
    }
    return child;
}

std::pair<int, bool> waitFor(pid_t child, QDeadlineTimer deadline)
{
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return {status, true};
        if (ended < 0)
            qFatal("cannot wait for a child process");
        // A late child is killed and then reaped with a blocking wait, so it is not left behind;
        // false tells it did not end in time.
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return {status, false};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool killedBySignal(int status)
{
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGSYS);
}

pid_t holdLock(const Holder& holder, int ready, const int (&until)[2])
{
    return runChild([&] {
        ::close(until[1]);
        becomeInChild(holder.uid);
        const bool writing = holder.how.startsWith("fcntl write");
        const FileDescriptor fd(::open(encoded(holder.path).constData(), writing ? O_WRONLY : O_RDONLY));
        bool locked = fd.valid();
        if (locked && holder.how.startsWith("flock")) {
            locked = ::flock(fd.get(), holder.how.endsWith("shared") ? LOCK_SH : LOCK_EX) == 0;
        } else if (locked) {
            struct flock lock { };
            lock.l_type = writing ? F_WRLCK : F_RDLCK;
            lock.l_whence = SEEK_SET;
            // Zero l_start and l_len lock the whole file. F_SETLK locks belong to the process and
            // F_OFD_SETLK locks to the open file; neither waits, so a conflict fails at once.
            locked =
                ::fcntl(fd.get(), holder.how.endsWith("(open file)") ? F_OFD_SETLK : F_SETLK, &lock) == 0;
        }
        const char told = locked ? 1 : 0;
        (void)::write(ready, &told, 1);
        char none = 0;
        (void)::read(until[0], &none, 1);
    });
}

}  // namespace randomsaves
