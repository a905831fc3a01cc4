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

namespace {

template <int UnitBytes, bool BigEndian> char32_t loadUnit(const unsigned char* p)
{
    if constexpr (UnitBytes == 2)
        return BigEndian ? char32_t(p[0] << 8 | p[1]) : char32_t(p[1] << 8 | p[0]);
    else if constexpr (BigEndian)
        return char32_t(p[0]) << 24 | char32_t(p[1]) << 16 | char32_t(p[2]) << 8 | p[3];
    else
        return char32_t(p[3]) << 24 | char32_t(p[2]) << 16 | char32_t(p[1]) << 8 | p[0];
}

}  // namespace

char32_t WideEncoding::unitAt(const char* p) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    if (unitBytes == 2)
        return bigEndian ? loadUnit<2, true>(bytes) : loadUnit<2, false>(bytes);
    return bigEndian ? loadUnit<4, true>(bytes) : loadUnit<4, false>(bytes);
}

QString WideEncoding::name() const
{
    return QStringLiteral("UTF-%1%2")
        .arg(unitBytes * 8)
        .arg(bigEndian ? QStringLiteral("BE") : QStringLiteral("LE"));
}

namespace {

/// A code point as it is written in messages: "U+D83D", "U+10FFFF".
QString codePoint(char32_t value)
{
    return QStringLiteral("U+") + QString::number(value, 16).toUpper().rightJustified(4, u'0');
}

/// What is wrong at a place of a wide text.
enum class WideFault { LoneHigh, LoneLow, Surrogate, PastLast, CutShort };

QString faultText(WideFault fault, char32_t unit, WideEncoding encoding, qsizetype leftOver)
{
    const QString form = encoding.name();
    switch (fault) {
    case WideFault::LoneHigh:
        return QStringLiteral(
                   "Lone surrogate %1 in %2 (the first half of a character without its second half)")
            .arg(codePoint(unit), form);
    case WideFault::LoneLow:
        return QStringLiteral(
                   "Lone surrogate %1 in %2 (the second half of a character without its first half)")
            .arg(codePoint(unit), form);
    case WideFault::Surrogate:
        return QStringLiteral("Value %1 in %2 is a surrogate, no character").arg(codePoint(unit), form);
    case WideFault::PastLast:
        return QStringLiteral("Value 0x%1 in %2 is no character (past U+10FFFF)")
            .arg(QString::number(unit, 16).toUpper().rightJustified(8, u'0'), form);
    case WideFault::CutShort:
        return QStringLiteral("The text ends in the middle of a %1 character (%2 of its %3 bytes)")
            .arg(form)
            .arg(leftOver)
            .arg(encoding.unitBytes);
    }
    return {};
}

/// DecodeWide for one form, written straight into the text: every note in
/// UTF-16 is decoded when it opens.
template <int UnitBytes, bool BigEndian> WideDecoding decodeWide(QByteArrayView bytes)
{
    constexpr WideEncoding encoding {UnitBytes, BigEndian};
    WideDecoding decoded;
    const qsizetype units = bytes.size() / UnitBytes;
    const qsizetype leftOver = bytes.size() % UnitBytes;
    // At most two UTF-16 units a code unit, and one for a cut unit at the end.
    decoded.text.resize((UnitBytes == 2 ? units : 2 * units) + (leftOver ? 1 : 0));
    char16_t* const begin = reinterpret_cast<char16_t*>(decoded.text.data());
    char16_t* out = begin;
    const auto fault = [&](WideFault what, char32_t unit) {
        if (decoded.exact()) {
            decoded.faultAt = out - begin;
            decoded.fault = faultText(what, unit, encoding, leftOver);
        }
        *out++ = QChar::ReplacementCharacter;
    };

    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + units * UnitBytes;
    for (; p < end; p += UnitBytes) {
        const char32_t unit = loadUnit<UnitBytes, BigEndian>(p);
        if constexpr (UnitBytes == 2) {
            if (!QChar::isSurrogate(unit)) {
                *out++ = char16_t(unit);
            } else if (QChar::isLowSurrogate(unit)) {
                fault(WideFault::LoneLow, unit);
            } else if (end - p >= 2 * UnitBytes &&
                       QChar::isLowSurrogate(loadUnit<UnitBytes, BigEndian>(p + UnitBytes))) {
                *out++ = char16_t(unit);
                p += UnitBytes;
                *out++ = char16_t(loadUnit<UnitBytes, BigEndian>(p));
            } else {
                fault(WideFault::LoneHigh, unit);
            }
        } else if (unit < 0xD800) {
            *out++ = char16_t(unit);
        } else if (unit > 0x10FFFF) {
            fault(WideFault::PastLast, unit);
        } else if (QChar::isSurrogate(unit)) {
            fault(WideFault::Surrogate, unit);
        } else if (QChar::requiresSurrogates(unit)) {
            *out++ = QChar::highSurrogate(unit);
            *out++ = QChar::lowSurrogate(unit);
        } else {
            *out++ = char16_t(unit);
        }
    }
    if (leftOver)
        fault(WideFault::CutShort, 0);
    decoded.text.truncate(out - begin);
    return decoded;
}

}  // namespace

WideDecoding DecodeWide(QByteArrayView bytes, WideEncoding encoding)
{
    if (encoding.unitBytes == 2)
        return encoding.bigEndian ? decodeWide<2, true>(bytes) : decodeWide<2, false>(bytes);
    return encoding.bigEndian ? decodeWide<4, true>(bytes) : decodeWide<4, false>(bytes);
}

}  // namespace model
