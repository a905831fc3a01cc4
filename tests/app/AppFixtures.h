#pragma once
// The shared fixture of the application tests: a fresh application object per
// test over the program's real wiring, the preferences folder of the test's
// temporary home emptied, and helpers to write note files and list files.

#include "../notewindow/commands/CommandFixtures.h"

#include "app/App.h"
#include "app/ServiceWiring.h"
#include "app/ShellHooks.h"
#include "model/ColorListClass.h"
#include "model/FileTypes.h"
#include "notewindow/commands/SaveFileLocation.h"

#include <QTest>

#include <memory>

namespace apptest {

using namespace commandtest;
using platform::FolderItem;

inline FolderItem PreferencesFolder()
{
    return platform::SpecialFolder::Preferences();
}

inline FolderItem OldNotesFolder()
{
    return PreferencesFolder().child(QStringLiteral("QuillpadsFiles"));
}

inline FolderItem PreferenceFile()
{
    return PreferencesFolder().child(XMLPreferences::kPreferencesFileName);
}

/// A note file of the kind and title holding the tree text.
inline FolderItem WriteNoteFile(const FolderItem& file, const QString& title, const QString& tree = "A",
                                const QString& kind = NoteWindowClass::NormalWindow)
{
    XMLmodule::SavedWindowState state;
    state.WindowType = kind;
    state.NoteTitle = title;
    state.WindowWidth = 250;
    state.WindowHeight = 300;
    state.WindowLeft = 100;
    state.WindowTop = 100;
    state.WindowSplitterTop = 175;
    state.WindowSelectedRow = -1;
    file.parent().createFolder();
    if (file.writeAllAtomically(XMLmodule::NoteFileBytes(*MakeTree(tree), state)))
        qFatal("cannot write %s", qPrintable(file.absolutePath()));
    return file;
}

/// An entry of a list file.
struct ListEntry {
    QString text;
    FolderItem file;
    bool autoOpen = false;
    bool wasOpen = false;
};

inline void WriteListFile(const QList<ListEntry>& entries)
{
    NoteFilesModule::ResetFileList(NoteFilesModule::ListFileState::Read);
    for (const ListEntry& e : entries) {
        auto entry = std::make_shared<QuillpadFileMenuItemClass>();
        entry->Text = e.text;
        entry->Name = e.text + QStringLiteral("MenuItem");
        entry->SetFileData(e.file);
        entry->AutoOpen = e.autoOpen;
        entry->WasOpenWhenQuit = e.wasOpen;
        NoteFilesModule::FileList.push_back(entry);
    }
    PreferencesFolder().createFolder();
    if (!NoteFilesModule::SaveFileList())
        qFatal("cannot write the list file");
    NoteFilesModule::ResetFileList();
}

/// The notes open now: their titles, front first.
inline QStringList OpenTitles()
{
    QStringList titles;
    for (NoteWindowClass* w : commands::OpenNoteWindows())
        titles << w->window().Title();
    return titles;
}

/// Empties the preferences folder and gives the program a fresh preference
/// store and note-file list; the application objects of earlier tests are gone.
inline void FreshStart()
{
    TearDownWindows();
    QDir(PreferencesFolder().absolutePath()).removeRecursively();
    QDir(platform::SpecialFolder::Documents().absolutePath()).removeRecursively();
    platform::SpecialFolder::Documents().createFolder();
    XMLPreferences::setStore(nullptr);
    NoteFilesModule::ResetFileList();
    ColorModule::MakeDefaultColorList();
    GlobalModule::SaveFileLocation = FolderItem();
}

/// One test's application object over its scripted dialogs: begun in the
/// test's init (once its files are in place), ended in its cleanup, the
/// windows first.
struct AppSession {
    std::unique_ptr<qptest::ScopedScriptedDialogs> dialogs;
    std::unique_ptr<App> app;

    void begin()
    {
        dialogs = std::make_unique<qptest::ScopedScriptedDialogs>();
        app = std::make_unique<App>();
    }

    void end()
    {
        TearDownWindows();
        app.reset();
        dialogs.reset();
    }
};

}  // namespace apptest
