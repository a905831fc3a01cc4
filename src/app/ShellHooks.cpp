/*
 * Holds the installed hooks in one function-local static; shellHooks reads it and setShellHooks
 * swaps it, returning the old set.
 */
#include "app/ShellHooks.h"

namespace app {

namespace {
ShellHooks& slot()
{
    static ShellHooks installed;
    return installed;
}
}  // namespace

const ShellHooks& shellHooks()
{
    return slot();
}

ShellHooks setShellHooks(ShellHooks replacement)
{
    ShellHooks previous = std::move(slot());
    slot() = std::move(replacement);
    return previous;
}

}  // namespace app
