#include "notewindow/commands/OpenDialogFolder.h"

#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"

#include <array>

namespace commands {

namespace {

// The folder last chosen in each kind of open dialog during this run.
std::array<platform::FolderItem, 2>& rememberedFolders()
{
    static std::array<platform::FolderItem, 2> folders;
    return folders;
}

platform::FolderItem& rememberedFolder(OpenDialogKind kind)
{
    return rememberedFolders().at(static_cast<std::size_t>(kind));
}

}  // namespace

platform::FolderItem OpenDialogStartFolder(OpenDialogKind kind)
{
    const platform::FolderItem& last = rememberedFolder(kind);
    if (!last.isNull() && last.isFolder())
        return last;
    const platform::FolderItem documents = platform::SpecialFolder::Documents();
    const platform::FolderItem saveFolder = platform::FolderItem::fromStoredReference(
        XMLPreferences::GetPrefData(model::kDefaultSaveLocation, documents.storedReference()));
    return saveFolder.isFolder() ? saveFolder : documents;
}

void RememberOpenDialogChoice(OpenDialogKind kind, const platform::FolderItem& chosen)
{
    if (!chosen.isNull())
        rememberedFolder(kind) = chosen.parent();
}

void ForgetOpenDialogFolders()
{
    rememberedFolders().fill(platform::FolderItem());
}

}  // namespace commands
