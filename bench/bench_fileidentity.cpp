// What telling a file apart costs (its identity: the look at a path that a
// request of a later launch makes for every file it hands over, and an export
// for the file it would write), by the kind of disk and the number of files
// in the path's folder: on the home folder's disk, through a bindfs view of
// that folder (a FUSE disk that tells letter cases apart), and on a FAT image
// mounted through fusefat (a FUSE disk that ignores them; folders of at most
// 400 files, which fusefat makes slowly enough). Each alone (a
// lookup of its own, as an export makes) and within one lookup for many paths
// (as a request does). The goal: a path costs the same whatever its folder
// holds.
//
//   ./bench_fileidentity            (as root, to mount the FUSE disks;
//                                    otherwise the home folder's disk alone)

#include "Mounts.h"
#include "TestDisks.h"
#include "platform/files/FileIdentity.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

/// A folder of `files` files, named "note-<i>.qpxml", made under `base`.
QString makeFolder(const QString& base, int files)
{
    const QString folder = base + QStringLiteral("/folder-%1").arg(files);
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/note-%1.qpxml").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
    }
    return folder;
}

/// The identity of `paths[i]`, one after another: each alone, or all in one
/// lookup.
void identities(benchmark::State& state, const std::vector<platform::FolderItem>& paths, bool oneLookup)
{
    if (paths.empty()) {
        state.SkipWithError("no folder");
        return;
    }
    platform::FileLookup shared;
    std::size_t next = 0;
    for (auto _ : state) {
        const platform::FolderItem& path = paths[next];
        next = (next + 1) % paths.size();
        if (oneLookup) {
            benchmark::DoNotOptimize(shared.identityOf(path));
        } else {
            platform::FileLookup alone;
            benchmark::DoNotOptimize(alone.identityOf(path));
        }
    }
    state.counters["listings"] = double(shared.listingsTaken());
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // fusefat makes a file in a folder of thousands in seconds: FAT's
    // folders stay small.
    const QList<int> sizes {20, 2000, 20000};
    const QList<int> fatSizes {20, 400};
    struct Disk {
        QString name;
        QString base;  ///< where its folders are
    };
    std::vector<Disk> disks {{QStringLiteral("home"), work.path() + QStringLiteral("/home")}};
    QDir().mkpath(disks.front().base);
    // The FUSE disks, where the benchmark may mount them (as root).
    std::unique_ptr<qptest::BindfsView> view;
    std::unique_ptr<qptest::FatDisk> fat;
    if (::geteuid() == 0) {
        view = std::make_unique<qptest::BindfsView>(disks.front().base, work.path() + QStringLiteral("/view"));
        if (view->mounted())
            disks.push_back({QStringLiteral("bindfs"), view->path()});
        // Room for the benchmark's folders of many files.
        fat = std::make_unique<qptest::FatDisk>(work.path() + QStringLiteral("/fat.img"),
                                                work.path() + QStringLiteral("/fat"), 131072);
        if (fat->mounted())
            disks.push_back({QStringLiteral("fusefat"), fat->path()});
    }
    // The home folder's disk holds every folder; the view shows them; FAT
    // gets folders of its own (a FAT folder holds at most 65,534 names).
    std::vector<std::vector<platform::FolderItem>> keep;
    for (const Disk& disk : disks) {
        for (const int size : disk.name == QLatin1String("fusefat") ? fatSizes : sizes) {
            const QString folder = disk.name == QLatin1String("bindfs")
                ? disk.base + QStringLiteral("/folder-%1").arg(size)
                : makeFolder(disk.base, size);
            std::vector<platform::FolderItem> paths;
            // Paths of the folder's own files, in other letters on FAT.
            for (int i = 0; i < 20 && !folder.isEmpty(); ++i) {
                const QString name = QStringLiteral("note-%1.qpxml").arg(i * (size / 20));
                paths.emplace_back(folder + u'/' +
                                   (disk.name == QLatin1String("fusefat") ? name.toUpper() : name));
            }
            keep.push_back(paths);
            for (const bool oneLookup : {false, true})
                benchmark::RegisterBenchmark(
                    qPrintable(QStringLiteral("identity/%1/%2 files/%3")
                                   .arg(disk.name)
                                   .arg(size)
                                   .arg(oneLookup ? QStringLiteral("one lookup") : QStringLiteral("alone"))),
                    [paths, oneLookup](benchmark::State& state) { identities(state, paths, oneLookup); })
                    ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
