#pragma once
// One instance of the program per user. The first instance holds a lock on a
// file and listens on a local socket, both in the user's runtime folder; a
// later launch finds the socket, hands its file paths (or, without paths, a
// request to come to the front) to the running instance and exits. The lock
// decides who runs. It is the kernel's advisory lock, which ends with the
// process that holds it however that process ends, so a socket file without a
// live holder of the lock is a stale one, left by an instance that crashed,
// and is removed.
//
// The running instance only reports what it was asked for (openRequested,
// raiseRequested) on its event loop; what to do with it is the application's.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// `name` names the lock file and the socket in the runtime folder.
    explicit SingleInstance(QString name = nameForThisDesktop(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        Running,     ///< this process is the one instance and listens for later launches
        HandedOver,  ///< another instance runs and took the request: this process should exit
        Failed,      ///< neither could be done (reason in errorString()); this process must not run
    };

    /// Becomes the one instance, or hands `paths` (absolute paths; none asks
    /// the running instance to come to the front) to the instance that runs.
    /// Waits up to `timeoutMs` for an instance that is still starting up.
    Outcome start(const QStringList& paths, int timeoutMs = 10000);

    QString errorString() const { return m_error; }
    QString socketPath() const;
    QString lockPath() const;

    /// "quillpads" and the display the program shows its windows on: one
    /// instance per user and desktop session, so a launch never hands its
    /// files to an instance whose windows are on another screen.
    static QString nameForThisDesktop();

    /// The user's runtime folder ($XDG_RUNTIME_DIR), else a private folder
    /// of the user's in the temporary folder.
    static QString runtimeFolder();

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

    bool handOver(const QStringList& paths, int timeoutMs);
    bool listen();
    void serve(QLocalSocket* socket);

    QString m_name;
    QString m_error;
    std::unique_ptr<Lock> m_lock;
    QLocalServer* m_server = nullptr;
};

}  // namespace platform
