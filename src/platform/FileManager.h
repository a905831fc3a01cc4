#pragma once
// Showing a file to the user in the desktop's file manager: the file manager
// is asked over D-Bus (org.freedesktop.FileManager1.ShowItems) to open the
// file's folder with the file selected; where no file manager answers, the
// folder is opened in the user's default program. Tests install their own.

#include "platform/FolderItem.h"

#include <functional>

namespace platform {

/// Asks the desktop to reveal and select the file. True when the request was
/// delivered (to the file manager, or as an opened folder).
bool RevealInFileManager(const FolderItem& file);

/// Replaces the reveal (tests record the request instead); nothing given
/// restores the desktop's. Returns the one it replaces.
using RevealHandler = std::function<bool(const FolderItem&)>;
RevealHandler setRevealHandler(RevealHandler handler);

}  // namespace platform
