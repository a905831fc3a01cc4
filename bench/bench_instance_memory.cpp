// The running program's memory while later launches of the user's own send
// it requests, against the idle program.
//
//   ./bench_instance_memory                        every case below
//   ./bench_instance_memory CALLERS FRAMES LENGTH  one load of your own
//   ./bench_instance_memory message-box            the cases with a message box alone
//   ./bench_instance_memory handed-paths           the case of many paths with notes open alone
//   ./bench_instance_memory many-notes [NOTES...]  the case of many notes in one request alone
//                                                  (of 400, 800 and 1,600 notes, or those given)
//
// Requests never finished: each caller sends frames of more paths, as large
// as frames go, of absolute paths of one length, as far as the program takes
// them; once every caller has sent what it could, all go. The two loads: 48
// callers of 5 frames of one-character paths ("/", the paths that cost the
// program the most for the bytes sent), and 64 callers (as many as are heard
// at once) of 5 frames of the longest paths (the most memory held). Printed:
// the program's memory idle, at its peak (VmHWM) and 15 seconds after the
// callers have gone, and the budget of what requests may hold.
//
// Requests that wait for a dialog: with a message box open in the program,
// 24 callers each send a whole request of 873,806 one-character paths (5
// frames) and wait for its answer; then the box is closed, as a user closes
// it, and later launches ask the program, one after another, to come to the
// front for 40 seconds. Printed: the memory idle (with the box open), at its
// peak and 15 seconds after the last of those launches, and the longest that
// any of them waited from the box's closing on. This case runs on an X server
// of its own (Xvfb, closed with xdotool), once as a first start (with the
// new note it makes, which has no file) and once with 5 notes open (note
// files in the fresh home, with an empty note-file list, named on the
// program's command line), which every handed path is held against.
//
// Many paths with notes open: one later launch hands over 50,000 paths of
// files that are not there, with no note open and with 30 notes open, three
// times each, taking turns. Timed: from the launch's first byte to the
// program's answer that it took the request, and to the message box that
// names the files that opened no note, which the program shows once it has
// worked the whole request off (watched for with xdotool on an X server of
// its own). Printed: each time and the median of each; the median with 30
// notes open should be at most twice the median with none.
//
// Many notes in one request: one later launch hands over 400, 800 and 1,600
// note files (of 5 items each, each its own file, none of them known to the
// program yet) and, last, one path of a file that is not there, with no note
// open, on an X server of its own; once with colour notes and once with
// standard notes (which carry a menu bar), three times each, taking turns.
// Timed: from the launch's first byte until every note is open and the
// program shows the message that names the missing file, which it does once
// it has worked the request off (the time it last used the processor before
// it waited for that message to be answered). Printed: each time, the time a note, the medians, and how
// many times as long 1,600 notes took as 400 (goal: at most 4.5 times).
//
// The program (build/src/quillpads, or the one QP_BENCH_PROGRAM names) is
// started afresh for each case, with a fresh home folder. The exit status is
// 1 when a peak is more than the budget + 100 MB above idle, memory after the
// callers of a load more than 64 MB above idle, a launch waited more than 30
// seconds after the message box closed, 50,000 paths with 30 notes open
// took more than twice as long as with none, or 1,600 notes in one request
// took more than 4.5 times as long as 400.

#include "BenchNotes.h"
#include "PrivateDisplay.h"
#include "model/NoteFile.h"
#include "platform/instance/InstanceChannel.h"
#include "platform/instance/codec/InstanceCodec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace InstanceCodec = platform::InstanceCodec;

constexpr qint64 kMB = 1000 * 1000;
constexpr int kAfterMs = 15000;
// The requests that wait for a message box: as many as 24 later launches
// send, each of as many one-character paths as five frames hold.
constexpr int kWaitingCallers = 24;
constexpr qsizetype kWaitingPaths = 873806;
// How long later launches ask the program to come to the front once the box
// has closed, and the longest any of them may wait.
constexpr int kAskingMs = 40000;
constexpr int kLongestWaitMs = 30000;
// The notes open in the message-box case that has notes open.
constexpr int kMessageBoxNotes = 5;
// Many paths with notes open: how many paths, with how many notes open, how
// many times each, and how much longer they may take with the notes open.
constexpr int kHandedPaths = 50000;
constexpr int kHandedNotes = 30;
constexpr int kHandedRounds = 3;
constexpr double kHandedMostRatio = 2.0;
// Many notes in one request: how many notes (small ones), and how much longer
// the most may take than the fewest. The longest a request may take, and how
// long the program must have been still before it counts as done.
const QList<int> kManyNotes {400, 800, 1600};
constexpr int kManyNotesItems = 5;
constexpr double kManyNotesMostRatio = 4.5;
constexpr int kManyNotesRounds = 3;
constexpr int kManyNotesMostMs = 600000;
constexpr int kIdleMs = 1000;

/// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when unknown.
qint64 statusKb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

/// The CPU time the process has used, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

/// The resident memory, once it has stayed within 1% for a second.
qint64 settledRssKb(qint64 pid)
{
    qint64 before = statusKb(pid, "VmRSS");
    for (int i = 0; i < 30; ++i) {
        QThread::msleep(1000);
        const qint64 now = statusKb(pid, "VmRSS");
        if (std::abs(now - before) * 100 <= before)
            return now;
        before = now;
    }
    return before;
}

double megabytes(qint64 kilobytes)
{
    return double(kilobytes) * 1024 / kMB;
}

/// A descriptor connected to `socket`, or -1.
int connectTo(const QByteArray& socket)
{
    sockaddr_un address { };
    address.sun_family = AF_UNIX;
    if (std::size_t(socket.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, socket.constData(), std::size_t(socket.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Sends all of `bytes` on `fd`, as far as the program takes them.
bool sendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t written =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written <= 0)
            return false;  // dropped
        sent += written;
    }
    return true;
}

/// Sends the whole request `bytes` as a later launch does, and waits up to
/// `waitMs` for the program's answer; whether it answered that it took it.
bool ask(const QByteArray& socket, const QByteArray& bytes, int waitMs)
{
    const int fd = connectTo(socket);
    if (fd < 0)
        return false;
    const timeval wait {waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    char answer = 0;
    const bool taken = sendAll(fd, bytes) && ::recv(fd, &answer, 1, 0) == 1 && answer == 'k';
    ::close(fd);
    return taken;
}

/// The bytes of a whole request of `kind` with `paths`.
QByteArray requestBytes(InstanceCodec::Kind kind, const QStringList& paths)
{
    const InstanceCodec::Encoder frames(kind, paths);
    QByteArray bytes;
    bytes.reserve(frames.totalBytes());
    for (qsizetype i = 0; i < frames.frameCount(); ++i)
        bytes += frames.frame(i);
    return bytes;
}

/// The program, started afresh with a fresh home folder and a runtime folder
/// of its own for the socket, on the offscreen platform or on `display`;
/// ended when the object goes. It starts for the first time (and makes a new
/// note to start with), or, with `notes` 0 or more, as after an earlier run
/// (an empty note-file list in its home) with `notes` note files (titled
/// "Note 1", "Note 2", ...) written in its home and named on its command line.
class Program {
public:
    Program(const QString& program, const std::string& display = {}, int notes = -1)
    {
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkdir(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"),
                             m_home.filePath(QStringLiteral(".local/share")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display.empty()) {
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            m_environment.remove(QStringLiteral("DISPLAY"));
        } else {
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            m_environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        }
        // The socket is named after the display, as ":1" gives "quillpads-1".
        const QString name = display.empty()
            ? QStringLiteral("quillpads")
            : QStringLiteral("quillpads-") + QString::fromStdString(display).mid(1);
        m_socket = QFile::encodeName(runtime + u'/' + name + QStringLiteral(".socket"));

        QStringList arguments;
        if (notes >= 0)
            writeFile(m_home.filePath(QStringLiteral(".config/Quillpads/Quillpads File List.qppref")),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root/>\n");
        for (int i = 1; i <= notes; ++i)
            arguments << writeNote(i);

        m_process.setProcessEnvironment(m_environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000)) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
            return;
        }
        const QDeadlineTimer listening(30000);
        while (!QFileInfo::exists(QFile::decodeName(m_socket)) && !listening.hasExpired())
            QThread::msleep(50);
        m_listening = QFileInfo::exists(QFile::decodeName(m_socket));
        if (!m_listening)
            std::fprintf(stderr, "the program does not listen on %s\n", m_socket.constData());
    }

    ~Program()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// Whether it runs and listens for later launches.
    bool listening() const { return m_listening; }
    qint64 pid() const { return m_process.processId(); }
    const QByteArray& socket() const { return m_socket; }
    /// What a tool run beside it (on its display) is given.
    const QProcessEnvironment& environment() const { return m_environment; }
    /// Its home folder.
    QString home() const { return m_home.path(); }

    /// Writes a note file of `items` items titled `title` of the kind at
    /// `path` in the home folder, placed by its `number` (notes of nearby
    /// numbers stand apart); its absolute path.
    QString writeNote(const QString& path, const QString& title, int number, model::NoteWindowKind kind,
                      int items) const
    {
        XMLmodule::SavedWindowState state;
        state.WindowType = XMLmodule::WindowKindText(kind);
        state.NoteTitle = title;
        state.WindowWidth = 250;
        state.WindowHeight = 300;
        state.WindowLeft = 20 * (number % 30);
        state.WindowTop = 20 * (number % 20);
        state.WindowSplitterTop = 175;
        state.WindowSelectedRow = -1;
        const QString file = m_home.filePath(path);
        writeFile(file, XMLmodule::NoteFileBytes(*bench::GenerateNote(items, unsigned(number)), state));
        return file;
    }

private:
    /// Writes the note file "Note `number`" of a few items into the home
    /// folder; its path.
    QString writeNote(int number) const
    {
        return writeNote(QStringLiteral("notes/note-%1.qpxml").arg(number),
                         QStringLiteral("Note %1").arg(number), number, model::NoteWindowKind::Normal, 20);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QByteArray m_socket;
    QProcess m_process;
    bool m_listening = false;
};

/// Runs `call` for `callers` callers at once (0 first), each on a thread of
/// its own; how many of them it answered true for.
int atOnce(int callers, const std::function<bool(int caller)>& call)
{
    std::atomic<int> succeeded = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            if (call(i))
                ++succeeded;
        });
    for (std::thread& thread : threads)
        thread.join();
    return succeeded;
}

/// One caller: connects to `socket` and sends `frame` `count` times, as far
/// as the program takes it. Says whether it sent every frame; its
/// descriptor stays open in `fd` (-1 when it could not connect).
bool call(const QByteArray& socket, const QByteArray& frame, int count, int& fd)
{
    fd = connectTo(socket);
    if (fd < 0)
        return false;
    for (int i = 0; i < count; ++i)
        if (!sendAll(fd, frame))
            return false;
    return true;
}

/// A load: how many callers at once, how many frames each sends, and how
/// long each path in them is.
struct Load {
    int callers = 0;
    int frames = 0;
    int length = 0;
};

/// Starts `program` afresh, drives `load` at it and prints what it measured;
/// 0 when the goals are met, 1 when not, 2 when it could not measure.
int measure(const QString& program, const Load& load)
{
    const Program quillpads(program);
    if (!quillpads.listening())
        return 2;
    const qint64 pid = quillpads.pid();
    const qint64 idle = settledRssKb(pid);

    // As many paths as a frame holds.
    const QString path = u'/' + QString(load.length - 1, u'a');
    const qsizetype perFrame =
        (InstanceCodec::kMaxFrameBytes - InstanceCodec::kHeaderBytes) / InstanceCodec::encodedSize(path);
    const QByteArray frame =
        InstanceCodec::encodeFrame(InstanceCodec::Kind::MorePaths, QStringList(perFrame, path));
    const double cpuBefore = cpuSeconds(pid);
    std::vector<int> descriptors(std::size_t(load.callers), -1);
    const int whole = atOnce(load.callers, [&](int caller) {
        return call(quillpads.socket(), frame, load.frames, descriptors[std::size_t(caller)]);
    });
    // Every caller has sent what it could; the program takes in the last of it.
    QThread::msleep(1000);
    const qint64 peak = statusKb(pid, "VmHWM");
    const qint64 loaded = statusKb(pid, "VmRSS");
    for (int fd : descriptors)
        if (fd >= 0)
            ::close(fd);
    const double cpuLoad = cpuSeconds(pid) - cpuBefore;
    QThread::msleep(kAfterMs);
    const qint64 after = statusKb(pid, "VmRSS");

    const qint64 budget = platform::InstanceChannel::Limits().requestMemoryBytes;
    std::printf("%d callers, %d frames each of %lld paths of %d characters (%.1f MB sent at most); "
                "%d sent every frame\n",
                load.callers, load.frames, qlonglong(perFrame), load.length,
                double(load.callers) * load.frames * double(frame.size()) / kMB, whole);
    std::printf("  idle       %7.1f MB\n", megabytes(idle));
    std::printf("  peak       %7.1f MB  (idle + %.1f MB; with every caller in: %.1f MB)\n", megabytes(peak),
                megabytes(peak - idle), megabytes(loaded));
    std::printf("  after 15 s %7.1f MB  (idle + %.1f MB)\n", megabytes(after), megabytes(after - idle));
    std::printf("  budget     %7.1f MB  (%lld MiB)\n", double(budget) / kMB, qlonglong(budget >> 20));
    std::printf("  CPU time while loaded: %.1f s\n", cpuLoad);
    const bool peakFits = (peak - idle) * 1024 <= budget + 100 * kMB;
    const bool afterFits = (after - idle) * 1024 <= 64 * kMB;
    std::printf("  goals: peak within idle + budget + 100 MB %s; after within idle + 64 MB %s\n",
                peakFits ? "met" : "MISSED", afterFits ? "met" : "MISSED");
    return peakFits && afterFits ? 0 : 1;
}

/// What xdotool (or another tool) prints, run on the program's display.
QString toolOutput(const Program& quillpads, const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(quillpads.environment());
    process.start(tool, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

/// The program's windows that show; with `name` (a regular expression), only
/// those whose WM_NAME matches it (a dialog of Qt's has its name only in
/// _NET_WM_NAME).
QStringList visibleWindows(const Program& quillpads, const QString& name = {})
{
    QStringList arguments {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(quillpads.pid())};
    if (!name.isEmpty())
        arguments << QStringLiteral("--name") << name;
    return toolOutput(quillpads, QStringLiteral("xdotool"), arguments).split(u'\n', Qt::SkipEmptyParts);
}

/// The program's message box (a dialog window named "Quillpads"), waited
/// for up to `waitMs`, looking every `everyMs` at the windows other than
/// `others`; empty when none shows.
QString messageBox(const Program& quillpads, int waitMs = 30000, int everyMs = 100,
                   const QStringList& others = {})
{
    const QDeadlineTimer deadline(waitMs);
    do {
        for (const QString& window : visibleWindows(quillpads)) {
            if (!others.contains(window) &&
                toolOutput(quillpads, QStringLiteral("xprop"),
                           {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")) &&
                toolOutput(quillpads, QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})
                        .trimmed() == QLatin1String("Quillpads"))
                return window;
        }
        QThread::msleep(everyMs);
    } while (!deadline.hasExpired());
    return {};
}

/// Waits up to a minute until the program shows its `notes` note windows and
/// has settled; whether it does.
bool notesShow(const Program& quillpads, int notes)
{
    if (notes <= 0)
        return true;
    const QDeadlineTimer deadline(60000);
    while (visibleWindows(quillpads, QStringLiteral("^Note [0-9]+$")).size() < notes) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the program does not show its %d notes\n", notes);
            return false;
        }
        QThread::msleep(100);
    }
    settledRssKb(quillpads.pid());
    return true;
}

/// Starts `program` afresh on a display of its own with `notes` notes (as
/// Program takes them: -1 for a first start) and a message box open, has
/// later launches send it requests that wait for the box, closes the box and
/// times the program's answers; prints what it measured. 0 when the goals
/// are met, 1 when not, 2 when it could not measure.
int measureWithMessageBox(const QString& program, int notes)
{
    const bench::PrivateDisplay display;
    if (display.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start (scripts/deps.sh installs it)\n");
        return 2;
    }
    const Program quillpads(program, display.display(), notes);
    if (!quillpads.listening() || !notesShow(quillpads, notes))
        return 2;
    const qint64 pid = quillpads.pid();
    // A file that is not there: the program says so in a message box.
    if (!ask(quillpads.socket(),
             requestBytes(InstanceCodec::Kind::Open, {QStringLiteral("/quillpads-bench/missing.qpxml")}),
             30000)) {
        std::fprintf(stderr, "the program did not take the request of a missing file\n");
        return 2;
    }
    const QString box = messageBox(quillpads);
    if (box.isEmpty()) {
        std::fprintf(stderr, "the program shows no message box\n");
        return 2;
    }
    const qint64 idle = settledRssKb(pid);

    const QByteArray request =
        requestBytes(InstanceCodec::Kind::Open, QStringList(kWaitingPaths, QStringLiteral("/")));
    const double cpuBefore = cpuSeconds(pid);
    const int taken = atOnce(kWaitingCallers, [&](int) { return ask(quillpads.socket(), request, 120000); });
    QThread::msleep(1000);
    const qint64 waiting = statusKb(pid, "VmRSS");
    const qint64 peakWaiting = statusKb(pid, "VmHWM");
    const double cpuTaking = cpuSeconds(pid) - cpuBefore;
    if (messageBox(quillpads) != box) {
        std::fprintf(stderr, "the message box is gone\n");
        return 2;
    }

    // The box closes as a user closes it; from then on, later launches ask
    // the program to come to the front, one after another.
    toolOutput(quillpads, QStringLiteral("xdotool"),
               {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    toolOutput(quillpads, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QElapsedTimer sinceClosing;
    sinceClosing.start();
    const double cpuClosing = cpuSeconds(pid);
    const QByteArray raise = requestBytes(InstanceCodec::Kind::Raise, {});
    qint64 longestWait = 0;
    int asked = 0;
    int answered = 0;
    while (sinceClosing.elapsed() < kAskingMs) {
        const qint64 asking = sinceClosing.elapsed();
        ++asked;
        if (ask(quillpads.socket(), raise, 120000))
            ++answered;
        longestWait = std::max(longestWait, sinceClosing.elapsed() - asking);
        QThread::msleep(100);
    }
    const qint64 asking = sinceClosing.elapsed();
    const double cpuAfterClosing = cpuSeconds(pid) - cpuClosing;
    QThread::msleep(kAfterMs);
    const qint64 after = statusKb(pid, "VmRSS");
    const qint64 peak = statusKb(pid, "VmHWM");

    const qint64 budget = platform::InstanceChannel::Limits().requestMemoryBytes;
    const QString open =
        notes < 0 ? QStringLiteral("the new note of a first start") : QStringLiteral("%1 notes").arg(notes);
    std::printf("a message box open, %s open; %d callers, each a whole request of %lld one-character paths "
                "(%.1f MB); %d taken\n",
                qPrintable(open), kWaitingCallers, qlonglong(kWaitingPaths), double(request.size()) / kMB,
                taken);
    std::printf("  idle       %7.1f MB  (with the box open)\n", megabytes(idle));
    std::printf("  waiting    %7.1f MB  (idle + %.1f MB; peak so far idle + %.1f MB; CPU %.1f s)\n",
                megabytes(waiting), megabytes(waiting - idle), megabytes(peakWaiting - idle), cpuTaking);
    std::printf("  peak       %7.1f MB  (idle + %.1f MB)\n", megabytes(peak), megabytes(peak - idle));
    std::printf("  box closed: %d of %d later launches answered in %.1f s; the longest waited %.1f s; "
                "CPU %.1f s\n",
                answered, asked, double(asking) / 1000, double(longestWait) / 1000, cpuAfterClosing);
    std::printf("  after 15 s %7.1f MB  (idle + %.1f MB)\n", megabytes(after), megabytes(after - idle));
    std::printf("  budget     %7.1f MB  (%lld MiB)\n", double(budget) / kMB, qlonglong(budget >> 20));
    const bool peakFits = (peak - idle) * 1024 <= budget + 100 * kMB;
    const bool answers = longestWait <= kLongestWaitMs && answered == asked;
    std::printf("  goals: peak within idle + budget + 100 MB %s; every launch answered within 30 s of the "
                "box closing %s\n",
                peakFits ? "met" : "MISSED", answers ? "met" : "MISSED");
    return peakFits && answers ? 0 : 1;
}

/// One round of many paths: starts `program` afresh on a display of its own
/// with `notes` notes open, has one later launch hand over kHandedPaths paths
/// of files that are not there, and times the program's answer and the
/// message that names those files (seconds, negative when it did not come
/// within 5 minutes), and the program's CPU time meanwhile. False when it
/// could not measure.
bool handPaths(const QString& program, int notes, double& answered, double& named, double& cpu)
{
    const bench::PrivateDisplay display;
    if (display.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start (scripts/deps.sh installs it)\n");
        return false;
    }
    const Program quillpads(program, display.display(), notes);
    if (!quillpads.listening() || !notesShow(quillpads, notes))
        return false;
    const QString folder = quillpads.home() + QStringLiteral("/handed");
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(kHandedPaths);
    for (int i = 0; i < kHandedPaths; ++i)
        paths << folder + QStringLiteral("/missing-%1.qpxml").arg(i, 5, 10, QLatin1Char('0'));
    const QByteArray request = requestBytes(InstanceCodec::Kind::Open, paths);

    // Only a window that comes is looked at: 30 notes are many to ask about.
    const QStringList before = visibleWindows(quillpads);
    const double cpuBefore = cpuSeconds(quillpads.pid());
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    if (!ask(quillpads.socket(), request, 300000)) {
        std::fprintf(stderr, "the program did not take the request\n");
        return false;
    }
    answered = double(sinceLaunch.elapsed()) / 1000;
    named = messageBox(quillpads, 300000, 20, before).isEmpty() ? -1 : double(sinceLaunch.elapsed()) / 1000;
    cpu = cpuSeconds(quillpads.pid()) - cpuBefore;
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

/// Many paths with no note and with kHandedNotes notes open, taking turns;
/// prints what it measured. 0 when the goal is met, 1 when not, 2 when it
/// could not measure.
int measureHandedPaths(const QString& program)
{
    std::vector<double> named[2];
    std::vector<double> answered[2];
    std::printf("one launch of %d paths of files that are not there, with 0 and %d notes open "
                "(seconds from its first byte to the answer that took it, and to the message that names "
                "the files)\n",
                kHandedPaths, kHandedNotes);
    for (int round = 0; round < kHandedRounds; ++round) {
        for (int open = 0; open < 2; ++open) {
            const int notes = open ? kHandedNotes : 0;
            double answer = 0;
            double message = 0;
            double cpu = 0;
            if (!handPaths(program, notes, answer, message, cpu))
                return 2;
            std::printf("  %2d notes open: answered %6.2f s, named %6.2f s%s; CPU %.2f s\n", notes, answer,
                        message, message < 0 ? " (no message within 5 minutes)" : "", cpu);
            std::fflush(stdout);
            answered[open].push_back(answer);
            named[open].push_back(message < 0 ? 300 : message);
        }
    }
    const double none = median(named[0]);
    const double some = median(named[1]);
    const double ratio = some / std::max(none, 0.001);
    std::printf("  median: %6.2f s with no note open, %6.2f s with %d notes open (%.2fx); answered in "
                "%.2f s and %.2f s\n",
                none, some, kHandedNotes, ratio, median(answered[0]), median(answered[1]));
    const bool met = ratio <= kHandedMostRatio;
    std::printf("  goal: with %d notes open at most %.0fx as long as with none %s\n", kHandedNotes,
                kHandedMostRatio, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

/// Waits until the program has used no processor time for a second (up to
/// a minute).
void waitIdle(qint64 pid)
{
    const QDeadlineTimer deadline(60000);
    double used = cpuSeconds(pid);
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < kIdleMs && !deadline.hasExpired()) {
        QThread::msleep(10);
        if (const double now = cpuSeconds(pid); now != used) {
            used = now;
            still.restart();
        }
    }
}

/// The window that has the keyboard focus on the program's display, when it
/// is the program's message box (a dialog window named "Quillpads", which
/// takes the focus as it shows); empty when not.
QString focusedMessageBox(const Program& quillpads)
{
    const QString focus =
        toolOutput(quillpads, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
    if (focus.isEmpty() ||
        !toolOutput(quillpads, QStringLiteral("xprop"),
                    {QStringLiteral("-id"), focus, QStringLiteral("_NET_WM_WINDOW_TYPE")})
             .contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")) ||
        toolOutput(quillpads, QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), focus})
                .trimmed() != QLatin1String("Quillpads"))
        return {};
    return focus;
}

/// One round of many notes: starts `program` afresh on a display of its own
/// with no note open, has one later launch hand over `notes` note files of
/// the kind (none of them known to the program yet) and one path of a file
/// that is not there, and times the program's work from the launch's first
/// byte until it has opened every note and shows the message that names the
/// missing file (seconds), and the program's CPU time meanwhile. False when
/// it could not measure.
bool handNotes(const QString& program, model::NoteWindowKind kind, int notes, double& seconds, double& cpu)
{
    const bench::PrivateDisplay display;
    if (display.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start (scripts/deps.sh installs it)\n");
        return false;
    }
    const Program quillpads(program, display.display(), 0);
    if (!quillpads.listening())
        return false;
    QStringList paths;
    paths.reserve(notes + 1);
    for (int i = 1; i <= notes; ++i)
        paths << quillpads.writeNote(QStringLiteral("handed/note-%1.qpxml").arg(i),
                                     QStringLiteral("Handed %1").arg(i), i, kind, kManyNotesItems);
    paths << quillpads.home() + QStringLiteral("/handed/missing.qpxml");
    const QByteArray request = requestBytes(InstanceCodec::Kind::Open, paths);
    const qint64 pid = quillpads.pid();
    waitIdle(pid);

    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    if (!ask(quillpads.socket(), request, 300000)) {
        std::fprintf(stderr, "the program did not take the request\n");
        return false;
    }
    // The program works without a pause until the request is worked off,
    // then waits for the message to be answered: the request took until it
    // last used the processor. Looking for the message costs the X server
    // work, so it is looked for only once the program has been still for a
    // while.
    double used = cpuSeconds(pid);
    qint64 lastBusy = sinceLaunch.elapsed();
    qint64 nextLook = 0;
    const QDeadlineTimer deadline(kManyNotesMostMs);
    for (;;) {
        QThread::msleep(5);
        if (const double now = cpuSeconds(pid); now != used) {
            used = now;
            lastBusy = sinceLaunch.elapsed();
            continue;
        }
        const qint64 now = sinceLaunch.elapsed();
        if (now - lastBusy < kIdleMs || now < nextLook)
            continue;
        if (!focusedMessageBox(quillpads).isEmpty())
            break;
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "no message within %d s\n", kManyNotesMostMs / 1000);
            return false;
        }
        nextLook = sinceLaunch.elapsed() + 1000;
    }
    seconds = double(lastBusy) / 1000;
    cpu = used - cpuBefore;
    const qsizetype shown = visibleWindows(quillpads, QStringLiteral("^Handed [0-9]+$")).size();
    if (shown != notes) {
        std::fprintf(stderr, "%lld of the %d notes show\n", qlonglong(shown), notes);
        return false;
    }
    return true;
}

/// Many notes in one request, of each kind that differs in what a window
/// carries (the colour note: a menu glyph; the standard note: a menu bar),
/// each count kManyNotesRounds times, taking turns; prints what it measured.
/// 0 when the goal is met (on the medians), 1 when not, 2 when it could not
/// measure.
int measureManyNotes(const QString& program, const QList<int>& counts)
{
    std::printf("one launch of N note files (%d items each, not known to the program yet) and a path of a "
                "file that is not there, with no note open (seconds from its first byte until every note "
                "is open and the message that names the file shows)\n",
                kManyNotesItems);
    bool met = true;
    for (const model::NoteWindowKind kind : {model::NoteWindowKind::Color, model::NoteWindowKind::Normal}) {
        const QString kindText = XMLmodule::WindowKindText(kind);
        std::vector<std::vector<double>> times(std::size_t(counts.size()));
        std::vector<std::vector<double>> cpus(std::size_t(counts.size()));
        for (int round = 0; round < kManyNotesRounds; ++round) {
            for (qsizetype i = 0; i < counts.size(); ++i) {
                double seconds = 0;
                double cpu = 0;
                if (!handNotes(program, kind, counts.at(i), seconds, cpu))
                    return 2;
                std::printf("  %-12s %5d notes: %7.2f s (%5.2f ms a note); CPU %.2f s\n",
                            qPrintable(kindText), counts.at(i), seconds, seconds * 1000 / counts.at(i), cpu);
                std::fflush(stdout);
                times[std::size_t(i)].push_back(seconds);
                cpus[std::size_t(i)].push_back(cpu);
            }
        }
        for (qsizetype i = 0; i < counts.size(); ++i) {
            const double seconds = median(times[std::size_t(i)]);
            std::printf("  %-12s %5d notes, median: %7.2f s (%5.2f ms a note); CPU %.2f s\n",
                        qPrintable(kindText), counts.at(i), seconds, seconds * 1000 / counts.at(i),
                        median(cpus[std::size_t(i)]));
        }
        const double ratio = median(times.back()) / std::max(median(times.front()), 0.001);
        const bool fits = ratio <= kManyNotesMostRatio;
        met = met && fits;
        std::printf("  %-12s %d notes take %.2fx as long as %d (CPU %.2fx; goal: at most %.1fx) %s\n",
                    qPrintable(kindText), counts.last(), ratio, counts.first(),
                    median(cpus.back()) / std::max(median(cpus.front()), 0.001), kManyNotesMostRatio,
                    fits ? "met" : "MISSED");
        std::fflush(stdout);
    }
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString program = qEnvironmentVariableIsSet("QP_BENCH_PROGRAM")
        ? qEnvironmentVariable("QP_BENCH_PROGRAM")
        : QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/quillpads"));
    // The paths that cost the most for their bytes, and the longest paths,
    // with as many callers as are let in: the most memory held.
    QList<Load> loads {{48, 5, 1}, {64, 5, int(InstanceCodec::kMaxPathLength)}};
    const QString alone = arguments.size() == 2 ? arguments.at(1) : QString();
    const bool messageBoxAlone = alone == QLatin1String("message-box");
    const bool handedPathsAlone = alone == QLatin1String("handed-paths");
    // Many notes alone, of the counts given (by default kManyNotes).
    const bool manyNotesAlone = arguments.size() >= 2 && arguments.at(1) == QLatin1String("many-notes");
    QList<int> noteCounts;
    for (const QString& count : arguments.mid(2))
        if (manyNotesAlone)
            noteCounts << count.toInt();
    if (noteCounts.isEmpty())
        noteCounts = kManyNotes;
    if (messageBoxAlone || handedPathsAlone)
        loads.clear();
    if (arguments.size() == 4 && !manyNotesAlone)
        loads = {{arguments.at(1).toInt(), arguments.at(2).toInt(), arguments.at(3).toInt()}};
    const auto fits = [](const Load& load) {
        return load.callers >= 1 && load.frames >= 1 && load.length >= 1 &&
            load.length <= InstanceCodec::kMaxPathLength;
    };
    if (manyNotesAlone)
        loads.clear();
    if ((arguments.size() != 1 && arguments.size() != 4 && !messageBoxAlone && !handedPathsAlone &&
         !manyNotesAlone) ||
        !std::all_of(loads.begin(), loads.end(), fits) ||
        !std::all_of(noteCounts.begin(), noteCounts.end(), [](int count) { return count >= 1; }) ||
        !QFileInfo(program).isExecutable()) {
        std::fprintf(stderr,
                     "usage: bench_instance_memory [CALLERS FRAMES LENGTH | message-box | handed-paths | "
                     "many-notes [NOTES...]]\n"
                     "(the program: build/src/quillpads, or the one QP_BENCH_PROGRAM names)\n");
        return 2;
    }
    int status = 0;
    for (const Load& load : std::as_const(loads))
        status = std::max(status, measure(program, load));
    if (arguments.size() == 1 || messageBoxAlone) {
        status = std::max(status, measureWithMessageBox(program, -1));
        status = std::max(status, measureWithMessageBox(program, kMessageBoxNotes));
    }
    if (arguments.size() == 1 || handedPathsAlone)
        status = std::max(status, measureHandedPaths(program));
    if (arguments.size() == 1 || manyNotesAlone)
        status = std::max(status, measureManyNotes(program, noteCounts));
    return status;
}
