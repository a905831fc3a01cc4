#pragma once
// The typed values of the XML dictionary and of the preference store: a small
// variant type with the kinds the program stores, and the two containers that
// hold them (Dictionary, Collection). Containers are shared objects: a value
// refers to a container, and two values holding the same container refer to
// the same object.

#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace XMLDictionary {

class Dictionary;
class Collection;
using DictionaryRef = std::shared_ptr<Dictionary>;
using CollectionRef = std::shared_ptr<Collection>;

/// The kinds of value, numbered by their type codes. The preference store
/// compares these codes, and one of its messages shows them.
enum class ValueKind : int {
    Nil = 0,
    Integer = 2,  ///< 32-bit signed integer
    Int64 = 3,    ///< 64-bit integer: kept, but has no element in the XML form
    Single = 4,   ///< single-precision real: kept, but has no element in the XML form
    Real = 5,     ///< double
    Date = 7,
    Text = 8,
    Object = 9,  ///< a dictionary, a collection, a block of bytes, a file or any other object
    Boolean = 11,
    Color = 16,  ///< 24-bit RGB
};

/// What an object value holds.
enum class ObjectKind { None, Dictionary, Collection, MemoryBlock, FolderItem, Other };

class Value {
public:
    Value() = default;  ///< nil

    static Value fromInteger(qint32 value);
    static Value fromInt64(qint64 value);
    static Value fromSingle(float value);
    static Value fromReal(double value);
    static Value fromDate(const QDateTime& value);
    static Value fromText(const QString& value);
    static Value fromBoolean(bool value);
    /// Kept as 24-bit RGB; alpha and colour model are dropped.
    static Value fromColor(const QColor& value);
    /// A colour from its integer form red × 65536 + green × 256 + blue.
    static Value fromRgb24(quint32 rgb);
    static Value fromDictionary(DictionaryRef dictionary);
    static Value fromCollection(CollectionRef collection);
    static Value fromMemoryBlock(const QByteArray& bytes);
    static Value fromFolderItem(const platform::FolderItem& item);
    /// Any other object; it has no element of its own in the XML form.
    static Value fromOtherObject(std::shared_ptr<const void> object);

    ValueKind kind() const;
    int typeCode() const { return static_cast<int>(kind()); }
    ObjectKind objectKind() const;
    bool isNil() const { return kind() == ValueKind::Nil; }

    /// Conversions as the variant performs them: numbers convert among
    /// themselves (reals truncate toward zero and saturate), a text converts by
    /// its leading number, a Boolean is 1 or 0, a colour gives its integer form.
    qint32 toInteger() const;
    qint64 toInt64() const;
    double toReal() const;
    /// True for a Boolean true, a non-zero number and the text "True" (any case).
    bool toBoolean() const;
    /// Texts as they are; numbers in decimal; Booleans "True"/"False"; a colour
    /// as "&h" and six hex digits; a date in its stored form; objects empty.
    QString toText() const;
    /// A colour as an RGB QColor; other values give black.
    QColor toColor() const;
    /// The colour's integer form (red × 65536 + green × 256 + blue), 0 for non-colours.
    quint32 toRgb24() const;
    QDateTime toDate() const;

    DictionaryRef dictionary() const;         ///< null unless a dictionary
    CollectionRef collection() const;         ///< null unless a collection
    QByteArray memoryBlock() const;           ///< empty unless a block of bytes
    platform::FolderItem folderItem() const;  ///< null unless a file
    /// The address of the object held (containers and other objects), else null.
    const void* objectIdentity() const;

    /// Equal kinds and equal contents; containers and other objects by identity.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    struct Color24 {
        quint32 rgb = 0;
        bool operator==(const Color24&) const = default;
    };
    struct Single {
        float value = 0;
        bool operator==(const Single&) const = default;
    };
    struct Memory {
        QByteArray bytes;
        bool operator==(const Memory&) const = default;
    };
    struct Other {
        std::shared_ptr<const void> object;
        bool operator==(const Other&) const = default;
    };
    using Data = std::variant<std::monostate, qint32, qint64, Single, double, QDateTime, QString, bool,
                              Color24, DictionaryRef, CollectionRef, Memory, platform::FolderItem, Other>;
    explicit Value(Data data) : m_data(std::move(data)) { }

    Data m_data;

    friend void releaseNested(std::vector<Value>&& values);
};

/// Releases values whose containers nest deeply without recursing once per
/// level: containers that would die with their last reference are emptied
/// into a work list first.
void releaseNested(std::vector<Value>&& values);

/// An ordered map from keys to values, in the order the keys were first
/// stored. Text keys compare exactly (with regard to case).
class Dictionary {
public:
    struct Entry {
        Value key;
        Value value;
    };

    static DictionaryRef create() { return std::make_shared<Dictionary>(); }
    Dictionary() = default;
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    int count() const { return int(m_entries.size()); }
    /// The key at an index from 0 (nil outside the range).
    Value key(int index) const;
    /// The value at an index from 0 (nil outside the range).
    Value valueAt(int index) const;
    bool hasKey(const Value& key) const { return find(key) >= 0; }
    bool hasKey(const QString& key) const { return hasKey(Value::fromText(key)); }
    /// The value under a key, or the fallback when the key is absent.
    Value value(const Value& key, const Value& fallback = {}) const;
    Value value(const QString& key, const Value& fallback = {}) const
    {
        return value(Value::fromText(key), fallback);
    }
    /// Stores a value, replacing the value of a present key in place.
    void setValue(const Value& key, const Value& value);
    void setValue(const QString& key, const Value& value) { setValue(Value::fromText(key), value); }
    /// Removes a key; false when it was absent.
    bool remove(const Value& key);
    bool remove(const QString& key) { return remove(Value::fromText(key)); }
    void clear();

private:
    qsizetype find(const Value& key) const;
    void reindexFrom(qsizetype position);

    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_textIndex;  // text keys → position in m_entries
};

/// An ordered list of values, counted from 1.
class Collection {
public:
    static CollectionRef create() { return std::make_shared<Collection>(); }
    Collection() = default;
    ~Collection();
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    int count() const { return int(m_items.size()); }
    /// The item at a position from 1; throws platform::OutOfBoundsException outside.
    Value item(int index) const;
    /// Appends a value.
    void add(const Value& value) { m_items.push_back(value); }
    void clear();

private:
    std::vector<Value> m_items;
};

}  // namespace XMLDictionary
