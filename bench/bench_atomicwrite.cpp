// The atomic write of a small file (a note of a few kilobytes) into a folder
// that holds nothing else and into one that holds many other files: every
// write looks through its folder once for what killed writes of the file left
// behind, so the size of the folder is what it costs.
//
//   ./bench_atomicwrite                 a folder of 0 and of 10,000 other files

#include "platform/FolderItem.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void BM_WriteInFolderOf(benchmark::State& state)
{
    const int others = int(state.range(0));
    QTemporaryDir folder;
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
    const platform::FolderItem note(QDir(folder.path()).filePath(QStringLiteral("note.qpxml")));
    const QByteArray bytes(4096, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(note.writeAllAtomically(bytes));
}
BENCHMARK(BM_WriteInFolderOf)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
