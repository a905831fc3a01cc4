/*
 * Builds time and date stamps from the system locale and a format preference, then splices one
 * into an editor in place of its selection. StampInto reads the text and selection and gets the
 * stamp text from StampText. It then sets the whole text and moves the insertion point.
 */
#include "outline/Stamps.h"

#include "model/PreferenceKeys.h"
#include "platform/text/Text.h"

#include <QLocale>

namespace outline {

namespace {

// The long date form with the month and weekday names abbreviated.
QString abbreviatedDate(const QLocale& locale, const QDate& date)
{
    // Shortens the long format's full month and weekday names. A locale whose long format has
    // neither comes out unchanged.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    format.replace(QLatin1String("dddd"), QLatin1String("ddd"));
    return locale.toString(date, format);
}

}  // namespace

QString StampText(StampKind kind, const QString& format, const QDateTime& now)
{
    const QLocale locale = QLocale::system();
    if (kind == StampKind::Time) {
        if (platform::SameText(format, u"Short Time"))
            return locale.toString(now.time(), QLocale::ShortFormat);
        if (platform::SameText(format, u"Long Time"))
            return locale.toString(now.time(), QLocale::LongFormat);
        // An unknown format gives an empty stamp, so StampInto then just deletes the selection.
        return {};
    }
    if (platform::SameText(format, u"Abbreviated Date"))
        return abbreviatedDate(locale, now.date());
    if (platform::SameText(format, u"Long Date"))
        return locale.toString(now.date(), QLocale::LongFormat);
    if (platform::SameText(format, u"Short Date"))
        return locale.toString(now.date(), QLocale::ShortFormat);
    return {};
}

void StampInto(platform::EditableText& editor, StampKind kind)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = editor.Text();
    // Clamping keeps the selection inside the text. For example, start 3 with length 10 in a
    // 5-character text replaces characters 3 and 4.
    const int start = std::clamp(editor.SelStart(), 0, static_cast<int>(text.size()));
    const int end = std::clamp(start + editor.SelLength(), start, static_cast<int>(text.size()));
    const QString before = text.left(start);
    const QString after = text.mid(end);
    const QString format = kind == StampKind::Time ? model::TimeFormat() : model::DateFormat();
    const QString stamp = StampText(kind, format, now);
    editor.SetText(before + stamp + after);
    // With 3 characters before and an 8-character stamp, the insertion point lands at 11.
    editor.SetSelStart(static_cast<int>(before.size() + stamp.size()));
}

}  // namespace outline
