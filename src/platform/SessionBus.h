#pragma once
// Where no D-Bus session bus can be reached, libdbus does not give up at
// once: with no address in the environment and no per-user bus socket it
// forks a "dbus-launch --autolaunch" helper from inside the first call that
// wants the bus. In Qt that call is the accessibility bridge, at the first
// label text of the first window. On a machine without that helper the fork
// can only fail, and duplicating a process of this size and then touching
// its memory again costs more than the rest of the first window.
//
// This tells libdbus up front that there is no bus, in exactly that case: no
// address given, no per-user bus socket, no helper to launch one. Anywhere a
// bus could be found or launched, nothing changes.

#include <QString>
#include <QStringList>

namespace platform::SessionBus {

/// The address given to libdbus when no session bus can be reached: an
/// address type it does not know, which it refuses at once.
inline constexpr char kNoBusAddress[] = "disabled:";

/// Where libdbus looks for the launch helper: its own bin folder first, then
/// the PATH.
QStringList launcherFolders();

/// Sets DBUS_SESSION_BUS_ADDRESS to kNoBusAddress when a session bus can
/// neither be found nor launched; answers whether it did. Call before the
/// application object exists, while the program has one thread.
bool declareMissingBus(const QStringList& folders = launcherFolders());

}  // namespace platform::SessionBus
