#include "app/NoteFilesStartup.h"

#include "app/NoteWindowMaking.h"
#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/commands/SaveFileLocation.h"
#include "platform/Dialogs.h"
#include "platform/text/Text.h"

namespace NoteFilesModule {

void OpenFileList()
{
    if (ReadFileList() == ListFileState::Missing)
        SetupNewFileList();
}

void SetupNewFileList()
{
    const platform::FolderItem folder = platform::FolderItem::fromStoredReference(XMLPreferences::GetPrefData(
        model::kDefaultSaveLocation, GlobalModule::SaveFileLocation.storedReference()));
    // Without note files to list, a new user gets a new note to start with
    // (on this desktop the menus are not always on screen without one).
    if (folder.isNull() || !folder.isFolder() || CountDataFiles(folder) < 1) {
        GlobalModule::MakeNewNote();
        return;
    }

    platform::Alert alert;
    alert.icon = platform::AlertIcon::Note;
    alert.actionButton = QStringLiteral("Auto Open All Notes");
    alert.cancelButton.clear();
    alert.alternateButton = QStringLiteral("Use Notes Menu");
    alert.message = QStringLiteral("Do you wish Quillpads to auto-open all your notes?");
    alert.explanation = QStringLiteral("Quillpads now keeps track of your all your notes in the Notes menu.  "
                                       "You can continue to have all your "
                                       "notes auto-open, or you can have your notes listed in the Notes "
                                       "menu, where they can be opened anytime.");
    const bool autoOpen = platform::dialogs().alert(nullptr, alert) == platform::AlertAnswer::Action;

    // A snapshot of the folder, taken once: files made meanwhile (copies into
    // "Error") are not walked. Folders are no note files.
    for (const platform::FolderItem& item : folder.children()) {
        if (item.isFolder() || !platform::SameText(item.name().right(6), QStringLiteral(".qpxml")))
            continue;
        const QString title = GetTitleofNote(item);
        if (title.isEmpty())
            continue;
        auto entry = std::make_shared<QuillpadFileMenuItemClass>();
        entry->Text = title;
        entry->Name = title + QStringLiteral("MenuItem");
        entry->AutoOpen = autoOpen;
        entry->WasOpenWhenQuit = false;
        entry->SetFileData(item);
        FileList.push_back(std::move(entry));
    }
    Sort();
    UpdateMenu();
}

void OpenTheFiles(bool openAll)
{
    // Listed files that open no note (no longer a note of a known kind, say)
    // are named together once the walk is done.
    XMLmodule::RefusedFiles refused;
    for (std::size_t i = 0; i < FileList.size(); ++i) {
        const Entry entry = FileList[i];
        const bool due = openAll || entry->AutoOpen ||
            (XMLPreferences::GetPrefBoolean(model::kOpenFilesFromLastSession, true) &&
             entry->WasOpenWhenQuit);
        if (!due || entry->OpenWindow())
            continue;
        entry->Checked = false;
        const platform::FolderItem file = entry->File();
        if (file.isNull() || !file.exists())
            continue;  // a note file that is gone is passed over in silence
        if (std::optional<XMLmodule::RefusedFile> refusal = commands::OpenNoteFile(file, entry).refused)
            refused.add(std::move(*refusal));
    }
    commands::ReportRefusedFiles(refused);
}

}  // namespace NoteFilesModule
