/*
 * Keeps the program's preferences in one dictionary of typed values, backed by a file in the
 * platform's preferences folder, and reports each misuse or failure in a message dialog. One Store
 * is installed for the whole process: store() makes a default one on first use, and setStore swaps
 * in another and hands back the one it replaces. InitPrefFile must run first; it starts an empty
 * dictionary and loads the file when there is one, setting aside a file it cannot read. Each
 * setter and getter refuses with a message while the store is not initialized, and checks that a
 * stored value keeps its type code. WritePrefFile saves the dictionary back unless an unreadable
 * file could not be moved out of the way.
 */
#include "model/XMLPreferences.h"

#include "model/ColorListClass.h"
#include "model/XmlDictionary.h"

#include "platform/Dialogs.h"
#include "platform/text/Text.h"

using XMLDictionary::Dictionary;
using XMLDictionary::DictionaryRef;
using XMLDictionary::Value;

namespace XMLPreferences {

namespace {

// A reference to the platform's line ending, so every message below breaks its lines the
// platform's way.
const QString& EOL = platform::kLineEnding;

/// Window entries: the key followed by these suffixes.
const QString kTop = QStringLiteral("_WindowTop");
const QString kLeft = QStringLiteral("_WindowLeft");
const QString kWidth = QStringLiteral("_WindowWidth");
const QString kHeight = QStringLiteral("_WindowHeight");

// Every message goes to the platform dialogs with no parent window.
void show(const QString& text)
{
    platform::dialogs().message(nullptr, text);
}

// The single owner of the store in force; a function-local static, so it exists from the first
// call on.
std::unique_ptr<Store>& installed()
{
    static std::unique_ptr<Store> current;
    return current;
}

}  // namespace

// --- Messages ------------------------------------------------------------------

QString InitializationMessage()
{
    return QStringLiteral("Error Creating Preferences File!!!") + EOL + EOL +
        QStringLiteral("You must call InitPrefFile() to initialize the preferences first!");
}

QString TypeMessage(const QString& key)
{
    return QStringLiteral("Preferences Error!") + EOL + EOL +
        QStringLiteral("This Key does not match the assigned Type!") + EOL + QStringLiteral("Key: ") + key;
}

QString WriteFailureMessage()
{
    return QStringLiteral("Error Creating Preferences File!!!") + EOL + EOL +
        QStringLiteral("You must call InitPrefFile to initialize the preferences first!");
}

QString NoFileMessage()
{
    return QStringLiteral("Error Creating Preferences File!!!") + EOL + EOL +
        QStringLiteral("The FolderItem was NIL! <InitPrefFile>");
}

QString ParseFailureMessage()
{
    return QStringLiteral("Error Parsing the Preference File!!") + EOL + EOL +
        QStringLiteral("The FolderItem used may not be the correct type of file!");
}

// Adds the size limit, the size found and the file's path to the parse failure text.
QString TooLargeMessage(const platform::FolderItem& file, qint64 size)
{
    return ParseFailureMessage() + EOL + EOL +
        platform::TooLargeText(size, kMaxPreferencesFileBytes, QStringLiteral("the preferences file")) + EOL +
        file.shownPath();
}

QString NoWindowMessage()
{
    return QStringLiteral("Error!") + EOL + EOL +
        QStringLiteral("A NIL Window was passed to the Preferences!");
}

QString NotAWindowMessage(int typeCode)
{
    return QStringLiteral("Error!") + EOL + EOL + QStringLiteral("This Key is not a Window!") + EOL +
        QStringLiteral("VarType: ") + platform::Str(qint64(typeCode));
}

// --- The store in force ----------------------------------------------------------

Store& store()
{
    std::unique_ptr<Store>& current = installed();
    // Made lazily, so callers never see a null store; it stays uninitialized until InitPrefFile
    // runs on it.
    if (!current)
        current = std::make_unique<Store>();
    return *current;
}

std::unique_ptr<Store> setStore(std::unique_ptr<Store> replacement)
{
    std::unique_ptr<Store>& current = installed();
    std::unique_ptr<Store> previous = std::move(current);
    // A null replacement installs a fresh default store, so the slot is never empty; the previous
    // store goes to the caller and is null when none was made yet.
    current = replacement ? std::move(replacement) : std::make_unique<Store>();
    return previous;
}

// --- Checks ------------------------------------------------------------------------

void Store::ErrorInitMsg()
{
    show(InitializationMessage());
}

bool Store::NotInitialized()
{
    if (isInitialized())
        return false;
    ErrorInitMsg();
    return true;
}

bool Store::RightType(const QString& key, const Value& value)
{
    // A key not yet present (or no dictionary) takes any type; only an existing value with another
    // type code is refused. For example, SetPrefInteger on a key holding text shows TypeMessage
    // and leaves the text as it was.
    if (!m_prefs || !m_prefs->hasKey(key))
        return true;
    if (m_prefs->value(key).typeCode() == value.typeCode())
        return true;
    show(TypeMessage(key));
    return false;
}

// --- The file ------------------------------------------------------------------------

void Store::InitPrefFile(const QString& fileName)
{
    // An empty name changes nothing, not even an earlier initialization.
    if (fileName.isEmpty())
        return;
    const platform::FolderItem folder = platform::SpecialFolder::Preferences();
    // The name must denote one direct child of the folder, so a slash, "." and ".." are refused
    // before the dictionary is touched.
    if (folder.isNull() || fileName.contains(u'/') || fileName == u"." || fileName == u"..") {
        show(NoFileMessage());
        return;
    }
    const platform::FolderItem file = folder.child(fileName);
    // Each call starts over: values set before are dropped and any earlier write block is lifted.
    m_prefs = Dictionary::create();
    m_prefFile = file;
    m_writeBlocked = false;

    // A file of another root (a web page or a note file saved under this
    // name) is no preference file: it is set aside like an unreadable one,
    // never read as empty and replaced. So is a file far too large to be one.
    if (!file.exists())
        return;
    // The read stops at the size limit; a TooLarge result still reports the size the file has.
    const platform::FileContent content = file.read(kMaxPreferencesFileBytes);
    if (content.problem == platform::ReadProblem::TooLarge)
        setAside(file, TooLargeMessage(file, content.size));
    else if (content.problem || !XMLDictionary::LoadXMLBytes(*m_prefs, content.bytes))
        setAside(file, ParseFailureMessage());
}

void Store::setAside(const platform::FolderItem& file, const QString& heading)
{
    // Keep the unreadable file under a new name before anything can replace it.
    const std::optional<platform::FolderItem> kept = file.setAside();
    QString text = heading + EOL + EOL;
    if (kept) {
        text += QStringLiteral("The file was kept as \"%1\"; the default preferences are used.")
                    .arg(kept->shownPath());
    } else {
        // The file still stands under its own name, so writing stays blocked until the next
        // InitPrefFile, lest a save overwrite it.
        m_writeBlocked = true;
        text += QStringLiteral("The file \"%1\" could not be renamed, so it will not be replaced; "
                               "the default preferences are used and changes will not be saved.")
                    .arg(file.shownPath());
    }
    show(text);
}

bool Store::WritePrefFile()
{
    if (NotInitialized())
        return false;
    QString reason;
    bool written = false;
    // With writing blocked, nothing is written and the reason names the file that was kept.
    if (m_writeBlocked) {
        reason =
            QStringLiteral("The unreadable preferences file \"%1\" was not replaced.").arg(m_prefFile.shownPath());
    } else {
        // The folder is created first in case it is missing; its result is not checked, since a
        // failed save reports its own reason.
        m_prefFile.parent().createFolder();
        written = XMLDictionary::SaveXML(*m_prefs, m_prefFile, false, &reason);
    }
    if (!written)
        show(WriteFailureMessage() + EOL + EOL + reason);
    // Files carry no type and creator codes here; the name's extension marks them.
    return written;
}

// --- Typed values ------------------------------------------------------------------

void Store::SetPrefString(const QString& key, const QString& value)
{
    // The value is made before the checks so that RightType compares the type code of the new
    // value with the stored one.
    const Value v = Value::fromText(value);
    if (NotInitialized() || !RightType(key, v))
        return;
    m_prefs->setValue(key, v);
}

void Store::SetPrefInteger(const QString& key, qint32 value)
{
    const Value v = Value::fromInteger(value);
    if (NotInitialized() || !RightType(key, v))
        return;
    m_prefs->setValue(key, v);
}

void Store::SetPrefColor(const QString& key, const QColor& value)
{
    const Value v = Value::fromColor(value);
    if (NotInitialized() || !RightType(key, v))
        return;
    m_prefs->setValue(key, v);
}

void Store::SetPrefBoolean(const QString& key, bool value)
{
    const Value v = Value::fromBoolean(value);
    if (NotInitialized() || !RightType(key, v))
        return;
    m_prefs->setValue(key, v);
}

void Store::SetPrefData(const QString& key, const QByteArray& value)
{
    // Data is kept as text, so the type check uses an empty text value and a key of another type
    // is refused.
    if (NotInitialized() || !RightType(key, Value::fromText(QString())))
        return;
    // The bytes are kept as Base64 text, with each line break in the encoding written as CR LF.
    QByteArray encoded = platform::EncodeBase64(value, 76);
    encoded.replace("\n", "\r\n");
    m_prefs->setValue(key, Value::fromText(QString::fromLatin1(encoded)));
}

QString Store::GetPrefString(const QString& key, const QString& defaultValue)
{
    // A missing key returns the default before the type check, so no message is shown; a key of
    // another type shows TypeMessage and also returns the default.
    if (NotInitialized() || !m_prefs->hasKey(key) || !RightType(key, Value::fromText(defaultValue)))
        return defaultValue;
    return m_prefs->value(key).toText();
}

qint32 Store::GetPrefInteger(const QString& key, qint32 defaultValue)
{
    if (NotInitialized() || !m_prefs->hasKey(key) || !RightType(key, Value::fromInteger(defaultValue)))
        return defaultValue;
    return m_prefs->value(key).toInteger();
}

QColor Store::GetPrefColor(const QString& key, const QColor& defaultValue)
{
    if (NotInitialized() || !m_prefs->hasKey(key) || !RightType(key, Value::fromColor(defaultValue)))
        return defaultValue;
    return m_prefs->value(key).toColor();
}

bool Store::GetPrefBoolean(const QString& key, bool defaultValue)
{
    if (NotInitialized() || !m_prefs->hasKey(key) || !RightType(key, Value::fromBoolean(defaultValue)))
        return defaultValue;
    return m_prefs->value(key).toBoolean();
}

QByteArray Store::GetPrefData(const QString& key, const QByteArray& defaultValue)
{
    if (NotInitialized() || !m_prefs->hasKey(key) || !RightType(key, Value::fromText(QString())))
        return defaultValue;
    return platform::DecodeBase64(m_prefs->value(key).toText().toLatin1());
}

// --- Window bounds -------------------------------------------------------------------

void Store::SetPrefWindow(const QString& key, const std::optional<QRect>& bounds)
{
    if (NotInitialized())
        return;
    // An empty optional stands for no window and is refused with a message.
    if (!bounds) {
        show(NoWindowMessage());
        return;
    }
    // An existing entry must be a dictionary; it is removed and rebuilt whole, so no old bounds
    // value survives.
    if (m_prefs->hasKey(key)) {
        const Value stored = m_prefs->value(key);
        if (!stored.dictionary()) {
            show(NotAWindowMessage(stored.typeCode()));
            return;
        }
        m_prefs->remove(key);
    }
    const DictionaryRef window = Dictionary::create();
    // The inner keys repeat the outer key: key "Main" gives "Main_WindowTop", "Main_WindowLeft",
    // "Main_WindowWidth" and "Main_WindowHeight".
    window->setValue(key + kTop, Value::fromInteger(bounds->y()));
    window->setValue(key + kLeft, Value::fromInteger(bounds->x()));
    window->setValue(key + kWidth, Value::fromInteger(bounds->width()));
    window->setValue(key + kHeight, Value::fromInteger(bounds->height()));
    m_prefs->setValue(key, Value::fromDictionary(window));
}

std::optional<QRect> Store::GetPrefWindow(const QString& key)
{
    // An empty dictionary serves only as a sample of the dictionary type code for RightType.
    if (NotInitialized() || !m_prefs->hasKey(key) ||
        !RightType(key, Value::fromDictionary(Dictionary::create())))
        return std::nullopt;
    // Only a complete window entry moves the window (a hand-edited file may
    // hold another object, or lack a value).
    const DictionaryRef window = m_prefs->value(key).dictionary();
    if (!window)
        return std::nullopt;
    // All four values must be present, else the stored window is ignored.
    for (const QString& suffix : {kTop, kLeft, kWidth, kHeight}) {
        if (!window->hasKey(key + suffix))
            return std::nullopt;
    }
    const qint32 top = window->value(key + kTop).toInteger();
    const qint32 left = window->value(key + kLeft).toInteger();
    const qint32 width = window->value(key + kWidth).toInteger();
    const qint32 height = window->value(key + kHeight).toInteger();
    // QRect takes left and top first, the reverse of the order in which they are stored.
    return QRect(left, top, width, height);
}

// --- The colour list ----------------------------------------------------------------

void Store::SetPrefColorList(const QString& prefix)
{
    // The list is copied, so the loop writes a fixed snapshot; a key of another type is skipped
    // with a message per entry.
    const std::vector<ColorListClass> colors = ColorModule::myColorList;
    // Entries are numbered from 0: prefix "Main" gives "MainColor0" and "MainColorName0", then
    // "MainColor1", and so on.
    for (size_t i = 0; i < colors.size(); ++i) {
        const QString number = platform::Str(qint64(i));
        SetPrefColor(prefix + QStringLiteral("Color") + number, colors[i].TheColor);
        SetPrefString(prefix + QStringLiteral("ColorName") + number, colors[i].TheColorName);
    }
    // The count is written after the entries it describes.
    SetPrefInteger(prefix + QStringLiteral("Number"), qint32(colors.size()));
}

void Store::GetPrefColorList(const QString& prefix)
{
    const qint32 stored = GetPrefInteger(prefix + QStringLiteral("Number"), 0);
    // A missing, zero or negative count falls back to the default colour list.
    if (stored < 1) {
        ColorModule::MakeDefaultColorList();
        return;
    }
    // The count is capped at kMaxStoredColors, so a large number in the file cannot make the loop
    // run long.
    const int count = qMin(stored, kMaxStoredColors);
    std::vector<ColorListClass> colors;
    colors.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString number = platform::Str(qint64(i));
        ColorListClass entry;
        // Missing entries read as black and "Untitled", so the list always holds the capped count.
        entry.TheColor = GetPrefColor(prefix + QStringLiteral("Color") + number, QColor(0, 0, 0));
        entry.TheColorName =
            GetPrefString(prefix + QStringLiteral("ColorName") + number, QStringLiteral("Untitled"));
        colors.push_back(entry);
    }
    // The global list is replaced only once every entry has been read.
    ColorModule::myColorList = std::move(colors);
}

}  // namespace XMLPreferences
