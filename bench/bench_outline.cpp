// Speed of the to-do list: a full rebuild of a 100,000-item note with every
// folder open, shown in a list view and repainted (against filling a plain
// vector with the same rows' texts), each structural edit of a
// 100,000-row note with the rebuild and the repaint that follow it, and the
// repaint of a row with a short name against one with a 30,000,000-character
// name.
//
//   ./build/bench/bench_outline

#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/ListBoxView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A note of `count` items shaped like a real outline: depths wander between
// 1 and 12, every folder open.
std::shared_ptr<ToDoListClass> makeNote(int count)
{
    auto tree = std::make_shared<ToDoListClass>();
    tree->Constructor();
    std::vector<ToDoNodeClass*> path;  // the last node at each depth
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % 100;
    };
    for (int i = 0; i < count; ++i) {
        std::size_t depth = path.size();  // depth of the new node: 0-based
        const auto roll = next();
        if (roll < 30 && depth < 12)
            depth = path.size();  // a child of the last node
        else if (roll < 80 && depth > 0)
            depth = path.size() - 1;  // a sibling
        else if (depth > 1)
            depth = path.size() - 2;  // one level up
        else
            depth = 0;
        if (path.empty())
            depth = 0;
        path.resize(depth);
        ToDoNodeClass* node = tree->NewNode();
        node->Index = i;
        node->ThisItem->Name = QStringLiteral("Item number %1").arg(i);
        node->ThisItem->Completed = (i % 7) == 0;
        node->Expanded = true;
        node->MyParent = path.empty() ? nullptr : path.back();
        (path.empty() ? tree->TheList : path.back()->Children).push_back(node);
        path.push_back(node);
    }
    return tree;
}

// The list bound as a note window binds it, shown in its view.
struct Window {
    std::shared_ptr<ToDoListClass> tree;
    DoubleClickLB list;
    platform::ListBoxView view {list};
    ToDoNodeClass* current = nullptr;

    explicit Window(int count) : tree(makeNote(count))
    {
        list.ColumnType(0, platform::ListBox::TypeCheckBox);
        list.ColumnWidths(QStringLiteral(",0,0,0"));
        view.resize(250, 400);
        view.show();
        list.ExpandRow = [this](int row) {
            GlobalModule::PutDataFromExpandedRow(list, row, tree.get(), false);
            GlobalModule::HighlightSelectedNote(list, current);
        };
        list.CollapseRow = [this](int row) { GlobalModule::UnExpandData(list, row, tree.get()); };
        // The current item far down the note, so re-selection runs through most rows.
        current = tree->FindByIndex(count * 9 / 10);
        refresh();
    }

    // The rebuild of the rows, then the view laid out and painted at once.
    void rebuild()
    {
        GlobalModule::PutDataListInListBox(list, tree.get(), false);
        repaint();
    }

    // As the note window refreshes its list after an edit.
    void refresh()
    {
        {
            const platform::ListBox::RebuildScope rebuild(list);
            GlobalModule::PutDataListInListBox(list, tree.get(), false);
            GlobalModule::AddBlankEntry(tree.get(), list, false);
        }
        repaint();
    }

    void repaint()
    {
        view.syncLayout();
        view.viewport()->repaint();
    }

    void select(int row) { list.ListIndex(row); }

    int rowOf(const ToDoNodeClass* node) const
    {
        for (int row = 0; row < list.ListCount(); ++row) {
            if (list.RowNode(row) == node)
                return row;
        }
        return -1;
    }
};

// The plain baseline: the same rows' texts pushed into a vector, in list order.
std::vector<QString> plainTexts(const ToDoListClass& tree)
{
    std::vector<QString> texts;
    tree.ForEachNode([&](const ToDoNodeClass* node, int) { texts.push_back(node->ThisItem->Name); });
    return texts;
}

void BM_PlainVector100k(benchmark::State& state)
{
    const auto tree = makeNote(100000);
    for (auto _ : state) {
        auto texts = plainTexts(*tree);
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_PlainVector100k)->Unit(benchmark::kMillisecond);

void BM_Rebuild100k(benchmark::State& state)
{
    Window w(100000);
    for (auto _ : state) {
        w.rebuild();
        benchmark::DoNotOptimize(w.list.ListCount());
    }
    state.counters["rows"] = w.list.ListCount();
}
BENCHMARK(BM_Rebuild100k)->Unit(benchmark::kMillisecond);

// ---- edits of a 100,000-row note, each with the rebuild and repaint that follow ----

constexpr int kEditRows = 100000;
constexpr int kMiddle = kEditRows / 2;

void BM_Insert100k(benchmark::State& state)
{
    Window w(kEditRows);
    for (auto _ : state) {
        const qint32 index = GlobalModule::InsertNewItem(w.list, kMiddle, w.tree.get(), false, false);
        w.refresh();
        state.PauseTiming();
        ToDoNodeClass* made = w.tree->FindByIndex(index);
        NodeList& siblings = w.tree->SiblingsOf(made);
        siblings.erase(siblings.begin() + PositionOf(siblings, made));
        w.refresh();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Insert100k)->Unit(benchmark::kMillisecond);

void BM_Delete100k(benchmark::State& state)
{
    XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), false);
    Window w(kEditRows);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh leaf to delete, placed in the middle of the note.
        GlobalModule::InsertNewItem(w.list, kMiddle, w.tree.get(), false, false);
        w.refresh();
        const int row = w.list.ListCount() / 2;
        int target = row;
        while (w.list.RowNode(target)->ThisItem->Name != QStringLiteral("**New**"))
            ++target;
        state.ResumeTiming();
        GlobalModule::DeleteEntry(w.list, target, w.tree.get());
        w.refresh();
    }
}
BENCHMARK(BM_Delete100k)->Unit(benchmark::kMillisecond);

void BM_IndentUnindent100k(benchmark::State& state)
{
    Window w(kEditRows);
    // A row with an earlier sibling.
    int row = kMiddle;
    while (GlobalModule::PositionOfRow(w.list, row) == 0)
        ++row;
    ToDoNodeClass* node = w.list.RowNode(row);
    const bool indent = state.range(0) == 0;
    for (auto _ : state) {
        if (indent) {
            state.PauseTiming();
            const int r = w.rowOf(node);
            state.ResumeTiming();
            GlobalModule::IndentNode(w.list, r, w.tree.get());
            w.refresh();
            state.PauseTiming();
            GlobalModule::UnindentNode(w.list, w.rowOf(node), w.tree.get());
            w.refresh();
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            GlobalModule::IndentNode(w.list, w.rowOf(node), w.tree.get());
            w.refresh();
            const int r = w.rowOf(node);
            state.ResumeTiming();
            GlobalModule::UnindentNode(w.list, r, w.tree.get());
            w.refresh();
        }
    }
}
BENCHMARK(BM_IndentUnindent100k)->Arg(0)->Arg(1)->ArgNames({"unindent"})->Unit(benchmark::kMillisecond);

void BM_DragMove100k(benchmark::State& state)
{
    Window w(kEditRows);
    bool up = true;
    for (auto _ : state) {
        // Move the middle row up past a stretch of rows, then back down.
        w.select(kMiddle);
        const int drop = up ? kMiddle - 200 : kMiddle + 200;
        benchmark::DoNotOptimize(GlobalModule::ReorderByDrag(w.list, drop, w.tree.get()));
        w.refresh();
        up = !up;
    }
}
BENCHMARK(BM_DragMove100k)->Unit(benchmark::kMillisecond);

// Painting a list of one item whose name is `state.range(0)` characters
// long: a row costs the same to paint for a name of any length.
void BM_PaintRowWithNameOfLength(benchmark::State& state)
{
    auto tree = std::make_shared<ToDoListClass>();
    tree->Constructor();
    ToDoNodeClass* node = tree->NewNode();
    node->ThisItem->Name = QString(qsizetype(state.range(0)), QLatin1Char('x'));
    tree->TheList.push_back(node);
    DoubleClickLB list;
    list.ColumnType(0, platform::ListBox::TypeCheckBox);
    list.ColumnWidths(QStringLiteral(",0,0,0"));
    platform::ListBoxView view {list};
    view.resize(250, 400);
    view.show();
    GlobalModule::PutDataListInListBox(list, tree.get(), false);
    view.syncLayout();
    // Painted into an image, as the screen's backing store would be.
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.viewport()->render(&image);
    if (view.lastPaintedRowCount() < 1)
        state.SkipWithError("no row was painted");
    state.SetLabel(std::to_string(state.range(0)) + " characters");
}
BENCHMARK(BM_PaintRowWithNameOfLength)->Arg(16)->Arg(30'000'000)->Unit(benchmark::kMicrosecond);

// Median wall time of `runs` calls of `work`, in milliseconds.
template <typename Work> double medianMs(int runs, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Preferences in a throw-away folder, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    {
        Window w(100000);
        std::size_t sink = 0;
        const double plain = medianMs(15, [&] { sink += plainTexts(*w.tree).size(); });
        const double rebuild = medianMs(15, [&] {
            w.rebuild();
            sink += static_cast<std::size_t>(w.list.ListCount());
        });
        std::printf("100,000 open rows: rebuild and repaint %.2f ms, plain vector %.2f ms, ratio %.2f "
                    "(goal <= 3)\n",
                    rebuild, plain, rebuild / plain);
        // The rows alone, as the list engine builds them, with no view.
        DoubleClickLB bare;
        bare.ExpandRow = [&](int row) {
            GlobalModule::PutDataFromExpandedRow(bare, row, w.tree.get(), false);
            GlobalModule::HighlightSelectedNote(bare, w.current);
        };
        const double rows = medianMs(15, [&] {
            GlobalModule::PutDataListInListBox(bare, w.tree.get(), false);
            sink += static_cast<std::size_t>(bare.ListCount());
        });
        std::printf("100,000 open rows without a view: rebuild %.2f ms, ratio %.2f\n", rows, rows / plain);
        benchmark::DoNotOptimize(sink);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
