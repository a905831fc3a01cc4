#include "notewindow/editing/KeyBindings.h"

namespace EditingKeys {

using namespace qp::KeyCode;

ListKeyAction ListKeyBinding(const KeyStroke& k)
{
    using A = ListKeyAction;
    if (k.key == Tab)
        return A::FocusNoteField;
    if (k.key == Return) {
        if (k.mods.shift && k.mods.option && k.mods.command)
            return A::NewTopItem;
        if (k.mods.shift && k.mods.option)
            return A::NewUnindentedItem;
        if (k.mods.shift)
            return A::NewItemAfter;
        if (k.mods.option && k.mods.command)
            return A::NewFirstSubItem;
        if (k.mods.option)
            return A::NewLastSubItem;
        return A::OpenName;
    }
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
    if (k.key == Return) {
        if (k.mods.shift && k.mods.option && k.mods.command)
            return A::NewTopItem;
        if (k.mods.shift && k.mods.option)
            return A::NewUnindentedItem;
        if (k.mods.shift)
            return A::NewItemAfter;
        if (k.mods.option && k.mods.command)
            return A::NewFirstSubItem;
        if (k.mods.option)
            return A::NewLastSubItem;
    }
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

} // namespace EditingKeys
