/*
 * A QPlainTextEdit subclass that reports its text, selection and scroll position through
 * EditableText, answers three menu items itself and hands keys to a KeyDown callback before normal
 * editing. Text, focus and menu-enabling events leave through std::function callbacks, each
 * checked before it is called, so an unset one is simply skipped. Tab and Backtab are offered to
 * KeyDown in event(), before Qt can move the focus. m_keyOffered stops keyPressEvent from offering
 * that same key a second time.
 */
#include "notewindow/frame/SelectAllEditField.h"

#include "outline/Stamps.h"
#include "platform/Keys.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QString kSelectAll = QStringLiteral("EditSelectAll");
const QString kTimeStamp = QStringLiteral("NoteTimeStamp");
const QString kDateStamp = QStringLiteral("NoteDateStamp");
}  // namespace

SelectAllEditField::SelectAllEditField(QWidget* parent, bool multiline)
    : QPlainTextEdit(parent), m_multiline(multiline)
{
    // Tab moves the focus instead of inserting a tab, which is why event() has to catch Tab and
    // Backtab.
    setTabChangesFocus(true);
    setLineWrapMode(multiline ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!multiline)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lambda reads TextChange at each emission, so the callback can be set or replaced at any
    // time after construction.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (TextChange)
            TextChange();
    });
}

QString SelectAllEditField::Text() const
{
    // toPlainText() would turn no-break spaces into spaces and line
    // separators into line feeds; the raw text keeps every character but the
    // paragraph marks that the document puts between its lines.
    QString text = document()->toRawText();
    // For example, a document with the lines "ab" and "cd" reads as "ab\ncd".
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void SelectAllEditField::SetText(const QString& text)
{
    // Replacing through a cursor keeps the change one edit, like typing.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    // In a one-line field each "\n" becomes a space, so "a\nb" is stored as "a b".
    cursor.insertText(m_multiline ? text : QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void SelectAllEditField::FillText(const QString& text)
{
    // Turning undo off empties the history; the fill itself is not recorded.
    QTextDocument* doc = document();
    // The order matters: if undo were turned back on before SetText, the fill would be recorded
    // and could be undone.
    doc->setUndoRedoEnabled(false);
    SetText(text);
    doc->setUndoRedoEnabled(true);
}

int SelectAllEditField::SelStart() const
{
    return textCursor().selectionStart();
}

void SelectAllEditField::SetSelStart(int start)
{
    QTextCursor cursor = textCursor();
    // Setting the position without KeepAnchor collapses the selection to length 0. For a
    // 5-character text, 9 clamps to 5 and -3 clamps to 0.
    cursor.setPosition(std::clamp(start, 0, static_cast<int>(Text().size())));
    setTextCursor(cursor);
}

int SelectAllEditField::SelLength() const
{
    const QTextCursor cursor = textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void SelectAllEditField::SetSelLength(int length)
{
    // A length past the end selects up to the end (Select All asks for one more).
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    // For example, with start 2, length 10 and a 5-character text, clamp(12, 2, 5) gives 5, so 3
    // characters are selected. A negative length gives an empty selection at start.
    const int end = std::clamp(start + std::max(0, length), start, static_cast<int>(Text().size()));
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void SelectAllEditField::insertFromMimeData(const QMimeData* source)
{
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

int SelectAllEditField::ScrollPosition() const
{
    // QPlainTextEdit scrolls by lines, so the vertical bar's value is the first visible line.
    return verticalScrollBar()->value();
}

void SelectAllEditField::ScrollPosition(int line)
{
    // setValue clamps the value to the scroll bar's range, so a line past the end scrolls as far
    // as the bar allows.
    verticalScrollBar()->setValue(line);
}

void SelectAllEditField::Event_EnableMenuItems()
{
    // A name with no menu item is skipped; the others are enabled on every call.
    for (const QString& name : {kTimeStamp, kDateStamp, kSelectAll}) {
        if (platform::MenuItem* item = platform::findMenuItem(name))
            item->Enable();
    }
    // The caller's callback runs last, after the field's own items are enabled, so it can enable
    // further items.
    if (EnableMenuItems)
        EnableMenuItems();
}

bool SelectAllEditField::_EditSelectAll_Action()
{
    SetSelStart(0);
    // After SetSelStart(0) the start is 0, and SetSelLength clamps size+1 down to size, so the
    // whole text is selected.
    SetSelLength(static_cast<int>(Text().size()) + 1);
    return false;
}

bool SelectAllEditField::_NoteTimeStamp_Action()
{
    outline::StampInto(*this, outline::StampKind::Time);
    return false;
}

bool SelectAllEditField::_NoteDateStamp_Action()
{
    outline::StampInto(*this, outline::StampKind::Date);
    return false;
}

bool SelectAllEditField::hasMenuHandler(const QString& itemName) const
{
    return itemName == kSelectAll || itemName == kTimeStamp || itemName == kDateStamp;
}

bool SelectAllEditField::invokeMenuHandler(const QString& itemName)
{
    if (itemName == kSelectAll)
        return _EditSelectAll_Action();
    if (itemName == kTimeStamp)
        return _NoteTimeStamp_Action();
    if (itemName == kDateStamp)
        return _NoteDateStamp_Action();
    return false;
}

bool SelectAllEditField::offerKey(QKeyEvent* event)
{
    platform::KeyboardScope keys(event->modifiers());
    const QString key = platform::keyString(*event);
    // A key is consumed only when it maps to a non-empty string, a KeyDown handler is set and that
    // handler returns true. Otherwise normal handling goes on.
    return !key.isEmpty() && KeyDown && KeyDown(key);
}

bool SelectAllEditField::event(QEvent* event)
{
    // Qt moves the focus on some Tab presses before keyPressEvent sees them:
    // the key handler gets Tab and Backtab first, exactly once.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (offerKey(key)) {
                key->accept();
                return true;
            }
            // The flag is up only while the base class handles the key, so a keyPressEvent reached
            // from inside it does not offer the key again.
            m_keyOffered = true;
            const bool handled = QPlainTextEdit::event(event);
            m_keyOffered = false;
            return handled;
        }
    }
    return QPlainTextEdit::event(event);
}

void SelectAllEditField::keyPressEvent(QKeyEvent* event)
{
    if (!m_keyOffered && offerKey(event)) {
        event->accept();
        return;
    }
    // Shift+F10 is checked only after KeyDown has declined the key.
    if (platform::openEditMenuOnShiftF10(*this, *event)) {
        event->accept();
        return;
    }
    if (!m_multiline && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();  // one line: Return goes to the window (default button)
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SelectAllEditField::focusInEvent(QFocusEvent* event)
{
    // Qt's own focus handling runs before GotFocus or LostFocus is called.
    QPlainTextEdit::focusInEvent(event);
    if (GotFocus)
        GotFocus();
}

void SelectAllEditField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (LostFocus)
        LostFocus();
}
