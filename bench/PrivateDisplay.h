#pragma once
// An X server of a benchmark's own (Xvfb), so that no display or clipboard of
// the user's is touched.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace bench {

/// A private X server, for as long as the object lives.
class PrivateDisplay {
public:
    /// Starts Xvfb; display() is empty when it could not start.
    PrivateDisplay()
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(pipeFds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(pipeFds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        // The server writes its display number once it takes clients.
        char number[32] = {};
        std::size_t length = 0;
        while (m_pid > 0 && length + 1 < sizeof number) {
            const ssize_t got = read(pipeFds[0], number + length, 1);
            if (got <= 0 || number[length] == '\n')
                break;
            ++length;
        }
        close(pipeFds[0]);
        if (length > 0)
            m_display = ":" + std::string(number, length);
    }
    ~PrivateDisplay()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace bench
