#include "notewindow/editing/KeyBindings.h"

#include <optional>

namespace editing {

using namespace platform::KeyCode;

namespace {

// Return with Shift, Option or Command inserts a new item in the list and in
// its cell editor alike; the modifiers say where it goes. Nothing for any
// other key, or for Return with none of them (or with Command alone).
template <class Action> std::optional<Action> NewItemKey(const KeyStroke& k)
{
    if (k.key != Return)
        return std::nullopt;
    const platform::Modifiers& m = k.mods;
    if (m.shift && m.option && m.command)
        return Action::NewTopItem;
    if (m.shift && m.option)
        return Action::NewUnindentedItem;
    if (m.shift)
        return Action::NewItemAfter;
    if (m.option && m.command)
        return Action::NewFirstSubItem;
    if (m.option)
        return Action::NewLastSubItem;
    return std::nullopt;
}

}  // namespace

ListKeyAction ListKeyBinding(const KeyStroke& k)
{
    using A = ListKeyAction;
    if (k.key == Tab)
        return A::FocusNoteField;
    if (const std::optional<A> insert = NewItemKey<A>(k))
        return *insert;
    if (k.key == Return)
        return A::OpenName;
    if (k.key == Backspace || k.key == Delete)
        return A::Delete;
    if (k.mods.option) {
        switch (k.key) {
        case Right: return A::Indent;
        case Left: return A::Unindent;
        case Up: return A::MoveUp;
        case Down: return A::MoveDown;
        default: break;
        }
    }
    if (k.mods.command) {
        if (k.key == Right)
            return A::Expand;
        if (k.key == Left)
            return A::Collapse;
    }
    if (k.key == Space && !k.mods.command)
        return A::ToggleCheck;
    return A::None;
}

CellKeyAction CellKeyBinding(const KeyStroke& k)
{
    using A = CellKeyAction;
    if (k.key == Tab)
        return A::FocusNoteField;
    if (const std::optional<A> insert = NewItemKey<A>(k))
        return *insert;
    if (k.mods.option && k.key == Up)
        return A::MoveUp;
    if (k.mods.option && k.key == Down)
        return A::MoveDown;
    if (k.key == Return)
        return A::LeaveEditor;
    if (k.mods.control)
        return A::Beep;
    return A::None;
}

NoteKeyAction NoteFieldKeyBinding(const KeyStroke& k)
{
    // The tab-inserting key is Ctrl+Tab on this desktop, where Alt+Tab
    // usually belongs to the window manager; Alt+Tab is taken when it arrives.
    if (k.key == Tab && (k.mods.option || k.mods.command))
        return NoteKeyAction::InsertTab;
    if (k.mods.control)
        return NoteKeyAction::Beep;
    return NoteKeyAction::None;
}

}  // namespace editing
