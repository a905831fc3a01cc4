#pragma once
// Requests to the desktop's window manager that Qt makes no call for.

class QWidget;

namespace platform {

/// Asks the window manager to bring the minimised window back on the screen
/// as it stood, without making it the active window. (A minimised window that
/// the program maps again, as Qt brings one back, is taken by window managers
/// for one the user chose, and activated.) On X11 this is the window's request
/// to change to the normal state, the counterpart of the request that
/// minimises it; a window manager may leave it unanswered, and the window then
/// stays minimised. True when the request was made; false where there is no
/// such request (another window system, a window without its native window),
/// and the window is left as it is.
bool AskToRestoreWithoutActivating(QWidget& window);

}  // namespace platform
