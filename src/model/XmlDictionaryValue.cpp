/*
 * Implements the variant Value and its two shared containers. A Value holds one alternative of a
 * std::variant: the factory functions choose the alternative, and kind, the conversions and the
 * accessors dispatch on it with std::visit or std::get_if. Dictionary keeps its entries in a
 * vector in insertion order, plus a hash from text keys to positions; setValue, remove and
 * reindexFrom keep the two in step. Dictionary and Collection hand their values to releaseNested
 * when destroyed or cleared, so deeply nested containers are freed from a work list instead of by
 * recursive destructors.
 */
#include "model/XmlDictionaryValue.h"

#include "platform/Failures.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace XMLDictionary {

namespace {

// Merges the call operators of several lambdas into one visitor. For each variant alternative,
// overload resolution prefers the non-template lambda of that exact type, and a generic lambda
// takes whatever remains.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduction guide, so that Overloaded { lambdas... } deduces its bases without naming the lambda
// types.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Clamps into the qint32 range instead of wrapping: 3000000000 gives 2147483647, and -3000000000
// gives -2147483648.
qint32 saturate32(qint64 value)
{
    return qint32(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

qint64 realToInt64(double value)
{
    // NaN has no integer meaning, so it converts to 0.
    if (std::isnan(value))
        return 0;
    // 9.2233720368547758e18 is 2^63. Casting a double at or beyond it to qint64 is undefined
    // behaviour, so such a value saturates to the limit instead.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    // Within range the cast truncates toward zero: -2.7 gives -2 and 2.7 gives 2.
    return static_cast<qint64>(value);
}

}  // namespace

// --- Value -----------------------------------------------------------------

Value Value::fromInteger(qint32 value)
{
    return Value(Data(value));
}
Value Value::fromInt64(qint64 value)
{
    return Value(Data(value));
}
Value Value::fromSingle(float value)
{
    return Value(Data(Single {value}));
}
Value Value::fromReal(double value)
{
    return Value(Data(value));
}
Value Value::fromDate(const QDateTime& value)
{
    return Value(Data(value));
}
Value Value::fromText(const QString& value)
{
    return Value(Data(value));
}
Value Value::fromBoolean(bool value)
{
    return Value(Data(value));
}

Value Value::fromColor(const QColor& value)
{
    const QRgb rgb = value.rgb();
    // Packs the channels into the integer form: red 255, green 128, blue 0 gives 0xFF8000, which
    // is 16744448.
    return fromRgb24(quint32(qRed(rgb)) << 16 | quint32(qGreen(rgb)) << 8 | quint32(qBlue(rgb)));
}

Value Value::fromRgb24(quint32 rgb)
{
    // Only the low 24 bits are kept: 0x01FF8000 stores 0xFF8000.
    return Value(Data(Color24 {rgb & 0xFFFFFFu}));
}

Value Value::fromDictionary(DictionaryRef dictionary)
{
    // A null reference gives nil, so a Value never holds a null container. The same holds below
    // for a null file and a null other object.
    return dictionary ? Value(Data(std::move(dictionary))) : Value();
}

Value Value::fromCollection(CollectionRef collection)
{
    return collection ? Value(Data(std::move(collection))) : Value();
}

Value Value::fromMemoryBlock(const QByteArray& bytes)
{
    return Value(Data(Memory {bytes}));
}
Value Value::fromFolderItem(const platform::FolderItem& item)
{
    return item.isNull() ? Value() : Value(Data(item));
}

Value Value::fromOtherObject(std::shared_ptr<const void> object)
{
    return object ? Value(Data(Other {std::move(object)})) : Value();
}

ValueKind Value::kind() const
{
    // The generic lambda catches the remaining alternatives (containers, memory blocks, files and
    // other objects), and all of them report Object.
    return std::visit(Overloaded {
                          [](std::monostate) { return ValueKind::Nil; },
                          [](qint32) { return ValueKind::Integer; },
                          [](qint64) { return ValueKind::Int64; },
                          [](const Single&) { return ValueKind::Single; },
                          [](double) { return ValueKind::Real; },
                          [](const QDateTime&) { return ValueKind::Date; },
                          [](const QString&) { return ValueKind::Text; },
                          [](bool) { return ValueKind::Boolean; },
                          [](const Color24&) { return ValueKind::Color; },
                          [](const auto&) { return ValueKind::Object; },
                      },
                      m_data);
}

ObjectKind Value::objectKind() const
{
    return std::visit(Overloaded {
                          [](const DictionaryRef&) { return ObjectKind::Dictionary; },
                          [](const CollectionRef&) { return ObjectKind::Collection; },
                          [](const Memory&) { return ObjectKind::MemoryBlock; },
                          [](const platform::FolderItem&) { return ObjectKind::FolderItem; },
                          [](const Other&) { return ObjectKind::Other; },
                          [](const auto&) { return ObjectKind::None; },
                      },
                      m_data);
}

qint64 Value::toInt64() const
{
    // Colours give their packed integer and texts go through platform::Val. Dates and objects fall
    // to the generic lambda and give 0.
    return std::visit(Overloaded {
                          [](qint32 v) { return qint64(v); },
                          [](qint64 v) { return v; },
                          [](const Single& v) { return realToInt64(v.value); },
                          [](double v) { return realToInt64(v); },
                          [](const QString& v) { return realToInt64(platform::Val(v)); },
                          [](bool v) { return qint64(v ? 1 : 0); },
                          [](const Color24& v) { return qint64(v.rgb); },
                          [](const auto&) { return qint64(0); },
                      },
                      m_data);
}

qint32 Value::toInteger() const
{
    // Converts through 64 bits and then saturates, so a Real of 1e10 gives 2147483647 rather than
    // a wrapped value.
    return saturate32(toInt64());
}

double Value::toReal() const
{
    return std::visit(Overloaded {
                          [](qint32 v) { return double(v); },
                          [](qint64 v) { return double(v); },
                          [](const Single& v) { return double(v.value); },
                          [](double v) { return v; },
                          [](const QString& v) { return platform::Val(v); },
                          [](bool v) { return v ? 1.0 : 0.0; },
                          [](const Color24& v) { return double(v.rgb); },
                          [](const auto&) { return 0.0; },
                      },
                      m_data);
}

bool Value::toBoolean() const
{
    return std::visit(Overloaded {
                          [](bool v) { return v; },
                          [](const QString& v) { return platform::SameText(v, u"True"); },
                          [](qint32 v) { return v != 0; },
                          [](qint64 v) { return v != 0; },
                          [](const Single& v) { return v.value != 0; },
                          [](double v) { return v != 0; },
                          [](const auto&) { return false; },
                      },
                      m_data);
}

QString Value::toText() const
{
    return std::visit(Overloaded {
                          [](const QString& v) { return v; },
                          [](qint32 v) { return platform::Str(qint64(v)); },
                          [](qint64 v) { return platform::Str(v); },
                          [](const Single& v) { return platform::Str(double(v.value)); },
                          [](double v) { return platform::Str(v); },
                          [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); },
                          [](const Color24& v) {
                              // A field width of 6 pads with zeros and base 16 gives hex digits,
                              // which are then upper-cased: 0xFF8000 gives "&hFF8000", and
                              // 0x00000A gives "&h00000A".
                              return QStringLiteral("&h") +
                                  QStringLiteral("%1").arg(v.rgb, 6, 16, QLatin1Char('0')).toUpper();
                          },
                          [](const QDateTime& v) { return v.toString(Qt::ISODateWithMs); },
                          [](const auto&) { return QString(); },
                      },
                      m_data);
}

quint32 Value::toRgb24() const
{
    if (const auto* color = std::get_if<Color24>(&m_data))
        return color->rgb;
    return 0;
}

QColor Value::toColor() const
{
    const quint32 rgb = toRgb24();
    // A non-colour gives 0 here, and so black.
    return QColor(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

QDateTime Value::toDate() const
{
    if (const auto* date = std::get_if<QDateTime>(&m_data))
        return *date;
    return {};
}

DictionaryRef Value::dictionary() const
{
    if (const auto* d = std::get_if<DictionaryRef>(&m_data))
        return *d;
    return {};
}

CollectionRef Value::collection() const
{
    if (const auto* c = std::get_if<CollectionRef>(&m_data))
        return *c;
    return {};
}

QByteArray Value::memoryBlock() const
{
    if (const auto* m = std::get_if<Memory>(&m_data))
        return m->bytes;
    return {};
}

platform::FolderItem Value::folderItem() const
{
    if (const auto* f = std::get_if<platform::FolderItem>(&m_data))
        return *f;
    return {};
}

const void* Value::objectIdentity() const
{
    // Only containers and other objects have an identity. A memory block or a file gives null,
    // even though its kind is Object.
    return std::visit(Overloaded {
                          [](const DictionaryRef& d) -> const void* { return d.get(); },
                          [](const CollectionRef& c) -> const void* { return c.get(); },
                          [](const Other& o) -> const void* { return o.object.get(); },
                          [](const auto&) -> const void* { return nullptr; },
                      },
                      m_data);
}

bool Value::operator==(const Value& other) const
{
    // Compares the variants. Different alternatives are unequal even when they hold the same
    // number, so Integer 5 and Int64 5 differ. Shared pointers compare by address, so two distinct
    // empty dictionaries differ.
    return m_data == other.m_data;
}

void releaseNested(std::vector<Value>&& values)
{
    // The work list replaces recursion, so a chain of thousands of nested dictionaries is freed at
    // constant stack depth.
    std::vector<Value> work = std::move(values);
    while (!work.empty()) {
        Value value = std::move(work.back());
        work.pop_back();
        // A container whose last reference is this value is emptied into the
        // work list before it dies, so its destructor has nothing left to free.
        if (auto* dictionary = std::get_if<DictionaryRef>(&value.m_data)) {
            // A use_count of 1 means this work-list value holds the last reference, so the
            // container would die here. A container still referenced elsewhere is left intact and
            // only loses this one reference.
            if (dictionary->use_count() == 1) {
                Dictionary& d = **dictionary;
                for (int i = 0; i < d.count(); ++i) {
                    work.push_back(d.key(i));
                    work.push_back(d.valueAt(i));
                }
                // The container is emptied while its contents sit in the work list. Its
                // destructor, which runs when value goes out of scope, then finds nothing left to
                // release.
                d.clear();
            }
        } else if (auto* collection = std::get_if<CollectionRef>(&value.m_data)) {
            if (collection->use_count() == 1) {
                Collection& c = **collection;
                // Collection items are counted from 1, hence the loop bounds.
                for (int i = 1; i <= c.count(); ++i)
                    work.push_back(c.item(i));
                c.clear();
            }
        }
    }
}

// --- Dictionary ------------------------------------------------------------

Dictionary::~Dictionary()
{
    std::vector<Value> values;
    values.reserve(m_entries.size() * 2);
    for (Entry& entry : m_entries) {
        values.push_back(std::move(entry.key));
        values.push_back(std::move(entry.value));
    }
    m_entries.clear();
    // Entries are moved out first, so the nested values are released iteratively rather than by
    // the vector's destructor recursing into each container.
    releaseNested(std::move(values));
}

Value Dictionary::key(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return m_entries[size_t(index)].key;
}

Value Dictionary::valueAt(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return m_entries[size_t(index)].value;
}

qsizetype Dictionary::find(const Value& key) const
{
    // Text keys are looked up in the hash. Other keys need a linear scan with Value equality, so
    // an Integer key 1 never matches an Int64 key 1.
    if (key.kind() == ValueKind::Text)
        return m_textIndex.value(key.toText(), -1);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key)
            return qsizetype(i);
    }
    return -1;
}

Value Dictionary::value(const Value& key, const Value& fallback) const
{
    const qsizetype position = find(key);
    return position < 0 ? fallback : m_entries[size_t(position)].value;
}

void Dictionary::setValue(const Value& key, const Value& value)
{
    const qsizetype position = find(key);
    if (position >= 0) {
        m_entries[size_t(position)].value = value;
        return;
    }
    // The new entry will sit at the current size, so that position is recorded before the push.
    if (key.kind() == ValueKind::Text)
        m_textIndex.insert(key.toText(), qsizetype(m_entries.size()));
    m_entries.push_back({key, value});
}

bool Dictionary::remove(const Value& key)
{
    const qsizetype position = find(key);
    if (position < 0)
        return false;
    if (m_entries[size_t(position)].key.kind() == ValueKind::Text)
        m_textIndex.remove(m_entries[size_t(position)].key.toText());
    m_entries.erase(m_entries.begin() + position);
    // Erasing shifts the following entries down by one, so their recorded positions must be
    // refreshed: removing position 2 of 5 rewrites the entries now at 2 and 3.
    reindexFrom(position);
    return true;
}

void Dictionary::clear()
{
    // The dictionary, index included, is emptied before any held value is released, so it is
    // already in its empty state while nested containers are torn down.
    std::vector<Entry> entries = std::move(m_entries);
    m_entries.clear();
    m_textIndex.clear();
    std::vector<Value> values;
    for (Entry& entry : entries) {
        values.push_back(std::move(entry.key));
        values.push_back(std::move(entry.value));
    }
    entries.clear();
    releaseNested(std::move(values));
}

void Dictionary::reindexFrom(qsizetype position)
{
    for (size_t i = size_t(position); i < m_entries.size(); ++i) {
        if (m_entries[i].key.kind() == ValueKind::Text)
            m_textIndex.insert(m_entries[i].key.toText(), qsizetype(i));
    }
}

// --- Collection ------------------------------------------------------------

Collection::~Collection()
{
    releaseNested(std::move(m_items));
}

void Collection::clear()
{
    std::vector<Value> items = std::move(m_items);
    m_items.clear();
    releaseNested(std::move(items));
}

Value Collection::item(int index) const
{
    // Positions run from 1 to count and are stored at index - 1. Position 0 or count + 1 throws,
    // where Dictionary would return nil.
    if (index < 1 || index > count())
        throw platform::OutOfBoundsException(
            QStringLiteral("Collection item %1 of %2").arg(index).arg(count()));
    return m_items[size_t(index - 1)];
}

}  // namespace XMLDictionary
