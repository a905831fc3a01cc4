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
// The request is safe to make from anywhere: certificates are verified (an
// extra certificate authority can be trusted for the check alone), only https
// is spoken and a redirect to anything else is refused, the whole exchange
// must end within TimeoutMs, at most kMaxContentBytes are read, and every
// network error, every status other than 2xx and a document that is not
// well-formed count as a failure.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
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
    static constexpr int kInsecureAddress = 301;  ///< QNetworkReply::ProtocolUnknownError
    static constexpr int kBadContent = 299;       ///< QNetworkReply::UnknownContentError

signals:
    /// The check has ended (emitted by Close, once).
    void Closed();

private:
    void replyProgress();
    void replyFinished();
    void fail(int code);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_deadline = nullptr;
    QByteArray m_content;
    bool m_failed = false;
    bool m_closed = false;
};

namespace settings {

/// The message of a failed check ("Connection Error: " and the code).
QString ConnectionErrorText(int code);
/// The message of an up-to-date program.
QString UpToDateText();

}  // namespace settings
