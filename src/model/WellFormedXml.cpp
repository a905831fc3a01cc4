#include "model/WellFormedXml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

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

const char* find(const char* from, const char* end, std::string_view text)
{
    if (from >= end)
        return end;
    const void* found = memmem(from, std::size_t(end - from), text.data(), text.size());
    return found ? static_cast<const char*>(found) : end;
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

/// Walks the markup of a document forward, for the rare '&' that starts no
/// good reference: such an '&' is a fault only outside comments, CDATA
/// sections, processing instructions and the document type declaration,
/// where it stands for itself. The walk resumes where it stopped, so asking
/// about a run of places in order costs one pass in all. On its way it reads
/// the attribute names of every start tag it passes and keeps the first
/// attribute named a second time in its tag.
class MarkupWalk {
public:
    MarkupWalk(const char* begin, const char* end) : m_pos(begin), m_end(end) { }

    /// The name of the first attribute the walk met a second time in one
    /// start tag, or nullptr.
    const char* duplicateAttribute() const { return m_duplicate; }

    /// True when `at` (at or after every place asked about before) lies in
    /// markup whose text is taken literally.
    bool isLiteralAt(const char* at)
    {
        for (;;) {
            if (m_markupEnd) {
                if (at < m_markupEnd)
                    return m_literal;  // inside the markup met last
                m_pos = m_markupEnd;
                m_markupEnd = nullptr;
            }
            const void* found = std::memchr(m_pos, '<', std::size_t(at - m_pos));
            if (!found) {
                m_pos = at;  // in text between markup
                return false;
            }
            m_markupEnd = endOfMarkup(static_cast<const char*>(found), m_literal);
        }
    }

private:
    /// The end of the markup that starts at `start` (a '<'), and whether its
    /// text stands for itself. Of a tag without attributes only the part up to
    /// its name is passed: what is left of it holds no quotes that could hide
    /// a '<', so the walk goes on from there.
    const char* endOfMarkup(const char* start, bool& literal)
    {
        const std::string_view rest(start, std::size_t(m_end - start));
        literal = false;
        if (rest.size() > 1 && isNameStart(rest[1]))
            return endOfStartTag(start + 1);
        if (rest.starts_with("</"))
            return start + 2;
        literal = true;
        if (rest.starts_with("<!--"))
            return std::min(m_end, find(start + 4, m_end, "-->") + 3);
        if (rest.starts_with("<![CDATA["))
            return std::min(m_end, find(start + 9, m_end, "]]>") + 3);
        if (rest.starts_with("<?"))
            return std::min(m_end, find(start + 2, m_end, "?>") + 2);
        if (rest.starts_with("<!"))
            return endOfDoctype(start + 2);
        literal = false;
        return endOfTag(start + 1);
    }

    /// A start tag (from its name on), its attributes read one by one. The
    /// parser took the tag, so its syntax holds; where it surprises anyway the
    /// rest of the tag is passed over as endOfTag does.
    const char* endOfStartTag(const char* p)
    {
        p = skipName(p, m_end);
        if (p < m_end && (*p == '>' || *p == '/'))
            return p + 1;  // no attributes, the usual case
        AttributeNames names;
        for (;;) {
            p = skipSpace(p, m_end);
            if (p == m_end || !isNameStart(*p))
                return endOfTag(p);
            const char* const name = p;
            p = skipName(p, m_end);
            if (!names.add(std::string_view(name, std::size_t(p - name))) && !m_duplicate)
                m_duplicate = name;
            p = skipSpace(p, m_end);
            if (p == m_end || *p != '=')
                return endOfTag(p);
            p = skipSpace(p + 1, m_end);
            if (p == m_end || (*p != '"' && *p != '\''))
                return endOfTag(p);
            const void* close = std::memchr(p + 1, *p, std::size_t(m_end - p - 1));
            if (!close)
                return m_end;
            p = static_cast<const char*>(close) + 1;
        }
    }

    /// A start or end tag ends at the first '>' outside quoted attribute values.
    const char* endOfTag(const char* p) const
    {
        char quote = 0;
        for (; p < m_end; ++p) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '>') {
                return p + 1;
            }
        }
        return m_end;
    }

    /// A document type declaration ends at the first '>' outside quotes and
    /// outside its internal subset ("[...]"), whose comments and processing
    /// instructions are passed over whole.
    const char* endOfDoctype(const char* p) const
    {
        char quote = 0;
        int brackets = 0;
        for (; p < m_end; ++p) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
                continue;
            }
            const std::string_view rest(p, std::size_t(m_end - p));
            if (rest.starts_with("<!--")) {
                p = find(p + 4, m_end, "-->") + 2;
            } else if (rest.starts_with("<?")) {
                p = find(p + 2, m_end, "?>") + 1;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '[') {
                ++brackets;
            } else if (*p == ']') {
                brackets = std::max(0, brackets - 1);
            } else if (*p == '>' && brackets == 0) {
                return p + 1;
            }
        }
        return m_end;
    }

    const char* m_pos;
    const char* const m_end;
    const char* m_markupEnd = nullptr;  ///< the end of the markup met last, until passed
    bool m_literal = false;             ///< whether that markup's text stands for itself
    const char* m_duplicate = nullptr;  ///< the first attribute named twice in its tag
};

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

}  // namespace

std::optional<XmlFault> FindDuplicateAttribute(const char* data, std::size_t size)
{
    // Every attribute has its '=', so no start tag after the last '=' holds
    // one: the markup is walked only up to there. Note files hold no
    // attributes, and their only '=' stand in the XML declaration.
    const void* lastEquals = memrchr(data, '=', size);
    if (!lastEquals)
        return std::nullopt;
    MarkupWalk walk(data, data + size);
    walk.isLiteralAt(static_cast<const char*>(lastEquals));
    if (const char* const name = walk.duplicateAttribute())
        return XmlFault {QStringLiteral("Duplicate attribute"), name - data};
    return std::nullopt;
}

std::optional<XmlFault> FindReferenceFault(const char* data, std::size_t size)
{
    const char* const end = data + size;
    std::optional<MarkupWalk> walk;
    for (const char* p = data; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '&', std::size_t(end - p)));
        if (!p)
            break;
        const char* const fault = referenceFault(p, end);
        if (!fault)
            continue;
        if (!walk)
            walk.emplace(data, end);
        if (!walk->isLiteralAt(p))
            return XmlFault {QString::fromUtf8(fault), p - data};
    }
    return std::nullopt;
}

std::optional<XmlFault> ParseWellFormedXml(pugi::xml_document& doc, const char* data, std::size_t size,
                                           unsigned int options)
{
    // As a fragment, pugixml keeps text beside the root element as nodes
    // (else it drops it unseen); the declarations become nodes so that their
    // places can be checked.
    options |= pugi::parse_fragment | pugi::parse_declaration | pugi::parse_doctype;
    const pugi::xml_parse_result parsed = doc.load_buffer(data, size, options, pugi::encoding_utf8);
    if (!parsed)
        return XmlFault {QString::fromUtf8(parsed.description()), parsed.offset};
    if (std::optional<XmlFault> fault = findDocumentLevelFault(doc, data, size))
        return fault;
    if (std::optional<XmlFault> fault = FindDuplicateAttribute(data, size))
        return fault;
    return FindReferenceFault(data, size);
}

}  // namespace model
