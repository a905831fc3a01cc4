#pragma once
// The typed preference store: every setting of the program as a typed value
// under a text key, kept in one XML dictionary that is loaded from the
// preferences file at start-up and written back on request. A key keeps the
// kind of the value it holds; a read or write with another kind is refused
// with a message. Every read passes the default that applies when the key is
// missing.
//
// The store is one object reached through store(); the free functions of the
// namespace act on it. Tests install a fresh store with setStore().

#include "model/XmlDictionaryValue.h"

#include "platform/Failures.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace XMLPreferences {

/// The program's preferences file, in the user's preferences folder.
inline const QString kPreferencesFileName = QStringLiteral("Quillpads Preferences.qppref");

/// The largest preferences file the program reads: a real one takes a few
/// kilobytes.
inline constexpr qint64 kMaxPreferencesFileBytes = qint64(16) * 1024 * 1024;

/// A stored colour count beyond this is read as this many colours.
inline constexpr int kMaxStoredColors = 1000;

/// The texts of the store's messages.
QString InitializationMessage();
QString TypeMessage(const QString& key);
QString WriteFailureMessage();
QString NoFileMessage();
QString ParseFailureMessage();
/// The start of the message for a preferences file refused for its size:
/// the heading of one that cannot be loaded (ParseFailureMessage), then the
/// size, the limit and the file's path.
QString TooLargeMessage(const platform::FolderItem& file, qint64 size);
QString NoWindowMessage();
QString NotAWindowMessage(int typeCode);

class Store {
public:
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// Binds the store to the file of that name in the preferences folder and
    /// loads it. A file that cannot be read, that is larger than
    /// kMaxPreferencesFileBytes (refused unread), that was written by a newer
    /// version or whose root is not an XML dictionary's ("xmldict" or
    /// "plist") is renamed aside (".bad" appended) and the user is told; the
    /// store then starts empty. An empty name does nothing.
    void InitPrefFile(const QString& fileName);
    /// Writes the whole dictionary to the file, atomically. A failed write is
    /// reported and leaves the old file intact. True when written.
    bool WritePrefFile();

    void SetPrefString(const QString& key, const QString& value);
    void SetPrefInteger(const QString& key, qint32 value);
    void SetPrefColor(const QString& key, const QColor& value);
    void SetPrefBoolean(const QString& key, bool value);
    /// Stores bytes as Base64 text, in lines of 76 characters.
    void SetPrefData(const QString& key, const QByteArray& value);

    QString GetPrefString(const QString& key, const QString& defaultValue);
    qint32 GetPrefInteger(const QString& key, qint32 defaultValue);
    QColor GetPrefColor(const QString& key, const QColor& defaultValue);
    bool GetPrefBoolean(const QString& key, bool defaultValue);
    /// The decoded bytes, or the default unchanged.
    QByteArray GetPrefData(const QString& key, const QByteArray& defaultValue);

    /// Stores window bounds (left, top, width, height) as a nested dictionary
    /// under the key; nothing means "no window was given".
    void SetPrefWindow(const QString& key, const std::optional<QRect>& bounds);
    /// The stored window bounds; nothing when none are stored (or the entry is
    /// not a complete window entry).
    std::optional<QRect> GetPrefWindow(const QString& key);

    /// Stores ColorModule::myColorList under a key prefix.
    void SetPrefColorList(const QString& prefix);
    /// Replaces ColorModule::myColorList with the list stored under a prefix,
    /// or with the default colours when none is stored.
    void GetPrefColorList(const QString& prefix);

    /// True when the key may hold a value of that kind; otherwise shows the
    /// type message and gives false.
    bool RightType(const QString& key, const XMLDictionary::Value& value);
    /// True, after showing the initialisation message, when not initialised.
    bool NotInitialized();
    void ErrorInitMsg();

    bool isInitialized() const { return m_prefs && !m_prefFile.isNull(); }
    /// The dictionary of all preferences (null until initialised).
    const XMLDictionary::DictionaryRef& prefs() const { return m_prefs; }
    const platform::FolderItem& prefFile() const { return m_prefFile; }

private:
    /// Renames an unreadable file aside and tells the user why (`heading`).
    void setAside(const platform::FolderItem& file, const QString& heading);

    XMLDictionary::DictionaryRef m_prefs;
    platform::FolderItem m_prefFile;
    /// Set when an unreadable file could not be moved aside: it must not be
    /// overwritten, so writes are refused.
    bool m_writeBlocked = false;
};

/// The store in force.
Store& store();
/// Installs a store (tests install fresh ones) and returns the previous one.
/// Passing nothing installs a new, uninitialised store.
std::unique_ptr<Store> setStore(std::unique_ptr<Store> replacement);

inline void InitPrefFile(const QString& fileName)
{
    store().InitPrefFile(fileName);
}
inline bool WritePrefFile()
{
    return store().WritePrefFile();
}

inline void SetPrefString(const QString& key, const QString& value)
{
    store().SetPrefString(key, value);
}
inline void SetPrefInteger(const QString& key, qint32 value)
{
    store().SetPrefInteger(key, value);
}
inline void SetPrefColor(const QString& key, const QColor& value)
{
    store().SetPrefColor(key, value);
}
inline void SetPrefBoolean(const QString& key, bool value)
{
    store().SetPrefBoolean(key, value);
}
inline void SetPrefData(const QString& key, const QByteArray& value)
{
    store().SetPrefData(key, value);
}

inline QString GetPrefString(const QString& key, const QString& defaultValue)
{
    return store().GetPrefString(key, defaultValue);
}
inline qint32 GetPrefInteger(const QString& key, qint32 defaultValue)
{
    return store().GetPrefInteger(key, defaultValue);
}
inline QColor GetPrefColor(const QString& key, const QColor& defaultValue)
{
    return store().GetPrefColor(key, defaultValue);
}
inline bool GetPrefBoolean(const QString& key, bool defaultValue)
{
    return store().GetPrefBoolean(key, defaultValue);
}
inline QByteArray GetPrefData(const QString& key, const QByteArray& defaultValue)
{
    return store().GetPrefData(key, defaultValue);
}

/// Stores a window's bounds (its Left, Top, Width and Height) under the key;
/// a null window shows the no-window message.
template <class WindowType> void SetPrefWindow(const QString& key, const WindowType* window)
{
    std::optional<QRect> bounds;
    if (window)
        bounds = QRect(window->Left(), window->Top(), window->Width(), window->Height());
    store().SetPrefWindow(key, bounds);
}

/// Sets a window's top, left, width and height, in that order, from the entry
/// under the key; without an entry the window keeps its bounds.
template <class WindowType> void GetPrefWindow(const QString& key, WindowType* window)
{
    const std::optional<QRect> bounds = store().GetPrefWindow(key);
    if (!bounds)
        return;
    platform::NotNil(window, "window");
    window->setTop(bounds->y());
    window->setLeft(bounds->x());
    window->setWidth(bounds->width());
    window->setHeight(bounds->height());
}

inline void SetPrefColorList(const QString& prefix)
{
    store().SetPrefColorList(prefix);
}
inline void GetPrefColorList(const QString& prefix)
{
    store().GetPrefColorList(prefix);
}

inline bool RightType(const QString& key, const XMLDictionary::Value& value)
{
    return store().RightType(key, value);
}
inline bool NotInitialized()
{
    return store().NotInitialized();
}
inline void ErrorInitMsg()
{
    store().ErrorInitMsg();
}

}  // namespace XMLPreferences
