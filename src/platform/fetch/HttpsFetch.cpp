/*
 * Fetches one https answer through a QNetworkAccessManager. get() resets the per-request state and
 * wires the reply's signals to readSome(), replyFinished() and the redirect and header checks,
 * while a single-shot timer bounds the whole exchange. Each path ends in fail() or in the success
 * branch of replyFinished(), and m_done lets only the first of them emit a signal. Reading stops
 * one byte past maxBytes, which is how oversized content is noticed.
 */
#include "platform/fetch/HttpsFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace platform {

HttpsFetch::HttpsFetch(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    // setTransferTimeout in get() only covers a stalled transfer; this timer runs from the start
    // of the request, so a slow trickle still ends in time.
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(QNetworkReply::TimeoutError); });
}

HttpsFetch::~HttpsFetch() = default;

void HttpsFetch::get(const QUrl& address, qint64 maxBytes, int timeoutMs, const QString& extraAuthority)
{
    m_maxBytes = maxBytes;
    m_content.clear();
    m_done = false;
    if (!IsHttps(address)) {
        // Never plain http: the answer could be anybody's.
        QMetaObject::invokeMethod(
            this, [this] { fail(kInsecureAddress); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeoutMs);
    if (!extraAuthority.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(extraAuthority, QSsl::Pem));
        request.setSslConfiguration(ssl);
    }
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    // Under UserVerifiedRedirectPolicy Qt follows a redirect only once redirectAllowed is emitted,
    // so a non-https target is never followed.
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (IsHttps(target))
            emit reply->redirectAllowed();
        else
            fail(QNetworkReply::InsecureRedirectError);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the limit fails before any body is read; a missing or false
        // header is still caught by the byte count in readSome().
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            fail(kBadContent);
    });
    connect(reply, &QNetworkReply::readyRead, this, &HttpsFetch::readSome);
    connect(reply, &QNetworkReply::finished, this, &HttpsFetch::replyFinished);
    m_deadline->start(timeoutMs);
}

void HttpsFetch::readSome()
{
    if (!m_reply || m_done)
        return;
    // Asking for one byte more than the room left makes overflow visible: with maxBytes 10 and 8
    // held, up to 3 bytes are read, and 11 fails.
    m_content += m_reply->read(m_maxBytes + 1 - m_content.size());
    if (m_content.size() > m_maxBytes)
        fail(kBadContent);
}

void HttpsFetch::replyFinished()
{
    if (!m_reply || m_done)
        return;
    m_deadline->stop();
    QNetworkReply* reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP status came back, so the network error below decides.
    if (status != 0 && (status < 200 || status > 299))
        return fail(status);
    if (reply->error() != QNetworkReply::NoError)
        return fail(int(reply->error()));
    readSome();
    if (m_done)
        return;
    // Bytes still unread after readSome() count as content beyond the limit.
    if (reply->bytesAvailable() > 0)
        return fail(kBadContent);
    m_done = true;
    m_reply = nullptr;
    reply->deleteLater();
    emit received(status, m_content);
}

void HttpsFetch::fail(int code)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline->stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        // Disconnected first so that signals the abort raises do not reach readSome() or
        // replyFinished(). Deleted later because this can run inside one of the reply's own
        // signals.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    emit failed(code);
}

}  // namespace platform
