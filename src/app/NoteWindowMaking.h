#pragma once
// New notes, the change of a note's window kind, and the note font size of
// the open note windows.

#include <QString>

class NoteWindowClass;

namespace GlobalModule {

/// Opens an empty note in the window kind named by the preference
/// "WindowType" (default "ColorWindow"), with its Window-menu entry and,
/// when "AutoAdd" is on, its blank entry row. Any other stored kind opens
/// nothing. The new window, or none.
NoteWindowClass* MakeNewNote();

/// Replaces a note window by one of the kind newType ("ColorWindow",
/// "NormalWindow" or "MetalWindow") that shows the same note in the same
/// place and state: the tree, title, bounds, splitter, scroll positions,
/// selected row, HideCompleted, an open drawer, the Window-menu entry and the
/// Notes-menu entry pass to it. The new window is marked modified and
/// "WindowType" names its kind. The caller sets the old window's
/// ChangingWindowType around the call. The new window, or none.
NoteWindowClass* ChangeWindowType(NoteWindowClass& window, const QString& newType);

/// Applies the preference "DefaultFontSize" (default 10) to the list and
/// note field of the open note windows, from the front; the walk ends at the
/// first note window that already has that size.
void ChangeFontSizes();

}  // namespace GlobalModule
