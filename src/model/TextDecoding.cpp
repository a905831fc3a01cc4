#include "model/TextDecoding.h"

#include <QChar>

namespace model {

namespace {

/// The length of the valid UTF-8 sequence at `p` (before `end`), and its code
/// point; 0 when the bytes there are not one (overlong forms, surrogates and
/// code points past U+10FFFF are not).
int validSequence(const unsigned char* p, const unsigned char* end, char32_t& code)
{
    const unsigned char lead = *p;
    int length;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

QString DecodeUtf8OrLatin1(const char* bytes, qsizetype size)
{
    // Nearly every text is valid UTF-8: Qt's decoder reads it, and only a
    // text with a replacement character in it is looked at byte by byte (it
    // may also have been a real U+FFFD in the file).
    QString text = QString::fromUtf8(bytes, size);
    if (!text.contains(QChar::ReplacementCharacter))
        return text;
    text.clear();
    text.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + size;
    while (p < end) {
        if (*p < 0x80) {
            text += QChar(*p++);
            continue;
        }
        char32_t code = 0;
        if (const int length = validSequence(p, end, code)) {
            text += QString::fromUcs4(&code, 1);
            p += length;
        } else {
            text += QChar(*p++);  // a Latin-1 letter
        }
    }
    return text;
}

char32_t WideEncoding::unitAt(const char* p) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    char32_t unit = 0;
    for (int i = 0; i < unitBytes; ++i)
        unit = (unit << 8) | bytes[bigEndian ? i : unitBytes - 1 - i];
    return unit;
}

QString WideEncoding::name() const
{
    return QStringLiteral("UTF-%1%2").arg(unitBytes * 8).arg(bigEndian ? QStringLiteral("BE") : QStringLiteral("LE"));
}

namespace {

/// A code point as it is written in messages: "U+D83D", "U+10FFFF".
QString codePoint(char32_t value)
{
    return QStringLiteral("U+") + QString::number(value, 16).toUpper().rightJustified(4, u'0');
}

}  // namespace

WideDecoding DecodeWide(QByteArrayView bytes, WideEncoding encoding)
{
    WideDecoding decoded;
    const int unitBytes = encoding.unitBytes;
    const qsizetype units = bytes.size() / unitBytes;
    const qsizetype leftOver = bytes.size() % unitBytes;
    const QString form = encoding.name();
    QString& text = decoded.text;
    text.reserve(units + (leftOver ? 1 : 0));
    const auto fault = [&](const QString& why) {
        if (decoded.exact()) {
            decoded.faultAt = text.size();
            decoded.fault = why;
        }
        text += QChar::ReplacementCharacter;
    };

    const char* p = bytes.data();
    for (qsizetype i = 0; i < units; ++i, p += unitBytes) {
        const char32_t unit = encoding.unitAt(p);
        if (unitBytes == 2) {
            if (QChar::isHighSurrogate(unit)) {
                const char32_t next = i + 1 < units ? encoding.unitAt(p + unitBytes) : 0;
                if (QChar::isLowSurrogate(next)) {
                    text += QChar(char16_t(unit));
                    text += QChar(char16_t(next));
                    ++i;
                    p += unitBytes;
                } else {
                    fault(QStringLiteral("Lone surrogate %1 in %2 (the first half of a character without its "
                                         "second half)")
                              .arg(codePoint(unit), form));
                }
            } else if (QChar::isLowSurrogate(unit)) {
                fault(QStringLiteral("Lone surrogate %1 in %2 (the second half of a character without its "
                                     "first half)")
                          .arg(codePoint(unit), form));
            } else {
                text += QChar(char16_t(unit));
            }
        } else if (unit > 0x10FFFF) {
            fault(QStringLiteral("Value 0x%1 in %2 is no character (past U+10FFFF)")
                      .arg(QString::number(unit, 16).toUpper().rightJustified(8, u'0'), form));
        } else if (QChar::isSurrogate(unit)) {
            fault(QStringLiteral("Value %1 in %2 is a surrogate, no character").arg(codePoint(unit), form));
        } else if (QChar::requiresSurrogates(unit)) {
            text += QChar(QChar::highSurrogate(unit));
            text += QChar(QChar::lowSurrogate(unit));
        } else {
            text += QChar(char16_t(unit));
        }
    }
    if (leftOver) {
        fault(QStringLiteral("The text ends in the middle of a %1 character (%2 of its %3 bytes)")
                  .arg(form)
                  .arg(leftOver)
                  .arg(unitBytes));
    }
    return decoded;
}

}  // namespace model
