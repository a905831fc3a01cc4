// A shortcut (the menu update that enables every item, Paste among them, and
// the dispatch of the command) in a shown note window while another program
// holds 50 MiB of text on the clipboard, against the same shortcut with an
// empty clipboard.
//
//   ./bench_clipboard        the two benchmarks, then their ratio
//
// Runs on an X display of its own (Xvfb, started here, so no clipboard of the
// user's is touched), with its own temporary home folder. The other program
// is the tests' clipboard owner (build/tests/e2e_clipboard_owner, or the one
// QP_E2E_CLIPBOARD_OWNER names).

#include "BenchApplication.h"
#include "BenchNotes.h"
#include "BenchReport.h"
#include "PrivateDisplay.h"
#include "model/NoteFile.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "platform/MenuItem.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kClipboardBytes = 50LL * 1024 * 1024;

/// Lets the event loop run until `done` or a few seconds have passed.
template <typename Done> bool processEventsUntil(Done done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

/// Does `change` to the clipboard and lets the event loop run until this
/// program has heard of it (the clipboard's changed signal), so that a timed
/// run starts with the menus knowing the new clipboard.
template <typename Change> bool changeClipboard(Change change)
{
    bool changed = false;
    const QMetaObject::Connection watch =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [&changed] { changed = true; });
    const bool done = change() && processEventsUntil([&changed] { return changed; });
    QObject::disconnect(watch);
    return done;
}

/// The other program holding text on the clipboard.
class ClipboardOwner {
public:
    /// Starts the owner with `bytes` of text; false when it did not come up.
    bool start(qint64 bytes)
    {
        stop();
        QString program = qEnvironmentVariable("QP_E2E_CLIPBOARD_OWNER");
        if (program.isEmpty())
            program =
                QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/e2e_clipboard_owner");
        if (!QFileInfo(program).isExecutable())
            return false;
        return changeClipboard([&] {
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process->start(program, {QString::number(bytes)});
            return processEventsUntil([this] {
                       return m_process->canReadLine() || m_process->state() == QProcess::NotRunning;
                   }) &&
                m_process->readLine().trimmed() == "owning";
        });
    }

    /// Ends the owner: the clipboard is empty.
    void stop()
    {
        if (!m_process)
            return;
        changeClipboard([this] {
            m_process->terminate();
            return m_process->waitForFinished(5000);
        });
        m_process.reset();
    }

private:
    std::unique_ptr<QProcess> m_process;
};

ClipboardOwner& owner()
{
    static ClipboardOwner instance;
    return instance;
}

/// A standard note of a few items, shown and active, its note field focused
/// with some text in it.
NoteWindowClass* noteWindow()
{
    static NoteWindowClass* window = [] {
        static QTemporaryDir folder;
        const platform::FolderItem file =
            platform::FolderItem(folder.path()).child(QStringLiteral("Bench.qpxml"));
        file.writeAllAtomically(XMLmodule::NoteFileBytes(
            *bench::GenerateNote(20), bench::NoteWindowState(QStringLiteral("NormalWindow"), 0)));
        NoteWindowClass* w = XMLmodule::LoadQuillpad(file, nullptr);
        if (!w)
            return w;
        w->window().activateWindow();
        SelectAllEditField* field = w->NoteEF();
        field->setEnabled(true);
        field->setPlainText(QStringLiteral("A line of the note"));
        field->setFocus();
        processEventsUntil([field] { return QApplication::focusWidget() == field; });
        return w;
    }();
    return window;
}

/// The shortcut of Select All, as the window's shortcut key runs it.
void runShortcuts(benchmark::State& state, bool pasteExpected)
{
    platform::MenuItem* selectAll = platform::findMenuItem(QStringLiteral("EditSelectAll"));
    if (!noteWindow() || !selectAll) {
        state.SkipWithError("no note window");
        return;
    }
    // Once untimed: the clipboard says what it offers.
    platform::activateShortcut(*selectAll);
    if (platform::findMenuItem(QStringLiteral("EditPaste"))->Enabled != pasteExpected) {
        state.SkipWithError("Paste is not enabled as the clipboard says");
        return;
    }
    for (auto _ : state)
        platform::activateShortcut(*selectAll);
}

void BM_ShortcutEmptyClipboard(benchmark::State& state)
{
    owner().stop();
    runShortcuts(state, false);
}
BENCHMARK(BM_ShortcutEmptyClipboard)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_ShortcutLargeClipboard(benchmark::State& state)
{
    if (!owner().start(kClipboardBytes)) {
        state.SkipWithError("the clipboard owner (tests/e2e_clipboard_owner) did not start");
        return;
    }
    runShortcuts(state, true);
    owner().stop();
}
BENCHMARK(BM_ShortcutLargeClipboard)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv)
{
    const bench::PrivateDisplay display;
    if (display.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start (scripts/deps.sh installs it)\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    const bench::BenchApplication application(argc, argv);
    if (!application.ArgumentsUnderstood())
        return 1;
    std::printf("clipboard: %lld MiB of text held by another program, or none\n", kClipboardBytes >> 20);

    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    owner().stop();
    reporter.PrintRatio("BM_ShortcutLargeClipboard/min_time:1.000",
                        "BM_ShortcutEmptyClipboard/min_time:1.000", 1.2);
    benchmark::Shutdown();
    return 0;
}
