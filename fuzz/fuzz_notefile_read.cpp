// The note-file reader from the bytes of a file to a tree, as a note is
// opened: the repair of forbidden control characters (rewriting the file and
// telling the user, only for a note of a known kind), the parse, and the
// failure handling that shows one message per failure.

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
    FUZZ_CHECK(!fuzz::hasForbiddenControlCharacter(mended), QString());
    QString expectedFailure;
    bool expectNote = false;
    bool knownKind = false;  // a note of a known window kind, with or without its list
    try {
        expectNote = ReadNoteDocument(mended).has_value();
        knownKind = expectNote;
    } catch (const platform::XmlException& failure) {
        expectedFailure = ParseFailureMessage(failure, file);
    } catch (const platform::NilObjectException&) {
        expectedFailure = NilObjectMessage();
        knownKind = true;
    }
    // The mended text is written back only when it is a note of a known
    // kind; any other file is left as it was.
    const bool rewritten = repaired && knownKind;

    fuzz::RecordingDialogs& dialogs = fuzz::dialogs();
    dialogs.messages.clear();
    const std::optional<NoteFileContent> content = LoadNoteFile(file);

    const std::optional<QByteArray> after = file.readAll();
    FUZZ_CHECK(after, QStringLiteral("the file cannot be read back"));
    if (rewritten)
        FUZZ_CHECK(*after == mended, QStringLiteral("the repaired file is not the mended text"));
    else
        FUZZ_CHECK(*after == bytes, QStringLiteral("a file that is no note of a known kind was changed"));

    // One message for the repair, one for a failure, nothing else.
    QStringList expected;
    if (rewritten)
        expected << RepairMessage(file);
    if (!expectedFailure.isEmpty())
        expected << expectedFailure;
    FUZZ_CHECK(dialogs.messages == expected, dialogs.messages.join(QStringLiteral("\n---\n")));
    for (const QString& message : dialogs.messages)
        FUZZ_CHECK(!fuzz::hasControlCharacterBesidesLineFeed(message), message);

    FUZZ_CHECK(content.has_value() == expectNote, QString());
    if (content) {
        FUZZ_CHECK(content->tree != nullptr, QString());
        fuzz::checkTreeShape(*content->tree);
        FUZZ_CHECK(WindowKindFromText(content->state.WindowType) == content->kind, content->state.WindowType);
        for (const QString& line : fuzz::describeTree(*content->tree))
            FUZZ_CHECK(!line.contains(QChar(0)), line);
    }
    return 0;
}
