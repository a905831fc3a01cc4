// The instance channel over Qt's local sockets (a Unix-domain socket file).
// A request travels as the frames of InstanceCodec; the running instance
// answers with one byte once it has taken the whole request.

#include "platform/instance/InstanceChannel.h"
#include "platform/instance/codec/InstanceCodec.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using InstanceCodec::Decoder;
using InstanceCodec::Kind;

constexpr char kTaken = 'k';
// What one request may carry: more paths than a command line can name. Its
// memory is held to the budget of InstanceChannel::Limits.
constexpr qsizetype kMaxPaths = 1000000;
// Later launches heard at once; one more is dropped at once.
constexpr int kMaxCallers = 64;
// What Qt reads from a caller's socket ahead of the decoder. The rest waits
// in the kernel, which holds the sender back until it is taken.
constexpr qint64 kReadAhead = 256 * 1024;
// What a sender queues ahead of what the instance has taken.
constexpr qint64 kSendAhead = InstanceCodec::kMaxFrameBytes;

// What a path taken from a request holds at most until the request has been
// handed on, besides its characters (two bytes each): as a string in the list
// that is handed on, its place in the list (24 bytes) and its string's block
// with a 16-byte header, a 2-byte end mark, the allocator's 8 bytes and up to
// 14 of rounding. Until then it holds less: its length (4 bytes) beside its
// characters (TakenPaths).
constexpr qint64 kHeldPerPath = 64;

/// What `path` holds at most from when it is taken until its request has
/// been handed on.
qint64 heldSize(const QString& path)
{
    return kHeldPerPath + 2 * qint64(path.size());
}

/// Whether the process at the other end of `socket` is this user's.
bool isThisUsers(const QLocalSocket& socket)
{
    ucred credentials { };
    socklen_t size = sizeof(credentials);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        credentials.uid == ::geteuid();
}

/// The paths of a request taken so far, until the request is whole: each a
/// length and its characters, one after another in blocks of memory mapped
/// for them alone. A string for each path is made only when the request is
/// handed on. The blocks go back to the system as they go, whatever the
/// allocator keeps of what it gave out meanwhile; of a block, only the
/// pages written take memory.
class TakenPaths {
public:
    TakenPaths() = default;
    TakenPaths(const TakenPaths&) = delete;
    TakenPaths& operator=(const TakenPaths&) = delete;

    /// Adds `paths` (none of them empty), in their order; false when no
    /// memory could be had for them.
    bool add(const QStringList& paths)
    {
        for (const QString& path : paths) {
            const quint32 length = quint32(path.size());
            const std::size_t bytes = sizeof(length) + 2 * std::size_t(length);
            if (m_blocks.empty() || m_used + bytes > kBlockBytes) {
                void* const block =
                    ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (block == MAP_FAILED)
                    return false;
                m_blocks.emplace_back(static_cast<char*>(block));
                m_used = 0;
            }
            char* const at = m_blocks.back().get() + m_used;
            std::memcpy(at, &length, sizeof(length));
            std::memcpy(at + sizeof(length), path.utf16(), 2 * std::size_t(length));
            m_used += bytes;
            ++m_count;
        }
        return true;
    }

    /// The paths, a string each; nothing is held here afterwards.
    QStringList take()
    {
        QStringList paths;
        paths.reserve(m_count);
        for (auto& block : m_blocks) {
            // A block's paths end at its end, or at a length of 0: what was
            // never written reads as zeros.
            for (std::size_t at = 0; at + sizeof(quint32) <= kBlockBytes;) {
                quint32 length = 0;
                std::memcpy(&length, block.get() + at, sizeof(length));
                if (length == 0)
                    break;
                at += sizeof(length);
                QString path(qsizetype(length), Qt::Uninitialized);
                std::memcpy(path.data(), block.get() + at, 2 * std::size_t(length));
                paths.append(std::move(path));
                at += 2 * std::size_t(length);
            }
            block.reset();  // each block goes once its paths are out
        }
        m_blocks.clear();
        m_used = 0;
        m_count = 0;
        return paths;
    }

private:
    // A block holds the longest path, as a frame does.
    static constexpr std::size_t kBlockBytes = std::size_t(InstanceCodec::kMaxFrameBytes);
    static_assert(sizeof(quint32) + 2 * std::size_t(InstanceCodec::kMaxPathLength) <= kBlockBytes);
    struct Unmap {
        void operator()(char* block) const { ::munmap(block, kBlockBytes); }
    };

    std::vector<std::unique_ptr<char[], Unmap>> m_blocks;
    std::size_t m_used = 0;  ///< bytes written in the last block
    qsizetype m_count = 0;
};

class Caller;

/// The listening side: its socket, its limits, and what its callers hold.
struct Listening {
    Listening(const InstanceChannel::Limits& limits, InstanceChannel::RequestHandler handler)
        : limits(limits), handler(std::move(handler))
    {
    }

    void accept();

    const InstanceChannel::Limits limits;
    const InstanceChannel::RequestHandler handler;
    /// The memory charged to requests: those of the callers alive, and
    /// those handed on whose handler has not returned yet.
    qint64 held = 0;
    int callers = 0;
    QByteArray piece = QByteArray(kReadAhead, Qt::Uninitialized);  ///< what was just read from a caller
    // Last: it goes first, and takes the callers with it.
    QLocalServer server;
};

/// One later launch's connection, and its request as far as it has come.
/// It goes when the connection ends.
class Caller final : public QObject {
public:
    Caller(QLocalSocket* socket, Listening& listening) : QObject(&listening.server), m_listening(listening), m_socket(socket)
    {
        ++m_listening.callers;
        m_socket->setParent(this);
        m_socket->setReadBufferSize(kReadAhead);
        connect(m_socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        connect(m_socket, &QLocalSocket::readyRead, this, &Caller::serve);
        // Dropped when it says nothing for a while, and when its request
        // is not whole in time, however steadily it trickles in.
        m_silence.setSingleShot(true);
        m_silence.setInterval(m_listening.limits.silentCallerMs);
        connect(&m_silence, &QTimer::timeout, this, &Caller::drop);
        m_silence.start();
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &Caller::drop);
        m_deadline.start(m_listening.limits.requestMs);
        serve();
        if (m_socket->state() == QLocalSocket::UnconnectedState)
            deleteLater();
    }

    ~Caller() override
    {
        m_listening.held -= m_charged;
        --m_listening.callers;
    }

private:
    /// Takes what has arrived, at most to the end of the current frame at
    /// a time; decodes each frame once it is whole.
    void serve()
    {
        while (!m_done && m_decoder.wanted() > 0) {
            const qint64 read = m_socket->read(m_listening.piece.data(),
                                               std::min<qint64>(m_decoder.wanted(), m_listening.piece.size()));
            if (read <= 0)
                return;
            m_silence.start();
            const bool header = m_decoder.state() == Decoder::State::Header;
            m_decoder.take(QByteArrayView(m_listening.piece.constData(), read));
            if (m_decoder.state() == Decoder::State::Malformed)
                return drop();
            // A frame is paid for from its header on, before its body comes.
            if (header && m_decoder.state() != Decoder::State::Header && !charge(m_decoder.frameBytes()))
                return drop();
            if (m_decoder.state() == Decoder::State::Whole) {
                // Its bytes went as it was decoded; what is taken from it is
                // paid for instead.
                refund(m_decoder.frameBytes());
                take(m_decoder.takeFrame());
            }
        }
    }

    bool charge(qint64 bytes)
    {
        if (m_listening.held + bytes > m_listening.limits.requestMemoryBytes)
            return false;
        m_charged += bytes;
        m_listening.held += bytes;
        return true;
    }

    void refund(qint64 bytes)
    {
        m_charged -= bytes;
        m_listening.held -= bytes;
    }

    void take(InstanceCodec::Frame frame)
    {
        m_received += frame.paths.size();
        // A request to come to the front follows no paths, whether they were
        // taken or not.
        if (m_received > kMaxPaths || (frame.kind == Kind::Raise && m_received > 0))
            return drop();
        // Only absolute paths are taken: the sender made them absolute
        // against its own working folder, which this process does not know.
        frame.paths.removeIf([](const QString& path) { return !QDir::isAbsolutePath(path); });
        qint64 held = 0;
        for (QString& path : frame.paths) {
            path = QDir::cleanPath(path);
            held += heldSize(path);
        }
        if (!charge(held) || !m_paths.add(frame.paths))
            return drop();
        if (frame.kind == Kind::MorePaths)
            return;
        // The request is whole; anything after it is not this program's.
        if (m_socket->bytesAvailable() > 0)
            return drop();
        answer(frame.kind == Kind::Raise ? InstanceChannel::Request::Raise : InstanceChannel::Request::Open);
    }

    void answer(InstanceChannel::Request request)
    {
        m_done = true;
        m_silence.stop();
        m_deadline.stop();
        m_socket->putChar(kTaken);
        m_socket->flush();
        m_socket->disconnectFromServer();
        // Handed on from the event loop, not from inside the socket's
        // handler: the application may open dialogs in answer. The request
        // stays paid for until the handler returns.
        QTimer::singleShot(0, &m_listening.server,
                           [&listening = m_listening, server = QPointer(&m_listening.server), request,
                            paths = m_paths.take(), charged = std::exchange(m_charged, 0)] {
                               if (listening.handler)
                                   listening.handler(request, paths);
                               if (server)  // the handler may have ended the listening
                                   listening.held -= charged;
                           });
    }

    void drop()
    {
        m_done = true;
        m_silence.stop();
        m_deadline.stop();
        m_socket->abort();
        deleteLater();
    }

    Listening& m_listening;
    QLocalSocket* const m_socket;
    Decoder m_decoder;
    TakenPaths m_paths;
    qsizetype m_received = 0;  ///< paths received, taken or not
    qint64 m_charged = 0;      ///< memory charged to this request
    QTimer m_silence;
    QTimer m_deadline;
    bool m_done = false;
};

void Listening::accept()
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        if (callers >= kMaxCallers || !isThisUsers(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Caller(socket, *this);
    }
}

class LocalInstanceChannel final : public InstanceChannel {
public:
    void setLimits(const Limits& limits) override { m_limits = limits; }

    bool listen(const QString& socketPath, RequestHandler handler) override
    {
        auto listening = std::make_unique<Listening>(m_limits, std::move(handler));
        // Whatever socket file is left belongs to an instance that is gone.
        QLocalServer::removeServer(socketPath);
        if (!listening->server.listen(socketPath)) {
            m_error = listening->server.errorString();
            return false;
        }
        Listening* const listener = listening.get();
        QObject::connect(&listener->server, &QLocalServer::newConnection, &listener->server,
                         [listener] { listener->accept(); });
        m_listening = std::move(listening);  // closing it removes the socket file
        return true;
    }

    Delivery send(const QString& socketPath, Request request, const QStringList& paths, int stallMs) override
    {
        if (!fitsOneRequest(paths))
            return Delivery::TooLarge;
        const InstanceCodec::Encoder frames(request == Request::Raise ? Kind::Raise : Kind::Open, paths);
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(std::min(stallMs, 1000)))
            return Delivery::NoAnswer;
        // Each wait ends as soon as the instance has taken something: it
        // gives up only when nothing moves.
        for (qsizetype i = 0; i < frames.frameCount(); ++i) {
            socket.write(frames.frame(i));
            while (socket.bytesToWrite() > kSendAhead) {
                if (!socket.waitForBytesWritten(stallMs))
                    return Delivery::NoAnswer;
            }
        }
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(stallMs))
                return Delivery::NoAnswer;
        }
        while (socket.bytesAvailable() < 1) {
            if (!socket.waitForReadyRead(stallMs))
                return Delivery::NoAnswer;
        }
        char answer = 0;
        return socket.getChar(&answer) && answer == kTaken ? Delivery::Taken : Delivery::NoAnswer;
    }

    QString errorString() const override { return m_error; }

private:
    /// Whether a request may carry `paths` by their number, their length
    /// and the memory they take in the instance; if not, why in m_error.
    bool fitsOneRequest(const QStringList& paths)
    {
        if (paths.size() > kMaxPaths) {
            m_error = QStringLiteral("The %1 files named are more than a running Quillpads takes from one "
                                     "launch (at most %2).")
                          .arg(paths.size())
                          .arg(kMaxPaths);
            return false;
        }
        const auto longest = std::max_element(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
            return a.size() < b.size();
        });
        if (longest != paths.end() && longest->size() > InstanceCodec::kMaxPathLength) {
            m_error = QStringLiteral("A path of %1 characters is longer than a running Quillpads takes from "
                                     "a launch (at most %2).")
                          .arg(longest->size())
                          .arg(InstanceCodec::kMaxPathLength);
            return false;
        }
        // The instance's charge for a request never exceeds what its paths
        // hold once taken: each frame's bytes are fewer.
        qint64 held = 0;
        for (const QString& path : paths)
            held += heldSize(path);
        if (held > m_limits.requestMemoryBytes) {
            m_error =
                QStringLiteral("The paths of the %1 files named are more than a running Quillpads takes "
                               "from one launch (at most %2 MiB).")
                    .arg(paths.size())
                    .arg(m_limits.requestMemoryBytes / (1024 * 1024));
            return false;
        }
        return true;
    }

    Limits m_limits;
    std::unique_ptr<Listening> m_listening;
    QString m_error;
};

}  // namespace

}  // namespace platform

extern "C" Q_DECL_EXPORT platform::InstanceChannel* quillpadsMakeInstanceChannel()
{
    return new platform::LocalInstanceChannel;
}
