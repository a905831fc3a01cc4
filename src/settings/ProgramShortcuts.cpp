/*
 * Looks up the installed menu bar and, only when one exists, puts its item shortcuts on the given
 * window.
 */
#include "settings/ProgramShortcuts.h"

#include "platform/MenuItem.h"
#include "platform/MenuViews.h"

namespace settings {

void InstallProgramShortcuts(QWidget& window)
{
    if (platform::MenuItem* bar = platform::menuBar())
        platform::installMenuShortcuts(&window, bar->shared_from_this());
}

}  // namespace settings
