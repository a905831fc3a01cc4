#pragma once
// One instance of the program per user. The first instance holds a lock on a
// file and listens on a local socket, both in the user's runtime folder; a
// later launch finds the lock held, hands its file paths (or, without paths,
// a request to come to the front) to the running instance over the socket
// and exits. The lock decides who runs. It is the kernel's advisory lock,
// which ends with the process that holds it however that process ends, so a
// socket file without a live holder of the lock is a stale one, left by an
// instance that crashed, and is replaced.
//
// The lock file and the socket live in a folder that must be this user's
// alone: a real folder, not a symbolic link, owned by the user and closed to
// everyone else. Where no such folder can be had, the program runs on its own,
// without lock or socket, and says why on standard error: it never locks in,
// connects to or changes a folder that another user could reach.
//
// The socket is the instance channel's, a module loaded when it is first
// needed. The instance starts listening on its event loop's first turn, once
// its first window is up; a later launch that comes before then waits for it.
//
// The running instance only reports what it was asked for (openRequested,
// raiseRequested) on its event loop; what to do with it is the application's.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

class InstanceChannel;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// `name` names the lock file and the socket in the runtime folder. The
    /// channel's module is looked for in `moduleFolder`, or by default next
    /// to the program and then where it is installed. The folder of the lock
    /// and the socket is chosen here (see runtimeFolder()).
    explicit SingleInstance(QString name = nameForThisDesktop(), QObject* parent = nullptr,
                            QString moduleFolder = {});
    ~SingleInstance() override;

    enum class Outcome {
        Running,     ///< this process is the one instance; it listens for later launches from its event loop,
                     ///< unless no private folder could be had (then errorString() says why)
        HandedOver,  ///< another instance runs and took the request: this process should exit
        Failed,      ///< neither could be done (reason in errorString()); this process must not run
    };

    /// Becomes the one instance, or hands `paths` (absolute paths; none asks
    /// the running instance to come to the front) to the instance that runs.
    /// Waits up to `timeoutMs` for an instance that is still starting up.
    Outcome start(const QStringList& paths, int timeoutMs = 10000);

    /// Whether later launches are being listened for (from the first turn of
    /// the event loop after start() returned Running).
    bool isListening() const;

    QString errorString() const { return m_error; }
    /// The socket's and the lock file's paths; empty when no private folder
    /// could be had.
    QString socketPath() const;
    QString lockPath() const;

    /// "quillpads" and the display the program shows its windows on: one
    /// instance per user and desktop session, so a launch never hands its
    /// files to an instance whose windows are on another screen.
    static QString nameForThisDesktop();

    /// The user's runtime folder ($XDG_RUNTIME_DIR), else a private folder
    /// of the user's in the temporary folder, made when missing; either only
    /// when it is this user's alone. Empty when neither is; `refusals` then
    /// gets why, and it also gets why a runtime folder that is set was passed
    /// over.
    static QString runtimeFolder(QStringList* refusals = nullptr);

    /// The files named on a command line, as absolute paths: plain paths
    /// (relative ones taken from `workingFolder`) and file:// URLs. Empty
    /// arguments and URLs of other kinds are left out.
    static QStringList pathsFromArguments(const QStringList& arguments, const QString& workingFolder);

signals:
    /// A later launch asked to open these files (absolute paths).
    void openRequested(const QStringList& paths);
    /// A later launch without files asked to bring the program to the front.
    void raiseRequested();

private:
    class Lock;

    /// The channel from the module, loaded on first use; null (and the
    /// reason in m_error) when the module cannot be loaded.
    InstanceChannel* channel();
    void listen();

    QString m_name;
    QString m_moduleFolder;
    QStringList m_refusedFolders;  ///< why folders were passed over; filled before m_folder
    QString m_folder;  ///< the private folder of the lock and the socket; empty when there is none
    QString m_error;
    std::unique_ptr<Lock> m_lock;
    std::unique_ptr<InstanceChannel> m_channel;
    bool m_listening = false;
};

}  // namespace platform
