// Opening a large note file into a shown note window, and saving it from the
// window, against pugixml's bare parse of the file and the writing of the same
// tree without a window.
//
//   ./bench_notewindow        the benchmarks, then the two ratios
//   ./bench_notewindow --benchmark_repetitions=5   the ratios of the medians
//
// Runs on Qt's offscreen platform with its own temporary home folder.

#include "BenchApplication.h"
#include "BenchNotes.h"
#include "BenchReport.h"
#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/SaveQuillpad.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "platform/WindowList.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr int kItems = 100000;

XMLmodule::SavedWindowState windowState()
{
    return bench::NoteWindowState(QStringLiteral("ColorWindow"), 3);
}

struct Fixture {
    QTemporaryDir folder;
    platform::FolderItem file;
    std::shared_ptr<ToDoListClass> tree = bench::GenerateNote(kItems);
    Fixture()
    {
        file = platform::FolderItem(folder.path()).child(QStringLiteral("Large.qpxml"));
        file.writeAllAtomically(XMLmodule::NoteFileBytes(*tree, windowState()));
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

/// Lets the allocator finish the work of freeing a large tree now: glibc
/// merges the many small freed blocks at the next large request, which would
/// otherwise be charged to the next timed run.
void settleAllocator()
{
    void* large = std::malloc(1 << 20);
    benchmark::DoNotOptimize(large);
    std::free(large);
}

/// Closes every note window and forgets the note-file list, untimed.
void closeEverything()
{
    const QList<QWidget*> open = platform::windows().snapshot();
    for (const QPointer<QWidget>& window : QList<QPointer<QWidget>>(open.begin(), open.end())) {
        if (!window)
            continue;
        platform::windows().remove(window);
        delete window.data();
    }
    NoteFilesModule::ResetFileList(NoteFilesModule::ListFileState::Read);
    QCoreApplication::processEvents();
    settleAllocator();
}

void BM_OpenIntoShownWindow(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        NoteWindowClass* w = XMLmodule::LoadQuillpad(f.file, nullptr);
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        if (!w || !w->window().isVisible())
            state.SkipWithError("the note did not open");
        closeEverything();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenIntoShownWindow)->Unit(benchmark::kMillisecond)->MinTime(3);

/// The reading part of the opening, without a window.
void BM_ReadNoteFileOnly(benchmark::State& state)
{
    for (auto _ : state) {
        auto read = XMLmodule::ReadNoteFile(fixture().file);
        benchmark::DoNotOptimize(read);
        state.PauseTiming();
        read = {};
        settleAllocator();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadNoteFileOnly)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PugiParseFile(benchmark::State& state)
{
    const QByteArray path = fixture().file.absolutePath().toLocal8Bit();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(path.constData(), pugi::parse_default, pugi::encoding_utf8));
    }
}
BENCHMARK(BM_PugiParseFile)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_SaveFromWindow(benchmark::State& state)
{
    const Fixture& f = fixture();
    NoteWindowClass* w = XMLmodule::LoadQuillpad(f.file, nullptr);
    const platform::FolderItem target =
        platform::FolderItem(f.folder.path()).child(QStringLiteral("Saved.qpxml"));
    for (auto _ : state)
        benchmark::DoNotOptimize(XMLmodule::SaveQuillpad(target, w->ThisList.get(), *w));
    closeEverything();
}
BENCHMARK(BM_SaveFromWindow)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_WriteTreeAlone(benchmark::State& state)
{
    const Fixture& f = fixture();
    const platform::FolderItem target =
        platform::FolderItem(f.folder.path()).child(QStringLiteral("Alone.qpxml"));
    const XMLmodule::SavedWindowState saved = windowState();
    for (auto _ : state)
        benchmark::DoNotOptimize(target.writeAllAtomically(XMLmodule::NoteFileBytes(*f.tree, saved)));
}
BENCHMARK(BM_WriteTreeAlone)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::BenchApplication application(argc, argv);
    if (!application.ArgumentsUnderstood())
        return 1;
    std::printf("note: %d items, %.1f MB file\n", kItems,
                double(fixture().file.readAll(XMLmodule::kMaxNoteFileBytes).value_or(QByteArray()).size()) /
                    1e6);

    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_OpenIntoShownWindow/min_time:3.000", "BM_PugiParseFile/min_time:3.000", 3.0);
    reporter.PrintRatio("BM_SaveFromWindow/min_time:3.000", "BM_WriteTreeAlone/min_time:3.000", 1.3);
    benchmark::Shutdown();
    return 0;
}
