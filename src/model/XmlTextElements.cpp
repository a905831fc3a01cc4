/*
 * Writes and reads elements that hold a single word or text. The writers append a named element to
 * the parent and give it one text child, and only then indent it through IndentNode, so any
 * closing indentation follows the value. The doc argument is not used. The readers look only at
 * the first child.
 */
#include "model/XmlTextElements.h"

#include "model/NoteXmlText.h"
#include "model/XmlDictionary.h"
#include "platform/Failures.h"
#include "platform/text/Text.h"

namespace XMLmodule {

namespace {

pugi::xml_node appendElement(pugi::xml_node parent, const QString& name)
{
    pugi::xml_node element = parent.append_child(name.toUtf8().constData());
    // pugixml returns a null node when no child can be appended, and that becomes a
    // NilObjectException.
    if (!element)
        throw platform::NilObjectException(QStringLiteral("XMLmodule: no element could be appended"));
    return element;
}

}  // namespace

void Boolean_ToXML(bool value, pugi::xml_node& parent, pugi::xml_document& doc, const QString& name,
                   qint32 level, bool closing)
{
    Q_UNUSED(doc);
    pugi::xml_node element = appendElement(parent, name);
    element.append_child(pugi::node_pcdata).set_value(model::BooleanWord(value));
    XMLDictionary::IndentNode(element, level, closing);
}

void String_ToXML(const QString& value, pugi::xml_node& parent, pugi::xml_document& doc, const QString& name,
                  qint32 level, bool closing)
{
    Q_UNUSED(doc);
    pugi::xml_node element = appendElement(parent, name);
    model::TextSetter().set(element.append_child(pugi::node_pcdata), value);
    XMLDictionary::IndentNode(element, level, closing);
}

bool Boolean_FromXML(pugi::xml_node element)
{
    const pugi::xml_node first = element.first_child();
    // An element without children reads as false rather than failing.
    return first && model::IsTrueWord(first.value());
}

QString String_FromXML(pugi::xml_node element)
{
    const pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    return platform::ReplaceLineEndings(model::ToQString(first.value()));
}

}  // namespace XMLmodule
