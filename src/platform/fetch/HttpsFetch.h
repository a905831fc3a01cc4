#pragma once
// Fetches one document over https, the safe way: certificates are verified
// (an extra certificate authority can be trusted for the request alone),
// only https is spoken and a redirect to anything else is refused, the whole
// exchange must end within a time limit, at most a given number of bytes is
// read, and every network error and every status other than 2xx is a
// failure.
//
// The program runs this in a short-lived helper process (quillpads-fetch),
// so that the network and TLS libraries are never loaded into the program
// that stays on the desktop all day.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace platform {

class HttpsFetch : public QObject {
    Q_OBJECT
public:
    /// Failure codes that are not the network's own (those are
    /// QNetworkReply::NetworkError values; an HTTP status outside 2xx is
    /// reported as the status itself).
    static constexpr int kInsecureAddress = 301;  ///< QNetworkReply::ProtocolUnknownError
    static constexpr int kBadContent = 299;       ///< QNetworkReply::UnknownContentError

    explicit HttpsFetch(QObject* parent = nullptr);
    ~HttpsFetch() override;

    /// An https address with a host.
    static bool IsHttps(const QUrl& address)
    {
        return address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty();
    }

    /// Starts the request; the answer comes as received or failed, once,
    /// after this has returned. `extraAuthority` names a PEM file of
    /// certificate authorities trusted besides the system's (empty: none).
    void get(const QUrl& address, qint64 maxBytes, int timeoutMs, const QString& extraAuthority = {});

signals:
    void received(int httpStatus, const QByteArray& content);
    void failed(int code);

private:
    void readSome();
    void replyFinished();
    void fail(int code);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_deadline = nullptr;
    QByteArray m_content;
    qint64 m_maxBytes = 0;
    bool m_done = false;
};

}  // namespace platform
