#pragma once
// The preference that both the list engine and the note window's editing
// read: one reader, so the key and its default live in one place.

#include "model/XMLPreferences.h"

#include <QString>

namespace outline {

/// "AutoAdd" (default true): a blank entry row ends the list.
inline bool AutoAdd()
{
    return XMLPreferences::GetPrefBoolean(QStringLiteral("AutoAdd"), true);
}

}  // namespace outline
