/*
 * Keeps the hooks in one function-local static, built on first use. Installing swaps in the new
 * hooks and hands back the old ones.
 */
#include "settings/ShellHooks.h"

namespace settings {

namespace {
ShellHooks& installedHooks()
{
    static ShellHooks hooks;
    return hooks;
}
}  // namespace

const ShellHooks& shellHooks()
{
    return installedHooks();
}

ShellHooks setShellHooks(ShellHooks hooks)
{
    ShellHooks previous = std::move(installedHooks());
    installedHooks() = std::move(hooks);
    return previous;
}

}  // namespace settings
