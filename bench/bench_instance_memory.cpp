// The running program's memory while later launches of the user's own send
// it requests they never finish, against the idle program. Each caller sends
// frames of more paths, as large as frames go, of absolute paths of one
// length, as far as the program takes them; once every caller has sent what
// it could, all go.
//
//   ./bench_instance_memory                        the two loads below
//   ./bench_instance_memory CALLERS FRAMES LENGTH  one load of your own
//
// The two loads: 48 callers of 5 frames of one-character paths ("/", the
// paths that cost the program the most for the bytes sent), and 64 callers
// (as many as are heard at once) of 5 frames of the longest paths (the most
// memory held). For each, the program (build/src/quillpads, or the one
// QP_BENCH_PROGRAM names) is started afresh on the offscreen platform with a
// fresh home folder. Printed: its memory idle, at its peak (VmHWM) and 15
// seconds after the callers have gone, and the budget of what requests may
// hold. The exit status is 1 when a peak is more than the budget + 100 MB
// above idle, or the memory after more than 64 MB above idle.

#include "platform/instance/InstanceChannel.h"
#include "platform/instance/codec/InstanceCodec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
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
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace InstanceCodec = platform::InstanceCodec;

constexpr qint64 kMB = 1000 * 1000;
constexpr int kAfterMs = 15000;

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

/// One caller: connects to `socket` and sends `frame` `count` times, as far
/// as the program takes it. Says whether it sent every frame; its
/// descriptor stays open in `fd` (-1 when it could not connect).
bool call(const QByteArray& socket, const QByteArray& frame, int count, int& fd)
{
    sockaddr_un address { };
    address.sun_family = AF_UNIX;
    if (std::size_t(socket.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socket.constData(), std::size_t(socket.size()));
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        for (qsizetype sent = 0; sent < frame.size();) {
            const ssize_t written =
                ::send(fd, frame.constData() + sent, std::size_t(frame.size() - sent), MSG_NOSIGNAL);
            if (written <= 0)
                return false;  // dropped
            sent += written;
        }
    }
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
    // A fresh home, and a runtime folder of its own for the socket.
    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkdir(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QByteArray socket = QFile::encodeName(runtime + QStringLiteral("/quillpads.socket"));

    QProcess quillpads;
    quillpads.setProcessEnvironment(environment);
    quillpads.setStandardOutputFile(QProcess::nullDevice());
    quillpads.setStandardErrorFile(QProcess::nullDevice());
    quillpads.start(program, {});
    if (!quillpads.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return 2;
    }
    const qint64 pid = quillpads.processId();
    const QDeadlineTimer listening(30000);
    while (!QFileInfo::exists(QFile::decodeName(socket)) && !listening.hasExpired())
        QThread::msleep(50);
    if (!QFileInfo::exists(QFile::decodeName(socket))) {
        std::fprintf(stderr, "the program does not listen on %s\n", socket.constData());
        return 2;
    }
    const qint64 idle = settledRssKb(pid);

    // As many paths as a frame holds.
    const QString path = u'/' + QString(load.length - 1, u'a');
    const qsizetype perFrame =
        (InstanceCodec::kMaxFrameBytes - InstanceCodec::kHeaderBytes) / InstanceCodec::encodedSize(path);
    const QByteArray frame =
        InstanceCodec::encodeFrame(InstanceCodec::Kind::MorePaths, QStringList(perFrame, path));
    const double cpuBefore = cpuSeconds(pid);
    std::vector<int> descriptors(std::size_t(load.callers), -1);
    std::atomic<int> whole = 0;
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < load.callers; ++i)
            threads.emplace_back([&, i] {
                if (call(socket, frame, load.frames, descriptors[std::size_t(i)]))
                    ++whole;
            });
        for (std::thread& thread : threads)
            thread.join();
    }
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
    quillpads.terminate();
    if (!quillpads.waitForFinished(20000))
        quillpads.kill();

    const qint64 budget = platform::InstanceChannel::Limits().requestMemoryBytes;
    const auto megabytes = [](qint64 kilobytes) { return double(kilobytes) * 1024 / kMB; };
    std::printf("%d callers, %d frames each of %lld paths of %d characters (%.1f MB sent at most); "
                "%d sent every frame\n",
                load.callers, load.frames, qlonglong(perFrame), load.length,
                double(load.callers) * load.frames * double(frame.size()) / kMB, whole.load());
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
    if (arguments.size() == 4)
        loads = {{arguments.at(1).toInt(), arguments.at(2).toInt(), arguments.at(3).toInt()}};
    const auto fits = [](const Load& load) {
        return load.callers >= 1 && load.frames >= 1 && load.length >= 1 &&
            load.length <= InstanceCodec::kMaxPathLength;
    };
    if ((arguments.size() != 1 && arguments.size() != 4) || !std::all_of(loads.begin(), loads.end(), fits) ||
        !QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "usage: bench_instance_memory [CALLERS FRAMES LENGTH]\n"
                             "(the program: build/src/quillpads, or the one QP_BENCH_PROGRAM names)\n");
        return 2;
    }
    int status = 0;
    for (const Load& load : std::as_const(loads))
        status = std::max(status, measure(program, load));
    return status;
}
