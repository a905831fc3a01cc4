// The atomic write of a small file (a note of a few kilobytes) into a folder
// that holds nothing else and into ones that hold many other files: every
// write looks in its folder for what killed writes of the file left behind,
// which should cost the same however many files the folder holds. And two
// processes writing one large file at once, over and over, as one note open
// in two copies of the program is saved by both: every write should take the
// file's place.
//
//   ./bench_atomicwrite    a folder of 0, 10,000 and 100,000 other files; two
//                          writers of 200 writes of 2 MB each, on the disk
//                          the benchmark was built on and, run as root,
//                          through a bindfs view of a folder there; two
//                          copies of the program with one note of 2 MB open
//                          saving it 200 times each, keeping their records
//                          of the file, on those disks and on FAT and exFAT
//                          images mounted through FUSE; run as root, the
//                          first save by a team member of a note shared with
//                          30 users by name, with the system's accounts and
//                          with 20,000 users and 5,000 groups more

#include "Mounts.h"
#include "SavingCopies.h"
#include "TestAccounts.h"
#include "TestDisks.h"
#include "TwoProcesses.h"
#include "platform/files/FolderItem.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

/// A folder of the benchmark's own on the disk it was built on (where /tmp
/// may be in memory), removed when it goes.
QTemporaryDir folderOnTheBuildsDisk()
{
    return QTemporaryDir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                         QStringLiteral("/atomic-write-XXXXXX"));
}

void BM_WriteInFolderOf(benchmark::State& state)
{
    const int others = int(state.range(0));
    QTemporaryDir folder = folderOnTheBuildsDisk();
    if (!folder.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (int i = 0; i < others; ++i) {
        QFile file(QDir(folder.path()).filePath(QStringLiteral("other note %1.qpxml").arg(i)));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the folder's files cannot be made");
            return;
        }
    }
    // The files made are on the disk before the writes are timed, as a
    // user's folder is: the first syncs would write them out too.
    ::sync();
    const platform::FolderItem note(QDir(folder.path()).filePath(QStringLiteral("note.qpxml")));
    const QByteArray bytes(4096, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(note.writeAllAtomically(bytes));
}
BENCHMARK(BM_WriteInFolderOf)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/// The disk the benchmarks of two processes at once write on, by their
/// argument: 0, a folder on the disk the benchmark was built on; 1, a bindfs
/// view of such a folder; 2, a FAT image through fusefat; 3, an exFAT image
/// through exfat-fuse. All but the first need root.
std::unique_ptr<qptest::FuseMount> diskFor(int64_t kind, const QTemporaryDir& folder)
{
    const QString scratch = folder.path();
    switch (kind) {
    case 1: {
        const QString beneath = scratch + QStringLiteral("/beneath");
        QDir().mkpath(beneath);
        return std::make_unique<qptest::BindfsView>(beneath, scratch + QStringLiteral("/view"));
    }
    case 2:
        return std::make_unique<qptest::FatDisk>(scratch + QStringLiteral("/fat.img"),
                                                 scratch + QStringLiteral("/fat"));
    case 3:
        return std::make_unique<qptest::ExfatDisk>(scratch + QStringLiteral("/exfat.img"),
                                                   scratch + QStringLiteral("/exfat"));
    default: return nullptr;
    }
}

/// A folder of the benchmark's own on the disk `kind` (diskFor), mounted as
/// long as it lives.
class ScratchDisk {
public:
    explicit ScratchDisk(int64_t kind)
        : m_disk(m_folder.isValid() ? diskFor(kind, m_folder) : nullptr)
    {
    }
    /// Why the benchmark cannot write there, if it cannot.
    std::optional<QString> problem() const
    {
        if (!m_folder.isValid())
            return QStringLiteral("no temporary folder");
        if (m_disk && !m_disk->mounted())
            return m_disk->problem();
        return std::nullopt;
    }
    /// The folder to write in.
    QString path() const { return m_disk ? m_disk->path() : m_folder.path(); }

private:
    QTemporaryDir m_folder = folderOnTheBuildsDisk();
    std::unique_ptr<qptest::FuseMount> m_disk;  // unmounted before the folder goes
};

/// Writes `file` `writes` times with `size` bytes of `letter`: the number of
/// writes that failed and, on the next line, the message of the first.
QByteArray writeOverAndOver(const platform::FolderItem& file, char letter, int writes, qsizetype size)
{
    const QByteArray bytes(size, letter);
    int failures = 0;
    QByteArray firstFailure;
    for (int i = 0; i < writes; ++i) {
        if (const std::optional<QString> failure = file.writeAllAtomically(bytes)) {
            if (failures++ == 0)
                firstFailure = failure->toUtf8().replace('\n', ' ');
        }
    }
    return QByteArray::number(failures) + '\n' + firstFailure;
}

/// Two processes that each write one file of 2 MB 200 times, at once: the
/// failures of all 400 writes (counter "failures"), their time and the CPU
/// time both processes took. Argument 0: in a folder on the disk the
/// benchmark was built on; 1: in a bindfs view of such a folder (FUSE: no
/// unnamed temporary files), which needs root.
void BM_TwoWritersOfOneFile(benchmark::State& state)
{
    constexpr int kWrites = 200;
    constexpr qsizetype kSize = 2 * 1024 * 1024;
    const ScratchDisk disk(state.range(0));
    if (const std::optional<QString> problem = disk.problem()) {
        state.SkipWithError(qPrintable(*problem));
        return;
    }
    const platform::FolderItem file(disk.path() + QStringLiteral("/note.qpxml"));
    int failures = 0;
    QString firstFailure;
    double cpuSeconds = 0;
    for (auto _ : state) {
        rusage before {};
        ::getrusage(RUSAGE_CHILDREN, &before);
        const auto began = std::chrono::steady_clock::now();
        const QList<qptest::ChildTold> writers = qptest::inTwoProcessesAtOnce(
            [&](char letter) { return writeOverAndOver(file, letter, kWrites, kSize); });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        for (const qptest::ChildTold& writer : writers) {
            const qsizetype line = writer.told.indexOf('\n');
            bool told = line > 0;
            const int failed = told ? writer.told.left(line).toInt(&told) : 0;
            if (!told) {
                failures += kWrites;  // the writer did not end as it should
                continue;
            }
            failures += failed;
            if (firstFailure.isEmpty() && failed > 0)
                firstFailure = QString::fromUtf8(writer.told.mid(line + 1));
        }
        rusage after {};
        ::getrusage(RUSAGE_CHILDREN, &after);
        const auto seconds = [](const timeval& time) {
            return double(time.tv_sec) + double(time.tv_usec) / 1e6;
        };
        cpuSeconds += seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
            seconds(before.ru_stime);
    }
    state.counters["failures"] = failures;
    state.counters["writes"] = double(2 * kWrites) * double(state.iterations());
    state.counters["cpu_s"] = cpuSeconds;
    if (!firstFailure.isEmpty())
        state.SetLabel(firstFailure.toStdString());
}
BENCHMARK(BM_TwoWritersOfOneFile)
    ->ArgName("bindfs")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// Two copies of the program with one note of 2 MB open, each saving it 200
/// times at once, each keeping the record of the file as it last read or
/// wrote it and reading the file again where a save finds the other's
/// change (qptest::saveOverAndOver): the saves that took the file's place
/// ("saves"), those that found the other's change ("asked"), the saves
/// replaced by the other's without its having seen them ("unseen"; goal:
/// none), the reads that found a part of a save ("parts"; goal: none) and
/// the saves that failed otherwise ("failures"). Argument: the disk
/// (diskFor).
void BM_TwoCopiesOfOneNote(benchmark::State& state)
{
    constexpr int kSaves = 200;
    constexpr qsizetype kSize = 2 * 1024 * 1024;
    const ScratchDisk disk(state.range(0));
    if (const std::optional<QString> problem = disk.problem()) {
        state.SkipWithError(qPrintable(*problem));
        return;
    }
    const platform::FolderItem file(disk.path() + QStringLiteral("/note.qpxml"));
    qptest::CopiesReport report;
    for (auto _ : state) {
        if (const std::optional<QString> failure =
                file.writeAllAtomically(qptest::contentsOfWrite('-', 0, kSize))) {
            state.SkipWithError(qPrintable(*failure));
            return;
        }
        const auto began = std::chrono::steady_clock::now();
        const QList<qptest::ChildTold> copies = qptest::inTwoProcessesAtOnce(
            [&](char copy) { return qptest::saveOverAndOver(file, copy, kSaves, INT_MAX, kSize); });
        QList<QByteArray> told;
        for (const qptest::ChildTold& copy : copies)
            told << copy.told;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        report = qptest::CopiesReport::of(told, file.readAll(qint64(1) << 30).value_or(QByteArray()));
    }
    state.counters["saves"] = report.saves.value(0) + report.saves.value(1);
    state.counters["asked"] = report.asked.value(0) + report.asked.value(1);
    state.counters["unseen"] = double(report.unseen.size());
    state.counters["parts"] = report.parts;
    state.counters["failures"] = report.failures;
    if (!report.firstFailure.isEmpty())
        state.SetLabel(report.firstFailure.toStdString());
}
BENCHMARK(BM_TwoCopiesOfOneNote)
    ->ArgName("disk")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The first save by a member of a team of a 4 KB note that another user
/// owns and shares with the team and with 30 users by name, each of whom may
/// read and write it: the file becomes the saver's, and what it gives each
/// one is judged against the note, which looks the system's accounts up.
/// Run as root, with accounts of the benchmark's own in place of the
/// system's (in a mount namespace of its own, TestAccounts): argument 0, the
/// system's and the note's; 20000, 20,000 users and 5,000 groups (of four
/// members each) more, before the note's, as a large site's files hold them.
/// Counters: the opens of /etc/passwd ("passwd_opens") and of /etc/group
/// ("group_opens") a save.
void BM_FirstSaveByATeamMember(benchmark::State& state)
{
    constexpr int kNamed = 30;
    constexpr gid_t kTeam = 4300;
    constexpr uid_t kOwner = 4301;  // in the team: its own group
    constexpr uid_t kSaver = 4303;  // in the team; its own group is its number
    constexpr uid_t kFirstNamed = 4310;
    constexpr uid_t kFirstOther = 100000;
    if (::geteuid() != 0) {
        state.SkipWithError("only the superuser can put accounts of its own in place of the system's");
        return;
    }
    const int others = int(state.range(0));
    QByteArray users;
    QByteArray groups;
    for (int i = 0; i < others; ++i)
        users += qptest::UserLine("other" + QByteArray::number(i), kFirstOther + uid_t(i), kFirstOther);
    for (int i = 0; i < others / 4; ++i) {
        QList<QByteArray> members;
        for (int member = 4 * i; member < 4 * i + 4; ++member)
            members << "other" + QByteArray::number(member);
        groups += qptest::GroupLine("others" + QByteArray::number(i), kFirstOther + gid_t(i), members);
    }
    users += qptest::UserLine("qpowner", kOwner, kTeam) + qptest::UserLine("qpsaver", kSaver, kSaver);
    QList<uid_t> named;
    for (int i = 0; i < kNamed; ++i) {
        named << kFirstNamed + uid_t(i);
        users += qptest::UserLine("qpnamed" + QByteArray::number(i), named.last(), named.last());
    }
    groups += qptest::GroupLine("qpteam", kTeam, {"qpsaver"}) + qptest::GroupLine("qpsaver", kSaver);
    qptest::TestAccounts accounts(users, groups);
    if (const std::optional<QString> problem = accounts.problem()) {
        state.SkipWithError(qPrintable(*problem));
        return;
    }

    QTemporaryDir folder = folderOnTheBuildsDisk();
    const QString shared = folder.path() + QStringLiteral("/shared");
    const QByteArray sharedPath = QFile::encodeName(shared);
    if (!folder.isValid() || ::chmod(QFile::encodeName(folder.path()).constData(), 0755) != 0 ||
        !QDir().mkdir(shared) || ::chown(sharedPath.constData(), kOwner, kTeam) != 0 ||
        ::chmod(sharedPath.constData(), 0770) != 0) {
        state.SkipWithError("no folder for the team");
        return;
    }
    const platform::FolderItem note(shared + QStringLiteral("/note.qpxml"));
    const QByteArray bytes(4096, 'x');
    const QByteArray list = qptest::SharedNoteList(named);
    if (note.writeAllAtomically(bytes)) {
        state.SkipWithError("the note cannot be written");
        return;
    }
    ::sync();
    qint64 passwdOpens = 0;
    qint64 groupOpens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The note is the owner's again, as it was before the team member's
        // first save.
        if (const int error = qptest::GiveWithList(note.absolutePath(), kOwner, kTeam, list)) {
            state.SkipWithError(std::strerror(error));
            break;
        }
        accounts.opens();
        std::optional<QString> failure;
        {
            const qptest::AsUser saver(kSaver, kSaver, {kTeam}, folder.path());
            state.ResumeTiming();
            failure = note.writeAllAtomically(bytes);
            state.PauseTiming();
        }
        const qptest::TestAccounts::Opens opens = accounts.opens();
        passwdOpens += opens.users;
        groupOpens += opens.groups;
        if (failure) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
        state.ResumeTiming();
    }
    state.counters["passwd_opens"] =
        benchmark::Counter(double(passwdOpens), benchmark::Counter::kAvgIterations);
    state.counters["group_opens"] =
        benchmark::Counter(double(groupOpens), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstSaveByATeamMember)->ArgName("users")->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
