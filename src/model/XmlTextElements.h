#pragma once
// Elements that hold one text value (a true-or-false word or a text),
// indented with tabs. The note-file list writes and reads its entries with them.

#include <QString>

#include <pugixml.hpp>

namespace XMLmodule {

/// Appends to `parent` an element `name` holding "True" or "False", then
/// indents it by `level` tabs (and before its end tag when `closing`).
void Boolean_ToXML(bool value, pugi::xml_node& parent, pugi::xml_document& doc, const QString& name,
                   qint32 level, bool closing);
/// Appends to `parent` an element `name` holding the text (an empty text
/// gives an element without text), then indents it like Boolean_ToXML.
void String_ToXML(const QString& value, pugi::xml_node& parent, pugi::xml_document& doc, const QString& name,
                  qint32 level, bool closing);

/// True when the element's first child holds "True" (any letter case); false
/// for any other text and for an element without children.
bool Boolean_FromXML(pugi::xml_node element);
/// The text of the element's first child with its line endings made the
/// platform's; empty for an element without children.
QString String_FromXML(pugi::xml_node element);

}  // namespace XMLmodule
