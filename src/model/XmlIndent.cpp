/*
 * Inserts text nodes made of a line ending and tabs around pugixml nodes, so that hand-built XML
 * comes out tab-indented.
 */
#include "model/XmlIndent.h"

#include "platform/Text.h"

#include <QString>

namespace XMLDictionary {

void IndentNode(pugi::xml_node node, int level, bool closing)
{
    // A negative level gives no tabs.
    const QByteArray text = (qp::kLineEnding + QString(qMax(level, 0), u'\t')).toUtf8();
    pugi::xml_node parent = node.parent();
    if (parent)
        parent.insert_child_before(pugi::node_pcdata, node).set_value(text.constData());
    if (closing && (node.type() == pugi::node_element || node.type() == pugi::node_document))
        node.append_child(pugi::node_pcdata).set_value(text.constData());
}

} // namespace XMLDictionary
