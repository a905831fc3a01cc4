/*
 * Catches any Failure or std::exception thrown while Qt delivers an event, then passes it to the
 * optional hook or logs it.
 */
#include "platform/Application.h"

#include "platform/ProgramIcon.h"

#include <QDebug>

#include <csignal>

namespace platform {

void IgnoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    IgnoreFileSizeLimitSignal();
    // Every window of the program and the task bar show the program's icon.
    setWindowIcon(ProgramWindowIcon());
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Failure& failure) {
        handleEscapedFailure(failure);
    } catch (const std::exception& failure) {
        // Other standard exceptions are wrapped as a Failure carrying their what() text, so the
        // hook gets a single type.
        handleEscapedFailure(Failure(QString::fromUtf8(failure.what())));
    }
    // Reached only after a caught failure: the event counts as not handled.
    return false;
}

bool GuardedApplication::handleEscapedFailure(const Failure& failure)
{
    if (m_hook && m_hook(failure))
        return true;
    qWarning().noquote() << "Unhandled" << failure.className() << failure.message();
    return false;
}

}  // namespace platform
