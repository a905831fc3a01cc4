#pragma once
// The Qt face of a platform::ListBox: an item model with one item per row,
// for views and assistive technology, and the list's own notifications
// (selection, cell editing, focus and scroll requests) as signals.
//
// The list tells its model of every change while it makes it: rows inserted,
// removed and changed become the model's signals, and the rows that a
// rebuild (ListBox::RebuildScope) replaces become one reset. While a reset is
// under way the list's notifications wait; they follow the reset, so a view
// never hears of a row that it has not been told of.
//
// What an item says of its row (what a screen reader reads, "Buy milk,
// checked, level 2"):
//  - DisplayRole, AccessibleTextRole: its name, the texts of the visible
//    columns (column 0 in a to-do list), each very long one cut short as
//    the row shows it;
//  - CheckStateRole (lists with a check-box column): its check box; setting
//    it is the user's toggle and raises CellAction;
//  - AccessibleDescriptionRole: "checked" or "not checked", "level N" (from
//    1 at the top, hierarchical lists), "expanded" or "collapsed" (folder
//    rows), joined by ", ";
//  - LevelRole, FolderRole, ExpandedRole: the same as numbers and flags.

#include <QAbstractListModel>

#include <optional>

namespace platform {

class ListBox;

class ListBoxModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LevelRole = Qt::UserRole + 1,  ///< int: 1 at the top level
        FolderRole,                    ///< bool: a folder row
        ExpandedRole,                  ///< bool: an open folder row
    };

    explicit ListBoxModel(ListBox& list);
    ~ListBoxModel() override;

    ListBox& list() const { return m_list; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    /// The item of a row (views ask for every row each time they lay the rows out).
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// True between the start and the end of a reset.
    bool isResetting() const { return m_resetting; }

signals:
    /// The selected row changed (-1: none).
    void listIndexChanged(int row);
    /// A cell's edit started; the list's ActiveCell is its editor.
    void editStarted(int row, int column);
    /// The program changed the editor's text or selection.
    void editorChanged();
    /// The cell edit ended (before the list raises CellLostFocus).
    void editEnded();
    /// The list (false) or its cell editor (true) is to take the keyboard focus.
    void focusRequested(bool editor);
    /// The list is to show this row as its first visible row.
    void scrollRequested(int firstVisibleRow);
    /// Column widths or types, the row height or the hierarchy changed.
    void settingsChanged();

private:
    friend class ListBox;
    friend class ListCellEditor;

    // Called by the list around its changes.
    void willInsert(int first, int last);
    void inserted();
    void willRemove(int first, int last);
    void removed();
    void rowsChanged(int first, int last);
    void startReset();
    void finishReset();

    // The list's notifications: at once, or after a running reset.
    void selectionChanged();
    void editBegun(int row, int column);
    void editorTextChanged();
    void editFinished();
    void focusWanted(bool editor);
    void scrollWanted(int firstVisibleRow);
    void layoutSettingsChanged();

    QString rowName(int row) const;
    QString rowDescription(int row) const;

    ListBox& m_list;
    bool m_resetting = false;
    // What happened during the reset, told once it is over.
    bool m_selectionChangedInReset = false;
    std::optional<bool> m_focusInReset;
    std::optional<int> m_scrollInReset;
    bool m_settingsChangedInReset = false;
};

}  // namespace platform
