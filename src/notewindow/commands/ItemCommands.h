#pragma once
// The Item menu's commands on the front note window: adding an item beside
// the selected one, at the top, at the end, as a sub-item or one level up,
// and deleting the selected item. Each changes the tree through the list
// engine, shows the changed tree again and, after an insertion, opens the new
// item's name for typing with all of it selected.

class NoteWindowClass;

namespace commands {

bool _NoteAddanItem_Action(NoteWindowClass& window);
bool _NoteAddanItematTop_Action(NoteWindowClass& window);
bool _NoteAddanItemAtendoflist_Action(NoteWindowClass& window);
bool _NoteAddaSubItem_Action(NoteWindowClass& window);
bool _NoteAddanUnindentedItem_Action(NoteWindowClass& window);
bool _NoteDeleteItem_Action(NoteWindowClass& window);

}  // namespace commands
