#pragma once
// The folder of old note files: "QuillpadsFiles" in the user's preferences
// folder. The application sets it once at start-up (it is not created then);
// the first-run set-up and the start-up move of old note files read it.

#include "platform/files/FolderItem.h"

namespace GlobalModule {

/// Null until the application's start-up sets it.
extern platform::FolderItem SaveFileLocation;

}  // namespace GlobalModule
