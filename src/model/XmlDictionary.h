#pragma once
// The XML dictionary: writes a dictionary of typed values as an XML document
// and reads such a document back. Two document forms exist: the program's own
// "xmldict" form (version 1.1), which it writes, and the property-list form
// (version 1.0), which it can write and always reads. The module keeps no
// state and knows no vocabulary of its own.

#include "model/XmlDictionaryValue.h"

#include "platform/files/FolderItem.h"

#include <pugixml.hpp>

#include <QString>

#include <memory>
#include <optional>

namespace XMLDictionary {

/// The system identifier of the xmldict DTD named in the DOCTYPE line.
inline constexpr const char* kXmlDictSystemId = "https://quillpads.example/dtd/XMLDictionary-1.1.dtd";
inline constexpr const char* kXmlDictPublicId = "-//Corvantis//DTD XMLDICT 1.1//EN";
inline constexpr const char* kPlistSystemId = "http://www.apple.com/DTDs/PropertyList-1.0.dtd";
inline constexpr const char* kPlistPublicId = "-//Apple Computer//DTD PLIST 1.0//EN";

// --- Indentation ------------------------------------------------------------

/// The deepest level whose indentation grows, here and in note files: deeper
/// lines keep the indentation of this level, so a deeply nested document is
/// written in linear size.
inline constexpr int kMaxIndentLevel = 20;

/// Puts a text node of one line ending and `level` tabs (at most
/// kMaxIndentLevel) before `node` (which must already have a parent). With
/// `closing`, the same text is also appended as the node's last child, so its
/// end tag starts on a line of its own at the node's indentation.
void IndentNode(pugi::xml_node node, int level, bool closing);

// --- Writing ----------------------------------------------------------------

/// Builds a new document holding the dictionary, in the property-list form
/// when `plist` is set, else in the xmldict form.
std::unique_ptr<pugi::xml_document> ExportXML(const Dictionary& dictionary, bool plist);

/// The text of that document: the XML declaration, the DOCTYPE line of the
/// form, then the document.
QString ExportXMLString(const Dictionary& dictionary, bool plist);

/// Writes the text of ExportXMLString to a file, atomically (the old file stays
/// as it was when the write fails). True when written; otherwise false, with
/// the reason in `error` when given.
bool SaveXML(const Dictionary& dictionary, const platform::FolderItem& file, bool plist,
             QString* error = nullptr);

/// Writes the entries of a storage (a value holding a Dictionary or a
/// Collection) into `node`, indented at level 1. A container met a second time
/// anywhere in the walk (also a container that holds itself) comes out as an
/// empty element of its kind.
void ParseStorage(const Value& storage, pugi::xml_node node, bool plist);

// --- Storage operations shared by writer and reader -----------------------------

/// Entries of a Dictionary, items of a Collection, 0 for anything else.
int StorageCount(const Value& storage);
/// The key at index i (from 0) of a Dictionary; nil otherwise.
Value StorageKey(const Value& storage, int index);
/// The value at index i (from 0) of a Dictionary, item i + 1 of a Collection; nil otherwise.
Value StorageValue(const Value& storage, int index);
/// The value under a key of a Dictionary (nil when absent); nil otherwise.
Value StorageByKey(const Value& storage, const Value& key);
/// Stores under a key in a Dictionary (nothing when the key is nil), appends to
/// a Collection (the key is ignored), does nothing for anything else.
void StoreValue(const Value& key, const Value& value, const Value& storage);

// --- Reading ----------------------------------------------------------------

/// Reads an XML dictionary text into a dictionary, merging into what it holds.
/// Only the two forms' own roots are read, "xmldict" and "plist" (letters in
/// any case). False when the text is not well-formed, or the document is
/// refused (another root, a newer version, a property list without a
/// "dict"); the dictionary is then unchanged.
bool LoadXML(Dictionary& dictionary, const QString& text);
/// The same from a parsed document (parse it with kParseOptions).
bool LoadXML(Dictionary& dictionary, const pugi::xml_document& document);
/// The same from raw bytes of a document (UTF-8, or any encoding
/// model::XmlAsUtf8 reads).
bool LoadXMLBytes(Dictionary& dictionary, const QByteArray& bytes);

/// The parse options documents must be read with: whitespace-only text is
/// kept (the indentation of "string" and "data" content is part of it),
/// line breaks keep their form, comments are kept as nodes.
inline constexpr unsigned int kParseOptions = pugi::parse_cdata | pugi::parse_escapes |
    pugi::parse_wconv_attribute | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

/// Reads the child elements of `node` into a storage (a value holding a
/// Dictionary or a Collection), pairing each "key" with the value element after
/// it. Nested "dict" and "array" elements are read without recursion.
void ParseXML(pugi::xml_node node, const Value& storage);

/// The content of an element as text: its text children as they are, other
/// children (elements, CDATA sections, comments) as their markup.
QString NodeContents(pugi::xml_node node);

}  // namespace XMLDictionary
