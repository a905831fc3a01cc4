#include "outline/OutlinePreferences.h"

#include <QVariantMap>

namespace OutlinePreferences {

namespace {
// Stand-in until the typed preference store is linked in here: values kept
// in memory for the session.
QVariantMap& store()
{
    static QVariantMap values;
    return values;
}
} // namespace

bool GetPrefBoolean(const QString& key, bool defaultValue)
{
    const auto it = store().constFind(key);
    return it == store().constEnd() ? defaultValue : it->toBool();
}

void SetPrefBoolean(const QString& key, bool value) { store().insert(key, value); }

QString GetPrefString(const QString& key, const QString& defaultValue)
{
    const auto it = store().constFind(key);
    return it == store().constEnd() ? defaultValue : it->toString();
}

void SetPrefString(const QString& key, const QString& value) { store().insert(key, value); }

} // namespace OutlinePreferences
