#pragma once
// The program's start: the application, its services and the event loop.

namespace app {

/// Sets the program up, opens the note files named on the command line once
/// start-up has run, and runs the event loop until the program quits.
int _Main(int argc, char** argv);

}  // namespace app
