/*
 * Text helpers the program uses everywhere: comparison and field splitting that ignore case,
 * reading the leading number of a text, and number-to-text conversions that do not follow the
 * user's locale. It also formats numbers by pattern, normalizes line endings, shortens text for
 * display without splitting surrogate pairs, escapes control characters, writes byte-size
 * messages, and does hex and line-wrapped Base64. Val feeds ValInt32, ByteSizeText and
 * SizeBesideLimitText feed TooLargeText, and both shortening functions share the surrogate
 * helpers.
 */
#include "platform/text/Text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

bool SameText(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Takes digits from pos up to the first character outside the radix, so "&h1G" reads as 1 and
// "&o9" as 0. The result is a double, so a long hex run loses precision rather than wrapping.
double radixValue(QStringView text, qsizetype pos, int radix)
{
    double result = 0;
    bool any = false;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0 || digit >= radix)
            break;
        result = result * radix + digit;
        any = true;
    }
    return any ? result : 0.0;
}

}  // namespace

double Val(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
        ++pos;
    // The prefix needs a character after '&'. An unknown letter falls through to decimal parsing,
    // which finds no digits there and gives 0.
    if (pos + 1 < text.size() && text[pos] == u'&') {
        const QChar kind = text[pos + 1].toLower();
        if (kind == u'h')
            return radixValue(text, pos + 2, 16);
        if (kind == u'o')
            return radixValue(text, pos + 2, 8);
        if (kind == u'b')
            return radixValue(text, pos + 2, 2);
    }
    const qsizetype start = pos;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
        ++pos;
    // Digits on both sides of the point count, so ".5" and "5." are numbers, but "." or "-" alone
    // give 0.
    qsizetype digits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // An exponent is kept only when a digit follows it: "2e" and "2e+" read as 2, while "2e3"
    // reads as 2000.
    qsizetype end = pos;
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype e = pos + 1;
        if (e < text.size() && (text[e] == u'-' || text[e] == u'+'))
            ++e;
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e]))
                ++e;
            end = e;
        }
    }
    bool ok = false;
    // QString::toDouble is locale-independent (always the C locale).
    const double value = text.mid(start, end - start).toString().toDouble(&ok);
    return ok ? value : 0.0;
}

qint32 ToInt32(double value)
{
    // The comparisons are done in double, so infinities and out-of-range values clamp before the
    // cast, which truncates: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= static_cast<double>(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

qint32 ValInt32(QStringView text)
{
    return ToInt32(Val(text));
}

QString Str(qint64 value)
{
    return QString::number(value);
}

QString Str(double value)
{
    // Whole numbers below 1e15 go through qint64, so 3.0 prints as "3". Everything else, NaN and
    // infinities included, takes the shortest form that reads back.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString NthField(const QString& text, const QString& separator, int n)
{
    // Here only n == 1 gives anything, and it is the whole text.
    if (n < 1 || separator.isEmpty())
        return n == 1 ? text : QString();
    qsizetype start = 0;
    // Walks the separators left to right: "a,,b" split at "," gives "a", "" and "b" for n from 1
    // to 3, and empty for 4.
    for (int field = 1;; ++field) {
        const qsizetype next = text.indexOf(separator, start, Qt::CaseInsensitive);
        if (field == n)
            return text.mid(start, next < 0 ? -1 : next - start);
        if (next < 0)
            return QString();
        start = next + separator.size();
    }
}

int CountFields(const QString& text, const QString& separator)
{
    // Separators plus one, matched without regard to case as in NthField, so "a,,b" has 3 fields.
    if (text.isEmpty())
        return 0;
    if (separator.isEmpty())
        return 1;
    return int(text.count(separator, Qt::CaseInsensitive)) + 1;
}

QString Format(double value, const QString& pattern)
{
    if (std::isnan(value))
        value = 0;
    QString body = pattern;
    // Without a leading '-' in the pattern the sign is dropped: -5 under "0" gives "5".
    const bool showMinus = body.startsWith(u'-');
    if (showMinus)
        body.remove(0, 1);
    const qsizetype dot = body.indexOf(u'.');
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    // Example "-#.0##": the integer part has no '0' places (minInt 0), and the fraction has 1
    // required place of 3 (minFrac 1, maxFrac 3).
    const int minInt = int(intPart.count(u'0'));
    const int minFrac = int(fracPart.count(u'0'));
    const int maxFrac = int(fracPart.size());

    const bool negative = value < 0;
    // Rounds to the most places the pattern allows, then trims trailing zeros down to the required
    // count. For example, 2 under "#.0##" gives "2.000", which becomes "2.0".
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString whole = digits;
    QString frac;
    if (const qsizetype d = digits.indexOf(u'.'); d >= 0) {
        whole = digits.left(d);
        frac = digits.mid(d + 1);
    }
    while (frac.size() > minFrac && frac.endsWith(u'0'))
        frac.chop(1);
    // With no required integer place, 0.5 under "#.0" gives ".5".
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(u'0');
    QString result = whole;
    if (dot >= 0 && (!frac.isEmpty() || minFrac > 0))
        result += u'.' + frac;
    else if (dot >= 0 && maxFrac == 0)
        result += u'.';
    // A result of only zeros and points never gets a minus: -0.001 under "-0.00" reads "0.00".
    const bool isZero = result.count(u'0') + result.count(u'.') == result.size();
    if (negative && showMinus && !isZero)
        result.prepend(u'-');
    return result;
}

QString ReplaceLineEndings(const QString& text, const QString& lineEnding)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR followed by an LF is one line ending, so "a\r\nb" gives two lines, not three.
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            result += lineEnding;
        } else if (c == u'\n') {
            result += lineEnding;
        } else {
            result += c;
        }
    }
    return result;
}

namespace {

constexpr QChar kEllipsis(0x2026);

// How many units from the start of a text may be kept (at most `wanted`)
// without cutting a character written as two UTF-16 units in half.
qsizetype wholeHead(const QString& text, qsizetype wanted)
{
    return wanted > 0 && text.at(wanted - 1).isHighSurrogate() ? wanted - 1 : wanted;
}

// The same for units kept from the end of a text.
qsizetype wholeTail(const QString& text, qsizetype wanted)
{
    return wanted > 0 && text.at(text.size() - wanted).isLowSurrogate() ? wanted - 1 : wanted;
}

}  // namespace

QString ShortenedAtEnd(const QString& text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    // One unit is left for the ellipsis. A longest of 5 on a 10-unit text keeps 4 units, or 3 when
    // the fourth is the first half of a pair, and a longest of 0 gives only "…".
    const qsizetype head = wholeHead(text, std::max<qsizetype>(longest - 1, 0));
    return text.left(head) + kEllipsis;
}

QString ShortenedInMiddle(const QString& text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    const qsizetype room = std::max<qsizetype>(longest - 1, 0);
    // The end gets the smaller half: longest 8 leaves room 7, which is 3 units from the end and 4
    // from the start, each cut one shorter rather than split a pair.
    const qsizetype tail = wholeTail(text, room / 2);
    const qsizetype head = wholeHead(text, room - room / 2);
    return text.left(head) + kEllipsis + text.right(tail);
}

QString ShownOnOneLine(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Works per UTF-16 unit; every code caught here fits two hex digits.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString ByteSizeText(qint64 bytes)
{
    // The largest unit the size is at least one of; a whole number of it is
    // written without decimals, so that a limit reads as it was set.
    qint64 unit = 1;
    // For 3 MiB the loop stops at MiB with remainder 0, so it is written without decimals. For
    // 1536 it stops at KiB with remainder 512, which gets one decimal. The loop goes no higher
    // than 2^60, the largest binary unit a qint64 reaches.
    while (unit < (qint64(1) << 60) && bytes / 1024 >= unit)
        unit *= 1024;
    const int precision = bytes % unit == 0 ? 0 : 1;
    return QLocale::c().formattedDataSize(bytes, precision, QLocale::DataSizeIecFormat);
}

QString SizeBesideLimitText(qint64 size, qint64 largest)
{
    // A size just past the limit would read as the limit once rounded
    // ("16.0 MiB"): it is given in bytes then.
    const QLocale c = QLocale::c();
    const bool sameWhenRounded = c.formattedDataSize(size, 1, QLocale::DataSizeIecFormat) ==
        c.formattedDataSize(largest, 1, QLocale::DataSizeIecFormat);
    // The byte count is grouped by the English locale, as in "16,777,217 bytes"; the units still
    // come from the C locale.
    return sameWhenRounded ? QLocale(QLocale::English).toString(size) + QStringLiteral(" bytes")
                           : ByteSizeText(size);
}

QString TooLargeText(qint64 size, qint64 largest, const QString& what)
{
    return QStringLiteral("Its size is %1; %2 can be at most %3.")
        .arg(SizeBesideLimitText(size, largest), what, ByteSizeText(largest));
}

QString Hex(qint64 value)
{
    // A negative value keeps only its low 32 bits, so -1 gives "FFFFFFFF"; a non-negative value
    // prints all its bits.
    const quint64 bits = value < 0 ? quint64(quint32(qint32(value))) : quint64(value);
    return QString::number(bits, 16).toUpper();
}

QByteArray EncodeBase64(const QByteArray& data, int lineWidth)
{
    const QByteArray flat = data.toBase64();
    // Output of at most one line comes back as it is, with no trailing break.
    if (lineWidth <= 0 || flat.size() <= lineWidth)
        return flat;
    QByteArray wrapped;
    wrapped.reserve(flat.size() + flat.size() / lineWidth + 1);
    // Breaks go between lines only, never after the last.
    for (qsizetype pos = 0; pos < flat.size(); pos += lineWidth) {
        if (pos > 0)
            wrapped += '\n';
        wrapped += flat.mid(pos, lineWidth);
    }
    return wrapped;
}

QByteArray DecodeBase64(const QByteArray& text)
{
    QByteArray clean;
    clean.reserve(text.size());
    // Only these four whitespace bytes are stripped before Qt decodes the rest.
    for (const char c : text) {
        if (c != '\n' && c != '\r' && c != '\t' && c != ' ')
            clean += c;
    }
    return QByteArray::fromBase64(clean);
}

}  // namespace platform
