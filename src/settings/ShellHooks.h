#pragma once
// What the preferences, about box and colour windows need of the application
// shell built above them. The application installs its hooks once at
// start-up (setShellHooks); tests install their own. A hook left empty does
// nothing (ChangeFontSizes) or gives nothing (ProgramIcon: no icon is drawn).

#include <QPixmap>

#include <functional>

namespace settings {

struct ShellHooks {
    /// Brings the open note windows to the text size stored under
    /// "DefaultFontSize" (the application's GlobalModule.ChangeFontSizes).
    std::function<void()> ChangeFontSizes;
    /// The program icon (the application's QPDicon), drawn by the about box.
    std::function<QPixmap()> ProgramIcon;
};

/// The hooks in force (empty ones until the application installs its own).
const ShellHooks& shellHooks();
/// Installs the hooks; returns the ones they replace.
ShellHooks setShellHooks(ShellHooks hooks);

}  // namespace settings
