/*
 * Reads the two tab preferences from the XML preference store on each call, giving their defaults
 * when unset.
 */
#include "notewindow/editing/EditingPreferences.h"

#include "model/XMLPreferences.h"

namespace editing {

QString TabHandling()
{
    return XMLPreferences::GetPrefString(QStringLiteral("TabHandling"), QStringLiteral("Tab"));
}

qint32 TabHandlingNum()
{
    return XMLPreferences::GetPrefInteger(QStringLiteral("TabHandlingNum"), 5);
}

}  // namespace editing
