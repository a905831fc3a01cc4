#pragma once
// The application object: a QApplication that never lets a C++ failure cross
// Qt's event loop. What escapes a handler goes to the unhandled-failure hook;
// when the hook does not take it, the failure is reported on stderr and the
// program goes on. It also gives every window the program icon.

#include "platform/Failures.h"

#include <QApplication>

#include <functional>

namespace platform {

/// A write past the process's file-size limit (RLIMIT_FSIZE) raises SIGXFSZ,
/// whose default action ends the program, losing every unsaved note. Ignored,
/// the write comes back short and is reported like a full disk. Called once
/// at start-up (GuardedApplication does it) and by the tests.
void IgnoreFileSizeLimitSignal();

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    /// Answers true when it dealt with the failure.
    using FailureHook = std::function<bool(const Failure&)>;

    /// Also ignores the file-size limit signal (IgnoreFileSizeLimitSignal).
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    void setUnhandledFailureHook(FailureHook hook) { m_hook = std::move(hook); }

    /// Hands a failure that escaped a handler to the hook (also usable outside notify).
    bool handleEscapedFailure(const Failure& failure);

private:
    FailureHook m_hook;
};

}  // namespace platform
