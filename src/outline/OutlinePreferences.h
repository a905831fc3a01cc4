#pragma once
// The preferences the list engine reads, in one place: they come from the
// program's typed preference store, each read passing its default.

#include "model/XMLPreferences.h"

#include <QString>

namespace OutlinePreferences {

inline bool GetPrefBoolean(const QString& key, bool defaultValue)
{
    return XMLPreferences::GetPrefBoolean(key, defaultValue);
}
inline void SetPrefBoolean(const QString& key, bool value) { XMLPreferences::SetPrefBoolean(key, value); }
inline QString GetPrefString(const QString& key, const QString& defaultValue)
{
    return XMLPreferences::GetPrefString(key, defaultValue);
}
inline void SetPrefString(const QString& key, const QString& value) { XMLPreferences::SetPrefString(key, value); }

/// "AutoAdd" (default true): a blank entry row ends the list.
inline bool AutoAdd() { return GetPrefBoolean(QStringLiteral("AutoAdd"), true); }

} // namespace OutlinePreferences
