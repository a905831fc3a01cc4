#include "model/TextDecoding.h"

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

}  // namespace model
