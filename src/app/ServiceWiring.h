#pragma once
// The one place where the program's layers are joined: the services that the
// lower layers ask for through hooks are installed here, at start-up.

namespace app {

/// Installs the note windows' handlers and services, the hooks of the note
/// window commands and the hooks of the application shell.
void InstallServices();

}  // namespace app
