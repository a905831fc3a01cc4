/*
 * Shows a file in the desktop's file manager. An installed handler, when there is one, takes every
 * request; otherwise the file manager is asked over the session D-Bus to show the item, and when
 * that gets no proper reply the file's folder is opened in the default program instead. The
 * handler sits in one function-local static that setRevealHandler swaps out.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QUrl>

namespace platform {

namespace {

bool revealOnDesktop(const FolderItem& file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList {QUrl::fromLocalFile(file.absolutePath()).toString()} << QString();
        // Blocks for at most 3000 ms; a timeout or an error reply falls through to opening the
        // folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.parent().absolutePath()));
}

RevealHandler& handlerSlot()
{
    static RevealHandler handler;
    return handler;
}

}  // namespace

bool RevealInFileManager(const FolderItem& file)
{
    if (const RevealHandler& handler = handlerSlot())
        return handler(file);
    return revealOnDesktop(file);
}

RevealHandler setRevealHandler(RevealHandler handler)
{
    RevealHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

}  // namespace platform
