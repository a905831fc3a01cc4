#pragma once
// Parsing a document with pugixml and refusing what a conforming XML parser
// refuses. pugixml builds the tree and finds most faults; it lets a few pass
// that change what a document means: content beside the root element (a
// second root, text before or after it), an attribute named twice in one
// start tag (the reader would see only one of the values) and references to
// entities it does not know (`&bogus;` stays in the text as it stands). These
// are checked here, the attributes and references on the raw bytes.

#include <QString>

#include <pugixml.hpp>

#include <cstddef>
#include <optional>

namespace model {

/// Why and where a document is not well-formed.
struct XmlFault {
    QString description;        ///< in the manner of pugixml's own descriptions
    std::ptrdiff_t offset = 0;  ///< byte offset in the parsed bytes
};

/// Parses UTF-8 bytes into `doc` with the given pugixml options and checks
/// what pugixml lets pass. Nothing when the document is well-formed; else the
/// first fault found, and `doc` is not to be read.
///
/// The document level may hold, besides the one root element, only white
/// space, comments, processing instructions, an XML declaration at the very
/// start and one document type declaration before the root. No start tag
/// names an attribute twice (names compared as written, prefix included, as
/// a parser that knows no namespaces compares them). Every "&" in text
/// and attribute values starts a reference to one of the five predefined
/// entities or a character reference to a character; an internal DTD subset
/// is not expanded, so the entities it declares count as undefined. Character
/// references to control characters are accepted: the program's own writers
/// put out a control character of a text that way.
std::optional<XmlFault> ParseWellFormedXml(pugi::xml_document& doc, const char* data, std::size_t size,
                                           unsigned int options);

/// The check of attribute names alone, on the raw bytes of a document that
/// pugixml parsed without fault; the fault lies at the second name.
std::optional<XmlFault> FindDuplicateAttribute(const char* data, std::size_t size);

/// The check of references alone, on the raw bytes of a document that
/// pugixml parsed without fault.
std::optional<XmlFault> FindReferenceFault(const char* data, std::size_t size);

}  // namespace model
