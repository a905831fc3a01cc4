#pragma once
// Reading the desktop's font configuration (its XML files and font caches)
// is most of the cost of the first text a program measures or draws, and it
// would come just before the first window. This object has it read on a
// thread of its own while the application object connects to the display,
// so that it is done when the first text needs it.

#include <thread>

namespace platform {

class FontConfigWarmUp {
public:
    /// Starts reading the configuration.
    FontConfigWarmUp();
    /// Waits for the reading to end.
    ~FontConfigWarmUp();

    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    /// Waits until the configuration has been read. Text drawn earlier is
    /// still right (the font library reads the configuration itself when it
    /// is not yet there), only the reading may then be done twice.
    void wait();

private:
    std::thread m_thread;
};

}  // namespace platform
