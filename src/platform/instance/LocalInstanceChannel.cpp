// The instance channel over Qt's local sockets (a Unix-domain socket file).
// A request travels as the frames of InstanceCodec; the running instance
// answers with one byte once it has taken the whole request.

#include "platform/instance/InstanceChannel.h"
#include "platform/instance/codec/InstanceCodec.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using InstanceCodec::Decoder;
using InstanceCodec::Kind;

constexpr char kTaken = 'k';
// What one request may carry: more paths than a command line can name, and
// far more bytes than it holds in practice.
constexpr qsizetype kMaxPaths = 1000000;
constexpr qint64 kMaxRequestBytes = 256 * 1024 * 1024;
// Later launches heard at once; one more is dropped at once.
constexpr int kMaxCallers = 64;
// What Qt reads from a caller's socket ahead of the decoder. The rest waits
// in the kernel, which holds the sender back until it is taken.
constexpr qint64 kReadAhead = 256 * 1024;
// What a sender queues ahead of what the instance has taken.
constexpr qint64 kSendAhead = InstanceCodec::kMaxFrameBytes;

/// Whether the process at the other end of `socket` is this user's.
bool isThisUsers(const QLocalSocket& socket)
{
    ucred credentials { };
    socklen_t size = sizeof(credentials);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        credentials.uid == ::geteuid();
}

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
    qint64 held = 0;  ///< bytes of frames charged to the callers alive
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
            if (m_decoder.state() == Decoder::State::Whole)
                take(m_decoder.takeFrame());
        }
    }

    bool charge(qint64 bytes)
    {
        if (m_charged + bytes > kMaxRequestBytes || m_listening.held + bytes > m_listening.limits.heldBytes)
            return false;
        m_charged += bytes;
        m_listening.held += bytes;
        return true;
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
        for (const QString& path : std::as_const(frame.paths))
            if (QDir::isAbsolutePath(path))
                m_paths.append(QDir::cleanPath(path));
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
        // handler: the application may open dialogs in answer.
        QTimer::singleShot(0, &m_listening.server,
                           [&listening = m_listening, request, paths = std::exchange(m_paths, {})] {
                               if (listening.handler)
                                   listening.handler(request, paths);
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
    QStringList m_paths;
    qsizetype m_received = 0;  ///< paths received, taken or not
    qint64 m_charged = 0;      ///< bytes of the frames begun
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
        if (frames.totalBytes() > kMaxRequestBytes) {
            m_error =
                QStringLiteral("The paths of the %1 files named are more than a running Quillpads takes "
                               "from one launch (at most %2 MiB).")
                    .arg(paths.size())
                    .arg(kMaxRequestBytes / (1024 * 1024));
            return Delivery::TooLarge;
        }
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
    /// Whether a request may carry `paths` by their number and length; if
    /// not, why in m_error.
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
