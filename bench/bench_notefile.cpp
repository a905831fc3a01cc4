// Reading and writing note files against pugixml's bare parse and
// serialisation of the same document.
//
//   ./bench_notefile                       all benchmarks, then the ratios
//   ./bench_notefile --benchmark_filter=Note   without the large cases

#include "BenchNotes.h"
#include "BenchReport.h"
#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "model/WellFormedXml.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

using namespace XMLmodule;

namespace {

constexpr int kItems = 100000;

SavedWindowState windowState()
{
    SavedWindowState state;
    state.WindowType = QStringLiteral("ColorWindow");
    state.WindowColor = QColor(255, 228, 94);
    state.NoteTitle = QStringLiteral("Benchmark");
    state.WindowHeight = 300;
    state.WindowWidth = 250;
    return state;
}

struct Fixture {
    std::shared_ptr<ToDoListClass> tree = bench::GenerateNote(kItems);
    SavedWindowState state = windowState();
    QByteArray bytes = NoteFileBytes(*tree, state);
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

/// The same note with an "=" in the name of its last item: the check of
/// attribute names then walks the markup of the whole document.
const QByteArray& bytesWithEqualsSign()
{
    static const QByteArray bytes = [] {
        const Fixture& f = fixture();
        ToDoNodeClass* last = f.tree->TheList.back();
        while (!last->Children.empty())
            last = last->Children.back();
        const QString name = last->ThisItem->Name;
        last->ThisItem->Name = name + QStringLiteral(" a = b");
        QByteArray made = NoteFileBytes(*f.tree, f.state);
        last->ThisItem->Name = name;
        return made;
    }();
    return bytes;
}

class StringWriter : public pugi::xml_writer {
public:
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

/// Releases a tree read by a benchmark, including the allocator's deferred
/// work: glibc merges the many small freed blocks at the next large request,
/// which would otherwise be charged to the next read.
void releaseTree(std::optional<NoteFileContent>& content)
{
    content.reset();
    void* large = std::malloc(1 << 20);
    benchmark::DoNotOptimize(large);
    std::free(large);
}

/// Reads the note file's bytes into a tree, again and again.
void readRepeatedly(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
        benchmark::DoNotOptimize(content);
        // Releasing the tree is not part of reading it (see BM_NoteRelease).
        state.PauseTiming();
        releaseTree(content);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

/// Parses the bytes with the checks of well-formedness that pugixml leaves
/// out, again and again.
void checkedParseRepeatedly(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(
            model::ParseWellFormedXml(doc, bytes.constData(), size_t(bytes.size()), pugi::parse_default));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_NoteRead(benchmark::State& state)
{
    readRepeatedly(state, fixture().bytes);
}
BENCHMARK(BM_NoteRead)->Unit(benchmark::kMillisecond);

// The same note in UTF-16, decoded exactly (by code unit) before the parse.
void BM_NoteReadUtf16(benchmark::State& state)
{
    static const QByteArray bytes = QStringEncoder(
        QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(QString::fromUtf8(fixture().bytes));
    readRepeatedly(state, bytes);
}
BENCHMARK(BM_NoteReadUtf16)->Unit(benchmark::kMillisecond);

// A file far larger than any note (a sparse file of 3 GiB, a disk image given
// a note's name): refused from its size, nothing read or allocated.
void BM_NoteRefusedFromItsSize(benchmark::State& state)
{
    const QTemporaryDir dir;
    const platform::FolderItem file(dir.filePath(QStringLiteral("disk image.qpxml")));
    {
        QFile out(file.absolutePath());
        if (!out.open(QIODevice::WriteOnly) || !out.resize(qint64(3) << 30)) {
            state.SkipWithError("cannot make the sparse file");
            return;
        }
    }
    for (auto _ : state) {
        NoteFileRead read = ReadNoteFile(file);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_NoteRefusedFromItsSize)->Unit(benchmark::kMicrosecond);

void BM_NoteRelease(benchmark::State& state)
{
    const QByteArray& bytes = fixture().bytes;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
        state.ResumeTiming();
        releaseTree(content);
    }
}
BENCHMARK(BM_NoteRelease)->Unit(benchmark::kMillisecond);

void BM_NotePugiParse(benchmark::State& state)
{
    const QByteArray& bytes = fixture().bytes;
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default,
                                                 pugi::encoding_utf8));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_NotePugiParse)->Unit(benchmark::kMillisecond);

// The same parse with the checks of well-formedness that pugixml leaves out.
void BM_NoteCheckedParse(benchmark::State& state)
{
    checkedParseRepeatedly(state, fixture().bytes);
}
BENCHMARK(BM_NoteCheckedParse)->Unit(benchmark::kMillisecond);

// The checked parse at its slowest: the markup is walked to the end of the
// document for the attribute names.
void BM_NoteCheckedParseWalkingAll(benchmark::State& state)
{
    checkedParseRepeatedly(state, bytesWithEqualsSign());
}
BENCHMARK(BM_NoteCheckedParseWalkingAll)->Unit(benchmark::kMillisecond);

void BM_NoteReadWalkingAll(benchmark::State& state)
{
    readRepeatedly(state, bytesWithEqualsSign());
}
BENCHMARK(BM_NoteReadWalkingAll)->Unit(benchmark::kMillisecond);

void BM_NoteBuildDocument(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        pugi::xml_document doc;
        BuildNoteDocument(*f.tree, f.state, doc);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_NoteBuildDocument)->Unit(benchmark::kMillisecond);

void BM_NoteWrite(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        QByteArray bytes = NoteFileBytes(*f.tree, f.state);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_NoteWrite)->Unit(benchmark::kMillisecond);

void BM_NotePugiSerialise(benchmark::State& state)
{
    const Fixture& f = fixture();
    pugi::xml_document doc;
    BuildNoteDocument(*f.tree, f.state, doc);
    for (auto _ : state) {
        StringWriter writer;
        doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.out);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_NotePugiSerialise)->Unit(benchmark::kMillisecond);

// Note files of about 200 MB: many items, and one item with a 200 MB note
// text; and one item with a name of 30,000,000 characters.
struct LargeNote {
    std::shared_ptr<ToDoListClass> tree;
    QByteArray bytes;
};

const LargeNote& manyItems()
{
    static const LargeNote note = [] {
        LargeNote made {bench::GenerateNote(850000, 7), {}};
        made.bytes = NoteFileBytes(*made.tree, windowState());
        return made;
    }();
    return note;
}

const LargeNote& oneLongNoteText()
{
    static const LargeNote note = [] {
        auto tree = std::make_shared<ToDoListClass>();
        tree->Constructor();
        ToDoNodeClass* node = tree->NewNode();
        node->ThisItem->Note = QString(200 * 1000 * 1000, u'n');
        tree->TheList.push_back(node);
        LargeNote made {tree, {}};
        made.bytes = NoteFileBytes(*made.tree, windowState());
        return made;
    }();
    return note;
}

const LargeNote& oneLongName()
{
    static const LargeNote note = [] {
        auto tree = std::make_shared<ToDoListClass>();
        tree->Constructor();
        ToDoNodeClass* node = tree->NewNode();
        node->ThisItem->Name = QString(30 * 1000 * 1000, u'n');
        tree->TheList.push_back(node);
        LargeNote made {tree, {}};
        made.bytes = NoteFileBytes(*made.tree, windowState());
        return made;
    }();
    return note;
}

template <const LargeNote& (*Note)()> void BM_LargeWrite(benchmark::State& state)
{
    const LargeNote& note = Note();
    for (auto _ : state) {
        QByteArray bytes = NoteFileBytes(*note.tree, windowState());
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB"] = double(note.bytes.size()) / 1e6;
}
BENCHMARK_TEMPLATE(BM_LargeWrite, manyItems)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_LargeWrite, oneLongNoteText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_LargeWrite, oneLongName)->Unit(benchmark::kMillisecond)->Iterations(1);

template <const LargeNote& (*Note)()> void BM_LargeRead(benchmark::State& state)
{
    const LargeNote& note = Note();
    for (auto _ : state) {
        std::optional<NoteFileContent> content = ReadNoteDocument(note.bytes);
        benchmark::DoNotOptimize(content);
    }
    state.counters["MB"] = double(note.bytes.size()) / 1e6;
}
BENCHMARK_TEMPLATE(BM_LargeRead, manyItems)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_LargeRead, oneLongNoteText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_LargeRead, oneLongName)->Unit(benchmark::kMillisecond)->Iterations(1);

template <const LargeNote& (*Note)()> void BM_LargePugiParse(benchmark::State& state)
{
    const LargeNote& note = Note();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(note.bytes.constData(), size_t(note.bytes.size()),
                                                 pugi::parse_default, pugi::encoding_utf8));
    }
}
BENCHMARK_TEMPLATE(BM_LargePugiParse, manyItems)->Unit(benchmark::kMillisecond)->Iterations(1);

// Time per item stays flat as notes grow: reading and writing are linear.
void BM_Scaling(benchmark::State& state)
{
    const int items = int(state.range(0));
    const auto tree = bench::GenerateNote(items, 3);
    {
        // One untimed pass, so that the runs measure the work and not the
        // first touch of fresh memory.
        std::optional<NoteFileContent> warmUp = ReadNoteDocument(NoteFileBytes(*tree, windowState()));
        releaseTree(warmUp);
    }
    for (auto _ : state) {
        QByteArray written = NoteFileBytes(*tree, windowState());
        std::optional<NoteFileContent> content = ReadNoteDocument(written);
        benchmark::DoNotOptimize(content);
        state.PauseTiming();
        releaseTree(content);
        state.ResumeTiming();
    }
    state.counters["ns_per_item"] = benchmark::Counter(
        double(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scaling)->Arg(25000)->Arg(100000)->Arg(400000)->MinTime(2)->Unit(benchmark::kMillisecond);

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

void reportMemoryPerItem()
{
    const QByteArray& bytes = fixture().bytes;
    malloc_trim(0);
    const long rssBefore = residentKilobytes();
    const size_t heapBefore = mallinfo2().uordblks;
    std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
    const size_t heapAfter = mallinfo2().uordblks;
    const long rssAfter = residentKilobytes();
    std::printf("note: %d items, %.1f MB file\n", kItems, double(bytes.size()) / 1e6);
    std::printf("memory per item of a read tree: heap %.0f bytes, resident %.0f bytes\n",
                double(heapAfter - heapBefore) / kItems, double(rssAfter - rssBefore) * 1024.0 / kItems);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    reportMemoryPerItem();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_NoteRead", "BM_NotePugiParse", 2.5);
    reporter.PrintRatio("BM_NoteReadWalkingAll", "BM_NotePugiParse", 2.5);
    reporter.PrintRatio("BM_NoteReadUtf16", "BM_NoteRead", 0);
    reporter.PrintRatio("BM_NoteCheckedParse", "BM_NotePugiParse", 1.1);
    reporter.PrintRatio("BM_NoteCheckedParseWalkingAll", "BM_NotePugiParse", 0);
    reporter.PrintRatio("BM_NoteWrite", "BM_NotePugiSerialise", 2.0);
    benchmark::Shutdown();
    return 0;
}
