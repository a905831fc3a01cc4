#pragma once
// Small helpers shared by the program's XML writers and the note-file reader:
// element names matched without regard to case, and text moved between QString
// and pugixml without temporary allocations on the common paths.

#include "model/TextDecoding.h"
#include "platform/text/Text.h"

#include <QString>
#include <QStringEncoder>

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace model {

/// True when a name is spelled exactly as `expected`. Stops at the first
/// difference, so it never reads past the end of a shorter name.
template <std::size_t N> inline bool IsExactName(const char* name, const char (&expected)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name[i] != expected[i])
            return false;
    }
    return true;
}

/// True when an element name equals a (plain ASCII) name, letters compared
/// regardless of case, the way the program compares all text.
inline bool SameName(const char* name, const char* expected)
{
    // Files the program wrote spell every name exactly: check that first.
    if (std::strcmp(name, expected) == 0)
        return true;
    const char* p = name;
    const char* q = expected;
    for (; *p && *q; ++p, ++q) {
        const unsigned char a = static_cast<unsigned char>(*p);
        if (a >= 0x80)  // non-ASCII: let Unicode case folding decide
            return platform::SameText(QString::fromUtf8(name), QString::fromLatin1(expected));
        const unsigned char b = static_cast<unsigned char>(*q);
        if (a != b && (a | 0x20) != (b | 0x20))
            return false;
        if (a != b && !((a | 0x20) >= 'a' && (a | 0x20) <= 'z'))
            return false;
    }
    if (*p && static_cast<unsigned char>(*p) >= 0x80)
        return platform::SameText(QString::fromUtf8(name), QString::fromLatin1(expected));
    return *p == 0 && *q == 0;
}

/// Sets node values from QStrings through one reused UTF-8 buffer.
class TextSetter {
public:
    void set(pugi::xml_node node, QStringView text)
    {
        if (text.isEmpty()) {
            node.set_value("");
            return;
        }
        const auto needed = static_cast<std::size_t>(m_encoder.requiredSpace(text.size()));
        if (needed > m_capacity) {
            m_buffer.reset(new char[needed]);  // left uninitialised: the encoder fills it
            m_capacity = needed;
        }
        char* end = m_encoder.appendToBuffer(m_buffer.get(), text);
        // XML cannot hold the character U+0000, not even as a reference, and
        // the written text would end at it: it alone is left out.
        if (std::memchr(m_buffer.get(), 0, static_cast<std::size_t>(end - m_buffer.get())))
            end = std::remove(m_buffer.get(), end, '\0');
        node.set_value(m_buffer.get(), static_cast<std::size_t>(end - m_buffer.get()));
    }

private:
    QStringEncoder m_encoder {QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
};

/// The text of a node value as a QString.
inline QString ToQString(const char* value)
{
    return DecodeUtf8OrLatin1(value, static_cast<qsizetype>(std::strlen(value)));
}

/// The text of an element's first child node, or null when it has none.
inline const char* FirstChildText(pugi::xml_node element)
{
    const pugi::xml_node first = element.first_child();
    return first ? first.value() : nullptr;
}

/// Appends an element holding one text node.
inline pugi::xml_node AppendTextElement(pugi::xml_node parent, const char* name, const char* text)
{
    pugi::xml_node element = parent.append_child(name);
    element.append_child(pugi::node_pcdata).set_value(text);
    return element;
}

inline pugi::xml_node AppendTextElement(pugi::xml_node parent, const char* name, QStringView text,
                                        TextSetter& setter)
{
    pugi::xml_node element = parent.append_child(name);
    setter.set(element.append_child(pugi::node_pcdata), text);
    return element;
}

inline const char* BooleanWord(bool value)
{
    return value ? "True" : "False";
}

/// True exactly when the text is "True", letters regardless of case.
inline bool IsTrueWord(const char* value)
{
    // The two words as the program writes them, then any other spelling.
    if (IsExactName(value, "True"))
        return true;
    if (IsExactName(value, "False"))
        return false;
    return SameName(value, "True");
}

}  // namespace model
