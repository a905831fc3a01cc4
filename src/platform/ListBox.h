#pragma once
// The hierarchical list box: a flat list of visible rows, each with a depth,
// an optional folder (disclosure triangle) and a number of cells holding text,
// a check box and a tag. This is the row model only, with no widget behind
// it, so everything that fills or reads a list is testable without a display.
// Its Qt face is a platform::ListBoxModel (Model()), an item model that tells
// views about every change; platform::ListBoxView shows it on screen and
// turns the user's clicks, keys and drags into the calls and events below.
//
// Events are plain callbacks, raised synchronously, in the order the calls
// below describe:
//  - opening a folder row (Expanded(row, true)) raises ExpandRow before the
//    call returns, and rows added while it runs go under that row, after the
//    rows already added under it in the same event;
//  - closing a folder row removes the rows under it, then raises CollapseRow;
//  - a change of the selected row raises Change at once, also when the
//    selected row is removed (the selection then becomes -1);
//  - ending a cell edit puts the editor's text into the cell and raises
//    CellLostFocus before the call that ended it returns; cancelling it
//    (Escape) keeps the text the cell had when the edit began and raises
//    CellEditCancelled, then CellLostFocus;
//  - CellAction is raised for the user's clicks on a check box only, never
//    for check marks set by code;
//  - a drop is reported by DragReorderRows as the row index the dragged row is
//    to take; the list never moves rows itself.
//
// Nested opening: folders opened from inside an ExpandRow handler are opened
// at once, as a plain recursive call, up to kMaxNestedExpands levels. Deeper
// than that, the list queues the request and opens the folder as soon as the
// handler that asked returns, in the same depth-first order; the rows end up
// the same, and the call stack stays bounded for a tree of any depth.
//
// Rows are counted from 0; columns from 0. Reading a cell of a row or column
// that does not exist throws platform::OutOfBoundsException, as the framework does.

#include "platform/EditableText.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QPainter;
class QRect;

namespace platform {

class ListBox;

/// The tag of a cell: nothing, an object of the list's owner (held by
/// address; the list never looks at it), or any other value.
class ListTag {
public:
    ListTag() = default;
    ListTag(std::nullptr_t) { }
    explicit ListTag(void* object) : m_object(object) { }
    explicit ListTag(QVariant value)
    {
        if (value.isValid())
            m_other = std::make_shared<const QVariant>(std::move(value));
    }

    /// True when the tag holds nothing.
    bool IsNil() const { return !m_object && !m_other; }
    /// True when the tag holds an object of the owner's.
    bool IsObject() const { return m_object != nullptr; }
    /// That object, or nullptr when the tag holds nothing or another value.
    void* Object() const { return m_object; }
    /// The other value (invalid when the tag is nil or an object).
    const QVariant& Other() const
    {
        static const QVariant none;
        return m_other ? *m_other : none;
    }

    bool operator==(const ListTag& other) const
    {
        return m_object == other.m_object && Other() == other.Other();
    }

private:
    // An object tag is a plain address: rows tagged with their objects are
    // made by the hundred thousand, and such a tag costs nothing to copy.
    void* m_object = nullptr;
    std::shared_ptr<const QVariant> m_other;
};
/// The in-place editor of the cell being edited (ListBox::ActiveCell). It
/// lives while the edit lasts; SetText raises the list's CellTextChange.
class ListCellEditor : public EditableText {
public:
    QString Text() const override { return m_text; }
    void SetText(const QString& text) override;
    int SelStart() const override { return m_selStart; }
    void SetSelStart(int start) override;
    int SelLength() const override { return m_selLength; }
    void SetSelLength(int length) override;

    /// Gives the editor the keyboard focus (it already has it while open).
    void SetFocus();

    int Row() const { return m_row; }
    int Column() const { return m_column; }
    /// The cell's text when the edit began.
    QString OriginalText() const { return m_originalText; }

    /// Used by the view while the user types: the new text and caret, raising
    /// CellTextChange when the text differs.
    void UserEdited(const QString& text, int selStart, int selLength);
    /// Used by the view when the user moves the caret or the selection.
    void UserSelected(int selStart, int selLength);

private:
    friend class ListBox;
    ListCellEditor(ListBox& list, int row, int column, QString text);

    ListBox& m_list;
    int m_row;
    int m_column;
    QString m_text;
    QString m_originalText;
    int m_selStart = 0;
    int m_selLength = 0;
};

class ListBoxModel;

class ListBox {
public:
    /// Column types (ColumnType).
    static constexpr int TypeDefault = 0;
    static constexpr int TypeNormal = 1;
    static constexpr int TypeCheckBox = 2;
    static constexpr int TypeEditable = 3;

    /// Folders opened by recursive calls before requests are queued.
    static constexpr int kMaxNestedExpands = 48;

    explicit ListBox(int columnCount = 1);
    virtual ~ListBox();
    ListBox(const ListBox&) = delete;
    ListBox& operator=(const ListBox&) = delete;

    // ---- layout settings ----------------------------------------------------
    int ColumnCount() const { return static_cast<int>(m_columnTypes.size()); }
    /// Sets the number of columns (1 to 64); existing rows keep their cells.
    void ColumnCount(int count);
    /// The widths as the framework writes them (",0,0,0": the first takes the rest).
    QString ColumnWidths() const { return m_columnWidths; }
    void ColumnWidths(const QString& widths);
    /// The width of a column given the list's width (0 for hidden columns).
    int ColumnWidthFor(int column, int listWidth) const;
    int ColumnType(int column) const;
    void ColumnType(int column, int type);
    bool Hierarchical() const { return m_hierarchical; }
    void Hierarchical(bool on);
    /// The row height of the layout, made for the 10-point system font.
    int DefaultRowHeight() const { return m_rowHeight; }
    void DefaultRowHeight(int height);
    /// The height of a line of text in the list's font and in the font the
    /// layout's row height was made for (the view tells them, 0 for unknown).
    void TextHeights(int text, int layoutText);
    /// The height of every row: the layout's, or more where the list's font
    /// is taller than the one the layout was made for. Rows keep the room
    /// the layout leaves around a line of its font's text, so a larger font
    /// shows whole, descenders included.
    int RowHeight() const;
    bool EnableDragReorder() const { return m_dragReorder; }
    void EnableDragReorder(bool on) { m_dragReorder = on; }

    // ---- rows ---------------------------------------------------------------
    int ListCount() const { return m_rowCount; }
    /// Opens a rebuild: until the outermost scope closes, the rows may change
    /// at will and the list's model tells its views of all of it as one
    /// reset (a rebuild replaces every row; one signal per row would only
    /// cost). The list's own events are raised as always.
    class RebuildScope {
    public:
        explicit RebuildScope(ListBox& list);
        ~RebuildScope();
        RebuildScope(const RebuildScope&) = delete;
        RebuildScope& operator=(const RebuildScope&) = delete;

    private:
        ListBox& m_list;
    };
    /// The index of the row added last (also when it is not the last row); -1 before any.
    int LastIndex() const { return m_lastIndex; }
    /// Adds a plain row with `text` in column 0: at the end of the list, or
    /// while ExpandRow is being raised for a row, under that row.
    void AddRow(const QString& text);
    /// The same for a folder row (closed).
    void AddFolder(const QString& text);
    /// Adds a plain or folder row (as AddRow / AddFolder) and sets, in one
    /// call, column 0's tag and check box and the numbers of columns 1, 2, …
    /// A list rebuilt after every edit adds rows by the hundred thousand.
    void AddRowWithCells(const QString& text, bool folder, const ListTag& tag, bool checked,
                         std::initializer_list<qint64> numbers);
    /// Inserts a plain row at `row`, at the depth of the row it displaces (top level at the end).
    void InsertRow(int row, const QString& text);
    /// Removes one row (a folder's rows under it stay). Ends an edit of that row first.
    void RemoveRow(int row);
    /// Removes every row; afterwards ListIndex is -1. Ends a running edit first.
    void DeleteAllRows();

    /// True when some row's column 0 text is empty (for the row being edited,
    /// its editor's text). Kept as the rows change: no look through the rows.
    bool AnyRowWithEmptyText() const;

    /// Depth of a row: 0 at the top level, one more per folder above it.
    int RowDepth(int row) const;
    bool RowIsFolder(int row) const;

    /// Whether a folder row is open.
    bool Expanded(int row) const;
    /// Opens or closes a folder row (nothing for a plain row or no change).
    /// Opening raises ExpandRow before it returns; closing ends an edit under
    /// the row, removes the rows under it and raises CollapseRow.
    void Expanded(int row, bool open);

    // ---- cells --------------------------------------------------------------
    /// A cell's text; while the cell is being edited, the editor's text.
    QString Cell(int row, int column) const;
    void Cell(int row, int column, const QString& text);
    /// The cell's value as a number (the leading number of its text, 0 for none).
    qint32 CellValue(int row, int column) const;
    /// Sets a cell to the decimal text of `value` (cheaper than Cell(row, column, Str(value))).
    void CellValue(int row, int column, qint64 value);
    /// Makes the list keep, for the numbers stored in one column (CellValue
    /// or AddRowWithCells; not texts), which row holds each, so that
    /// RowOfKey finds a row without looking through the rows. -1: none.
    void KeyColumn(int column);
    int KeyColumn() const { return m_keyColumn; }
    /// The first row whose key column holds this number; -1 when none does.
    int RowOfKey(qint64 key) const;
    ListTag CellTag(int row, int column) const;
    void CellTag(int row, int column, const ListTag& tag);
    bool CellCheck(int row, int column) const;
    /// Sets a check box from code; raises no CellAction.
    void CellCheck(int row, int column, bool checked);

    // ---- selection and scrolling -------------------------------------------
    /// The selected row, -1 for none.
    int ListIndex() const { return m_listIndex; }
    /// Selects a row (-1: none); raises Change when the selection changes.
    void ListIndex(int row);
    bool Selected(int row) const { return row >= 0 && row == m_listIndex; }
    /// First visible row.
    int ScrollPosition() const;
    void ScrollPosition(int row);

    // ---- in-place editing ---------------------------------------------------
    /// Starts editing a cell (ending any running edit first); the editor
    /// holds the cell's text with the insertion point at its end, and gets
    /// the focus. Raises the cell-got-focus event.
    void EditCell(int row, int column);
    /// The editor of the cell being edited, nullptr when none is.
    ListCellEditor* ActiveCell() const { return m_editor.get(); }
    bool IsEditing() const { return m_editor != nullptr; }
    /// Ends a running edit: the text goes into the cell, then the
    /// cell-lost-focus event is raised. Nothing when no cell is being edited.
    void EndEdit();
    /// Ends a running edit without taking what was typed (Escape): the cell
    /// keeps the text it had when the edit began. Raises CellEditCancelled,
    /// then, as every end of an edit, CellLostFocus. Nothing when no cell is
    /// being edited.
    void CancelEdit();

    // ---- focus --------------------------------------------------------------
    /// Gives the list the keyboard focus (ending a running cell edit).
    void SetFocus();
    /// True while the list or its cell editor has the keyboard focus.
    bool HasKeyboardFocus() const { return m_hasKeyboardFocus; }

    // ---- events (bound by the owner) -----------------------------------------
    std::function<void()> Open;
    std::function<void()> Change;
    std::function<void(int row)> ExpandRow;
    std::function<void(int row)> CollapseRow;
    std::function<void(int row, int column)> CellAction;
    std::function<void(int row, int column)> CellTextChange;
    std::function<void(int row, int column)> CellGotFocus;
    std::function<void(int row, int column)> CellLostFocus;
    /// An edit was cancelled; the editor holds the cell's text again.
    std::function<void(int row, int column)> CellEditCancelled;
    /// Returns true when the owner took the click; the list then does nothing with it.
    std::function<bool(int row, int column, int x, int y)> CellClick;
    std::function<void(int row, int column)> DoubleClick;
    /// Every mouse press, before anything else; true takes the press.
    std::function<bool(int x, int y)> MouseDown;
    /// Keys typed while the list has the focus (no cell edited); true consumes the key.
    std::function<bool(const QString& key)> KeyDown;
    /// Keys typed in the cell editor; true consumes the key.
    std::function<bool(int row, int column, const QString& key)> CellKeyDown;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;
    /// A drop: the index the dragged (selected) row is to take. True accepts it;
    /// the list never moves rows itself.
    std::function<bool(int newPosition, int parentRow)> DragReorderRows;
    /// Paints the background of one cell; the painter's origin is the cell's
    /// top-left corner and `cell` is (0, 0, width, height). True: painted.
    std::function<bool(QPainter& g, const QRect& cell, int row, int column)> CellBackgroundPaint;
    std::function<void()> EnableMenuItems;

    // ---- raising events (the view calls these; subclasses may override) ------
    virtual void Event_Open();
    virtual bool Event_CellClick(int row, int column, int x, int y);
    virtual void Event_DoubleClick(int row, int column);
    virtual void Event_CellGotFocus(int row, int column);
    virtual void Event_CellLostFocus(int row, int column);
    virtual void Event_EnableMenuItems();
    virtual bool Event_MouseDown(int x, int y);
    virtual bool Event_KeyDown(const QString& key);
    virtual bool Event_CellKeyDown(int row, int column, const QString& key);
    virtual void Event_GotFocus();
    virtual void Event_LostFocus();
    virtual bool Event_DragReorderRows(int newPosition, int parentRow);
    virtual bool Event_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);

    /// The user clicked a check box: toggles it and raises CellAction.
    void UserToggledCheck(int row, int column);
    /// The view reports a change of its keyboard focus (list or its editor).
    void UserFocusChanged(bool hasFocus);
    /// The view reports that the user scrolled (first visible row).
    void UserScrolled(int firstVisibleRow) { m_scrollPosition = firstVisibleRow < 0 ? 0 : firstVisibleRow; }

    // ---- the Qt face ----------------------------------------------------------
    /// The item model that shows this list to views and assistive
    /// technology; made on first use, it lives as long as the list.
    ListBoxModel& Model();

private:
    friend class ListCellEditor;
    struct Row;
    class RowStore;
    struct ExpandContext {
        int row;       // the row being opened
        int insertAt;  // where the next row added during the event goes; kAtEnd: after the last row
        int depth;     // the depth of the rows added during the event
    };
    static constexpr int kAtEnd = -2;
    struct PendingExpand {
        quint32 id;
        int row;
        std::uint64_t insertsAt;
    };

    Row& addRow(const QString& text, bool folder);
    /// A new row at `at` holding `text` in column 0, the places the list
    /// keeps moved past it.
    Row& emplaceRowAt(int at, const QString& text);
    /// A row was added at `at` in the middle of the list or under an opening
    /// row: the places the list keeps from there on move down by one.
    void movePlacesPast(int at, bool atEnd);
    void removeRows(int first, int count);
    void openFolder(int row);
    void runExpand(int row);
    void drainPendingExpands(std::size_t base);
    int findRowById(quint32 id, int guess) const;
    int lastDescendant(int row) const;
    const Row& rowAt(int row) const;
    Row& rowAt(int row);
    void checkColumn(int column) const;
    void setSelection(int row, bool raise);
    void editorTextChanged();
    /// A cell of the row changed: the model is told.
    void cellChanged(int row);
    /// Sets a cell's text or number, keeping the count of empty names.
    void putText(Row& row, int column, const QString& text);
    void putNumber(Row& row, int column, qint64 value);

    // What the model hears, as the rows change (nothing without a model).
    void willInsert(int first, int count);
    void inserted();
    void willRemove(int first, int count);
    void removed();
    void beginRebuild();
    void endRebuild();

    std::unique_ptr<RowStore> m_rows;
    std::vector<int> m_columnTypes;
    QString m_columnWidths;
    bool m_hierarchical = true;
    bool m_dragReorder = false;
    int m_rowHeight = 20;
    int m_textHeight = 0;        // a line of text in the list's font
    int m_layoutTextHeight = 0;  // the same in the font the layout was made for

    int m_rowCount = 0;
    int m_emptyTexts = 0;  // rows whose column 0 text is empty
    int m_lastIndex = -1;
    int m_listIndex = -1;
    std::uint64_t m_selectedId = 0;
    int m_scrollPosition = 0;
    bool m_hasKeyboardFocus = false;

    std::unique_ptr<ListCellEditor> m_editor;
    bool m_endingEdit = false;

    std::vector<ExpandContext> m_expandContexts;
    int m_placedContexts = 0;  // contexts whose insertAt is a row, not kAtEnd
    std::vector<PendingExpand> m_pendingExpands;
    int m_expandNesting = 0;
    // Identifies a row while an opening waits for it (see drainPendingExpands);
    // numbered afresh whenever the list is emptied, so it never runs out.
    quint32 m_nextRowId = 1;
    int m_keyColumn = -1;
    int m_rebuildDepth = 0;

    std::unique_ptr<ListBoxModel> m_model;
};

}  // namespace platform
