#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP: a logout, a
// kill, Ctrl+C in a terminal) turned into a Qt signal delivered on the event
// loop, so the program can quit through its own quit routine and lose
// nothing. A signal handler may do next to nothing, so it only writes the
// signal's number into a pipe; a socket notifier on the other end raises
// `received` from the event loop.

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    /// Catches the three signals from now on. One object at a time.
    explicit TerminationSignals(QObject* parent = nullptr);
    /// Gives the signals back to the handlers they had before.
    ~TerminationSignals() override;

    /// The signals caught.
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

signals:
    /// One of the signals arrived (its number).
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};

}  // namespace platform
