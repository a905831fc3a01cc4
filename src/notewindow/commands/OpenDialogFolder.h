#pragma once
// Where the program's open dialogs start. A program started from a desktop
// menu has a working folder that means nothing to its user, so an open
// dialog starts in the folder of the file last chosen in a dialog of its
// kind during this run, else in the default save folder (the preference
// "DefaultSaveLocation"), else in the user's Documents folder.

#include "platform/files/FolderItem.h"

namespace commands {

/// The kinds of open dialog, each with its own remembered folder.
enum class OpenDialogKind {
    NoteFile,  ///< "Select a Quillpad File..." (Open Note, Find Missing File)
    TextFile,  ///< "Select a text file" (Import Text File)
};

/// The folder an open dialog of this kind starts in (one that exists, so
/// long as the Documents folder does).
platform::FolderItem OpenDialogStartFolder(OpenDialogKind kind);

/// Remembers, for the rest of the run, the folder of a file chosen in an open
/// dialog of this kind.
void RememberOpenDialogChoice(OpenDialogKind kind, const platform::FolderItem& chosen);

/// Forgets every remembered folder, as at the start of a run.
void ForgetOpenDialogFolders();

}  // namespace commands
