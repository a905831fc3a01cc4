/*
 * Turns the version document's bytes into a VersionDocument with pugixml and prepares its parts
 * for the newer-version alert: ReadVersionDocument does the reading, ChangesForDisplay shapes the
 * change list into bounded plain text, and DownloadAddress admits a download address only when it
 * is absolute https.
 */
#include "settings/VersionDocument.h"

#include "platform/Failures.h"
#include "platform/text/Text.h"

#include <pugixml.hpp>

#include <algorithm>

namespace settings {

namespace {

int lineOf(const QByteArray& bytes, std::ptrdiff_t offset)
{
    const qsizetype end = std::clamp<qsizetype>(offset, 0, bytes.size());
    return int(std::count(bytes.constBegin(), bytes.constBegin() + end, '\n')) + 1;
}

}  // namespace

VersionDocument ReadVersionDocument(const QByteArray& content)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(content.constData(), size_t(content.size()),
                                                          pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // The parser's offset becomes a line number so the failure can point at where the XML
        // broke.
        throw platform::XmlException(QString::fromUtf8(parsed.description()), lineOf(content, parsed.offset),
                                     QString());
    }
    VersionDocument document;
    QString versionText;
    for (const pugi::xml_node element : doc.document_element().children()) {
        if (element.type() != pugi::node_element)
            continue;
        const pugi::xml_node first = element.first_child();
        if (!first)
            continue;  // no value: an earlier one stays
        const QString name = QString::fromUtf8(element.name());
        const QString value = QString::fromUtf8(first.value());
        if (platform::SameText(name, u"version"))
            versionText = value;
        else if (platform::SameText(name, u"macosxurl"))
            document.macosxurl = value;
        else if (platform::SameText(name, u"macosppcurl"))
            document.macosppcurl = value;
        else if (platform::SameText(name, u"macos9url"))
            document.macos9url = value;
        else if (platform::SameText(name, u"windowsurl"))
            document.windowsurl = value;
        else if (platform::SameText(name, u"changes"))
            document.changes = value;
    }
    // Converted only after the loop, so the last "version" element that has a value decides.
    document.version = platform::ValInt32(versionText);
    return document;
}

QString ChangesForDisplay(const QString& changes)
{
    QString text = platform::ReplaceLineEndings(changes);
    text.replace(u'*', QChar(0x2022));
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control && c != u'\n' && c != u'\t'; });
    bool cut = false;
    qsizetype lines = 0;
    // Counting stops at the 30th newline and cuts just before it, keeping 30 lines; a 40-line list
    // keeps its first 30.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && ++lines == kMaxChangesLines) {
            text.truncate(i);
            cut = true;
            break;
        }
    }
    if (text.size() > kMaxChangesLength) {
        qsizetype end = kMaxChangesLength;
        // Cutting before a lone high surrogate keeps the text valid UTF-16, at the cost of one
        // character.
        if (text.at(end - 1).isHighSurrogate())
            --end;  // never split a character in two
        text.truncate(end);
        cut = true;
    }
    // One ellipsis marks either cut, so the result can be one character longer than
    // kMaxChangesLength.
    if (cut)
        text += QChar(0x2026);
    return text;
}

QUrl DownloadAddress(const QString& text)
{
    const QUrl address(text.trimmed(), QUrl::StrictMode);
    // Any failed check yields an empty QUrl, which callers can test with isEmpty.
    if (!address.isValid() || address.isRelative() || address.scheme() != QLatin1String("https") ||
        address.host().isEmpty() || !address.userInfo().isEmpty())
        return {};
    return address;
}

}  // namespace settings
