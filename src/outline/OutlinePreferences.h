#pragma once
// The preferences the list engine reads, in one place. They go to the
// program's preference store; each read passes its default.

#include <QString>

namespace OutlinePreferences {

bool GetPrefBoolean(const QString& key, bool defaultValue);
void SetPrefBoolean(const QString& key, bool value);
QString GetPrefString(const QString& key, const QString& defaultValue);
void SetPrefString(const QString& key, const QString& value);

/// "AutoAdd" (default true): a blank entry row ends the list.
inline bool AutoAdd() { return GetPrefBoolean(QStringLiteral("AutoAdd"), true); }

} // namespace OutlinePreferences
