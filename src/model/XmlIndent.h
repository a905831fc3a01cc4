#pragma once
// Tab indentation of hand-built XML documents. The XML dictionary writer and
// the writers of the other tab-indented files share it.

#include <pugixml.hpp>

namespace XMLDictionary {

/// Puts a text node of one line ending and `level` tabs before `node` (which
/// must already have a parent). With `closing`, the same text is also appended
/// as the node's last child, so its end tag starts on a line of its own at the
/// node's indentation.
void IndentNode(pugi::xml_node node, int level, bool closing);

} // namespace XMLDictionary
