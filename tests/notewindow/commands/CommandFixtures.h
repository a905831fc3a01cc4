#pragma once
// The shared fixture of the note window command tests: the program's menu bar
// installed, note windows with the command handlers and the close rules, made
// as the program makes them (with their Window-menu entry), the note-file
// list emptied between tests, and small helpers to read a note file back.

#include "../editing/EditingFixtures.h"

#include "ScriptedDialogs.h"
#include "app/MenuBar1.h"
#include "model/NoteFile.h"
#include "notewindow/commands/CommandHooks.h"
#include "notewindow/commands/NoteCommandHandlers.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "platform/Controls.h"
#include "platform/MenuItem.h"
#include "platform/WindowList.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

namespace commandtest {

using editingtest::MakeTree;
using editingtest::RowsText;
using editingtest::TreeText;

/// Installs the program's menu bar, the command handlers for every note
/// window made from now on and the close rules; opens the preference store.
inline void SetUpCommandTests()
{
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    platform::setMenuBar(MenuBar1::Instance());
    NoteWindowClass::setHandlersFactory([] { return std::make_unique<commands::NoteCommandHandlers>(); });
    frame::NoteWindowServices::setCurrent(std::make_shared<commands::NoteCloseServices>());
}

/// Closes every window without its close rules and deletes it, empties the
/// note-file list (readable and writable again) and the Window menu.
inline void TearDownWindows()
{
    // A window's child windows (drawers) go with it.
    const QList<QWidget*> open = platform::windows().snapshot();
    for (const QPointer<QWidget>& window : QList<QPointer<QWidget>>(open.begin(), open.end())) {
        if (!window)
            continue;
        platform::windows().remove(window);
        window->hide();
        delete window.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    NoteFilesModule::ResetFileList(NoteFilesModule::ListFileState::Read);
    if (platform::MenuItem* menu = commands::WindowMenu()) {
        while (menu->Count() > 3)
            menu->Remove(3);
    }
}

/// Lets windows that closed go.
inline void DeleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// The preferences the command tests start from.
inline void ResetCommandPreferences(const platform::FolderItem& saveFolder)
{
    editingtest::ResetEditingPreferences();
    XMLPreferences::SetPrefBoolean(QStringLiteral("SaveAllNotes"), false);
    XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnQuit"), false);
    XMLPreferences::SetPrefBoolean(QStringLiteral("OpenFilesFromLastSession"), true);
    XMLPreferences::SetPrefBoolean(QStringLiteral("AutoOpen"), true);
    XMLPreferences::SetPrefData(QStringLiteral("DefaultSaveLocation"), saveFolder.storedReference());
}

/// A note window of the kind showing the tree text, titled, with its
/// Window-menu entry, as a new note is made; deletes itself when it closes.
inline QPointer<platform::Window> NewNote(const QString& kind, const QString& treeText,
                                          const QString& title = QStringLiteral("Untitled"))
{
    NoteWindowClass* w = commands::MakeNoteWindow(*XMLmodule::WindowKindFromText(kind));
    auto tree = MakeTree(treeText);
    tree->TheTitle = title;
    w->window().setTitle(title);
    editingtest::ShowNote(*w, tree);
    commands::AddWindowMenuEntry(*w);
    return &w->window();
}

inline NoteWindowClass* Note(const QPointer<platform::Window>& window)
{
    return dynamic_cast<NoteWindowClass*>(window.data());
}

/// The note of a file, read back: its tree text and title.
inline QString FileTree(const platform::FolderItem& file)
{
    const std::optional<XMLmodule::NoteFileContent> content = XMLmodule::ReadNoteFile(file).content;
    return content ? TreeText(*content->tree) : QStringLiteral("<none>");
}

inline QString FileTitle(const platform::FolderItem& file)
{
    const std::optional<XMLmodule::NoteFileContent> content = XMLmodule::ReadNoteFile(file).content;
    return content ? content->state.NoteTitle : QStringLiteral("<none>");
}

/// The texts of the Notes menu's entries, in menu order.
inline QStringList NotesMenuTexts()
{
    QStringList texts;
    platform::MenuItem* menu = NoteFilesModule::NotesMenu();
    for (int i = NoteFilesModule::CountStaticItems(); menu && i < menu->Count(); ++i)
        texts << menu->Item(i)->Text;
    return texts;
}

/// The texts of the Window menu's note entries, a "*" after a checked one.
inline QStringList WindowMenuTexts()
{
    QStringList texts;
    platform::MenuItem* menu = commands::WindowMenu();
    for (int i = 0; menu && i < menu->Count(); ++i) {
        if (auto* entry = dynamic_cast<ShowWindowClass*>(menu->Item(i)))
            texts << entry->Text + (entry->Checked ? QStringLiteral("*") : QString());
    }
    return texts;
}

/// Runs the menu update as if the window were the front window.
inline void UpdateMenusFor(NoteWindowClass& w)
{
    platform::windows().bringToFront(&w.window());
    QWidget* focus = w.window().focusWidget() ? w.window().focusWidget() : &w.window();
    platform::runMenuUpdate(focus);
}

inline bool Enabled(const char* name)
{
    const platform::MenuItem* item = platform::findMenuItem(QString::fromLatin1(name));
    return item && item->Enabled;
}

inline bool Checked(const char* name)
{
    const platform::MenuItem* item = platform::findMenuItem(QString::fromLatin1(name));
    return item && item->Checked;
}

}  // namespace commandtest
