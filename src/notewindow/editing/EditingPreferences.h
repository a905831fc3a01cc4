#pragma once
// The preferences the editing handlers read, each at the moment it is needed
// and with its default. One place, so the handlers do not care where the
// store lives.

#include <QString>

namespace editing {

/// "TabHandling" (default "Tab"): "Tab" inserts a tab character, anything else spaces.
QString TabHandling();
/// "TabHandlingNum" (default 5): the number of spaces inserted for a tab.
qint32 TabHandlingNum();

}  // namespace editing
