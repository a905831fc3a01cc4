// The preference store over any preferences file: it loads the file or sets
// it aside as ".bad" with one message (also a well-formed file of another
// root); every typed getter, the window bounds and the colour list give a
// value with at most one message each; the store writes its file, and the
// file it wrote loads again to the same values.

#include "FuzzSupport.h"

#include "model/ColorListClass.h"
#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"
#include "model/XmlDictionary.h"

using namespace XMLPreferences;

namespace {

const QStringList& programKeys()
{
    using namespace model;
    static const QStringList keys {kAutoAdd,
                                   kAutoOpen,
                                   kBottomMargin,
                                   kDateFormat,
                                   kDefaultFontPrintSize,
                                   kDefaultFontSize,
                                   kDefaultPrintingFont,
                                   kDefaultSaveLocation,
                                   kLastColorSelected,
                                   kLeftMargin,
                                   kMainColorList + QStringLiteral("Number"),
                                   kMainColorList + QStringLiteral("Color0"),
                                   kMainColorList + QStringLiteral("ColorName0"),
                                   kMsgConsoleWindow,
                                   kOpenFilesFromLastSession,
                                   kPrinterSetup,
                                   kPromptOnDelete,
                                   kPromptOnQuit,
                                   kRightMargin,
                                   kSaveAllNotes,
                                   kTabHandling,
                                   kTabHandlingNum,
                                   kTimeFormat,
                                   kTopMargin,
                                   kVersionChecking,
                                   kWindowType,
                                   kCheckToMoveFiles};
    return keys;
}

/// The program's keys and the first keys the file holds.
QStringList keysToRead()
{
    QStringList keys = programKeys();
    if (const XMLDictionary::DictionaryRef& prefs = store().prefs()) {
        for (int i = 0; i < prefs->count() && i < 40; ++i)
            keys << prefs->key(i).toText();
    }
    return keys;
}

/// Runs one read, which may show the type message for its key and nothing else.
template <typename Read> QString readOnce(const QString& key, Read&& read)
{
    fuzz::RecordingDialogs& dialogs = fuzz::dialogs();
    const qsizetype before = dialogs.messages.size();
    const QString value = read();
    const qsizetype shown = dialogs.messages.size() - before;
    FUZZ_CHECK(shown == 0 || (shown == 1 && dialogs.messages.last() == TypeMessage(key)),
               dialogs.messages.mid(before).join(QStringLiteral("\n---\n")));
    return value + (shown ? QStringLiteral(" (type message)") : QString());
}

/// Every value the program can read, as text.
QStringList readEverything()
{
    QStringList values;
    for (const QString& key : keysToRead()) {
        values << readOnce(key, [&] { return GetPrefString(key, QStringLiteral("default")); });
        values << readOnce(key, [&] { return QString::number(GetPrefInteger(key, -7)); });
        values << readOnce(key, [&] { return GetPrefColor(key, QColor(1, 2, 3)).name(); });
        values << readOnce(key, [&] { return QString::number(GetPrefBoolean(key, true)); });
        values << readOnce(key, [&] { return QString::fromLatin1(GetPrefData(key, "default").toHex()); });
        values << readOnce(key, [&] {
            const std::optional<QRect> bounds = store().GetPrefWindow(key);
            return bounds ? QStringLiteral("%1,%2,%3,%4")
                                .arg(bounds->x())
                                .arg(bounds->y())
                                .arg(bounds->width())
                                .arg(bounds->height())
                          : QStringLiteral("no window");
        });
    }
    // The colour list: stored colours, or the default list.
    fuzz::RecordingDialogs& dialogs = fuzz::dialogs();
    const qsizetype before = dialogs.messages.size();
    GetPrefColorList(model::kMainColorList);
    for (const QString& message : dialogs.messages.mid(before))
        FUZZ_CHECK(message.startsWith(TypeMessage(model::kMainColorList)), message);
    FUZZ_CHECK(!ColorModule::myColorList.empty() && int(ColorModule::myColorList.size()) <= kMaxStoredColors,
               QString::number(ColorModule::myColorList.size()));
    for (const ColorListClass& colour : ColorModule::myColorList)
        values << colour.TheColor.name() + u' ' + colour.TheColorName;
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const platform::FolderItem folder = platform::SpecialFolder::Preferences();
    const platform::FolderItem file = folder.child(kPreferencesFileName);
    const platform::FolderItem bad = folder.child(kPreferencesFileName + QStringLiteral(".bad"));
    folder.remove();
    FUZZ_CHECK(folder.createFolder() && !file.writeAllAtomically(bytes), QStringLiteral("scratch folder"));

    fuzz::RecordingDialogs& dialogs = fuzz::dialogs();
    dialogs.messages.clear();
    setStore(std::make_unique<Store>());
    InitPrefFile(kPreferencesFileName);
    FUZZ_CHECK(store().isInitialized(), QString());

    // Loaded as the dictionary reader reads the program's own forms, or set
    // aside with one message.
    XMLDictionary::Dictionary check;
    const bool readable = XMLDictionary::LoadXMLBytes(check, bytes);
    if (readable) {
        FUZZ_CHECK(dialogs.messages.isEmpty(), dialogs.messages.join(u'\n'));
        FUZZ_CHECK(file.readAll(kMaxPreferencesFileBytes) == bytes, QString());
    } else {
        FUZZ_CHECK(dialogs.messages.size() == 1 && dialogs.messages[0].startsWith(ParseFailureMessage()),
                   dialogs.messages.join(QStringLiteral("\n---\n")));
        FUZZ_CHECK(!file.exists() && bad.readAll(kMaxPreferencesFileBytes) == bytes,
                   QStringLiteral("the file was not set aside"));
    }

    // As the program runs: the colour list is read at start-up and stored
    // back at quit; then every getter answers.
    dialogs.messages.clear();
    GetPrefColorList(model::kMainColorList);
    SetPrefColorList(model::kMainColorList);
    const QStringList values = readEverything();

    // The store writes its file, and that file reads back to the same values.
    dialogs.messages.clear();
    FUZZ_CHECK(WritePrefFile(), dialogs.messages.join(u'\n'));
    FUZZ_CHECK(dialogs.messages.isEmpty(), dialogs.messages.join(u'\n'));
    setStore(std::make_unique<Store>());
    InitPrefFile(kPreferencesFileName);
    FUZZ_CHECK(dialogs.messages.isEmpty(),
               QStringLiteral("the written file is refused: ") + dialogs.messages.join(u'\n') + u'\n' +
                   QString::fromUtf8(file.readAll(kMaxPreferencesFileBytes).value_or("")));
    const QStringList back = readEverything();
    FUZZ_CHECK(back == values, QStringLiteral("values differ after a write and a read"));
    setStore(nullptr);
    return 0;
}
