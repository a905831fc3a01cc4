#pragma once
// Saving a note and the close and quit rules of every note window: the Save
// and Save a Copy commands, the save-all pass, and what a window does when it
// closes, alone or because the program quits.

#include "platform/files/FolderItem.h"

class NoteWindowClass;

namespace commands {

/// Writes the window's note: to its file when it has a Notes-menu entry,
/// else to a file chosen in the save dialog (which enters it in the Notes
/// menu, checked; the file of another open note is refused there without
/// the dialog asking first whether to replace it). With saveOthers and the
/// preference "SaveAllNotes" on, the save-all pass follows and writes every
/// other modified note: this one is saved (or asked about) once, whatever
/// the answer. A successful write clears the modified mark.
void SaveNote(NoteWindowClass& window, bool saveOthers);
/// The save-all pass: every open note window with its modified mark set
/// saves, front to back, but for the one just `saved` (none: all of them).
void SaveAllModifiedNotes(const NoteWindowClass* saved = nullptr);

/// "Save Note": SaveNote with saveOthers.
bool _FileSaveNote_Action(NoteWindowClass& window);
/// "Save Note As a Copy...": writes the note to a file chosen in the save
/// dialog; a note that had no file takes the copy as its file (checked as
/// open). The note's own file and another note's (CopyRefusal), which the
/// save dialog then does not ask to replace, are refused with a message and
/// nothing is written. The modified mark stays.
bool _FileSaveNoteAs_Action(NoteWindowClass& window);

/// The cancel-close event: the close rule (appQuitting false) or the quit
/// rule (true). True keeps the window open (and stops the quit).
bool Event_CancelClose(NoteWindowClass& window, bool appQuitting);
/// The close event: the window's Window-menu entry goes and its Notes-menu
/// entry is no longer checked (unless the window is being replaced by one of
/// another kind).
void Event_Close(NoteWindowClass& window);

/// Writes the window's note to the file, or (null) to a new file in the
/// default save folder. A default save folder that is gone is reported. True
/// when written; a file written counts as a change to the note files the
/// program knows (NoteFilesModule::CountNoteFilesChange).
bool WriteNote(NoteWindowClass& window, const platform::FolderItem& file);

/// While set, the quit rule asks nothing: every modified note is written as
/// with "PromptOnQuit" off (a quit the user cannot answer, such as a signal).
void setQuitWithoutPrompts(bool withoutPrompts);
bool quitWithoutPrompts();

/// The message for a default save folder that cannot be found.
QString DefaultFolderMissingMessage();

}  // namespace commands
