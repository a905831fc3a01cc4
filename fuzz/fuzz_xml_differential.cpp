// The readers' parse (pugixml with the program's checks of well-formedness,
// model::ParseXmlDocument) against a conforming XML parser, expat: every
// document expat takes as well-formed, the readers take too, with the same
// root element. Built only where expat's development files are installed
// (the fuzz set-up installs them).
//
// Left out of the comparison, on purpose: documents that use an entity other
// than the five predefined ones. A conforming parser takes them when the
// entity is declared in the document type, or when it may be declared in an
// external subset that a parser need not read; the readers do not expand a
// document type, so they cannot read such a document as it means, and they
// refuse it. The other way round expat is the stricter parser (pugixml passes
// names and a document type it does not check, and the readers let
// references to control characters through); those documents are counted,
// not compared.

#include "FuzzSupport.h"

#include "model/WellFormedXml.h"
#include "model/XmlDictionary.h"

#include <expat.h>

#include <cstring>
#include <string>

namespace {

/// What expat made of a document.
struct ExpatResult {
    bool wellFormed = false;
    std::string root;             ///< the root element's name as written
    bool usesOtherEntity = false; ///< an entity beyond the predefined five was used or declared
};

struct ExpatState {
    ExpatResult* result;
    int depth = 0;
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char**)
{
    auto* state = static_cast<ExpatState*>(data);
    if (state->depth++ == 0)
        state->result->root = name;
}

void XMLCALL endElement(void* data, const XML_Char*)
{
    --static_cast<ExpatState*>(data)->depth;
}

void XMLCALL entityDeclaration(void* data, const XML_Char*, int isParameterEntity, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    // A declared general entity may be used, in text or in an attribute
    // value (where expat reports nothing of it).
    if (!isParameterEntity)
        static_cast<ExpatState*>(data)->result->usesOtherEntity = true;
}

void XMLCALL skippedEntity(void* data, const XML_Char*, int)
{
    static_cast<ExpatState*>(data)->result->usesOtherEntity = true;
}

ExpatResult parseWithExpat(const std::uint8_t* data, std::size_t size)
{
    ExpatResult result;
    ExpatState state {&result};
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetEntityDeclHandler(parser, entityDeclaration);
    XML_SetSkippedEntityHandler(parser, skippedEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    result.wellFormed = XML_Parse(parser, reinterpret_cast<const char*>(data), int(size), XML_TRUE) ==
        XML_STATUS_OK;
    XML_ParserFree(parser);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const ExpatResult expat = parseWithExpat(data, size);

    // The readers' two sets of options: notes and lists drop white space,
    // the XML dictionary keeps it.
    for (const unsigned int options : {unsigned(pugi::parse_default), XMLDictionary::kParseOptions}) {
        pugi::xml_document doc;
        QString fault;
        try {
            model::ParseXmlDocument(doc, bytes, options);
        } catch (const platform::XmlException& failure) {
            fault = failure.message() + QStringLiteral(", line ") + QString::number(failure.line()) +
                QStringLiteral(": ") + failure.node();
        }
        if (!expat.wellFormed || expat.usesOtherEntity)
            continue;
        FUZZ_CHECK(fault.isEmpty(), QStringLiteral("a well-formed document is refused: ") + fault);
        FUZZ_CHECK(doc.document_element().name() == expat.root,
                   QStringLiteral("the root is %1, not %2")
                       .arg(QString::fromUtf8(doc.document_element().name()), QString::fromStdString(expat.root)));
    }
    return 0;
}
