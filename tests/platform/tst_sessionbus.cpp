/*
 * Checks when SessionBus::declareMissingBus() gives up on a session bus. It sets
 * DBUS_SESSION_BUS_ADDRESS to kNoBusAddress only when no address is set, the runtime folder holds
 * no bus file and no folder it is given holds an executable dbus-launch. Each row builds a
 * temporary root with runtime, first and second folders and points XDG_RUNTIME_DIR at it;
 * SavedVariable restores the environment afterwards. Other cases check that libdbus rejects
 * kNoBusAddress as a bad address, and the order of launcherFolders().
 */
#include "TestEnvironment.h"

#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace SessionBus = platform::SessionBus;
using qptest::SavedVariable;

namespace {

// Writes a two-line shell script, then sets its permissions; the permissions decide whether it
// counts as a launcher that can run.
void writeFile(const QString& path, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

}  // namespace

class TestSessionBus : public QObject {
    Q_OBJECT
private slots:
    void declaresTheBusMissingOnlyWhereNoneCanBeReached_data()
    {
        QTest::addColumn<QByteArray>("address");  // null: not set
        QTest::addColumn<bool>("userBus");
        QTest::addColumn<QString>("launcher");  // "", "first", "second" or "not executable"
        QTest::addColumn<bool>("declared");

        QTest::newRow("nothing to find or launch") << QByteArray() << false << "" << true;
        QTest::newRow("address given") << QByteArray("unix:path=/run/user/1000/bus") << false << "" << false;
        // An address that is set but empty still counts as given: nothing is declared and the
        // empty value stays.
        QTest::newRow("empty address given") << QByteArray("") << false << "" << false;
        QTest::newRow("per-user bus socket") << QByteArray() << true << "" << false;
        QTest::newRow("launcher in the first folder") << QByteArray() << false << "first" << false;
        QTest::newRow("launcher in a later folder") << QByteArray() << false << "second" << false;
        // A dbus-launch without its execute bit is passed over, as if there were none.
        QTest::newRow("launcher that cannot run") << QByteArray() << false << "not executable" << true;
    }

    void declaresTheBusMissingOnlyWhereNoneCanBeReached()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, userBus);
        QFETCH(QString, launcher);
        QFETCH(bool, declared);

        SavedVariable savedAddress("DBUS_SESSION_BUS_ADDRESS");
        SavedVariable savedRuntime("XDG_RUNTIME_DIR");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        for (const char* sub : {"runtime", "first", "second"})
            QVERIFY(dir.mkpath(QLatin1String(sub)));

        // isNull() tells "not set" from the empty address, so the two rows test different
        // environments.
        if (address.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
        // The per-user bus is looked for as the name bus in the runtime folder; a plain file with
        // mode 0600 is enough here.
        if (userBus)
            writeFile(dir.filePath(QStringLiteral("runtime/bus")), QFile::ReadOwner | QFile::WriteOwner);
        const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (launcher == QLatin1String("first"))
            writeFile(dir.filePath(QStringLiteral("first/dbus-launch")), runnable);
        else if (launcher == QLatin1String("second"))
            writeFile(dir.filePath(QStringLiteral("second/dbus-launch")), runnable);
        else if (launcher == QLatin1String("not executable"))
            writeFile(dir.filePath(QStringLiteral("first/dbus-launch")), QFile::ReadOwner | QFile::WriteOwner);

        const QStringList folders {dir.filePath(QStringLiteral("first")), dir.filePath(QStringLiteral("second"))};
        QCOMPARE(SessionBus::declareMissingBus(folders), declared);
        // When nothing is declared, the variable is left as it was: unset stays unset and a given
        // address is unchanged.
        if (declared)
            QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray(SessionBus::kNoBusAddress));
        else if (address.isNull())
            QVERIFY(!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
        else
            QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), address);
    }

    // The address given when no bus can be reached must make libdbus fail at
    // once, as a bad address, rather than try to reach or launch a bus.
    void libdbusRefusesTheNoBusAddress()
    {
        SavedVariable savedAddress("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", SessionBus::kNoBusAddress);
        const QString name = QStringLiteral("no-bus-probe");
        {
            // The inner scope drops the connection before disconnectFromBus releases the named
            // connection.
            const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            QVERIFY(!bus.isConnected());
            QCOMPARE(bus.lastError().type(), QDBusError::BadAddress);
        }
        QDBusConnection::disconnectFromBus(name);
    }

    void launcherFoldersStartWithTheBusBinFolderThenThePath()
    {
        SavedVariable savedPath("PATH");
        // The empty entry between the two colons is skipped, and /usr/bin comes before every PATH
        // folder.
        qputenv("PATH", "/opt/a/bin::/opt/b/bin");
        QCOMPARE(SessionBus::launcherFolders(),
                 (QStringList {QStringLiteral("/usr/bin"), QStringLiteral("/opt/a/bin"), QStringLiteral("/opt/b/bin")}));
    }
};

QP_TEST_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
