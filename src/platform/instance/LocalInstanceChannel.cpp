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
#include <memory>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
// What a sender hands its socket at a time (the socket's own block): written
// whole, a frame of a megabyte fills the kernel's queue for the instance, and
// the launch sees nothing move until the instance has read most of it.
constexpr qsizetype kSendPiece = 16 * 1024;

// What a path taken from a request holds at most until the request has been
// handed on, besides its characters (two bytes each): its place in the list
// of the request's paths (24 bytes; the list grows to the paths taken, no
// further) and its string's block, with a 16-byte header, a 2-byte end mark,
// the allocator's 8 bytes and up to 14 of rounding.
constexpr qint64 kHeldPerPath = 64;

/// What `path` holds at most from when it is taken until its request has
/// been handed on.
qint64 heldSize(const QString& path)
{
    return kHeldPerPath + 2 * qint64(path.size());
}

/// Gives the memory that the allocator keeps after a request's paths have
/// gone back to the system. The C library keeps freed small blocks for
/// itself, and a request of many short paths leaves hundreds of megabytes
/// of them.
void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

/// Whether the process at the other end of `socket` is this user's.
bool isThisUsers(const QLocalSocket& socket)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        credentials.uid == ::geteuid();
}

class Caller;

/// The listening side: its socket, its limits, and what its callers hold.
struct Listening {
    Listening(const InstanceChannel::Limits& limits, InstanceChannel::RequestHandler handler)
        : limits(limits), handler(std::move(handler))
    { }

    void accept();

    const InstanceChannel::Limits limits;
    const InstanceChannel::RequestHandler handler;
    /// The memory charged to requests: those of the callers alive, and
    /// those handed on whose paths are still kept.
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
    Caller(QLocalSocket* socket, Listening& listening)
        : QObject(&listening.server), m_listening(listening), m_socket(socket)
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
        // When the last caller goes, what the callers held goes back to the
        // system.
        if (--m_listening.callers == 0) {
            m_paths = QStringList();
            giveBackFreedMemory();
        }
    }

private:
    /// Takes what has arrived, at most to the end of the current frame at
    /// a time; decodes each frame once it is whole.
    void serve()
    {
        while (!m_done && m_decoder.wanted() > 0) {
            const qint64 read = m_socket->read(
                m_listening.piece.data(), std::min<qint64>(m_decoder.wanted(), m_listening.piece.size()));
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
        if (!charge(held))
            return drop();
        m_paths.reserve(m_paths.size() + frame.paths.size());
        m_paths.append(frame.paths);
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
        // The request stays paid for until the last copy of its paths goes;
        // what they held then goes back to the system.
        const HandedPaths paths(new QStringList(std::exchange(m_paths, {})),
                                [&listening = m_listening, server = QPointer(&m_listening.server),
                                 charged = std::exchange(m_charged, 0)](const QStringList* taken) {
                                    delete taken;
                                    if (server)  // the listening may have ended since
                                        listening.held -= charged;
                                    giveBackFreedMemory();
                                });
        // Handed on from the event loop, not from inside the socket's
        // handler: the application may open dialogs in answer.
        QTimer::singleShot(0, &m_listening.server,
                           [&listening = m_listening, request, waiting = paths]() mutable {
                               // This copy goes when the handler returns, or throws.
                               const HandedPaths handed = std::exchange(waiting, {});
                               if (listening.handler)
                                   listening.handler(request, handed);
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
    QStringList m_paths;       ///< the paths taken so far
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

    bool listen(int socketDescriptor, RequestHandler handler) override
    {
        auto listening = std::make_unique<Listening>(m_limits, std::move(handler));
        // The server takes the socket over: it closes it, and removes its
        // file, when it goes. It counts as listening only on a socket bound
        // to a name it can read back.
        if (!listening->server.listen(qintptr(socketDescriptor)) || !listening->server.isListening()) {
            m_error = listening->server.errorString();
            if (m_error.isEmpty())
                m_error = QStringLiteral("The socket cannot be listened on.");
            listening.reset();
            ::close(socketDescriptor);
            return false;
        }
        Listening* const listener = listening.get();
        QObject::connect(&listener->server, &QLocalServer::newConnection, &listener->server,
                         [listener] { listener->accept(); });
        m_listening = std::move(listening);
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
        // gives up only when nothing moves. The request goes to the kernel
        // in pieces, as the socket can take them: what the kernel holds for
        // the instance, which the launch cannot see being taken, stays
        // small.
        for (qsizetype i = 0; i < frames.frameCount(); ++i) {
            const QByteArray frame = frames.frame(i);
            for (qsizetype at = 0; at < frame.size(); at += kSendPiece) {
                socket.write(frame.sliced(at, std::min(kSendPiece, frame.size() - at)));
                while (socket.bytesToWrite() > kSendAhead) {
                    if (!socket.waitForBytesWritten(stallMs))
                        return Delivery::NoAnswer;
                }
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
        const auto longest =
            std::max_element(paths.begin(), paths.end(),
                             [](const QString& a, const QString& b) { return a.size() < b.size(); });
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
