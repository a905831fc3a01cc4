/*
 * Gives every fuzz target the same setup, failure report, tree checks and text checks.
 * `initialize()` must run first and only once per process: it builds a static Qt core application
 * and a temporary home, points HOME and XDG_CONFIG_HOME there, and installs `RecordingDialogs`.
 * `dialogs()` and `scratchFile()` then read the two globals it sets. `fail()` prints a report and
 * aborts. `checkTreeShape` and `describeTree` both walk the tree in `ForEachNode` order: the first
 * checks its links, the second renders each node as a comparable line.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

namespace {
// Set by `initialize()`; `dialogs()` dereferences it with no check, so nothing may call
// `dialogs()` earlier.
RecordingDialogs* g_dialogs = nullptr;
// The scratch home's path; `scratchFile` appends names to it.
QString g_home;
}  // namespace

void fail(const char* file, int line, const char* condition, const QString& detail)
{
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n%s\n", file, line, condition,
                 detail.toUtf8().constData());
    std::fflush(stderr);
    // Aborting rather than exiting makes the fuzzer record the current input as a crash.
    std::abort();
}

void RecordingDialogs::message(QWidget*, const QString& text)
{
    messages << text;
}

platform::AlertAnswer RecordingDialogs::alert(QWidget*, const platform::Alert& alert)
{
    messages << QStringLiteral("alert: ") + alert.message;
    // Answering Cancel lets code that asks the user go on down its cancelled branch.
    return platform::AlertAnswer::Cancel;
}

std::optional<platform::FolderItem> RecordingDialogs::openFile(QWidget*, const QString&,
                                                               const platform::FolderItem&,
                                                               const QList<platform::FileFilter>&)
{
    return std::nullopt;
}

std::optional<platform::FolderItem> RecordingDialogs::saveFile(QWidget*, const QString&,
                                                               const platform::FolderItem&, const QString&,
                                                               const QList<platform::FileFilter>&)
{
    return std::nullopt;
}

std::optional<platform::FolderItem> RecordingDialogs::chooseFolder(QWidget*, const QString&,
                                                                   const platform::FolderItem&)
{
    return std::nullopt;
}

std::optional<QColor> RecordingDialogs::chooseColor(QWidget*, const QString&, const QColor&)
{
    return std::nullopt;
}

std::optional<QString> RecordingDialogs::promptText(QWidget*, const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

bool RecordingDialogs::pageSetup(QWidget*, QPrinter&)
{
    return false;
}

bool RecordingDialogs::print(QWidget*, QPrinter&)
{
    return false;
}

void initialize(int* argc, char*** argv)
{
    // Function-local statics are built on the first call only, and they live until the process
    // ends.
    static QCoreApplication app(*argc, *argv);
    // `QTemporaryDir` replaces the X's with a unique suffix. `/dev/shm` is preferred so that the
    // files stay in memory.
    static QTemporaryDir home(QDir("/dev/shm").exists()
                                  ? QStringLiteral("/dev/shm/quillpads-fuzz-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/quillpads-fuzz-XXXXXX"));
    if (!home.isValid())
        fail(__FILE__, __LINE__, "home.isValid()", QStringLiteral("no temporary folder"));
    g_home = home.path();
    // The `.config` folder is made here, before XDG_CONFIG_HOME names it.
    QDir().mkpath(g_home + QStringLiteral("/.config"));
    qputenv("HOME", g_home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (g_home + QStringLiteral("/.config")).toUtf8());
    auto dialogs = std::make_unique<RecordingDialogs>();
    // The raw pointer must be taken before the move, because `dialogs` is empty afterwards.
    g_dialogs = dialogs.get();
    platform::setDialogs(std::move(dialogs));
}

RecordingDialogs& dialogs()
{
    return *g_dialogs;
}

platform::FolderItem scratchFile(const QString& name)
{
    return platform::FolderItem(g_home + u'/' + name);
}

QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

void checkTreeShape(const ToDoListClass& tree)
{
    // Walk with an explicit stack of parents: the tree may be very deep.
    qint32 expected = 0;
    std::vector<const ToDoNodeClass*> parents;
    tree.ForEachNode([&](const ToDoNodeClass* node, int depth) {
        FUZZ_CHECK(node != nullptr, QString());
        FUZZ_CHECK(node->ThisItem != nullptr, QString());
        FUZZ_CHECK(node->Index == expected,
                   QStringLiteral("Index %1 where %2 was due").arg(node->Index).arg(expected));
        ++expected;
        // Cuts the stack back to the ancestors of this node. For example, a node at depth 3 after
        // the stack [a, b, c] leaves [a, b], so its parent is b. A depth-1 node leaves the stack
        // empty, so its parent is null.
        parents.resize(size_t(depth - 1));
        const ToDoNodeClass* parent = parents.empty() ? nullptr : parents.back();
        FUZZ_CHECK(node->MyParent == parent, QStringLiteral("node %1 has a wrong parent").arg(node->Index));
        FUZZ_CHECK(&node->Owner() == &tree, QString());
        parents.push_back(node);
    });
    // The number of nodes visited must equal the tree's own count.
    FUZZ_CHECK(qsizetype(expected) == tree.CountNodes(), QString());
}

QStringList describeTree(const ToDoListClass& tree, const std::function<QString(const QString&)>& text)
{
    QStringList lines;
    tree.ForEachNode([&](const ToDoNodeClass* node, int depth) {
        // For example, "2 5 C- [name] [note]" is depth 2, Index 5, completed, collapsed.
        lines << QStringLiteral("%1 %2 %3%4 [%5] [%6]")
                     .arg(depth)
                     .arg(node->Index)
                     .arg(node->ThisItem->Completed ? u'C' : u'-')
                     .arg(node->Expanded ? u'E' : u'-')
                     .arg(text(node->ThisItem->Name), text(node->ThisItem->Note));
    });
    return lines;
}

bool hasForbiddenControlCharacter(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        // Byte values 9, 10 and 13 (tab, line feed, carriage return) are allowed. Byte 0 is not
        // counted.
        if (code >= 1 && code <= 31 && code != 9 && code != 10 && code != 13)
            return true;
    }
    return false;
}

bool hasControlCharacterBesidesLineFeed(const QString& text)
{
    for (const QChar c : text) {
        // Flags C0 controls (other than line feed), DEL and the C1 range 0x80–0x9F. The test runs
        // per UTF-16 unit, and surrogates are never in these ranges.
        if (c != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)))
            return true;
    }
    return false;
}

}  // namespace fuzz
