#pragma once
// Text helpers with the semantics the program relies on everywhere: letters
// compare without regard to case, numbers are read as the leading number of a
// text, and nothing depends on the C locale.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

/// The platform line ending.
inline const QString kLineEnding = QStringLiteral("\n");

/// Text equality as the program uses it: letters compare equal regardless of case.
bool SameText(QStringView a, QStringView b);

/// The leading number of a text (leading blanks skipped; sign, digits, a
/// decimal point, an exponent, and "&h"/"&o"/"&b" prefixes); 0 when the text
/// does not begin with a number.
double Val(QStringView text);

/// A real converted to a 32-bit integer: truncated toward zero, saturating at
/// the limits, NaN gives 0.
qint32 ToInt32(double value);

/// Shorthand for ToInt32(Val(text)).
qint32 ValInt32(QStringView text);

/// Decimal text of an integer.
QString Str(qint64 value);
/// Shortest text that reads back as the same real (no exponent below 1e15).
QString Str(double value);

/// The n-th field (1-based) of a text split at every occurrence of a separator
/// (compared without regard to case); empty when there is no such field.
QString NthField(const QString& text, const QString& separator, int n);
/// Number of fields of a text split at a separator (0 for an empty text).
int CountFields(const QString& text, const QString& separator);

/// Formats a number by a pattern. Supported patterns: zero-padded integers
/// ("000"), and "-#.0##############" style patterns (optional leading "-",
/// '#' and '0' digit places before and after a '.'). Locale-independent.
QString Format(double value, const QString& pattern);

/// Every line ending (CR LF, CR, LF) replaced by the given one.
QString ReplaceLineEndings(const QString& text, const QString& lineEnding = kLineEnding);

/// The most UTF-16 units of a one-line text typed by the user (an item's
/// name, a note's title, a colour's name) that is handed to Qt to be drawn,
/// measured or elided: more than the widest screen shows, few enough that
/// laying it out costs the same however long the text is.
inline constexpr qsizetype kLongestShownLine = 4000;

/// A one-line text as it is shown: whole when it has at most `longest` UTF-16
/// units, else its start followed by "…", at most `longest` units in all, so
/// that the user sees it goes on. What is stored stays whole; only the shown
/// copy is cut, never between the two units of one character.
QString ShortenedAtEnd(const QString& text, qsizetype longest = kLongestShownLine);

/// As ShortenedAtEnd, but the start and the end of a longer text are shown,
/// joined by "…" (at most `longest` units in all), so that texts differing
/// only at their end can still be told apart.
QString ShortenedInMiddle(const QString& text, qsizetype longest);

/// A text as a message shows it on one line: every control character (the
/// codes below 32, 127 and 128 to 159; line breaks and NUL included) written as
/// its code, "\x0a", so that a file's name or a line read from a file can
/// neither break the message up nor hide in it.
QString ShownOnOneLine(QStringView text);

/// A size in bytes as people read it, in binary units: "512 bytes", "64 MiB";
/// a size that is no whole number of its unit with one decimal ("3.2 GiB").
QString ByteSizeText(qint64 bytes);
/// The sentence of a message about a file refused for its size, naming both:
/// "Its size is 3.2 GiB; a note file can be at most 256 MiB." (`what` names
/// the kind of file, "a note file"). A size that would read as the limit
/// once rounded is given in bytes ("16,777,217 bytes").
QString TooLargeText(qint64 size, qint64 largest, const QString& what);
/// A size shown beside a limit it passes, as TooLargeText shows it: in
/// binary units, or in bytes where it would read as the limit once rounded.
QString SizeBesideLimitText(qint64 size, qint64 largest);

/// Capital hexadecimal text of an integer ("FF"); negative numbers as 32-bit two's complement.
QString Hex(qint64 value);

/// Base64 with a line break ("\n") after every `lineWidth` output characters
/// (0: no line breaks).
QByteArray EncodeBase64(const QByteArray& data, int lineWidth = 76);
/// Base64 decoding that skips line breaks, tabs and blanks.
QByteArray DecodeBase64(const QByteArray& text);

}  // namespace platform
