// Opening a large note file into a shown note window, and saving it from the
// window, against pugixml's bare parse of the file and the writing of the same
// tree without a window.
//
//   ./bench_notewindow        the benchmarks, then the two ratios
//   ./bench_notewindow --benchmark_repetitions=5   the ratios of the medians
//
// What each case measures:
// - BM_OpenIntoShownWindow: reading the note file, building its tree and
//   showing it in a note window (against BM_PugiParseFile, pugixml's parse of
//   the same file); BM_ReadNoteFileOnly: the reading part alone.
// - BM_SaveFromWindow: what Ctrl+S does in a note window opened from its
//   file, again and again: the note marked changed (untimed), then the Save
//   Note command (commands::_FileSaveNote_Action), which writes the note
//   over its own file, judged against the record the last save kept in the
//   note's Notes-menu entry, and keeps the record of this one; against
//   BM_WriteTreeAlone, the bytes of the same tree written to a file without
//   a window, judged against nothing and recorded nowhere.
//
// The two saving cases run in a process of their own, which this one starts
// with the file it wrote: that process opens a copy of the note into a
// window, as the program does, and then only saves. A save builds the file's
// bytes in one buffer (32 MiB for this note); whether the allocator has such
// a block at hand or maps a fresh one, taking a page fault for each 4 KiB
// written into it, depends on what the process did before. In a process
// that has only opened the note, as the program has, it maps a fresh one for
// every save (the "faults" column: some 5,800 a save). Run after the reading
// cases, or after a read of the whole file to print its size, the same save
// found a block at hand in some runs and not in others, and its time swung
// between runs by as much as twice.
//
// Compare figures of --benchmark_repetitions=5 runs (their medians): on a busy
// machine a single run can be off by a third.
//
// Runs on Qt's offscreen platform with its own temporary home folder.

#include "BenchApplication.h"
#include "BenchNotes.h"
#include "BenchReport.h"
#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/SaveQuillpad.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "platform/WindowList.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 100000;

// Names the case runs under (Google Benchmark adds the minimum time).
const std::string kOpen = "BM_OpenIntoShownWindow/min_time:3.000";
const std::string kReadOnly = "BM_ReadNoteFileOnly/min_time:3.000";
const std::string kPugi = "BM_PugiParseFile/min_time:3.000";
const std::string kSave = "BM_SaveFromWindow/min_time:3.000";
const std::string kWriteAlone = "BM_WriteTreeAlone/min_time:3.000";

/// Set in the environment of the process that runs the saving cases: the
/// note file it opens.
constexpr char kSaveProcessFile[] = "QUILLPADS_BENCH_SAVE_FILE";

XMLmodule::SavedWindowState windowState()
{
    return bench::NoteWindowState(QStringLiteral("ColorWindow"), 3);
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

/// True when Google Benchmark's filter (--benchmark_filter: a regular
/// expression, "all", or one with a leading '-' for the cases it does not
/// match) selects one of `names`. A process with no case to run starts none.
bool filterSelectsAny(const std::vector<std::string>& names)
{
    std::string filter = benchmark::GetBenchmarkFilter();
    const bool negative = !filter.empty() && filter.front() == '-';
    if (negative)
        filter.erase(0, 1);
    if (filter.empty() || filter == "all")
        filter = ".";
    try {
        const std::regex expression(filter, std::regex::extended);
        for (const std::string& name : names) {
            if (std::regex_search(name, expression) != negative)
                return true;
        }
        return false;
    } catch (const std::regex_error&) {
        return true;  // Google Benchmark says what is wrong with it
    }
}

// ---- the opening cases, in the first process ------------------------------------------

/// The note file, written once: `tree` is the note it holds.
struct NoteFile {
    QTemporaryDir folder;
    platform::FolderItem file;
    explicit NoteFile(const ToDoListClass& tree)
    {
        file = platform::FolderItem(folder.path()).child(QStringLiteral("Large.qpxml"));
        file.writeAllAtomically(XMLmodule::NoteFileBytes(tree, windowState()));
    }
};

void openIntoShownWindow(benchmark::State& state, const platform::FolderItem& file)
{
    for (auto _ : state) {
        NoteWindowClass* w = XMLmodule::LoadQuillpad(file, nullptr);
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        if (!w || !w->window().isVisible())
            state.SkipWithError("the note did not open");
        closeEverything();
        state.ResumeTiming();
    }
}

/// The reading part of the opening, without a window.
void readNoteFileOnly(benchmark::State& state, const platform::FolderItem& file)
{
    for (auto _ : state) {
        auto read = XMLmodule::ReadNoteFile(file);
        benchmark::DoNotOptimize(read);
        state.PauseTiming();
        read = {};
        settleAllocator();
        state.ResumeTiming();
    }
}

void pugiParseFile(benchmark::State& state, const platform::FolderItem& file)
{
    const QByteArray path = file.absolutePath().toLocal8Bit();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(path.constData(), pugi::parse_default, pugi::encoding_utf8));
    }
}

/// Runs the saving cases in a new process of this program (see the top).
int runSaveProcess(const QStringList& arguments, const platform::FolderItem& file)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSaveProcessFile), file.absolutePath());
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "the process of the saving cases did not finish\n");
        return 1;
    }
    return process.exitCode();
}

int runOpeningCases(int argc, char** argv)
{
    // Google Benchmark takes its own arguments out: the saving process gets them all.
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const bench::BenchApplication application(argc, argv);
    if (!application.ArgumentsUnderstood())
        return 1;
    const NoteFile note(*bench::GenerateNote(kItems));
    std::printf("note: %d items, %.1f MB file\n", kItems,
                double(QFileInfo(note.file.absolutePath()).size()) / 1e6);
    std::fflush(stdout);

    benchmark::RegisterBenchmark("BM_OpenIntoShownWindow", openIntoShownWindow, note.file)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RegisterBenchmark("BM_ReadNoteFileOnly", readNoteFileOnly, note.file)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RegisterBenchmark("BM_PugiParseFile", pugiParseFile, note.file)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    if (filterSelectsAny({kOpen, kReadOnly, kPugi})) {
        bench::RecordingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio(kOpen, kPugi, 3.0);
        std::fflush(stdout);
    }
    int result = 0;
    if (filterSelectsAny({kSave, kWriteAlone}))
        result = runSaveProcess(arguments, note.file);
    benchmark::Shutdown();
    return result;
}

// ---- the saving cases, in a process of their own ------------------------------------------

/// The page faults the process took so far (each a page of memory mapped afresh).
long pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/// Runs `work` in the timed loop and reports its page faults per iteration.
template <typename Work> void timeWithFaults(benchmark::State& state, Work&& work)
{
    const long before = pageFaults();
    for (auto _ : state)
        work();
    state.counters["faults"] =
        benchmark::Counter(double(pageFaults() - before), benchmark::Counter::kAvgIterations);
}

void saveFromWindow(benchmark::State& state, NoteWindowClass* w)
{
    timeWithFaults(state, [&] {
        state.PauseTiming();
        w->setModified(true);
        state.ResumeTiming();
        commands::_FileSaveNote_Action(*w);
        state.PauseTiming();
        if (w->Modified())
            state.SkipWithError("the note was not saved");
        state.ResumeTiming();
    });
}

void writeTreeAlone(benchmark::State& state, const ToDoListClass* tree, const platform::FolderItem& target)
{
    const XMLmodule::SavedWindowState saved = windowState();
    timeWithFaults(state, [&] {
        benchmark::DoNotOptimize(target.writeAllAtomically(XMLmodule::NoteFileBytes(*tree, saved)));
    });
}

int runSavingCases(int argc, char** argv, const QString& path)
{
    const bench::BenchApplication application(argc, argv);
    if (!application.ArgumentsUnderstood())
        return 1;
    // The note saved is a copy of its own, in a folder of its own.
    const QTemporaryDir targets;
    const platform::FolderItem folder(targets.path());
    const platform::FolderItem file = folder.child(QStringLiteral("Saved.qpxml"));
    NoteWindowClass* w =
        QFile::copy(path, file.absolutePath()) ? XMLmodule::LoadQuillpad(file, nullptr) : nullptr;
    if (!w || !w->myFileMenuItem) {
        std::fprintf(stderr, "the note did not open\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_SaveFromWindow", saveFromWindow, w)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RegisterBenchmark("BM_WriteTreeAlone", writeTreeAlone, w->ThisList.get(),
                                 folder.child(QStringLiteral("Alone.qpxml")))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio(kSave, kWriteAlone, 1.3);
    closeEverything();
    benchmark::Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString saveFile = qEnvironmentVariable(kSaveProcessFile);
    if (!saveFile.isEmpty())
        return runSavingCases(argc, argv, saveFile);
    return runOpeningCases(argc, argv);
}
