// The atomic writer: written relative to the folder it opened and judged,
// never redirected by a folder swapped meanwhile; a folder is the one a file
// came from by identity or by place; another program's change is found from
// the file's stamp and, where that changed alone or proves nothing, its
// contents; the record of a write is the version it made; owner, group,
// extended attributes and permissions are kept; nothing is left behind, not
// even by a killed write; writes of one file at once each take its place,
// however the system interleaves them; another user's link in a shared
// folder is not followed; and a failure says who refuses.

#include "FileReads.h"
#include "Mounts.h"
#include "SavingCopies.h"
#include "SystemCalls.h"
#include "TestDisks.h"
#include "TestEnvironment.h"
#include "TwoProcesses.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"
#include "platform/files/PrivateLock.h"
#include "platform/files/TemporaryFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using qptest::contentsOf;
using qptest::contentsOfWrite;
using qptest::isOneWriteWhole;
using qptest::kKilled;
using qptest::notifyCalls;
using qptest::refuseCalls;
using qptest::RefusedCall;
using qptest::withRefusedCalls;
using qptest::writtenRecord;

namespace {

using Kind = WriteRefusal::Kind;

/// Renames `from` over `to`, as a program that saves by renaming does.
bool renameOver(const FolderItem& from, const FolderItem& to)
{
    return ::rename(QFile::encodeName(from.absolutePath()).constData(),
                    QFile::encodeName(to.absolutePath()).constData()) == 0;
}

/// The files in a folder, hidden ones included.
QStringList namesIn(const FolderItem& folder)
{
    return QDir(folder.absolutePath())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

/// Rewrites the file in place (the same file, cut short and written again),
/// as a program that saves that way does.
bool rewriteInPlace(const FolderItem& file, const QByteArray& text)
{
    const int fd = ::open(QFile::encodeName(file.absolutePath()).constData(), O_WRONLY | O_TRUNC);
    return fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::close(fd) == 0;
}

struct stat statusOf(const FolderItem& item)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(item.absolutePath()).constData(), &info) != 0)
        qFatal("cannot look at %s", qPrintable(item.absolutePath()));
    return info;
}

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

/// What the file system's clock shows in `folder` now: the time a file
/// written there gets (its status's time), and whether it gives the contents
/// that very time too, finer than a second (a clock for both times).
struct FileClock {
    qint64 statusNs = 0;
    bool oneForBoth = false;
};
std::optional<FileClock> fileClockIn(const FolderItem& folder)
{
    const QByteArray probe = QFile::encodeName(folder.absolutePath() + QStringLiteral("/.clock"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct stat info { };
    const bool seen = fd >= 0 && ::write(fd, "t", 1) == 1 && ::fstat(fd, &info) == 0;
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.constData());
    if (!seen)
        return std::nullopt;
    return FileClock {nanoseconds(info.st_ctim),
                      nanoseconds(info.st_mtim) == nanoseconds(info.st_ctim) && info.st_mtim.tv_nsec != 0};
}

/// Waits until the clock the file system gives files in `folder` their times
/// from has moved on from where it stands now, so that whatever changed
/// there before has an earlier time than anything that changes after. False
/// when it did not move within seconds.
bool waitForTheFileClock(const FolderItem& folder)
{
    const std::optional<FileClock> start = fileClockIn(folder);
    const QDeadlineTimer deadline(10000);
    while (start && !deadline.hasExpired()) {
        const std::optional<FileClock> now = fileClockIn(folder);
        if (now && now->statusNs > start->statusNs)
            return true;
        QThread::msleep(1);
    }
    return false;
}

bool giveTo(const FolderItem& item, uid_t owner, gid_t group)
{
    return ::lchown(QFile::encodeName(item.absolutePath()).constData(), owner, group) == 0;
}

bool setMode(const FolderItem& item, mode_t mode)
{
    return ::chmod(QFile::encodeName(item.absolutePath()).constData(), mode) == 0;
}

/// The folder that holds the runtime folders of the users the tests take the
/// ids of (each user's own, as a session's is), made once per run.
const QTemporaryDir& runtimeFolders()
{
    static const QTemporaryDir folders = [] {
        QTemporaryDir made;
        ::chmod(QFile::encodeName(made.path()).constData(), 0755);
        return made;
    }();
    return folders;
}

/// Gives the user `uid` a runtime folder of its own, where its writes keep
/// their locks, and names it in $XDG_RUNTIME_DIR, as a session does: the
/// superuser's would not do for another user. Called as the superuser.
void useRuntimeFolderOf(uid_t uid)
{
    const QString path = runtimeFolders().path() + QString("/%1").arg(uid);
    const QByteArray encoded = QFile::encodeName(path);
    if ((::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) ||
        ::chown(encoded.constData(), uid, 0) != 0)
        qFatal("cannot make a runtime folder for user %u", uint(uid));
    qputenv("XDG_RUNTIME_DIR", encoded);
}

/// Runs as an ordinary user while it lives, a member of `groups` besides its
/// own, when the tests run as the superuser, whom no permission stops. Its
/// own group, which the files it makes take, is `own` where given, else the
/// superuser's. It has a runtime folder of its own meanwhile.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const QList<gid_t>& groups = {}, std::optional<gid_t> own = {})
    {
        if (::geteuid() != 0)
            return;
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        useRuntimeFolderOf(kNobody);
        m_groups.resize(::getgroups(0, nullptr));
        if (::getgroups(int(m_groups.size()), m_groups.data()) < 0 ||
            ::setgroups(size_t(groups.size()), groups.data()) != 0 || (own && ::setegid(*own) != 0) ||
            ::seteuid(kNobody) != 0)
            qFatal("cannot become an ordinary user");
        m_becameOrdinary = true;
    }
    ~AsOrdinaryUser()
    {
        if (!m_becameOrdinary)
            return;
        if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
            ::setgroups(size_t(m_groups.size()), m_groups.data()) != 0)
            qFatal("cannot become the superuser again");
        qputenv("XDG_RUNTIME_DIR", m_runtime);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    static constexpr uid_t kNobody = 65534;

private:
    bool m_becameOrdinary = false;
    QList<gid_t> m_groups;  ///< the superuser's groups, given back
    QByteArray m_runtime;   ///< the superuser's runtime folder, given back
};

/// How a process that runs `work` ended.
enum class Ending { Killed, Finished, NoFilter };

/// Makes the system refuse `calls` in this child process, and kill it at the
/// first call refused with kKilled; ends it, as NoFilter, where the system
/// takes no such filter.
void refuseCallsInChild(const QList<RefusedCall>& calls)
{
    const rlimit noCoreFile {0, 0};  // killed on purpose: nothing to look at
    ::setrlimit(RLIMIT_CORE, &noCoreFile);
    if (!refuseCalls(calls))
        ::_exit(77);
}

/// How a child process whose wait status is `status` ended.
Ending endingOf(int status)
{
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return Ending::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 77 ? Ending::NoFilter : Ending::Finished;
}

/// Runs `work` in a child process in which the system refuses `calls` and
/// which it kills at the first call refused with kKilled.
Ending inChildProcess(const QList<RefusedCall>& calls, const std::function<void()>& work)
{
    const pid_t child = ::fork();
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

/// What a child process that ran at once with another did, and how it ended.
struct ChildsWork {
    Ending ending = Ending::Finished;
    QByteArray told;  ///< what its work returned
};

/// Runs `work` in two child processes at once (qptest::inTwoProcessesAtOnce),
/// in which the system refuses `calls`. What each told and how it ended, in
/// that order, once both ended.
QList<ChildsWork> inTwoProcessesAtOnce(const QList<RefusedCall>& calls,
                                       const std::function<QByteArray(char)>& work)
{
    QList<ChildsWork> done;
    const QList<qptest::ChildTold> children =
        qptest::inTwoProcessesAtOnce(work, [&] { refuseCallsInChild(calls); });
    for (const qptest::ChildTold& child : children)
        done << ChildsWork {endingOf(child.status), child.told};
    return done;
}

/// A write killed right at the rename that would have put the written
/// contents in the file's place.
const QList<RefusedCall> kKilledAtTheRename {{SYS_rename, kKilled},
                                             {SYS_renameat, kKilled},
                                             {SYS_renameat2, kKilled}};

/// A file system that makes no unnamed files.
const RefusedCall kNoUnnamedFiles {SYS_openat, EOPNOTSUPP, quint32(O_TMPFILE & ~O_DIRECTORY)};

/// The rows of a test on a file system that makes unnamed files and on one
/// that makes none: the column "unnamedFiles".
void addUnnamedFilesRows()
{
    QTest::addColumn<bool>("unnamedFiles");
    QTest::newRow("a file system that makes unnamed files") << true;
    QTest::newRow("a file system that makes none") << false;
}

/// Runs `work` as on a file system that makes unnamed files, or on one that
/// makes none (on a thread on which the system refuses them). False, with
/// nothing run, when the system takes no filter of a thread's system calls.
bool onFileSystem(bool unnamedFiles, const std::function<void()>& work)
{
    if (!unnamedFiles)
        return withRefusedCalls({kNoUnnamedFiles}, work);
    work();
    return true;
}

/// The system calls a write can be stopped at, by name.
QList<long> systemCallsNamed(const QString& name)
{
    if (name == "flock")
        return {SYS_flock};
    if (name == "unlink")
        return {SYS_unlink, SYS_unlinkat};
    if (name == "rename")
        return {SYS_rename, SYS_renameat, SYS_renameat2};
    if (name == "link")
        return {SYS_link, SYS_linkat};
    if (name == "fchown")  // a file given its owner and group
        return {SYS_fchown};
    if (name == "fdatasync")  // the temporary file's sync, once its contents are written
        return {SYS_fdatasync};
    if (name == "pause")  // a wait, as for another write's turn over the file
        return {SYS_nanosleep, SYS_clock_nanosleep};
    qFatal("no system call called %s", qPrintable(name));
}

/// A write of `data` to `file` on a thread of its own, which the system
/// stops at the system calls `stops` names, in turn (each at its next call
/// after the stop before), until the test lets it go on: as a write set
/// aside there by the system while other writes run. The system refuses
/// `refused` on that thread as well. It stops at a call before the system
/// carries it out: seccomp hands the call to the test (a listener of user
/// notifications), which lets it go on.
class StoppedWrite {
public:
    /// A write judged against `record` where one is given (as a note's save
    /// is), else written wherever the file's path leads.
    StoppedWrite(FolderItem file, QByteArray data, const QStringList& stops, QList<RefusedCall> refused,
                 std::optional<FileWay> record = {})
        : m_file(std::move(file)),
          m_data(std::move(data)),
          m_stops(stops),
          m_refused(std::move(refused)),
          m_record(std::move(record))
    {
        for (const QString& stop : stops)
            m_numbers += systemCallsNamed(stop);
    }
    ~StoppedWrite()
    {
        // A write still stopped (the test failed on the way) is let go: its
        // calls fail once no listener waits for them.
        m_listener.reset();
        if (m_thread.joinable())
            m_thread.join();
        if (m_user)
            qputenv("XDG_RUNTIME_DIR", m_runtime);
    }

    /// Writes as the user `uid`, a member of `groups` (the first its own),
    /// with a runtime folder of its own: the thread of the write alone takes
    /// those ids, and the test's keeps its own. Before the write starts.
    void asUser(uid_t uid, const QList<gid_t>& groups)
    {
        m_user = std::make_pair(uid, groups);
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        useRuntimeFolderOf(uid);
    }
    StoppedWrite(const StoppedWrite&) = delete;
    StoppedWrite& operator=(const StoppedWrite&) = delete;

    /// Lets the write go on (starts it, the first time) until it stops at
    /// its next stop, or ends: true when it stopped.
    bool goOn()
    {
        if (m_ended)
            return false;
        if (!m_thread.joinable())
            start();
        else if (m_stopped)
            letGoOn(*std::exchange(m_stopped, std::nullopt));
        for (;;) {
            pollfd watched[] {{m_end.get(), POLLIN, 0}, {m_listener.get(), POLLIN, 0}};
            if (::poll(watched, m_listener.valid() ? 2 : 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                qFatal("cannot wait for a stopped write");
            }
            if (m_listener.valid() && (watched[1].revents & POLLIN)) {
                seccomp_notif call {};
                if (::ioctl(m_listener.get(), SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
                    continue;  // the call was given up meanwhile
                if (m_next < m_stops.size() && systemCallsNamed(m_stops[m_next]).contains(call.data.nr)) {
                    ++m_next;
                    m_stopped = call.id;
                    return true;
                }
                letGoOn(call.id);
                continue;
            }
            if (watched[0].revents & POLLIN) {
                m_thread.join();
                m_ended = true;
                return false;
            }
        }
    }

    /// Whether the system takes the filters the write needs; known once it
    /// has started.
    bool filtered() const { return m_filtered; }
    /// Why the write failed, once it has ended; nothing when written.
    std::optional<QString> failure() const
    {
        return m_refusal ? std::optional<QString>(m_refusal->reason) : std::nullopt;
    }
    /// Why the write did not take place, once it has ended.
    const std::optional<WriteRefusal>& refusal() const { return m_refusal; }

private:
    void start()
    {
        m_end.reset(::eventfd(0, EFD_CLOEXEC));
        std::promise<FileDescriptor> listener;
        std::future<FileDescriptor> listened = listener.get_future();
        m_thread = std::thread([this, listener = std::move(listener)]() mutable {
            // The system calls themselves, which change the ids of the
            // calling thread alone (the C library's change every thread's).
            if (m_user) {
                const auto& [uid, groups] = *m_user;
                if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0 ||
                    ::syscall(SYS_setresgid, groups.first(), groups.first(), groups.first()) != 0 ||
                    ::syscall(SYS_setresuid, uid, uid, uid) != 0)
                    qFatal("cannot take the ids of user %u", uint(uid));
            }
            bool filtered = refuseCalls(m_refused);
            FileDescriptor notified;
            if (filtered && !m_numbers.isEmpty()) {
                notified = notifyCalls(m_numbers);
                filtered = notified.valid();
            }
            m_filtered = filtered;
            listener.set_value(std::move(notified));
            if (filtered) {
                AtomicFileWriter writer(m_file, m_record);
                m_refusal = writer.refusal() ? writer.refusal() : writer.write(m_data);
            }
            const quint64 ended = 1;
            (void)::write(m_end.get(), &ended, sizeof ended);
        });
        m_listener = listened.get();
    }

    void letGoOn(quint64 call)
    {
        seccomp_notif_resp answer {};
        answer.id = call;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(m_listener.get(), SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }

    FolderItem m_file;
    QByteArray m_data;
    QStringList m_stops;
    QList<RefusedCall> m_refused;
    QList<long> m_numbers;  ///< the system calls of every stop
    qsizetype m_next = 0;   ///< the stop the write stops at next
    std::thread m_thread;
    FileDescriptor m_listener;
    FileDescriptor m_end;              ///< told when the write has ended
    std::optional<quint64> m_stopped;  ///< the call the write is stopped at
    bool m_ended = false;
    std::atomic<bool> m_filtered = false;
    std::optional<FileWay> m_record;
    std::optional<WriteRefusal> m_refusal;
    std::optional<std::pair<uid_t, QList<gid_t>>> m_user;  ///< whose ids the write takes
    QByteArray m_runtime;                                  ///< the test's runtime folder, given back
};

/// What a process that writes one file over and over did, told to the test
/// as a line of text.
struct WriterCounts {
    int writes = 0;
    int failures = 0;
    int parts = 0;    ///< reads of the file that found a part of a write's contents
    int missing = 0;  ///< reads that found no file
    QString failure;  ///< why the last write that failed did

    QByteArray toText() const
    {
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(writes)
            .arg(failures)
            .arg(parts)
            .arg(missing)
            .arg(failure)
            .toUtf8();
    }
    static std::optional<WriterCounts> fromText(const QByteArray& text)
    {
        const QStringList words = QString::fromUtf8(text).split(u' ');
        if (words.size() < 5)
            return std::nullopt;
        return WriterCounts {words[0].toInt(), words[1].toInt(), words[2].toInt(), words[3].toInt(),
                             words.mid(4).join(u' ')};
    }
};

/// Whether `name` is a temporary name of a write of "f.qpxml".
bool isTemporaryNameOfF(const QString& name)
{
    return QRegularExpression(QStringLiteral("^\\.f\\.qpxml\\.quillpads-[A-Za-z0-9]{6}$"))
        .match(name)
        .hasMatch();
}

std::optional<QByteArray> attributeOf(const FolderItem& item, const char* name)
{
    const QByteArray path = QFile::encodeName(item.absolutePath());
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t size = ::getxattr(path.constData(), name, value.data(), size_t(value.size()));
    if (size < 0)
        return std::nullopt;
    value.truncate(size);
    return value;
}

/// Sets an extended attribute; errno tells why not.
bool setAttribute(const FolderItem& item, const char* name, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(item.absolutePath()).constData(), name, value.constData(),
                      size_t(value.size()), 0) == 0;
}

/// An access-control list as the system keeps it in an extended attribute:
/// its entries (kind, permissions, user or group), in the system's order.
QByteArray accessList(std::initializer_list<std::array<quint32, 3>> entries)
{
    QByteArray bytes;
    const auto put = [&](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(quint32(2));  // the version of the format
    for (const auto& [kind, permissions, id] : entries) {
        put(quint16(kind));
        put(quint16(permissions));
        put(id);
    }
    return bytes;
}
enum AccessListKind : quint32 {
    kOwner = 1,
    kUser = 2,
    kOwningGroup = 4,
    kGroup = 8,
    kMask = 0x10,
    kOthers = 0x20,
};
constexpr quint32 kNoId = 0xffffffff;

/// The groups of the user `account`, its own first.
QList<gid_t> groupsOf(const passwd& account)
{
    QList<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0)
        qFatal("the user %s is in too many groups", account.pw_name);
    groups.resize(count);
    groups.removeAll(account.pw_gid);
    groups.prepend(account.pw_gid);
    return groups;
}

/// The group `gid` by name, in quotes, as a message names it; by number
/// where the system has no such group.
QString groupName(gid_t gid)
{
    const group* const entry = ::getgrgid(gid);
    return entry ? QString("\"%1\"").arg(QString::fromLocal8Bit(entry->gr_name))
                 : QString("number %1").arg(gid);
}

/// Takes the ids of the user `uid`, a member of `groups` (the first its
/// own; none: a group of the user's number), for good, and with them none
/// of the superuser's privileges: in a child process of a test run as the
/// superuser. False where the system refuses.
bool becomeUser(uid_t uid, const QList<gid_t>& groups)
{
    useRuntimeFolderOf(uid);
    const gid_t own = groups.isEmpty() ? gid_t(uid) : groups.first();
    return ::setgroups(size_t(groups.size()), groups.data()) == 0 && ::setresgid(own, own, own) == 0 &&
        ::setresuid(uid, uid, uid) == 0;
}

/// What the user `uid`, a member of `groups` (the first its own), may do
/// with the file `item`, as the system judges it for that user: the bits of
/// R_OK, W_OK and X_OK it may have. Judged in a child process that takes the
/// user's ids (and so none of the superuser's privileges), on the file itself:
/// the folders on the way, which the user may not pass, are not judged.
int accessOf(const FolderItem& item, uid_t uid, const QList<gid_t>& groups)
{
    const int fd = ::open(QFile::encodeName(item.absolutePath()).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        qFatal("cannot open %s", qPrintable(item.absolutePath()));
    const pid_t child = ::fork();
    if (child == 0) {
        if (!becomeUser(uid, groups))
            ::_exit(255);
        int may = 0;
        for (const int how : {R_OK, W_OK, X_OK})
            if (::faccessat(fd, "", how, AT_EMPTY_PATH) == 0)
                may |= how;
        ::_exit(may);
    }
    ::close(fd);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        qFatal("cannot judge the access of user %u", uint(uid));
    return WEXITSTATUS(status);
}

}  // namespace

class TestAtomicFileWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FolderItem at(const QString& path) const { return FolderItem(m_dir.path() + u'/' + path); }

    /// Where a test's writes go, and what the system refuses them there.
    struct Disk {
        FolderItem folder;
        QList<RefusedCall> refused;
        std::unique_ptr<qptest::FuseMount> mount;  ///< its problem() says why there is none
    };
    /// The disk `kind` names: "unnamed files", the test's folder; "named
    /// files", the same on a file system that makes no unnamed files (the
    /// system refuses them); "a bindfs view", a folder of the test's seen
    /// through bindfs (FUSE, which makes none); "a FAT disk" and "an exFAT
    /// disk", images mounted through FUSE.
    Disk diskOf(const QString& kind) const
    {
        if (kind == "unnamed files")
            return {FolderItem(m_dir.path()), {}, {}};
        if (kind == "named files")
            return {FolderItem(m_dir.path()), {kNoUnnamedFiles}, {}};
        std::unique_ptr<qptest::FuseMount> mount;
        if (kind == "a FAT disk") {
            mount = std::make_unique<qptest::FatDisk>(at("fat.img").absolutePath(), at("fat").absolutePath());
        } else if (kind == "an exFAT disk") {
            mount = std::make_unique<qptest::ExfatDisk>(at("exfat.img").absolutePath(),
                                                        at("exfat").absolutePath());
        } else {
            const FolderItem beneath = at("beneath");
            if (!beneath.createFolder())
                qFatal("cannot make %s", qPrintable(beneath.absolutePath()));
            mount = std::make_unique<qptest::BindfsView>(beneath.absolutePath(), at("view").absolutePath());
        }
        return {FolderItem(mount->path()), {}, std::move(mount)};
    }

private slots:
    void initTestCase() { QVERIFY(runtimeFolders().isValid()); }
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString& name : namesIn(FolderItem(m_dir.path()))) {
            const FolderItem item = at(name);
            QVERIFY(item.isSymLink() ? QFile::remove(item.absolutePath()) : item.remove());
        }
    }

    // Whether a folder is the one a file came from, over what the record
    // holds and what is found: the same folder by identity (device and
    // inode) or by place (canonical path) is the same folder; only another
    // place and another folder, or nothing, is not, and at the same place
    // only a folder of the old folder's owner or of the file's owner is.
    void aFolderIsTheSameByIdentityOrPlace_data()
    {
        QTest::addColumn<QString>("now");  // how the folder found differs from the one recorded
        QTest::addColumn<bool>("same");
        QTest::newRow("unchanged") << "" << true;
        QTest::newRow("another device, same place (a disk mounted again)") << "device" << true;
        QTest::newRow("another inode, same place (made again under its name)") << "inode" << true;
        QTest::newRow("same folder at another place (moved, a link left)") << "place" << true;
        QTest::newRow("another place and another folder") << "device place" << false;
        QTest::newRow("another folder of another owner at the same place") << "inode owner" << false;
        QTest::newRow("the same folder, given to another owner") << "owner" << true;
        QTest::newRow("another folder of the file's owner at the same place (a shared folder made again)")
            << "inode fileowner" << true;
        QTest::newRow("another folder of the file's owner at another place")
            << "device place fileowner" << false;
        QTest::newRow("gone") << "missing" << false;
        QTest::newRow("not looked at") << "unseen" << false;
    }
    void aFolderIsTheSameByIdentityOrPlace()
    {
        QFETCH(QString, now);
        QFETCH(bool, same);
        FolderOnTheWay then;
        then.path = QStringLiteral("/home/me/notes");
        then.state = FolderOnTheWay::State::Seen;
        then.leadsTo = then.path;
        then.device = 2049;
        then.inode = 131;
        then.owner = 1000;
        FolderOnTheWay found = then;
        if (now.contains("device"))
            found.device = 2050;
        if (now.contains("inode"))
            found.inode = 132;
        if (now.contains("place"))
            found.leadsTo = QStringLiteral("/home/me/elsewhere");
        constexpr quint32 kFileOwner = 1001;
        if (now.split(u' ').contains("owner"))
            found.owner = then.owner + 2;
        if (now.contains("fileowner"))
            found.owner = kFileOwner;
        if (now == "missing")
            found.state = FolderOnTheWay::State::Missing;
        if (now == "unseen")
            found.state = FolderOnTheWay::State::Unseen;
        QCOMPARE(found.sameFolderAs(then, kFileOwner), same);
    }

    // A write judged against the record of the file as last written: what
    // happens to the folder on the way in between, and whether the write goes
    // ahead (into the folder the file came from) or is refused (with the
    // folder that changed named for the message). A file reached through its
    // own symbolic link is judged by the folder the link leads into, as a
    // folder is judged; a shared folder of another user made again by the
    // file's owner is the file's folder.
    void aWriteGoesOnlyIntoTheFolderTheFileCameFrom_data()
    {
        QTest::addColumn<bool>("throughLink");  // the file is written through a link in another folder
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("refused");    // -1: written
        QTest::addColumn<QString>("named");  // the folder the refusal names
        QTest::newRow("unchanged") << false << "" << -1 << "";
        QTest::newRow("moved, a link to it left in its place") << false << "moved-linked" << -1 << "";
        QTest::newRow("made again, the file moved back into it") << false << "remade-moved-back" << -1 << "";
        QTest::newRow("made again, empty") << false << "remade-empty" << -1 << "";
        QTest::newRow("swapped for a link to another folder")
            << false << "linked-elsewhere" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("a folder higher up swapped for a link")
            << false << "higher-linked" << int(Kind::FolderChanged) << "home";
        QTest::newRow("moved away") << false << "gone" << int(Kind::FolderGone) << "notes";
        QTest::newRow("made again by another user")
            << false << "remade-by-another" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("a shared folder of another user, made again by the file's owner")
            << false << "shared remade" << -1 << "";
        QTest::newRow("a shared folder of another user, made again by a third user")
            << false << "shared remade-by-another" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("the file replaced by a link")
            << false << "file-linked" << int(Kind::FileBecameLink) << "";
        QTest::newRow("through a link, unchanged") << true << "" << -1 << "";
        QTest::newRow("through a link, its target's folder moved, a link to it left in its place")
            << true << "moved-linked" << -1 << "";
        QTest::newRow("through a link, its target's folder made again, the file moved back into it")
            << true << "remade-moved-back" << -1 << "";
        QTest::newRow("through a link, its target's folder swapped for a link to another folder")
            << true << "linked-elsewhere" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("through a link, its target's folder moved away")
            << true << "gone" << int(Kind::FolderGone) << "notes";
        QTest::newRow("through a link, pointed at the same name in another folder")
            << true << "repointed" << int(Kind::FileBecameLink) << "";
    }
    void aWriteGoesOnlyIntoTheFolderTheFileCameFrom()
    {
        QFETCH(bool, throughLink);
        QFETCH(QString, change);
        QFETCH(int, refused);
        QFETCH(QString, named);
        const FolderItem notes = at("home/notes");
        const FolderItem target = notes.child("f.qpxml");
        const FolderItem other = at("other/f.qpxml");
        const FolderItem link = at("link.qpxml");
        const FolderItem file = throughLink ? link : target;
        QVERIFY(notes.createFolder() && at("other").createFolder());
        QVERIFY(!other.writeAllAtomically("another folder's file"));
        const auto linkTo = [](const FolderItem& to, const FolderItem& from) {
            return QFile::link(to.absolutePath(), from.absolutePath());
        };
        if (throughLink)
            QVERIFY(linkTo(target, link));
        const bool shared = change.startsWith("shared ");
        if (shared) {
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a folder to another user");
            QVERIFY(giveTo(notes, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody) && setMode(notes, 0777));
            change = change.mid(7);
        }
        const FileWay record = writtenRecord(file, "mine");
        const FolderItem aside = at("home/notes-aside");

        if (change == "moved-linked")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && linkTo(aside, notes));
        if (change == "remade-moved-back")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && notes.createFolder() &&
                    QFile::rename(aside.child("f.qpxml").absolutePath(), target.absolutePath()));
        if (change == "remade-empty")
            QVERIFY(notes.remove() && notes.createFolder());
        if (change == "remade")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && notes.createFolder());
        if (change == "linked-elsewhere")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && linkTo(at("other"), notes));
        if (change == "higher-linked") {
            QVERIFY(at("elsewhere/notes").createFolder() &&
                    QFile::rename(at("home").absolutePath(), at("home-aside").absolutePath()));
            QVERIFY(linkTo(at("elsewhere"), at("home")));
        }
        if (change == "gone")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()));
        if (change == "remade-by-another") {
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a folder to another user");
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && notes.createFolder());
            // Neither the old folder's owner nor the file's.
            const uid_t another = shared ? 4242 : AsOrdinaryUser::kNobody;
            QVERIFY(giveTo(notes, another, another));
        }
        if (change == "file-linked")
            QVERIFY(QFile::remove(target.absolutePath()) && linkTo(other, target));
        if (change == "repointed")
            QVERIFY(QFile::remove(link.absolutePath()) && linkTo(other, link));

        AtomicFileWriter writer(file, record);
        const std::optional<WriteRefusal> refusal = writer.write("new");
        QCOMPARE(contentsOf(other), QByteArray("another folder's file"));
        if (refused < 0) {
            QVERIFY2(!refusal, qPrintable(refusal ? refusal->reason : QString()));
            QCOMPARE(contentsOf(file), QByteArray("new"));
            QCOMPARE(contentsOf(target), QByteArray("new"));
            if (change == "moved-linked")
                QCOMPARE(contentsOf(aside.child("f.qpxml")), QByteArray("new"));
            QCOMPARE(link.isSymLink(), throughLink);
            // The next write compares with this one, with no refusal.
            QVERIFY(!AtomicFileWriter(file, writer.written()).write("newer"));
            QCOMPARE(contentsOf(file), QByteArray("newer"));
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(int(refusal->kind), refused);
        if (change == "remade-by-another")
            QCOMPARE(refusal->change->kind, WayChange::Kind::OtherOwner);
        if (change == "linked-elsewhere")
            QCOMPARE(refusal->change->kind, WayChange::Kind::BecameLink);
        if (change == "repointed")
            QCOMPARE(refusal->linkTarget, other.absolutePath());
        if (!named.isEmpty()) {
            QVERIFY(refusal->change);
            QCOMPARE(refusal->change->then.path,
                     at("home/notes").absolutePath().section(u'/', 0, named == "home" ? -2 : -1));
        }
        if (aside.exists())
            QCOMPARE(contentsOf(aside.child("f.qpxml")), QByteArray("mine"));
        QCOMPARE(namesIn(at("other")), QStringList {"f.qpxml"});
    }

    // Another program's change since the record is found, and what only looks
    // like one (the same contents under another stamp) is not. A stamp taken
    // right after the file changed proves nothing: a file system whose clock
    // moves in steps can leave a change made within the same step with the
    // very stamp of the record.
    void anotherProgramsChangeIsFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a new file renamed over it") << "renamed-over" << true;
        QTest::newRow("rewritten in place, same size") << "in-place" << true;
        QTest::newRow("rewritten in place, longer") << "in-place-longer" << true;
        QTest::newRow("rewritten in place, the same size and stamp (within one step of the clock)")
            << "in-place-same-stamp" << true;
        QTest::newRow("the same contents renamed over it") << "same-renamed-over" << false;
        QTest::newRow("touched") << "touched" << false;
        QTest::newRow("its disk mounted again (other device and inode)") << "remounted" << false;
        QTest::newRow("removed (written anew)") << "removed" << false;
    }
    void anotherProgramsChangeIsFound()
    {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        const FolderItem file = at("f.qpxml");
        FileWay record = writtenRecord(file, "mine");
        const QByteArray path = QFile::encodeName(file.absolutePath());
        if (change == "renamed-over")
            QVERIFY(!at("tmp").writeAllAtomically("your") && renameOver(at("tmp"), file));
        if (change == "same-renamed-over")
            QVERIFY(!at("tmp").writeAllAtomically("mine") && renameOver(at("tmp"), file));
        if (change == "in-place" || change == "in-place-same-stamp")
            QVERIFY(rewriteInPlace(file, "your"));
        if (change == "in-place-longer")
            QVERIFY(rewriteInPlace(file, "yours"));
        if (change == "in-place-same-stamp") {
            // The record as a clock too coarse to tell the two writes apart
            // leaves it: the stamp of the change, taken as soon after it.
            const FileVersion now = FileVersion::of(statusOf(file));
            FileVersion version = *record.version();
            version.device = now.device;
            version.inode = now.inode;
            version.size = now.size;
            version.modifiedNs = now.modifiedNs;
            version.changedNs = now.changedNs;
            QVERIFY(version.racy());
            record.setVersion(version);
        }
        if (change == "touched") {
            const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        if (change == "remounted") {
            FileVersion version = *record.version();
            version.device += 1;
            version.inode += 1;
            record.setVersion(version);
        }
        if (change == "removed")
            QVERIFY(file.remove());
        const QByteArray before = file.exists() ? contentsOf(file) : QByteArray();

        AtomicFileWriter writer(file, record);
        const std::optional<WriteRefusal> refusal = writer.write("new");
        QCOMPARE(refusal.has_value(), changed);
        if (changed) {
            QCOMPARE(refusal->kind, Kind::FileChanged);
            QVERIFY(refusal->found);
            QCOMPARE(contentsOf(file), before);
            // Agreed to replace what is there now, the write goes ahead.
            record.setVersion(refusal->found);
            QVERIFY(!AtomicFileWriter(file, record).write("new"));
        }
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // The record of a write is the version the write made, looked at as it
    // stands in the file's place right after the rename: another program
    // that changes the file right after (in place: the very file written)
    // makes another version, which the next write finds.
    void theRecordIsTheVersionTheWriteMade_data()
    {
        QTest::addColumn<QString>("after");  // what another program does right after the write
        QTest::newRow("nothing") << "";
        QTest::newRow("rewrites it in place, the same size") << "your";
        QTest::newRow("rewrites it in place, longer") << "yours";
        // The status's time is then later than the contents': a stamp that
        // would tell by itself, were it taken for the write's own.
        QTest::newRow("rewrites it in place and sets its time back") << "your, set back";
    }
    void theRecordIsTheVersionTheWriteMade()
    {
        QFETCH(QString, after);
        const bool setBack = after.endsWith(QLatin1String(", set back"));
        if (setBack)
            after.chop(int(qstrlen(", set back")));
        const FolderItem file = at("f.qpxml");
        AtomicFileWriter writer(file, writtenRecord(file, "old"));
        // Another program, in the moment between the rename and the
        // writer's look at the file in its place.
        const auto theirs = [&] {
            if (after.isEmpty())
                return;
            QVERIFY(rewriteInPlace(file, after.toUtf8()));
            if (setBack) {
                const QByteArray path = QFile::encodeName(file.absolutePath());
                const timespec times[2] {{0, UTIME_OMIT}, {statusOf(file).st_mtim.tv_sec - 60, 0}};
                QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            }
        };
        QVERIFY(!writer.write("mine", {}, theirs));
        const FileWay written = writer.written();
        QVERIFY(written.version());
        QCOMPARE(written.version()->size, qint64(4));
        QCOMPARE(written.version()->digest, FileVersion::digestOf("mine"));
        QCOMPARE(written.version()->owner, quint32(::geteuid()));
        QVERIFY(written.version()->racy());  // the stamp of a write just made proves nothing

        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, written).write("next");
        if (after.isEmpty()) {
            QVERIFY(!refusal);
            QCOMPARE(contentsOf(file), QByteArray("next"));
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(refusal->kind, Kind::FileChanged);
        QCOMPARE(contentsOf(file), after.toUtf8());
    }

    // A write reads the file only where its stamp cannot tell whether the
    // file still holds what the record says. The record of a write is the
    // file as it stands in its place after the rename; once the file
    // system's clock has moved on between the writing of the contents and
    // that rename (as it does while a file of any size is synced), a change
    // of the contents made after it leaves a later modification time, and
    // the same stamp tells that nothing changed: the next write reads
    // nothing. A stamp that changed is settled by the contents, also where
    // the contents' time was set back (the status's time cannot be).
    void aWriteReadsTheFileOnlyWhereItsStampCannotTell_data()
    {
        QTest::addColumn<QString>("meanwhile");  // what another program does between the writes
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false << false;
        QTest::newRow("touched") << "touched" << true << false;
        QTest::newRow("rewritten in place, the same size") << "in-place" << true << true;
        QTest::newRow("rewritten in place, the same size, its time set back")
            << "in-place-time-set-back" << true << true;
    }
    void aWriteReadsTheFileOnlyWhereItsStampCannotTell()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, reads);
        QFETCH(bool, changed);
        const FolderItem folder(m_dir.path());
        const FolderItem file = at("f.qpxml");
        const std::optional<FileClock> clock = fileClockIn(folder);
        QVERIFY(clock);
        if (!clock->oneForBoth)
            QSKIP("The file system here does not give a file's contents and status their times from one "
                  "clock: its stamps never tell by themselves.");
        AtomicFileWriter writer(file);
        bool clockMoved = false;
        QVERIFY(!writer.write("mine", [&] { clockMoved = waitForTheFileClock(folder); }));
        QVERIFY(clockMoved);
        const FileWay record = writer.written();
        QVERIFY(record.version() && record.version()->tellsChanges());

        const QByteArray path = QFile::encodeName(file.absolutePath());
        const timespec written = statusOf(file).st_mtim;
        if (meanwhile == "touched") {
            const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        if (meanwhile == "in-place")
            QVERIFY(rewriteInPlace(file, "your"));
        if (meanwhile == "in-place-time-set-back") {
            QVERIFY(waitForTheFileClock(folder));
            QVERIFY(rewriteInPlace(file, "your"));
            const timespec times[2] = {{0, UTIME_OMIT}, written};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            QCOMPARE(nanoseconds(statusOf(file).st_mtim), nanoseconds(written));
        }
        const QByteArray before = contentsOf(file);

        qptest::FileReads fileReads(file);
        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
        QCOMPARE(fileReads.count() > 0, reads);
        QCOMPARE(refusal.has_value(), changed);
        QCOMPARE(contentsOf(file), changed ? before : QByteArray("next"));
    }

    // Whether a stamp tells by itself that the contents have not changed
    // since it was taken: where it was taken well after their last change,
    // or where the file's status changed after its contents on a file system
    // that gives both their times from one clock (the clock had moved on
    // from the contents' time). Not where both changed at one time, nor where
    // the contents' time is the later one (set ahead), nor where the two
    // times may come from clocks of different steps.
    void aStampTellsChangesWhere_data()
    {
        QTest::addColumn<qint64>("contentsAgoMs");  // the contents' last change, before the stamp
        QTest::addColumn<qint64>("statusAgoMs");    // the status's last change, before the stamp
        QTest::addColumn<bool>("oneClock");
        QTest::addColumn<bool>("tells");
        QTest::newRow("taken well after both changed") << qint64(10000) << qint64(10000) << false << true;
        QTest::newRow("taken right after both changed at once") << qint64(1) << qint64(1) << true << false;
        QTest::newRow("the status changed after the contents, one clock")
            << qint64(5) << qint64(1) << true << true;
        QTest::newRow("the status changed after the contents, clocks not known to be one")
            << qint64(5) << qint64(1) << false << false;
        QTest::newRow("the contents' time later than the status's")
            << qint64(1) << qint64(5) << true << false;
    }
    void aStampTellsChangesWhere()
    {
        QFETCH(qint64, contentsAgoMs);
        QFETCH(qint64, statusAgoMs);
        QFETCH(bool, oneClock);
        QFETCH(bool, tells);
        FileVersion version;
        version.takenNs = qint64(1700000000) * 1000000000;
        version.modifiedNs = version.takenNs - contentsAgoMs * 1000000;
        version.changedNs = version.takenNs - statusAgoMs * 1000000;
        version.oneClock = oneClock;
        QCOMPARE(version.tellsChanges(), tells);
    }

    // A FUSE disk's times come from a cache (sshfs keeps them 20 seconds):
    // another program's change made beneath it (on the server, in the folder
    // a view shows) right after a write leaves the stamp seen through it as
    // it was. There the contents tell, every time; a change made through the
    // view is found as well.
    void aChangeBeneathAFuseDiskIsFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("rewritten in place beneath, the same size, at once") << "beneath" << true;
        QTest::newRow("rewritten in place beneath, the same size, its time put back")
            << "beneath, time put back" << true;
        QTest::newRow("rewritten in place beneath, longer, its time put back")
            << "beneath longer, time put back" << true;
        QTest::newRow("rewritten in place beneath, 0.3 seconds later") << "beneath later" << true;
        QTest::newRow("rewritten in place through the view") << "through the view" << true;
    }
    void aChangeBeneathAFuseDiskIsFound()
    {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        const FolderItem beneath = at("beneath");
        QVERIFY(beneath.createFolder());
        const auto view = std::make_unique<qptest::BindfsView>(
            beneath.absolutePath(), at("view").absolutePath(),
            QStringList {QStringLiteral("attr_timeout=20"), QStringLiteral("entry_timeout=20")});
        if (!view->mounted())
            QSKIP(qPrintable(view->problem()));
        const FolderItem file = FolderItem(view->path()).child("f.qpxml");
        const FolderItem fileBeneath = beneath.child("f.qpxml");
        QVERIFY(!AtomicFileWriter(file).write("old"));
        const FileWay record = writtenRecord(file, "mine");
        if (change == "beneath later")
            QThread::msleep(300);  // what the other program does, a moment after the save
        if (change.startsWith("beneath"))
            QVERIFY(rewriteInPlace(fileBeneath, change.startsWith("beneath longer") ? "yours" : "your"));
        if (change.endsWith("time put back")) {
            const timespec times[2] = {{0, UTIME_OMIT}, statusOf(file).st_mtim};
            QCOMPARE(
                ::utimensat(AT_FDCWD, QFile::encodeName(fileBeneath.absolutePath()).constData(), times, 0),
                0);
        }
        if (change == "through the view")
            QVERIFY(rewriteInPlace(file, "your"));
        const QByteArray before = contentsOf(fileBeneath);

        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
        QCOMPARE(refusal.has_value(), changed);
        if (changed) {
            QCOMPARE(refusal->kind, Kind::FileChanged);
            QCOMPARE(contentsOf(fileBeneath), before);
        } else {
            QCOMPARE(contentsOf(fileBeneath), QByteArray("next"));
        }
    }

    // On a disk that keeps whole seconds (ext4 with small inodes, HFS+), a
    // write leaves the very same time on the contents and the status, yet
    // the two times do not tell the order of what happens within one second:
    // a file renamed into place in a later second than its contents were
    // written has the later status time, and another program that rewrites
    // the file within that second and puts its time back leaves the very
    // stamp the write left. A stamp there never tells by itself; the
    // contents do.
    void aStampOfWholeSecondsNeverTellsByItself()
    {
        const auto disk = std::make_unique<qptest::WholeSecondDisk>(at("seconds.img").absolutePath(),
                                                                    at("seconds").absolutePath());
        if (!disk->mounted())
            QSKIP(qPrintable(disk->problem()));
        const FolderItem folder(disk->path());
        const FolderItem file = folder.child("f.qpxml");
        const QByteArray path = QFile::encodeName(file.absolutePath());
        // The other program's change must fall in the second of the rename:
        // where the clock turned meanwhile, the write and the change are
        // made again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            AtomicFileWriter writer(file);
            bool clockMoved = false;
            QVERIFY(!writer.write("mine", [&] { clockMoved = waitForTheFileClock(folder); }));
            QVERIFY(clockMoved);
            const FileWay record = writer.written();
            QVERIFY(record.version());
            QCOMPARE(record.version()->modifiedNs % 1000000000, 0);
            QVERIFY(record.version()->changedNs > record.version()->modifiedNs);

            QVERIFY(rewriteInPlace(file, "your"));
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {time_t(record.version()->modifiedNs / 1000000000), 0}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            if (nanoseconds(statusOf(file).st_ctim) != record.version()->changedNs)
                continue;
            QVERIFY(FileVersion::of(statusOf(file)).sameStamp(*record.version()));

            const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
            QVERIFY(refusal);
            QCOMPARE(refusal->kind, Kind::FileChanged);
            QCOMPARE(contentsOf(file), QByteArray("your"));
            return;
        }
        QFAIL("the change never fell in the second of the rename");
    }

    // The disks whose stamps the writer trusts by themselves: ext4, XFS,
    // Btrfs, tmpfs and overlayfs. There every change another program makes
    // through the kernel right after a save, even one that puts the file's
    // times back, leaves the file another stamp, so that the next write finds
    // it; and a file that nothing changed is judged by its stamp, unread. On
    // ramfs a rewrite within the clock's step of the save that puts the time
    // back leaves the very stamp the save left: there the contents tell.
    void aStampIsTrustedOnlyWhereEveryChangeLeavesAnother_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("change");  // what another program does right after the save
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("anotherStamp");
        const QList<std::pair<QString, QString>> changes {
            {"", "nothing"},
            {"in place", "rewritten in place, the same size, at once"},
            {"in place, time put back", "rewritten in place, the same size, at once, its time put back"},
            {"renamed over, times put back", "a new file renamed over it at once, its times put back"},
        };
        for (const QString disk : {"ext4", "xfs", "btrfs", "tmpfs", "overlay", "ramfs"}) {
            const bool trusted = disk != "ramfs";
            for (const auto& [change, name] : changes) {
                const bool sameStampLeft = change == "in place, time put back" && !trusted;
                if (!trusted && !change.isEmpty() && !sameStampLeft)
                    continue;  // another stamp, which a row of a trusted disk shows
                QTest::newRow(qPrintable(disk + QStringLiteral(": ") + name))
                    << disk << change << trusted << !sameStampLeft;
            }
        }
    }
    void aStampIsTrustedOnlyWhereEveryChangeLeavesAnother()
    {
        QFETCH(QString, disk);
        QFETCH(QString, change);
        QFETCH(bool, trusted);
        QFETCH(bool, anotherStamp);
        const std::unique_ptr<qptest::Mount> mounted =
            qptest::KernelDisk(disk, m_dir.path(), at("disk").absolutePath());
        if (!mounted->mounted())
            QSKIP(qPrintable(mounted->problem()));
        const FolderItem folder(mounted->path());
        const FolderItem file = folder.child("f.qpxml");
        const FolderItem theirs = folder.child("theirs");
        const QByteArray path = QFile::encodeName(file.absolutePath());
        // The save's locks are kept on that disk as well: since Linux 6.13 a
        // time finer than a step of the clock given to a file of a disk that
        // orders changes finely (the test's runtime folder, on tmpfs) moves
        // the clock every disk's files take their times from past it, so
        // that a change right after the save could never fall in its step.
        const FolderItem runtime = folder.child("runtime");
        QVERIFY(runtime.createFolder() && setMode(runtime, 0700));
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.absolutePath()));
        const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtimeBefore); });
        // A change that may leave the very stamp of the save must fall in the
        // clock's step of its rename: where the clock moved on meanwhile, the
        // save and the change are made again.
        for (int attempt = 0; attempt < 100; ++attempt) {
            AtomicFileWriter writer(file);
            bool clockMoved = false;
            QVERIFY(!writer.write("mine", [&] { clockMoved = waitForTheFileClock(folder); }));
            QVERIFY(clockMoved);
            // The rename came in a later step of the clock than the contents:
            // on a disk that orders changes finely, the stamp tells by itself
            // at once.
            const FileWay record = writer.written();
            QVERIFY(record.version() && record.version()->racy());
            QCOMPARE(record.version()->tellsChanges(), trusted);

            const struct stat saved = statusOf(file);
            if (change.startsWith("in place"))
                QVERIFY(rewriteInPlace(file, "your"));
            if (change == "in place, time put back") {
                const timespec times[2] = {{0, UTIME_OMIT}, saved.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            }
            if (change == "renamed over, times put back") {
                QVERIFY(!theirs.writeAllAtomically("your"));
                const QByteArray theirPath = QFile::encodeName(theirs.absolutePath());
                const timespec times[2] = {saved.st_atim, saved.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, theirPath.constData(), times, 0), 0);
                QVERIFY(renameOver(theirs, file));
            }
            const bool sameStamp = FileVersion::of(statusOf(file)).sameStamp(*record.version());
            if (!change.isEmpty() && !anotherStamp && !sameStamp)
                continue;
            QCOMPARE(sameStamp, change.isEmpty() || !anotherStamp);
            const QByteArray before = contentsOf(file);

            qptest::FileReads fileReads(file);
            const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
            QCOMPARE(refusal.has_value(), !change.isEmpty());
            if (change.isEmpty())
                QCOMPARE(fileReads.count() > 0, !trusted);
            QCOMPARE(contentsOf(file), change.isEmpty() ? QByteArray("next") : before);
            return;
        }
        QFAIL("the change never fell in the clock's step of the save's rename");
    }

    // The file is looked at again right before the written contents take its
    // place: a change made while the contents were written is never
    // overwritten, and a folder swapped then cannot redirect the write.
    void theLastLookBeforeReplacing_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a new file renamed over it") << "renamed-over";
        QTest::newRow("the folder swapped for a link to another") << "folder-swapped";
        QTest::newRow("nothing") << "";
    }
    void theLastLookBeforeReplacing()
    {
        QFETCH(QString, meanwhile);
        const FolderItem notes = at("notes");
        const FolderItem file = notes.child("f.qpxml");
        QVERIFY(notes.createFolder() && at("other").createFolder());
        QVERIFY(!at("other/f.qpxml").writeAllAtomically("other"));
        const FileWay record = writtenRecord(file, "mine");
        int looks = 0;
        const auto whileWritten = [&] {
            ++looks;
            QCOMPARE(contentsOf(file), QByteArray("mine"));
            if (meanwhile == "renamed-over")
                QVERIFY(!at("tmp").writeAllAtomically("your") && renameOver(at("tmp"), file));
            if (meanwhile == "folder-swapped")
                QVERIFY(QFile::rename(notes.absolutePath(), at("notes-aside").absolutePath()) &&
                        QFile::link(at("other").absolutePath(), notes.absolutePath()));
        };
        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("new", whileWritten);
        QCOMPARE(looks, 1);
        QCOMPARE(contentsOf(at("other/f.qpxml")), QByteArray("other"));
        if (meanwhile == "renamed-over") {
            QVERIFY(refusal && refusal->kind == Kind::FileChanged);
            QCOMPARE(contentsOf(file), QByteArray("your"));
            QCOMPARE(namesIn(notes), QStringList {"f.qpxml"});
        } else if (meanwhile == "folder-swapped") {
            QVERIFY(!refusal);
            QCOMPARE(contentsOf(at("notes-aside/f.qpxml")), QByteArray("new"));
            QCOMPARE(namesIn(at("notes-aside")), QStringList {"f.qpxml"});
        } else {
            QVERIFY(!refusal);
            QCOMPARE(contentsOf(file), QByteArray("new"));
        }
    }

    // A process swapping the note's folder with a link to another folder, an
    // exchange at a time, while the note is written over and over: no write
    // ever lands in the other folder; each lands in the note's own folder or
    // is refused.
    void aRacingSwapNeverRedirectsAWrite()
    {
        const FolderItem notes = at("notes");
        const FolderItem link = at("swap");
        QVERIFY(notes.createFolder() && at("other").createFolder());
        QVERIFY(!at("other/f.qpxml").writeAllAtomically("other"));
        QVERIFY(QFile::link(at("other").absolutePath(), link.absolutePath()));
        const FolderItem file = notes.child("f.qpxml");
        FileWay record = writtenRecord(file, "0");

        std::atomic<bool> stop = false;
        std::atomic<int> swaps = 0;
        const QByteArray a = QFile::encodeName(notes.absolutePath());
        const QByteArray b = QFile::encodeName(link.absolutePath());
        constexpr int kWrites = 2000;
        int landed = 0;
        int refused = 0;
        {
            std::thread swapper([&] {
                while (!stop) {
                    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                        ++swaps;
                    std::this_thread::yield();
                }
            });
            // On every way out of this block, a failed check's too: the
            // swapper stops and the folders are put back in place, whichever
            // way the last exchange left them.
            const auto putBack = qScopeGuard([&] {
                stop = true;
                swapper.join();
                if (notes.isSymLink() &&
                    ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0)
                    qFatal("the note's folder cannot be put back");
            });
            for (int i = 1; i <= kWrites; ++i) {
                AtomicFileWriter writer(file, record);
                if (const std::optional<WriteRefusal> refusal = writer.write(QByteArray::number(i))) {
                    QVERIFY2(refusal->kind == Kind::FolderChanged || refusal->kind == Kind::FolderGone,
                             qPrintable(refusal->reason));
                    ++refused;
                    continue;
                }
                ++landed;
                record = writer.written();
            }
        }
        qInfo("%d writes with %d exchanges: %d in the note's folder, %d refused", kWrites, int(swaps), landed,
              refused);
        QVERIFY(swaps > 0);
        QVERIFY(landed > 0);
        QCOMPARE(landed + refused, kWrites);
        QCOMPARE(namesIn(at("other")), QStringList {"f.qpxml"});
        QCOMPARE(contentsOf(at("other/f.qpxml")), QByteArray("other"));
        QCOMPARE(namesIn(notes), QStringList {"f.qpxml"});
        QVERIFY(contentsOf(file).toInt() > 0);
    }

    // What is written keeps the old file's owner and group as far as the
    // system lets the user give them: the superuser both; any other user the
    // group, being a member of it; else the file is the user's own, quietly.
    void aSaveKeepsOwnerAndGroup_data()
    {
        QTest::addColumn<bool>("ordinary");  // written by an ordinary user, else by the superuser
        QTest::addColumn<uint>("oldOwner");
        QTest::addColumn<uint>("oldGroup");
        QTest::addColumn<uint>("owner");  // of the file written
        QTest::addColumn<uint>("group");
        const uint nobody = AsOrdinaryUser::kNobody;
        const uint member = 4242;  // a group the ordinary user is a member of
        const uint stranger = 4244;
        QTest::newRow("the superuser keeps another user's owner and group")
            << false << nobody << member << nobody << member;
        QTest::newRow("a user keeps a group of theirs") << true << nobody << member << nobody << member;
        QTest::newRow("a user keeps the group of another user's file, being a member")
            << true << 0u << member << nobody << member;
        QTest::newRow("a user cannot give a group not theirs: the file is theirs")
            << true << nobody << stranger << nobody << 0u;
    }
    void aSaveKeepsOwnerAndGroup()
    {
        QFETCH(bool, ordinary);
        QFETCH(uint, oldOwner);
        QFETCH(uint, oldGroup);
        QFETCH(uint, owner);
        QFETCH(uint, group);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and groups");
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        const FolderItem file = folder.child("f.txt");
        QVERIFY(folder.createFolder() && giveTo(folder, AsOrdinaryUser::kNobody, 0) && setMode(folder, 0755));
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(giveTo(file, oldOwner, oldGroup) && setMode(file, 0660));
        std::optional<QString> failure;
        {
            std::optional<AsOrdinaryUser> user;
            if (ordinary)
                user.emplace(QList<gid_t> {4242});
            failure = file.writeAllAtomically("new");
        }
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        const struct stat info = statusOf(file);
        QCOMPARE(uint(info.st_uid), owner);
        QCOMPARE(uint(info.st_gid), group);
        QCOMPARE(info.st_mode & 07777, mode_t(0660));
        QCOMPARE(namesIn(folder), QStringList {"f.txt"});
    }

    // What is written keeps the old file's extended attributes, its
    // access-control list among them; an access-control list the new file
    // would take from its folder's default, where the old file had none, is
    // not given to it.
    void aSaveKeepsExtendedAttributes_data()
    {
        QTest::addColumn<QString>("old");  // what the old file has
        QTest::newRow("a user attribute") << "user";
        QTest::newRow("an access-control list") << "list";
        QTest::newRow("no list, in a folder with a default list") << "default";
    }
    void aSaveKeepsExtendedAttributes()
    {
        QFETCH(QString, old);
        const FolderItem folder = at("folder");
        const FolderItem file = folder.child("f.txt");
        QVERIFY(folder.createFolder());
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, 0640));
        const auto unsupported = [] { return errno == ENOTSUP || errno == EOPNOTSUPP; };
        if (old == "user" && !setAttribute(file, "user.note", "kept")) {
            QVERIFY(unsupported());
            QSKIP("the temporary folder's file system takes no user attributes");
        }
        // A list that gives another user (4243) read access.
        const QByteArray list = accessList({{kOwner, 6, kNoId},
                                            {kUser, 4, 4243},
                                            {kOwningGroup, 4, kNoId},
                                            {kMask, 4, kNoId},
                                            {kOthers, 0, kNoId}});
        if (old == "list" && !setAttribute(file, "system.posix_acl_access", list)) {
            QVERIFY(unsupported());
            QSKIP("the temporary folder's file system takes no access-control lists");
        }
        const QByteArray byDefault = accessList({{kOwner, 7, kNoId},
                                                 {kUser, 6, 4243},
                                                 {kOwningGroup, 5, kNoId},
                                                 {kMask, 7, kNoId},
                                                 {kOthers, 5, kNoId}});
        if (old == "default" && !setAttribute(folder, "system.posix_acl_default", byDefault)) {
            QVERIFY(unsupported());
            QSKIP("the temporary folder's file system takes no access-control lists");
        }
        const std::optional<QByteArray> oldList = attributeOf(file, "system.posix_acl_access");

        QVERIFY(!file.writeAllAtomically("new"));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(0640));
        if (old == "user")
            QCOMPARE(attributeOf(file, "user.note"), std::optional<QByteArray>("kept"));
        if (old == "list") {
            QVERIFY(oldList);
            QCOMPARE(attributeOf(file, "system.posix_acl_access"), oldList);
        }
        if (old == "default") {
            QVERIFY(!oldList);
            QVERIFY(!attributeOf(file, "system.posix_acl_access"));
            QCOMPARE(errno, ENODATA);
        }
    }

    // A user whose umask takes its own bits away (0277, 0377) keeps a note's
    // user attributes all the same, whether the new file is made unnamed or
    // named: it is open to its owner while they are given.
    void aUmaskThatClosesTheUsersOwnBitsKeepsTheAttributes_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("unnamedFiles");
        for (const int mask : {0277, 0377}) {
            QTest::addRow("umask %04o, unnamed files", mask) << mask << true;
            QTest::addRow("umask %04o, named files", mask) << mask << false;
        }
    }
    void aUmaskThatClosesTheUsersOwnBitsKeepsTheAttributes()
    {
        QFETCH(int, umask);
        QFETCH(bool, unnamedFiles);
        // The superuser may set any attribute of any file: the write is an
        // ordinary user's, in a folder of its own.
        const FolderItem folder = at("own");
        QVERIFY(folder.createFolder());
        if (::geteuid() == 0) {
            QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
            QVERIFY(giveTo(folder, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody));
        }
        const AsOrdinaryUser user;
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, 0644));
        if (!setAttribute(file, "user.note", "kept"))
            QSKIP("the temporary folder's file system takes no user attributes");
        const mode_t before = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([&] { ::umask(before); });
        std::optional<QString> failure;
        if (!onFileSystem(unnamedFiles, [&] { failure = file.writeAllAtomically("new"); }))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QCOMPARE(attributeOf(file, "user.note"), std::optional<QByteArray>("kept"));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(0644));
    }

    // The set-user-ID and set-group-ID bits, which writing a file clears
    // where its writer is an ordinary user, are kept.
    void theSetIdBitsAreKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("set-user-ID") << 04755;
        QTest::newRow("set-group-ID") << 02775;
        QTest::newRow("both, and the sticky bit") << 07755;
    }
    void theSetIdBitsAreKept()
    {
        QFETCH(int, mode);
        const FolderItem folder = at("own");
        QVERIFY(folder.createFolder());
        if (::geteuid() == 0) {
            QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
            QVERIFY(giveTo(folder, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody));
        }
        const AsOrdinaryUser user;
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, mode_t(mode)));
        const std::optional<QString> failure = file.writeAllAtomically(QByteArray(100000, 'n'));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(mode));
    }

    // A note another member of its team saves, on a disk that refuses every
    // change of permissions but keeps those a file is made with (a FUSE view
    // that refuses them), in the team's folder: afterwards the note's owner
    // and its team may do with it what they did, or the save was refused,
    // with a message that names them, and the note's file is as it was. The
    // new file can be given the team's permissions only where it is made in
    // the team's group (a folder with the set-group-ID bit) and the saver's
    // umask takes none of them away.
    void aSaveLeavesTheOwnerAndTheTeamTheirAccess_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("written");
        QTest::newRow("folder 0775, umask 022") << 0775 << 022 << false;
        QTest::newRow("folder 0775, umask 002") << 0775 << 002 << false;
        QTest::newRow("folder 2775, umask 022") << 02775 << 022 << false;
        QTest::newRow("folder 2775, umask 002") << 02775 << 002 << true;
    }
    void aSaveLeavesTheOwnerAndTheTeamTheirAccess()
    {
        QFETCH(int, folderMode);
        QFETCH(int, umask);
        QFETCH(bool, written);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        // The note's owner, whose accounts' groups the save looks up, and
        // the team: the account "daemon" and its group.
        const passwd* const daemon = ::getpwnam("daemon");
        if (!daemon)
            QSKIP("the system has no account \"daemon\"");
        const uid_t owner = daemon->pw_uid;
        const gid_t team = daemon->pw_gid;
        constexpr gid_t kSaversOwn = 4251;
        constexpr uid_t kMember = 4244;  // another member of the team
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem beneath = at("beneath");
        const FolderItem folder = beneath.child("team");
        QVERIFY(folder.createFolder());
        QVERIFY(setMode(beneath, 0755) && giveTo(folder, owner, team) && setMode(folder, mode_t(folderMode)));
        const FolderItem below = folder.child("f.qpxml");
        QVERIFY(!below.writeAllAtomically("the team's note"));
        QVERIFY(giveTo(below, owner, team) && setMode(below, 0660));
        const qptest::BindfsView view(beneath.absolutePath(), at("view").absolutePath(), {"chmod-deny"});
        if (!view.mounted())
            QSKIP(qPrintable(view.problem()));
        const FolderItem file(view.path() + "/team/f.qpxml");
        const int ownerHad = accessOf(file, owner, {team});
        const int memberHad = accessOf(file, kMember, {gid_t(kMember), team});
        QCOMPARE(ownerHad, R_OK | W_OK);
        QCOMPARE(memberHad, R_OK | W_OK);

        std::optional<QString> failure;
        {
            const AsOrdinaryUser saver({team}, kSaversOwn);
            const mode_t before = ::umask(mode_t(umask));
            failure = file.writeAllAtomically("the saver's");
            ::umask(before);
        }
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        if (written) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray("the saver's"));
        } else {
            QVERIFY(failure);
            QVERIFY2(
                failure->startsWith("The file Quillpads would write in place of the note's file would give "),
                qPrintable(*failure));
            QVERIFY2(failure->contains(QString("the group %1").arg(groupName(team))), qPrintable(*failure));
            // Why: the group the file is made in, where the folder gives it
            // none of its own; and what the umask takes away.
            QCOMPARE(failure->contains("your own (the folder has no set-group-ID bit"), folderMode == 0775);
            QCOMPARE(failure->contains("less your umask (0022)"), umask == 022);
            QCOMPARE(contentsOf(file), QByteArray("the team's note"));
            QCOMPARE(statusOf(below).st_uid, owner);
            QCOMPARE(statusOf(below).st_mode & 07777, mode_t(0660));
        }
        QCOMPARE(accessOf(file, owner, {team}), ownerHad);
        QCOMPARE(accessOf(file, kMember, {gid_t(kMember), team}), memberHad);
    }

    // A note shared by its access-control list with the user who saves it,
    // who may do more with it than its owner: the saved file is the saver's,
    // who keeps just what they had and so may save it again; its owner keeps
    // just what they had, through a named entry.
    void aSaverMayDoWhatItDidAndTheOwnerToo_data()
    {
        QTest::addColumn<int>("ownerMay");
        QTest::newRow("the owner may read") << 4;
        QTest::newRow("the owner may do nothing") << 0;
        QTest::newRow("the owner may read and write") << 6;
    }
    void aSaverMayDoWhatItDidAndTheOwnerToo()
    {
        QFETCH(int, ownerMay);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        constexpr uid_t kOwnerOfNote = 4243;
        constexpr uid_t kSaver = AsOrdinaryUser::kNobody;
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        QVERIFY(folder.createFolder() && giveTo(folder, kOwnerOfNote, kOwnerOfNote));
        if (!setAttribute(folder, "system.posix_acl_access",
                          accessList({{kOwner, 7, kNoId},
                                      {kUser, 7, kSaver},
                                      {kOwningGroup, 0, kNoId},
                                      {kMask, 7, kNoId},
                                      {kOthers, 0, kNoId}})))
            QSKIP("the temporary folder's file system takes no access-control lists");
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(giveTo(file, kOwnerOfNote, kOwnerOfNote));
        QVERIFY(setAttribute(file, "system.posix_acl_access",
                             accessList({{kOwner, quint32(ownerMay), kNoId},
                                         {kUser, 6, kSaver},
                                         {kOwningGroup, 0, kNoId},
                                         {kMask, 6, kNoId},
                                         {kOthers, 0, kNoId}})));
        const QList<gid_t> saversGroups {AsOrdinaryUser::kNobody};
        const int saverHad = accessOf(file, kSaver, saversGroups);
        const int ownerHad = accessOf(file, kOwnerOfNote, {gid_t(kOwnerOfNote)});
        QCOMPARE(saverHad, R_OK | W_OK);
        for (const char* contents : {"first", "second"}) {
            std::optional<QString> failure;
            {
                const AsOrdinaryUser saver({}, AsOrdinaryUser::kNobody);
                failure = file.writeAllAtomically(contents);
            }
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray(contents));
            QCOMPARE(statusOf(file).st_uid, kSaver);
            QCOMPARE(accessOf(file, kSaver, saversGroups), saverHad);
            QCOMPARE(accessOf(file, kOwnerOfNote, {gid_t(kOwnerOfNote)}), ownerHad);
        }
    }

    // Where the disk takes no permissions but those a file is made with, the
    // file made again with the note's is taken only where, still empty, it
    // gives nobody more than the note: made in the saver's own group, with
    // the team's permissions, its members could open it before it is given
    // the team's group, and read what is written into it later. The save
    // then stays with the closed file (and is refused: the team would lose
    // its access).
    void aFileMadeAgainIsTakenOnlyWhereItGivesNobodyMore()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        // The owner is in the team (the account "daemon" and its group): the
        // new file needs no list, but the team's permissions.
        const passwd* const daemon = ::getpwnam("daemon");
        if (!daemon)
            QSKIP("the system has no account \"daemon\"");
        const uid_t kOwnerOfNote = daemon->pw_uid;
        const gid_t kTeam = daemon->pw_gid;
        constexpr gid_t kSaversOwn = 4251;
        constexpr uid_t kFellow = 4245;  // in the saver's own group alone
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem beneath = at("beneath");
        const FolderItem folder = beneath.child("team");
        QVERIFY(folder.createFolder());
        QVERIFY(setMode(beneath, 0755) && giveTo(folder, kOwnerOfNote, kTeam) && setMode(folder, 0775));
        const FolderItem below = folder.child("f.qpxml");
        QVERIFY(!below.writeAllAtomically("the team's note"));
        QVERIFY(giveTo(below, kOwnerOfNote, kTeam) && setMode(below, 0660));
        const qptest::BindfsView view(beneath.absolutePath(), at("view").absolutePath(), {"chmod-deny"});
        if (!view.mounted())
            QSKIP(qPrintable(view.problem()));
        const FolderItem file(view.path() + "/team/f.qpxml");
        // The saver's write stops as each file it makes is given an owner:
        // the first made closed, then the one made again, where it is taken.
        StoppedWrite write(file, "secret", {"fchown", "fchown", "fchown"}, {});
        write.asUser(AsOrdinaryUser::kNobody, {kSaversOwn, kTeam});
        const mode_t before = ::umask(002);
        const auto restore = qScopeGuard([&] { ::umask(before); });
        QStringList opened;
        while (write.goOn()) {
            if (!write.filtered())
                QSKIP("the system takes no filter of a thread's system calls");
            for (const QString& name : namesIn(folder)) {
                if (name != "f.qpxml" && accessOf(folder.child(name), kFellow, {kSaversOwn}) & R_OK)
                    opened << name;
            }
        }
        QVERIFY2(opened.isEmpty(),
                 qPrintable("a member of the saver's group could open " + opened.join(u' ')));
        QVERIFY(write.refusal());
        QCOMPARE(contentsOf(file), QByteArray("the team's note"));
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
    }

    // Where the contents must be compared (on a FUSE disk, whose times come
    // from a cache), a save reads the note's file once: its last look, not
    // its first as well.
    void aSaveReadsTheFileOnce()
    {
        const Disk on = diskOf("a bindfs view");
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        const QByteArray note(4 * 1024 * 1024, 'n');
        const FileWay record = writtenRecord(file, note);
        const auto bytesRead = [] {
            QFile io(QStringLiteral("/proc/self/io"));
            if (!io.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray& line : io.readAll().split('\n'))
                if (line.startsWith("rchar:"))
                    return line.mid(6).trimmed().toLongLong();
            return qint64(-1);
        };
        const qint64 before = bytesRead();
        if (before < 0)
            QSKIP("the system does not count a process's reads");
        AtomicFileWriter writer(file, record);
        QVERIFY(!writer.refusal());
        QVERIFY(!writer.write(QByteArray(note.size(), 'm')));
        const qint64 read = bytesRead() - before;
        QVERIFY2(read >= note.size() && read < note.size() + note.size() / 2,
                 qPrintable(QString("%1 bytes read for a note of %2").arg(read).arg(note.size())));
    }

    // A file of another user that the user may write (shared with them),
    // written by the user: the new file is the user's (only the superuser
    // may give a file to another user), and of the user's own group where
    // the user is no member of the file's group. Its owner keeps the access
    // the old file gave them: through the group or as one of the others,
    // where the new file gives it already (nothing more is done); else
    // through an entry for them in the new file's access-control list, with
    // the mask widened as far as that entry needs and nobody else's access
    // widened. The other members of the user's group (two: one of them a
    // member of the old group too) gain nothing, and the old group's members
    // keep what they had: through an entry for the old group, where they
    // would not have just that without one. Where nobody needs an entry, no
    // list is written, so that a disk that takes none saves the file too.
    // Where a list that is needed cannot be written, the write is refused
    // with a message that names whose access it would not keep, and nothing
    // is written.
    void aSharedFileStaysItsOwners_data()
    {
        QTest::addColumn<QString>("sharing");  // "list MODE": the writer named, the group's bits of MODE
        QTest::addColumn<bool>("account");     // the owner has an account here ("daemon")
        // The new file's list: "none", "as before", or which of "owner named"
        // and "group named" it has; "refused: owner" or "refused: group": the
        // write is refused, with a message that names that one.
        QTest::addColumn<QString>("list");
        QTest::newRow("by an access-control list, the group may do nothing")
            << "list 0600" << true << "owner named";
        QTest::newRow("by an access-control list, the group may read and write")
            << "list 0660" << true << "group named";
        QTest::newRow("by an access-control list, the group may read")
            << "list 0640" << true << "owner named, group named";
        QTest::newRow("by the folder's default list, naming the writer")
            << "default" << true << "owner named";
        QTest::newRow("by the folder's default list, naming both") << "default both" << true << "as before";
        QTest::newRow("through a group the owner is in") << "owner's group" << true << "none";
        QTest::newRow("through a group the owner is not in") << "other group" << true << "owner named";
        QTest::newRow("with everybody") << "everybody" << true << "none";
        // The owner, a member of a group the list names, is judged by that
        // group's entry, not as one of the others. The writer's own group
        // takes the file, and its members had what the others have; but
        // given that, a member of the group the list names as well would
        // gain it: no list keeps both, and the write is refused.
        QTest::newRow("with everybody but a group of the owner's, by a list")
            << "everybody but a group" << true << "refused: the writer's group";
        QTest::newRow("by a list whose mask gives others less than the owner had")
            << "narrow mask" << true << "owner named";
        QTest::newRow("by an access-control list, by an owner without an account here")
            << "list 0600" << false << "owner named";
        QTest::newRow("by an access-control list, on a disk that takes none")
            << "list 0600, none taken" << true << "refused: owner";
        QTest::newRow(
            "by an access-control list, by an owner without an account here, on a disk that takes none")
            << "list 0600, none taken" << false << "refused: owner";
        // The owner is in the file's group.
        QTest::newRow("by an access-control list, the group may read and write, on a disk that takes none")
            << "list 0660, none taken" << true << "refused: group";
        QTest::newRow("with everybody, on a disk that takes none")
            << "everybody, none taken" << true << "none";
    }
    void aSharedFileStaysItsOwners()
    {
        QFETCH(QString, sharing);
        QFETCH(bool, account);
        QFETCH(QString, list);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        const passwd* const daemon = account ? ::getpwnam("daemon") : nullptr;
        if (account && !daemon)
            QSKIP("the system has no account \"daemon\"");
        constexpr uid_t kUnknown = 4260;  // a user without an account here
        const uid_t owner = daemon ? daemon->pw_uid : kUnknown;
        const QList<gid_t> ownersGroups = daemon ? groupsOf(*daemon) : QList<gid_t> {gid_t(kUnknown)};
        constexpr uid_t kWriter = AsOrdinaryUser::kNobody;
        constexpr gid_t kWritersGroup = 4250;  // a group the writer is in, and the owner is not
        const gid_t group = sharing == "other group" ? kWritersGroup : ownersGroups.first();
        // Another user named by the old file's list, and a member of its group.
        constexpr uid_t kNamed = 4243;
        constexpr uid_t kMember = 4244;
        // The writer's own group, and its two other members: one of the old
        // group too.
        constexpr gid_t kWritersOwn = 4251;
        constexpr uid_t kFellow = 4245;
        constexpr uid_t kFellowInGroup = 4246;
        const bool noneTaken = sharing.endsWith(", none taken");

        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(folder.createFolder());
        const bool byList =
            sharing.startsWith("list") || sharing.startsWith("default") || sharing == "narrow mask";
        if (byList) {
            const QByteArray writerMayWrite = accessList({{kOwner, 7, kNoId},
                                                          {kUser, 7, kWriter},
                                                          {kOwningGroup, 0, kNoId},
                                                          {kMask, 7, kNoId},
                                                          {kOthers, 0, kNoId}});
            if (!setAttribute(folder, "system.posix_acl_access", writerMayWrite))
                QSKIP("the temporary folder's file system takes no access-control lists");
        } else {
            QVERIFY(setMode(folder, sharing.startsWith("everybody") ? 0777 : 0770));
        }
        if (sharing == "default")
            QVERIFY(setAttribute(folder, "system.posix_acl_default",
                                 accessList({{kOwner, 7, kNoId},
                                             {kUser, 7, kWriter},
                                             {kOwningGroup, 0, kNoId},
                                             {kMask, 7, kNoId},
                                             {kOthers, 0, kNoId}})));
        if (sharing == "default both")
            QVERIFY(setAttribute(folder, "system.posix_acl_default",
                                 accessList({{kOwner, 7, kNoId},
                                             {kUser, 7, owner},
                                             {kUser, 7, kWriter},
                                             {kOwningGroup, 0, kNoId},
                                             {kMask, 7, kNoId},
                                             {kOthers, 0, kNoId}})));
        // The old file takes a folder's default list as it is made.
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(giveTo(folder, owner, group) && giveTo(file, owner, group));
        // What the old file's group may do, in the rows that name it.
        const int groupMay = sharing.startsWith("list") ? sharing.mid(7, 1).toInt() : 0;
        if (sharing.startsWith("list")) {
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 6, kNoId},
                                             {kUser, 6, kWriter},
                                             {kOwningGroup, quint32(groupMay), kNoId},
                                             {kMask, 6, kNoId},
                                             {kOthers, 0, kNoId}})));
        }
        if (sharing == "narrow mask")
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 7, kNoId},
                                             {kUser, 7, kNamed},
                                             {kUser, 6, kWriter},
                                             {kOwningGroup, 7, kNoId},
                                             {kMask, 6, kNoId},
                                             {kOthers, 0, kNoId}})));
        const bool byGroup = sharing == "owner's group" || sharing == "other group";
        if (byGroup)
            QVERIFY(setMode(file, 0660));
        if (sharing.startsWith("everybody,") || sharing == "everybody")
            QVERIFY(setMode(file, 0666));
        if (sharing == "everybody but a group")
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 6, kNoId},
                                             {kOwningGroup, 0, kNoId},
                                             {kGroup, 0, ownersGroups.first()},
                                             {kMask, 6, kNoId},
                                             {kOthers, 6, kNoId}})));
        const std::optional<QByteArray> oldList = attributeOf(file, "system.posix_acl_access");
        const int ownerHad = int(statusOf(file).st_mode >> 6) & 07;  // as R_OK, W_OK and X_OK are
        // Who else may do what: those who keep just what they had, and the
        // members of the writer's group who are not in the old group, who
        // gain nothing.
        struct Person {
            uid_t uid;
            QList<gid_t> groups;
            bool keeps;
            int had = 0;
        };
        QList<Person> people {{kNamed, {gid_t(kNamed)}, true},
                              {kMember, {gid_t(kMember), group}, true},
                              {kFellow, {gid_t(kFellow), kWritersOwn}, false},
                              {kFellowInGroup, {gid_t(kFellowInGroup), kWritersOwn, group}, true}};
        for (Person& person : people)
            person.had = accessOf(file, person.uid, person.groups);

        std::optional<QString> failure;
        {
            AsOrdinaryUser writer(byGroup ? QList<gid_t> {group} : QList<gid_t> {}, kWritersOwn);
            const auto write = [&] { failure = file.writeAllAtomically("new"); };
            if (noneTaken) {
                if (!withRefusedCalls({{SYS_fsetxattr, EOPNOTSUPP}}, write))
                    QSKIP("the system takes no filter of a thread's system calls");
            } else {
                write();
            }
        }
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        if (list == "refused: the writer's group") {
            QVERIFY(failure);
            const QString named =
                QString("The file Quillpads would write in place of the note's file would give the group "
                        "number %1 less access than the note's file gives: ")
                    .arg(kWritersOwn);
            QVERIFY2(failure->startsWith(named), qPrintable(*failure));
            QVERIFY2(failure->contains("\"Save Note As a Copy...\""), qPrintable(*failure));
            QCOMPARE(contentsOf(file), QByteArray("old"));
            QCOMPARE(statusOf(file).st_uid, owner);
            QCOMPARE(attributeOf(file, "system.posix_acl_access"), oldList);
            return;
        }
        if (list.startsWith("refused: ")) {
            QVERIFY(failure);
            const QString named = list == "refused: group"
                ? "The file's group is the group " + groupName(group) + "."
                : daemon ? "The file belongs to the user \"daemon\"."
                         : QString("The file belongs to the user number %1.").arg(kUnknown);
            QVERIFY2(failure->startsWith(named + " The file Quillpads would write"), qPrintable(*failure));
            QVERIFY2(failure->contains("\"Save Note As a Copy...\""), qPrintable(*failure));
            QCOMPARE(contentsOf(file), QByteArray("old"));
            QCOMPARE(statusOf(file).st_uid, owner);
            QCOMPARE(attributeOf(file, "system.posix_acl_access"), oldList);
            return;
        }
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        const struct stat written = statusOf(file);
        QCOMPARE(written.st_uid, kWriter);
        QCOMPARE(written.st_gid, byGroup ? group : kWritersOwn);
        const int ownerHas = accessOf(file, owner, ownersGroups);
        QVERIFY2((ownerHas & ownerHad) == ownerHad,
                 qPrintable(QString("%1 of %2").arg(ownerHas).arg(ownerHad)));
        for (const Person& person : people) {
            const int has = accessOf(file, person.uid, person.groups);
            QVERIFY2(person.keeps ? has == person.had : (has & ~person.had) == 0,
                     qPrintable(QString("user %1 had %2, has %3").arg(person.uid).arg(person.had).arg(has)));
        }
        const std::optional<QByteArray> newList = attributeOf(file, "system.posix_acl_access");
        if (list == "none")
            QVERIFY(!newList);
        if (list == "as before")
            QCOMPARE(newList, oldList);
        // A named entry in the new list, at an entry's place.
        const auto hasEntry = [&](quint32 kind, int permissions, quint32 id) {
            const QByteArray entry = accessList({{kind, quint32(permissions), id}}).mid(4);
            const qsizetype at = newList ? newList->indexOf(entry) : -1;
            return at >= 4 && (at - 4) % 8 == 0;
        };
        if (list.contains("owner named"))
            QVERIFY2(hasEntry(kUser, ownerHad, owner), qPrintable(newList.value_or("none").toHex(' ')));
        if (list.contains("group named"))
            QVERIFY2(hasEntry(kGroup, groupMay, group), qPrintable(newList.value_or("none").toHex(' ')));
        if (sharing == "narrow mask") {
            // The writer, the owner now, has what it had; the mask widened
            // for the old owner's entry; the named user brought down to what
            // the old mask let them have, and the old group named with what
            // it had; the writer's group given nothing.
            QCOMPARE(newList,
                     accessList({{kOwner, 6, kNoId},
                                 {kUser, 7, owner},
                                 {kUser, 6, kNamed},
                                 {kUser, 6, kWriter},
                                 {kOwningGroup, 0, kNoId},
                                 {kGroup, 6, group},
                                 {kMask, 7, kNoId},
                                 {kOthers, 0, kNoId}}));
        }
    }

    // Where the system refuses to give the new contents something of the old
    // file's. The new contents are made closed to all but the user and then
    // given the old file's permissions: a file system that cannot change
    // them (it keeps none, or refuses any change) but keeps those a file is
    // made with gets the file made again with the old file's (the umask may
    // take some away), never more open than the old file's; an extended
    // attribute the file system takes none of, or that is not the user's to
    // set, is left behind, as is an owner not the user's to give or that the
    // file system keeps none of; any other failure refuses the write.
    void whatTheSystemRefusesWhileKeeping_data()
    {
        QTest::addColumn<long>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("umask");          // of the writing program
        QTest::addColumn<int>("oldMode");        // of the old file
        QTest::addColumn<QString>("attribute");  // an extended attribute of the old file
        QTest::addColumn<QString>("reason");     // %1 stands for the system's words; empty: written
        QTest::addColumn<int>("mode");           // of the file written
        const long chmod = SYS_fchmod;
        const QString permissions = "The file's permissions could not be kept: %1.";
        // Made again with the old file's permissions: where the umask takes
        // none of them away, nobody loses anything; where it does, the file
        // would give its group less, and the write is refused.
        const QString narrowed = "The file Quillpads would write in place of the note's file would give the "
                                 "group \"root\" less access than the note's file gives: the disk of the "
                                 "folder \"" +
            m_dir.path() +
            "\" refuses every change of a file's "
            "permissions, so a file keeps those it is made with, less your umask (0077).";
        QTest::newRow("permissions, on a disk that keeps none") << chmod << ENOSYS << 022 << 0640 << ""
                                                                << "" << 0640;
        QTest::newRow("permissions, where the file system does not take them")
            << chmod << int(ENOTSUP) << 022 << 0640 << ""
            << "" << 0640;
        QTest::newRow("permissions, on a disk that refuses any change") << chmod << EPERM << 022 << 0640 << ""
                                                                        << "" << 0640;
        QTest::newRow("permissions, on a disk that refuses any change, narrowed by the umask")
            << chmod << EPERM << 077 << 0640 << "" << narrowed << 0;
        QTest::newRow("permissions, a set-group-ID bit on a disk that keeps none")
            << chmod << ENOSYS << 022 << 02640 << ""
            << "" << 0640;
        QTest::newRow("permissions, a disk that fails to change them")
            << chmod << EIO << 022 << 0640 << "" << permissions << 0;
        QTest::newRow("permissions the disk fails to keep")
            << chmod << EIO << 077 << 0640 << "" << permissions << 0;
        const long setAttribute = SYS_fsetxattr;
        const QString attributes =
            "The file's extended attributes (its access-control list among them) could not be kept: %1.";
        QTest::newRow("an attribute the file system takes none of")
            << setAttribute << EOPNOTSUPP << 077 << 0640 << "user.note"
            << "" << 0640;
        QTest::newRow("attributes, on a disk that keeps none")
            << setAttribute << ENOSYS << 077 << 0640 << "user.note"
            << "" << 0640;
        QTest::newRow("a list of attributes, on a disk that keeps none")
            << long(SYS_flistxattr) << ENOSYS << 077 << 0640 << "user.note"
            << "" << 0640;
        QTest::newRow("an attribute not the user's to set")
            << setAttribute << EPERM << 077 << 0640 << "trusted.note"
            << "" << 0640;
        // The user's own attributes are never left behind unsaid.
        QTest::newRow("a user's attribute the system refuses")
            << setAttribute << EACCES << 077 << 0640 << "user.note" << attributes << 0;
        QTest::newRow("an attribute the disk fails to keep")
            << setAttribute << EIO << 077 << 0640 << "user.note" << attributes << 0;
        // The old owner is one of the others: the file's permissions keep
        // their access.
        const long chown = SYS_fchown;
        QTest::newRow("an owner not the user's to give") << chown << EPERM << 077 << 0646 << ""
                                                         << "" << 0646;
        QTest::newRow("an owner, on a disk that keeps none") << chown << ENOSYS << 077 << 0646 << ""
                                                             << "" << 0646;
        QTest::newRow("an owner, where the file system does not take them")
            << chown << int(ENOTSUP) << 077 << 0646 << ""
            << "" << 0646;
        QTest::newRow("an owner the disk fails to keep") << chown << EIO << 077 << 0646 << ""
                                                         << "The file's owner could not be kept: %1." << 0;
    }
    void whatTheSystemRefusesWhileKeeping()
    {
        QFETCH(long, call);
        QFETCH(int, error);
        QFETCH(int, umask);
        QFETCH(int, oldMode);
        QFETCH(QString, attribute);
        QFETCH(QString, reason);
        QFETCH(int, mode);
        const FolderItem file = at("f.txt");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, mode_t(oldMode)));
        if (!attribute.isEmpty() && !setAttribute(file, qPrintable(attribute), "kept"))
            QSKIP(qPrintable("the temporary folder's file system takes no attribute " + attribute));
        if (call == SYS_fchown && (::geteuid() != 0 || !giveTo(file, AsOrdinaryUser::kNobody, 0)))
            QSKIP("only the superuser can give a file to another user");
        // A change of owner clears the set-group-ID bit.
        QVERIFY(setMode(file, mode_t(oldMode)));
        const mode_t before = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([&] { ::umask(before); });
        std::optional<QString> failure;
        if (!withRefusedCalls({{call, error}}, [&] { failure = file.writeAllAtomically("new"); }))
            QSKIP("the system takes no filter of a thread's system calls");
        QCOMPARE(namesIn(FolderItem(m_dir.path())), QStringList {"f.txt"});
        if (reason.isEmpty()) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray("new"));
            const mode_t written = statusOf(file).st_mode & 07777;
            QCOMPARE(written, mode_t(mode));
            QCOMPARE(written & ~mode_t(oldMode), mode_t(0));  // no more open than the old file
            return;
        }
        QVERIFY2(failure, "written");
        const QString expected =
            reason.contains("%1") ? reason.arg(QString::fromLocal8Bit(std::strerror(error))) : reason;
        QVERIFY2(failure->startsWith(expected), qPrintable(*failure));
        QCOMPARE(contentsOf(file), QByteArray("old"));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(oldMode));
    }

    // The temporary file of a save gives nobody anything the note's file
    // does not give them, from the moment it is made: where it has a name
    // from the start (a file system without unnamed files), someone could
    // open it and keep it open meanwhile. A save killed at its first write,
    // or (on a file system with unnamed files) at its rename, leaves the
    // file as it was then; the saver's own group and everyone else may do no
    // more with it than with the note. The saver is a member of the note's
    // team, its own group another ("a team folder"), or named by the note's
    // access-control list ("a list naming the saver").
    void aTemporaryFileGivesNobodyWhatTheNoteDoesNot_data()
    {
        QTest::addColumn<QString>("sharing");
        QTest::addColumn<bool>("unnamedFiles");
        QTest::addColumn<long>("killedAt");  // the system call
        for (const char* sharing : {"a team folder", "a list naming the saver"}) {
            QTest::addRow("%s, killed as it gives the file an owner, named", sharing)
                << QString(sharing) << false << long(SYS_fchown);
            QTest::addRow("%s, killed at its first write, named", sharing)
                << QString(sharing) << false << long(SYS_write);
            QTest::addRow("%s, killed at its rename, unnamed", sharing)
                << QString(sharing) << true << long(SYS_renameat2);
        }
    }
    void aTemporaryFileGivesNobodyWhatTheNoteDoesNot()
    {
        QFETCH(QString, sharing);
        QFETCH(bool, unnamedFiles);
        QFETCH(long, killedAt);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        constexpr uid_t kNoteOwner = 4243;  // the note's owner
        constexpr gid_t kTeam = 4252;       // the note's group
        constexpr gid_t kStaff = 4251;      // the saver's own group
        constexpr uid_t kSaver = AsOrdinaryUser::kNobody;
        constexpr uid_t kFellow = 4245;    // in the saver's group alone
        constexpr uid_t kMember = 4244;    // in the note's group alone
        constexpr uid_t kStranger = 4247;  // in neither
        const bool team = sharing == "a team folder";
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(folder.createFolder());
        QVERIFY(!file.writeAllAtomically("the note"));
        QVERIFY(giveTo(folder, kNoteOwner, kTeam) && giveTo(file, kNoteOwner, kTeam));
        QVERIFY(setMode(file, 0660));
        if (team) {
            QVERIFY(setMode(folder, 0775));
        } else {
            QVERIFY(setMode(folder, 0711));
            if (!setAttribute(folder, "system.posix_acl_access",
                              accessList({{kOwner, 7, kNoId},
                                          {kUser, 7, kSaver},
                                          {kOwningGroup, 1, kNoId},
                                          {kMask, 7, kNoId},
                                          {kOthers, 1, kNoId}})))
                QSKIP("the temporary folder's file system takes no access-control lists");
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 6, kNoId},
                                             {kUser, 6, kSaver},
                                             {kOwningGroup, 6, kNoId},
                                             {kMask, 6, kNoId},
                                             {kOthers, 0, kNoId}})));
        }
        const QList<gid_t> saversGroups = team ? QList<gid_t> {kStaff, kTeam} : QList<gid_t> {kStaff};
        QList<RefusedCall> calls;
        if (killedAt == SYS_renameat2)
            calls << kKilledAtTheRename;
        else
            calls << RefusedCall {killedAt, kKilled};
        if (!unnamedFiles)
            calls << kNoUnnamedFiles;
        const Ending ending = inChildProcess(calls, [&] {
            if (becomeUser(kSaver, saversGroups))
                (void)file.writeAllAtomically(QByteArray(64 * 1024, 'n'));
        });
        if (ending == Ending::NoFilter)
            QSKIP("the system takes no filter of a process's system calls");
        QCOMPARE(ending, Ending::Killed);
        QCOMPARE(contentsOf(file), QByteArray("the note"));
        const FolderItem left = folder.child(".f.qpxml.quillpads-000000");
        QVERIFY2(left.exists(), qPrintable(namesIn(folder).join(u' ')));
        struct Person {
            const char* who;
            uid_t uid;
            QList<gid_t> groups;
        };
        const Person people[] {{"in the saver's group", kFellow, {kStaff}},
                               {"in the note's group", kMember, {kTeam}},
                               {"in neither", kStranger, {gid_t(kStranger)}}};
        for (const Person& person : people) {
            const int had = accessOf(file, person.uid, person.groups);
            const int has = accessOf(left, person.uid, person.groups);
            QVERIFY2((has & ~had) == 0,
                     qPrintable(QString("a user %1 may do %2 with the note, %3 with the temporary "
                                        "file (mode %4)")
                                    .arg(person.who)
                                    .arg(had)
                                    .arg(has)
                                    .arg(statusOf(left).st_mode & 07777, 4, 8, QChar(u'0'))));
        }
    }

    // What killed writes left is removed by the next write of the file,
    // whatever its permissions (a umask may have taken the user's own bits
    // away, or the write was killed before it gave the file any): only its
    // name goes, and nothing of it is changed. A hard link the user put at
    // such a name leaves the file at its other name as it was. What a write
    // in progress holds (the lock of its name, in the user's own folder)
    // stays, with the permissions it has.
    void aLeftoverOfAnyPermissionsIsRemoved_data()
    {
        QTest::addColumn<int>("mode");
        for (const int mode : {0400, 0200, 0000, 0600})
            QTest::addRow("%04o", mode) << mode;
    }
    void aLeftoverOfAnyPermissionsIsRemoved()
    {
        QFETCH(int, mode);
        // Permissions do not stop the superuser: the files are an ordinary
        // user's, and so is the write.
        const FolderItem folder = at("own");
        QVERIFY(folder.createFolder());
        if (::geteuid() == 0) {
            QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
            QVERIFY(giveTo(folder, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody));
        }
        const AsOrdinaryUser user;
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        const QStringList left {".f.qpxml.quillpads-000000", ".f.qpxml.quillpads-000004",
                                ".f.qpxml.quillpads-000007"};
        const FolderItem held = folder.child(".f.qpxml.quillpads-000002");
        for (const FolderItem& leftover :
             {folder.child(left[0]), folder.child(left[1]), folder.child(left[2]), held})
            QVERIFY(!leftover.writeAllAtomically("left by a killed write"));
        // Another file of the user's, linked at a temporary name.
        const FolderItem other = folder.child("other");
        QVERIFY(!other.writeAllAtomically("another file"));
        const FolderItem linked = folder.child(".f.qpxml.quillpads-000005");
        QCOMPARE(::link(QFile::encodeName(other.absolutePath()).constData(),
                        QFile::encodeName(linked.absolutePath()).constData()),
                 0);
        // A write in progress holds its name's lock.
        const std::optional<PrivateLocks> locks = PrivateLocks::open();
        QVERIFY(locks);
        const struct stat folderStatus = statusOf(folder);
        PrivateLocks::Outcome outcome = PrivateLocks::Outcome::None;
        const std::optional<PrivateLock> holding = locks->take(
            TemporaryNameKey(folderStatus.st_dev, folderStatus.st_ino, QFile::encodeName(held.name())),
            std::chrono::milliseconds(0), outcome);
        QCOMPARE(outcome, PrivateLocks::Outcome::Taken);
        for (const FolderItem& leftover :
             {folder.child(left[0]), folder.child(left[1]), folder.child(left[2]), held, other})
            QVERIFY(setMode(leftover, mode_t(mode)));
        const std::optional<QString> failure = file.writeAllAtomically("new");
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QStringList kept {held.name(), "f.qpxml", "other"};
        kept.sort();
        QCOMPARE(namesIn(folder), kept);
        QCOMPARE(statusOf(held).st_mode & 07777, mode_t(mode));
        QCOMPARE(statusOf(other).st_mode & 07777, mode_t(mode));
        QCOMPARE(statusOf(other).st_nlink, nlink_t(1));
    }

    // A write killed before its contents took the file's place leaves
    // nothing in the folder: the temporary file has no name until then. On
    // a file system that makes no unnamed files, it is a hidden file named
    // after the file, there while the contents are written.
    void aKilledWriteLeavesNothing_data() { addUnnamedFilesRows(); }
    void aKilledWriteLeavesNothing()
    {
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QStringList whileWritten;  // what a write killed right before the rename leaves
        std::optional<WriteRefusal> refusal;
        const auto write = [&] {
            refusal = AtomicFileWriter(file).write("new", [&] { whileWritten = namesIn(folder); });
        };
        if (!onFileSystem(unnamedFiles, write))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY(!refusal);
        if (unnamedFiles) {
            QCOMPARE(whileWritten, QStringList {"f.qpxml"});
        } else {
            QCOMPARE(whileWritten.size(), 2);
            QVERIFY2(isTemporaryNameOfF(whileWritten.first()), qPrintable(whileWritten.join(u' ')));
        }
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // A write killed right at the rename leaves its temporary file, named
    // (an unnamed one is named right before the rename); the next write of
    // the same file removes it, whatever kind of temporary file it makes.
    void aWriteKilledAtTheRenameLeavesNothingForLong_data() { addUnnamedFilesRows(); }
    void aWriteKilledAtTheRenameLeavesNothingForLong()
    {
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QList<RefusedCall> calls = kKilledAtTheRename;
        if (!unnamedFiles)
            calls << kNoUnnamedFiles;
        const Ending ending = inChildProcess(calls, [&] { (void)file.writeAllAtomically("killed"); });
        if (ending == Ending::NoFilter)
            QSKIP("the system takes no filter of a process's system calls");
        QCOMPARE(ending, Ending::Killed);
        QCOMPARE(contentsOf(file), QByteArray("old"));
        const QStringList left = namesIn(folder);
        QCOMPARE(left.size(), 2);
        QVERIFY2(isTemporaryNameOfF(left.first()), qPrintable(left.join(u' ')));
        QCOMPARE(contentsOf(at(left.first())), QByteArray("killed"));

        std::optional<QString> failure;
        const auto write = [&] { failure = file.writeAllAtomically("new"); };
        QVERIFY(onFileSystem(unnamedFiles, write));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // What killed writes left is removed by the next write of that file,
    // whatever kind of temporary file it makes: what stands at the fixed
    // temporary names of that file, and only plain files of the user's own.
    // A file at a random temporary name (a write takes one where every fixed
    // name is taken) is not found.
    void theNextWriteRemovesWhatAKilledWriteLeft_data() { addUnnamedFilesRows(); }
    void theNextWriteRemovesWhatAKilledWriteLeft()
    {
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        const QStringList left {".f.qpxml.quillpads-000000", ".f.qpxml.quillpads-000005",
                                ".f.qpxml.quillpads-000007"};
        QStringList kept {
            ".f.qpxml.quillpads-Ab3xY9", ".f.qpxml.quillpads-00000",  ".f.qpxml.quillpads-0000000",
            ".f.qpxml.quillpads-000008", ".f.qpxml.backup",           ".g.qpxml.quillpads-000000",
            "f.qpxml.quillpads-000000",  ".f.qpxml.quillpads-000001", ".f.qpxml.quillpads-000002"};
        for (const QString& name : left + kept)
            if (name != ".f.qpxml.quillpads-000001" && name != ".f.qpxml.quillpads-000002")
                QVERIFY(!at(name).writeAllAtomically("left"));
        QVERIFY(at(".f.qpxml.quillpads-000001").createFolder());
        QVERIFY(QFile::link(at(".f.qpxml.backup").absolutePath(),
                            at(".f.qpxml.quillpads-000002").absolutePath()));
        if (::geteuid() == 0) {
            kept << ".f.qpxml.quillpads-000003";
            QVERIFY(!at(kept.last()).writeAllAtomically("another user's"));
            QVERIFY(giveTo(at(kept.last()), AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody));
        }
        std::optional<QString> failure;
        const auto write = [&] { failure = file.writeAllAtomically("new"); };
        if (!onFileSystem(unnamedFiles, write))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY(!failure);
        QCOMPARE(contentsOf(file), QByteArray("new"));
        kept << "f.qpxml";
        kept.sort();
        QCOMPARE(namesIn(folder), kept);
    }

    // Where something the write may not remove stands at every fixed
    // temporary name of the file (another user's files, in a folder shared
    // with them), the write takes a random temporary name, and leaves what
    // stands there as it was.
    void aWriteWhoseTemporaryNamesAreAllTakenTakesAnother_data() { addUnnamedFilesRows(); }
    void aWriteWhoseTemporaryNamesAreAllTakenTakesAnother()
    {
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QStringList names {"f.qpxml"};
        for (int i = 0; i < 8; ++i) {
            names << QStringLiteral(".f.qpxml.quillpads-00000%1").arg(i);
            QVERIFY(at(names.last()).createFolder());
        }
        std::optional<QString> failure;
        const auto write = [&] { failure = file.writeAllAtomically("new"); };
        if (!onFileSystem(unnamedFiles, write))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        names.sort();
        QCOMPARE(namesIn(folder), names);
    }

    // Writes of one file at once (the note open in two or three copies of
    // the program) each take the file's place, however the system
    // interleaves them. The writes A, B and C each stop at the system calls
    // their column names, in turn; the turns let them go on in the order
    // given, each until its next stop (a capital letter) or its end (a small
    // one); then each goes on to its end, A first. A write stopped at its
    // rename holds its turn over the file, which another write waits for
    // once its contents are written (its stop "fdatasync"). Every write
    // succeeds; the file holds the contents of the last to end; no temporary
    // file is left.
    void writesOfOneFileAtOnceEachTakeItsPlace_data()
    {
        QTest::addColumn<QString>("disk");       // as diskOf() takes it
        QTest::addColumn<bool>("leftover");      // a killed write's file at the first temporary name
        QTest::addColumn<QStringList>("stops");  // of A, B, C: the system calls each stops at
        QTest::addColumn<QString>("turns");
        QTest::addColumn<QChar>("last");  // the write that ends last
        struct Case {
            const char* name;
            bool namedOnly;  // of a write that makes its temporary file named
            bool leftover;
            QStringList stops;
            const char* turns;
            char last;
        };
        const Case cases[] {
            // B's clean-up leaves A's temporary file, named and locked.
            {"one stopped at its rename while another is written",
             false,
             false,
             {"rename", "fdatasync"},
             "ABab",
             'B'},
            // A stops as it takes its temporary name's lock: B takes the name
            // meanwhile, and lets it go once written; A takes it then.
            {"one stopped as it takes its name's lock", true, false, {"flock", ""}, "Ab", 'A'},
            // A's new file, written and about to be synced, is left to it by
            // B's clean-up, which finds it at the first temporary name: A
            // holds that name's lock.
            {"one's new file left to it by another's clean-up", true, false, {"fdatasync", ""}, "Ab", 'A'},
            // B's clean-up found the file a killed write left and stops as it
            // takes the name's lock; A's clean-up removes the file and A's own
            // file takes the name meanwhile: B finds the name held, and leaves
            // that file.
            {"a clean-up that finds another file at the name it looked at",
             false,
             true,
             {"rename", "flock fdatasync"},
             "BABab",
             'B'},
            // A's clean-up holds the file a killed write left and is about
            // to remove it: B and C leave it to A, and A removes nothing of
            // theirs (their files named meanwhile, where the disk makes no
            // unnamed ones). The clean-up holds the turn over the file for
            // that moment: B and C wait for their turns until it is done.
            {"three at once, while one's clean-up holds a killed write's file",
             false,
             true,
             {"unlink", "fdatasync", "fdatasync"},
             "ABCabc",
             'C'},
        };
        for (const char* disk : {"unnamed files", "named files", "a bindfs view"}) {
            for (const Case& c : cases) {
                if (c.namedOnly && QByteArrayView(disk) == "unnamed files")
                    continue;
                QTest::addRow("%s, %s", c.name, disk)
                    << QString(disk) << c.leftover << c.stops << QString(c.turns) << QChar(c.last);
            }
        }
    }
    void writesOfOneFileAtOnceEachTakeItsPlace()
    {
        QFETCH(QString, disk);
        QFETCH(bool, leftover);
        QFETCH(QStringList, stops);
        QFETCH(QString, turns);
        QFETCH(QChar, last);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        if (leftover)
            QVERIFY(
                !on.folder.child(".f.qpxml.quillpads-000000").writeAllAtomically("left by a killed write"));
        std::vector<std::unique_ptr<StoppedWrite>> writes;
        for (qsizetype i = 0; i < stops.size(); ++i)
            writes.push_back(std::make_unique<StoppedWrite>(file, contentsOfWrite(char('A' + i), 0),
                                                            stops[i].split(u' ', Qt::SkipEmptyParts),
                                                            on.refused));
        for (const QChar turn : turns) {
            StoppedWrite& write = *writes[turn.toUpper().unicode() - 'A'];
            const bool stopped = write.goOn();
            if (!write.filtered())
                QSKIP("the system takes no filter of a thread's system calls");
            QVERIFY2(stopped == turn.isUpper(),
                     qPrintable(QStringLiteral("the turn %1 of %2: %3")
                                    .arg(turn)
                                    .arg(turns)
                                    .arg(write.failure().value_or("no failure"))));
        }
        for (const std::unique_ptr<StoppedWrite>& write : writes)
            while (write->goOn()) { }
        for (const std::unique_ptr<StoppedWrite>& write : writes)
            QVERIFY2(!write->failure(), qPrintable(write->failure().value_or(QString())));
        QCOMPARE(contentsOf(file), contentsOfWrite(char(last.unicode()), 0));
        // A file removed through FUSE while open stays, hidden, until closed.
        QTRY_COMPARE_WITH_TIMEOUT(namesIn(on.folder).join(' '), QString("f.qpxml"), 5000);
    }

    // Two copies of the program saving one note take turns over the last
    // look at its file and the rename: a save that comes while the other's
    // holds its turn (stopped at its rename) waits for it, then finds the
    // file the other left and is refused as another program's change (the
    // program asks), and never replaces it unseen; also where the file was
    // gone when both looked at it first.
    void aSaveWaitsForAnothersTurnAndSeesWhatItLeft_data()
    {
        QTest::addColumn<QString>("disk");  // as diskOf() takes it
        QTest::addColumn<bool>("gone");     // the file is removed after both copies read it
        for (const char* disk :
             {"unnamed files", "named files", "a bindfs view", "a FAT disk", "an exFAT disk"}) {
            QTest::addRow("the file there, %s", disk) << QString(disk) << false;
            QTest::addRow("the file gone, %s", disk) << QString(disk) << true;
        }
    }
    void aSaveWaitsForAnothersTurnAndSeesWhatItLeft()
    {
        QFETCH(QString, disk);
        QFETCH(bool, gone);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        const FileWay record = writtenRecord(file, "read by both copies");
        if (gone)
            QVERIFY(file.remove());
        StoppedWrite first(file, contentsOfWrite('A', 0), {"rename"}, on.refused, record);
        StoppedWrite second(file, contentsOfWrite('B', 0), {"pause"}, on.refused, record);
        QVERIFY(first.goOn());
        if (!first.filtered())
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY(second.goOn());  // waiting for the first's turn
        while (first.goOn()) { }
        while (second.goOn()) { }
        QVERIFY2(!first.refusal(), qPrintable(first.failure().value_or(QString())));
        QVERIFY(second.refusal());
        QCOMPARE(second.refusal()->kind, Kind::FileChanged);
        QCOMPARE(contentsOf(file), contentsOfWrite('A', 0));
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
    }

    // A file another program puts at the name after the last look found
    // none, right before the written contents take the name, is not
    // replaced: where the file system can, the rename refuses to replace;
    // elsewhere the written file is linked at the name, which never
    // replaces. The write looks again, finds the other's file, and is
    // refused as another program's change.
    void aFileThatComesRightBeforeTheRenameIsNotReplaced_data()
    {
        QTest::addColumn<QString>("disk");  // as diskOf() takes it
        QTest::addColumn<bool>("noReplaceRename");
        for (const char* disk : {"unnamed files", "named files", "a bindfs view"}) {
            QTest::addRow("%s, a rename that can refuse to replace", disk) << QString(disk) << true;
            QTest::addRow("%s, no such rename", disk) << QString(disk) << false;
        }
    }
    void aFileThatComesRightBeforeTheRenameIsNotReplaced()
    {
        QFETCH(QString, disk);
        QFETCH(bool, noReplaceRename);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        const FileWay record = writtenRecord(file, "read");
        QVERIFY(file.remove());
        QList<RefusedCall> refused = on.refused;
        if (!noReplaceRename)
            refused << RefusedCall {SYS_renameat2, EINVAL};
        // Where the file system can rename without replacing, the write
        // stops at that rename; else at the link that stands for it (an
        // unnamed file is linked at its temporary name first).
        QStringList stops {"rename"};
        if (!noReplaceRename)
            stops = disk == "unnamed files" ? QStringList {"link", "link"} : QStringList {"link"};
        StoppedWrite write(file, "mine", stops, refused, record);
        for (qsizetype i = 0; i < stops.size(); ++i) {
            QVERIFY(write.goOn());
            if (!write.filtered())
                QSKIP("the system takes no filter of a thread's system calls");
        }
        // Another program's file, made at the name.
        const int theirs = ::open(QFile::encodeName(file.absolutePath()).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(theirs >= 0);
        QCOMPARE(::write(theirs, "theirs", 6), ssize_t(6));
        ::close(theirs);
        while (write.goOn()) { }
        QVERIFY(write.refusal());
        QCOMPARE(write.refusal()->kind, Kind::FileChanged);
        QCOMPARE(contentsOf(file), QByteArray("theirs"));
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
    }

    // A lock on the note's file, or on anything else in its folder, is no
    // turn of a copy of the program: whoever holds it (another user, who may
    // only read the note; any program) holds no write up. The write takes
    // its place at once, and what killed writes left is removed all the
    // same.
    void aLockAnyoneHoldsOnTheFileHoldsNoWriteUp_data()
    {
        QTest::addColumn<int>("how");  // LOCK_SH or LOCK_EX
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("a shared lock, of a user who may only read the note") << int(LOCK_SH) << true;
        QTest::newRow("an exclusive lock, of a user who may only read the note") << int(LOCK_EX) << true;
        QTest::newRow("an exclusive lock, of another program of the user's") << int(LOCK_EX) << false;
    }
    void aLockAnyoneHoldsOnTheFileHoldsNoWriteUp()
    {
        QFETCH(int, how);
        QFETCH(bool, otherUser);
        if (otherUser && ::geteuid() != 0)
            QSKIP("only the superuser can take the ids of another user");
        constexpr uid_t kReader = 4248;
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, 0644));
        const FolderItem leftover = at(".f.qpxml.quillpads-000000");
        QVERIFY(!leftover.writeAllAtomically("left by a killed write"));
        QVERIFY(setMode(leftover, 0644));
        // The holder: a process that locks the note's file, its folder and
        // the leftover, each as it may open it, and holds them until told.
        int told[2];
        int ready[2];
        QVERIFY(::pipe(told) == 0 && ::pipe(ready) == 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::close(told[1]);
            ::close(ready[0]);
            if (otherUser && !becomeUser(kReader, {}))
                ::_exit(1);
            char done = 1;
            for (const FolderItem& item : {file, leftover, FolderItem(m_dir.path())}) {
                const int fd = ::open(QFile::encodeName(item.absolutePath()).constData(), O_RDONLY);
                if (fd < 0 || ::flock(fd, how) != 0)
                    done = 0;
            }
            (void)::write(ready[1], &done, 1);
            (void)::read(told[0], &done, 1);
            ::_exit(0);
        }
        ::close(told[0]);
        ::close(ready[1]);
        char locked = 0;
        QCOMPARE(::read(ready[0], &locked, 1), ssize_t(1));
        QCOMPARE(locked, char(1));
        QElapsedTimer waited;
        waited.start();
        const std::optional<QString> failure = file.writeAllAtomically("new");
        const qint64 took = waited.elapsed();
        ::close(told[1]);
        ::close(ready[0]);
        int status = 0;
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QVERIFY2(took < 1000, qPrintable(QString("the write took %1 ms").arg(took)));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QCOMPARE(namesIn(FolderItem(m_dir.path())), QStringList {"f.qpxml"});
    }

    // A turn another copy of the program holds (stopped, say) keeps a write
    // waiting three seconds, never for good: it is refused then, with a
    // message, and the file is left as it was. Once the turn is let go, the
    // file is written.
    void aTurnAnotherCopyHoldsIsWaitedForAWhile()
    {
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        StoppedWrite other(file, "the other copy's", {"rename"}, {});
        QVERIFY(other.goOn());
        if (!other.filtered())
            QSKIP("the system takes no filter of a thread's system calls");
        QElapsedTimer waited;
        waited.start();
        const std::optional<QString> failure = file.writeAllAtomically("new");
        const qint64 took = waited.elapsed();
        QVERIFY(failure);
        QVERIFY2(failure->startsWith("Quillpads on another display (or another copy of it) is saving the "
                                     "same note and has not finished within 3 seconds."),
                 qPrintable(*failure));
        QVERIFY2(took >= 2900 && took < 10000, qPrintable(QString("refused after %1 ms").arg(took)));
        QCOMPARE(contentsOf(file), QByteArray("old"));
        while (other.goOn()) { }
        QCOMPARE(contentsOf(file), QByteArray("the other copy's"));
        QCOMPARE(file.writeAllAtomically("new"), std::nullopt);
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // Two copies of the program, each with the note open, save it over and
    // over at once, each keeping the record of the file it last read or
    // wrote, and reading the file again where a save finds another
    // program's change (as the program does once the user has seen it).
    // Every save that took the file's place is either the last or the one
    // the next save saw: none is replaced unseen. No read finds a part of a
    // save, and no save fails otherwise.
    void twoCopiesNeverReplaceEachOthersSaveUnseen_data()
    {
        QTest::addColumn<QString>("disk");  // as diskOf() takes it
        for (const char* disk :
             {"unnamed files", "named files", "a bindfs view", "a FAT disk", "an exFAT disk"})
            QTest::newRow(disk) << QString(disk);
    }
    void twoCopiesNeverReplaceEachOthersSaveUnseen()
    {
        QFETCH(QString, disk);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically(contentsOfWrite('-', 0)));
        constexpr int kMostSaves = 200;
        constexpr int kMilliseconds = 1500;
        const QList<ChildsWork> copies = inTwoProcessesAtOnce(on.refused, [&](char copy) {
            return qptest::saveOverAndOver(file, copy, kMostSaves, kMilliseconds);
        });
        QList<QByteArray> told;
        for (const ChildsWork& copy : copies) {
            if (copy.ending == Ending::NoFilter)
                QSKIP("the system takes no filter of a process's system calls");
            QCOMPARE(copy.ending, Ending::Finished);
            told << copy.told;
        }
        const qptest::CopiesReport report = qptest::CopiesReport::of(told, contentsOf(file));
        for (qsizetype i = 0; i < told.size(); ++i) {
            qInfo("copy %c: %d saves, %d found the other's", char('A' + i), report.saves[i], report.asked[i]);
            // A copy whose saves always come second (on a slow disk) finds
            // the other's every time: it saves nothing, but loses nothing.
            QVERIFY(report.saves[i] + report.asked[i] > 0);
        }
        QVERIFY(report.saves[0] + report.saves[1] > 0);
        QCOMPARE(report.parts, 0);
        QVERIFY2(report.failures == 0, qPrintable(report.firstFailure));
        QVERIFY2(report.unseen.isEmpty(), qPrintable("replaced unseen: " + report.unseen.join(u' ')));
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
    }

    // Two processes write one file over and over at once (the note open in
    // two copies of the program, saved again and again), each reading the
    // file back after each of its writes: every write takes the file's
    // place, and what is read is always one write's whole contents. Through
    // FUSE a file replaced by a rename is missing for a moment to others
    // (bindfs, through libfuse, looks the new file up by name again): a read
    // there may find no file, but never a part of one.
    void twoProcessesWriteOneFileOverAndOver_data()
    {
        QTest::addColumn<QString>("disk");  // as diskOf() takes it
        for (const char* disk : {"unnamed files", "named files", "a bindfs view"})
            QTest::newRow(disk) << QString(disk);
    }
    void twoProcessesWriteOneFileOverAndOver()
    {
        QFETCH(QString, disk);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically(contentsOfWrite('-', 0)));
        constexpr int kMostWrites = 300;
        constexpr int kMilliseconds = 1000;
        const QList<ChildsWork> writers = inTwoProcessesAtOnce(on.refused, [&](char writer) {
            WriterCounts counts;
            const QDeadlineTimer deadline(kMilliseconds);
            for (; counts.writes < kMostWrites && !deadline.hasExpired(); ++counts.writes) {
                if (const std::optional<QString> failure =
                        file.writeAllAtomically(contentsOfWrite(writer, counts.writes))) {
                    ++counts.failures;
                    counts.failure = *failure;
                }
                const std::optional<QByteArray> read = file.readAll(qptest::kReadLimit);
                if (!read)
                    ++counts.missing;
                else if (!isOneWriteWhole(*read))
                    ++counts.parts;
            }
            return counts.toText();
        });
        for (qsizetype i = 0; i < writers.size(); ++i) {
            const std::optional<WriterCounts> counts = WriterCounts::fromText(writers[i].told);
            if (writers[i].ending == Ending::NoFilter)
                QSKIP("the system takes no filter of a process's system calls");
            QCOMPARE(writers[i].ending, Ending::Finished);
            QVERIFY(counts);
            qInfo("writer %c: %d writes, %d failed, %d read back in part, %d found no file", char('A' + i),
                  counts->writes, counts->failures, counts->parts, counts->missing);
            QVERIFY(counts->writes > 0);
            QVERIFY2(counts->failures == 0, qPrintable(counts->failure));
            QCOMPARE(counts->parts, 0);
            if (!on.mount)
                QCOMPARE(counts->missing, 0);
        }
        QVERIFY(isOneWriteWhole(contentsOf(file)));
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
    }

    // In a folder that users other than its owner may write to (its group
    // or everybody, with the sticky bit or without), a symbolic link is
    // followed only when it is the writing user's own or the folder's
    // owner's: another user's link there could lead to any file of the
    // user's. Every link on the way is judged.
    void aLinkOfAnotherUserInASharedFolderIsNotFollowed_data()
    {
        QTest::addColumn<QString>("link");  // whose the link "planted.qpxml" in the folder "shared" is
        QTest::addColumn<int>("mode");      // of the folder "shared"
        QTest::addColumn<bool>("followed");
        QTest::newRow("another user's link, in a sticky folder everybody may write to")
            << "another" << 01777 << false;
        QTest::newRow("another user's link, in a sticky folder its group may write to")
            << "another" << 01770 << false;
        QTest::newRow("another user's link, in a folder its group may write to")
            << "another" << 0770 << false;
        QTest::newRow("another user's link, in a folder everybody may write to")
            << "another" << 0777 << false;
        QTest::newRow("another user's link, in a folder that only its owner may write to")
            << "another" << 0755 << true;
        QTest::newRow("another user's link, in a folder shared by an access-control list")
            << "another, list" << 0700 << false;
        QTest::newRow("the user's own link") << "own" << 01777 << true;
        QTest::newRow("a link of the folder's owner, in a sticky folder everybody may write to")
            << "folder's owner" << 01777 << true;
        QTest::newRow("a link of the folder's owner, in a folder its group may write to")
            << "folder's owner" << 0770 << true;
        QTest::newRow("the user's own link to another user's link") << "own, to another's" << 01777 << false;
        QTest::newRow("the user's own link to another user's link, in a folder its group may write to")
            << "own, to another's" << 0770 << false;
    }
    void aLinkOfAnotherUserInASharedFolderIsNotFollowed()
    {
        QFETCH(QString, link);
        QFETCH(int, mode);
        QFETCH(bool, followed);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give a link to another user");
        const FolderItem shared = at("shared");
        const FolderItem victim = at("home/Documents/victim.qpxml");
        const FolderItem planted = shared.child("planted.qpxml");
        QVERIFY(shared.createFolder() && victim.parent().createFolder());
        QVERIFY(!victim.writeAllAtomically("precious"));
        QVERIFY(QFile::link(victim.absolutePath(), planted.absolutePath()));
        constexpr uid_t kFolderOwner = 4242;
        QVERIFY(giveTo(shared, kFolderOwner, kFolderOwner) && setMode(shared, mode_t(mode)));
        if (link.endsWith(", list")) {
            // The folder's owner alone by its permission bits, and another
            // user may write to it by its list.
            const QByteArray list = accessList({{kOwner, 7, kNoId},
                                                {kUser, 7, AsOrdinaryUser::kNobody},
                                                {kOwningGroup, 0, kNoId},
                                                {kMask, 7, kNoId},
                                                {kOthers, 0, kNoId}});
            if (!setAttribute(shared, "system.posix_acl_access", list))
                QSKIP("the temporary folder's file system takes no access-control lists");
        }
        if (link != "own")
            QVERIFY(giveTo(planted, link == "folder's owner" ? kFolderOwner : AsOrdinaryUser::kNobody, 0));
        // Written through "planted.qpxml" itself, or through a link of the
        // user's own in the user's folder that leads to it.
        const FolderItem written = link.startsWith("own, ") ? at("home/mine.qpxml") : planted;
        if (written != planted)
            QVERIFY(QFile::link(planted.absolutePath(), written.absolutePath()));

        const std::optional<QString> failure = written.writeAllAtomically("overwritten");
        if (followed) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(victim), QByteArray("overwritten"));
            QVERIFY(planted.isSymLink());
            return;
        }
        QCOMPARE(failure,
                 std::optional<QString>(
                     "\"" + planted.absolutePath() +
                     "\" is a symbolic link of another user in a folder that other users may write to, so "
                     "it could lead to any of your files: Quillpads does not write through it. Save to the "
                     "file by its own path instead, not through the link."));
        QCOMPARE(contentsOf(victim), QByteArray("precious"));
        QCOMPARE(namesIn(victim.parent()), QStringList {"victim.qpxml"});
    }

    // What is written keeps the old file's permissions; a new file gets the
    // usual ones; a file written through its own link stays that link.
    void permissionsAndLinksAreKept()
    {
        const FolderItem file = at("f.txt");
        QVERIFY(!file.writeAllAtomically("old"));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(file.absolutePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
        QCOMPARE(::chmod(QFile::encodeName(file.absolutePath()).constData(), 0640), 0);
        QVERIFY(!file.writeAllAtomically("new"));
        QCOMPARE(::stat(QFile::encodeName(file.absolutePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));

        const FolderItem link = at("link.txt");
        QVERIFY(QFile::link(file.absolutePath(), link.absolutePath()));
        QVERIFY(!link.writeAllAtomically("through"));
        QVERIFY(link.isSymLink());
        QCOMPARE(contentsOf(file), QByteArray("through"));
        QCOMPARE(namesIn(FolderItem(m_dir.path())), (QStringList {"f.txt", "link.txt"}));
    }

    // A write that fails says, in words, whether the folder or the file
    // refuses, and leaves the old file and no temporary file.
    void aFailureSaysWhoRefuses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");  // FOLDER stands for the folder's path
        QTest::newRow("no folder") << "missing"
                                   << "The folder \"FOLDER\" does not exist.";
        QTest::newRow("a folder at the file's name") << "folder"
                                                     << "A folder stands at the file's name.";
        QTest::newRow("a pipe at the file's name")
            << "pipe"
            << "Something other than a plain file (a pipe, a device or a socket) stands at the file's name.";
        QTest::newRow("a read-only file") << "read-only file"
                                          << "The file is yours, but read-only: Quillpads may not change it. "
                                             "Make it writable for yourself (in its properties in the file "
                                             "manager, or with \"chmod u+w\") and save again, or keep your "
                                             "changes in another file with \"Save Note As a Copy...\".";
        QTest::newRow("a folder that takes no new files")
            << "read-only folder"
            << "The folder \"FOLDER\" does not let Quillpads make files in it (permission denied).";
        QTest::newRow("a folder that may not be opened")
            << "closed folder"
            << "Quillpads may not open the folder \"FOLDER\" (permission denied).";
    }
    void aFailureSaysWhoRefuses()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        // A folder an ordinary user owns, in a folder anyone may pass.
        const FolderItem open = at("open");
        QVERIFY(open.createFolder());
        QCOMPARE(::chmod(QFile::encodeName(open.absolutePath()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        const FolderItem folder = how == "missing" ? open.child("none") : open.child("folder");
        const FolderItem file = folder.child("f.txt");
        if (how != "missing") {
            QVERIFY(folder.createFolder());
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(folder.absolutePath()).constData(),
                                 AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody),
                         0);
        }
        const QByteArray folderName = QFile::encodeName(folder.absolutePath());
        const QByteArray fileName = QFile::encodeName(file.absolutePath());
        std::optional<QString> failure;
        QStringList left;
        {
            AsOrdinaryUser ordinary;
            if (how != "missing" && how != "folder" && how != "pipe") {
                QVERIFY(!file.writeAllAtomically("old"));
                QCOMPARE(::chmod(fileName.constData(), how == "read-only file" ? 0444 : 0644), 0);
            }
            if (how == "folder")
                QVERIFY(file.createFolder());
            if (how == "pipe")
                QCOMPARE(::mkfifo(fileName.constData(), 0600), 0);
            if (how == "read-only folder")
                QCOMPARE(::chmod(folderName.constData(), 0555), 0);
            if (how == "closed folder")
                QCOMPARE(::chmod(folderName.constData(), 0), 0);
            failure = file.writeAllAtomically("new");
            if (how == "read-only folder" || how == "closed folder")
                QCOMPARE(::chmod(folderName.constData(), 0755), 0);
            left = namesIn(folder);
            if (how == "read-only file" || how == "read-only folder")
                QCOMPARE(contentsOf(file), QByteArray("old"));
        }
        QCOMPARE(failure, std::optional<QString>(QString(reason).replace("FOLDER", folder.absolutePath())));
        if (how != "missing")
            QCOMPARE(left, QStringList {"f.txt"});
    }
};

QP_TEST_MAIN(TestAtomicFileWriter)
#include "tst_atomicfilewriter.moc"
