// A note read from any bytes, written and read again, gives the same tree and
// window state, and writing what was read back is a fixed point.

#include "FuzzSupport.h"

#include "model/NoteFile.h"

using namespace XMLmodule;

namespace {

/// What a text becomes through a write and a read: a text of blanks, tabs
/// and line feeds only reads back empty (the reader drops whitespace-only
/// text, the writer's indentation); a carriage return is written as a
/// reference and keeps the text.
QString throughAFile(const QString& text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            return text;
    }
    return QString();
}

QString describeState(const SavedWindowState& s, const std::function<QString(const QString&)>& text)
{
    return QStringList {s.WindowType,
                        s.HideCompleted ? QStringLiteral("hide") : QStringLiteral("show"),
                        s.WindowColor.name(),
                        text(s.NoteTitle),
                        QString::number(s.OldHeight),
                        QString::number(s.WindowHeight),
                        QString::number(s.WindowWidth),
                        QString::number(s.WindowLeft),
                        QString::number(s.WindowTop),
                        QString::number(s.WindowSplitterTop),
                        QString::number(s.WindowSelectedRow),
                        QString::number(s.WindowLBScrollPosition),
                        QString::number(s.WindowNoteScrollPosition)}
        .join(u'|');
}

QString same(const QString& text)
{
    return text;
}

/// Reads bytes the program wrote: any failure here is a fault.
NoteFileContent readWritten(const QByteArray& bytes)
{
    try {
        std::optional<NoteFileContent> content = ReadNoteDocument(bytes);
        FUZZ_CHECK(content.has_value(), QStringLiteral("a written note is passed over"));
        fuzz::checkTreeShape(*content->tree);
        return std::move(*content);
    } catch (const platform::Failure& failure) {
        fuzz::fail(__FILE__, __LINE__, "reading a written note", failure.message());
    }
}

QByteArray write(const NoteFileContent& content)
{
    const QByteArray bytes = NoteFileBytes(*content.tree, content.state);
    // The two ways of writing give the same bytes, and a written note never
    // needs the repair.
    pugi::xml_document doc;
    BuildNoteDocument(*content.tree, content.state, doc);
    FUZZ_CHECK(DocumentBytes(doc) == bytes, QStringLiteral("NoteFileBytes differs from DocumentBytes"));
    FUZZ_CHECK(!fuzz::hasForbiddenControlCharacter(bytes), QString());
    FUZZ_CHECK(!bytes.contains('\r'), QString());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<NoteFileContent> first;
    try {
        first = ReadNoteDocument(fuzz::bytesOf(data, size));
    } catch (const platform::XmlException&) {
        return 0;
    } catch (const platform::NilObjectException&) {
        return 0;
    }
    if (!first)
        return 0;
    fuzz::checkTreeShape(*first->tree);
    // Note texts come with line feeds only.
    first->tree->ForEachNode([](const ToDoNodeClass* node, int) {
        FUZZ_CHECK(!node->ThisItem->Note.contains(u'\r'), node->ThisItem->Note);
    });

    const QByteArray written = write(*first);
    const NoteFileContent second = readWritten(written);
    FUZZ_CHECK(second.kind == first->kind, QString());
    FUZZ_CHECK(fuzz::describeTree(*second.tree, same) == fuzz::describeTree(*first->tree, throughAFile),
               QString::fromUtf8(written));
    FUZZ_CHECK(describeState(second.state, same) == describeState(first->state, throughAFile),
               describeState(second.state, same) + u'\n' + describeState(first->state, throughAFile));

    const QByteArray again = write(second);
    const NoteFileContent third = readWritten(again);
    FUZZ_CHECK(fuzz::describeTree(*third.tree) == fuzz::describeTree(*second.tree), QString());
    FUZZ_CHECK(describeState(third.state, same) == describeState(second.state, same), QString());
    FUZZ_CHECK(write(third) == again, QStringLiteral("writing what was read back is no fixed point"));
    return 0;
}
