#pragma once
// The preferences and the colour list as the note window frames read them.
// One place, so the frames do not care where the store lives.

#include <QColor>
#include <QList>
#include <QString>

namespace FrameSettings {

struct NamedColor {
    QColor TheColor;
    QString TheColorName;
};

qint32 GetPrefInteger(const QString& key, qint32 defaultValue);
void SetPrefInteger(const QString& key, qint32 value);

/// The application's colour list, in order (never empty).
QList<NamedColor> ColorList();

/// Tests: replaces the colour list and clears the stored integers.
void ResetForTests(const QList<NamedColor>& colors);

} // namespace FrameSettings
