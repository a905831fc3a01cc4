// The readers' parse (pugixml with the program's checks of well-formedness,
// model::ParseXmlDocument) against a conforming XML parser, expat: every
// document expat takes as well-formed, the readers take too, with the same
// root element. Built only where expat's development files are installed
// (the fuzz set-up installs them).
//
// Documents in UTF-16 and UTF-32 are compared as well. Expat reads UTF-16
// itself: a document in UTF-16 that the readers cannot decode exactly (a
// lone surrogate, half a code unit at the end) expat refuses too. Expat does
// not read UTF-32: a document in UTF-32 is handed to it in UTF-16. And every
// document given in UTF-8 is also written in UTF-16 and UTF-32, each byte
// order, with and without a byte order mark: the readers must see the same
// UTF-8 in each, so they take or refuse them all alike.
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

#include <QStringDecoder>
#include <QStringEncoder>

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

ExpatResult parseWithExpat(const char* data, std::size_t size)
{
    ExpatResult result;
    ExpatState state {&result};
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetEntityDeclHandler(parser, entityDeclaration);
    XML_SetSkippedEntityHandler(parser, skippedEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    result.wellFormed = XML_Parse(parser, data, int(size), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return result;
}

/// Checks that the readers take a document that expat takes, with the same
/// root element, with both sets of options: notes and lists drop white
/// space, the XML dictionary keeps it.
void compareWithExpat(const ExpatResult& expat, const QByteArray& bytes)
{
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
}

/// Whether a document in UTF-16 holds a first half of a surrogate pair with
/// a code unit after it that is no second half. Expat takes the two for one
/// character without looking at the second: it may take such a document,
/// which the readers refuse. Left out of the comparison, on purpose.
bool holdsHalfPairExpatTakes(const QByteArray& bytes, const model::WideXmlText& wide)
{
    const int unit = wide.encoding.unitBytes;
    for (qsizetype at = wide.byteOrderMark; at + 2 * unit <= bytes.size(); at += unit) {
        if (QChar::isHighSurrogate(wide.encoding.unitAt(bytes.constData() + at)) &&
            !QChar::isLowSurrogate(wide.encoding.unitAt(bytes.constData() + at + unit)))
            return true;
    }
    return false;
}

/// The text in UTF-16 or UTF-32, with or without its byte order mark.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, bool byteOrderMark)
{
    QStringEncoder encode(encoding,
                          byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encode(text);
}

/// A document given in UTF-8 (valid, without a declared Latin-1), written
/// in each wide encoding: the readers see the same UTF-8 in every one.
void compareWideForms(const QByteArray& bytes)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decode(bytes);  // a UTF-8 byte order mark dropped
    if (decode.hasError() || model::XmlAsUtf8(bytes) != bytes)
        return;
    const QByteArray utf8 = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE,
                                QStringConverter::Utf32LE, QStringConverter::Utf32BE}) {
        for (const bool byteOrderMark : {true, false}) {
            // Without a mark the encoding is told by the first '<'. A NUL
            // character at the start makes UTF-16LE look like UTF-32LE (no
            // document may hold one: both are refused, for other reasons).
            if (!byteOrderMark && !text.startsWith(u'<'))
                continue;
            if (encoding == QStringConverter::Utf16LE && text.indexOf(QChar(0)) == (byteOrderMark ? 0 : 1))
                continue;
            const QByteArray wide = encoded(text, encoding, byteOrderMark);
            QByteArray read;
            try {
                read = model::XmlAsUtf8(wide);
            } catch (const platform::XmlException& failure) {
                FUZZ_CHECK(false,
                           QStringLiteral("a whole text in a wide encoding is refused: ") +
                               failure.message());
            }
            FUZZ_CHECK(read == utf8, QStringLiteral("the text changed in a wide encoding"));
        }
    }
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
    const ExpatResult expat = parseWithExpat(bytes.constData(), size_t(bytes.size()));
    const std::optional<model::WideXmlText> wide = model::DecodeWideXml(bytes);
    const bool utf16 = wide && wide->encoding.unitBytes == 2;
    const bool laxExpat = utf16 && !wide->decoded.exact() && holdsHalfPairExpatTakes(bytes, *wide);
    if (!laxExpat)
        compareWithExpat(expat, bytes);

    if (!wide) {
        compareWideForms(bytes);
    } else if (utf16) {
        // Expat read the same UTF-16: what the readers cannot decode, it refuses too.
        if (!wide->decoded.exact() && !laxExpat)
            FUZZ_CHECK(!expat.wellFormed,
                       QStringLiteral("expat takes what the readers cannot decode: ") + wide->decoded.fault);
    } else if (wide->decoded.exact()) {
        // UTF-32, which expat reads in UTF-16.
        const QByteArray utf16 = encoded(wide->decoded.text, QStringConverter::Utf16LE, true);
        compareWithExpat(parseWithExpat(utf16.constData(), size_t(utf16.size())), bytes);
    }
    return 0;
}
