#pragma once
// The note-file reader's window half: opening a note file in a note window of
// its stored kind, restored as it was saved (title, colour, size, place,
// splitter, selection, scroll positions), entered in the Window menu and
// linked with its Notes-menu entry.

#include "model/NoteFile.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "platform/files/FolderItem.h"
#include "platform/WindowList.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class NoteWindowClass;
class QuillpadFileMenuItemClass;

namespace XMLmodule {

/// Opens a note file. Without an entry, a file the note-file list holds is
/// opened through its entry (which brings an open note's window to the front
/// instead of making a second window); otherwise the note opens in a new
/// window and the file is entered in the note-file list. Nothing happens for
/// no file. A file that opens no note (it does not exist, cannot be read, is
/// not well-formed XML, is not a note of a known kind) is named in a message
/// box with the reason (commands::ReportRefusedFiles). The note's window, or
/// none.
NoteWindowClass* LoadQuillpad(const platform::FolderItem& file,
                              const std::shared_ptr<QuillpadFileMenuItemClass>& entry);

}  // namespace XMLmodule

namespace commands {

/// Shows XMLmodule::RefusedFilesMessage in one message box; nothing for none.
void ReportRefusedFiles(const XMLmodule::RefusedFiles& refused);

/// What opening a note file came to.
struct OpenOutcome {
    NoteWindowClass* window = nullptr;   ///< the note's window, new or brought to the front
    std::optional<XMLmodule::RefusedFile> refused;  ///< why no note opened, when none did
};

/// XMLmodule::LoadQuillpad without its message: a file that opens no note
/// is given back with the reason (XMLmodule::ReadNoteFile). A pipe or a
/// device is never opened. The file is left as it was (a note of a known kind
/// may be mended, as its reader does). A failure of the program while the
/// file opens comes back as its refusal (Refusal::Error), so that it ends
/// only this file's opening.
OpenOutcome OpenNoteFile(const platform::FolderItem& file,
                         const std::shared_ptr<QuillpadFileMenuItemClass>& entry);

/// Opens note files handed to the program (the command line, a second
/// launch, Open Note), in order, as an OpeningRequest opens them; a note that
/// is open already comes to the front. The files that open no note are named
/// together in one message box at the end.
void OpenNoteFiles(const QList<platform::FolderItem>& files);
/// Opens one of the files handed to the program, as OpenNoteFile opens a
/// file without an entry, with the notes the program knows as `known` holds
/// them; the file is looked at once to find its note. The note's window,
/// new or open already, is shown as `showing` says. A note that opens
/// without an entry is taken into `known` (KnownFiles::add); the caller
/// takes the changes into it (KnownFiles::takeOwnChanges) before the event
/// loop turns.
OpenOutcome OpenHandedNoteFile(const platform::FolderItem& file, NoteFilesModule::KnownFiles& known,
                               platform::Showing showing = platform::Showing::InFront);

/// Saved values a window cannot take, brought into range: sizes of 0 or
/// below become the kind's new-window size, smaller ones its least size
/// (a shaded colour note keeps its height of 15), places far off every screen
/// come back near them, and a splitter outside the window is put inside it.
/// Values in range stay as they are.
XMLmodule::SavedWindowState SaneWindowState(XMLmodule::SavedWindowState state, model::NoteWindowKind kind);

/// Shows a note read from a file in a new window of its kind (the restoration
/// of a note window), shown as `showing` says, and links it with the file's
/// entry, or, when no entry is given, enters the file in the note-file list
/// as a file that no entry holds (the caller has looked: KnownFiles). When a
/// step fails, the half-built window goes without a trace and the failure
/// passes on.
NoteWindowClass* RestoreNoteWindow(const XMLmodule::NoteFileContent& content,
                                   const platform::FolderItem& file,
                                   const std::shared_ptr<QuillpadFileMenuItemClass>& entry,
                                   platform::Showing showing = platform::Showing::InFront);

}  // namespace commands
