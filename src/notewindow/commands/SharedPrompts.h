#pragma once
// The questions and warnings that several commands share: the save-changes
// alert, the save dialog for a new note file, revealing a note file in the
// file manager and its two warnings.

#include "platform/Dialogs.h"
#include "platform/files/FolderItem.h"

#include <QString>

#include <optional>

class QWidget;

namespace GlobalModule {

/// The save-changes alert for a note: "Save", "Don'tSave" or "Cancel" (also
/// for an alert closed any other way). Given the note's window, that window
/// comes to the front first and the alert stands over it, so that the user
/// sees which note it asks about (at quit it asks about one note after another).
QString PromptForSave(const QString& title, QWidget* noteWindow = nullptr);

/// The save dialog for a new note file, starting in the default save folder
/// (the preference "DefaultSaveLocation", the Documents folder by default)
/// and suggesting a file name made from the title. A name chosen without the
/// ".qpxml" extension gets it; when a file of that fuller name exists, which
/// the dialog did not ask about, the user is asked before it is replaced.
/// Nothing when the user cancels. A file for which `refused` holds, which the
/// caller refuses with a message of its own, is chosen without the question
/// whether to replace it (platform::Dialogs::saveFileWithPrompt).
std::optional<platform::FolderItem> GetSaveAsQuillpadFile(const QString& name,
                                                          const platform::RefusedFile& refused = {});

/// Reveals and selects the note file in the file manager; warns instead when
/// there is no file or it does not exist.
void ShowNoteFileToUser(const platform::FolderItem& file);
/// The warning for a file that does not exist, naming its full path.
void FileDoesNotExistWarning(const platform::FolderItem& file);
/// The warning for a file that was given as none.
void NilFileWarning();

/// The question before a chosen name, given the ".qpxml" extension, replaces
/// an existing file.
platform::Alert ReplaceExistingFileAlert(const platform::FolderItem& file);

}  // namespace GlobalModule
