#pragma once
// A stand-in for the preference store and the colour list, kept only while
// code written before the store existed still calls it. The note window
// frames use XMLPreferences and ColorModule directly; new code must too.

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
