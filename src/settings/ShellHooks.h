#pragma once
// What the preferences window needs of the application shell built above
// it. The application installs its hooks once at start-up (setShellHooks);
// tests install their own. A hook left empty does nothing.

#include <functional>

namespace settings {

struct ShellHooks {
    /// Brings the open note windows to the text size stored under
    /// "DefaultFontSize" (the application's GlobalModule.ChangeFontSizes).
    std::function<void()> ChangeFontSizes;
};

/// The hooks in force (empty ones until the application installs its own).
const ShellHooks& shellHooks();
/// Installs the hooks; returns the ones they replace.
ShellHooks setShellHooks(ShellHooks hooks);

}  // namespace settings
