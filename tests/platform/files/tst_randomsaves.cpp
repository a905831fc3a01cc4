// A randomised run of the atomic writer under many shapes at once. Each
// round picks, from one seed, a disk, one to three copies of the program
// saving one note over and over (each with its own user, environment, way to
// the note, note size and umask for each save, one of them perhaps killed on
// the way), whether the note is there first, what killed writes, the user and
// other users left at the note's temporary names, locks other programs and
// users hold, and readers reading the note all the while. Once the copies
// have ended, the next save of each user is made, and what every save must
// keep, whatever the shape, is checked: no save replaced unseen by another
// copy of its user, no failure but another program's change (and those the
// shape calls for), no read of a part of a save, nothing left behind but
// what the round put there to stay, the note's permissions, owner and
// attributes kept, the locks' folders closed to others and bounded, and a
// FAT or exFAT disk whole.
//
// The seed comes from the clock unless QP_SAVE_SEED gives it; it is printed
// at the start and in every failure, with the round, so that a finding can
// be replayed: QP_SAVE_SEED=<seed> QP_SAVE_ROUND=<round> ./tst_randomsaves
// runs that round alone, as each round's shape follows from the seed and its
// number. QP_SAVE_SECONDS (70 by default) and QP_SAVE_ROUNDS (no limit by
// default, and then no limit of time either unless QP_SAVE_SECONDS is given)
// bound the run.

#include "FileAttributes.h"
#include "FileReads.h"
#include "Mounts.h"
#include "SavingCopies.h"
#include "SystemCalls.h"
#include "TestDisks.h"
#include "TestEnvironment.h"
#include "TestUsers.h"
#include "TwoProcesses.h"
#include "WriterTests.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"
#include "platform/files/TemporaryFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using qptest::contentsOfWrite;
using qptest::RefusedCall;

namespace {

// ---- the dice of a round

/// The seed of round `round` of the run of seed `seed`: each round's shape
/// follows from these two alone (splitmix64).
quint64 roundSeed(quint64 seed, int round)
{
    quint64 z = seed + quint64(round + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class Dice {
public:
    explicit Dice(quint64 seed) : m_engine(seed) { }
    /// A number from `low` to `high`, both included.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    bool chance(int percent) { return between(0, 99) < percent; }
    template <typename T> T pick(const QList<T>& from) { return from[between(0, int(from.size()) - 1)]; }
    /// A note's size, spread evenly over its order of magnitude, from a few
    /// bytes up to `largest`.
    qsizetype size(qsizetype largest)
    {
        const int bits = between(3, 21);
        return qMin(largest, qsizetype(between(1 << (bits - 1), 1 << bits)));
    }

private:
    std::mt19937_64 m_engine;
};

// ---- the users

/// The users of the rounds run as the superuser, whom no permission stops:
/// the note's owner, a member of their team, a user who may only read the
/// note, and a stranger whose files lie in the folder.
constexpr uid_t kOwner = 4301;
constexpr uid_t kMate = 4302;
constexpr uid_t kReader = 4303;
constexpr uid_t kStranger = 4304;
constexpr gid_t kTeam = 4310;

QList<gid_t> groupsOf(uid_t uid)
{
    if (uid == kOwner || uid == kMate)
        return {gid_t(uid), kTeam};
    return {gid_t(uid)};
}

QString userShown(uid_t uid)
{
    switch (uid) {
    case 0: return "root";
    case kOwner: return "owner";
    case kMate: return "team-mate";
    case kReader: return "reader";
    case kStranger: return "stranger";
    default: return QString("user %1").arg(uid);
    }
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString octal(uint mode)
{
    return QString("%1").arg(mode, 4, 8, QChar(u'0'));
}

// ---- the shape of a round

/// How a copy (or a reader) reaches the note.
enum class Reach {
    Direct,      ///< by the note's own path
    FolderLink,  ///< through a symbolic link to its folder
    FileLink,    ///< through a symbolic link to the note's file, in another folder
    Beneath,     ///< beneath a FUSE view of its folder (bindfs)
};

QString reachShown(Reach reach)
{
    switch (reach) {
    case Reach::Direct: return "direct";
    case Reach::FolderLink: return "folder link";
    case Reach::FileLink: return "file link";
    case Reach::Beneath: return "beneath the view";
    }
    return {};
}

/// The runtime folder a copy's environment names.
enum class Environment { Same, Other, None };

QString environmentShown(Environment environment)
{
    switch (environment) {
    case Environment::Same: return "same XDG_RUNTIME_DIR";
    case Environment::Other: return "other XDG_RUNTIME_DIR";
    case Environment::None: return "no XDG_RUNTIME_DIR";
    }
    return {};
}

struct CopyPlan {
    char letter = 'A';
    uid_t uid = 0;
    Environment environment = Environment::Same;
    Reach reach = Reach::Direct;
    qsizetype size = 0;
    QList<mode_t> umasks;  ///< the umask of each save, in turn
    enum class Kill { None, AtMoment, AtCall } kill = Kill::None;
    int killAfter = 0;     ///< AtMoment: milliseconds after the start
    QString killCall;      ///< AtCall: the system call, as killCallsNamed() takes it
    int killFromSave = 0;  ///< AtCall: killed at the call from this save on
};

/// What the round puts at one of the note's fixed temporary names.
struct Planted {
    enum class Kind {
        Leftover,       ///< a plain file of the user's, as a killed write leaves it
        HardLink,       ///< a hard link of another file of the user's
        StrangersFile,  ///< a file of another user
        SymbolicLink,   ///< a symbolic link to another file
        Folder,         ///< a folder
        HeldLeftover,   ///< a leftover a write holds (a lock for writing on it)
        ReadLocked,     ///< a leftover the reader holds a lock on
    } kind = Kind::Leftover;
    int index = 0;
    uid_t owner = 0;
    mode_t mode = 0600;
    QString lock;  ///< ReadLocked: how (as Holder::how)

    /// Whether the next save of its owner removes it.
    bool removed() const
    {
        return kind == Kind::Leftover || kind == Kind::HardLink || kind == Kind::ReadLocked;
    }
};

QString plantedShown(Planted::Kind kind)
{
    switch (kind) {
    case Planted::Kind::Leftover: return "leftover";
    case Planted::Kind::HardLink: return "hard link of keep.txt";
    case Planted::Kind::StrangersFile: return "another user's file";
    case Planted::Kind::SymbolicLink: return "symbolic link";
    case Planted::Kind::Folder: return "folder";
    case Planted::Kind::HeldLeftover: return "leftover held by a write lock";
    case Planted::Kind::ReadLocked: return "leftover locked by a reader";
    }
    return {};
}

/// A process that holds a lock on a file for the whole round, taken as
/// `how` says: "flock shared", "flock exclusive", "fcntl read" (a lock of
/// the process), "fcntl read (open file)" or "fcntl write (open file)".
struct Holder {
    QString path;
    uid_t uid = 0;
    QString how;
};

struct ReaderPlan {
    Reach reach = Reach::Direct;
    uid_t uid = 0;
    bool flocks = false;  ///< takes a shared flock while it reads
};

struct RoundPlan {
    quint64 seed = 0;
    int number = 0;
    QString disk;
    QString name;  ///< the note's file name
    /// The note is opened by its name in other letters, which FAT does not
    /// tell apart: by every copy and reader, as FUSE keeps what it knows of
    /// a file (its size, its locks) apart for each spelling of its name.
    bool otherCase = false;
    uid_t user = 0;
    bool team = false;
    bool noteThere = true;
    qsizetype noteSize = 0;
    mode_t noteMode = 0644;
    mode_t folderMode = 0755;
    bool attribute = false;     ///< the note has a user.* attribute
    bool accessList = false;    ///< the note's access-control list names the reader
    bool defaultList = false;   ///< the folder has a default access-control list
    bool noteHardLink = false;  ///< the note has a second name in its folder
    int manyFiles = 0;          ///< other files in the folder
    int milliseconds = 300;     ///< how long the copies save
    /// The stick is pulled while the copies save (its disk unmounted) after
    /// `pullAfter` ms. The mount point stays, bare; where the note lies in
    /// a folder of the stick (`pulledDeep`), a folder of that name is then
    /// made in the bare mount point, as another program may.
    bool pulled = false;
    bool pulledDeep = false;
    int pullAfter = 0;
    /// The users' folders of locks are made anew, as at the first save
    /// after the system started.
    bool freshLocks = false;
    QList<CopyPlan> copies;
    QList<Planted> planted;
    QList<Holder> noteHolders;  ///< locks on the note
    QList<ReaderPlan> readers;

    bool onFat() const { return disk == "a FAT disk" || disk == "an exFAT disk"; }
    /// The note's name as the copies spell it.
    QString spelled() const { return otherCase ? name.toUpper() : name; }
    bool onView() const { return disk == "a bindfs view"; }
    /// fusefat, the FAT disk's server, is not made for files read and
    /// written at once: while another file is written, reads find zeros
    /// past a file's first cluster, also where no copy of the program
    /// writes or reads them, and with three processes writing it stops for
    /// good. A FAT disk gets two processes at most, and their reads are not
    /// judged.
    bool garbledReads() const { return disk == "a FAT disk" && copies.size() + readers.size() > 1; }
    bool throughFuse(Reach reach) const { return onFat() || (onView() && reach != Reach::Beneath); }
    /// Some copies or readers go through the view, some beneath it. The
    /// kernel reads a file through FUSE no further than the size it last
    /// looked up, and a file replaced beneath the view between that look
    /// and the file's opening (which goes by its name) is read cut to the
    /// size of the one before: such a view is mounted without FUSE's caches
    /// and with direct I/O, as such a view must be to be read right.
    bool mixedView() const
    {
        bool through = false;
        bool beneath = false;
        for (const CopyPlan& copy : copies)
            (copy.reach == Reach::Beneath ? beneath : through) = true;
        for (const ReaderPlan& reader : readers)
            (reader.reach == Reach::Beneath ? beneath : through) = true;
        return onView() && through && beneath;
    }
    /// The users with copies, the first user's first.
    QList<uid_t> users() const
    {
        QList<uid_t> users;
        for (const CopyPlan& copy : copies)
            if (!users.contains(copy.uid))
                users << copy.uid;
        return users;
    }
    const CopyPlan* killed() const
    {
        for (const CopyPlan& copy : copies)
            if (copy.kill != CopyPlan::Kill::None)
                return &copy;
        return nullptr;
    }
    /// The sizes of each writer's saves, by its letter ('-' for the note as
    /// it was first, 'Z' for the saves after the round).
    QHash<char, qsizetype> sizes() const
    {
        QHash<char, qsizetype> sizes {{'-', noteSize}, {'Z', noteSize}};
        for (const CopyPlan& copy : copies)
            sizes.insert(copy.letter, copy.size);
        return sizes;
    }

    QString shown() const;
};

QString RoundPlan::shown() const
{
    QStringList lines;
    lines << QString("disk: %1%13; note \"%2\"%14 %3, %4 bytes%5%6%7%8%9; folder %10%11%12")
                 .arg(disk, name, noteThere ? "there" : "gone once read")
                 .arg(noteSize)
                 .arg(onFat() ? QString() : ", mode " + octal(noteMode))
                 .arg(attribute ? ", a user attribute" : "")
                 .arg(accessList ? ", an access-control list naming the reader" : "")
                 .arg(noteHardLink ? ", a second name" : "")
                 .arg(team ? ", a team's note" : "")
                 .arg(onFat() ? "" : octal(folderMode))
                 .arg(defaultList ? " with a default access-control list" : "")
                 .arg(manyFiles ? QString(" and %1 other files").arg(manyFiles) : QString())
                 .arg(mixedView() ? " without FUSE's caches" : "")
                 .arg(otherCase ? QString(" opened as \"%1\"").arg(spelled()) : QString());
    lines << QString("copies save for %1 ms%2%3")
                 .arg(milliseconds)
                 .arg(pulled ? QString(", the stick pulled after %1 ms%2")
                                   .arg(pullAfter)
                                   .arg(pulledDeep ? " (a folder \"notes\" then made in the bare mount point)"
                                                   : " (the note at its top)")
                             : QString())
                 .arg(freshLocks ? ", the users' folders of locks made anew" : "");
    for (const CopyPlan& copy : copies) {
        QStringList umasks;
        for (const mode_t mask : copy.umasks)
            umasks << octal(mask);
        QString kill;
        if (copy.kill == CopyPlan::Kill::AtMoment)
            kill = QString(", killed after %1 ms").arg(copy.killAfter);
        else if (copy.kill == CopyPlan::Kill::AtCall)
            kill = QString(", killed at %1 from its save %2 on").arg(copy.killCall).arg(copy.killFromSave);
        lines << QString("copy %1: %2, %3, %4, %5 bytes, umasks %6%7")
                     .arg(QChar(copy.letter), userShown(copy.uid), environmentShown(copy.environment),
                          reachShown(copy.reach))
                     .arg(copy.size)
                     .arg(umasks.join(u' '), kill);
    }
    for (const Planted& planted : planted)
        lines << QString("planted at -%1: %2 of %3, mode %4%5")
                     .arg(planted.index)
                     .arg(plantedShown(planted.kind), userShown(planted.owner), octal(planted.mode),
                          planted.lock.isEmpty() ? QString() : ", " + planted.lock);
    for (const Holder& holder : noteHolders)
        lines << QString("the %1 holds a lock on the note: %2").arg(userShown(holder.uid), holder.how);
    for (const ReaderPlan& reader : readers)
        lines << QString("a reader: %1, %2%3")
                     .arg(userShown(reader.uid), reachShown(reader.reach),
                          reader.flocks ? ", with a shared flock" : "");
    return lines.join(u'\n');
}

// ---- what the processes of a round tell the test

constexpr int kMostCopies = 3;
constexpr int kMostReaders = 2;
constexpr int kMostUsers = 3;
constexpr int kLogBytes = 60000;

/// Lines of text a process of the round adds as it goes, in memory shared
/// with the test: what a process killed on the way told stays.
struct SharedLog {
    std::atomic<int> length;
    char text[kLogBytes];

    void add(const QByteArray& line)
    {
        const int at = length.load();
        const int size = int(qMin(qsizetype(kLogBytes - at), line.size() + 1));
        if (size <= 0)
            return;
        std::memcpy(text + at, (line + '\n').constData(), size_t(size));
        length.store(at + size);
    }
    QByteArray lines() const { return QByteArray(text, length.load()); }
};

struct ReadCounts {
    std::atomic<int> reads;
    std::atomic<int> wholes;
    std::atomic<int> parts;    ///< reads that found anything but one save whole
    std::atomic<int> missing;  ///< reads that found no file
    std::atomic<int> missingOnceThere;
    std::atomic<int> denied;
    char firstPart[200];
};

struct Shared {
    std::atomic<int> stop;
    SharedLog copies[kMostCopies];
    ReadCounts readers[kMostReaders];
    SharedLog finals[kMostUsers];
};

/// Memory shared with the child processes of a round.
class SharedMemory {
public:
    SharedMemory()
    {
        void* at = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            qFatal("cannot share memory with child processes");
        m_shared = new (at) Shared();
    }
    ~SharedMemory() { ::munmap(m_shared, sizeof(Shared)); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    Shared* operator->() const { return m_shared; }

private:
    Shared* m_shared;
};

/// The write whose contents `contents` are, whole ("A12", "-0"), or nothing
/// for anything else: a part of one, or one of another size than its
/// writer's saves have.
QByteArray wholeWriteOf(const QByteArray& contents, const QHash<char, qsizetype>& sizes)
{
    const QByteArray write = qptest::writeOf(contents);
    if (write.isEmpty() || !sizes.contains(write[0]))
        return {};
    if (contents != contentsOfWrite(write[0], write.mid(1).toInt(), sizes.value(write[0])))
        return {};
    return write;
}

/// What a read found that is no save whole, in a few words: its size, its
/// start, and where it first differs from the save its start names.
QByteArray partShown(const QByteArray& contents, const QHash<char, qsizetype>& sizes)
{
    QByteArray shown =
        QByteArray::number(contents.size()) + " bytes: " + contents.left(16).toPercentEncoding(" ");
    const qsizetype line = contents.indexOf('\n');
    if (contents.startsWith("write ") && line > 7 && sizes.contains(contents[6])) {
        const QByteArray whole =
            contentsOfWrite(contents[6], contents.mid(8, line - 8).toInt(), sizes.value(contents[6]));
        qsizetype at = 0;
        while (at < contents.size() && at < whole.size() && contents[at] == whole[at])
            ++at;
        shown += ", " + QByteArray::number(whole.size()) + " bytes whole, differs from byte " +
            QByteArray::number(at);
        if (at < contents.size())
            shown += " on: " + contents.mid(at, 8).toPercentEncoding(" ");
    }
    return shown;
}

/// The system calls a copy is killed at, by name.
QList<RefusedCall> killCallsNamed(const QString& name)
{
    QList<long> numbers;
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

/// Takes the ids of `uid` in a child process (the superuser keeps its own).
void becomeInChild(uid_t uid)
{
    const rlimit noCoreFile {0, 0};  // killed on purpose: nothing to look at
    ::setrlimit(RLIMIT_CORE, &noCoreFile);
    if (uid != ::geteuid() && !qptest::becomeUser(uid, groupsOf(uid)))
        ::_exit(70);
}

/// A copy of the program with the note open, saving it over and over until
/// `deadline` (at most 200 times, keepSaving), each save under its umask,
/// and killed where its plan says; it tells what it does on `log` as it goes.
void saveAsACopy(const CopyPlan& copy, const FolderItem& file, const QHash<char, qsizetype>& sizes,
                 std::pair<FileWay, QByteArray> opened, QDeadlineTimer deadline, SharedLog& log)
{
    qptest::CopySaving how;
    how.copy = copy.letter;
    how.size = copy.size;
    how.deadline = deadline;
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

/// Reads the note over and over until told to stop, counting what it finds.
void readOverAndOver(const ReaderPlan& reader, const QString& path, const QHash<char, qsizetype>& sizes,
                     const std::atomic<int>& stop, ReadCounts& counts)
{
    bool seenWhole = false;
    while (!stop.load()) {
        const FileDescriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
        ++counts.reads;
        if (!fd.valid()) {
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

/// Forks a child process that runs `work` and ends.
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

/// Waits for `child` until `deadline`, then kills it: its wait status, and
/// whether it ended in time.
std::pair<int, bool> waitFor(pid_t child, QDeadlineTimer deadline)
{
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return {status, true};
        if (ended < 0)
            qFatal("cannot wait for a child process");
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

/// Holds a lock on `path` as `holder` says in a child process until the
/// pipe `until` is closed by the test (which holds its other end,
/// `untilTold`); tells on `ready` whether it holds it.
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
            locked =
                ::fcntl(fd.get(), holder.how.endsWith("(open file)") ? F_OFD_SETLK : F_SETLK, &lock) == 0;
        }
        const char told = locked ? 1 : 0;
        (void)::write(ready, &told, 1);
        char none = 0;
        (void)::read(until[0], &none, 1);
    });
}

struct Attributes {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    QMap<QByteArray, QByteArray> extended;

    QString shown() const
    {
        QStringList names;
        for (auto attribute = extended.cbegin(); attribute != extended.cend(); ++attribute)
            names << QString::fromLatin1(attribute.key());
        return QString("mode %1, owner %2, group %3, attributes [%4]")
            .arg(octal(mode))
            .arg(uid)
            .arg(gid)
            .arg(names.join(u' '));
    }
};

std::optional<Attributes> attributesOf(const QString& path)
{
    struct stat info { };
    if (::lstat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    Attributes attributes {info.st_mode & 07777, info.st_uid, info.st_gid, {}};
    QByteArray names(65536, '\0');
    const ssize_t length = ::llistxattr(encoded(path).constData(), names.data(), size_t(names.size()));
    for (const QByteArray& name : names.left(qMax(ssize_t(0), length)).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size =
            ::lgetxattr(encoded(path).constData(), name.constData(), value.data(), size_t(value.size()));
        attributes.extended.insert(name, value.left(qMax(ssize_t(0), size)));
    }
    return attributes;
}

/// What `uid` may do with the file at `path` (R_OK, W_OK), or -1 where it
/// cannot be told.
int accessOf(const QString& path, uid_t uid)
{
    const pid_t child = runChild([&] {
        becomeInChild(uid);
        int may = 0;
        for (const int how : {R_OK, W_OK})
            if (::faccessat(AT_FDCWD, encoded(path).constData(), how, AT_EACCESS) == 0)
                may |= how;
        ::_exit(may);
    });
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 7)
        return -1;
    return WEXITSTATUS(status);
}

/// The mode, owner and group a new file made at `folder` by `uid` under
/// `umask` gets (what a save that writes a note anew gives it).
std::optional<Attributes> newFileAttributes(const QString& folder, uid_t uid, mode_t umask)
{
    const QString probe = folder + "/.probe-of-a-new-file";
    const pid_t child = runChild([&] {
        becomeInChild(uid);
        ::umask(umask);
        const int fd = ::open(encoded(probe).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ::_exit(fd >= 0 ? 0 : 1);
    });
    int status = 0;
    ::waitpid(child, &status, 0);
    std::optional<Attributes> made;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        made = attributesOf(probe);
    ::unlink(encoded(probe).constData());
    return made;
}

/// The group the files of `uid` are given.
gid_t groupOf(uid_t uid)
{
    if (::geteuid() != 0)
        return ::getegid();
    return uid == kOwner || uid == kMate ? kTeam : gid_t(uid);
}

/// Gives the file open at `fd` to `owner` (where the test may: as the
/// superuser), with `mode`.
bool giveFile(int fd, uid_t owner, gid_t group, mode_t mode)
{
    return (::geteuid() != 0 || ::fchown(fd, owner, group) == 0) && ::fchmod(fd, mode) == 0;
}

/// Writes a file of `owner` with `mode` (on a disk that `keepsOwners`).
bool plantFile(const QString& path, const QByteArray& contents, uid_t owner, mode_t mode, bool keepsOwners)
{
    const FileDescriptor fd(::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid() || ::write(fd.get(), contents.constData(), size_t(contents.size())) != contents.size())
        return false;
    return !keepsOwners || giveFile(fd.get(), owner, groupOf(owner), mode);
}

/// The files a user's locks are in (in the test's own /run/user).
QString locksFolderOf(uid_t uid)
{
    const QString runtime = qptest::UserRuntimeFolder(uid);
    return runtime.isEmpty() ? QString("/tmp/quillpads-%1/quillpads-locks").arg(uid)
                             : runtime + "/quillpads-locks";
}

/// Why a user's locks' folder is not as every save must leave it (closed
/// to everyone else, the user's, with at most 4,096 files of each kind),
/// or nothing.
std::optional<QString> locksFolderProblem(uid_t uid)
{
    const QString folder = locksFolderOf(uid);
    struct stat info { };
    if (::lstat(encoded(folder).constData(), &info) != 0)
        return std::nullopt;  // no save of the user's has taken a lock yet
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 07777) != 0700)
        return QString("the locks' folder %1 of the %2 is not theirs with mode 0700: mode %3, owner %4")
            .arg(folder, userShown(uid), octal(info.st_mode & 07777))
            .arg(info.st_uid);
    QHash<QString, int> kinds;
    for (const QString& name : qptest::namesIn(FolderItem(folder))) {
        struct stat file { };
        if (::lstat(encoded(folder + u'/' + name).constData(), &file) != 0 || !S_ISREG(file.st_mode) ||
            file.st_uid != uid || !name.endsWith(".lock"))
            return QString("the locks' folder %1 holds %2, not a lock file of the %3")
                .arg(folder, name, userShown(uid));
        ++kinds[name.section(u'-', 0, 0)];
    }
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        if (kind.value() > 4096)
            return QString("the locks' folder %1 holds %2 files of the kind %3")
                .arg(folder)
                .arg(kind.value())
                .arg(kind.key());
    return std::nullopt;
}

/// Removes a folder and all in it, mounts taken away first.
void removeAll(const QString& path)
{
    QDir(path).removeRecursively();
}

}  // namespace

class TestRandomSaves : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    quint64 m_seed = 0;
    bool m_root = false;
    bool m_filtered = false;  ///< the system takes seccomp filters
    QStringList m_disks;      ///< the disks that can be had here
    QStringList m_skipped;    ///< the shapes that cannot be had here, and why
    QMap<QString, int> m_tally;

    /// Plans round `number` of the run.
    RoundPlan plan(int number) const;

public:
    /// A run of more than a few minutes (QP_SAVE_SECONDS) is not stopped
    /// by Qt Test's watchdog of a test function, where it is not told
    /// otherwise (QTEST_FUNCTION_TIMEOUT): it is read once the test has
    /// started.
    TestRandomSaves()
    {
        bool given = false;
        const int seconds = qEnvironmentVariableIntValue("QP_SAVE_SECONDS", &given);
        if (given && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(seconds) + 600) * 1000));
    }

private slots:
    void initTestCase();
    void randomRounds();
};

void TestRandomSaves::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(qptest::runtimeFolders().isValid());  // made before any child takes a user's ids
    QVERIFY(qptest::setMode(FolderItem(m_dir.path()), 0755));
    bool seedGiven = false;
    m_seed = qEnvironmentVariable("QP_SAVE_SEED").toULongLong(&seedGiven, 0);
    if (!seedGiven)
        m_seed = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000003ULL ^ quint64(::getpid());
    m_root = ::geteuid() == 0;
    m_filtered = qptest::withRefusedCalls({}, [] {});
    m_disks << "unnamed files";
    if (m_filtered)
        m_disks << "named files";
    else
        m_skipped << "named files, kills at a system call: the system takes no filter of system calls";
    for (const char* disk : {"a bindfs view", "a FAT disk", "an exFAT disk"}) {
        const QString folder = m_dir.path() + "/probe";
        QDir().mkpath(folder);
        QString problem;
        {
            const qptest::Disk on = qptest::diskOf(disk, folder);
            if (on.mount && !on.mount->mounted())
                problem = on.mount->problem();
        }
        removeAll(folder);
        if (problem.isEmpty())
            m_disks << disk;
        else
            m_skipped << QString("%1: %2").arg(disk, problem);
    }
    if (!m_root)
        m_skipped << "other users (a team, a reader, a stranger): only the superuser can take their ids";
    qInfo("random saves: seed %llu (replay: QP_SAVE_SEED=%llu ./tst_randomsaves)", m_seed, m_seed);
    for (const QString& skipped : std::as_const(m_skipped))
        qInfo("skipped: %s", qPrintable(skipped));
}

RoundPlan TestRandomSaves::plan(int number) const
{
    Dice dice(roundSeed(m_seed, number));
    RoundPlan round;
    round.seed = m_seed;
    round.number = number;
    round.disk = dice.pick(m_disks);
    const bool fat = round.onFat();
    const bool view = round.onView();
    // Other users only where the disk keeps owners (the FUSE sticks are
    // the superuser's, who mounted them).
    const bool others = m_root && !fat;
    round.team = others && dice.chance(25);
    round.user = !m_root ? ::geteuid() : fat ? 0 : (round.team || dice.chance(60) ? kOwner : 0);
    QList<QString> names {"f.qpxml", "Notes of May.qpxml"};
    if (!fat)
        names << QString::fromUtf8("\xc3\xa4 note \xe2\x9c\x93.qpxml");
    round.name = dice.pick(names);
    // Not on exFAT: exfat-fuse ends ("BUG: unable to cleanup a node with 1
    // references") where a file open by one spelling of its name is
    // replaced through another.
    round.otherCase = round.disk == "a FAT disk" && dice.chance(25);
    round.noteThere = dice.chance(80);
    const qsizetype largest = fat ? 256 * 1024 : 2 * 1024 * 1024;
    round.noteSize = dice.size(largest);
    if (round.team)
        round.noteMode = dice.pick(QList<mode_t> {0660, 0660, 0664, 0640});
    else
        round.noteMode = dice.pick(QList<mode_t> {0644, 0600, 0640, 0664, 0604, 0400, 0444});
    round.folderMode = round.team                      ? dice.pick(QList<mode_t> {02770, 02775})
        : round.user != 0 && round.user != ::geteuid() ? dice.pick(QList<mode_t> {0755, 0700, 0750})
                                                       : 0755;
    if (!fat) {
        round.attribute = dice.chance(40);
        round.accessList = m_root && dice.chance(25);
        round.defaultList = dice.chance(15);
        round.noteHardLink = round.noteThere && dice.chance(15);
        round.manyFiles = dice.chance(15) ? dice.between(200, 2000) : 0;
    }
    round.milliseconds = dice.between(150, 500);
    if (fat && dice.chance(25)) {
        round.pulled = true;
        round.pulledDeep = dice.chance(50);
        round.pullAfter = dice.between(0, round.milliseconds);
        round.otherCase = false;
    }
    round.freshLocks = m_root && dice.chance(15);

    // The copies.
    const int copies = dice.between(1, round.disk == "a FAT disk" ? 2 : kMostCopies);
    QList<Reach> reaches {Reach::Direct, Reach::Direct, Reach::FolderLink, Reach::FileLink};
    if (view)
        reaches = {Reach::Direct, Reach::Beneath, Reach::FolderLink, Reach::FileLink};
    else if (round.pulled)  // as ~/Notes leading to the stick, mostly
        reaches = {Reach::Direct, Reach::FolderLink, Reach::FolderLink, Reach::FileLink};
    else if (fat)
        reaches = {Reach::Direct, Reach::FolderLink};
    for (int i = 0; i < copies; ++i) {
        CopyPlan copy;
        copy.letter = char('A' + i);
        copy.uid = round.team && i > 0 && dice.chance(60) ? kMate : round.user;
        copy.environment =
            dice.pick(QList<Environment> {Environment::Same, Environment::Other, Environment::None});
        copy.reach = dice.pick(reaches);
        copy.size = dice.size(largest);
        for (int save = 0; save < 8; ++save)
            copy.umasks << dice.pick(QList<mode_t> {022, 002, 077, 0277, 0377});
        round.copies << copy;
    }
    // Every fixed temporary name taken, by what no save may remove: the
    // saves take other names, which a killed one would leave for good.
    const bool allTaken = dice.chance(8);
    if (!round.pulled && dice.chance(30)) {
        CopyPlan& victim = round.copies[dice.between(0, copies - 1)];
        if (!allTaken && (!m_filtered || dice.chance(50))) {
            victim.kill = CopyPlan::Kill::AtMoment;
            victim.killAfter = dice.between(0, round.milliseconds);
        } else if (!allTaken) {
            victim.kill = CopyPlan::Kill::AtCall;
            victim.killCall = dice.pick(QList<QString> {"rename", "rename", "link", "unlink", "fdatasync",
                                                        "flock", "fchown", "fchmod", "fsetxattr"});
            victim.killFromSave = dice.between(0, 2);
        }
    }

    // What stands at the fixed temporary names.
    QList<int> free {0, 1, 2, 3, 4, 5, 6, 7};
    const int planted = round.pulled ? 0
        : allTaken                   ? kFixedTemporaryNames
        : dice.chance(60)            ? dice.between(1, 4)
                                     : 0;
    const QList<uid_t> users = round.users();
    // The reader reaches the note's folder where others may go through it.
    const bool readerReaches = others && (round.folderMode & 0001);
    for (int i = 0; i < planted; ++i) {
        Planted item;
        item.index = free.takeAt(dice.between(0, int(free.size()) - 1));
        QList<Planted::Kind> kinds;
        if (allTaken) {
            kinds << Planted::Kind::Folder;
            if (others)
                kinds << Planted::Kind::StrangersFile << Planted::Kind::SymbolicLink;
        } else {
            kinds << Planted::Kind::Leftover << Planted::Kind::Leftover << Planted::Kind::Folder;
            if (!view)
                kinds << Planted::Kind::HeldLeftover;
            if (!fat)
                kinds << Planted::Kind::HardLink << Planted::Kind::SymbolicLink;
            if (others)
                kinds << Planted::Kind::StrangersFile;
            if (readerReaches)
                kinds << Planted::Kind::ReadLocked;
        }
        item.kind = dice.pick(kinds);
        // A hard link or a symbolic link leads to one file of the first
        // user's, keep.txt.
        if (item.kind == Planted::Kind::StrangersFile)
            item.owner = dice.pick(QList<uid_t> {kStranger, kReader});
        else if (item.kind == Planted::Kind::HardLink || item.kind == Planted::Kind::SymbolicLink)
            item.owner = users.first();
        else
            item.owner = dice.pick(users);
        item.mode = dice.pick(QList<mode_t> {0000, 0200, 0400, 0600});
        // A write holds its file by a lock on it that a clean-up cannot
        // take, and by the user's lock on its name: a file the user may
        // neither read nor write is judged by the latter alone, which no
        // other program holds.
        // (The holder, the user where the test is no superuser, opens it
        // for writing.)
        if (item.kind == Planted::Kind::HeldLeftover)
            item.mode = dice.pick(m_root ? QList<mode_t> {0200, 0400, 0600} : QList<mode_t> {0200, 0600});
        if (item.kind == Planted::Kind::ReadLocked) {
            item.mode = dice.pick(QList<mode_t> {0644, 0604});
            item.lock = dice.pick(
                QList<QString> {"flock shared", "flock exclusive", "fcntl read", "fcntl read (open file)"});
        }
        round.planted << item;
    }
    // Locks the reader holds on the note, where it may read it.
    const bool readable = readerReaches && ((round.noteMode & 0004) || round.accessList);
    if (readable && round.noteThere && !round.pulled && dice.chance(25))
        round.noteHolders << Holder {{},
                                     kReader,
                                     dice.pick(QList<QString> {"flock shared", "flock exclusive",
                                                               "fcntl read", "fcntl read (open file)"})};
    // Readers reading the note all the while.
    const int readers = round.pulled ? 0
                                     : dice.between(0,
                                                    round.disk != "a FAT disk" ? kMostReaders
                                                        : copies == 1          ? 1
                                                                               : 0);
    for (int i = 0; i < readers; ++i) {
        ReaderPlan reader;
        reader.reach = dice.pick(reaches);
        reader.uid = readable && dice.chance(40) ? kReader : ::geteuid();
        reader.flocks = dice.chance(30);
        round.readers << reader;
    }
    return round;
}

namespace {

/// One round: its disk and folders, its child processes, and the checks of
/// what they left.
class Round {
public:
    Round(const RoundPlan& plan, const QString& folder) : m_plan(plan), m_folder(folder) { }
    ~Round();

    /// Sets the round up; why not, where the disk could not be had (the
    /// round is then skipped).
    std::optional<QString> setUp();
    /// Runs the copies, the readers and the holders.
    void run();
    /// What the round found amiss.
    QStringList check();
    /// The last of what each copy told, for a message.
    QString copiesTold() const
    {
        QStringList told;
        for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
            const QList<QByteArray> lines = m_shared->copies[i].lines().trimmed().split('\n');
            QStringList last;
            for (qsizetype line = qMax(qsizetype(0), lines.size() - 12); line < lines.size(); ++line)
                last << QString::fromUtf8(lines[line]).left(160);
            told << QString("copy %1 told, last: %2")
                        .arg(QChar(m_plan.copies[i].letter))
                        .arg(last.join(" | "));
        }
        return told.join(u'\n');
    }
    /// What the round did, counted for the tally of the run.
    const QMap<QString, int>& tally() const { return m_tally; }

private:
    QString notePath() const { return m_notes + u'/' + m_plan.spelled(); }
    /// The note's real path, beneath any FUSE view.
    QString realNotePath() const { return m_realNotes + u'/' + m_plan.spelled(); }
    QString pathBy(Reach reach) const;
    QString plantedName(int index) const
    {
        return QString::fromUtf8(FixedTemporaryName(encoded(m_plan.name), index));
    }
    QString discardName(int index) const
    {
        return QString::fromUtf8(DiscardName(encoded(m_plan.name), index));
    }
    /// Names as the disk tells them apart.
    QString nameKey(const QString& name) const { return m_plan.onFat() ? name.toCaseFolded() : name; }
    QSet<QString> namesNow() const;
    /// The file `name` in the note's folder, for a message.
    QString describe(const QString& name) const;
    bool keepsOwners() const { return !m_plan.onFat(); }
    /// Whether what `copy` reads of the note may be what no save wrote,
    /// for the disk's doing: on fusefat (garbledReads), or through a view
    /// of a folder that another copy changes beneath it. The program reads
    /// as many bytes as the file's status gives, and the status a FUSE
    /// server that goes by names (bindfs) gives of an open file is that of
    /// the file at its name now, which a rename beneath may have replaced
    /// since it was opened.
    bool readsUnsure(const CopyPlan& copy) const
    {
        return m_plan.garbledReads() || (m_plan.mixedView() && copy.reach != Reach::Beneath);
    }
    void runCopy(const CopyPlan& copy, qptest::StartingLine& line);
    void runFinalSaves(QStringList& problems);
    void checkCopies(QStringList& problems);
    void checkReaders(QStringList& problems);
    void checkNote(QStringList& problems);
    void checkNames(const QString& when, bool final, QStringList& problems);
    void checkPlanted(QStringList& problems);
    void checkDisk(QStringList& problems);
    /// Lets the locks of the round's holders go.
    void stopHolders();

    const RoundPlan& m_plan;
    QString m_folder;     ///< the round's own folder
    QString m_notes;      ///< the note's folder, as the copies reach it by default
    QString m_realNotes;  ///< the note's folder beneath any FUSE view
    std::unique_ptr<qptest::FuseMount> m_mount;
    QString m_image;
    SharedMemory m_shared;
    QList<pid_t> m_copies;
    QList<int> m_copyStatus;
    QList<bool> m_copyInTime;
    QList<pid_t> m_readers;
    QList<pid_t> m_holders;
    int m_holdersUntil[2] {-1, -1};
    std::optional<Attributes> m_noteBefore;
    QHash<uid_t, int> m_accessBefore;
    std::optional<Attributes> m_keepBefore;
    QSet<uid_t> m_finalSavers;  ///< the users whose save after the round took place
    bool m_madeWritable = false;
    QHash<uid_t, int> m_accessAfterCopies;
    QMap<QString, int> m_tally;
};

Round::~Round()
{
    stopHolders();
    m_mount.reset();
    removeAll(m_folder);
}

void Round::stopHolders()
{
    for (int& fd : m_holdersUntil)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    for (const pid_t holder : std::as_const(m_holders))
        ::waitpid(holder, nullptr, 0);
    m_holders.clear();
}

QString Round::pathBy(Reach reach) const
{
    switch (reach) {
    case Reach::Direct: return notePath();
    case Reach::FolderLink: return m_folder + "/link/" + m_plan.spelled();
    case Reach::FileLink: return m_folder + "/links/" + m_plan.spelled();
    case Reach::Beneath: return realNotePath();
    }
    return {};
}

std::optional<QString> Round::setUp()
{
    if (!QDir().mkpath(m_folder) || !qptest::setMode(FolderItem(m_folder), 0755))
        return QString("cannot make %1").arg(m_folder);
    if (m_plan.freshLocks)
        for (const uid_t uid : m_plan.users())
            removeAll(locksFolderOf(uid));
    if (m_plan.disk == "unnamed files" || m_plan.disk == "named files") {
        m_realNotes = m_folder + "/notes";
        m_notes = m_realNotes;
    } else if (m_plan.onView()) {
        const QString beneath = m_folder + "/beneath";
        QDir().mkpath(beneath);
        qptest::setMode(FolderItem(beneath), 0755);
        QStringList options;
        if (m_plan.mixedView())
            options << "attr_timeout=0"
                    << "entry_timeout=0"
                    << "negative_timeout=0"
                    << "direct_io";
        m_mount = std::make_unique<qptest::BindfsView>(beneath, m_folder + "/view", options);
        m_realNotes = beneath + "/notes";
        m_notes = m_folder + "/view/notes";
    } else {
        const bool fat = m_plan.disk == "a FAT disk";
        m_image = m_folder + (fat ? "/fat.img" : "/exfat.img");
        const QString at = m_folder + (fat ? "/fat" : "/exfat");
        if (fat)
            m_mount = std::make_unique<qptest::FatDisk>(m_image, at, 16384);
        else
            m_mount = std::make_unique<qptest::ExfatDisk>(m_image, at);
        m_realNotes = m_plan.pulled && !m_plan.pulledDeep ? at : at + "/notes";
        m_notes = m_realNotes;
    }
    if (m_mount && !m_mount->mounted())
        return m_mount->problem();
    if (!QDir().mkpath(m_realNotes))
        return QString("cannot make %1").arg(m_realNotes);
    const QByteArray notes = encoded(m_realNotes);
    if (keepsOwners()) {
        const FileDescriptor folder(::open(notes.constData(), O_RDONLY | O_DIRECTORY));
        if (!giveFile(folder.get(), m_plan.user, groupOf(m_plan.user), m_plan.folderMode))
            return QString("cannot give %1 to its user").arg(m_realNotes);
        if (m_plan.defaultList) {
            const QByteArray list =
                qptest::accessList({{qptest::kOwner, 7, qptest::kNoId},
                                    {qptest::kUser, 5, kReader},
                                    {qptest::kOwningGroup, (m_plan.folderMode >> 3) & 7, qptest::kNoId},
                                    {qptest::kMask, 7, qptest::kNoId},
                                    {qptest::kOthers, m_plan.folderMode & 7, qptest::kNoId}});
            if (::setxattr(notes.constData(), "system.posix_acl_default", list.constData(),
                           size_t(list.size()), 0) != 0)
                return QString("the folder takes no default access-control list");
        }
    }
    // The ways to the note.
    const QString linked = m_plan.onView() ? m_notes : m_realNotes;
    QDir().mkpath(m_folder + "/links");
    if (!QFile::link(linked, m_folder + "/link") ||
        !QFile::link(notePath(), m_folder + "/links/" + m_plan.spelled()))
        return QString("cannot make the links to the note");

    // The note, as it was last saved.
    const QByteArray note = contentsOfWrite('-', 0, m_plan.noteSize);
    {
        const FileDescriptor fd(
            ::open(encoded(m_realNotes + u'/' + m_plan.name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (!fd.valid() || ::write(fd.get(), note.constData(), size_t(note.size())) != note.size())
            return QString("cannot write the note");
        // The attribute first: a user may not give a file they may not
        // write one.
        if (m_plan.attribute && ::fsetxattr(fd.get(), "user.quillpads-test", "kept", 4, 0) != 0)
            return QString("the note takes no user attribute");
        if (keepsOwners() && !giveFile(fd.get(), m_plan.user, groupOf(m_plan.user), m_plan.noteMode))
            return QString("cannot give the note to its user");
        if (m_plan.accessList) {
            const uint mode = m_plan.noteMode;
            const QByteArray list =
                qptest::accessList({{qptest::kOwner, (mode >> 6) & 7, qptest::kNoId},
                                    {qptest::kUser, 4, kReader},
                                    {qptest::kOwningGroup, (mode >> 3) & 7, qptest::kNoId},
                                    {qptest::kMask, ((mode >> 3) & 7) | 4, qptest::kNoId},
                                    {qptest::kOthers, mode & 7, qptest::kNoId}});
            if (::fsetxattr(fd.get(), "system.posix_acl_access", list.constData(), size_t(list.size()), 0) !=
                0)
                return QString("the note takes no access-control list");
        }
    }
    if (m_plan.noteHardLink &&
        ::link(encoded(realNotePath()).constData(),
               encoded(m_realNotes + "/second name.qpxml").constData()) != 0)
        return QString("the note takes no second name");
    m_noteBefore = attributesOf(realNotePath());
    if (m_plan.team)
        for (const uid_t uid : {kOwner, kMate, kReader})
            m_accessBefore.insert(uid, accessOf(realNotePath(), uid));
    for (int i = 0; i < m_plan.manyFiles; ++i)
        if (!plantFile(m_realNotes + QString("/other-%1").arg(i), {}, m_plan.user, 0644, keepsOwners()))
            return QString("cannot make the other files");

    // What stands at the temporary names, and the locks on them.
    if (::pipe2(m_holdersUntil, O_CLOEXEC) != 0)
        qFatal("cannot make a pipe");
    QList<Holder> holders = m_plan.noteHolders;
    for (Holder& holder : holders)
        holder.path = realNotePath();
    for (const Planted& planted : m_plan.planted) {
        const QString path = m_realNotes + u'/' + plantedName(planted.index);
        const QByteArray contents = "planted " + QByteArray::number(planted.index);
        bool made = true;
        switch (planted.kind) {
        case Planted::Kind::Leftover:
        case Planted::Kind::StrangersFile:
        case Planted::Kind::HeldLeftover:
        case Planted::Kind::ReadLocked:
            made = plantFile(path, contents, planted.owner, planted.mode, keepsOwners());
            break;
        case Planted::Kind::HardLink:
        case Planted::Kind::SymbolicLink: {
            const QString keep = m_realNotes + "/keep.txt";
            if (!QFileInfo::exists(keep)) {
                made = plantFile(keep, "kept", planted.owner, planted.mode | 0400, keepsOwners());
                m_keepBefore = attributesOf(keep);
            }
            made = made &&
                (planted.kind == Planted::Kind::HardLink
                     ? ::link(encoded(keep).constData(), encoded(path).constData()) == 0
                     : QFile::link("keep.txt", path));
            break;
        }
        case Planted::Kind::Folder: made = QDir().mkdir(path); break;
        }
        if (!made)
            return QString("cannot plant %1").arg(plantedShown(planted.kind));
        // Locked by the name the copies spell: FUSE keeps what it knows of
        // a file, its locks among them, apart for each spelling of its name
        // (as a write of the program that spells it so holds the user's lock
        // on the name, which does not go by letter case).
        const QString spelled = m_realNotes + u'/' +
            QString::fromUtf8(FixedTemporaryName(encoded(m_plan.spelled()), planted.index));
        if (planted.kind == Planted::Kind::HeldLeftover)
            holders << Holder {spelled, ::geteuid(), "fcntl write (open file)"};
        else if (planted.kind == Planted::Kind::ReadLocked)
            holders << Holder {spelled, kReader, planted.lock};
    }
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        qFatal("cannot make a pipe");
    for (const Holder& holder : holders)
        m_holders << holdLock(holder, ready[1], m_holdersUntil);
    ::close(ready[1]);
    bool held = true;
    for (qsizetype i = 0; i < holders.size(); ++i) {
        char told = 0;
        held = ::read(ready[0], &told, 1) == 1 && told == 1 && held;
    }
    ::close(ready[0]);
    if (!held)
        return QString("a lock could not be taken");
    return std::nullopt;
}

void Round::runCopy(const CopyPlan& copy, qptest::StartingLine& line)
{
    // A runtime folder of the copy's own, where its environment names one.
    const QString otherRuntime = m_folder + QString("/runtime-%1").arg(QChar(copy.letter));
    if (copy.environment == Environment::Other &&
        (!QDir().mkpath(otherRuntime) ||
         ::chown(encoded(otherRuntime).constData(), copy.uid, gid_t(-1)) != 0 ||
         !qptest::setMode(FolderItem(otherRuntime), 0700)))
        qFatal("cannot make a runtime folder");
    const QHash<char, qsizetype> sizes = m_plan.sizes();
    SharedLog& log = m_shared->copies[copy.letter - 'A'];
    const bool named = m_plan.disk == "named files";
    m_copies << runChild([&] {
        // Every child of the test starts with the test's state of Qt's
        // random generator, and would draw the very same random temporary
        // names; copies of the program started by the user each draw their
        // own. Each copy moves it on by a stretch of its own, far longer
        // than all it draws in a round.
        QRandomGenerator::global()->discard(quint64(copy.letter - 'A' + 1) << 20);
        becomeInChild(copy.uid);
        if (copy.environment == Environment::Other)
            qputenv("XDG_RUNTIME_DIR", encoded(otherRuntime));
        else if (copy.environment == Environment::None)
            qunsetenv("XDG_RUNTIME_DIR");
        if (named && !qptest::refuseCalls({qptest::kNoUnnamedFiles}))
            ::_exit(77);
        const FolderItem file(pathBy(copy.reach));
        std::optional<std::pair<FileWay, QByteArray>> opened = qptest::readAsOpened(file);
        if (!opened) {
            log.add("failed - the note could not be opened");
            line.readyAndWait();
            ::_exit(0);
        }
        log.add("open " + wholeWriteOf(opened->second, sizes));
        line.readyAndWait();
        saveAsACopy(copy, file, sizes, std::move(*opened), QDeadlineTimer(m_plan.milliseconds), log);
    });
}

void Round::run()
{
    qptest::StartingLine line;
    for (const CopyPlan& copy : m_plan.copies)
        runCopy(copy, line);
    const QHash<char, qsizetype> sizes = m_plan.sizes();
    for (qsizetype i = 0; i < m_plan.readers.size(); ++i) {
        const ReaderPlan& reader = m_plan.readers[i];
        ReadCounts& counts = m_shared->readers[i];
        const std::atomic<int>& stop = m_shared->stop;
        m_readers << runChild([&] {
            becomeInChild(reader.uid);
            line.readyAndWait();
            readOverAndOver(reader, pathBy(reader.reach), sizes, stop, counts);
        });
    }
    line.waitReady(int(m_plan.copies.size() + m_plan.readers.size()));
    // Each copy has read the note: it is gone from there on (removed
    // through the view, as a change beneath it would not show there at
    // once).
    if (!m_plan.noteThere)
        ::unlink(encoded(notePath()).constData());
    line.start();
    QElapsedTimer started;
    started.start();
    const QDeadlineTimer deadline(m_plan.milliseconds + 60000);
    const auto sleepUntil = [&](int milliseconds) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(qMax(qint64(0), milliseconds - started.elapsed())));
    };
    for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
        const CopyPlan& copy = m_plan.copies[i];
        if (copy.kill == CopyPlan::Kill::AtMoment) {
            sleepUntil(copy.killAfter);
            ::kill(m_copies[i], SIGKILL);
        }
    }
    if (m_plan.pulled) {
        // Taken away at once from where it was mounted, as a pulled stick
        // is; what is open on it is left to end.
        sleepUntil(m_plan.pullAfter);
        ::umount2(encoded(m_mount->path()).constData(), MNT_DETACH);
        if (m_plan.pulledDeep)
            QDir().mkdir(m_realNotes);
    }
    for (const pid_t copy : std::as_const(m_copies)) {
        const auto [status, inTime] = waitFor(copy, deadline);
        m_copyStatus << status;
        m_copyInTime << inTime;
    }
    m_shared->stop.store(1);
    for (const pid_t reader : std::as_const(m_readers))
        waitFor(reader, QDeadlineTimer(30000));
}

QSet<QString> Round::namesNow() const
{
    QSet<QString> names;
    for (const QString& name : qptest::namesIn(FolderItem(m_realNotes)))
        if (!name.startsWith("other-"))
            names << nameKey(name);
    return names;
}

QString Round::describe(const QString& name) const
{
    const QString path = m_realNotes + u'/' + name;
    struct stat info { };
    if (::lstat(encoded(path).constData(), &info) != 0)
        return name + " (gone)";
    const QByteArray contents = S_ISREG(info.st_mode) ? qptest::contentsOf(FolderItem(path)) : QByteArray();
    return QString("%1 (%2 bytes, mode %3, owner %4, %5 links%6)")
        .arg(name)
        .arg(info.st_size)
        .arg(octal(info.st_mode & 07777))
        .arg(info.st_uid)
        .arg(info.st_nlink)
        .arg(contents.isEmpty() ? QString() : ": " + QString::fromUtf8(partShown(contents, m_plan.sizes())));
}

void Round::runFinalSaves(QStringList& problems)
{
    // Each user's next save, made with the note read anew, as the program
    // makes it once the user has seen the note: it removes what the user's
    // killed writes left. A note the owner may not write is made writable
    // first (the owner's chmod u+w), as its message tells.
    QList<uid_t> savers = m_plan.users();
    for (const Planted& planted : m_plan.planted)
        if (planted.removed() && !savers.contains(planted.owner))
            savers << planted.owner;
    struct stat info { };
    if (keepsOwners() && ::lstat(encoded(realNotePath()).constData(), &info) == 0 &&
        !(info.st_mode & S_IWUSR)) {
        ::chmod(encoded(realNotePath()).constData(), (info.st_mode & 07777) | S_IWUSR);
        m_madeWritable = true;
    }
    const QHash<char, qsizetype> sizes = m_plan.sizes();
    for (qsizetype i = 0; i < savers.size(); ++i) {
        const uid_t uid = savers[i];
        if (QFileInfo::exists(realNotePath()) && accessOf(realNotePath(), uid) != (R_OK | W_OK))
            continue;  // a team-mate the note's mode leaves out
        SharedLog& log = m_shared->finals[i];
        const pid_t saver = runChild([&] {
            becomeInChild(uid);
            ::umask(022);
            const FolderItem file(notePath());
            const std::optional<std::pair<FileWay, QByteArray>> read = qptest::readAsOpened(file);
            AtomicFileWriter writer(file, read ? std::optional(read->first) : std::nullopt);
            std::optional<WriteRefusal> refusal = writer.refusal();
            if (!refusal)
                refusal = writer.write(contentsOfWrite('Z', int(i), sizes.value('Z')));
            log.add(refusal ? refusal->reason.toUtf8() : QByteArray("saved"));
        });
        const auto [status, inTime] = waitFor(saver, QDeadlineTimer(60000));
        const QByteArray told = m_shared->finals[i].lines().trimmed();
        if (!inTime || told != "saved")
            problems << QString("the %1's save after the round failed: %2")
                            .arg(userShown(uid), inTime ? QString::fromUtf8(told) : QString("it hung"));
        else
            m_finalSavers << uid;
    }
}

void Round::checkCopies(QStringList& problems)
{
    QList<QByteArray> told;
    const CopyPlan* killed = nullptr;
    for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
        const CopyPlan& copy = m_plan.copies[i];
        const int status = m_copyStatus[i];
        told << m_shared->copies[i].lines();
        if (!m_copyInTime[i]) {
            problems << QString("copy %1 did not end within a minute").arg(QChar(copy.letter));
        } else if (killedBySignal(status)) {
            if (copy.kill == CopyPlan::Kill::None)
                problems << QString("copy %1 was killed by signal %2")
                                .arg(QChar(copy.letter))
                                .arg(WTERMSIG(status));
            killed = &copy;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            problems << QString("copy %1 ended with status %2").arg(QChar(copy.letter)).arg(status);
        }
    }
    if (killed)
        ++m_tally["rounds with a copy killed"];
    const QByteArray last = qptest::contentsOf(FolderItem(realNotePath()));
    const QByteArray lastWrite = wholeWriteOf(last, m_plan.sizes());
    if (QFileInfo::exists(realNotePath()) && lastWrite.isEmpty())
        problems << "the note holds a part of a save: " + QString::fromUtf8(partShown(last, m_plan.sizes()));

    // The saves a killed copy made but could not tell: those the file or a
    // save saw. Each saw what the copy had seen last.
    QSet<QByteArray> toldSaves;
    QList<QByteArray> allSeen {lastWrite};
    for (const QByteArray& copy : std::as_const(told))
        for (const QByteArray& line : copy.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.first() == "saved" && words.size() == 3) {
                toldSaves << words[1];
                allSeen << words[2];
            }
        }
    if (killed) {
        QByteArray killedSaw;
        for (const QByteArray& line : told[killed->letter - 'A'].split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if ((words.first() == "saved" || words.first() == "read" || words.first() == "open") &&
                words.size() >= 2)
                killedSaw = words[1];
        }
        for (const QByteArray& write : std::as_const(allSeen))
            if (!write.isEmpty() && write[0] == killed->letter && !toldSaves.contains(write)) {
                told[killed->letter - 'A'] += "saved " + write + ' ' + killedSaw + '\n';
                toldSaves << write;
            }
    }
    const qptest::CopiesReport report = qptest::CopiesReport::of(told, last);
    int saves = 0;
    for (const int copy : report.saves)
        saves += copy;
    m_tally["saves"] += saves;
    m_tally["saves that found another's change"] +=
        std::accumulate(report.asked.cbegin(), report.asked.cend(), 0);
    if (!lastWrite.isEmpty() && lastWrite != "-0" && lastWrite[0] != 'Z' && !toldSaves.contains(lastWrite))
        problems << "the note holds a save no copy made: " + QString::fromLatin1(lastWrite);
    // Copies of one user take turns: none replaces another's save unseen
    // (which save was last is not known once the stick is pulled).
    // Different users take none.
    if (!m_plan.team && !m_plan.pulled && !report.unseen.isEmpty())
        problems << "saves replaced unseen: " + report.unseen.join(u' ');

    // No failure but another program's change, or a note the copy's user
    // may not write.
    for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
        const CopyPlan& copy = m_plan.copies[i];
        const int access = m_accessAfterCopies.value(copy.uid, R_OK | W_OK);
        for (const QByteArray& line : told[i].split('\n')) {
            if (!line.startsWith("failed ") && !line.startsWith("part "))
                continue;
            const QString reason = QString::fromUtf8(line.mid(line.indexOf(' ', 7) + 1));
            const bool notWritable = reason.startsWith("The file is yours, but read-only") ||
                reason.startsWith("The file belongs to");
            if (notWritable && !(access & W_OK))
                continue;
            // Once the stick is pulled, the note's folder is gone from its
            // path, or another stands there, and the note cannot be read.
            const QByteArray kind = line.split(' ').value(1);
            if (m_plan.pulled &&
                (kind == QByteArray::number(int(WriteRefusal::Kind::FolderGone)) ||
                 kind == QByteArray::number(int(WriteRefusal::Kind::FolderChanged)) ||
                 line == "part no file"))
                continue;
            if (readsUnsure(copy) &&
                (line.startsWith("part ") || reason == "refused as changed, unchanged")) {
                ++m_tally["reads of the program FUSE cut or garbled"];
                continue;
            }
            problems << QString("copy %1 (%2): %3")
                            .arg(QChar(copy.letter), userShown(copy.uid), QString::fromUtf8(line));
        }
    }
}

void Round::checkReaders(QStringList& problems)
{
    for (qsizetype i = 0; i < m_plan.readers.size(); ++i) {
        const ReadCounts& counts = m_shared->readers[i];
        const ReaderPlan& reader = m_plan.readers[i];
        if (counts.parts > 0 && m_plan.garbledReads())
            m_tally["reads fusefat garbled"] += counts.parts;
        else if (counts.parts > 0)
            problems << QString("reader %1 (%2) found a part of a save %3 times in %4 reads, first %5")
                            .arg(i)
                            .arg(reachShown(reader.reach))
                            .arg(counts.parts.load())
                            .arg(counts.reads.load())
                            .arg(QString::fromUtf8(counts.firstPart));
        // Only through FUSE is a file replaced by a rename missing for a
        // moment; and beneath a view, where a copy replaces it through the
        // view while it is open there: libfuse first moves a file open
        // through it away to a hidden name (.fuse_hidden...), then renames.
        if (counts.missingOnceThere > 0 && !m_plan.throughFuse(reader.reach) && !m_plan.onView())
            problems << QString("reader %1 (%2) found no note %3 times once it was there")
                            .arg(i)
                            .arg(reachShown(reader.reach))
                            .arg(counts.missingOnceThere.load());
    }
}

void Round::checkNote(QStringList& problems)
{
    const std::optional<Attributes> now = attributesOf(realNotePath());
    if (!now)
        return;  // gone, and no save wrote it anew
    if (!m_plan.noteThere) {
        // Written anew: as any new file its user makes there under the umask
        // of the save that made it, which saw the note as it was first
        // ("-0"). Where that save was not told (its copy was killed), under
        // one of the umasks of any copy. Later saves kept its permissions
        // and group (a team-mate's took its owner).
        QList<std::pair<const CopyPlan*, mode_t>> made;
        for (qsizetype i = 0; i < m_plan.copies.size(); ++i)
            for (const QByteArray& line : m_shared->copies[i].lines().split('\n'))
                if (line.startsWith("saved ") && line.endsWith(" -0"))
                    made << std::pair {&m_plan.copies[i],
                                       m_plan.copies[i].umasks[line.split(' ')[1].mid(1).toInt() % 8]};
        if (made.isEmpty())
            for (const CopyPlan& copy : m_plan.copies)
                for (const mode_t mask : copy.umasks)
                    made << std::pair {&copy, mask};
        QStringList expected;
        bool matches = false;
        for (const auto& [copy, mask] : std::as_const(made)) {
            const std::optional<Attributes> file =
                newFileAttributes(m_plan.throughFuse(copy->reach) ? m_notes : m_realNotes, copy->uid, mask);
            if (!file || expected.contains(file->shown()))
                continue;
            expected << file->shown();
            matches = matches ||
                (file->mode == now->mode && file->gid == now->gid && (m_plan.team || file->uid == now->uid));
        }
        if (!matches && !expected.isEmpty())
            problems << QString("the note written anew has %1, not what a new file gets: %2")
                            .arg(now->shown(), expected.join(" or "));
        return;
    }
    if (!m_plan.team) {
        if (now->mode != m_noteBefore->mode || now->uid != m_noteBefore->uid ||
            now->gid != m_noteBefore->gid || now->extended != m_noteBefore->extended)
            problems << QString("the note's attributes were not kept: %1, was %2")
                            .arg(now->shown(), m_noteBefore->shown());
        return;
    }
    // A team's note: whoever saved it last owns it, and everybody keeps
    // the access they had.
    if (now->gid != kTeam || (now->mode & 0007) != (m_noteBefore->mode & 0007) ||
        now->extended.value("user.quillpads-test") != m_noteBefore->extended.value("user.quillpads-test"))
        problems
            << QString("the team's note was not kept: %1, was %2").arg(now->shown(), m_noteBefore->shown());
    for (const uid_t uid : {kOwner, kMate, kReader})
        if (m_accessAfterCopies.value(uid) != m_accessBefore.value(uid))
            problems << QString("the %1 may do %2 with the team's note, not %3")
                            .arg(userShown(uid))
                            .arg(m_accessAfterCopies.value(uid))
                            .arg(m_accessBefore.value(uid));
}

void Round::checkNames(const QString& when, bool final, QStringList& problems)
{
    // What must be there: the note (once written), what the round put there
    // to stay, and, after the users' saves, nothing else.
    QSet<QString> kept;
    QSet<QString> mayStay;
    if (QFileInfo::exists(realNotePath()) || m_plan.noteThere)
        kept << nameKey(m_plan.name);
    if (m_plan.noteHardLink)
        kept << "second name.qpxml";
    if (m_keepBefore)
        kept << "keep.txt";
    // What a save of its owner removes is gone after their next save, and
    // may be gone before (a copy's save may have removed it).
    for (const Planted& planted : m_plan.planted) {
        const QString name = nameKey(plantedName(planted.index));
        if (!planted.removed())
            kept << name;
        else if (!final || !m_finalSavers.contains(planted.owner))
            mayStay << name;
    }
    const CopyPlan* killed = m_plan.killed();
    // Through FUSE a file removed while open keeps a hidden name for a
    // moment: the names are looked at until they settle.
    QSet<QString> names;
    QStringList extra;
    QStringList missing;
    const QDeadlineTimer deadline(5000);
    do {
        if (!extra.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        names = namesNow();
        extra.clear();
        missing.clear();
        for (const QString& name : std::as_const(names)) {
            if (kept.contains(name) || mayStay.contains(name))
                continue;
            // A killed copy's leftover, at a fixed temporary name or a
            // discard name (where it was removing its file), until the next
            // save of its user.
            bool leftByKilled = false;
            if (killed && !(final && m_finalSavers.contains(killed->uid))) {
                for (int index = 0; index < kFixedTemporaryNames; ++index)
                    leftByKilled = leftByKilled || name == nameKey(plantedName(index));
                for (int index = 0; index < kDiscardNames; ++index)
                    leftByKilled = leftByKilled || name == nameKey(discardName(index));
            }
            if (!leftByKilled)
                extra << name;
        }
        for (const QString& name : std::as_const(kept))
            if (!names.contains(name))
                missing << name;
    } while (!extra.isEmpty() && !deadline.hasExpired());
    if (!extra.isEmpty()) {
        QStringList shown;
        for (const QString& name : std::as_const(extra))
            shown << describe(name);
        problems << QString("%1, the note's folder holds what it should not: %2").arg(when, shown.join(", "));
    }
    if (!missing.isEmpty())
        problems << QString("%1, the note's folder lacks %2").arg(when, missing.join(", "));
    if (m_plan.manyFiles) {
        const int others =
            int(qptest::namesIn(FolderItem(m_realNotes)).filter(QRegularExpression("^other-")).size());
        if (others != m_plan.manyFiles)
            problems << QString("%1, %2 of the folder's %3 other files are left")
                            .arg(when)
                            .arg(others)
                            .arg(m_plan.manyFiles);
    }
}

void Round::checkPlanted(QStringList& problems)
{
    // What a save may not remove or change is as it was.
    for (const Planted& planted : m_plan.planted) {
        const QString path = m_realNotes + u'/' + plantedName(planted.index);
        if (planted.kind == Planted::Kind::StrangersFile || planted.kind == Planted::Kind::HeldLeftover) {
            const std::optional<Attributes> now = attributesOf(path);
            // (Read where the test may: as the superuser, or where the
            // file lets its owner.)
            const bool readable = ::geteuid() == 0 || (planted.mode & S_IRUSR);
            if (!now || (keepsOwners() && (now->uid != planted.owner || now->mode != planted.mode)) ||
                (readable &&
                 qptest::contentsOf(FolderItem(path)) != "planted " + QByteArray::number(planted.index)))
                problems << QString("the %1 at -%2 was changed")
                                .arg(plantedShown(planted.kind))
                                .arg(planted.index);
        }
    }
    if (m_keepBefore) {
        const std::optional<Attributes> now = attributesOf(m_realNotes + "/keep.txt");
        if (!now || now->mode != m_keepBefore->mode || now->uid != m_keepBefore->uid ||
            qptest::contentsOf(FolderItem(m_realNotes + "/keep.txt")) != "kept")
            problems << "keep.txt, hard-linked at a temporary name, was changed";
    }
    if (m_plan.noteHardLink) {
        const QString second = m_realNotes + "/second name.qpxml";
        const std::optional<Attributes> now = attributesOf(second);
        // (The owner's chmod u+w before the saves after the round gave it
        // that too, where the saves split it from the note no sooner.)
        if (!now || (now->mode & ~mode_t(m_madeWritable ? S_IWUSR : 0)) != m_noteBefore->mode ||
            qptest::contentsOf(FolderItem(second)) != contentsOfWrite('-', 0, m_plan.noteSize))
            problems << "the note's second name does not keep the note as it was";
    }
}

void Round::checkDisk(QStringList& problems)
{
    QList<uid_t> users = m_plan.users();
    for (const uid_t uid : std::as_const(m_finalSavers))
        if (!users.contains(uid))
            users << uid;
    for (const uid_t uid : std::as_const(users))
        if (const std::optional<QString> problem = locksFolderProblem(uid))
            problems << *problem;
    if (!m_plan.onFat())
        return;
    // The disk's own check finds nothing amiss once it is unmounted (and
    // its server has ended, once no file on it is open).
    stopHolders();
    m_mount.reset();
    const QString checker = m_plan.disk == "a FAT disk" ? "fsck.fat" : "fsck.exfat";
    const QString problem = qptest::RunProgram(qptest::SystemProgram(checker), {"-n", m_image});
    if (!problem.isEmpty())
        problems << problem;
}

QStringList Round::check()
{
    QStringList problems;
    // What each user of the round may do with the note once the copies
    // ended: a save of a note its user may not write fails, as it should.
    const QList<uid_t> users =
        m_plan.team ? QList<uid_t> {kOwner, kMate, kReader} : QList<uid_t> {m_plan.user};
    for (const uid_t uid : users)
        if (QFileInfo::exists(realNotePath()))
            m_accessAfterCopies.insert(uid, accessOf(realNotePath(), uid));
    checkCopies(problems);
    if (m_plan.pulled) {
        // No save went on in the bare mount point.
        QStringList left;
        for (const QString& name : qptest::namesIn(FolderItem(m_realNotes)))
            left << describe(name);
        if (!left.isEmpty())
            problems << "after the stick was pulled, a save went on in the bare mount point: it holds " +
                    left.join(", ");
        checkDisk(problems);
        return problems;
    }
    checkReaders(problems);
    if (keepsOwners())
        checkNote(problems);
    checkNames("once the copies ended", false, problems);
    runFinalSaves(problems);
    checkNames("after each user's next save", true, problems);
    checkPlanted(problems);
    checkDisk(problems);
    return problems;
}

}  // namespace

void TestRandomSaves::randomRounds()
{
    bool roundGiven = false;
    const int only = qEnvironmentVariable("QP_SAVE_ROUND").toInt(&roundGiven);
    bool roundsGiven = false;
    int rounds = qEnvironmentVariable("QP_SAVE_ROUNDS").toInt(&roundsGiven);
    bool secondsGiven = false;
    int seconds = qEnvironmentVariable("QP_SAVE_SECONDS").toInt(&secondsGiven);
    if (!roundsGiven)
        rounds = std::numeric_limits<int>::max();
    if (!secondsGiven)
        seconds = roundsGiven ? std::numeric_limits<int>::max() / 1000 : 70;
    if (roundGiven)
        rounds = 1;
    QElapsedTimer elapsed;
    elapsed.start();
    int run = 0;
    int skipped = 0;
    for (int i = 0; i < rounds && elapsed.elapsed() < qint64(seconds) * 1000; ++i) {
        const int number = roundGiven ? only : i;
        const RoundPlan plan = this->plan(number);
        QStringList problems;
        QString told;
        {
            Round round(plan, m_dir.path() + QString("/round-%1").arg(number));
            if (const std::optional<QString> problem = round.setUp()) {
                qInfo("round %d skipped: %s: %s", number, qPrintable(plan.disk), qPrintable(*problem));
                ++skipped;
                continue;
            }
            round.run();
            problems = round.check();
            if (!problems.isEmpty())
                told = round.copiesTold();
            for (auto item = round.tally().cbegin(); item != round.tally().cend(); ++item)
                m_tally[item.key()] += item.value();
        }
        ++run;
        ++m_tally["disk: " + plan.disk];
        ++m_tally[QString("%1 copies").arg(plan.copies.size())];
        if (plan.team)
            ++m_tally["a team's note"];
        if (!plan.noteThere)
            ++m_tally["note gone"];
        if (!plan.planted.isEmpty())
            ++m_tally["something planted"];
        if (plan.pulled)
            ++m_tally["a stick pulled"];
        if (plan.freshLocks)
            ++m_tally["the folders of locks made anew"];
        if (plan.otherCase)
            ++m_tally["the note opened in other letters"];
        if (!problems.isEmpty()) {
            QFAIL(qPrintable(
                QString("seed %1 round %2 (replay: QP_SAVE_SEED=%1 QP_SAVE_ROUND=%2 ./tst_randomsaves):\n"
                        "%3\nshape:\n%4\n%5")
                    .arg(m_seed)
                    .arg(number)
                    .arg(problems.join(u'\n'), plan.shown(), told)));
        }
        if (qEnvironmentVariableIsSet("QP_SAVE_VERBOSE"))
            qInfo("round %d:\n%s", number, qPrintable(plan.shown()));
    }
    const double minutes = double(elapsed.elapsed()) / 60000.0;
    qInfo("seed %llu: %d rounds in %.1f s (%.0f a minute), %d skipped", m_seed, run, minutes * 60,
          minutes > 0 ? run / minutes : 0.0, skipped);
    for (auto item = m_tally.cbegin(); item != m_tally.cend(); ++item)
        qInfo("  %s: %d", qPrintable(item.key()), item.value());
    QVERIFY(run > 0);
}

QP_TEST_MAIN(TestRandomSaves)
#include "tst_randomsaves.moc"
