// Export and printing against the note file writer.
//
//   ./bench_output
//
// The goals: exporting a 100,000-item note in each format takes at most
// twice as long as writing its note file, and printing to PDF is linear in
// the note's size (the time per 1,000 items at 10,000 and at 100,000 items
// within 1.3x of each other). The ratios are printed after the benchmarks.

#include "BenchNotes.h"
#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "output/ExportModule.h"
#include "output/PrinterSurface.h"
#include "output/PrintingModule.h"
#include "platform/files/FolderItem.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {

// One temporary folder for every output file, made on first call and shared by all benchmarks;
// each iteration overwrites the same names in it.
QTemporaryDir& Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Notes are cached by item count, so each size is generated once (seed 42) outside any timed loop;
// BM_WriteNoteFile and BM_Export then measure the same 100,000-item note.
const ToDoListClass& Note(int items)
{
    static std::map<int, std::shared_ptr<ToDoListClass>> notes;
    auto& note = notes[items];
    if (!note)
        note = bench::GenerateNote(items, 42, bench::kLettersToEscape);
    return *note;
}

// The baseline the export ratios are divided by: the note file built in memory, then written
// atomically.
void BM_WriteNoteFile(benchmark::State& state)
{
    const ToDoListClass& tree = Note(100000);
    XMLmodule::SavedWindowState window;
    window.WindowType = QStringLiteral("ColorWindow");
    window.NoteTitle = QStringLiteral("Benchmark");
    const platform::FolderItem file(Scratch().filePath(QStringLiteral("note.qpxml")));
    for (auto _ : state) {
        const QByteArray bytes = XMLmodule::NoteFileBytes(tree, window);
        benchmark::DoNotOptimize(file.writeAllAtomically(bytes));
    }
}
BENCHMARK(BM_WriteNoteFile)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state)
{
    // The benchmark's argument is the export format; main reads these runs back under the names
    // BM_Export/0, /1 and /2.
    const auto format = output::ExportFormat(state.range(0));
    const ToDoListClass& tree = Note(100000);
    const platform::FolderItem file(Scratch().filePath(QStringLiteral("export.txt")));
    for (auto _ : state) {
        const QByteArray bytes = output::ExportText(tree, false, format).toUtf8();
        benchmark::DoNotOptimize(file.writeAllAtomically(bytes));
    }
}
BENCHMARK(BM_Export)
    ->Arg(int(output::ExportFormat::PlainText))
    ->Arg(int(output::ExportFormat::HTML))
    ->Arg(int(output::ExportFormat::BBcode))
    ->Unit(benchmark::kMillisecond);

void BM_PrintToPdf(benchmark::State& state)
{
    const int items = int(state.range(0));
    const ToDoListClass& tree = Note(items);
    for (auto _ : state) {
        // A fresh printer each iteration, so every run writes a whole new PDF from its first page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Scratch().filePath(QStringLiteral("print.pdf")));
        output::PrinterSurface surface(printer);
        output::PrintPages(tree, false, surface, 1);
        benchmark::DoNotOptimize(surface.Finish());
    }
    // The item count in thousands, times iterations, divided by the time, gives thousands per
    // second; inverting gives seconds per 1,000 items. For example, 100,000 items printed twice in
    // 20 s gives 100 × 2 / 20 = 10, inverted to 0.1 s.
    state.counters["s_per_1000_items"] = benchmark::Counter(
        double(items) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The fixed count adds "/iterations:2" to the run names, which main looks up.
BENCHMARK(BM_PrintToPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Collects the mean times to print the ratios at the end.
class Ratios : public benchmark::ConsoleReporter {
public:
    // Keyed by run name; every benchmark here reports in milliseconds, so the adjusted real time
    // is in ms.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets printing run without a display, and the preferences go into the
    // scratch folder before InitPrefFile reads them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", Scratch().filePath(QStringLiteral("config")).toUtf8());
    QGuiApplication app(argc, argv);
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter is read as 0 from the map, and its ratio lines are skipped.
    const double file = reporter.ms["BM_WriteNoteFile"];
    if (file > 0) {
        for (const char* name : {"BM_Export/0", "BM_Export/1", "BM_Export/2"})
            std::printf("%s / note file write: %.2f (goal <= 2)\n", name, reporter.ms[name] / file);
    }
    // Dividing by the thousands of items gives ms per 1,000 items: 4,000 ms at 100,000 items is
    // 40.
    const double small = reporter.ms["BM_PrintToPdf/10000/iterations:2"] / 10.0;
    const double large = reporter.ms["BM_PrintToPdf/100000/iterations:2"] / 100.0;
    if (small > 0 && large > 0)
        std::printf("print ms per 1000 items: %.2f at 10,000, %.2f at 100,000: ratio %.2f (goal <= 1.3)\n",
                    small, large, large / small);
    return 0;
}
