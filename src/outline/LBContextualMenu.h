#pragma once
// The contextual menu of a note's to-do list. It is filled anew each time it
// opens and carries the list cell it was opened on.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

class LBContextualMenu : public QObject {
    Q_OBJECT
public:
    explicit LBContextualMenu(QObject* parent = nullptr);

    qint32 Row = 0;     ///< the list row the menu was opened on, -1 for none
    qint32 Column = 0;  ///< the list column of that click, -1 for none

    /// Removes every entry.
    void DeleteAllRows();
    /// Appends an entry with the given text.
    void AddRow(const QString& text);
    /// Appends a separator (an entry with the text "-").
    void AddSeparator();
    /// The entries in order; separators are "-".
    const QStringList& Entries() const { return m_entries; }

    /// Pops the menu up at the mouse over `parent`; a chosen entry raises
    /// Action with its text before Open returns.
    void Open(QWidget* parent = nullptr);

    /// The chosen entry's text.
    std::function<void(const QString& item)> Action;
    /// Replaces the pop-up (tests): returns the text of the entry to choose, or nothing.
    std::function<std::optional<QString>(const LBContextualMenu& menu)> Chooser;

private:
    QStringList m_entries;
};
