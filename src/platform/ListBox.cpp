#include "platform/ListBox.h"

#include "platform/Failures.h"
#include "platform/ListBoxModel.h"
#include "platform/text/Text.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>

namespace platform {

namespace {
constexpr int kInlineColumns = 4;
constexpr int kMaxColumns = 64;

// The throws of the bounds checks, kept out of line so that the checks
// themselves stay small enough to be inlined where rows are read.
[[noreturn]] Q_NEVER_INLINE Q_DECL_COLD_FUNCTION void throwRowOutOfBounds(int row, int count)
{
    throw OutOfBoundsException(QStringLiteral("row %1 of %2").arg(row).arg(count));
}

[[noreturn]] Q_NEVER_INLINE Q_DECL_COLD_FUNCTION void throwColumnOutOfBounds(int column, int count)
{
    throw OutOfBoundsException(QStringLiteral("column %1 of %2").arg(column).arg(count));
}
}  // namespace

// ---- rows ------------------------------------------------------------------------

// One row, kept small (one cache line): a list is rebuilt whole after every
// edit, so rows are made by the hundred thousand. Column 0's text, check box
// and object tag and the numbers of columns 1 to 3 (while they fit 32 bits)
// are stored in the row; anything else (texts in columns 1 to 3, more
// columns, other tags, larger numbers) in a rarely made extra part.
struct ListBox::Row {
    struct Extra {
        std::vector<QString> texts;   // by column
        std::vector<qint64> numbers;  // by column, where the row cannot hold them
        std::vector<bool> numeric;    // by column: `numbers` holds the cell's number
        std::vector<bool> checks;     // by column
        std::vector<ListTag> tags;    // by column

        template <typename T> static T get(const std::vector<T>& v, int column, T fallback = T())
        {
            const auto index = static_cast<std::size_t>(column);
            return index < v.size() ? v[index] : fallback;
        }
        template <typename T> static void put(std::vector<T>& v, int column, T value)
        {
            const auto index = static_cast<std::size_t>(column);
            if (v.size() <= index)
                v.resize(index + 1);
            v[index] = std::move(value);
        }
    };

    Row() = default;
    explicit Row(const QString& text) : text0(text) { }

    QString text0;
    void* object0 = nullptr;  // column 0's tag when it is an object
    std::unique_ptr<Extra> extra;
    std::array<qint32, kInlineColumns - 1> numbers {};  // columns 1 to 3 while numeric (numericMask)
    quint32 id = 0;
    int depth = 0;
    quint8 numericMask = 0;  // bit c: column c (1 to 3) holds a number in `numbers`
    bool checked0 = false;
    bool folder = false;
    bool expanded = false;

    Extra& ensureExtra()
    {
        if (!extra)
            extra = std::make_unique<Extra>();
        return *extra;
    }

    bool numericInline(int column) const
    {
        return column > 0 && column < kInlineColumns && (numericMask & (1u << column));
    }

    // The number a cell holds as a number; nothing for a text cell.
    std::optional<qint64> number(int column) const
    {
        if (numericInline(column))
            return numbers[static_cast<std::size_t>(column - 1)];
        if (extra && Extra::get(extra->numeric, column, false))
            return Extra::get(extra->numbers, column, qint64(0));
        return std::nullopt;
    }

    QString text(int column) const
    {
        if (column == 0)
            return text0;
        if (const auto n = number(column))
            return Str(*n);
        return extra ? Extra::get(extra->texts, column) : QString();
    }

    void forgetNumber(int column)
    {
        if (column < kInlineColumns)
            numericMask = static_cast<quint8>(numericMask & ~(1u << column));
        if (extra && Extra::get(extra->numeric, column, false))
            Extra::put(extra->numeric, column, false);
    }

    void setText(int column, const QString& value)
    {
        if (column == 0) {
            text0 = value;
            return;
        }
        forgetNumber(column);
        if (value.isEmpty() && (!extra || Extra::get(extra->texts, column).isEmpty()))
            return;
        Extra::put(ensureExtra().texts, column, value);
    }

    void setNumber(int column, qint64 value)
    {
        if (column == 0) {
            text0 = Str(value);
            return;
        }
        if (extra && !Extra::get(extra->texts, column).isEmpty())
            Extra::put(extra->texts, column, QString());
        const bool fits =
            value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
        if (column < kInlineColumns && fits) {
            forgetNumber(column);
            numbers[static_cast<std::size_t>(column - 1)] = static_cast<qint32>(value);
            numericMask = static_cast<quint8>(numericMask | (1u << column));
            return;
        }
        forgetNumber(column);
        Extra& e = ensureExtra();
        Extra::put(e.numbers, column, value);
        Extra::put(e.numeric, column, true);
    }

    bool checked(int column) const
    {
        if (column == 0)
            return checked0;
        return extra && Extra::get(extra->checks, column, false);
    }

    void setChecked(int column, bool value)
    {
        if (column == 0)
            checked0 = value;
        else if (value || extra)
            Extra::put(ensureExtra().checks, column, value);
    }
};

// The rows as a gap buffer: rows before the gap in `front`, rows after it in
// `back` in reverse order. Rows are added where the last ones went (at the
// end while a list is built, under an opening folder while it opens), so
// moving the gap is rare and adding a row costs O(1) even mid-list.
//
// The store also keeps the key index (ListBox::KeyColumn): for each number in
// the key column, where its row is. A place is kept as a slot that stays
// right while rows come and go at the gap: a row in `front` keeps its index,
// a row in `back` its place counted from the end; only rows that the gap
// passes over get a new slot. Keys from 0 up to a bound are looked up
// directly in a vector; a generation number empties it in O(1).
class ListBox::RowStore {
public:
    int size() const { return static_cast<int>(m_front.size() + m_back.size()); }

    Row& at(int i)
    {
        const auto index = static_cast<std::size_t>(i);
        if (index < m_front.size())
            return m_front[index];
        return m_back[m_back.size() - 1 - (index - m_front.size())];
    }
    const Row& at(int i) const { return const_cast<RowStore*>(this)->at(i); }

    /// A new row at `i` with `text` in column 0.
    Q_ALWAYS_INLINE Row& emplace(int i, const QString& text)
    {
        if (static_cast<std::size_t>(i) != m_front.size())
            moveGap(i);
        return m_front.emplace_back(text);
    }

    void erase(int first, int count)
    {
        moveGap(first + count);
        if (m_keyColumn >= 0) {
            for (int i = first; i < first + count; ++i)
                unindex(i);
        }
        m_front.erase(m_front.end() - count, m_front.end());
    }

    void clear()
    {
        m_front.clear();
        m_back.clear();
        clearKeys();
    }

    // ---- the key index ----

    void setKeyColumn(int column)
    {
        m_keyColumn = column;
        clearKeys();
        if (column >= 0) {
            for (int i = 0; i < size(); ++i)
                index(i);
        }
    }

    /// Row `i` now holds its key (after it was set or the row was added).
    void index(int i) { index(i, at(i)); }
    Q_ALWAYS_INLINE void index(int i, const Row& row)
    {
        const std::optional<qint64> key = row.number(m_keyColumn);
        if (!key)
            return;
        const qint32 slot = slotOf(i);
        KeyEntry& entry = entryFor(*key);
        if (entry.generation == m_generation && entry.slot != kEmpty && entry.slot != slot)
            entry.slot = kAmbiguous;  // two rows hold it: the first is found by looking
        else
            entry = {m_generation, slot};
    }

    /// Row `i` is about to lose its key (before it changes or the row goes).
    void unindex(int i)
    {
        const std::optional<qint64> key = keyOf(i);
        if (!key)
            return;
        KeyEntry* entry = findEntry(*key);
        if (entry && entry->slot == slotOf(i))
            entry->slot = kEmpty;
    }

    int rowOfKey(qint64 key) const
    {
        if (m_keyColumn < 0)
            return -1;
        const KeyEntry* entry = const_cast<RowStore*>(this)->findEntry(key);
        if (!entry || entry->slot == kEmpty)
            return -1;
        if (entry->slot != kAmbiguous)
            return indexOf(entry->slot);
        for (int i = 0; i < size(); ++i) {
            if (keyOf(i) == key)
                return i;
        }
        return -1;
    }

private:
    struct KeyEntry {
        quint32 generation = 0;
        qint32 slot = kEmpty;
    };
    static constexpr qint32 kEmpty = INT_MIN;
    static constexpr qint32 kAmbiguous = INT_MIN + 1;
    // Keys below this go into the vector; others (rare) into a hash.
    static constexpr qint64 kDirectKeys = qint64(1) << 22;

    std::optional<qint64> keyOf(int i) const { return at(i).number(m_keyColumn); }

    qint32 slotOf(int i) const
    {
        const auto index = static_cast<std::size_t>(i);
        if (index < m_front.size())
            return static_cast<qint32>(i);
        const auto fromEnd = m_back.size() - 1 - (index - m_front.size());
        return -static_cast<qint32>(fromEnd) - 1;
    }

    int indexOf(qint32 slot) const
    {
        if (slot >= 0)
            return slot;
        return size() - 1 - (-slot - 1);
    }

    // The entry of a key, made when there is none: a key the vector holds
    // already is found inline, the rest (growing the vector, the hash) out of line.
    KeyEntry& entryFor(qint64 key)
    {
        if (key >= 0 && static_cast<quint64>(key) < m_direct.size())
            return m_direct[static_cast<std::size_t>(key)];
        return newEntryFor(key);
    }

    Q_NEVER_INLINE KeyEntry& newEntryFor(qint64 key)
    {
        if (key >= 0 && key < kDirectKeys) {
            const auto k = static_cast<std::size_t>(key);
            m_direct.resize(std::max(k + 1, m_direct.size() * 2));
            return m_direct[k];
        }
        return m_other[key];
    }

    KeyEntry* findEntry(qint64 key)
    {
        KeyEntry* entry = nullptr;
        if (key >= 0 && key < kDirectKeys) {
            if (static_cast<std::size_t>(key) < m_direct.size())
                entry = &m_direct[static_cast<std::size_t>(key)];
        } else if (auto it = m_other.find(key); it != m_other.end()) {
            entry = &*it;
        }
        return entry && entry->generation == m_generation ? entry : nullptr;
    }

    void clearKeys()
    {
        m_other.clear();
        if (++m_generation == 0) {
            m_direct.assign(m_direct.size(), KeyEntry());
            m_generation = 1;
        }
    }

    // A row crossed the gap: its key follows it to its new slot.
    void moved(const Row& row, qint32 from, qint32 to)
    {
        const std::optional<qint64> key = row.number(m_keyColumn);
        if (!key)
            return;
        KeyEntry* entry = findEntry(*key);
        if (entry && entry->slot == from)
            entry->slot = to;
    }

    void moveGap(int i)
    {
        const auto target = static_cast<std::size_t>(i);
        while (m_front.size() > target) {
            if (m_keyColumn >= 0)
                moved(m_front.back(), static_cast<qint32>(m_front.size() - 1),
                      -static_cast<qint32>(m_back.size()) - 1);
            m_back.push_back(std::move(m_front.back()));
            m_front.pop_back();
        }
        while (m_front.size() < target) {
            if (m_keyColumn >= 0)
                moved(m_back.back(), -static_cast<qint32>(m_back.size() - 1) - 1,
                      static_cast<qint32>(m_front.size()));
            m_front.push_back(std::move(m_back.back()));
            m_back.pop_back();
        }
    }

    std::vector<Row> m_front;
    std::vector<Row> m_back;

    int m_keyColumn = -1;
    quint32 m_generation = 1;
    std::vector<KeyEntry> m_direct;
    QHash<qint64, KeyEntry> m_other;
};

// ---- the cell editor --------------------------------------------------------------

ListCellEditor::ListCellEditor(ListBox& list, int row, int column, QString text)
    : m_list(list), m_row(row), m_column(column), m_text(std::move(text)), m_originalText(m_text)
{
    m_selStart = static_cast<int>(m_text.size());
}

void ListCellEditor::SetText(const QString& text)
{
    m_text = text;
    m_selStart = static_cast<int>(m_text.size());
    m_selLength = 0;
    m_list.editorTextChanged();
}

void ListCellEditor::SetSelStart(int start)
{
    m_selStart = std::clamp(start, 0, static_cast<int>(m_text.size()));
    m_selLength = 0;
    if (m_list.m_model)
        m_list.m_model->editorTextChanged();
}

void ListCellEditor::SetSelLength(int length)
{
    m_selLength = std::clamp(length, 0, static_cast<int>(m_text.size()) - m_selStart);
    if (m_list.m_model)
        m_list.m_model->editorTextChanged();
}

void ListCellEditor::SetFocus()
{
    if (m_list.m_model)
        m_list.m_model->focusWanted(true);
}

void ListCellEditor::UserEdited(const QString& text, int selStart, int selLength)
{
    const bool changed = text != m_text;
    m_text = text;
    UserSelected(selStart, selLength);
    if (changed && m_list.CellTextChange)
        m_list.CellTextChange(m_row, m_column);
}

void ListCellEditor::UserSelected(int selStart, int selLength)
{
    m_selStart = std::clamp(selStart, 0, static_cast<int>(m_text.size()));
    m_selLength = std::clamp(selLength, 0, static_cast<int>(m_text.size()) - m_selStart);
}

// ---- the list -----------------------------------------------------------------------

ListBox::ListBox(int columnCount) : m_rows(std::make_unique<RowStore>())
{
    ColumnCount(columnCount);
}

ListBox::~ListBox() = default;

ListBoxModel& ListBox::Model()
{
    if (!m_model)
        m_model = std::make_unique<ListBoxModel>(*this);
    return *m_model;
}

void ListBox::ColumnCount(int count)
{
    if (count < 1 || count > kMaxColumns)
        throw OutOfBoundsException(QStringLiteral("column count %1").arg(count));
    m_columnTypes.resize(static_cast<std::size_t>(count), TypeDefault);
    if (m_model)
        m_model->layoutSettingsChanged();
}

void ListBox::ColumnWidths(const QString& widths)
{
    m_columnWidths = widths;
    if (m_model)
        m_model->layoutSettingsChanged();
}

int ListBox::ColumnWidthFor(int column, int listWidth) const
{
    checkColumn(column);
    const QStringList parts = m_columnWidths.split(QLatin1Char(','));
    // Fixed widths and percentages first; the rest is shared by the columns
    // whose width is empty or "*".
    std::vector<int> widths(m_columnTypes.size(), -1);
    int fixed = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const QString part = i < static_cast<std::size_t>(parts.size())
            ? parts[static_cast<qsizetype>(i)].trimmed()
            : QString();
        if (part.isEmpty() || part == QLatin1String("*")) {
            ++flexible;
            continue;
        }
        int width = part.endsWith(QLatin1Char('%')) ? static_cast<int>(listWidth * Val(part) / 100.0)
                                                    : ValInt32(part);
        widths[i] = std::max(0, width);
        fixed += widths[i];
    }
    const auto index = static_cast<std::size_t>(column);
    if (widths[index] >= 0)
        return widths[index];
    return flexible ? std::max(0, (listWidth - fixed) / flexible) : 0;
}

int ListBox::ColumnType(int column) const
{
    checkColumn(column);
    return m_columnTypes[static_cast<std::size_t>(column)];
}

void ListBox::ColumnType(int column, int type)
{
    checkColumn(column);
    m_columnTypes[static_cast<std::size_t>(column)] = type;
    if (m_model)
        m_model->layoutSettingsChanged();
}

void ListBox::Hierarchical(bool on)
{
    m_hierarchical = on;
    if (m_model)
        m_model->layoutSettingsChanged();
}

void ListBox::DefaultRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
    if (m_model)
        m_model->layoutSettingsChanged();
}

void ListBox::TextHeights(int text, int layoutText)
{
    text = std::max(0, text);
    layoutText = std::max(0, layoutText);
    if (text == m_textHeight && layoutText == m_layoutTextHeight)
        return;
    m_textHeight = text;
    m_layoutTextHeight = layoutText;
    if (m_model)
        m_model->layoutSettingsChanged();
}

int ListBox::RowHeight() const
{
    const int room = std::max(0, m_rowHeight - m_layoutTextHeight);
    return std::max(m_rowHeight, m_textHeight + room);
}

bool ListBox::AnyRowWithEmptyText() const
{
    int empty = m_emptyTexts;
    if (m_editor && m_editor->m_column == 0 && m_editor->m_row >= 0 && m_editor->m_row < m_rowCount) {
        empty -= m_rows->at(m_editor->m_row).text0.isEmpty() ? 1 : 0;
        empty += m_editor->m_text.isEmpty() ? 1 : 0;
    }
    return empty > 0;
}

void ListBox::putText(Row& row, int column, const QString& text)
{
    if (column == 0)
        m_emptyTexts += (text.isEmpty() ? 1 : 0) - (row.text0.isEmpty() ? 1 : 0);
    row.setText(column, text);
}

void ListBox::putNumber(Row& row, int column, qint64 value)
{
    if (column == 0 && row.text0.isEmpty())
        --m_emptyTexts;
    row.setNumber(column, value);
}

const ListBox::Row& ListBox::rowAt(int row) const
{
    if (row < 0 || row >= m_rowCount)
        throwRowOutOfBounds(row, m_rowCount);
    return m_rows->at(row);
}

ListBox::Row& ListBox::rowAt(int row)
{
    return const_cast<Row&>(static_cast<const ListBox*>(this)->rowAt(row));
}

void ListBox::checkColumn(int column) const
{
    if (column < 0 || column >= ColumnCount())
        throwColumnOutOfBounds(column, ColumnCount());
}

// ---- what the model hears ------------------------------------------------------------

Q_ALWAYS_INLINE void ListBox::willInsert(int first, int count)
{
    if (!m_model || m_model->isResetting())
        return;
    if (m_rebuildDepth > 0)
        m_model->startReset();
    else
        m_model->willInsert(first, first + count - 1);
}

Q_ALWAYS_INLINE void ListBox::inserted()
{
    if (m_model && !m_model->isResetting())
        m_model->inserted();
}

void ListBox::willRemove(int first, int count)
{
    if (!m_model || m_model->isResetting())
        return;
    if (m_rebuildDepth > 0)
        m_model->startReset();
    else
        m_model->willRemove(first, first + count - 1);
}

void ListBox::removed()
{
    if (m_model && !m_model->isResetting())
        m_model->removed();
}

void ListBox::cellChanged(int row)
{
    if (m_model && !m_model->isResetting())
        m_model->rowsChanged(row, row);
}

void ListBox::beginRebuild()
{
    ++m_rebuildDepth;
}

void ListBox::endRebuild()
{
    if (--m_rebuildDepth == 0 && m_model)
        m_model->finishReset();
}

ListBox::RebuildScope::RebuildScope(ListBox& list) : m_list(list)
{
    m_list.beginRebuild();
}

ListBox::RebuildScope::~RebuildScope()
{
    m_list.endRebuild();
}

// ---- rows -----------------------------------------------------------------------------

void ListBox::AddRow(const QString& text)
{
    addRow(text, false);
    inserted();
}

void ListBox::AddFolder(const QString& text)
{
    addRow(text, true);
    inserted();
}

// Adding a row (addRow, emplaceRowAt, willInsert, inserted and the store's
// emplace and index) is inlined into the calls that add rows: a rebuild adds
// them by the hundred thousand, and the calls alone were a good part of its time.
Q_ALWAYS_INLINE ListBox::Row& ListBox::addRow(const QString& text, bool folder)
{
    int at = ListCount();
    int depth = 0;
    if (!m_expandContexts.empty() && m_expandContexts.back().row >= 0) {
        const ExpandContext& context = m_expandContexts.back();
        if (context.insertAt != kAtEnd)
            at = context.insertAt;
        depth = context.depth;
    }
    willInsert(at, 1);
    Row& row = emplaceRowAt(at, text);
    row.folder = folder && m_hierarchical;
    row.depth = depth;
    if (text.isEmpty())
        ++m_emptyTexts;
    m_lastIndex = at;
    return row;
}

void ListBox::AddRowWithCells(const QString& text, bool folder, const ListTag& tag, bool checked,
                              std::initializer_list<qint64> numbers)
{
    if (static_cast<int>(numbers.size()) >= ColumnCount())
        throw OutOfBoundsException(
            QStringLiteral("%1 numbers for %2 columns").arg(numbers.size()).arg(ColumnCount()));
    Row& row = addRow(text, folder);
    row.checked0 = checked;
    int column = 1;
    for (const qint64 number : numbers) {
        if (column < kInlineColumns && number >= std::numeric_limits<qint32>::min() &&
            number <= std::numeric_limits<qint32>::max()) {
            row.numbers[static_cast<std::size_t>(column - 1)] = static_cast<qint32>(number);
            row.numericMask = static_cast<quint8>(row.numericMask | (1u << column));
        } else {
            row.setNumber(column, number);
        }
        ++column;
    }
    row.object0 = tag.Object();
    if (m_keyColumn >= 0)
        m_rows->index(m_lastIndex, row);
    inserted();
    if (!tag.IsNil() && !tag.IsObject())
        CellTag(m_lastIndex, 0, tag);
}

void ListBox::InsertRow(int row, const QString& text)
{
    if (row < 0 || row > ListCount())
        throw OutOfBoundsException(QStringLiteral("row %1 of %2").arg(row).arg(ListCount()));
    const int depth = row < ListCount() ? m_rows->at(row).depth : 0;
    willInsert(row, 1);
    Row& added = emplaceRowAt(row, text);
    if (text.isEmpty())
        ++m_emptyTexts;
    added.depth = depth;
    m_lastIndex = row;
    inserted();
}

Q_ALWAYS_INLINE ListBox::Row& ListBox::emplaceRowAt(int at, const QString& text)
{
    const bool atEnd = at == m_rowCount;
    Row& row = m_rows->emplace(at, text);
    ++m_rowCount;
    row.id = m_nextRowId++;
    // Rows added at the end move nothing: only the openings that add under
    // a row in the middle of the list need their places moved.
    if (!atEnd || m_placedContexts > 0)
        movePlacesPast(at, atEnd);
    return row;
}

void ListBox::movePlacesPast(int at, bool atEnd)
{
    for (ExpandContext& context : m_expandContexts) {
        if (context.row >= at)
            ++context.row;
        if (context.insertAt >= at)
            ++context.insertAt;
    }
    if (!atEnd) {
        if (m_listIndex >= at)
            ++m_listIndex;
        if (m_lastIndex >= at)
            ++m_lastIndex;
        if (m_editor && m_editor->m_row >= at)
            ++m_editor->m_row;
    }
}

void ListBox::removeRows(int first, int count)
{
    if (count <= 0)
        return;
    // An edit of a row that goes ends first, so its text reaches the owner
    // while the row still exists.
    if (m_editor && m_editor->m_row >= first && m_editor->m_row < first + count) {
        EndEdit();
        count = std::min(count, ListCount() - first);
        if (count <= 0)
            return;
    }
    const int end = first + count;
    willRemove(first, count);
    for (int row = first; row < end; ++row) {
        if (m_rows->at(row).text0.isEmpty())
            --m_emptyTexts;
    }
    m_rows->erase(first, count);
    m_rowCount -= count;
    for (ExpandContext& context : m_expandContexts) {
        if (context.row >= end)
            context.row -= count;
        else if (context.row >= first)
            context.row = -1;  // the opening row went: later rows go to the end
        if (context.insertAt >= end) {
            context.insertAt -= count;
        } else if (context.insertAt > first) {
            context.insertAt = first;
        }
        if (context.insertAt != kAtEnd && context.insertAt == ListCount()) {
            context.insertAt = kAtEnd;
            --m_placedContexts;
        }
    }
    if (m_lastIndex >= end)
        m_lastIndex -= count;
    else if (m_lastIndex >= first)
        m_lastIndex = -1;
    if (m_editor && m_editor->m_row >= end)
        m_editor->m_row -= count;
    bool selectionLost = false;
    if (m_listIndex >= end) {
        m_listIndex -= count;
    } else if (m_listIndex >= first) {
        m_listIndex = -1;
        selectionLost = true;
    }
    removed();
    if (selectionLost) {
        if (m_model)
            m_model->selectionChanged();
        if (Change)
            Change();
    }
}

void ListBox::RemoveRow(int row)
{
    rowAt(row);
    removeRows(row, 1);
}

void ListBox::DeleteAllRows()
{
    EndEdit();
    const int count = ListCount();
    const bool hadSelection = m_listIndex != -1;
    const bool ownReset = m_model && m_rebuildDepth == 0 && count > 0;
    if (ownReset)
        m_model->startReset();
    else if (count > 0)
        willRemove(0, count);
    m_rows->clear();
    if (m_expandContexts.empty() && m_pendingExpands.empty())
        m_nextRowId = 1;  // no opening waits for a row: numbering starts afresh
    m_rowCount = 0;
    m_emptyTexts = 0;
    m_lastIndex = -1;
    m_listIndex = -1;
    for (ExpandContext& context : m_expandContexts) {
        context.row = -1;
        if (context.insertAt != kAtEnd)
            --m_placedContexts;
        context.insertAt = kAtEnd;
    }
    if (ownReset)
        m_model->finishReset();
    else if (count > 0)
        removed();
    if (hadSelection) {
        if (m_model)
            m_model->selectionChanged();
        if (Change)
            Change();
    }
}

int ListBox::RowDepth(int row) const
{
    return rowAt(row).depth;
}

bool ListBox::RowIsFolder(int row) const
{
    return rowAt(row).folder;
}

bool ListBox::Expanded(int row) const
{
    return rowAt(row).expanded;
}

int ListBox::lastDescendant(int row) const
{
    const int depth = m_rows->at(row).depth;
    int last = row;
    const int count = ListCount();
    while (last + 1 < count && m_rows->at(last + 1).depth > depth)
        ++last;
    return last;
}

void ListBox::Expanded(int row, bool open)
{
    Row& target = rowAt(row);
    if (!target.folder || target.expanded == open)
        return;
    target.expanded = open;
    cellChanged(row);
    if (open) {
        openFolder(row);
        return;
    }
    const int last = lastDescendant(row);
    removeRows(row + 1, last - row);
    if (CollapseRow)
        CollapseRow(row);
}

void ListBox::openFolder(int row)
{
    if (m_expandNesting >= kMaxNestedExpands) {
        // Too deep to recurse: open it once the handler that asked returns.
        m_pendingExpands.push_back({m_rows->at(row).id, row, 0});
        return;
    }
    const std::size_t base = m_pendingExpands.size();
    runExpand(row);
    if (m_pendingExpands.size() > base)
        drainPendingExpands(base);
}

void ListBox::runExpand(int row)
{
    // The folder's rows go right after it: at the end when it is the last row.
    const bool atEnd = row + 1 == ListCount();
    m_expandContexts.push_back({row, atEnd ? kAtEnd : row + 1, m_rows->at(row).depth + 1});
    if (!atEnd)
        ++m_placedContexts;
    ++m_expandNesting;
    struct Leave {
        ListBox& list;
        ~Leave()
        {
            --list.m_expandNesting;
            if (list.m_expandContexts.back().insertAt != kAtEnd)
                --list.m_placedContexts;
            list.m_expandContexts.pop_back();
        }
    } leave {*this};
    if (ExpandRow)
        ExpandRow(row);
}

void ListBox::drainPendingExpands(std::size_t base)
{
    // The requests of one handler sit in the order it made them; the rows of
    // a request's folder go under it, so every later request (a later
    // sibling or a sibling of an ancestor) lies below those rows and moves
    // down by the number of rows each expansion adds. `shift` counts them;
    // an entry's `insertsAt` holds the shift at the time its index was exact.
    std::uint64_t shift = 0;
    const auto settle = [&](std::size_t from) {
        for (std::size_t i = from; i < m_pendingExpands.size(); ++i)
            m_pendingExpands[i].insertsAt = shift;
        std::reverse(m_pendingExpands.begin() + static_cast<std::ptrdiff_t>(from), m_pendingExpands.end());
    };
    settle(base);
    while (m_pendingExpands.size() > base) {
        const PendingExpand request = m_pendingExpands.back();
        m_pendingExpands.pop_back();
        const int guess = request.row + static_cast<int>(shift - request.insertsAt);
        const int row = findRowById(request.id, guess);
        if (row < 0 || !m_rows->at(row).expanded)
            continue;  // removed or closed meanwhile
        const int before = ListCount();
        const std::size_t mark = m_pendingExpands.size();
        runExpand(row);
        shift += static_cast<std::uint64_t>(ListCount() - before);
        settle(mark);
    }
}

int ListBox::findRowById(quint32 id, int guess) const
{
    const int count = ListCount();
    if (guess >= 0 && guess < count && m_rows->at(guess).id == id)
        return guess;
    // The owner changed rows elsewhere meanwhile: look for the row.
    for (int row = 0; row < count; ++row) {
        if (m_rows->at(row).id == id)
            return row;
    }
    return -1;
}

// ---- cells ------------------------------------------------------------------------

QString ListBox::Cell(int row, int column) const
{
    const Row& r = rowAt(row);
    checkColumn(column);
    if (m_editor && m_editor->m_row == row && m_editor->m_column == column)
        return m_editor->m_text;
    return r.text(column);
}

void ListBox::Cell(int row, int column, const QString& text)
{
    Row& r = rowAt(row);
    checkColumn(column);
    const bool key = column == m_keyColumn;
    if (key)
        m_rows->unindex(row);
    putText(r, column, text);
    if (key)
        m_rows->index(row);
    cellChanged(row);
}

qint32 ListBox::CellValue(int row, int column) const
{
    const Row& r = rowAt(row);
    checkColumn(column);
    if (m_editor && m_editor->m_row == row && m_editor->m_column == column)
        return ValInt32(m_editor->m_text);
    if (r.numericInline(column))
        return r.numbers[static_cast<std::size_t>(column - 1)];  // 32 bits already
    if (const auto number = r.number(column))
        return ToInt32(static_cast<double>(*number));
    return ValInt32(r.text(column));
}

void ListBox::CellValue(int row, int column, qint64 value)
{
    Row& r = rowAt(row);
    checkColumn(column);
    const bool key = column == m_keyColumn;
    if (key)
        m_rows->unindex(row);
    putNumber(r, column, value);
    if (key)
        m_rows->index(row);
    cellChanged(row);
}

void ListBox::KeyColumn(int column)
{
    if (column != -1)
        checkColumn(column);
    m_keyColumn = column;
    m_rows->setKeyColumn(column);
}

int ListBox::RowOfKey(qint64 key) const
{
    return m_rows->rowOfKey(key);
}

ListTag ListBox::CellTag(int row, int column) const
{
    const Row& r = rowAt(row);
    checkColumn(column);
    if (column == 0 && r.object0)
        return ListTag(r.object0);
    return r.extra ? Row::Extra::get(r.extra->tags, column) : ListTag();
}

void ListBox::CellTag(int row, int column, const ListTag& tag)
{
    Row& r = rowAt(row);
    checkColumn(column);
    if (column == 0) {
        r.object0 = tag.Object();
        if (tag.IsObject() || tag.IsNil()) {
            if (r.extra)
                Row::Extra::put(r.extra->tags, 0, ListTag());
            return;
        }
    }
    if (tag.IsNil() && !r.extra)
        return;
    Row::Extra::put(r.ensureExtra().tags, column, tag);
}

bool ListBox::CellCheck(int row, int column) const
{
    const Row& r = rowAt(row);
    checkColumn(column);
    return r.checked(column);
}

void ListBox::CellCheck(int row, int column, bool checked)
{
    Row& r = rowAt(row);
    checkColumn(column);
    if (r.checked(column) == checked)
        return;
    r.setChecked(column, checked);
    cellChanged(row);
}

void ListBox::UserToggledCheck(int row, int column)
{
    CellCheck(row, column, !CellCheck(row, column));
    if (CellAction)
        CellAction(row, column);
}

// ---- selection and scrolling --------------------------------------------------------

void ListBox::ListIndex(int row)
{
    if (row < -1 || row >= ListCount())
        throw OutOfBoundsException(QStringLiteral("row %1 of %2").arg(row).arg(ListCount()));
    setSelection(row, true);
}

void ListBox::setSelection(int row, bool raise)
{
    if (row == m_listIndex)
        return;
    m_listIndex = row;
    if (m_model)
        m_model->selectionChanged();
    if (raise && Change)
        Change();
}

int ListBox::ScrollPosition() const
{
    return std::clamp(m_scrollPosition, 0, std::max(0, ListCount() - 1));
}

void ListBox::ScrollPosition(int row)
{
    m_scrollPosition = std::clamp(row, 0, std::max(0, ListCount() - 1));
    if (m_model)
        m_model->scrollWanted(m_scrollPosition);
}

// ---- editing ----------------------------------------------------------------------

void ListBox::EditCell(int row, int column)
{
    rowAt(row);
    checkColumn(column);
    EndEdit();
    if (row >= ListCount())
        throw OutOfBoundsException(QStringLiteral("row %1 of %2").arg(row).arg(ListCount()));
    m_editor.reset(new ListCellEditor(*this, row, column, Cell(row, column)));
    m_hasKeyboardFocus = true;
    if (m_model)
        m_model->editBegun(row, column);
    Event_CellGotFocus(row, column);
}

void ListBox::EndEdit()
{
    if (!m_editor || m_endingEdit)
        return;
    m_endingEdit = true;
    std::unique_ptr<ListCellEditor> editor = std::move(m_editor);
    const int row = editor->m_row;
    const int column = editor->m_column;
    const bool rowExists = row >= 0 && row < ListCount();
    if (rowExists)
        putText(m_rows->at(row), column, editor->m_text);
    editor.reset();
    if (m_model)
        m_model->editFinished();
    if (rowExists)
        cellChanged(row);
    m_endingEdit = false;
    Event_CellLostFocus(row, column);
}

void ListBox::CancelEdit()
{
    if (!m_editor || m_endingEdit)
        return;
    m_editor->m_text = m_editor->m_originalText;
    m_editor->m_selStart = static_cast<int>(m_editor->m_text.size());
    m_editor->m_selLength = 0;
    if (m_model)
        m_model->editorTextChanged();
    if (CellEditCancelled)
        CellEditCancelled(m_editor->m_row, m_editor->m_column);
    EndEdit();
}

void ListBox::editorTextChanged()
{
    if (m_model)
        m_model->editorTextChanged();
    if (m_editor && CellTextChange)
        CellTextChange(m_editor->m_row, m_editor->m_column);
}

// ---- focus ------------------------------------------------------------------------

void ListBox::SetFocus()
{
    EndEdit();
    m_hasKeyboardFocus = true;
    if (m_model)
        m_model->focusWanted(false);
}

void ListBox::UserFocusChanged(bool hasFocus)
{
    if (hasFocus == m_hasKeyboardFocus)
        return;
    m_hasKeyboardFocus = hasFocus;
    if (hasFocus)
        Event_GotFocus();
    else
        Event_LostFocus();
}

// ---- events -----------------------------------------------------------------------

void ListBox::Event_Open()
{
    if (Open)
        Open();
}

bool ListBox::Event_CellClick(int row, int column, int x, int y)
{
    return CellClick ? CellClick(row, column, x, y) : false;
}

void ListBox::Event_DoubleClick(int row, int column)
{
    if (DoubleClick)
        DoubleClick(row, column);
}

void ListBox::Event_CellGotFocus(int row, int column)
{
    if (CellGotFocus)
        CellGotFocus(row, column);
}

void ListBox::Event_CellLostFocus(int row, int column)
{
    if (CellLostFocus)
        CellLostFocus(row, column);
}

void ListBox::Event_EnableMenuItems()
{
    if (EnableMenuItems)
        EnableMenuItems();
}

bool ListBox::Event_MouseDown(int x, int y)
{
    return MouseDown ? MouseDown(x, y) : false;
}

bool ListBox::Event_KeyDown(const QString& key)
{
    return KeyDown ? KeyDown(key) : false;
}

bool ListBox::Event_CellKeyDown(int row, int column, const QString& key)
{
    return CellKeyDown ? CellKeyDown(row, column, key) : false;
}

void ListBox::Event_GotFocus()
{
    if (GotFocus)
        GotFocus();
}

void ListBox::Event_LostFocus()
{
    if (LostFocus)
        LostFocus();
}

bool ListBox::Event_DragReorderRows(int newPosition, int parentRow)
{
    return DragReorderRows ? DragReorderRows(newPosition, parentRow) : false;
}

bool ListBox::Event_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column)
{
    return CellBackgroundPaint ? CellBackgroundPaint(g, cell, row, column) : false;
}

}  // namespace platform
