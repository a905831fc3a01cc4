/*
 * Decides, before libdbus first wants the bus, whether a session bus can be found or launched, and
 * when neither is possible sets an address that libdbus refuses at once.
 */
#include "platform/SessionBus.h"

#include <QDir>
#include <QFileInfo>

namespace platform::SessionBus {

QStringList launcherFolders()
{
    // /usr/bin is looked in first, then each folder of PATH; empty PATH entries are dropped.
    QStringList folders {QStringLiteral("/usr/bin")};
    const QString path = qEnvironmentVariable("PATH");
    folders += path.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return folders;
}

bool declareMissingBus(const QStringList& folders)
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // A user session's bus (systemd's and dbus-broker's) lives at
    // $XDG_RUNTIME_DIR/bus and is found without launching anything.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus")))
        return false;
    for (const QString& folder : folders) {
        const QFileInfo launcher(QDir(folder), QStringLiteral("dbus-launch"));
        if (launcher.isFile() && launcher.isExecutable())
            return false;
    }
    // qputenv changes the process environment, which is why this must run while the program has
    // one thread.
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress);
    return true;
}

}  // namespace platform::SessionBus
