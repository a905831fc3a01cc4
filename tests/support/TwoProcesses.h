#pragma once
// Child processes that do their work at the same moment, as copies of the
// program would: for the tests and the benchmarks of writes at once. Inline, so that the benchmarks, which
// are built without the tests, use it as well.

#include "platform/files/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qptest {

/// What a child process of inTwoProcessesAtOnce told, and how it ended.
struct ChildTold {
    int status = 0;   ///< its wait status (waitpid)
    QByteArray told;  ///< what its work returned
};

/// Waits until `children` processes told, a byte each, on the pipe end
/// `ready` that they are ready, or until every writer of the pipe ended (one
/// that ended before it told ends the wait early).
inline void waitTillReady(int ready, int children)
{
    for (int told = 0; told < children;) {
        char none = 0;
        const ssize_t got = ::read(ready, &none, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ++told;
    }
}

/// A pair of pipes through which child processes tell that they are ready
/// and are let go all at once.
class StartingLine {
public:
    StartingLine()
    {
        if (::pipe2(m_ready, O_CLOEXEC) != 0 || ::pipe2(m_start, O_CLOEXEC) != 0)
            qFatal("cannot make a pipe");
    }
    ~StartingLine()
    {
        for (const int fd : {m_ready[0], m_ready[1], m_start[0], m_start[1]})
            if (fd >= 0)
                ::close(fd);
    }
    StartingLine(const StartingLine&) = delete;
    StartingLine& operator=(const StartingLine&) = delete;

    /// In a child: tells that it is ready, and waits until all may go.
    void readyAndWait()
    {
        ::close(m_start[1]);
        char none = 0;
        (void)::write(m_ready[1], &none, 1);
        ::close(m_ready[1]);  // a child that ends before it is ready ends the wait
        (void)::read(m_start[0], &none, 1);
    }
    /// Waits until `children` told they are ready (or ended).
    void waitReady(int children)
    {
        ::close(std::exchange(m_ready[1], -1));
        waitTillReady(m_ready[0], children);
    }
    /// Lets them all go.
    void start() { ::close(std::exchange(m_start[1], -1)); }

private:
    int m_ready[2] {-1, -1};
    int m_start[2] {-1, -1};
};

/// Runs `work` in two child processes, given the letters 'A' and 'B'; each
/// starts it once both are there (and have run `beforeStart`, where given),
/// so that they work at once. What each told (up to 16 MB) and how it
/// ended, in that order, once both ended.
inline QList<ChildTold> inTwoProcessesAtOnce(const std::function<QByteArray(char)>& work,
                                             const std::function<void()>& beforeStart = {})
{
    StartingLine line;
    QList<pid_t> children;
    QList<int> reports;
    for (const char letter : {'A', 'B'}) {
        int report[2];
        if (::pipe(report) != 0)
            qFatal("cannot make a pipe");
        const pid_t child = ::fork();
        if (child < 0)
            qFatal("cannot run a child process");
        if (child == 0) {
            ::close(report[0]);
            if (beforeStart)
                beforeStart();
            line.readyAndWait();  // both at once, once both are there
            const QByteArray told = work(letter);
            for (qsizetype done = 0; done < told.size();) {
                const ssize_t wrote = ::write(report[1], told.constData() + done, size_t(told.size() - done));
                if (wrote <= 0)
                    break;
                done += wrote;
            }
            ::_exit(0);
        }
        ::close(report[1]);
        children << child;
        reports << report[0];
    }
    line.waitReady(2);
    line.start();
    QList<ChildTold> done;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const platform::FileDescriptor report(reports[i]);
        ChildTold child;
        child.told = platform::ReadUpTo(report.get(), 1 << 24).value_or(QByteArray());
        if (::waitpid(children[i], &child.status, 0) != children[i])
            qFatal("cannot wait for a child process");
        done << child;
    }
    return done;
}

}  // namespace qptest
