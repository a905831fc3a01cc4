#pragma once
// Parsing a document with pugixml and refusing what a conforming XML parser
// refuses. pugixml builds the tree and finds most faults; it lets a few pass
// that change what a document means: a NUL character (pugixml stops reading
// there), content beside the root element (a second root, text before or
// after it), an XML declaration of the wrong form, an attribute named twice
// in one start tag (the reader would see only one of the values) and
// references to entities it does not know (`&bogus;` stays in the text as it
// stands). These are checked here, on the parsed tree: each check starts at a
// node of the tree (pugixml keeps every attribute and where each node begins),
// so markup that only looks like a tag can never lead it astray.

#include "model/TextDecoding.h"
#include "platform/Failures.h"

#include <QByteArray>
#include <QByteArrayView>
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

/// A document in UTF-16 or UTF-32: how it is written, and its characters.
struct WideXmlText {
    WideEncoding encoding;
    qsizetype byteOrderMark = 0;  ///< the bytes of its byte order mark; 0 without one
    WideDecoding decoded;         ///< the characters after the byte order mark
};

/// Tells whether a document is written in UTF-16 or UTF-32, as a conforming
/// parser tells it, and decodes it exactly (DecodeWide): by its byte order mark
/// (00 00 FE FF, FF FE 00 00, FE FF, FF FE; the mark is no part of the text),
/// else by the way its first character, '<', is written (00 00 00 3C,
/// 3C 00 00 00, 00 3C, 3C 00). Nothing for a document in another encoding
/// (UTF-8 and the single-byte ones). Every reader of XML and the repair of
/// note files tell the encoding through this one function.
std::optional<WideXmlText> DecodeWideXml(QByteArrayView bytes);

/// The bytes of a document in UTF-8, the form the readers parse. The program
/// writes UTF-8; a document in UTF-16 or UTF-32 (DecodeWideXml) or one that
/// declares Latin-1 is converted, as a conforming parser reads it. Other bytes
/// are returned as they are (no copy). Throws platform::XmlException
/// (ParseException) for a document in UTF-16 or UTF-32 that is not decoded
/// exactly: a conforming parser refuses it as not well-formed, and reading it
/// anyway would put a "?" in place of what cannot be read.
QByteArray XmlAsUtf8(const QByteArray& bytes);

/// Parses UTF-8 bytes into `doc` with the given pugixml options and checks
/// what pugixml lets pass. Nothing when the document is well-formed; else the
/// first fault found, and `doc` is not to be read.
///
/// No NUL character anywhere. The document level may hold, besides the one
/// root element, only white space, comments, processing instructions, an XML
/// declaration at the very start and one document type declaration before
/// the root. The XML declaration is "xml" with a version (name characters,
/// as conforming parsers take it), then optionally an encoding and a standalone ("yes" or "no"),
/// in that order, without references. No start tag names an attribute twice (names
/// compared as written, prefix included, as a parser that knows no namespaces
/// compares them), and its attributes stand apart by white space. Every "&"
/// in text and attribute values starts a reference to one of the five
/// predefined entities or a character reference to a character; an internal
/// DTD subset is not expanded, so the entities it declares count as undefined
/// and a document that uses them is refused (it cannot be read as it means).
/// Character references to control characters are accepted: the program's own
/// writers put out a control character of a text that way.
std::optional<XmlFault> ParseWellFormedXml(pugi::xml_document& doc, const char* data, std::size_t size,
                                           unsigned int options);

/// The failure of a parse of these (UTF-8) bytes that was refused: the
/// reason, the line of the fault and the text there (control characters
/// shown as their codes, see platform::ShownOnOneLine).
platform::XmlException ParseException(const QByteArray& utf8, const XmlFault& fault);

/// Parses the bytes of a document in any encoding XmlAsUtf8 reads into `doc`
/// (ParseWellFormedXml) and returns them as parsed, in UTF-8 (the bytes the
/// offsets of the tree's nodes count in). Throws platform::XmlException
/// (ParseException) when the document is not well-formed.
QByteArray ParseXmlDocument(pugi::xml_document& doc, const QByteArray& bytes, unsigned int options);

}  // namespace model
