#pragma once
// The application object: a QApplication that never lets a C++ failure cross
// Qt's event loop. What escapes a handler goes to the unhandled-failure hook;
// when the hook does not take it, the failure is reported on stderr and the
// program goes on. It also gives every window the program icon.

#include "platform/Failures.h"

#include <QApplication>

#include <functional>

namespace platform {

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    /// Answers true when it dealt with the failure.
    using FailureHook = std::function<bool(const Failure&)>;

    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    void setUnhandledFailureHook(FailureHook hook) { m_hook = std::move(hook); }

    /// Hands a failure that escaped a handler to the hook (also usable outside notify).
    bool handleEscapedFailure(const Failure& failure);

private:
    FailureHook m_hook;
};

}  // namespace platform
