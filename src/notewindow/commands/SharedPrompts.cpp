/*
 * Dialogs shared by the note commands: the save-before-closing question, the save dialog for a
 * note file, the replace-file question, and showing a note file in the file manager. The save
 * dialog opens in the preferred save folder and makes sure the chosen name ends in the note-file
 * extension. Showing a file first rules out a null item and then a missing file, with a warning
 * for each.
 */
#include "notewindow/commands/SharedPrompts.h"

#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"
#include "platform/DesktopHandOff.h"
#include "platform/Dialogs.h"
#include "platform/files/FileNames.h"
#include "platform/text/Text.h"
#include "platform/WindowList.h"

namespace GlobalModule {

namespace {
// Appended by GetSaveAsQuillpadFile, and matched in any letter case there.
const QString kExtension = QStringLiteral(".qpxml");
}

// Answers with one of three words: "Save", "Don'tSave" (no space) or "Cancel". Any answer other
// than Action or Alternate ends as "Cancel".
QString PromptForSave(const QString& title, QWidget* noteWindow)
{
    platform::Alert alert;
    alert.icon = platform::AlertIcon::Caution;
    alert.actionButton = QStringLiteral("&Save");
    alert.cancelButton = QStringLiteral("Cancel");
    alert.alternateButton = QStringLiteral("&Don't Save");
    alert.message =
        QStringLiteral("Do you want to save changes to ") + title + QStringLiteral(" before closing?");
    alert.explanation =
        QStringLiteral("This file has been modified.  If you don't save, your changes will be lost.");
    // The note comes to the front first, so the question stands over the note it is about; without
    // a window it is asked on its own.
    if (noteWindow)
        platform::ShowInFront(*noteWindow);
    switch (platform::dialogs().alert(noteWindow, alert)) {
    case platform::AlertAnswer::Action: return QStringLiteral("Save");
    case platform::AlertAnswer::Alternate: return QStringLiteral("Don'tSave");
    case platform::AlertAnswer::Cancel: break;
    }
    return QStringLiteral("Cancel");
}

std::optional<platform::FolderItem> GetSaveAsQuillpadFile(const QString& name,
                                                          const platform::RefusedFile& refused)
{
    // The preferred save location, falling back to the stored reference of Documents; a stored
    // item that is not a folder is replaced by a null item.
    const platform::FolderItem folder = platform::FolderItem::fromStoredReference(XMLPreferences::GetPrefData(
        model::kDefaultSaveLocation, platform::SpecialFolder::Documents().storedReference()));
    std::optional<platform::FolderItem> chosen = platform::dialogs().saveFileWithPrompt(
        nullptr, QStringLiteral("Save Your Note"), folder.isFolder() ? folder : platform::FolderItem(),
        platform::FileNameFromTitle(name, kExtension), {},
        QStringLiteral("Enter a name for your Quillpad file."), refused);
    // Adds the extension only when it is missing: "Shopping" becomes "Shopping.qpxml" in the same
    // folder, while "List.QPXML" is kept as typed.
    if (chosen && !chosen->name().endsWith(kExtension, Qt::CaseInsensitive)) {
        chosen = chosen->parent().child(chosen->name() + kExtension);
        // The dialog asked about replacing the name as typed, not this one;
        // a file the caller refuses is not asked about, as in the dialog.
        if (chosen->exists() && !(refused && refused(*chosen)) &&
            platform::dialogs().alert(nullptr, ReplaceExistingFileAlert(*chosen)) !=
                platform::AlertAnswer::Action)
            return std::nullopt;
    }
    // Empty when the dialog was cancelled, or when the user declined to replace the renamed file.
    return chosen;
}

platform::Alert ReplaceExistingFileAlert(const platform::FolderItem& file)
{
    platform::Alert alert;
    alert.icon = platform::AlertIcon::Caution;
    alert.message =
        QStringLiteral("A file named \"%1\" already exists. Do you want to replace it?").arg(file.name());
    alert.explanation =
        QStringLiteral("The file already exists in \"%1\". Replacing it overwrites its contents.")
            .arg(file.parent().shownPath());
    alert.actionButton = QStringLiteral("Replace");
    alert.cancelButton = QStringLiteral("Cancel");
    return alert;
}

void ShowNoteFileToUser(const platform::FolderItem& file)
{
    // A null item is checked before anything asks it whether it exists.
    if (file.isNull()) {
        NilFileWarning();
        return;
    }
    if (!file.exists()) {
        FileDoesNotExistWarning(file);
        return;
    }
    // The text is the message shown if the file manager cannot show the file.
    platform::RevealInFileManager(file, QStringLiteral("The note file could not be shown!"));
}

void FileDoesNotExistWarning(const platform::FolderItem& file)
{
    const QString& eol = platform::kLineEnding;
    platform::dialogs().message(nullptr,
                                QStringLiteral("Error! The File does not exist!") + eol + eol +
                                    QStringLiteral("When attempting to access the file below, the file "
                                                   "could not be accessed!") +
                                    eol + eol + file.shownPath());
}

void NilFileWarning()
{
    const QString& eol = platform::kLineEnding;
    platform::dialogs().message(
        nullptr,
        QStringLiteral("Error! The File was NIL!") + eol + eol +
            QStringLiteral("When attempting to access a file it was returned as NIL!"));
}

}  // namespace GlobalModule
