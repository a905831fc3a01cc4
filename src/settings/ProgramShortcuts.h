#pragma once
// The program's shortcut keys in a window of this layer that is not a note
// window (the about box, the hot-key list, the preferences window): the keys
// of the application's menu bar work there as they do in every note window,
// so that Ctrl+W closes the about box and the hot-key list, and the stamp
// keys reach the margin fields of the preferences window. Each key runs the
// menu update first; an item the window does not enable does nothing.

class QWidget;

namespace settings {

/// Gives the window the shortcut keys of the installed menu bar (none while
/// no menu bar is installed).
void InstallProgramShortcuts(QWidget& window);

}  // namespace settings
