/*
 * Turns Qt key events into the one-character key strings and Modifiers the note windows use.
 * g_current holds the modifiers of the event being handled. KeyboardScope sets it and puts the old
 * value back, so nested scopes unwind in order. heldModifiers polls the physical keys, either
 * through an installed probe or through Qt.
 */
#include "platform/Keys.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace platform {

namespace {
Modifiers g_current;
// An empty probe means the desktop is asked through Qt.
HeldModifiersProbe g_heldProbe;
}  // namespace

Modifiers Modifiers::fromQt(Qt::KeyboardModifiers mods)
{
    Modifiers m;
    m.shift = mods.testFlag(Qt::ShiftModifier);
    // Alt is read as option, Ctrl as command and Meta as control.
    m.option = mods.testFlag(Qt::AltModifier);
    m.command = mods.testFlag(Qt::ControlModifier);
    m.control = mods.testFlag(Qt::MetaModifier);
    return m;
}

Modifiers keyboard()
{
    return g_current;
}

Modifiers heldModifiers()
{
    if (g_heldProbe)
        return g_heldProbe();
    return Modifiers::fromQt(QGuiApplication::queryKeyboardModifiers());
}

HeldModifiersProbe setHeldModifiersProbe(HeldModifiersProbe probe)
{
    // Returns the old probe so that a test can put it back when it finishes.
    return std::exchange(g_heldProbe, std::move(probe));
}

KeyboardScope::KeyboardScope(Modifiers mods) : m_previous(g_current)
{
    g_current = mods;
}

KeyboardScope::~KeyboardScope()
{
    g_current = m_previous;
}

QString keyString(const QKeyEvent& event)
{
    return keyString(event.key(), event.text(), event.modifiers());
}

QString keyString(int qtKey, const QString& text, Qt::KeyboardModifiers mods)
{
    switch (qtKey) {
    case Qt::Key_Enter:
        // The keypad's Enter; Qt reports it with the keypad modifier.
        return keyOf(KeyCode::Enter);
    case Qt::Key_Return: return keyOf(KeyCode::Return);
    case Qt::Key_Backspace: return keyOf(KeyCode::Backspace);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return keyOf(KeyCode::Tab);
    case Qt::Key_Left: return keyOf(KeyCode::Left);
    case Qt::Key_Right: return keyOf(KeyCode::Right);
    case Qt::Key_Up: return keyOf(KeyCode::Up);
    case Qt::Key_Down: return keyOf(KeyCode::Down);
    case Qt::Key_Space: return keyOf(KeyCode::Space);
    case Qt::Key_Delete: return keyOf(KeyCode::Delete);
    default: break;
    }
    // With Ctrl held the event's text is a control character; name the key
    // by its letter instead, as the user pressed it.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // A letter in the text keeps the layout's letter and case. When there is none, as with
        // Ctrl+Shift+A sending a control character, the letter comes from the key code (Qt::Key_A
        // is 'A') and its case from Shift.
        if (!text.isEmpty() && text.at(0).isLetter())
            return text.left(1);
        const QChar letter {char16_t(qtKey)};
        return mods.testFlag(Qt::ShiftModifier) ? letter.toUpper() : letter.toLower();
    }
    if (!text.isEmpty() && text.at(0).isPrint())
        return text.left(1);
    // Printable ASCII key codes with no usable text, for example Ctrl+1, still give their
    // character.
    if (qtKey > 0x20 && qtKey < 0x7f)
        return QString(QChar(char16_t(qtKey)));
    return {};
}

bool isShiftF10(const QKeyEvent& event)
{
    // The keypad modifier is ignored, and Shift must be the only other modifier held, so
    // Ctrl+Shift+F10 doesn't match.
    return event.key() == Qt::Key_F10 && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool openEditMenuOnShiftF10(QWidget& field, const QKeyEvent& event)
{
    if (!isShiftF10(event))
        return false;
    // The menu opens at the centre of the caret's rectangle, in the field's coordinates, and the
    // global point is mapped from it.
    const QPoint at = field.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, field.mapToGlobal(at), event.modifiers());
    // The event is delivered at once. True is returned even if the field ignores it, so the key
    // counts as handled.
    QCoreApplication::sendEvent(&field, &menu);
    return true;
}

}  // namespace platform
