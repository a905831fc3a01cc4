// The instance channel over Qt's local sockets (a Unix-domain socket file).

#include "platform/instance/InstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

// A request is one frame: magic, kind, paths (QDataStream, Qt 6.0 format).
// The running instance answers with one byte once it has taken the request.
constexpr quint32 kMagic = 0x51504431;  // "QPD1"
constexpr char kTaken = 'k';
constexpr qint64 kMaxRequestBytes = 4 * 1024 * 1024;
constexpr int kMaxPaths = 10000;
// A client that says nothing is dropped after this long.
constexpr int kSilentClientMs = 10000;

QDataStream::Version streamVersion()
{
    return QDataStream::Qt_6_0;
}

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

    bool send(const QString& socketPath, Request request, const QStringList& paths, int timeoutMs) override
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(std::min(timeoutMs, 1000)))
            return false;
        QByteArray frame;
        {
            QDataStream out(&frame, QIODevice::WriteOnly);
            out.setVersion(streamVersion());
            out << kMagic << quint8(request) << paths;
        }
        socket.write(frame);
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
        while (socket.bytesAvailable() < 1) {
            if (!socket.waitForReadyRead(timeoutMs))
                return false;
        }
        char answer = 0;
        return socket.getChar(&answer) && answer == kTaken;
    }

    QString errorString() const override { return m_error; }

private:
    void accept()
    {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { serve(socket); });
            QTimer::singleShot(kSilentClientMs, socket, [socket] { socket->abort(); });
            if (socket->bytesAvailable() > 0)
                serve(socket);
        }
    }

    void serve(QLocalSocket* socket)
    {
        if (socket->bytesAvailable() > kMaxRequestBytes) {
            socket->abort();
            return;
        }
        QDataStream in(socket);
        in.setVersion(streamVersion());
        in.startTransaction();
        quint32 magic = 0;
        quint8 kind = 0;
        QStringList paths;
        in >> magic;
        if (in.status() == QDataStream::Ok && magic != kMagic) {
            socket->abort();
            return;
        }
        in >> kind >> paths;
        if (!in.commitTransaction())
            return;  // the rest has not arrived yet
        const auto request = Request(kind);
        if ((request != Request::Open && request != Request::Raise) || paths.size() > kMaxPaths) {
            socket->abort();
            return;
        }
        // Only absolute paths are taken: the sender made them absolute
        // against its own working folder, which this process does not know.
        QStringList taken;
        for (const QString& path : std::as_const(paths))
            if (QDir::isAbsolutePath(path))
                taken.append(QDir::cleanPath(path));
        socket->putChar(kTaken);
        socket->flush();
        socket->disconnectFromServer();
        // Handed on from the event loop, not from inside the socket's
        // handler: the application may open dialogs in answer.
        QTimer::singleShot(0, m_server.get(), [this, request, taken] {
            if (m_handler)
                m_handler(request, taken);
        });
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
