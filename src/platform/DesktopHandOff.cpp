#include "platform/DesktopHandOff.h"

#include "platform/Dialogs.h"
#include "platform/text/Text.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QTimer>

#include <utility>
#include <vector>

namespace platform {

namespace {

/// How long a helper that has not ended may still report a failure: one that
/// runs longer has started the program it looked for.
constexpr int kHandOffSettleMs = 10000;

/// Called once with why a hand-off failed, or an empty text when the
/// desktop took it.
using Done = std::function<void(const QString& failure)>;

HandOffHandler& handlerSlot()
{
    static HandOffHandler handler;
    return handler;
}

/// The text ends as a sentence.
QString Sentence(const QString& text)
{
    if (text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?'))
        return text;
    return text + u'.';
}

/// A program that hands an address to the desktop's program for it.
struct Helper {
    QString program;
    QStringList arguments;  ///< before the address
};

/// The helpers, in the order tried: the next is tried when one cannot be
/// started (is not installed).
const QList<Helper>& Helpers()
{
    static const QList<Helper> helpers {{QStringLiteral("xdg-open"), {}},
                                        {QStringLiteral("gio"), {QStringLiteral("open")}}};
    return helpers;
}

/// Why a helper that ended with `code` did not open the address.
QString ExitReason(const QString& program, int code)
{
    if (program == QLatin1String("xdg-open")) {
        switch (code) {
        case 1: return QStringLiteral("xdg-open did not understand the request (its error 1)");
        case 2: return QStringLiteral("xdg-open did not find it (its error 2)");
        case 3: return QStringLiteral("xdg-open found no program for it on this desktop (its error 3)");
        case 4: return QStringLiteral("the program xdg-open chose for it failed (xdg-open's error 4)");
        default: break;
        }
    } else if (program == QLatin1String("gio")) {
        return QStringLiteral("gio found no program for it on this desktop, or that program failed (its "
                              "error %1)")
            .arg(code);
    }
    return QStringLiteral("%1 ended with error %2").arg(program).arg(code);
}

/// Leaves a running helper to finish after its hand-off is gone. A QProcess
/// kills its process when it is destroyed, so this one never is: it is kept,
/// unwatched, for the rest of the program's life (and stays reachable, so
/// that leak checkers do not count it).
void LetRunOn(QProcess* process)
{
    static auto* const released = new std::vector<QProcess*>;
    process->disconnect();
    process->setParent(nullptr);
    released->push_back(process);
}

/// One address on its way to the desktop: the helper runs beside the
/// program, and this object (a child of the application object) watches it
/// until it ends, or the program does (see LetRunOn).
class AddressHandOff : public QObject {
public:
    AddressHandOff(const QUrl& address, Done done)
        : QObject(QCoreApplication::instance()),
          m_argument(address.isLocalFile() ? address.toLocalFile() : address.toString(QUrl::FullyEncoded)),
          m_done(std::move(done))
    {
        // A helper still running by then has started the program it looked
        // for: what happens to that program later is no failure to open.
        QTimer::singleShot(kHandOffSettleMs, this, [this] { finish({}); });
        tryHelper(0);
    }

    ~AddressHandOff() override
    {
        // The program quits while a helper still runs (an opener that takes
        // a moment, or one that waits for the browser it started): the
        // helper finishes on its own, unwatched, and the quit does not wait.
        if (m_process && m_process->state() != QProcess::NotRunning)
            LetRunOn(m_process);
    }

private:
    void tryHelper(qsizetype index)
    {
        if (index >= Helpers().size()) {
            finish(QStringLiteral("Neither xdg-open nor gio, which hand it to the desktop's programs, could "
                                  "be started (%1).")
                       .arg(m_startProblem));
            deleteLater();
            return;
        }
        const Helper& helper = Helpers().at(index);
        auto* process = new QProcess(this);
        m_process = process;
        process->setProgram(helper.program);
        process->setArguments(QStringList(helper.arguments) << m_argument);
        // What the helper and the program it starts write goes where the
        // program's own output goes: nothing here collects it.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        connect(process, &QProcess::errorOccurred, this,
                [this, process, index](QProcess::ProcessError error) {
                    // A helper that crashed is told by its end.
                    if (error != QProcess::FailedToStart)
                        return;
                    if (m_startProblem.isEmpty())
                        m_startProblem = process->errorString();
                    m_process = nullptr;
                    process->deleteLater();
                    QTimer::singleShot(0, this, [this, index] { tryHelper(index + 1); });
                });
        connect(process, &QProcess::finished, this,
                [this, program = helper.program](int code, QProcess::ExitStatus status) {
                    if (status == QProcess::CrashExit)
                        finish(QStringLiteral("The desktop did not open it: %1 crashed.").arg(program));
                    else if (code != 0)
                        finish(QStringLiteral("The desktop did not open it: ") +
                               Sentence(ExitReason(program, code)));
                    else
                        finish({});
                    m_process = nullptr;
                    deleteLater();
                });
        process->start();
    }

    /// Tells the outcome once, from the event loop (never from inside the
    /// process's signals, where a message box must not run).
    void finish(const QString& failure)
    {
        if (!m_done)
            return;
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [done = std::exchange(m_done, {}), failure] { done(failure); });
    }

    QString m_argument;
    Done m_done;
    QProcess* m_process = nullptr;
    QString m_startProblem;
};

void OpenAddress(const QUrl& address, Done done)
{
    new AddressHandOff(address, std::move(done));
}

/// Asks the file manager over D-Bus without waiting for its answer; where
/// none answers, opens the file's folder.
void RevealFile(const FolderItem& file, Done done)
{
    const QUrl folder = QUrl::fromLocalFile(file.parent().absolutePath());
    auto openFolder = [folder, done](const QString& noFileManager) {
        OpenAddress(folder, [done, noFileManager](const QString& failure) {
            done(failure.isEmpty() ? QString()
                                   : noFileManager + kLineEnding +
                         QStringLiteral("Its folder could not be opened either. ") + failure);
        });
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(QStringLiteral("This desktop session offers no way to ask a file manager (it has no D-Bus "
                                  "session bus)."));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList {QUrl::fromLocalFile(file.absolutePath()).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, done](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         if (answered->isError())
                             openFolder(FileManagerFailure(answered->error()));
                         else
                             done({});
                     });
}

/// Reports a failed hand-off in a message box.
Done Reporter(const QString& heading, const QString& what)
{
    return [heading, what](const QString& failure) {
        if (!failure.isEmpty())
            dialogs().message(nullptr, HandOffFailureMessage(heading, failure, what));
    };
}

}  // namespace

QString HandOffFailureMessage(const QString& heading, const QString& reason, const QString& what)
{
    return heading + kLineEnding + kLineEnding + reason + kLineEnding + kLineEnding + what;
}

QString FileManagerFailure(const QDBusError& error)
{
    // No program has the name, and the bus knows none to start for it (the
    // bus's own words name the name and its .service files). A name asked of
    // the bus without starting anything has "no owner".
    if (error.type() == QDBusError::ServiceUnknown ||
        error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("No file manager is running on this desktop, and none is installed that could "
                              "be started to show it.");
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut: return QStringLiteral("The file manager did not answer in time.");
    default: break;
    }
    const QString reason = ShownOnOneLine(error.message()).trimmed();
    if (reason.isEmpty())
        return QStringLiteral("The file manager did not show it.");
    return QStringLiteral("The file manager did not show it: ") + Sentence(reason);
}

void OpenOnDesktop(const QUrl& address, const QString& failureHeading)
{
    Done report = Reporter(failureHeading, address.toDisplayString());
    if (const HandOffHandler& handler = handlerSlot()) {
        report(handler(HandOff {address, false}));
        return;
    }
    OpenAddress(address, std::move(report));
}

void RevealInFileManager(const FolderItem& file, const QString& failureHeading)
{
    Done report = Reporter(failureHeading, file.shownPath());
    if (const HandOffHandler& handler = handlerSlot()) {
        report(handler(HandOff {QUrl::fromLocalFile(file.absolutePath()), true}));
        return;
    }
    RevealFile(file, std::move(report));
}

HandOffHandler setHandOffHandler(HandOffHandler handler)
{
    HandOffHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

}  // namespace platform
