#pragma once
// Time and date stamps typed into the text being edited.

#include "platform/EditableText.h"

#include <QDateTime>
#include <QString>

namespace outline {

enum class StampKind { Time, Date };

/// The stamp text for a preference value, compared without regard to case:
/// "Short Time", "Long Time" (times), "Abbreviated Date", "Long Date",
/// "Short Date" (dates); empty for any other value.
QString StampText(StampKind kind, const QString& format, const QDateTime& now);

/// Replaces the editor's selection by the stamp (by the preference
/// "TimeFormat" or "DateFormat") and puts the insertion point right after it.
void StampInto(platform::EditableText& editor, StampKind kind);

}  // namespace outline
