#pragma once
// Keys and modifier keys as the note windows see them.
//
// A key reaches a key handler as a one-character string. The special keys
// have fixed character codes: 3 Enter, 8 Backspace, 9 Tab, 13 Return,
// 28 Left, 29 Right, 30 Up, 31 Down, 32 Space, 127 Delete.
//
// Modifier names follow the program's own vocabulary: Command is the Ctrl
// key, Option is Alt and Control is Meta (so Ctrl+C/V/X/Z keep working in
// text fields). Handlers read the modifiers of the event being handled with
// platform::keyboard(), never the asynchronous state of the keyboard.

#include <QString>
#include <Qt>

#include <functional>

class QKeyEvent;
class QWidget;

namespace platform {

namespace KeyCode {
inline constexpr char16_t Enter = 3;
inline constexpr char16_t Backspace = 8;
inline constexpr char16_t Tab = 9;
inline constexpr char16_t Return = 13;
inline constexpr char16_t Left = 28;
inline constexpr char16_t Right = 29;
inline constexpr char16_t Up = 30;
inline constexpr char16_t Down = 31;
inline constexpr char16_t Space = 32;
inline constexpr char16_t Delete = 127;
}  // namespace KeyCode

/// The modifier keys of one key or mouse event.
struct Modifiers {
    bool shift = false;
    bool option = false;   ///< Alt
    bool command = false;  ///< Ctrl
    bool control = false;  ///< Meta

    static Modifiers fromQt(Qt::KeyboardModifiers mods);
    bool operator==(const Modifiers&) const = default;
};

/// The modifiers of the key or mouse event being handled (all up outside one).
Modifiers keyboard();

/// The modifier keys held down at this moment (their physical state, not the
/// event's), for code that polls them, such as a timer. Tests install a probe.
Modifiers heldModifiers();
using HeldModifiersProbe = std::function<Modifiers()>;
/// Replaces the probe (nothing given restores the desktop's); returns the old one.
HeldModifiersProbe setHeldModifiersProbe(HeldModifiersProbe probe);

/// Makes `mods` the answer of keyboard() for its lifetime; the widgets set it
/// around the raising of every key and mouse event, tests set it directly.
class KeyboardScope {
public:
    explicit KeyboardScope(Modifiers mods);
    explicit KeyboardScope(Qt::KeyboardModifiers mods) : KeyboardScope(Modifiers::fromQt(mods)) { }
    ~KeyboardScope();
    KeyboardScope(const KeyboardScope&) = delete;
    KeyboardScope& operator=(const KeyboardScope&) = delete;

private:
    Modifiers m_previous;
};

/// The one-character key string of a Qt key event; empty when the event
/// carries no key a handler can see (a lone modifier, a function key).
QString keyString(const QKeyEvent& event);
/// The same from a Qt key code, the event's text and its modifiers.
QString keyString(int qtKey, const QString& text, Qt::KeyboardModifiers mods);

/// Shift+F10: besides the Menu key (which Qt turns into a contextual-menu
/// event by itself), the keyboard's way to a contextual menu.
bool isShiftF10(const QKeyEvent& event);

/// On Shift+F10 opens a text field's own edit menu at its caret, as the Menu
/// key does, and answers true; any other key is left alone.
bool openEditMenuOnShiftF10(QWidget& field, const QKeyEvent& event);

/// The one-character string of a key code (platform::KeyCode or a character).
inline QString keyOf(char16_t code)
{
    return QString(QChar(code));
}

}  // namespace platform
