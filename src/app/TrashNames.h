#pragma once
// Moving a note file to the trash under a name that is free there. A note
// whose name is taken in the trash arrives as the part of its name before the
// first "." followed by a three-digit number and ".qpxml" (Groceries.qpxml
// beside an earlier Groceries.qpxml arrives as Groceries001.qpxml), so every
// note that was thrown away can be told apart and put back.

#include "platform/files/FolderItem.h"
#include "platform/files/Trash.h"

#include <QString>

#include <functional>

namespace app {

/// Numbered names tried before the trash is left to name the file itself.
inline constexpr int kMaxTrashNumbers = 100000;

/// The name under which a file called `fileName` goes to the trash: its own
/// name while `taken` says it is free, else the first free numbered name.
QString TrashNameFor(const QString& fileName, const std::function<bool(const QString&)>& taken);

/// Moves a note file to the trash under a free name. The file is renamed in
/// its folder first (never over another file there); when the move fails it
/// gets its own name back, so a failed move changes nothing.
platform::TrashMove MoveNoteFileToTrash(const platform::FolderItem& file);

}  // namespace app
