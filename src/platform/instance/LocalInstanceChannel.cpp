// The instance channel over Qt's local sockets (a Unix-domain socket file).

#include "platform/instance/InstanceChannel.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace platform {

namespace {

// A request is one or more frames on one connection, each frame: magic, kind,
// number of paths, the paths (QDataStream, Qt 6.0 format). A long list of
// paths goes in frames of about kFrameBytes, all but the last of kind
// kMorePaths; the last frame's kind is the request's. The running instance
// answers with one byte once it has taken the whole request.
constexpr quint32 kMagic = 0x51504431;  // "QPD1"
constexpr quint8 kMorePaths = 3;        // open these paths and the next frame's
constexpr char kTaken = 'k';
constexpr qint64 kFrameBytes = 1024 * 1024;
constexpr qint64 kFrameHeaderBytes = 4 + 1 + 4;
constexpr qint64 kPathHeaderBytes = 4;
// What one request may carry: more paths than a command line can name, and
// far more bytes than it holds in practice. It keeps a running instance from
// holding without bound what a peer sends.
constexpr qsizetype kMaxPaths = 1000000;
constexpr qint64 kMaxRequestBytes = 256 * 1024 * 1024;
// A client that says nothing for this long is dropped.
constexpr int kSilentClientMs = 10000;

QDataStream::Version streamVersion()
{
    return QDataStream::Qt_6_0;
}

/// The bytes a path takes in a frame.
qint64 encodedSize(const QString& path)
{
    return kPathHeaderBytes + 2 * qint64(path.size());
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

/// What one later launch has sent so far.
struct Caller {
    QStringList paths;
    qint64 received = 0;  ///< bytes of the frames taken
    QTimer* silence = nullptr;
};

class LocalInstanceChannel final : public InstanceChannel {
public:
    ~LocalInstanceChannel() override
    {
        if (m_server)
            m_server->close();  // removes the socket file
    }

    bool listen(const QString& socketPath, RequestHandler handler) override
    {
        m_handler = std::move(handler);
        m_server = std::make_unique<QLocalServer>();
        // Whatever socket file is left belongs to an instance that is gone.
        QLocalServer::removeServer(socketPath);
        if (!m_server->listen(socketPath)) {
            m_error = m_server->errorString();
            m_server.reset();
            return false;
        }
        QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] { accept(); });
        return true;
    }

    Delivery send(const QString& socketPath, Request request, const QStringList& paths,
                  int timeoutMs) override
    {
        QByteArray frames;
        if (!encode(request, paths, frames))
            return Delivery::TooLarge;
        const QDeadlineTimer deadline(timeoutMs);
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(std::min(timeoutMs, 1000)))
            return Delivery::NoAnswer;
        socket.write(frames);
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(remainingMs(deadline)))
                return Delivery::NoAnswer;
        }
        while (socket.bytesAvailable() < 1) {
            if (!socket.waitForReadyRead(remainingMs(deadline)))
                return Delivery::NoAnswer;
        }
        char answer = 0;
        return socket.getChar(&answer) && answer == kTaken ? Delivery::Taken : Delivery::NoAnswer;
    }

    QString errorString() const override { return m_error; }

private:
    /// The request as frames, into `frames`; false (and why in m_error) when
    /// it is more than one request may carry.
    bool encode(Request request, const QStringList& paths, QByteArray& frames)
    {
        if (paths.size() > kMaxPaths) {
            m_error = QStringLiteral("The %1 files named are more than a running Quillpads takes from one "
                                     "launch (at most %2).")
                          .arg(paths.size())
                          .arg(kMaxPaths);
            return false;
        }
        // Where each frame's paths end: a frame takes paths up to
        // kFrameBytes, and at least one.
        QList<qsizetype> ends;
        qint64 total = 0;
        qint64 frame = kFrameHeaderBytes;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const qint64 size = encodedSize(paths.at(i));
            if (frame > kFrameHeaderBytes && frame + size > kFrameBytes) {
                ends.append(i);
                total += frame;
                frame = kFrameHeaderBytes;
            }
            frame += size;
        }
        ends.append(paths.size());
        total += frame;
        if (total > kMaxRequestBytes) {
            m_error =
                QStringLiteral("The paths of the %1 files named are more than a running Quillpads takes "
                               "from one launch (at most %2 MiB).")
                    .arg(paths.size())
                    .arg(kMaxRequestBytes / (1024 * 1024));
            return false;
        }
        frames.clear();
        frames.reserve(total);
        QDataStream out(&frames, QIODevice::WriteOnly);
        out.setVersion(streamVersion());
        qsizetype begin = 0;
        for (const qsizetype end : std::as_const(ends)) {
            const quint8 kind = end == paths.size() ? quint8(request) : kMorePaths;
            out << kMagic << kind << quint32(end - begin);
            for (qsizetype i = begin; i < end; ++i)
                out << paths.at(i);
            begin = end;
        }
        return true;
    }

    void accept()
    {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            auto caller = std::make_shared<Caller>();
            caller->silence = new QTimer(socket);
            caller->silence->setSingleShot(true);
            caller->silence->setInterval(kSilentClientMs);
            QObject::connect(caller->silence, &QTimer::timeout, socket, [socket] { socket->abort(); });
            caller->silence->start();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket, caller] { serve(socket, *caller); });
            if (socket->bytesAvailable() > 0)
                serve(socket, *caller);
        }
    }

    /// Takes the frames that have arrived whole; once the last one is there,
    /// answers and hands the request on.
    void serve(QLocalSocket* socket, Caller& caller)
    {
        caller.silence->start();
        while (socket->bytesAvailable() > 0) {
            if (caller.received + socket->bytesAvailable() > kMaxRequestBytes) {
                socket->abort();
                return;
            }
            const qint64 available = socket->bytesAvailable();
            QDataStream in(socket);
            in.setVersion(streamVersion());
            in.startTransaction();
            quint32 magic = 0;
            quint8 kind = 0;
            quint32 count = 0;
            in >> magic;
            if (in.status() == QDataStream::Ok && magic != kMagic) {
                socket->abort();
                return;
            }
            in >> kind >> count;
            if (in.status() == QDataStream::Ok &&
                ((kind != quint8(Request::Open) && kind != quint8(Request::Raise) && kind != kMorePaths) ||
                 count > quint32(kMaxPaths - caller.paths.size()))) {
                socket->abort();
                return;
            }
            QStringList paths;
            for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                QString path;
                in >> path;
                paths.append(path);
            }
            if (!in.commitTransaction())
                return;  // the rest has not arrived yet
            caller.received += available - socket->bytesAvailable();
            // Only absolute paths are taken: the sender made them absolute
            // against its own working folder, which this process does not know.
            for (const QString& path : std::as_const(paths))
                if (QDir::isAbsolutePath(path))
                    caller.paths.append(QDir::cleanPath(path));
            if (kind == kMorePaths)
                continue;

            QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
            caller.silence->stop();
            socket->putChar(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            // Handed on from the event loop, not from inside the socket's
            // handler: the application may open dialogs in answer.
            QTimer::singleShot(0, m_server.get(), [this, request = Request(kind), taken = caller.paths] {
                if (m_handler)
                    m_handler(request, taken);
            });
            return;
        }
    }

    std::unique_ptr<QLocalServer> m_server;
    RequestHandler m_handler;
    QString m_error;
};

}  // namespace

}  // namespace platform

extern "C" Q_DECL_EXPORT platform::InstanceChannel* quillpadsMakeInstanceChannel()
{
    return new platform::LocalInstanceChannel;
}
