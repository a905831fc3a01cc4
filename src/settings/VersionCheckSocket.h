#pragma once
// The check for a newer version: fetches the version document from the
// program's web server over https and compares its build number with the
// running program's. A newer build is offered in an alert whatever started
// the check; the up-to-date message and the failure message are shown only
// for a check the user asked for.
//
// One object serves one check: it is made with new, Get sends the request
// and returns at once, and the object stays alive on its own until the
// answer has been evaluated or the request has failed, then closes and
// deletes itself. Nobody needs to keep a reference to it.
//
// The request itself is made by the helper program quillpads-fetch (see
// platform::HttpsFetch for the rules it keeps: verified certificates, https
// only, also for redirects, a time limit and a size limit), so the network's
// TLS libraries are loaded for the few seconds of a check and never stay in
// the program. Every network error, every status other than 2xx, a helper
// that cannot run or says something else, and a document that is not
// well-formed count as a failure.

#include "platform/fetch/HttpsFetch.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QProcess;
class QTimer;

class VersionCheckSocket : public QObject {
    Q_OBJECT
public:
    explicit VersionCheckSocket(QObject* parent = nullptr);
    ~VersionCheckSocket() override;

    /// The user asked for this check (the "Check for New Version" command).
    bool UserInitiated = false;
    /// The running program's build number (the build's by default).
    qint32 ProgramBuild;
    /// The longest the whole exchange may take, in milliseconds.
    int TimeoutMs = 15000;

    /// The most a version document may hold.
    static constexpr qint64 kMaxContentBytes = 64 * 1024;

    /// The version document's address: the environment's QUILLPADS_UPDATE_URL
    /// when it is an https address, else "/apps/qpd/qpd_version.xml" on the
    /// program's web server (set when the program is built).
    static QUrl VersionDocumentAddress();

    /// Starts the check (asynchronously). Anything but an https address fails
    /// the check at once, without a request.
    void Get(const QUrl& address);

    /// The helper program that makes the request: quillpads-fetch next to
    /// the program, or the one set with SetFetcherProgram.
    static QString FetcherProgram();
    static void SetFetcherProgram(const QString& path);
    /// Ends the check: stops the request and deletes this object soon.
    void Close();
    bool IsClosed() const { return m_closed; }

    /// The request failed: shows "Connection Error: " with the code when the
    /// user asked for the check, then closes.
    virtual void Event_Error(int code);
    /// The reply arrived: evaluates the version document, then closes.
    virtual void Event_PageReceived(const QUrl& url, int httpStatus, const QByteArray& content);

    /// Starts a check of the version document's address: a silent one, or
    /// the user's ("Check for New Version", whatever the preference says).
    /// Returns the running check; nobody needs to keep it.
    static VersionCheckSocket* Start(bool userInitiated);
    /// The silent check of start-up: started when "VersionChecking" (default
    /// on) is on. Returns the running check, or nothing.
    static VersionCheckSocket* CheckAtStartUp();

    /// The error codes of failures that are not the network's own (those
    /// are QNetworkReply::NetworkError values; an HTTP status outside 2xx is
    /// shown as the status itself).
    static constexpr int kInsecureAddress = platform::HttpsFetch::kInsecureAddress;
    static constexpr int kBadContent = platform::HttpsFetch::kBadContent;
    /// The helper could not run or ended without an answer.
    static constexpr int kNoFetcher = 99;  ///< QNetworkReply::UnknownNetworkError
    static constexpr int kTimedOut = 4;    ///< QNetworkReply::TimeoutError

signals:
    /// The check has ended (emitted by Close, once).
    void Closed();

private:
    void readFetcher();
    void fetcherFinished();
    void stopFetcher();
    void fail(int code);

    QPointer<QProcess> m_fetcher;
    QUrl m_address;
    QTimer* m_deadline = nullptr;
    QByteArray m_output;
    bool m_failed = false;
    bool m_closed = false;
};

namespace settings {

/// The message of a failed check ("Connection Error: " and the code).
QString ConnectionErrorText(int code);
/// The message of an up-to-date program.
QString UpToDateText();

}  // namespace settings
