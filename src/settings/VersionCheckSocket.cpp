#include "settings/VersionCheckSocket.h"

#include "model/XMLPreferences.h"
#include "platform/BuildInfo.h"
#include "platform/DesktopHandOff.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/text/Text.h"
#include "settings/VersionDocument.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

namespace {

const QString kVersionDocumentPath = QStringLiteral("/apps/qpd/qpd_version.xml");

// The longest first line the helper writes ("ok 200", "error 6").
constexpr int kMaxStatusLine = 32;
// The helper keeps the time limit itself and reports it; the program waits
// this much longer before it stops a helper that hangs.
constexpr int kFetcherGraceMs = 3000;

QString& fetcherProgram()
{
    static QString path;
    return path;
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
    : QObject(parent), ProgramBuild(platform::BuildInfo::NonReleaseVersion), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(kTimedOut); });
}

VersionCheckSocket::~VersionCheckSocket()
{
    // A check still running when the program ends takes its helper along.
    stopFetcher();
}

QUrl VersionCheckSocket::VersionDocumentAddress()
{
    // People who mirror the version document (and the tests) point the check
    // elsewhere; only an https address is taken.
    const QUrl configured(qEnvironmentVariable("QUILLPADS_UPDATE_URL"), QUrl::StrictMode);
    if (platform::HttpsFetch::IsHttps(configured))
        return configured;
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(QString::fromUtf8(platform::BuildInfo::UpdateHost));
    address.setPath(kVersionDocumentPath);
    return address;
}

QString VersionCheckSocket::FetcherProgram()
{
    if (!fetcherProgram().isEmpty())
        return fetcherProgram();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillpads-fetch");
}

void VersionCheckSocket::SetFetcherProgram(const QString& path)
{
    fetcherProgram() = path;
}

void VersionCheckSocket::Get(const QUrl& address)
{
    if (!platform::HttpsFetch::IsHttps(address)) {
        // Never plain http: the answer could be anybody's. Fails like a
        // request, after Get has returned.
        QMetaObject::invokeMethod(
            this, [this] { fail(kInsecureAddress); }, Qt::QueuedConnection);
        return;
    }
    m_address = address;
    m_output.clear();
    auto* fetcher = new QProcess(this);
    m_fetcher = fetcher;
    // The helper's own warnings go where the program's go.
    fetcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fetcher->setStandardInputFile(QProcess::nullDevice());
    connect(fetcher, &QProcess::readyReadStandardOutput, this, &VersionCheckSocket::readFetcher);
    connect(fetcher, &QProcess::finished, this, &VersionCheckSocket::fetcherFinished);
    connect(fetcher, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(kNoFetcher);
    });
    fetcher->start(FetcherProgram(),
                   {address.toString(QUrl::FullyEncoded), QString::number(kMaxContentBytes),
                    QString::number(TimeoutMs)});
    m_deadline->start(TimeoutMs + kFetcherGraceMs);
}

void VersionCheckSocket::readFetcher()
{
    if (!m_fetcher || m_failed || m_closed)
        return;
    m_output += m_fetcher->readAllStandardOutput();
    if (m_output.size() > kMaxStatusLine + 1 + kMaxContentBytes)
        fail(kBadContent);
}

void VersionCheckSocket::fetcherFinished()
{
    if (!m_fetcher || m_failed || m_closed)
        return;
    readFetcher();
    if (m_failed)
        return;
    m_deadline->stop();
    const bool ended = m_fetcher->exitStatus() == QProcess::NormalExit && m_fetcher->exitCode() == 0;
    stopFetcher();
    // The helper's answer: "ok STATUS" and the document, or "error CODE".
    const qsizetype lineEnd = m_output.indexOf('\n');
    if (ended && lineEnd >= 0 && lineEnd <= kMaxStatusLine) {
        const QByteArray line = m_output.left(lineEnd);
        bool isNumber = false;
        if (line.startsWith("ok ")) {
            const int status = line.mid(3).toInt(&isNumber);
            const QByteArray content = m_output.mid(lineEnd + 1);
            if (isNumber && content.size() > kMaxContentBytes)
                return fail(kBadContent);
            if (isNumber)
                return Event_PageReceived(m_address, status, content);
        } else if (line.startsWith("error ")) {
            const int code = line.mid(6).toInt(&isNumber);
            if (isNumber)
                return fail(code);
        }
    }
    fail(kNoFetcher);
}

void VersionCheckSocket::stopFetcher()
{
    if (QProcess* fetcher = m_fetcher) {
        m_fetcher = nullptr;
        fetcher->disconnect(this);
        if (fetcher->state() != QProcess::NotRunning) {
            fetcher->kill();
            fetcher->waitForFinished(1000);  // a killed helper ends at once
        }
        fetcher->deleteLater();
    }
}

void VersionCheckSocket::fail(int code)
{
    if (m_failed || m_closed)
        return;
    m_failed = true;
    m_deadline->stop();
    stopFetcher();
    Event_Error(code);
}

void VersionCheckSocket::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_deadline->stop();
    stopFetcher();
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
                platform::OpenOnDesktop(download, QStringLiteral("The download page could not be opened!"));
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
    // Owned by the application object while it runs, so that a check still
    // running at quit ends with the program.
    auto* check = new VersionCheckSocket(QCoreApplication::instance());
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
