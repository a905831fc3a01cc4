#include "notewindow/editing/EditingPreferences.h"

#include "notewindow/frame/FrameSettings.h"
#include "outline/OutlinePreferences.h"

namespace EditingPreferences {

bool AutoAdd() { return OutlinePreferences::GetPrefBoolean(QStringLiteral("AutoAdd"), true); }

QString TabHandling()
{
    return OutlinePreferences::GetPrefString(QStringLiteral("TabHandling"), QStringLiteral("Tab"));
}

qint32 TabHandlingNum() { return FrameSettings::GetPrefInteger(QStringLiteral("TabHandlingNum"), 5); }

} // namespace EditingPreferences
