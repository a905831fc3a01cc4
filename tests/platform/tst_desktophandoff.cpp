// Hand-offs to the desktop, run for real: addresses go to the helper programs
// found on PATH (stand-ins for xdg-open and gio written by the test, which
// take the address or fail as a missing or broken desktop set-up would), and
// a file goes to a file manager on a D-Bus session bus of the test's own.
// A hand-off that the desktop does not take says so in a message box.

#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "platform/DesktopHandOff.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

using platform::FolderItem;
using qptest::SavedVariable;

namespace {

const QString kHeading = QStringLiteral("The page could not be opened!");

/// Stands in for the file manager: records the files it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) { shown << uris; }
};

/// A D-Bus session bus of the test's own, made before the application (which
/// may look for the session bus as it starts): a daemon with no service
/// folders, so that nothing on this machine is started for a name. Without
/// dbus-daemon, DBUS_SESSION_BUS_ADDRESS stays empty.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const QString& folder)
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // It forks once it listens; the first process prints its address and
        // its pid, and ends.
        QProcess start;
        start.start(daemon,
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--fork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                     QStringLiteral("--print-pid=1")});
        if (!start.waitForFinished(30000) || start.exitCode() != 0)
            return;
        const QStringList lines = QString::fromUtf8(start.readAllStandardOutput()).split(u'\n');
        if (lines.size() < 2)
            return;
        m_pid = lines.at(1).trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0).trimmed().toUtf8());
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }

private:
    qint64 m_pid = 0;
};

}  // namespace

class TestDesktopHandOff : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_tools;     // the only folder on PATH
    QString m_recorded;  // what the stand-ins were given, one line a run
    std::unique_ptr<SavedVariable> m_savedPath;
    std::unique_ptr<qptest::ScopedScriptedDialogs> m_dialogs;

    /// A stand-in helper NAME on PATH: it records its arguments, then runs BODY.
    void tool(const QString& name, const QByteArray& body)
    {
        QFile file(m_tools + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nPATH=/usr/bin:/bin\necho \"" + name.toUtf8() + " $*\" >>\"" +
                   m_recorded.toUtf8() + "\"\n" + body + "\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QStringList recorded() const
    {
        QFile file(m_recorded);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    static bool helperRuns() { return !QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(); }

    /// Waits until every hand-off has ended and told what it came to. A
    /// hand-off goes on from a helper that could not be started to the next
    /// one through the event loop, where for a moment no helper runs: it has
    /// ended once none runs after the events posted meanwhile are delivered.
    void settle()
    {
        do {
            QTRY_VERIFY_WITH_TIMEOUT(!helperRuns(), 10000);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        } while (helperRuns());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("dbus-daemon is not installed (scripts/deps.sh installs it)");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("file manager")); }

    void init()
    {
        QVERIFY(m_dir.isValid());
        m_tools = m_dir.filePath(QStringLiteral("tools-") + QTest::currentTestFunction() + u'-' +
                                 QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(m_tools));
        m_recorded = m_tools + QStringLiteral("/recorded");
        m_savedPath = std::make_unique<SavedVariable>("PATH");
        qputenv("PATH", m_tools.toUtf8());
        m_dialogs = std::make_unique<qptest::ScopedScriptedDialogs>();
    }

    void cleanup()
    {
        settle();
        m_dialogs.reset();
        m_savedPath.reset();
    }

    void addresses_data()
    {
        QTest::addColumn<QByteArray>("xdgOpen");  // the stand-in's body; null: not installed
        QTest::addColumn<QByteArray>("gio");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QString>("reason");  // the message's reason; empty: no message

        const QString url = QStringLiteral("https://quillpads.example/a%20b?x=1");
        const QByteArray none;
        QTest::newRow("xdg-open opens it")
            << QByteArray("exit 0") << none << QStringList {"xdg-open " + url} << "";
        QTest::newRow("xdg-open finds no program")
            << QByteArray("echo 'xdg-open: no method available' >&2; exit 3") << none
            << QStringList {"xdg-open " + url}
            << "The desktop did not open it: xdg-open found no program for it on this desktop (its error 3).";
        QTest::newRow("the program xdg-open chose fails")
            << QByteArray("exit 4") << none << QStringList {"xdg-open " + url}
            << "The desktop did not open it: the program xdg-open chose for it failed (xdg-open's error 4).";
        QTest::newRow("xdg-open crashes")
            << QByteArray("kill -SEGV $$") << none << QStringList {"xdg-open " + url}
            << "The desktop did not open it: xdg-open crashed.";
        QTest::newRow("no xdg-open, gio opens it")
            << none << QByteArray("exit 0") << QStringList {"gio open " + url} << "";
        QTest::newRow("no xdg-open, gio finds no program")
            << none << QByteArray("exit 2") << QStringList {"gio open " + url}
            << "The desktop did not open it: gio found no program for it on this desktop, or that program "
               "failed (its error 2).";
        QTest::newRow("neither installed")
            << none << none << QStringList {}
            << "Neither xdg-open nor gio, which hand it to the desktop's programs, could be started";
    }
    void addresses()
    {
        QFETCH(QByteArray, xdgOpen);
        QFETCH(QByteArray, gio);
        QFETCH(QStringList, ran);
        QFETCH(QString, reason);
        if (!xdgOpen.isNull())
            tool(QStringLiteral("xdg-open"), xdgOpen);
        if (!gio.isNull())
            tool(QStringLiteral("gio"), gio);
        const QUrl address(QStringLiteral("https://quillpads.example/a b?x=1"));

        platform::OpenOnDesktop(address, kHeading);
        QVERIFY((*m_dialogs)->messages.isEmpty());  // nothing waits for the helper
        settle();
        QCOMPARE(recorded(), ran);
        if (reason.isEmpty()) {
            QCOMPARE((*m_dialogs)->messages, QStringList());
            return;
        }
        QCOMPARE((*m_dialogs)->messages.size(), 1);
        const QString message = (*m_dialogs)->messages.first();
        QVERIFY2(message.startsWith(kHeading + "\n\n" + reason), qPrintable(message));
        QVERIFY2(message.endsWith("\n\nhttps://quillpads.example/a b?x=1"), qPrintable(message));
    }

    void aMailAddressAndAFolderAreHandedOverAsTheyAre()
    {
        tool(QStringLiteral("xdg-open"), "exit 0");
        platform::OpenOnDesktop(QUrl(QStringLiteral("mailto:support@quillpads.example")), kHeading);
        platform::OpenOnDesktop(QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/a folder")), kHeading);
        settle();
        QStringList ran = recorded();
        ran.sort();
        QCOMPARE(ran,
                 (QStringList {"xdg-open " + m_dir.path() + "/a folder",
                               "xdg-open mailto:support@quillpads.example"}));
        QVERIFY((*m_dialogs)->messages.isEmpty());
    }

    void aHelperStillRunningIsNoFailure()
    {
        // xdg-open waits for some programs it starts (a browser) to end.
        const QString go = m_tools + QStringLiteral("/go");
        tool(QStringLiteral("xdg-open"), "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done; exit 0");
        platform::OpenOnDesktop(QUrl(QStringLiteral("https://quillpads.example/")), kHeading);
        QTRY_COMPARE(recorded().size(), 1);
        QCoreApplication::processEvents();
        QVERIFY((*m_dialogs)->messages.isEmpty());
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        settle();
        QVERIFY((*m_dialogs)->messages.isEmpty());
    }

    // The program quits while a helper has not acted yet (an opener that
    // takes a moment): the helper is left to finish on its own, the quit
    // does not wait for it, and nothing is reported.
    void aHelperOutlivesTheProgram()
    {
        const QString go = m_tools + QStringLiteral("/go");
        const QString acted = m_tools + QStringLiteral("/acted");
        tool(QStringLiteral("xdg-open"),
             "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done; echo \"$1\" >'" + acted.toUtf8() +
                 "'; exit 0");
        platform::OpenOnDesktop(QUrl(QStringLiteral("https://quillpads.example/")), kHeading);
        QTRY_COMPARE(recorded().size(), 1);
        const QList<QProcess*> helpers = QCoreApplication::instance()->findChildren<QProcess*>();
        QCOMPARE(helpers.size(), 1);
        const pid_t pid = pid_t(helpers.first()->processId());
        QElapsedTimer quit;
        quit.start();
        delete helpers.first()->parent();  // as the application object deletes it when the program ends
        QVERIFY2(quit.elapsed() < 5000, "the quit waited for the helper");
        QCOMPARE(::kill(pid, 0), 0);  // still running
        QVERIFY(!helperRuns());       // and no longer the program's to watch

        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(acted), 30000);
        QFile file(acted);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("https://quillpads.example/"));
        QCoreApplication::processEvents();
        QVERIFY((*m_dialogs)->messages.isEmpty());
    }

    void aFileIsShownByTheFileManager()
    {
        tool(QStringLiteral("xdg-open"), "exit 0");
        FakeFileManager manager;
        QDBusConnection connection = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("file manager"));
        QVERIFY(connection.isConnected());
        QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        const FolderItem file = qptest::MakeFile(m_dir.path() + QStringLiteral("/my notes"), "a b.qpxml");

        platform::RevealInFileManager(file, kHeading);
        QTRY_COMPARE(manager.shown,
                     QStringList {QUrl::fromLocalFile(file.absolutePath()).toString(QUrl::FullyEncoded)});
        settle();
        QVERIFY(recorded().isEmpty());  // its folder was not opened as well
        QVERIFY((*m_dialogs)->messages.isEmpty());

        QVERIFY(connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    void withoutAFileManagerItsFolderOpens_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("the folder opens") << 0;
        QTest::newRow("nothing opens it") << 3;
    }
    void withoutAFileManagerItsFolderOpens()
    {
        QFETCH(int, exitCode);
        tool(QStringLiteral("xdg-open"), "exit " + QByteArray::number(exitCode));
        const FolderItem file = qptest::MakeFile(m_dir.path() + QStringLiteral("/my notes"), "a b.qpxml");

        platform::RevealInFileManager(file, QStringLiteral("The note file could not be shown!"));
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), QStringList {"xdg-open " + file.parent().absolutePath()},
                                  30000);
        settle();
        if (exitCode == 0) {
            QVERIFY((*m_dialogs)->messages.isEmpty());
            return;
        }
        // No program has the file manager's name on this bus, and none is
        // there to start: the message says so in the user's words, not in
        // the bus's (which name the D-Bus service and its .service files).
        QCOMPARE((*m_dialogs)->messages,
                 QStringList {"The note file could not be shown!\n\nNo file manager is running on this "
                              "desktop, and none is installed that could be started to show it.\nIts folder "
                              "could not be opened either. The desktop did not open it: xdg-open found no "
                              "program for it on this desktop (its error 3).\n\n" +
                              file.absolutePath()});
    }

    // Why no file manager showed the file, from the D-Bus error that its
    // call answered: the bus's own words only where they say something a
    // user can act on, shortened to the file manager's own reason.
    void aFileManagerFailureInTheUsersWords_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");  // the error's name where its type does not tell it
        QTest::addColumn<QString>("busWords");
        QTest::addColumn<QString>("reason");
        const QString none = QStringLiteral(
            "No file manager is running on this desktop, and none is installed that could be started to show "
            "it.");
        QTest::newRow("no file manager to start")
            << int(QDBusError::ServiceUnknown) << ""
            << "The name org.freedesktop.FileManager1 was not provided by any .service files" << none;
        QTest::newRow("the name has no owner")
            << int(QDBusError::Other) << "org.freedesktop.DBus.Error.NameHasNoOwner"
            << "Could not get owner of name 'org.freedesktop.FileManager1': no such name" << none;
        QTest::newRow("no answer")
            << int(QDBusError::NoReply) << ""
            << "Did not receive a reply. Possible causes include: the remote application "
               "did not send a reply, the message bus security policy blocked the reply, "
               "the reply timeout expired, or the network connection was broken."
            << "The file manager did not answer in time.";
        QTest::newRow("timed out") << int(QDBusError::Timeout) << ""
                                   << "Connection timed out"
                                   << "The file manager did not answer in time.";
        QTest::newRow("the file manager refuses")
            << int(QDBusError::Failed) << ""
            << "The file is\nnot there"
            << "The file manager did not show it: The file is\\x0anot there.";
        QTest::newRow("the file manager refuses without words") << int(QDBusError::AccessDenied) << ""
                                                                << ""
                                                                << "The file manager did not show it.";
    }
    void aFileManagerFailureInTheUsersWords()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, busWords);
        QFETCH(QString, reason);
        const QDBusError error = name.isEmpty() ? QDBusError(QDBusError::ErrorType(type), busWords)
                                                : QDBusError(QDBusMessage::createError(name, busWords));
        QCOMPARE(platform::FileManagerFailure(error), reason);
    }
};

int main(int argc, char** argv)
{
    qptest::TemporaryHome home;
    PrivateSessionBus bus(home.path());
    platform::IgnoreFileSizeLimitSignal();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDesktopHandOff test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktophandoff.moc"
