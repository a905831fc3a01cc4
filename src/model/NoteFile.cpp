#include "model/NoteFile.h"

#include "model/NoteXmlText.h"
#include "model/WellFormedXml.h"
#include "model/XMLPreferences.h"
#include "platform/Dialogs.h"
#include "platform/ReportedWrite.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileNames.h"
#include "platform/text/Text.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

using platform::FolderItem;

namespace XMLmodule {

namespace {

/// Line ending plus five blanks per level, for levels 0..kMaxIndentLevel.
const std::string& indentText(qint32 level)
{
    static const auto texts = [] {
        std::array<std::string, kMaxIndentLevel + 1> result;
        for (qint32 i = 0; i <= kMaxIndentLevel; ++i)
            result[i] = platform::kLineEnding.toStdString() + std::string(5 * i, ' ');
        return result;
    }();
    return texts[std::clamp(level, 0, kMaxIndentLevel)];
}

void appendValue(pugi::xml_node root, const char* name, const char* text)
{
    IndentXMLNode(model::AppendTextElement(root, name, text), 0, false);
}

void appendValue(pugi::xml_node root, const char* name, QStringView text, model::TextSetter& setter)
{
    IndentXMLNode(model::AppendTextElement(root, name, text, setter), 0, false);
}

void appendValue(pugi::xml_node root, const char* name, qint32 number)
{
    appendValue(root, name, std::to_string(number).c_str());
}

/// Collects pugixml's output, with every carriage return written as the
/// character reference "&#13;": pugixml puts it out raw, and a parser turns a
/// raw one into a line feed, so a name or title holding one would come back
/// changed. In a note document a raw carriage return can only stand in text.
class ByteArrayWriter : public pugi::xml_writer {
public:
    explicit ByteArrayWriter(QByteArray& out) : m_out(out) { }
    void write(const void* data, size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        const char* const end = p + size;
        while (const void* found = std::memchr(p, '\r', size_t(end - p))) {
            const char* const cr = static_cast<const char*>(found);
            m_out.append(p, cr - p);
            m_out.append("&#13;", 5);
            p = cr + 1;
        }
        m_out.append(p, end - p);
    }

private:
    QByteArray& m_out;
};

qint32 numberOf(const char* value)
{
    return platform::ValInt32(model::ToQString(value));
}

int colourComponent(const QString& text, int field)
{
    return std::clamp(platform::ValInt32(platform::NthField(text, QStringLiteral(","), field)), 0, 255);
}

/// The tree of a "QuillpadList" element, numbered from 0 in pre-order.
std::shared_ptr<ToDoListClass> readList(pugi::xml_node listElement)
{
    auto tree = std::make_shared<ToDoListClass>();
    tree->Constructor();
    ToDoNodeClass::LoadXMLItems(listElement, *tree);
    return tree;
}

}  // namespace

QString WindowKindText(model::NoteWindowKind kind)
{
    switch (kind) {
    case model::NoteWindowKind::Color: return QStringLiteral("ColorWindow");
    case model::NoteWindowKind::Normal: return QStringLiteral("NormalWindow");
    case model::NoteWindowKind::Metal: return QStringLiteral("MetalWindow");
    }
    return {};
}

std::optional<model::NoteWindowKind> WindowKindFromText(QStringView text)
{
    for (const model::NoteWindowKind kind :
         {model::NoteWindowKind::Color, model::NoteWindowKind::Normal, model::NoteWindowKind::Metal}) {
        if (platform::SameText(text, WindowKindText(kind)))
            return kind;
    }
    return std::nullopt;
}

void IndentXMLNode(pugi::xml_node node, qint32 level, bool closing)
{
    pugi::xml_node parent = node.parent();
    if (!parent)
        throw platform::NilObjectException(QStringLiteral("XMLmodule.IndentXMLNode: the node has no parent"));
    const std::string& text = indentText(level);
    parent.insert_child_before(pugi::node_pcdata, node).set_value(text.data(), text.size());
    if (closing)
        node.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

// --- Writing -------------------------------------------------------------------

namespace {

/// The root with its thirteen window values and the list element, whose
/// items the caller adds before finishing the document with finishDocument.
pugi::xml_node startDocument(const SavedWindowState& state, pugi::xml_document& doc)
{
    doc.reset();
    model::TextSetter text;
    pugi::xml_node root = doc.append_child("QuillpadData");

    appendValue(root, "WindowType", state.WindowType, text);
    appendValue(root, "HideCompleted", model::BooleanWord(state.HideCompleted));
    const QColor colour = state.WindowColor.toRgb();
    const std::string rgb = std::to_string(colour.red()) + ',' + std::to_string(colour.green()) + ',' +
        std::to_string(colour.blue());
    appendValue(root, "WindowColor", rgb.c_str());
    appendValue(root, "NoteTitle", state.NoteTitle, text);
    appendValue(root, "OldHeight", state.OldHeight);
    appendValue(root, "WindowHeight", state.WindowHeight);
    appendValue(root, "WindowWidth", state.WindowWidth);
    appendValue(root, "WindowLeft", state.WindowLeft);
    appendValue(root, "WindowTop", state.WindowTop);
    appendValue(root, "WindowSplitterTop", state.WindowSplitterTop);
    appendValue(root, "WindowSelectedRow", state.WindowSelectedRow);
    appendValue(root, "WindowLBScrollPosition", state.WindowLBScrollPosition);
    appendValue(root, "WindowNoteScrollPosition", state.WindowNoteScrollPosition);

    return root.append_child("QuillpadList");
}

void finishDocument(pugi::xml_node listElement)
{
    IndentXMLNode(listElement, 0, true);
    IndentXMLNode(listElement.parent(), 0, true);
}

}  // namespace

void BuildNoteDocument(const ToDoListClass& list, const SavedWindowState& state, pugi::xml_document& doc)
{
    pugi::xml_node listElement = startDocument(state, doc);
    for (const ToDoNodeClass* node : list.TheList)
        platform::NotNil(node, "ToDoListClass.TheList")->SaveXML(listElement, doc, 1);
    finishDocument(listElement);
}

QByteArray DocumentBytes(const pugi::xml_document& doc)
{
    QByteArray bytes;
    ByteArrayWriter writer(bytes);
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return bytes;
}

QByteArray NoteFileBytes(const ToDoListClass& list, const SavedWindowState& state)
{
    // The same bytes as DocumentBytes of BuildNoteDocument, without holding
    // the whole note as one document: a large note's document is several
    // times the size of its file. The document is written with a comment in
    // place of the items; each top-level item is then built in a small
    // document of its own and printed where the comment stood. Text never
    // prints as "<!--" (its '<' is escaped), so the first one is the mark.
    static constexpr char kMark[] = "<!---->";
    QByteArray frame;
    {
        pugi::xml_document doc;
        pugi::xml_node listElement = startDocument(state, doc);
        listElement.append_child(pugi::node_comment);
        finishDocument(listElement);
        frame = DocumentBytes(doc);
    }
    const qsizetype mark = frame.indexOf(kMark);
    Q_ASSERT(mark >= 0);

    QByteArray bytes;
    bytes.reserve(frame.size());
    bytes.append(frame.constData(), mark);
    ByteArrayWriter writer(bytes);
    pugi::xml_document itemDocument;
    for (const ToDoNodeClass* node : list.TheList) {
        pugi::xml_node holder = itemDocument.append_child("QuillpadList");
        platform::NotNil(node, "ToDoListClass.TheList")->SaveXML(holder, itemDocument, 1);
        for (pugi::xml_node child = holder.first_child(); child; child = child.next_sibling())
            child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        itemDocument.reset();
    }
    bytes.append(frame.constData() + mark + qsizetype(sizeof(kMark) - 1),
                 frame.size() - mark - qsizetype(sizeof(kMark) - 1));
    return bytes;
}

FolderItem GetDefaultFolderItem(const QString& title)
{
    const QByteArray reference = XMLPreferences::GetPrefData(
        QStringLiteral("DefaultSaveLocation"), platform::SpecialFolder::Documents().storedReference());
    const FolderItem folder = FolderItem::fromStoredReference(reference);
    if (!folder.isFolder())
        throw platform::NilObjectException(
            QStringLiteral("XMLmodule.GetDefaultFolderItem: the default save folder cannot be found"));
    return DefaultFolderItemIn(folder, title);
}

FolderItem DefaultFolderItemIn(const FolderItem& folder, const QString& title)
{
    const QString extension = QStringLiteral(".qpxml");
    // A name a link stands at is taken, also when the link leads nowhere: a
    // new note is never written through a link.
    const auto taken = [](const FolderItem& item) { return item.exists() || item.isSymLink(); };
    FolderItem candidate = folder.child(platform::FileNameFromTitle(title, extension));
    if (!taken(candidate))
        return candidate;
    const QString base = platform::NthField(title, QStringLiteral("."), 1);
    for (qint64 n = 1;; ++n) {
        candidate = folder.child(platform::FileNameFromTitle(
            base, platform::Format(double(n), QStringLiteral("000")) + extension));
        if (!taken(candidate))
            return candidate;
    }
}

// --- Reading -------------------------------------------------------------------

std::optional<NoteFileContent> ReadNoteDocument(const QByteArray& bytes)
{
    pugi::xml_document doc;
    // Whitespace-only text (the writer's indentation) is dropped.
    model::ParseXmlDocument(doc, bytes, pugi::parse_default);

    // The root's name is not checked: any root is read the same way.
    const pugi::xml_node root = doc.document_element();
    SavedWindowState state;
    std::shared_ptr<ToDoListClass> tree;

    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* const name = child.name();
        if (model::SameName(name, "QuillpadList")) {
            tree = readList(child);  // a later list replaces an earlier one
            continue;
        }
        // A value element counts only when it holds a child node (its text).
        const char* const value = model::FirstChildText(child);
        if (!value)
            continue;
        using model::SameName;
        if (SameName(name, "WindowType"))
            state.WindowType = model::ToQString(value);
        else if (SameName(name, "HideCompleted"))
            state.HideCompleted = model::IsTrueWord(value);
        else if (SameName(name, "WindowColor")) {
            const QString text = model::ToQString(value);
            state.WindowColor =
                QColor(colourComponent(text, 1), colourComponent(text, 2), colourComponent(text, 3));
        } else if (SameName(name, "NoteTitle"))
            state.NoteTitle = model::ToQString(value);
        else if (SameName(name, "OldHeight"))
            state.OldHeight = numberOf(value);
        else if (SameName(name, "WindowHeight"))
            state.WindowHeight = numberOf(value);
        else if (SameName(name, "WindowWidth"))
            state.WindowWidth = numberOf(value);
        else if (SameName(name, "WindowLeft"))
            state.WindowLeft = numberOf(value);
        else if (SameName(name, "WindowTop"))
            state.WindowTop = numberOf(value);
        else if (SameName(name, "WindowSplitterTop"))
            state.WindowSplitterTop = numberOf(value);
        else if (SameName(name, "WindowSelectedRow"))
            state.WindowSelectedRow = numberOf(value);
        else if (SameName(name, "WindowLBScrollPosition"))
            state.WindowLBScrollPosition = numberOf(value);
        else if (SameName(name, "WindowNoteScrollPosition"))
            state.WindowNoteScrollPosition = numberOf(value);
    }

    const std::optional<model::NoteWindowKind> kind = WindowKindFromText(state.WindowType);
    if (!kind)
        return std::nullopt;  // not a note this program opens: passed over in silence
    if (!tree)
        throw platform::NilObjectException(
            QStringLiteral("XMLmodule.LoadQuillpad: the note file holds no QuillpadList"));
    return NoteFileContent {*kind, std::move(tree), std::move(state), std::nullopt};
}

namespace {
/// The record of a file just read: the way to it now and the version of the
/// very bytes read.
platform::FileWay recordOfRead(const FolderItem& file, const platform::FileContent& content)
{
    return platform::FileWay::afterRead(file, content);
}

/// Writes the mended text of a file back by `writer`, which judges the write
/// against the contents read, and tells the user (a refused write is
/// reported instead, in the words of every refused write of a note's file).
/// True when written.
bool writeRepaired(platform::AtomicFileWriter& writer, const FolderItem& file, const QByteArray& mended,
                   const platform::FileWay& read)
{
    if (const std::optional<platform::WriteRefusal> refusal = writer.write(mended)) {
        platform::dialogs().message(
            nullptr, platform::WriteFailureMessage(file, platform::RefusalReason(*refusal, read)));
        return false;
    }
    platform::dialogs().message(nullptr, RepairMessage(file));
    return true;
}

/// writeRepaired for a note being opened: the record follows the write.
void writeRepairedNote(const FolderItem& file, const QByteArray& mended, platform::FileWay& record)
{
    platform::AtomicFileWriter writer(file, record);
    if (writeRepaired(writer, file, mended, record))
        record = writer.written();
}

bool isWellFormed(const QByteArray& bytes)
{
    try {
        pugi::xml_document doc;
        model::ParseXmlDocument(doc, bytes, pugi::parse_default);
        return true;
    } catch (const platform::XmlException&) {
        return false;
    }
}

/// The note of a file's bytes, mending them first; throws like ReadNoteDocument.
std::optional<NoteFileContent> readMending(const FolderItem& file, const QByteArray& bytes,
                                           platform::FileWay& record)
{
    QByteArray mended = bytes;
    if (!RemoveInvalidXmlCharacters(mended))
        return ReadNoteDocument(bytes);

    // The file is mended only when what is left is a note of a known kind:
    // any other file handed to the program (a text file, a log full of escape
    // sequences, another program's XML) is read, refused and left as it was.
    // When the mended text cannot be written back, the user was told and the
    // note still opens from the mended text.
    std::optional<NoteFileContent> content;
    try {
        content = ReadNoteDocument(mended);
    } catch (const platform::NilObjectException&) {
        writeRepairedNote(file, mended, record);  // a note of a known kind, without its list
        throw;
    }
    if (content)
        writeRepairedNote(file, mended, record);
    return content;
}
}  // namespace

NoteFileRead ReadNoteFile(const FolderItem& file)
{
    NoteFileRead read;
    const platform::FileContent bytes = file.read(kMaxNoteFileBytes);
    if (bytes.problem) {
        read.refused = RefusalOf(file, bytes);
        return read;
    }
    // What the note's saves are judged against.
    platform::FileWay record = recordOfRead(file, bytes);
    try {
        read.content = readMending(file, bytes.bytes, record);
        if (read.content)
            read.content->record = std::move(record);
        else
            read.refused = RefusedFile {file, Refusal::NotANote, std::nullopt, {}};
    } catch (const platform::Failure& failure) {
        read.refused = RefusalOf(file, failure);
        if (!read.refused)
            throw;
    }
    return read;
}

// --- Repair --------------------------------------------------------------------

namespace {

bool isInvalidXmlByte(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 31 && code != 9 && code != 10 && code != 13;
}

#if defined(__GNUC__) && defined(__x86_64__)
/// The bytes XML forbids among 32: 0..31 (unsigned), less the four that are allowed.
__attribute__((target("avx2"))) inline __m256i forbiddenBytesAvx2(__m256i bytes)
{
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(31)), bytes);
    const __m256i allowed = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()),
                                                            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(9))),
                                            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(10)),
                                                            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(13))));
    return _mm256_andnot_si256(allowed, control);
}

/// The AVX2 form of the scan below, 64 bytes a step, where the processor has it.
__attribute__((target("avx2"))) const char* skipValidBytesAvx2(const char* p, const char* end)
{
    for (; end - p >= 64; p += 64) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        if (!_mm256_testz_si256(_mm256_or_si256(forbiddenBytesAvx2(first), forbiddenBytesAvx2(second)),
                                _mm256_set1_epi8(-1)))
            break;  // the exact position is found by the caller
    }
    return p;
}
#endif

/// The first byte XML forbids, or `end`. Every note is scanned when it opens,
/// so the scan looks at many bytes at a time where the processor can.
const char* findInvalidXmlByte(const char* begin, const char* end)
{
    const char* p = begin;
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        p = skipValidBytesAvx2(p, end);
#endif
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(31);
    const __m128i nul = _mm_setzero_si128();
    const __m128i tab = _mm_set1_epi8(9);
    const __m128i lineFeed = _mm_set1_epi8(10);
    const __m128i carriageReturn = _mm_set1_epi8(13);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes 0..31 (unsigned), less the four that are allowed.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes);
        const __m128i allowed = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, tab)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)));
        if (_mm_movemask_epi8(_mm_andnot_si128(allowed, control)) != 0)
            break;  // the exact position is found below
    }
#endif
    return std::find_if(p, end, isInvalidXmlByte);
}

/// RemoveInvalidXmlCharacters for a text in UTF-16 or UTF-32: the code units
/// of the forbidden characters are taken out, every other byte stays as it
/// was (the byte order mark too). A forbidden character is one code unit in
/// either, and never a half of a surrogate pair.
bool removeInvalidXmlUnits(QByteArray& text, model::WideEncoding encoding)
{
    const int unitBytes = encoding.unitBytes;
    const auto forbidden = [&](const char* unit) {
        const char32_t value = encoding.unitAt(unit);
        return value < 32 && isInvalidXmlByte(char(value));
    };
    const char* const begin = text.cbegin();
    const char* const whole = begin + text.size() / unitBytes * unitBytes;
    const char* first = begin;
    while (first < whole && !forbidden(first))
        first += unitBytes;
    if (first == whole)
        return false;  // no copy, no write
    // Detaches once.
    char* const data = text.data();
    char* out = data + (first - begin);
    for (const char* unit = out; unit < data + (whole - begin); unit += unitBytes) {
        if (!forbidden(unit)) {
            std::memmove(out, unit, size_t(unitBytes));
            out += unitBytes;
        }
    }
    text.truncate(out - data);
    return true;
}

}  // namespace

bool RemoveInvalidXmlCharacters(QByteArray& text)
{
    // In UTF-16 and UTF-32 such a byte is a part of many a character: the
    // code units are looked at there, and only in a text that decodes
    // exactly. Any other one is refused as it is (its reader names the fault)
    // and never rewritten.
    if (const std::optional<model::WideXmlText> wide = model::DecodeWideXml(text))
        return wide->decoded.exact() && removeInvalidXmlUnits(text, wide->encoding);
    const char* const first = findInvalidXmlByte(text.cbegin(), text.cend());
    if (first == text.cend())
        return false;  // no copy, no write
    const qsizetype start = first - text.cbegin();
    char* const begin = text.data();  // detaches once
    char* const end = std::remove_if(begin + start, begin + text.size(), isInvalidXmlByte);
    text.truncate(end - begin);
    return true;
}

void RepairInvalidXML(const FolderItem& file)
{
    platform::FileContent content = platform::NotNil(&file, "file")->read(kMaxNoteFileBytes);
    if (content.problem)
        return;
    // A file that is still not XML once mended is left as it was, for its
    // reader to refuse; one changed since it was read is not written over.
    // What was read is mended in a copy (made only when there is something
    // to mend), and the record of the read is taken only for a repair.
    QByteArray mended = content.bytes;
    if (RemoveInvalidXmlCharacters(mended) && isWellFormed(mended)) {
        const platform::FileWay read = recordOfRead(file, content);
        platform::AtomicFileWriter writer(file, read);
        writeRepaired(writer, file, mended, read);
    }
}

QString RepairMessage(const FolderItem& file)
{
    return QStringLiteral("An XML Error was detected in file: ") + platform::ShownOnOneLine(file.name()) +
        platform::kLineEnding + platform::kLineEnding +
        QStringLiteral("There was an invalid character detected in the XML file. The character has been "
                       "removed so that the file can be opened.") +
        platform::kLineEnding + platform::kLineEnding + file.shownPath();
}

}  // namespace XMLmodule

namespace GlobalModule {

QString GetFilenameWithoutExtension(const QString& name)
{
    // Every "."-separated field but the last, joined again with "."; empty
    // fields before the first non-empty one are dropped with their dots, so
    // a leading dot never reaches a title made from the name.
    const QStringList fields = name.split(u'.');
    QString result;
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        if (!result.isEmpty())
            result += u'.';
        result += fields.at(i);
    }
    return result.isEmpty() ? name : result;
}

}  // namespace GlobalModule
