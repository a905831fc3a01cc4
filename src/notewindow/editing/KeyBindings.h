#pragma once
// The keyboard commands of a note window as plain tables: a key with its
// modifiers maps to one action of the list, of the list's cell editor or of
// the note field. The handlers carry the actions out; the tables decide.
// Each table tests its rows in a fixed order and the first match wins; a row
// tests only the modifiers it names. Enter is not Return.

#include "platform/Keys.h"

#include <QStringView>

namespace editing {

/// One key as the handlers see it: its character code (platform::KeyCode or the
/// typed character; 0 for an empty key string) and the event's modifiers.
struct KeyStroke {
    int key = 0;
    platform::Modifiers mods;

    KeyStroke() = default;
    KeyStroke(int code, platform::Modifiers modifiers) : key(code), mods(modifiers) { }
    /// The key string of a key event with the modifiers of that event.
    KeyStroke(QStringView keyString, platform::Modifiers modifiers)
        : key(keyString.isEmpty() ? 0 : keyString.at(0).unicode()), mods(modifiers)
    { }
};

/// The list's own keys (while no cell is being edited).
enum class ListKeyAction {
    None,               ///< not a command: the list handles the key itself
    FocusNoteField,     ///< Tab
    NewTopItem,         ///< Shift+Option+Command+Return
    NewUnindentedItem,  ///< Shift+Option+Return
    NewItemAfter,       ///< Shift+Return
    NewFirstSubItem,    ///< Option+Command+Return
    NewLastSubItem,     ///< Option+Return
    OpenName,           ///< Return
    Delete,             ///< Backspace or Delete
    Indent,             ///< Option+Right
    Unindent,           ///< Option+Left
    MoveUp,             ///< Option+Up
    MoveDown,           ///< Option+Down
    Expand,             ///< Command+Right
    Collapse,           ///< Command+Left
    ToggleCheck,        ///< Space without Command
};
ListKeyAction ListKeyBinding(const KeyStroke& key);

/// The keys of the cell editor while an item's name is being typed.
enum class CellKeyAction {
    None,               ///< typing: the editor takes the key
    FocusNoteField,     ///< Tab
    NewTopItem,         ///< Shift+Option+Command+Return
    NewUnindentedItem,  ///< Shift+Option+Return
    NewItemAfter,       ///< Shift+Return
    NewFirstSubItem,    ///< Option+Command+Return
    NewLastSubItem,     ///< Option+Return
    MoveUp,             ///< Option+Up
    MoveDown,           ///< Option+Down
    LeaveEditor,        ///< Return
    Beep,               ///< any other key with Control
};
CellKeyAction CellKeyBinding(const KeyStroke& key);

/// The note field's keys.
enum class NoteKeyAction {
    None,       ///< the field handles the key
    InsertTab,  ///< Option+Tab (Ctrl+Tab here; Alt+Tab where it reaches us)
    Beep,       ///< any other key with Control
};
NoteKeyAction NoteFieldKeyBinding(const KeyStroke& key);

}  // namespace editing
