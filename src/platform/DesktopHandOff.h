#pragma once
// Handing something over to the user's desktop: a web page or a mail address
// to the program the desktop has for it, a file to the file manager. A
// hand-off runs beside the program and never holds it up; when the desktop
// does not take it, the user is told in a message box what could not be
// opened and why.
//
// An address goes to xdg-open (or, where that is not installed, to
// `gio open`), whose exit code tells whether a program took it. A file is
// shown by the file manager over D-Bus (org.freedesktop.FileManager1
// ShowItems), whose reply tells; where none answers, its folder is opened
// as an address.

#include "platform/files/FolderItem.h"

#include <QDBusError>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

/// Opens the address (a web page, a mail address, a folder given as a
/// file: address) in the desktop's program for it, and returns at once.
/// When no program takes it, a message box says so: `failureHeading` on its
/// first line, then why, then the address. A helper still running ten
/// seconds on has handed the address over: xdg-open waits for some programs
/// it starts to end, and how they end later is no failure to open. A helper
/// still running when the program quits is left to finish on its own (never
/// killed, and the quit does not wait for it); its outcome is not shown.
void OpenOnDesktop(const QUrl& address, const QString& failureHeading);

/// Asks the file manager to show the file selected (its folder opened where
/// no file manager answers), and returns at once. When neither works, a
/// message box says so: `failureHeading`, then why, then the file's path.
void RevealInFileManager(const FolderItem& file, const QString& failureHeading);

/// The text of a failed hand-off's message.
QString HandOffFailureMessage(const QString& heading, const QString& reason, const QString& what);

/// Why no file manager showed a file, in the user's words, from the error
/// that the call to it over D-Bus answered: none is there to be asked (no
/// program has taken the file manager's name, and none is installed that
/// the bus could start), none answered in time, or the one there refused,
/// with its own short reason.
QString FileManagerFailure(const QDBusError& error);

/// A hand-off as a test sees it: the address to open, or the file to reveal
/// (as a file: address).
struct HandOff {
    QUrl address;
    bool reveal = false;
};
/// Takes hand-offs instead of the desktop (tests): gives why one failed, or
/// an empty text when it was taken. Nothing given restores the desktop.
/// Returns the handler it replaces.
using HandOffHandler = std::function<QString(const HandOff&)>;
HandOffHandler setHandOffHandler(HandOffHandler handler);

}  // namespace platform
