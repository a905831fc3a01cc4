#include "notewindow/frame/FrameSettings.h"

#include <QHash>

// TODO(store): read and write through the preference store and the
// application's colour list once they are available; until then an
// in-memory store with the default colours.

namespace FrameSettings {

namespace {

QList<NamedColor> defaultColors()
{
    return {
        {QColor(255, 228, 94), QStringLiteral("Yellow")},  {QColor(255, 170, 80), QStringLiteral("Orange")},
        {QColor(255, 120, 120), QStringLiteral("Red")},     {QColor(240, 140, 220), QStringLiteral("Pink")},
        {QColor(170, 150, 255), QStringLiteral("Purple")},  {QColor(120, 190, 255), QStringLiteral("Blue")},
        {QColor(140, 220, 130), QStringLiteral("Green")},
    };
}

struct Store {
    QHash<QString, qint32> integers;
    QList<NamedColor> colors = defaultColors();
};

Store& store()
{
    static Store s;
    return s;
}

} // namespace

qint32 GetPrefInteger(const QString& key, qint32 defaultValue)
{
    return store().integers.value(key, defaultValue);
}

void SetPrefInteger(const QString& key, qint32 value) { store().integers.insert(key, value); }

QList<NamedColor> ColorList() { return store().colors; }

void ResetForTests(const QList<NamedColor>& colors)
{
    store().integers.clear();
    store().colors = colors.isEmpty() ? defaultColors() : colors;
}

} // namespace FrameSettings
