#include "model/WellFormedXml.h"

#include "platform/text/Text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace model {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

const char* skipName(const char* p, const char* end)
{
    while (p < end && isNameChar(*p))
        ++p;
    return p;
}

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// What is wrong with the reference that starts at `p` (an '&'), or nullptr.
const char* referenceFault(const char* p, const char* end)
{
    const char* q = p + 1;
    if (q < end && *q == '#') {
        ++q;
        const bool hex = q < end && *q == 'x';
        if (hex)
            ++q;
        const char* const digits = q;
        std::uint32_t value = 0;
        for (int digit; q < end && (digit = digitValue(*q, hex)) >= 0; ++q)
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + std::uint32_t(digit), 0x110000);
        if (q == digits || q == end || *q != ';')
            return "Error parsing character reference";
        // Every character but NUL, the surrogates and the two non-characters
        // U+FFFE and U+FFFF. Control characters are let through on purpose.
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF ||
            value > 0x10FFFF)
            return "Character reference to a character XML does not allow";
        return nullptr;
    }
    if (q == end || !isNameStart(*q))
        return "Unescaped '&' (write it as &amp;)";
    const char* const name = q;
    q = skipName(q, end);
    if (q == end || *q != ';')
        return "Error parsing entity reference";
    const std::string_view entity(name, std::size_t(q - name));
    if (entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" || entity == "apos")
        return nullptr;
    return "Undefined entity reference";
}

/// The first faulty reference in a run of text, or nothing.
std::optional<XmlFault> referenceFaultIn(const char* data, const char* from, const char* to)
{
    for (const char* p = from; p < to; ++p) {
        p = static_cast<const char*>(std::memchr(p, '&', std::size_t(to - p)));
        if (!p)
            break;
        if (const char* const fault = referenceFault(p, to))
            return XmlFault {QString::fromUtf8(fault), p - data};
    }
    return std::nullopt;
}

/// One attribute of a start tag (or of the XML declaration) as it is written.
struct RawAttribute {
    std::string_view name;
    const char* value = nullptr;  ///< its first byte, after the quote
    const char* valueEnd = nullptr;
};

/// The attributes of the tag whose name starts at `name`, as written, in
/// order. pugixml took the tag, so its syntax holds: a name, "=" and a quoted
/// value each. An attribute that does not stand apart from the one before by
/// white space is a fault at its name.
std::optional<XmlFault> scanAttributes(const char* data, const char* name, const char* end,
                                       std::vector<RawAttribute>& attributes)
{
    attributes.clear();
    const char* p = skipName(name, end);
    for (;;) {
        const char* const before = p;
        p = skipSpace(p, end);
        if (p == end || !isNameStart(*p))
            return std::nullopt;  // the end of the tag
        if (p == before)
            return XmlFault {QStringLiteral("Attributes are not separated by white space"), p - data};
        RawAttribute attribute;
        const char* const start = p;
        p = skipName(p, end);
        attribute.name = std::string_view(start, std::size_t(p - start));
        p = skipSpace(p, end);
        if (p == end || *p != '=')
            return std::nullopt;
        p = skipSpace(p + 1, end);
        if (p == end || (*p != '"' && *p != '\''))
            return std::nullopt;
        attribute.value = p + 1;
        const void* close = std::memchr(attribute.value, *p, std::size_t(end - attribute.value));
        if (!close)
            return std::nullopt;
        attribute.valueEnd = static_cast<const char*>(close);
        attributes.push_back(attribute);
        p = attribute.valueEnd + 1;
    }
}

/// The attribute names of one start tag, to tell whether a name comes twice.
/// A tag holds few attributes: they are compared one with another until
/// there are more than a handful, then kept in a hash set.
class AttributeNames {
public:
    /// Adds a name; false when the tag named it before.
    bool add(std::string_view name)
    {
        if (m_set.empty()) {
            if (std::find(m_few.begin(), m_few.end(), name) != m_few.end())
                return false;
            m_few.push_back(name);
            if (m_few.size() > kFew)
                m_set.insert(m_few.begin(), m_few.end());
            return true;
        }
        return m_set.insert(name).second;
    }

private:
    static constexpr std::size_t kFew = 16;
    std::vector<std::string_view> m_few;
    std::unordered_set<std::string_view> m_set;
};

/// The index of the first attribute of a node that an earlier one of the
/// node named already, or -1.
int duplicateAttribute(pugi::xml_node node)
{
    AttributeNames names;
    int index = 0;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute(), ++index) {
        if (!names.add(attribute.name()))
            return index;
    }
    return -1;
}

/// The document level: one root element, nothing but white space, comments,
/// processing instructions and declarations in their places beside it.
std::optional<XmlFault> findDocumentLevelFault(const pugi::xml_document& doc, const char* data,
                                               std::size_t size)
{
    const std::ptrdiff_t bom = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    bool seenRoot = false;
    bool seenDoctype = false;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        const std::ptrdiff_t offset = node.offset_debug();
        switch (node.type()) {
        case pugi::node_element:
            if (seenRoot)
                return XmlFault {QStringLiteral("More than one root element"),
                                 std::max<std::ptrdiff_t>(0, offset - 1)};
            seenRoot = true;
            break;
        case pugi::node_pcdata: {
            // White space is kept as a node when the options ask for it; the
            // raw bytes tell white space from a reference to a blank.
            const char* const end = data + size;
            const char* p = skipSpace(data + std::clamp<std::ptrdiff_t>(offset, 0, std::ptrdiff_t(size)), end);
            if (p < end && *p != '<')
                return XmlFault {QStringLiteral("Text outside the root element"), p - data};
            break;
        }
        case pugi::node_cdata:
            return XmlFault {QStringLiteral("Text outside the root element"),
                             std::max<std::ptrdiff_t>(0, offset - 9)};
        case pugi::node_declaration:
            // "<?xml" at the very start; the offset is that of the name.
            if (node != doc.first_child() || offset != bom + 2)
                return XmlFault {QStringLiteral("XML declaration not at the start of the document"),
                                 std::max<std::ptrdiff_t>(0, offset - 2)};
            break;
        case pugi::node_doctype:
            if (seenRoot || seenDoctype)
                return XmlFault {QStringLiteral("Misplaced document type declaration"),
                                 std::max<std::ptrdiff_t>(0, offset)};
            seenDoctype = true;
            break;
        default: break;
        }
    }
    if (!seenRoot)
        return XmlFault {QStringLiteral("No document element found"), 0};
    return std::nullopt;
}

/// A version as conforming parsers take it: XML's is "1." and digits, but
/// they read a document of another version (expat even one of none) as one
/// of theirs, so any run of name characters passes.
bool isVersionNumber(std::string_view value)
{
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '.' || c == ':' || c == '-';
    });
}

bool isEncodingName(std::string_view value)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !value.empty() && letter(value.front()) && std::all_of(value.begin(), value.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

/// The XML declaration: "xml", a version, then an encoding and a standalone
/// when given, in that order, apart by white space, without references.
std::optional<XmlFault> findDeclarationFault(const pugi::xml_document& doc, const char* data, std::size_t size)
{
    const pugi::xml_node declaration = doc.first_child();
    if (declaration.type() != pugi::node_declaration)
        return std::nullopt;
    const char* const name = data + declaration.offset_debug();
    const char* const end = data + size;
    const auto fault = [&](const char* at) {
        return XmlFault {QStringLiteral("Malformed XML declaration"), at - data};
    };
    if (std::string_view(declaration.name()) != "xml")
        return fault(name);
    std::vector<RawAttribute> attributes;
    if (std::optional<XmlFault> apart = scanAttributes(data, name, end, attributes))
        return apart;
    // A subsequence of these names, the version first.
    static constexpr std::string_view kOrder[] = {"version", "encoding", "standalone"};
    std::size_t next = 0;
    for (const RawAttribute& attribute : attributes) {
        if (next == 0 && attribute.name != kOrder[0])
            return fault(attribute.name.data());
        while (next < std::size(kOrder) && attribute.name != kOrder[next])
            ++next;
        if (next == std::size(kOrder))
            return fault(attribute.name.data());
        const std::string_view value(attribute.value, std::size_t(attribute.valueEnd - attribute.value));
        const bool good = next == 0 ? isVersionNumber(value)
            : next == 1             ? isEncodingName(value)
                                    : value == "yes" || value == "no";
        if (!good)
            return fault(attribute.value);
        ++next;
    }
    if (attributes.empty())
        return fault(name);
    return std::nullopt;
}

/// Walks the tree in document order, without recursion (pugixml's own walk),
/// and checks the start tags that hold attributes and, where the bytes may
/// hold a faulty reference, the text.
class ElementChecks : public pugi::xml_tree_walker {
public:
    ElementChecks(const char* data, std::size_t size, bool references)
        : m_data(data), m_end(data + size), m_references(references)
    { }

    const std::optional<XmlFault>& fault() const { return m_fault; }

    bool for_each(pugi::xml_node& node) override
    {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_element && node.first_attribute()) {
            m_fault = checkStartTag(node, m_data + node.offset_debug());
        } else if (type == pugi::node_pcdata && m_references) {
            // Text runs to the next markup, in the bytes as they were.
            const char* const at = m_data + node.offset_debug();
            const void* markup = std::memchr(at, '<', std::size_t(m_end - at));
            m_fault = referenceFaultIn(m_data, at, markup ? static_cast<const char*>(markup) : m_end);
        }
        return !m_fault;
    }

private:
    std::optional<XmlFault> checkStartTag(pugi::xml_node element, const char* name)
    {
        if (std::optional<XmlFault> apart = scanAttributes(m_data, name, m_end, m_attributes))
            return apart;
        if (const int twice = duplicateAttribute(element); twice >= 0) {
            const std::size_t index = std::size_t(twice);
            const char* const at = index < m_attributes.size() ? m_attributes[index].name.data() : name;
            return XmlFault {QStringLiteral("Duplicate attribute"), at - m_data};
        }
        if (m_references) {
            for (const RawAttribute& attribute : m_attributes) {
                if (std::optional<XmlFault> fault = referenceFaultIn(m_data, attribute.value, attribute.valueEnd))
                    return fault;
            }
        }
        return std::nullopt;
    }

    const char* const m_data;
    const char* const m_end;
    const bool m_references;
    std::vector<RawAttribute> m_attributes;
    std::optional<XmlFault> m_fault;
};

/// Whether some '&' of the bytes starts no good reference. Such an '&' is a
/// fault only in text and attribute values; in comments, CDATA sections,
/// processing instructions and the document type it stands for itself.
bool mayHoldFaultyReference(const char* firstAmpersand, const char* end)
{
    if (!firstAmpersand)
        return false;
    for (const char* p = firstAmpersand; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '&', std::size_t(end - p)));
        if (!p)
            return false;
        if (referenceFault(p, end))
            return true;
    }
    return false;
}

/// Where the bytes hold the characters the checks start from.
struct Landmarks {
    const char* firstNul = nullptr;        ///< when there is one, the rest is not looked at
    const char* firstAmpersand = nullptr;
    const char* lastEquals = nullptr;
};

/// The landmarks of the bytes, found in one pass: every note is scanned
/// when it opens, so the scan looks at many bytes at a time where the
/// processor can.
Landmarks findLandmarks(const char* data, std::size_t size)
{
    Landmarks found;
    const char* p = data;
    const char* const end = data + size;
#if defined(__SSE2__)
    const __m128i nul = _mm_setzero_si128();
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i equals = _mm_set1_epi8('=');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned nuls = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, nul)));
        const unsigned ampersands = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersand)));
        const unsigned equalsSigns = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, equals)));
        if (ampersands && !found.firstAmpersand)
            found.firstAmpersand = p + __builtin_ctz(ampersands);
        if (equalsSigns)
            found.lastEquals = p + 31 - __builtin_clz(equalsSigns);
        if (nuls) {
            found.firstNul = p + __builtin_ctz(nuls);
            return found;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '&' && !found.firstAmpersand)
            found.firstAmpersand = p;
        else if (*p == '=')
            found.lastEquals = p;
        else if (*p == '\0') {
            found.firstNul = p;
            break;
        }
    }
    return found;
}

/// The 1-based line of a byte offset.
int lineOf(const QByteArray& bytes, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    return 1 + static_cast<int>(std::count(bytes.constBegin(), bytes.constBegin() + offset, '\n'));
}

/// The text at a fault: from the offset to the end of its line, shortened.
QString textAt(const QByteArray& bytes, qsizetype offset)
{
    constexpr qsizetype kMaxExcerpt = 60;
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    // Start at the tag the fault lies in, when it begins on the same line.
    for (qsizetype back = offset; back > 0 && offset - back < kMaxExcerpt; --back) {
        const char c = bytes[back - 1];
        if (c == '\n' || c == '\r' || c == '>')
            break;
        if (c == '<') {
            offset = back - 1;
            break;
        }
    }
    qsizetype end = offset;
    while (end < bytes.size() && end - offset < kMaxExcerpt && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    return platform::ShownOnOneLine(QString::fromUtf8(bytes.constData() + offset, end - offset));
}

}  // namespace

std::optional<WideXmlText> DecodeWideXml(QByteArrayView bytes)
{
    const auto startsWith = [&](QByteArrayView mark) { return bytes.startsWith(mark); };
    WideXmlText wide;
    if (startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        wide = {{4, true}, 4, {}};
    else if (startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        wide = {{4, false}, 4, {}};
    else if (startsWith(QByteArrayView("\0\0\0<", 4)))
        wide = {{4, true}, 0, {}};
    else if (startsWith(QByteArrayView("<\0\0\0", 4)))
        wide = {{4, false}, 0, {}};
    else if (startsWith("\xFE\xFF"))
        wide = {{2, true}, 2, {}};
    else if (startsWith("\xFF\xFE"))
        wide = {{2, false}, 2, {}};
    else if (startsWith(QByteArrayView("\0<", 2)))
        wide = {{2, true}, 0, {}};
    else if (startsWith(QByteArrayView("<\0", 2)))
        wide = {{2, false}, 0, {}};
    else
        return std::nullopt;
    wide.decoded = DecodeWide(bytes.sliced(wide.byteOrderMark), wide.encoding);
    return wide;
}

QByteArray XmlAsUtf8(const QByteArray& bytes)
{
    if (const std::optional<WideXmlText> wide = DecodeWideXml(bytes)) {
        QByteArray utf8 = wide->decoded.text.toUtf8();
        if (!wide->decoded.exact()) {
            const qsizetype offset =
                QStringView(wide->decoded.text).first(wide->decoded.faultAt).toUtf8().size();
            throw ParseException(utf8, XmlFault {wide->decoded.fault, offset});
        }
        return utf8;
    }
    if (bytes.startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>");
        const QByteArray declaration = bytes.left(end < 0 ? 0 : end);
        static const QRegularExpression latin1(
            QStringLiteral("encoding\\s*=\\s*[\"'](latin1|iso-8859-1)[\"']"),
            QRegularExpression::CaseInsensitiveOption);
        if (latin1.match(QString::fromLatin1(declaration)).hasMatch())
            return QString::fromLatin1(bytes).toUtf8();
    }
    return bytes;
}

std::optional<XmlFault> ParseWellFormedXml(pugi::xml_document& doc, const char* data, std::size_t size,
                                           unsigned int options)
{
    // pugixml takes a NUL for the end of the document; the rest would go unseen.
    const Landmarks landmarks = findLandmarks(data, size);
    if (landmarks.firstNul)
        return XmlFault {QStringLiteral("NUL character (XML does not allow it anywhere)"),
                         landmarks.firstNul - data};
    // As a fragment, pugixml keeps text beside the root element as nodes
    // (else it drops it unseen); the declarations become nodes so that their
    // places and the XML declaration's form can be checked.
    options |= pugi::parse_fragment | pugi::parse_declaration | pugi::parse_doctype;
    const pugi::xml_parse_result parsed = doc.load_buffer(data, size, options, pugi::encoding_utf8);
    if (!parsed)
        return XmlFault {QString::fromUtf8(parsed.description()), parsed.offset};
    if (std::optional<XmlFault> fault = findDocumentLevelFault(doc, data, size))
        return fault;
    if (std::optional<XmlFault> fault = findDeclarationFault(doc, data, size))
        return fault;
    // Every attribute has its '=', so a document whose last '=' stands before
    // the root holds no attribute in its elements: a note file's only '='
    // stand in the XML declaration. Without attributes and without a faulty
    // reference, there is nothing left to walk for.
    const bool references = mayHoldFaultyReference(landmarks.firstAmpersand, data + size);
    if (!references && (!landmarks.lastEquals ||
                        landmarks.lastEquals < data + doc.document_element().offset_debug()))
        return std::nullopt;
    ElementChecks checks(data, size, references);
    doc.traverse(checks);
    return checks.fault();
}

platform::XmlException ParseException(const QByteArray& utf8, const XmlFault& fault)
{
    return platform::XmlException(fault.description, lineOf(utf8, fault.offset), textAt(utf8, fault.offset));
}

QByteArray ParseXmlDocument(pugi::xml_document& doc, const QByteArray& bytes, unsigned int options)
{
    QByteArray utf8 = XmlAsUtf8(bytes);
    if (const std::optional<XmlFault> fault =
            ParseWellFormedXml(doc, utf8.constData(), static_cast<std::size_t>(utf8.size()), options))
        throw ParseException(utf8, *fault);
    return utf8;
}

}  // namespace model
