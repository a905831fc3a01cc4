// The note-file reader from the bytes of a file to a tree, as every opening
// of a note reads it (XMLmodule::ReadNoteFile): the read of the file, the
// repair of forbidden control characters (rewriting the file and telling the
// user, only for a note of a known kind), the parse, and the refusal with the
// message the program shows for the file.

#include "FuzzSupport.h"

#include "model/NoteFile.h"

using namespace XMLmodule;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const platform::FolderItem file = fuzz::scratchFile(QStringLiteral("note.qpxml"));
    const QByteArray bytes = fuzz::bytesOf(data, size);
    FUZZ_CHECK(!file.writeAllAtomically(bytes), QStringLiteral("cannot write the scratch file"));

    // What the reader must arrive at, worked out from the bytes alone.
    QByteArray mended = bytes;
    const bool repaired = RemoveInvalidXmlCharacters(mended);
    // A text in UTF-16 or UTF-32 is mended only when it decodes exactly, and
    // then loses the forbidden characters and nothing else: it decodes to
    // the same characters without them, in the same encoding.
    FUZZ_CHECK(repaired == (mended != bytes), QString());
    const std::optional<model::WideXmlText> wide = model::DecodeWideXml(bytes);
    if (wide && repaired)
        FUZZ_CHECK(wide->decoded.exact(), wide->decoded.fault);
    // (A NUL character, which no document may hold, can make the mended text
    // look like another encoding: "<", U+0001, U+0000 in UTF-16LE.)
    if (wide && repaired && !wide->decoded.text.contains(QChar(0))) {
        const std::optional<model::WideXmlText> after = model::DecodeWideXml(mended);
        FUZZ_CHECK(after && after->decoded.exact(), QStringLiteral("the mended text does not decode"));
        FUZZ_CHECK(after->encoding.name() == wide->encoding.name() &&
                       after->byteOrderMark == wide->byteOrderMark,
                   after->encoding.name());
        QString expected = wide->decoded.text;
        expected.removeIf([](QChar c) {
            return c.unicode() < 32 && fuzz::hasForbiddenControlCharacter(QByteArray(1, char(c.unicode())));
        });
        FUZZ_CHECK(after->decoded.text == expected,
                   QStringLiteral("the mended text lost or changed characters"));
    }
    // The UTF-8 the parse sees; none for a text in UTF-16 or UTF-32 that does
    // not decode exactly (it is refused with the decoder's reason).
    QByteArray utf8;
    try {
        utf8 = model::XmlAsUtf8(mended);
    } catch (const platform::XmlException&) {
        const std::optional<model::WideXmlText> parsed = model::DecodeWideXml(mended);
        FUZZ_CHECK(parsed && !parsed->decoded.exact(), QString());
    }
    FUZZ_CHECK(!fuzz::hasForbiddenControlCharacter(utf8), QString());
    QString expectedFailure;
    bool expectNote = false;
    bool knownKind = false;  // a note of a known window kind, with or without its list
    try {
        expectNote = ReadNoteDocument(mended).has_value();
        knownKind = expectNote;
        if (!expectNote)
            expectedFailure = RefusedFilesMessage({RefusedFile {file, Refusal::NotANote, std::nullopt, {}}});
    } catch (const platform::XmlException& failure) {
        expectedFailure = ParseFailureMessage(failure, file);
        // A NUL is named as the fault wherever it stands.
        FUZZ_CHECK(!utf8.contains('\0') || failure.message().startsWith("NUL character"), failure.message());
    } catch (const platform::NilObjectException&) {
        expectedFailure = NilObjectMessage(file);
        knownKind = true;
    }
    // The mended text is written back only when it is a note of a known
    // kind; any other file is left as it was.
    const bool rewritten = repaired && knownKind;

    fuzz::RecordingDialogs& dialogs = fuzz::dialogs();
    dialogs.messages.clear();
    const NoteFileRead read = ReadNoteFile(file);
    FUZZ_CHECK(read.content.has_value() != read.refused.has_value(), QString());

    const std::optional<QByteArray> after = file.readAll(XMLmodule::kMaxNoteFileBytes);
    FUZZ_CHECK(after, QStringLiteral("the file cannot be read back"));
    if (rewritten)
        FUZZ_CHECK(*after == mended, QStringLiteral("the repaired file is not the mended text"));
    else
        FUZZ_CHECK(*after == bytes, QStringLiteral("a file that is no note of a known kind was changed"));

    // One message for the repair while reading, and the one the program
    // shows for the refused file; nothing else.
    QStringList expected;
    if (rewritten)
        expected << RepairMessage(file);
    FUZZ_CHECK(dialogs.messages == expected, dialogs.messages.join(QStringLiteral("\n---\n")));
    const QString shown = read.refused ? RefusedFilesMessage({*read.refused}) : QString();
    FUZZ_CHECK(shown == expectedFailure, shown + QStringLiteral("\n---\n") + expectedFailure);
    for (const QString& message : dialogs.messages + QStringList {shown})
        FUZZ_CHECK(!fuzz::hasControlCharacterBesidesLineFeed(message), message);

    FUZZ_CHECK(read.content.has_value() == expectNote, QString());
    if (read.content) {
        FUZZ_CHECK(read.content->tree != nullptr, QString());
        fuzz::checkTreeShape(*read.content->tree);
        FUZZ_CHECK(WindowKindFromText(read.content->state.WindowType) == read.content->kind,
                   read.content->state.WindowType);
        for (const QString& line : fuzz::describeTree(*read.content->tree))
            FUZZ_CHECK(!line.contains(QChar(0)), line);
    }
    return 0;
}
