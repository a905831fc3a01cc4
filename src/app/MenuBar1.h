#pragma once
// The program's one menu bar with its six menus (File, Edit, Item, Notes,
// Window, Info), and the accessors that find single items by name.
//
// Every item carries its name (the key handlers are bound by), its text, its
// shortcut in the program's notation (mapped to this desktop's keys by
// platform::ShortcutFromText) and its automatic-enabling flag. The Window and
// Notes menus grow at run time after their first separator.

#include "platform/MenuItem.h"

#include <memory>

class MenuBar1 : public platform::MenuItem {
public:
    /// Builds the six menus in menu-bar order.
    MenuBar1();

    /// The one instance, made on the first call.
    static std::shared_ptr<MenuBar1> Instance();

    void FileMenu();
    void EditMenu();
    void ItemMenu();
    void NotesMenu();
    void WindowMenu();
    void InfoMenu();
};

/// The quit item: choosing it starts the program's quit.
class QuitMenuItem : public platform::MenuItem {
public:
    bool Event_Action() override;
};

// The items that code refers to, found by name in the application's menu bar
// (nullptr when the bar holds no such item).
platform::MenuItem* FileOpenNote();
platform::MenuItem* FileAutoOpenThisNote();
platform::MenuItem* FileSaveNote();
platform::MenuItem* FileSaveNoteAs();
platform::MenuItem* ExportAsPlainText();
platform::MenuItem* ExportAsHTML();
platform::MenuItem* ExportAsBBcode();
platform::MenuItem* FileShowNoteFile();
platform::MenuItem* FileCloseWindow();
platform::MenuItem* FilePrintNote();
platform::MenuItem* EditSelectAll();
platform::MenuItem* NoteAddanItem();
platform::MenuItem* NoteAddanItematTop();
platform::MenuItem* NoteAddanItemAtendoflist();
platform::MenuItem* NoteAddaSubItem();
platform::MenuItem* NoteAddanUnindentedItem();
platform::MenuItem* NoteDeleteItem();
platform::MenuItem* NoteAutoAddaBlankLinetoList();
platform::MenuItem* NoteTimeStamp();
platform::MenuItem* NoteDateStamp();
platform::MenuItem* NoteHideCompletedItems();
platform::MenuItem* NoteShowCompletedItemsWindow();
platform::MenuItem* NotesOpenAll();
platform::MenuItem* NotesRemoveFromMenu();
platform::MenuItem* WindowType();
platform::MenuItem* TypeColor();
platform::MenuItem* TypeMetal();
platform::MenuItem* TypeNormal();
platform::MenuItem* WindowSetTitleofNoteWindow();
