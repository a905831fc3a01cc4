/*
 * Keeps one Hooks set in a function-local static; hooks() reads it, and setHooks moves it out,
 * installs the replacement and returns the old set.
 */
#include "notewindow/commands/CommandHooks.h"

namespace commands {

namespace {
Hooks& slot()
{
    static Hooks installed;
    return installed;
}
}  // namespace

const Hooks& hooks()
{
    return slot();
}

Hooks setHooks(Hooks replacement)
{
    Hooks previous = std::move(slot());
    slot() = std::move(replacement);
    return previous;
}

}  // namespace commands
