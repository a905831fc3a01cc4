/*
 * Converts a tree of dictionaries and collections to XML text under an "xmldict" or a "plist"
 * root, and reads such text back into a dictionary. Writing walks the storage with an explicit
 * stack of WriteFrame, appending a "key" element before each keyed value and indenting every
 * element through IndentNode. Reading walks child elements with its own stack, pairing each "key"
 * element with the element after it. StorageView gives the walks and the public storage operations
 * one way to reach a held container or a borrowed top-level dictionary. LoadXML checks the root's
 * name and version before any entry is read.
 */
#include "model/XmlDictionary.h"

#include "model/NoteXmlText.h"
#include "model/WellFormedXml.h"

#include "platform/text/Text.h"


#include <QSet>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace XMLDictionary {

namespace {

// The format pattern that platform::Format receives for every real value written.
constexpr const char* kRealPattern = "-#.0##############";
// The line width passed to platform::EncodeBase64; appendBase64Lines then splits the result at
// each '\n'.
constexpr int kBase64LineWidth = 45;

pugi::xml_node appendText(pugi::xml_node parent, const QString& text)
{
    pugi::xml_node node = parent.append_child(pugi::node_pcdata);
    model::TextSetter().set(node, text);
    return node;
}

pugi::xml_node appendElement(pugi::xml_node parent, const char* name)
{
    return parent.append_child(name);
}

/// Appends one text node per Base64 line, each on a line of its own at `level`.
void appendBase64Lines(pugi::xml_node element, const QByteArray& bytes, int level)
{
    // Each line becomes its own text node preceded by a line ending and `level` tabs; the line
    // ending before the closing tag is added by the caller, which indents with closing set.
    const QByteArray encoded = platform::EncodeBase64(bytes, kBase64LineWidth);
    for (const QByteArray& line : encoded.split('\n')) {
        pugi::xml_node text = appendText(element, QString::fromLatin1(line));
        IndentNode(text, level, false);
    }
}

QString dateText(const QDateTime& date)
{
    return date.toString(Qt::ISODateWithMs);
}

Value dateFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Three forms are tried in turn: ISO with milliseconds (the form dateText writes), then date
    // and time separated by a space, then the date alone.
    QDateTime date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        date = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    // A text that names no date reads as nil: the key is kept, its value lost.
    return date.isValid() ? Value::fromDate(date) : Value();
}

/// The colour of a "color" text: the hexadecimal digits after a leading "#"
/// (the "#" may be missing), as many as are there; black without digits.
Value colorFromText(const QString& text)
{
    // Worked example: "#ff8000" loses its "#", then F, F, 8, 0, 0, 0 accumulate to 0xFF8000; lower
    // case is accepted through toUpper.
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        // The first non-hexadecimal character ends the number, so "#12G4" reads as 0x12.
        if (digit < 0)
            break;
        value = ((value << 4) | quint64(digit)) & 0xFFFFFFFFull;
    }
    // Only the last six digits survive: "#12345678" accumulates 0x12345678 and keeps 0x345678.
    return Value::fromRgb24(quint32(value) & 0xFFFFFFu);
}

/// A storage as the walks see it: a container held by a value, or a
/// dictionary borrowed from the caller (the top level of a document). The
/// storage operations of the module all go through it.
class StorageView {
public:
    // Both pointers are taken from the value; a value holding neither container gives a view with
    // count 0, no identity, and stores that do nothing.
    static StorageView of(const Value& value)
    {
        StorageView view;
        view.m_held = value;
        view.m_dictionary = value.dictionary().get();
        view.m_collection = value.collection().get();
        return view;
    }
    /// A dictionary that is only read.
    static StorageView reading(const Dictionary& dictionary)
    {
        // Only m_readOnly is set, so store() on this view does nothing.
        StorageView view;
        view.m_readOnly = &dictionary;
        return view;
    }
    /// A dictionary that receives values.
    static StorageView writing(Dictionary& dictionary)
    {
        StorageView view;
        view.m_dictionary = &dictionary;
        return view;
    }

    // The writable dictionary wins over the read-only one; at most one of them is set by the
    // factories.
    const Dictionary* dictionary() const { return m_dictionary ? m_dictionary : m_readOnly; }
    const void* identity() const
    {
        // The writer uses this address to recognise a container it has already written.
        return dictionary() ? static_cast<const void*>(dictionary()) : static_cast<const void*>(m_collection);
    }

    int count() const
    {
        if (const Dictionary* d = dictionary())
            return d->count();
        return m_collection ? m_collection->count() : 0;
    }
    Value key(int index) const
    {
        const Dictionary* d = dictionary();
        return d ? d->key(index) : Value();
    }
    Value value(int index) const
    {
        if (const Dictionary* d = dictionary())
            return d->valueAt(index);
        if (m_collection && index >= 0 && index < m_collection->count())
            return m_collection->item(index + 1);
        return {};
    }
    Value byKey(const Value& key) const
    {
        const Dictionary* d = dictionary();
        return d ? d->value(key) : Value();
    }
    void store(const Value& key, const Value& value) const
    {
        if (m_dictionary) {
            // A nil key is dropped by a dictionary, while a collection ignores the key and appends
            // the value.
            if (!key.isNil())
                m_dictionary->setValue(key, value);
        } else if (m_collection) {
            m_collection->add(value);
        }
    }

private:
    Value m_held;  // keeps a held container alive
    Dictionary* m_dictionary = nullptr;
    Collection* m_collection = nullptr;
    const Dictionary* m_readOnly = nullptr;
};

/// One frame of the writer's walk: a storage whose entries go into `node`.
struct WriteFrame {
    // The storage whose entries this frame writes.
    StorageView storage;
    // The element that receives those entries.
    pugi::xml_node node;
    // The tab depth of the entries; the container's own closing tag uses one less.
    int level = 1;
    // The index of the next entry to write.
    int next = 0;
    /// The container's own element (null for the top storage), indented and
    /// closed when its entries are done.
    pugi::xml_node element;
};

/// Appends the element of one scalar value (or of an object that has no
/// container of its own) and indents it.
void writeLeafValue(const Value& value, pugi::xml_node node, int level, bool plist)
{
    pugi::xml_node element;
    bool closing = false;
    // Nil, Int64, Single and objects without a form of their own become "null" in an xmldict,
    // which reads back as nil, but "false" in a plist, which reads back as Boolean false.
    const char* emptyOther = plist ? "false" : "null";
    switch (value.kind()) {
    case ValueKind::Nil: element = appendElement(node, emptyOther); break;
    case ValueKind::Integer:
        element = appendElement(node, "integer");
        appendText(element, platform::Str(qint64(value.toInteger())));
        break;
    case ValueKind::Real:
        element = appendElement(node, "real");
        appendText(element, platform::Format(value.toReal(), QString::fromLatin1(kRealPattern)));
        break;
    case ValueKind::Date:
        element = appendElement(node, "date");
        appendText(element, dateText(value.toDate()));
        break;
    case ValueKind::Text:
        element = appendElement(node, "string");
        appendText(element, value.toText());
        break;
    case ValueKind::Boolean: element = appendElement(node, value.toBoolean() ? "true" : "false"); break;
    case ValueKind::Color:
        // A plist has no colour element here, so a colour reads back from it as Boolean false.
        if (plist) {
            element = appendElement(node, "false");
        } else {
            element = appendElement(node, "color");
            // Read back by colorFromText, which accepts either case of digit.
            appendText(element, QStringLiteral("#") + platform::Hex(qint64(value.toRgb24())));
        }
        break;
    case ValueKind::Object:
        if (value.objectKind() == ObjectKind::MemoryBlock) {
            element = appendElement(node, "data");
            appendBase64Lines(element, value.memoryBlock(), level);
            closing = true;
        } else if (value.objectKind() == ObjectKind::FolderItem && !plist) {
            element = appendElement(node, "file");
            appendBase64Lines(element, value.folderItem().storedReference(), level);
            closing = true;
        } else {
            element = appendElement(node, emptyOther);
        }
        break;
    case ValueKind::Int64:
    case ValueKind::Single: element = appendElement(node, emptyOther); break;
    }
    // Only "data" and "file" close with an indent, because their Base64 lines leave the closing
    // tag on its own line.
    IndentNode(element, level, closing);
}

/// Collects the text of a node tree for NodeContents.
struct StringWriter : pugi::xml_writer {
    std::string result;
    void write(const void* data, size_t size) override
    {
        result.append(static_cast<const char*>(data), size);
    }
};

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

bool nameIs(pugi::xml_node node, const char* name)
{
    return platform::SameText(fromUtf8(node.name()), QString::fromLatin1(name));
}

/// Converts a value element that holds no entries. False when the element has
/// no meaning here (an unknown name, or a "key" meeting a pending key).
bool readLeafValue(pugi::xml_node element, Value& result)
{
    // Lower-casing makes element names case-blind, so "Integer" reads as "integer".
    const QString name = fromUtf8(element.name()).toLower();
    if (name == u"null") {
        result = Value();
    } else if (name == u"integer") {
        result = Value::fromInteger(platform::ValInt32(NodeContents(element)));
    } else if (name == u"real") {
        result = Value::fromReal(platform::Val(NodeContents(element)));
    } else if (name == u"date") {
        result = dateFromText(NodeContents(element));
    } else if (name == u"string") {
        result = Value::fromText(NodeContents(element));
    } else if (name == u"true") {
        result = Value::fromBoolean(true);
    } else if (name == u"false") {
        result = Value::fromBoolean(false);
    } else if (name == u"color") {
        result = colorFromText(NodeContents(element));
    } else if (name == u"data") {
        result = Value::fromMemoryBlock(platform::DecodeBase64(NodeContents(element).toLatin1()));
    } else if (name == u"file") {
        const QByteArray reference = platform::DecodeBase64(NodeContents(element).toLatin1());
        result = Value::fromFolderItem(platform::FolderItem::fromStoredReference(reference));
    } else {
        // Nothing is stored, and readEntries has already consumed the pending key, so the key is
        // lost with the element.
        return false;
    }
    return true;
}

}  // namespace

void IndentNode(pugi::xml_node node, int level, bool closing)
{
    // Built once: entry i is a line ending followed by i tabs, for 0 to kMaxIndentLevel.
    static const auto texts = [] {
        std::array<std::string, kMaxIndentLevel + 1> result;
        for (int i = 0; i <= kMaxIndentLevel; ++i)
            result[size_t(i)] = platform::kLineEnding.toStdString() + std::string(size_t(i), '\t');
        return result;
    }();
    // Levels outside the table are clamped: a negative level gives a bare line ending, a deep one
    // the maximum tabs.
    const std::string& text = texts[size_t(std::clamp(level, 0, kMaxIndentLevel))];
    pugi::xml_node parent = node.parent();
    // The indent goes before the node so it starts its own line; a node without a parent gets
    // none.
    if (parent)
        parent.insert_child_before(pugi::node_pcdata, node).set_value(text.data(), text.size());
    // The same text appended inside the element puts its closing tag on its own line, aligned with
    // the opening tag.
    if (closing && (node.type() == pugi::node_element || node.type() == pugi::node_document))
        node.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

// --- Writing ----------------------------------------------------------------

namespace {

void writeEntries(const StorageView& storage, pugi::xml_node node, bool plist)
{
    // A storage that holds no container writes nothing.
    if (!storage.identity())
        return;
    // Containers already written, by identity; shared by the whole walk.
    QSet<const void*> written;
    // The top storage counts as written, so a nested reference back to it becomes an empty
    // element.
    written.insert(storage.identity());
    std::vector<WriteFrame> stack;
    stack.push_back({storage, node, 1, 0, {}});

    while (!stack.empty()) {
        WriteFrame& frame = stack.back();
        if (frame.next >= frame.storage.count()) {
            if (frame.element)
                IndentNode(frame.element, frame.level - 1, true);
            stack.pop_back();
            continue;
        }
        // The index, level and target are copied before any push_back, because pushing may move
        // the stack and leave `frame` dangling.
        const int index = frame.next++;
        const int level = frame.level;
        const pugi::xml_node target = frame.node;

        const Value key = frame.storage.key(index);
        // Collection entries have nil keys and get no "key" element.
        if (!key.isNil()) {
            pugi::xml_node keyElement = appendElement(target, "key");
            appendText(keyElement, key.toText());
            IndentNode(keyElement, level, false);
        }

        const Value value = frame.storage.value(index);
        const ObjectKind objectKind = value.objectKind();
        if (objectKind == ObjectKind::Dictionary || objectKind == ObjectKind::Collection) {
            pugi::xml_node element =
                appendElement(target, objectKind == ObjectKind::Dictionary ? "dict" : "array");
            // A container met a second time, whether shared or containing itself, is written as an
            // empty element; this also ends the walk on cycles. Reading it back gives a separate
            // empty container.
            if (written.contains(value.objectIdentity())) {
                IndentNode(element, level, true);  // a repeat: an empty element
            } else {
                written.insert(value.objectIdentity());
                stack.push_back(
                    {StorageView::of(value), element, level + 1, 0, element});  // `frame` is stale now
            }
        } else {
            writeLeafValue(value, target, level, plist);
        }
    }
}

}  // namespace

// Writes the entries of a value's container under `node`.
void ParseStorage(const Value& storage, pugi::xml_node node, bool plist)
{
    writeEntries(StorageView::of(storage), node, plist);
}

std::unique_ptr<pugi::xml_document> ExportXML(const Dictionary& dictionary, bool plist)
{
    auto document = std::make_unique<pugi::xml_document>();
    const StorageView storage = StorageView::reading(dictionary);

    pugi::xml_node declaration = document->append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";

    // A plist wraps the entries in a "dict" inside the root; an xmldict puts them straight under
    // its root.
    if (plist) {
        pugi::xml_node root = document->append_child("plist");
        root.append_attribute("version") = "1.0";
        pugi::xml_node dict = root.append_child("dict");
        writeEntries(storage, dict, true);
        // Indenting after the entries puts the root on its own line after the declaration and its
        // closing tag on its own line.
        IndentNode(root, 0, true);
        IndentNode(dict, 0, true);
    } else {
        pugi::xml_node root = document->append_child("xmldict");
        // The versions written are the highest that LoadXML accepts for each root.
        root.append_attribute("version") = "1.1";
        writeEntries(storage, root, false);
        IndentNode(root, 0, true);
    }
    // Ends the document with a line ending after the root.
    appendText(*document, platform::kLineEnding);
    return document;
}

QString ExportXMLString(const Dictionary& dictionary, bool plist)
{
    const std::unique_ptr<pugi::xml_document> document = ExportXML(dictionary, plist);
    StringWriter writer;
    // Raw output adds no layout of its own, so the text nodes added by IndentNode alone shape the
    // lines.
    document->save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    const QString text = QString::fromUtf8(writer.result.data(), qsizetype(writer.result.size()));

    const QString doctype = plist
        ? QStringLiteral("<!DOCTYPE plist PUBLIC \"%1\" \"%2\">")
              .arg(QLatin1String(kPlistPublicId), QLatin1String(kPlistSystemId))
        : QStringLiteral("<!DOCTYPE xmldict PUBLIC \"%1\" \"%2\">")
              .arg(QLatin1String(kXmlDictPublicId), QLatin1String(kXmlDictSystemId));
    // The DOCTYPE line goes after the first line ending: the one before the root.
    const qsizetype lineEnd = text.indexOf(platform::kLineEnding);
    // The first line ending is the one IndentNode placed before the root, so the DOCTYPE lands
    // between declaration and root; without any, it goes at the end.
    const qsizetype split = lineEnd < 0 ? text.size() : lineEnd + platform::kLineEnding.size();
    // The extra line ending keeps the root on a line of its own after the DOCTYPE.
    return text.left(split) + doctype + platform::kLineEnding + text.mid(split);
}

bool SaveXML(const Dictionary& dictionary, const platform::FolderItem& file, bool plist, QString* error)
{
    // writeAllAtomically gives a failure text or nothing; the text reaches `error` only when both
    // a failure and a target exist.
    const std::optional<QString> failure =
        file.writeAllAtomically(ExportXMLString(dictionary, plist).toUtf8());
    if (failure && error)
        *error = *failure;
    return !failure;
}

// --- Storage operations -------------------------------------------------------

int StorageCount(const Value& storage)
{
    // These operations act through a fresh view of the value, so a value holding no container
    // reads as empty and ignores stores.
    return StorageView::of(storage).count();
}

Value StorageKey(const Value& storage, int index)
{
    return StorageView::of(storage).key(index);
}

Value StorageValue(const Value& storage, int index)
{
    return StorageView::of(storage).value(index);
}

Value StorageByKey(const Value& storage, const Value& key)
{
    return StorageView::of(storage).byKey(key);
}

void StoreValue(const Value& key, const Value& value, const Value& storage)
{
    StorageView::of(storage).store(key, value);
}

// --- Reading ----------------------------------------------------------------

QString NodeContents(pugi::xml_node node)
{
    // Text nodes are joined as they are; any other child, such as a nested element, is added as
    // its printed XML, so its markup stays in the result.
    QString result;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata) {
            result += fromUtf8(child.value());
        } else {
            StringWriter writer;
            child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
            result += QString::fromUtf8(writer.result.data(), qsizetype(writer.result.size()));
        }
    }
    return result;
}

namespace {

void readEntries(pugi::xml_node node, const StorageView& storage)
{
    struct ReadFrame {
        // Advanced before the element is handled, so the frame resumes after it once a pushed
        // child frame is popped.
        pugi::xml_node next;  // the next child to read
        StorageView storage;
        // The text of a "key" element not yet paired with a value.
        std::optional<QString> pendingKey;
    };
    std::vector<ReadFrame> stack;
    stack.push_back({node.first_child(), storage, std::nullopt});

    while (!stack.empty()) {
        ReadFrame& frame = stack.back();
        if (!frame.next) {
            stack.pop_back();
            continue;
        }
        const pugi::xml_node element = frame.next;
        frame.next = element.next_sibling();
        if (element.type() != pugi::node_element)
            continue;  // text, comments and instructions leave the pending key alone

        // A second "key" while one is pending is treated as a value: readLeafValue refuses it and
        // the pending key is spent. With key "a", key "b", integer 1, nothing is stored, since the
        // integer then has a nil key that the dictionary drops.
        if (nameIs(element, "key") && !frame.pendingKey) {
            frame.pendingKey = NodeContents(element);
            continue;
        }
        // Without a pending key the key is nil, which a dictionary drops and a collection does not
        // use.
        const Value key = frame.pendingKey ? Value::fromText(*frame.pendingKey) : Value();
        frame.pendingKey.reset();
        const StorageView target = frame.storage;

        if (nameIs(element, "dict")) {
            // A "dict" merges into the dictionary already stored under its key.
            DictionaryRef dictionary = target.byKey(key).dictionary();
            if (!dictionary)
                dictionary = Dictionary::create();
            const Value value = Value::fromDictionary(dictionary);
            // Stored before its children are read, so the container is in place in document order.
            target.store(key, value);
            stack.push_back(
                {element.first_child(), StorageView::of(value), std::nullopt});  // `frame` is stale now
        } else if (nameIs(element, "array")) {
            // An array always starts empty and replaces any value stored under its key.
            const Value value = Value::fromCollection(Collection::create());
            target.store(key, value);
            stack.push_back({element.first_child(), StorageView::of(value), std::nullopt});
        } else {
            Value value;
            if (readLeafValue(element, value))
                target.store(key, value);
        }
    }
}

}  // namespace

void ParseXML(pugi::xml_node node, const Value& storage)
{
    readEntries(node, StorageView::of(storage));
}

bool LoadXML(Dictionary& dictionary, const pugi::xml_document& document)
{
    // A document of another root (a web page, a note file saved under the
    // preference file's name) is no dictionary: refused, never read as an
    // empty one and then written over.
    const pugi::xml_node root = document.document_element();
    if (!root || (!nameIs(root, "xmldict") && !nameIs(root, "plist")))
        return false;
    const StorageView storage = StorageView::writing(dictionary);
    const double version = platform::Val(fromUtf8(root.attribute("version").value()));

    if (nameIs(root, "plist")) {
        // Text and comments before the first element are skipped; that first element must be a
        // "dict".
        pugi::xml_node dict = root.first_child();
        while (dict && dict.type() != pugi::node_element)
            dict = dict.next_sibling();
        // A plist newer than version 1.0 is refused, as is an xmldict newer than 1.1 below.
        if (!dict || !nameIs(dict, "dict") || version > platform::Val(u"1.0"))
            return false;
        readEntries(dict, storage);
        return true;
    }
    if (version > platform::Val(u"1.1"))
        return false;
    // An xmldict keeps its entries directly under the root.
    readEntries(root, storage);
    return true;
}

namespace {

/// Parses UTF-8 bytes and reads the document; false when it is not well-formed.
bool loadUtf8(Dictionary& dictionary, const QByteArray& utf8)
{
    pugi::xml_document document;
    // A true result from ParseWellFormedXml means the text was refused.
    if (model::ParseWellFormedXml(document, utf8.constData(), size_t(utf8.size()), kParseOptions))
        return false;
    return LoadXML(dictionary, document);
}

}  // namespace

bool LoadXMLBytes(Dictionary& dictionary, const QByteArray& bytes)
{
    QByteArray utf8;
    try {
        utf8 = model::XmlAsUtf8(bytes);
    } catch (const platform::XmlException&) {
        return false;  // UTF-16 or UTF-32 that is no whole text: not well-formed
    }
    return loadUtf8(dictionary, utf8);
}

bool LoadXML(Dictionary& dictionary, const QString& text)
{
    // The text is read as UTF-8 through the same path as bytes already converted.
    return loadUtf8(dictionary, text.toUtf8());
}

}  // namespace XMLDictionary
