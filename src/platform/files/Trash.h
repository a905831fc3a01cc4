#pragma once
// The desktop's trash (the freedesktop.org trash in the user's data folder):
// moving a file there so the file manager can show it and put it back.
//
// A move is believed only when it can be seen: the file is gone from where it
// was and is present where the move says it put it. The trash's folders are
// made when they are missing (a fresh account has none).

#include "platform/files/FolderItem.h"

#include <QString>

namespace platform {

/// The folder of the trashed files ($XDG_DATA_HOME/Trash/files); not created here.
FolderItem TrashFolder();

/// Makes the trash's folders (files and info, readable by the user alone)
/// when they are missing. True when they exist afterwards.
bool ensureTrashFolders();

struct TrashMove {
    bool moved = false;
    /// Where the item now lies in the trash (when moved).
    FolderItem inTrash;
    /// Why it was not moved (when not moved).
    QString error;
};

/// Moves a file or folder to the trash.
TrashMove moveToTrash(const FolderItem& item);

}  // namespace platform
