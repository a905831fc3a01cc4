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
//                          images mounted through FUSE

#include "Mounts.h"
#include "SavingCopies.h"
#include "TestDisks.h"
#include "platform/FolderItem.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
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

/// What one of the writers of BM_TwoWritersOfOneFile did.
struct WriterReport {
    int failures = 0;
    char firstFailure[240] {};  ///< the message of the first write that failed
};

/// Writes `file` `writes` times with `size` bytes of `letter`, in a child
/// process that starts writing once the other end of the pipe `start` is
/// closed (by every process); its report comes through the pipe `report`.
pid_t startWriter(const platform::FolderItem& file, char letter, int writes, qsizetype size,
                  const int start[2], const int report[2])
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::close(start[1]);
    ::close(report[0]);
    char none = 0;
    (void)::read(start[0], &none, 1);
    const QByteArray bytes(size, letter);
    WriterReport told;
    for (int i = 0; i < writes; ++i) {
        if (const std::optional<QString> failure = file.writeAllAtomically(bytes)) {
            if (told.failures++ == 0)
                qstrncpy(told.firstFailure, failure->toUtf8().constData(), sizeof told.firstFailure);
        }
    }
    (void)::write(report[1], &told, sizeof told);
    ::_exit(0);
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
    QTemporaryDir folder = folderOnTheBuildsDisk();
    if (!folder.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::unique_ptr<qptest::BindfsView> view;
    QString writtenIn = folder.path();
    if (state.range(0) == 1) {
        const QString beneath = folder.filePath(QStringLiteral("beneath"));
        QDir().mkpath(beneath);
        view = std::make_unique<qptest::BindfsView>(beneath, folder.filePath(QStringLiteral("view")));
        if (!view->mounted()) {
            state.SkipWithError(qPrintable(view->problem()));
            return;
        }
        writtenIn = view->path();
    }
    const platform::FolderItem file(writtenIn + QStringLiteral("/note.qpxml"));
    int failures = 0;
    QString firstFailure;
    double cpuSeconds = 0;
    for (auto _ : state) {
        int start[2];
        int reports[2][2];
        if (::pipe(start) != 0 || ::pipe(reports[0]) != 0 || ::pipe(reports[1]) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        rusage before {};
        ::getrusage(RUSAGE_CHILDREN, &before);
        const auto began = std::chrono::steady_clock::now();
        pid_t writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i] = startWriter(file, char('a' + i), kWrites, kSize, start, reports[i]);
            ::close(reports[i][1]);
        }
        ::close(start[1]);  // both at once
        for (int i = 0; i < 2; ++i) {
            WriterReport told;
            if (::read(reports[i][0], &told, sizeof told) != ssize_t(sizeof told))
                told.failures = kWrites;  // the writer did not end as it should
            ::close(reports[i][0]);
            ::waitpid(writers[i], nullptr, 0);
            failures += told.failures;
            if (firstFailure.isEmpty() && told.failures > 0)
                firstFailure = QString::fromUtf8(told.firstFailure);
        }
        ::close(start[0]);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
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

/// The disk BM_TwoCopiesOfOneNote saves on, by its argument: 0, a folder on
/// the disk the benchmark was built on; 1, a bindfs view of such a folder;
/// 2, a FAT image through fusefat; 3, an exFAT image through exfat-fuse. All
/// but the first need root.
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
    QTemporaryDir folder = folderOnTheBuildsDisk();
    if (!folder.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::unique_ptr<qptest::FuseMount> disk = diskFor(state.range(0), folder);
    if (disk && !disk->mounted()) {
        state.SkipWithError(qPrintable(disk->problem()));
        return;
    }
    const platform::FolderItem file((disk ? disk->path() : folder.path()) + QStringLiteral("/note.qpxml"));
    qptest::CopiesReport report;
    for (auto _ : state) {
        if (const std::optional<QString> failure =
                file.writeAllAtomically(qptest::contentsOfWrite('-', 0, kSize))) {
            state.SkipWithError(qPrintable(*failure));
            return;
        }
        int start[2];
        int reports[2][2];
        if (::pipe(start) != 0 || ::pipe(reports[0]) != 0 || ::pipe(reports[1]) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto began = std::chrono::steady_clock::now();
        pid_t copies[2];
        for (int i = 0; i < 2; ++i) {
            copies[i] = ::fork();
            if (copies[i] == 0) {
                ::close(start[1]);
                ::close(reports[i][0]);
                char none = 0;
                (void)::read(start[0], &none, 1);
                const QByteArray told = qptest::saveOverAndOver(file, char('A' + i), kSaves, INT_MAX, kSize);
                for (qsizetype done = 0; done < told.size();) {
                    const ssize_t wrote =
                        ::write(reports[i][1], told.constData() + done, size_t(told.size() - done));
                    if (wrote <= 0)
                        break;
                    done += wrote;
                }
                ::_exit(0);
            }
            ::close(reports[i][1]);
        }
        ::close(start[1]);  // both at once
        QList<QByteArray> told;
        for (int i = 0; i < 2; ++i) {
            const platform::FileDescriptor report(reports[i][0]);
            told << platform::ReadUpTo(report.get(), 1 << 24).value_or(QByteArray());
            ::waitpid(copies[i], nullptr, 0);
        }
        ::close(start[0]);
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

}  // namespace

BENCHMARK_MAIN();
