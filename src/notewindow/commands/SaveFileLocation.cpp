/*
 * Holds the single definition of the old note files' folder.
 */
#include "notewindow/commands/SaveFileLocation.h"

namespace GlobalModule {

platform::FolderItem SaveFileLocation;

}  // namespace GlobalModule
