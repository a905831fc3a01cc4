#pragma once
// QuillpadFileMenuItemClass: the Notes-menu entry of one note file. It stands
// in the Notes menu under the note's title, holds the stored reference of the
// note file, remembers whether the note opens at start-up and whether it was
// open at the last quit, and is linked with the note's window while the note
// is open (the window's myFileMenuItem, the entry's w). Choosing it opens the
// note, or brings its window to the front.

#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"
#include "platform/MenuItem.h"
#include "platform/Window.h"
#include "platform/WindowList.h"

#include <QByteArray>
#include <QPointer>

#include <optional>

#include <pugixml.hpp>

class NoteWindowClass;

class QuillpadFileMenuItemClass : public platform::MenuItem {
public:
    /// Entries stay enabled for as long as they are listed.
    QuillpadFileMenuItemClass() { AutoEnable = true; }

    /// The stored reference of the note file; empty in a new entry.
    QByteArray myFileData;
    /// The note window showing the note: set whenever the entry is linked
    /// with a window; meaningful only while Checked.
    QPointer<platform::Window> w;
    /// Open this note at start-up.
    bool AutoOpen = false;
    /// The note was open when the program last quit.
    bool WasOpenWhenQuit = false;
    /// The record of the note file as its note last read it or wrote it
    /// (the way to it, where its own link led, the version of its contents),
    /// always taken at the path the entry names; nothing until then. A save
    /// of the note writes the file only while its path leads into the folder
    /// the note came from, and asks before it replaces contents another
    /// program has put there (see XMLmodule::SaveQuillpad).
    std::optional<platform::FileWay> WayToFile;

    /// Runs OpenFile; the entry always takes the command itself.
    bool Event_Action() override;
    /// Appends the five value elements of the entry to `node`, each indented
    /// by `level` tabs.
    void ToXML(pugi::xml_node& node, pugi::xml_document& document, qint32 level) const;
    /// Sets the fields from the node's child elements (names in any letter case).
    void FromXML(pugi::xml_node node);
    /// Stores the file's reference; a record of the file at another path
    /// goes (WayToFile). Counted as a change to the note files the program
    /// knows (NoteFilesModule::CountNoteFilesChange).
    void SetFileData(const platform::FolderItem& file);
    /// Opens the entry's note; brings its window to the front when the note
    /// is open; runs MissingFile when the file cannot be found.
    void OpenFile();
    /// Asks what to do about a note file that cannot be found, and does it.
    void MissingFile();

    /// The file the stored reference stands for (a null item for none).
    platform::FolderItem File() const;
    /// The linked note window, when the entry is checked and the window has
    /// not gone or closed.
    NoteWindowClass* OpenWindow() const;
    /// When the note is open, brings its window to the front (shown as
    /// `showing` says) and returns it; otherwise clears a check mark left
    /// without a window (one that went without its close event) and returns
    /// none.
    NoteWindowClass* ShowOpenWindow(platform::Showing showing = platform::Showing::InFront);
    /// Links the entry with a note window (w = the window).
    void LinkWindow(NoteWindowClass* window);
    /// The quit closes (or keeps) this note: it counts as open at quit, for
    /// the next start to reopen, while "OpenFilesFromLastSession" is on.
    void CountAsOpenAtQuit();
    /// Note titles are shown as typed.
    bool TextIsLiteral() const override { return true; }
};
