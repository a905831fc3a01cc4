/*
 * Qt Test suite for the update check. It covers how a version document is parsed and shown, how
 * VersionCheckSocket judges a reply and answers it through dialogs, and how a check runs over
 * HTTPS or through its helper program. init installs a fresh preference store, ScriptedDialogs
 * that record alerts and messages and answer alerts from a queue, and a hand-off handler that
 * records addresses instead of opening them. Network tests use a loopback HTTPS UpdateServer
 * trusted through QUILLPADS_UPDATE_CA, or a shell script set as the helper program by
 * StandInFetcher. finish drives the event loop until a check has emitted Closed and deleted
 * itself.
 */
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/XMLPreferences.h"
#include "platform/BuildInfo.h"
#include "platform/DesktopHandOff.h"
#include "platform/Failures.h"
#include "settings/VersionCheckSocket.h"
#include "settings/VersionDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace XMLPreferences;

namespace {

/// A loopback HTTPS server with the test certificate: answers every request
/// by its path with what the test set up.
class UpdateServer : public QObject {
public:
    // Canned reply for one path. With contentLength false the body's end is marked only by the
    // connection closing.
    struct Answer {
        QByteArray status = "200 OK";
        QByteArray headers;
        QByteArray body;
        bool contentLength = true;
        bool never = false;  ///< keeps the connection open and never answers
    };
    // Replies keyed by request path. requested records every path asked for, in arrival order,
    // including paths that get a 404.
    QHash<QByteArray, Answer> answers;
    QList<QByteArray> requested;

    UpdateServer()
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        QFile cert(qptest::dataPath(QStringLiteral("update-check/server.pem")));
        QFile key(qptest::dataPath(QStringLiteral("update-check/server.key")));
        // Without the certificate and key nothing can be served, so the run stops at once.
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            qFatal("test certificate missing");
        ssl.setLocalCertificate(QSslCertificate(cert.readAll()));
        ssl.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        // VerifyNone keeps the server from asking the client for a certificate.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may cover several accepted connections, so all pending ones are drained.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port; address reads back the actual one.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("no loopback port");
    }

    // The default path matches the one the tests register and the one VersionDocumentAddress uses.
    QUrl address(const QString& path = QStringLiteral("/apps/qpd/qpd_version.xml")) const
    {
        return QUrl(QStringLiteral("https://localhost:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket* socket)
    {
        // Parenting to the server deletes every socket along with it.
        socket->setParent(this);
        // The request buffer lives on the heap so it can outlast each readyRead call. The
        // destroyed connection below frees it together with its socket.
        auto* request = new QByteArray;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            *request += socket->readAll();
            // Waits until the blank line that ends the headers has arrived, however the bytes were
            // split across reads.
            if (!request->contains("\r\n\r\n"))
                return;
            // The second space-separated word of the request line, so "GET /moved.xml HTTP/1.1"
            // gives "/moved.xml".
            const QByteArray path = request->split(' ').value(1);
            request->clear();
            requested << path;
            // Unknown paths get a 404 with the body "missing".
            const Answer answer = answers.value(path, Answer {"404 Not Found", {}, "missing", true, false});
            if (answer.never)
                return;
            QByteArray reply = "HTTP/1.1 " + answer.status + "\r\n" + answer.headers;
            if (answer.contentLength)
                reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            reply += "Connection: close\r\n\r\n" + answer.body;
            socket->write(reply);
            // Connection: close plus disconnecting ends the reply, which is the only end marker
            // when no Content-Length is sent.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QObject::destroyed, [request] { delete request; });
    }

    QSslServer m_server;
};

// For example versionDocument("42") yields a quillpads root holding version 42. extra is placed
// inside the root after the version element.
QByteArray versionDocument(const QByteArray& version, const QByteArray& extra = {})
{
    return "<?xml version=\"1.0\"?>\n<quillpads>\n  <version>" + version + "</version>\n" + extra +
        "</quillpads>\n";
}

/// A stand-in for the helper program while it lives: a shell script with the
/// given commands (none: no program at all) in a folder of its own. The real
/// helper is put back when it goes.
class StandInFetcher {
public:
    // With empty commands no file is written, so the program path points at nothing.
    explicit StandInFetcher(const QByteArray& commands)
    {
        const QString path = m_folder.filePath(QStringLiteral("fetch.sh"));
        if (!commands.isEmpty()) {
            // The script gets a /bin/sh first line, and only its owner may read, write and run it.
            qptest::MakeFile(m_folder.path(), QStringLiteral("fetch.sh"), "#!/bin/sh\n" + commands + "\n");
            if (!QFile::setPermissions(
                    path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                qFatal("cannot make %s executable", qPrintable(path));
        }
        VersionCheckSocket::SetFetcherProgram(path);
    }
    // Puts the built-in helper back, so later tests run the real one again.
    ~StandInFetcher() { VersionCheckSocket::SetFetcherProgram(QStringLiteral(QP_FETCHER_PROGRAM)); }
    // Copying is disabled so the folder and the restore belong to exactly one object.
    StandInFetcher(const StandInFetcher&) = delete;
    StandInFetcher& operator=(const StandInFetcher&) = delete;

    /// A file beside the script.
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

/// Runs a check to its end; true when it closed in time.
bool finish(VersionCheckSocket* check, int ms = 10000)
{
    QPointer<VersionCheckSocket> alive(check);
    bool closed = check->IsClosed();
    QObject::connect(check, &VersionCheckSocket::Closed, [&closed] { closed = true; });
    QElapsedTimer timer;
    timer.start();
    while (!closed && timer.elapsed() < ms)
        QTest::qWait(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closed && !alive;
}

}  // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT
    qptest::ScriptedDialogs* m_dialogs = nullptr;
    // Dialogs that were installed before init, restored in cleanup.
    std::unique_ptr<platform::Dialogs> m_previousDialogs;
    // Addresses given to the hand-off handler, i.e. what a Download answer would have opened.
    QList<QUrl> m_opened;

    // UserInitiated decides whether outcomes other than a newer version are reported. ProgramBuild
    // is the number the document's version is compared against.
    VersionCheckSocket* newCheck(bool user, qint32 build = 42)
    {
        auto* check = new VersionCheckSocket;
        check->UserInitiated = user;
        check->ProgramBuild = build;
        return check;
    }

private slots:
    void initTestCase()
    {
        // Points checks at the authority that signed the loopback server's certificate, so HTTPS
        // to UpdateServer is trusted.
        qputenv("QUILLPADS_UPDATE_CA", qptest::dataPath(QStringLiteral("update-check/ca.pem")).toUtf8());
        VersionCheckSocket::SetFetcherProgram(QStringLiteral(QP_FETCHER_PROGRAM));
    }

    void init()
    {
        // A fresh store per test keeps a VersionChecking value written by one test from leaking
        // into the next.
        setStore(std::make_unique<Store>());
        InitPrefFile(kPreferencesFileName);
        auto dialogs = std::make_unique<qptest::ScriptedDialogs>();
        m_dialogs = dialogs.get();
        // setDialogs hands back the previous dialogs, which cleanup puts back.
        m_previousDialogs = platform::setDialogs(std::move(dialogs));
        m_opened.clear();
        platform::setHandOffHandler([this](const platform::HandOff& handOff) {
            m_opened << handOff.address;
            return QString();
        });
        // Some tests set the override address; clearing it here returns each test to the built-in
        // address.
        qunsetenv("QUILLPADS_UPDATE_URL");
    }

    void cleanup()
    {
        platform::setHandOffHandler(nullptr);
        platform::setDialogs(std::move(m_previousDialogs));
    }

    // ---------------------------------------------------------------- the document

    void readingTheDocument_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("changes");
        // Element names match regardless of case.
        QTest::newRow("plain") << versionDocument("42", "<macosxurl>https://q.example/d</macosxurl>") << 42
                               << "https://q.example/d"
                               << "";
        QTest::newRow("capital names") << QByteArray("<Root><VERSION>7</VERSION><MacOSXurl>u</MacOSXurl>"
                                                     "<Changes>* a</Changes></Root>")
                                       << 7 << "u"
                                       << "* a";
        QTest::newRow("missing") << QByteArray("<q><changes>x</changes></q>") << 0 << ""
                                 << "x";
        // A later element holding only whitespace leaves the earlier 5 in place.
        QTest::newRow("empty element keeps no value")
            << QByteArray("<q><version>5</version><version> </version></q>") << 5 << ""
            << "";
        QTest::newRow("the last with text wins")
            << QByteArray("<q><version>5</version><version>9</version></q>") << 9 << ""
            << "";
        // Leading whitespace is skipped and the leading digits are read, so "  12abc" gives 12.
        // Text with no leading digits gives 0.
        QTest::newRow("leading number") << QByteArray("<q><version>  12abc</version></q>") << 12 << ""
                                        << "";
        QTest::newRow("garbage") << QByteArray("<q><version>latest</version></q>") << 0 << ""
                                 << "";
        QTest::newRow("negative") << QByteArray("<q><version>-3</version></q>") << -3 << ""
                                  << "";
        // A number past the int range is clamped to 2147483647.
        QTest::newRow("saturating") << QByteArray("<q><version>99999999999999</version></q>") << 2147483647
                                    << ""
                                    << "";
        // Only children of the root are read; the nested 50 is ignored.
        QTest::newRow("deeper elements are not looked at")
            << QByteArray("<q><x><version>50</version></x><version>3</version></q>") << 3 << ""
            << "";
    }

    void readingTheDocument()
    {
        QFETCH(QByteArray, content);
        const settings::VersionDocument document = settings::ReadVersionDocument(content);
        QTEST(int(document.version), "version");
        QTEST(document.macosxurl, "download");
        QTEST(document.changes, "changes");
    }

    void aMalformedDocumentThrows()
    {
        // An unclosed element and a document that ends early both throw XmlException.
        QVERIFY_THROWS_EXCEPTION(platform::XmlException, settings::ReadVersionDocument("<q><version>4</q>"));
        QVERIFY_THROWS_EXCEPTION(platform::XmlException, settings::ReadVersionDocument("<html>"));
    }

    void changesAsShown()
    {
        // CRLF becomes LF and every asterisk becomes a U+2022 bullet, even inside words.
        QCOMPARE(settings::ChangesForDisplay(QStringLiteral("* one\r\n* two with a *star*")),
                 QStringLiteral("\u2022 one\n\u2022 two with a \u2022star\u2022"));
        // Control characters other than tab and newline are dropped, so the escape byte goes and
        // "[31m" is left behind.
        QCOMPARE(settings::ChangesForDisplay(QStringLiteral("a\x01\x1b[31mb\tc")),
                 QStringLiteral("a[31mb\tc"));
        const QString longText(10000, u'x');
        const QString shown = settings::ChangesForDisplay(longText);
        // Long text is cut to kMaxChangesLength characters plus one ellipsis, so 10000 characters
        // come out at the limit plus one.
        QCOMPARE(shown.size(), settings::kMaxChangesLength + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        const QString manyLines = QStringLiteral("line\n").repeated(500);
        // 500 lines are cut to kMaxChangesLines lines, which hold one fewer line break than lines.
        QCOMPARE(settings::ChangesForDisplay(manyLines).count(u'\n'), settings::kMaxChangesLines - 1);
    }

    void downloadAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Surrounding spaces are trimmed. Only https with a host and no user name is accepted; any
        // other text gives an empty string.
        QTest::newRow("https") << " https://quillpads.example/download/ " << true;
        QTest::newRow("http") << "http://quillpads.example/download/" << false;
        QTest::newRow("file") << "file:///bin/sh" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "/download" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("user name") << "https://user@quillpads.example/" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not an address") << "https://exa mple.com/" << false;
    }

    void downloadAddresses()
    {
        QFETCH(QString, text);
        QTEST(!settings::DownloadAddress(text).isEmpty(), "accepted");
    }

    // ---------------------------------------------------------------- evaluating a reply

    void evaluatingAReply_data()
    {
        QTest::addColumn<qint32>("build");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("user");
        // Silent checks report only a newer version. An empty reply reports nothing even when
        // asked. A malformed one is reported as kBadContent only when asked.
        QTest::addColumn<QString>("shown");  // "newer", "up to date", "error" or ""
        QTest::newRow("newer, silent") << 41 << versionDocument("42") << false << "newer";
        QTest::newRow("newer, asked") << 41 << versionDocument("42") << true << "newer";
        QTest::newRow("same, asked") << 42 << versionDocument("42") << true << "up to date";
        QTest::newRow("same, silent") << 42 << versionDocument("42") << false << "";
        QTest::newRow("older") << 42 << versionDocument("40") << true << "up to date";
        QTest::newRow("garbage") << 42 << versionDocument("soon") << true << "up to date";
        QTest::newRow("negative") << 42 << versionDocument("-50") << true << "up to date";
        QTest::newRow("missing") << 42 << QByteArray("<q/>") << true << "up to date";
        QTest::newRow("empty, asked") << 42 << QByteArray() << true << "";
        QTest::newRow("malformed, asked") << 42 << QByteArray("<q><version>50</q>") << true << "error";
        QTest::newRow("malformed, silent") << 42 << QByteArray("<q><version>50</q>") << false << "";
        QTest::newRow("an html page, asked")
            << 42 << QByteArray("<html><body>Not here</body>") << true << "error";
    }

    void evaluatingAReply()
    {
        QFETCH(qint32, build);
        QFETCH(QByteArray, content);
        QFETCH(bool, user);
        QFETCH(QString, shown);
        VersionCheckSocket* check = newCheck(user, build);
        // An Okay answer is queued for rows that show the alert; rows without an alert leave it
        // unused.
        m_dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
        // Passing the page in directly skips the network. The check then decides and closes before
        // the call returns.
        check->Event_PageReceived(QUrl(), 200, content);
        QVERIFY(check->IsClosed());
        QVERIFY(finish(check));
        QStringList asked;
        if (shown == QLatin1String("newer"))
            asked << QStringLiteral("alert: A newer version of Quillpads exists!");
        else if (shown == QLatin1String("up to date"))
            asked << QStringLiteral("message: ") + settings::UpToDateText();
        else if (shown == QLatin1String("error"))
            asked << QStringLiteral("message: ") +
                    settings::ConnectionErrorText(VersionCheckSocket::kBadContent);
        QCOMPARE(m_dialogs->asked, asked);
        QVERIFY(m_opened.isEmpty());
        // None of these outcomes opens an address or writes the VersionChecking preference.
        QVERIFY(!store().prefs()->hasKey(QStringLiteral("VersionChecking")));
    }

    void theNewerVersionAlert()
    {
        VersionCheckSocket* check = newCheck(false, 41);
        m_dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
        check->Event_PageReceived(QUrl(), 200,
                                  versionDocument("42",
                                                  "<macosxurl>https://quillpads.example/get</macosxurl>"
                                                  "<changes><![CDATA[* <b>Bold</b> "
                                                  "<a href='https://evil.example'>x</a> * 3*4]]></changes>"));
        QCOMPARE(m_dialogs->alerts.size(), 1);
        const platform::Alert& alert = m_dialogs->alerts.first();
        QCOMPARE(alert.icon, platform::AlertIcon::Note);
        QCOMPARE(alert.message, QStringLiteral("A newer version of Quillpads exists!"));
        QCOMPARE(alert.explanation,
                 QStringLiteral("\u2022 <b>Bold</b> <a href='https://evil.example'>x</a> \u2022 3\u20224"));
        QCOMPARE(alert.actionButton, QStringLiteral("Okay"));
        // The Download choice sits on the cancel button, so AlertAnswer::Cancel means Download.
        QCOMPARE(alert.cancelButton, QStringLiteral("Download"));
        QCOMPARE(alert.alternateButton, QStringLiteral("Do Not Check For Updates"));
        // Escape and the window manager's close answer "Okay".
        QCOMPARE(alert.DismissAnswer(), platform::AlertAnswer::Action);
        QVERIFY(finish(check));
    }

    void theThreeAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("checking");
        // Okay opens nothing and keeps checking on. Download hands the link to the hand-off
        // handler. Do Not Check writes VersionChecking false.
        QTest::newRow("Okay") << int(platform::AlertAnswer::Action) << "https://q.example/get"
                              << "" << true;
        QTest::newRow("Download") << int(platform::AlertAnswer::Cancel) << "https://q.example/get"
                                  << "https://q.example/get" << true;
        QTest::newRow("Do Not Check") << int(platform::AlertAnswer::Alternate) << "https://q.example/get"
                                      << "" << false;
        // A link DownloadAddress rejects leaves the alert with no Download button, so even a
        // Cancel answer opens nothing.
        QTest::newRow("no safe link: no Download") << int(platform::AlertAnswer::Cancel) << "file:///bin/sh"
                                                   << "" << true;
    }

    void theThreeAnswers()
    {
        QFETCH(int, answer);
        QFETCH(QString, link);
        QFETCH(QString, opened);
        // The preference starts true, so only the Do Not Check row can turn it false.
        SetPrefBoolean(QStringLiteral("VersionChecking"), true);
        VersionCheckSocket* check = newCheck(true, 1);
        m_dialogs->alertAnswers.enqueue(platform::AlertAnswer(answer));
        check->Event_PageReceived(QUrl(), 200,
                                  versionDocument("2", "<macosxurl>" + link.toUtf8() + "</macosxurl>"));
        if (settings::DownloadAddress(link).isEmpty())
            QCOMPARE(m_dialogs->alerts.first().cancelButton, QString());
        QCOMPARE(m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl> {QUrl(opened)});
        QTEST(GetPrefBoolean(QStringLiteral("VersionChecking"), true), "checking");
        QVERIFY(finish(check));
    }

    void connectionErrors()
    {
        VersionCheckSocket* silent = newCheck(false);
        // The error code is passed in directly. A silent check drops it, while a user-initiated
        // one shows it in the Connection Error message.
        silent->Event_Error(3);
        QVERIFY(finish(silent));
        QVERIFY(m_dialogs->asked.isEmpty());
        VersionCheckSocket* asked = newCheck(true);
        asked->Event_Error(3);
        QVERIFY(finish(asked));
        QCOMPARE(m_dialogs->messages,
                 QStringList {
                     QStringLiteral("Connection Error: 3\n\nQuillpads encountered an error while trying to "
                                    "connect to the internet, please check your settings and try again.")});
    }

    // ---------------------------------------------------------------- starting a check

    void theAddressOfTheVersionDocument()
    {
        // The built-in address is the fixed path on BuildInfo::UpdateHost.
        QCOMPARE(VersionCheckSocket::VersionDocumentAddress(),
                 QUrl(QStringLiteral("https://%1/apps/qpd/qpd_version.xml")
                          .arg(QString::fromUtf8(platform::BuildInfo::UpdateHost))));
        qputenv("QUILLPADS_UPDATE_URL", "https://mirror.example/v.xml");
        QCOMPARE(VersionCheckSocket::VersionDocumentAddress(),
                 QUrl(QStringLiteral("https://mirror.example/v.xml")));
        // An http override is not used at all; the address stays on the built-in https host.
        qputenv("QUILLPADS_UPDATE_URL", "http://mirror.example/v.xml");  // never plain http
        QCOMPARE(VersionCheckSocket::VersionDocumentAddress().scheme(), QStringLiteral("https"));
        QCOMPARE(VersionCheckSocket::VersionDocumentAddress().host(),
                 QString::fromUtf8(platform::BuildInfo::UpdateHost));
    }

    void startUpChecksOnlyWhenAllowed()
    {
        UpdateServer server;
        server.answers["/apps/qpd/qpd_version.xml"].body = versionDocument("1");
        qputenv("QUILLPADS_UPDATE_URL", server.address().toString().toUtf8());
        SetPrefBoolean(QStringLiteral("VersionChecking"), false);
        // With checking turned off, the start-up check returns null and starts nothing.
        QVERIFY(!VersionCheckSocket::CheckAtStartUp());
        VersionCheckSocket* now = VersionCheckSocket::Start(true);  // the command checks all the same
        QVERIFY(now->UserInitiated);
        // A check still running at quit ends with the application object.
        QCOMPARE(now->parent(), QCoreApplication::instance());
        QVERIFY(finish(now));
        SetPrefBoolean(QStringLiteral("VersionChecking"), true);
        VersionCheckSocket* silent = VersionCheckSocket::CheckAtStartUp();
        QVERIFY(silent && !silent->UserInitiated);
        QVERIFY(finish(silent));
        // Only the user-started check and the second start-up check reached the server.
        QCOMPARE(server.requested.size(), 2);
    }

    // ---------------------------------------------------------------- over the network

    void overHttps_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<QString>("shown");  // the alert, a message, or "" for nothing
        const QString upToDate = QStringLiteral("message: ") + settings::UpToDateText();
        auto error = [](int code) {
            return QStringLiteral("message: ") + settings::ConnectionErrorText(code);
        };
        QTest::newRow("newer") << QByteArray("200 OK") << QByteArray() << versionDocument("43") << true
                               << "alert: A newer version of Quillpads exists!";
        QTest::newRow("same") << QByteArray("200 OK") << QByteArray() << versionDocument("42") << true
                              << upToDate;
        QTest::newRow("older") << QByteArray("200 OK") << QByteArray() << versionDocument("7") << true
                               << upToDate;
        QTest::newRow("garbage version")
            << QByteArray("200 OK") << QByteArray() << versionDocument("x") << true << upToDate;
        // For a status other than 200 the message carries the HTTP status itself, e.g. 404.
        QTest::newRow("404") << QByteArray("404 Not Found") << QByteArray() << versionDocument("99") << true
                             << error(404);
        QTest::newRow("500") << QByteArray("500 Internal Server Error") << QByteArray() << QByteArray("oops")
                             << true << error(500);
        QTest::newRow("malformed") << QByteArray("200 OK") << QByteArray() << QByteArray("<version>99")
                                   << true << error(VersionCheckSocket::kBadContent);
        // 70 KiB of changes is too big whether or not Content-Length announces it; both cases give
        // kBadContent.
        const QByteArray huge =
            versionDocument("99", "<changes>" + QByteArray(70 * 1024, 'x') + "</changes>");
        QTest::newRow("oversized, announced")
            << QByteArray("200 OK") << QByteArray() << huge << true << error(VersionCheckSocket::kBadContent);
        QTest::newRow("oversized, unannounced") << QByteArray("200 OK") << QByteArray() << huge << false
                                                << error(VersionCheckSocket::kBadContent);
        // A redirect to plain http is refused with InsecureRedirectError.
        QTest::newRow("redirect to http")
            << QByteArray("302 Found")
            << QByteArray("Location: http://127.0.0.1:9/apps/qpd/qpd_version.xml\r\n") << QByteArray() << true
            << error(QNetworkReply::InsecureRedirectError);
    }

    void overHttps()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(bool, contentLength);
        UpdateServer server;
        server.answers["/apps/qpd/qpd_version.xml"] = {status, headers, body, contentLength, false};
        VersionCheckSocket* check = newCheck(true, 42);
        m_dialogs->alertAnswers.enqueue(platform::AlertAnswer::Action);
        check->Get(server.address());
        QVERIFY(finish(check));
        // Each row must show exactly one dialog and make exactly one request.
        QTEST(m_dialogs->asked.value(0), "shown");
        QCOMPARE(m_dialogs->asked.size(), 1);
        QCOMPARE(server.requested, QList<QByteArray> {"/apps/qpd/qpd_version.xml"});
    }

    void hostileChangesOverHttps()
    {
        // What the alert shows of a hostile server's answer: its markup as
        // plain text, cut short, and no way to open its link.
        UpdateServer server;
        // The javascript link fails DownloadAddress, and the 5000-character tail pushes the
        // changes past kMaxChangesLength.
        server.answers["/apps/qpd/qpd_version.xml"].body =
            versionDocument("50",
                            "<macosxurl>javascript:alert(1)</macosxurl><changes><![CDATA[<a "
                            "href='https://evil.example'>win</a> * fix\n" +
                                QByteArray(5000, 'y') + "]]></changes>");
        VersionCheckSocket* check = newCheck(false, 1);
        // Answering Cancel, the Download slot, must still open nothing because that button is not
        // offered.
        m_dialogs->alertAnswers.enqueue(platform::AlertAnswer::Cancel);
        check->Get(server.address());
        QVERIFY(finish(check));
        QCOMPARE(m_dialogs->alerts.size(), 1);
        const platform::Alert& alert = m_dialogs->alerts.first();
        QVERIFY(alert.explanation.startsWith(
            QStringLiteral("<a href='https://evil.example'>win</a> \u2022 fix\nyyy")));
        QCOMPARE(alert.explanation.size(), settings::kMaxChangesLength + 1);
        QCOMPARE(alert.cancelButton, QString());  // no "Download" for that link
        QVERIFY(m_opened.isEmpty());
    }

    void aRedirectToHttpsIsFollowed()
    {
        UpdateServer server;
        // The first path answers 301 to an https address on the same server, which the check
        // follows.
        server.answers["/apps/qpd/qpd_version.xml"] = {
            "301 Moved Permanently",
            "Location: " + server.address("/moved.xml").toEncoded() + "\r\n",
            {},
            true,
            false};
        server.answers["/moved.xml"].body = versionDocument("42");
        VersionCheckSocket* check = newCheck(true, 42);
        check->Get(server.address());
        QVERIFY(finish(check));
        QCOMPARE(m_dialogs->asked, QStringList {QStringLiteral("message: ") + settings::UpToDateText()});
        QCOMPARE(server.requested, (QList<QByteArray> {"/apps/qpd/qpd_version.xml", "/moved.xml"}));
    }

    void aSlowServerTimesOut()
    {
        UpdateServer server;
        server.answers["/apps/qpd/qpd_version.xml"].never = true;
        // Runs once silent and once user-initiated. Only the user-initiated run reports the
        // timeout.
        for (bool user : {false, true}) {
            m_dialogs->asked.clear();
            VersionCheckSocket* check = newCheck(user, 1);
            // 300 ms against a server that never answers; the whole check must end well under 4000
            // ms.
            check->TimeoutMs = 300;
            QElapsedTimer timer;
            timer.start();
            check->Get(server.address());
            QVERIFY(finish(check, 5000));
            QVERIFY(timer.elapsed() < 4000);
            if (user) {
                QCOMPARE(m_dialogs->asked.size(), 1);
                // Only the prefix is checked because the error code is not fixed here.
                QVERIFY(m_dialogs->asked.first().startsWith(QStringLiteral("message: Connection Error: ")));
            } else {
                QVERIFY(m_dialogs->asked.isEmpty());
            }
        }
    }

    void anUntrustedCertificateFails()
    {
        UpdateServer server;
        server.answers["/apps/qpd/qpd_version.xml"].body = versionDocument("99");
        const QByteArray authority = qgetenv("QUILLPADS_UPDATE_CA");
        // Without the authority the server's certificate cannot be verified, so the handshake
        // fails.
        qunsetenv("QUILLPADS_UPDATE_CA");
        VersionCheckSocket* check = newCheck(true, 1);
        check->Get(server.address());
        const bool finished = finish(check);
        // The variable is restored before any QVERIFY, so a failing check cannot leave later tests
        // without the authority.
        qputenv("QUILLPADS_UPDATE_CA", authority);
        QVERIFY(finished);
        QCOMPARE(m_dialogs->asked,
                 QStringList {QStringLiteral("message: ") +
                              settings::ConnectionErrorText(QNetworkReply::SslHandshakeFailedError)});
        // The handshake fails before any request line is read, so the server records nothing.
        QVERIFY(server.requested.isEmpty());
    }

    void plainHttpIsNeverAsked()
    {
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        bool connected = false;
        connect(&plain, &QTcpServer::newConnection, this, [&connected] { connected = true; });
        VersionCheckSocket* check = newCheck(true, 1);
        check->Get(
            QUrl(QStringLiteral("http://127.0.0.1:%1/apps/qpd/qpd_version.xml").arg(plain.serverPort())));
        // The refusal is delivered later, after Get has returned, not from inside Get.
        QVERIFY(!check->IsClosed());  // the failure comes after Get returned
        QVERIFY(finish(check));
        // The plain listener never sees a connection, so the http address is refused before any
        // connect.
        QVERIFY(!connected);
        QCOMPARE(m_dialogs->asked,
                 QStringList {QStringLiteral("message: ") +
                              settings::ConnectionErrorText(VersionCheckSocket::kInsecureAddress)});
    }

    // The request runs in a helper program; what the program makes of the
    // helper's answer (here from stand-ins for it).
    void whatTheHelperSays_data()
    {
        // The script answers "ok <status>" on its first line followed by the body, or "error
        // <code>".
        QTest::addColumn<QByteArray>("script");  // empty: no helper at all
        QTest::addColumn<QString>("shown");
        const QString failed =
            QStringLiteral("message: ") + settings::ConnectionErrorText(VersionCheckSocket::kNoFetcher);
        QTest::newRow("no helper") << QByteArray() << failed;
        // Output in neither form, a crash, a missing number or a missing program all give
        // kNoFetcher.
        QTest::newRow("something else") << QByteArray("echo \"$@\"") << failed;
        QTest::newRow("a crash") << QByteArray("kill -SEGV $$") << failed;
        QTest::newRow("ok without a number") << QByteArray("printf 'ok two\\n'") << failed;
        QTest::newRow("a network error") << QByteArray("printf 'error 6\\n'")
                                         << QStringLiteral("message: ") + settings::ConnectionErrorText(6);
        QTest::newRow("an answer") << QByteArray(
                                          "printf 'ok 200\\n<quillpads><version>1</version></quillpads>'")
                                   << QStringLiteral("message: ") + settings::UpToDateText();
        // 70000 bytes after "ok 200" is too long and gives kBadContent.
        QTest::newRow("an answer that is too long")
            << QByteArray("printf 'ok 200\\n'; head -c 70000 /dev/zero")
            << QStringLiteral("message: ") + settings::ConnectionErrorText(VersionCheckSocket::kBadContent);
    }

    void whatTheHelperSays()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, shown);
        bool finished = false;
        {
            // The helper's scope ends right after finish, so the built-in program is back before
            // the checks below run.
            const StandInFetcher helper(script);
            VersionCheckSocket* check = newCheck(true, 1);
            check->Get(QUrl(QStringLiteral("https://updates.example/v.xml")));
            finished = finish(check);
        }
        QVERIFY(finished);
        QCOMPARE(m_dialogs->asked, QStringList {shown});
    }

    void aHelperThatHangsIsStopped()
    {
        // exec makes the sleep replace the shell, so the process the check started is the one that
        // hangs.
        const StandInFetcher helper("exec sleep 60");
        VersionCheckSocket* check = newCheck(true, 1);
        check->TimeoutMs = 100;  // and the grace the helper gets on top
        QElapsedTimer timer;
        timer.start();
        check->Get(QUrl(QStringLiteral("https://updates.example/v.xml")));
        QVERIFY(finish(check, 10000));
        // The helper is stopped after the timeout and a grace period, long before its 60-second
        // sleep ends.
        QVERIFY(timer.elapsed() < 8000);
        QCOMPARE(m_dialogs->asked,
                 QStringList {QStringLiteral("message: ") +
                              settings::ConnectionErrorText(QNetworkReply::TimeoutError)});
    }

    void aCheckThatEndsWithTheProgramTakesItsHelperAlong()
    {
        // The script writes its own process id beside itself and then execs sleep, so that id
        // names the still-running helper.
        const StandInFetcher helper("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 60");
        const QString pidFile = helper.filePath(QStringLiteral("pid"));
        auto owner = std::make_unique<QObject>();
        auto* check = new VersionCheckSocket(owner.get());
        check->Get(QUrl(QStringLiteral("https://updates.example/v.xml")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 5000);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        // The helper's /proc entry, which exists only while that process does.
        const QString process = QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll().trimmed());
        QVERIFY(QFileInfo::exists(process));
        owner.reset();  // as the application object goes at the end
        // Destroying the owner destroys the check, and the helper's process is gone right
        // afterwards with no wait.
        QVERIFY(!QFileInfo::exists(process));
    }

    void twoChecksAtOnceEachAnswer()
    {
        UpdateServer server;
        server.answers["/apps/qpd/qpd_version.xml"].body = versionDocument("50");
        // Two Okay answers, one for each check's alert.
        m_dialogs->alertAnswers << platform::AlertAnswer::Action << platform::AlertAnswer::Action;
        int closed = 0;
        QList<QPointer<VersionCheckSocket>> checks;
        // A silent and a user-initiated check run at the same time against the same server.
        for (bool user : {false, true}) {
            VersionCheckSocket* check = newCheck(user, 1);
            connect(check, &VersionCheckSocket::Closed, this, [&closed] { ++closed; });
            checks << check;
            check->Get(server.address());
        }
        // Waits up to 10 s until both checks have emitted Closed.
        QTRY_COMPARE_WITH_TIMEOUT(closed, 2, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!checks[0] && !checks[1]);
        // Version 50 beats build 1, so even the silent check shows its own alert.
        QCOMPARE(m_dialogs->alerts.size(), 2);  // each announces the newer version
    }
};

QP_TEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
