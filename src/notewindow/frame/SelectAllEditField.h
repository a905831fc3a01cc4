#pragma once
// The program's text field: a plain-text field (multi-line or one line) that
// answers the menu items "EditSelectAll", "NoteTimeStamp" and "NoteDateStamp"
// itself while it has the focus.

#include "platform/EditableText.h"
#include "platform/MenuItem.h"

#include <QPlainTextEdit>

#include <functional>

class SelectAllEditField : public QPlainTextEdit,
                           public platform::EditableText,
                           public platform::MenuHandlerHost {
    Q_OBJECT
public:
    explicit SelectAllEditField(QWidget* parent = nullptr, bool multiline = true);

    bool Multiline() const { return m_multiline; }

    // EditableText
    /// Exactly the text the field holds: no-break spaces and line separators
    /// stay as they are; only the document's own paragraph marks read as "\n".
    QString Text() const override;
    /// Replaces the text as an edit of the user's (a stamp): it can be undone.
    void SetText(const QString& text) override;
    /// The program's own fill (the note of another item, a prompt's preset):
    /// replaces the text and starts a fresh undo history, so that undo never
    /// brings back what the field showed before. Raises TextChange.
    void FillText(const QString& text);
    int SelStart() const override;
    void SetSelStart(int start) override;
    int SelLength() const override;
    void SetSelLength(int length) override;

    /// First visible line (0-based).
    int ScrollPosition() const;
    void ScrollPosition(int line);

    /// Enables "NoteTimeStamp", "NoteDateStamp" and "EditSelectAll", then
    /// raises EnableMenuItems.
    void Event_EnableMenuItems();
    /// Selects the whole text; returns false.
    bool _EditSelectAll_Action();
    /// Stamps the current time (preference "TimeFormat") into the field; returns false.
    bool _NoteTimeStamp_Action();
    /// Stamps the current date (preference "DateFormat") into the field; returns false.
    bool _NoteDateStamp_Action();

    // events
    std::function<void()> TextChange;
    std::function<bool(const QString& key)> KeyDown;
    std::function<void()> EnableMenuItems;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;

    // MenuHandlerHost
    bool hasMenuHandler(const QString& itemName) const override;
    bool invokeMenuHandler(const QString& itemName) override;
    void enableMenuItems() override { Event_EnableMenuItems(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    /// Pasted or dropped data that holds nothing (an empty clipboard) inserts
    /// nothing: Qt 6.4.2 reads the first of its formats without checking that
    /// there is one, and crashes.
    void insertFromMimeData(const QMimeData* source) override;

private:
    /// Offers a key to KeyDown; true when the handler consumed it.
    bool offerKey(QKeyEvent* event);

    bool m_multiline;
    bool m_keyOffered = false;  ///< KeyDown already saw the key being handled
};
