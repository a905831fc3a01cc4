#include "settings/VersionCheckSocket.h"

#include "model/XMLPreferences.h"
#include "platform/BuildInfo.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/Text.h"
#include "settings/ShowURL.h"
#include "settings/VersionDocument.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace {

const QString kVersionDocumentPath = QStringLiteral("/apps/qpd/qpd_version.xml");

bool isHttps(const QUrl& address)
{
    return address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty();
}

}  // namespace

namespace settings {

QString ConnectionErrorText(int code)
{
    return QStringLiteral("Connection Error: ") + platform::Str(qint64(code)) + platform::kLineEnding +
        platform::kLineEnding +
        QStringLiteral("Quillpads encountered an error while trying to connect to the internet, please "
                       "check your settings and try again.");
}

QString UpToDateText()
{
    return QStringLiteral("Quillpads is up-to-date.") + platform::kLineEnding + platform::kLineEnding +
        QStringLiteral("You currently have the latest version of Quillpads.") + platform::kLineEnding +
        QStringLiteral("No update is required.");
}

}  // namespace settings

VersionCheckSocket::VersionCheckSocket(QObject* parent)
    : QObject(parent),
      ProgramBuild(platform::BuildInfo::NonReleaseVersion),
      m_network(new QNetworkAccessManager(this)),
      m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(QNetworkReply::TimeoutError); });
}

VersionCheckSocket::~VersionCheckSocket() = default;

QUrl VersionCheckSocket::VersionDocumentAddress()
{
    // People who mirror the version document (and the tests) point the check
    // elsewhere; only an https address is taken.
    const QUrl configured(qEnvironmentVariable("QUILLPADS_UPDATE_URL"), QUrl::StrictMode);
    if (isHttps(configured))
        return configured;
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(QString::fromUtf8(platform::BuildInfo::UpdateHost));
    address.setPath(kVersionDocumentPath);
    return address;
}

void VersionCheckSocket::Get(const QUrl& address)
{
    if (!isHttps(address)) {
        // Never plain http: the answer could be anybody's. Fails like a
        // request, after Get has returned.
        QMetaObject::invokeMethod(
            this, [this] { fail(kInsecureAddress); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TimeoutMs);
    const QString authority = qEnvironmentVariable("QUILLPADS_UPDATE_CA");
    if (!authority.isEmpty()) {
        // An extra certificate authority, trusted for this request alone.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(authority, QSsl::Pem));
        request.setSslConfiguration(ssl);
    }
    m_content.clear();
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isHttps(target))
            emit reply->redirectAllowed();
        else
            fail(QNetworkReply::InsecureRedirectError);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxContentBytes)
            fail(kBadContent);
    });
    connect(reply, &QNetworkReply::readyRead, this, &VersionCheckSocket::replyProgress);
    connect(reply, &QNetworkReply::finished, this, &VersionCheckSocket::replyFinished);
    m_deadline->start(TimeoutMs);
}

void VersionCheckSocket::replyProgress()
{
    if (!m_reply || m_failed)
        return;
    m_content += m_reply->read(kMaxContentBytes + 1 - m_content.size());
    if (m_content.size() > kMaxContentBytes)
        fail(kBadContent);
}

void VersionCheckSocket::replyFinished()
{
    if (!m_reply || m_failed || m_closed)
        return;
    m_deadline->stop();
    QNetworkReply* reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299))
        return fail(status);
    if (reply->error() != QNetworkReply::NoError)
        return fail(int(reply->error()));
    replyProgress();
    if (m_failed)
        return;
    if (reply->bytesAvailable() > 0)
        return fail(kBadContent);
    const QUrl url = reply->url();
    reply->deleteLater();
    m_reply = nullptr;
    Event_PageReceived(url, status, m_content);
}

void VersionCheckSocket::fail(int code)
{
    if (m_failed || m_closed)
        return;
    m_failed = true;
    m_deadline->stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    Event_Error(code);
}

void VersionCheckSocket::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_deadline->stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    emit Closed();
    deleteLater();
}

void VersionCheckSocket::Event_Error(int code)
{
    if (UserInitiated)
        platform::dialogs().message(nullptr, settings::ConnectionErrorText(code));
    Close();
}

void VersionCheckSocket::Event_PageReceived(const QUrl& /*url*/, int /*httpStatus*/,
                                            const QByteArray& content)
{
    if (content.isEmpty()) {
        Close();
        return;
    }
    settings::VersionDocument document;
    try {
        document = settings::ReadVersionDocument(content);
    } catch (const platform::XmlException&) {
        // A document that cannot be read is a failed check, not an answer.
        m_failed = true;
        Event_Error(kBadContent);
        return;
    }
    if (ProgramBuild < document.version) {
        const QUrl download = settings::DownloadAddress(document.macosxurl);
        platform::Alert alert;
        alert.icon = platform::AlertIcon::Note;
        alert.message = QStringLiteral("A newer version of Quillpads exists!");
        alert.explanation = settings::ChangesForDisplay(document.changes);
        alert.actionButton = QStringLiteral("Okay");
        // Offered only with an address that is safe to open.
        if (!download.isEmpty())
            alert.cancelButton = QStringLiteral("Download");
        alert.alternateButton = QStringLiteral("Do Not Check For Updates");
        // Escape and the window manager's close mean "Okay", never "Download".
        alert.dismissAnswer = platform::AlertAnswer::Action;
        switch (platform::dialogs().alert(nullptr, alert)) {
        case platform::AlertAnswer::Action: break;
        case platform::AlertAnswer::Cancel:
            if (!download.isEmpty())
                settings::ShowURL(download);
            break;
        case platform::AlertAnswer::Alternate:
            XMLPreferences::SetPrefBoolean(QStringLiteral("VersionChecking"), false);
            break;
        }
    } else if (UserInitiated) {
        platform::dialogs().message(nullptr, settings::UpToDateText());
    }
    Close();
}

VersionCheckSocket* VersionCheckSocket::Start(bool userInitiated)
{
    auto* check = new VersionCheckSocket;
    check->UserInitiated = userInitiated;
    check->Get(VersionDocumentAddress());
    return check;
}

VersionCheckSocket* VersionCheckSocket::CheckAtStartUp()
{
    if (!XMLPreferences::GetPrefBoolean(QStringLiteral("VersionChecking"), true))
        return nullptr;
    return Start(false);
}
