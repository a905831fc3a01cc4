#pragma once
// The note window's commands that neither edit items nor save: the change of
// window kind, the title, closing, the blank entry row, hiding completed
// items, the completed-items drawer, the stamps, printing, export, showing
// the note file and opening the note at start-up.

class NoteWindowClass;

namespace commands {

bool _TypeColor_Action(NoteWindowClass& window);
bool _TypeNormal_Action(NoteWindowClass& window);
bool _TypeMetal_Action(NoteWindowClass& window);
/// Asks for a new title; on an answer the note, the window, its Window-menu
/// entry and its Notes-menu entry take it, and the note is marked modified.
bool _WindowSetTitleofNoteWindow_Action(NoteWindowClass& window);
/// Closes the window through its close rule.
bool _FileCloseWindow_Action(NoteWindowClass& window);
/// Turns the preference "AutoAdd" over and adds or removes this list's blank entry row.
bool _NoteAutoAddaBlankLinetoList_Action(NoteWindowClass& window);
/// Turns HideCompleted over and shows the list again.
bool _NoteHideCompletedItems_Action(NoteWindowClass& window);
/// Opens the completed-items drawer, or closes the open one.
bool _NoteShowCompletedItemsWindow_Action(NoteWindowClass& window);
/// Stamps the time or date into the list's cell being edited.
bool _NoteTimeStamp_Action(NoteWindowClass& window);
bool _NoteDateStamp_Action(NoteWindowClass& window);
bool _FilePrintNote_Action(NoteWindowClass& window);
bool _ExportAsPlainText_Action(NoteWindowClass& window);
bool _ExportAsHTML_Action(NoteWindowClass& window);
bool _ExportAsBBcode_Action(NoteWindowClass& window);
/// Reveals the note's file in the file manager.
bool _FileShowNoteFile_Action(NoteWindowClass& window);
/// Turns the note's own "open at start-up" flag over.
bool _FileAutoOpenThisNote_Action(NoteWindowClass& window);

/// Opens a new completed-items drawer on the window (an open one is closed
/// first): it takes its length from the window, opens on the window's right
/// edge, or on its left edge when the main screen has no room on the right,
/// and is filled. The one way every command opens a drawer. False when no
/// drawer can be made.
bool OpenCompletedItemsDrawer(NoteWindowClass& window);

}  // namespace commands
