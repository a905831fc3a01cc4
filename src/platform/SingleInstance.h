#pragma once
// One instance of the program per user. The first instance holds a lock on a
// file and listens on a local socket, both in a folder of the user's own; a
// later launch finds the lock held, hands its file paths (or, without paths,
// a request to come to the front) to the running instance over the socket
// and exits. The lock decides who runs. It is the kernel's advisory lock,
// which ends with the process that holds it however that process ends, so a
// socket file without a live holder of the lock is a stale one, left by an
// instance that crashed, and is replaced.
//
// The lock file and the socket live in a folder that only this user can
// write: the user's runtime folder, else a folder of the user's own in the
// temporary folder, else the configuration folder. Each folder is checked
// once, as opened, and kept open: the lock and the socket are made through
// that descriptor, never by the folder's path again, so a path that leads
// elsewhere after the check cannot move them.
//
// Whatever became of those folders, the program starts. A lock file left
// without the user's permissions (made under a umask that took them) is
// given them back. A folder that cannot hold the lock file or the socket (a
// disk full, out of inodes or of quota, read-only) is passed over for the
// next one: the socket is made as the lock is taken, so that a folder that
// cannot hold it is known at once. As the same launch may find an earlier
// folder fit again later, a launch that takes the lock in one folder looks
// at the locks in the others too, and hands over to an instance that holds
// one there.
//
// Where no folder can be had, the program still runs once per user and
// desktop: it holds a name in the abstract socket namespace, trusted only when
// its holder is this user. A later launch that finds the name held by this
// user says that Quillpads is already running instead of starting; files
// cannot be passed between launches then. A name that another user holds, or
// that its holder does not answer on, never keeps the program from starting:
// it runs without the name, and says that later launches cannot reach it. The
// program never locks in, connects to or changes a folder that another user
// could write.
//
// The socket is listened on by the instance channel, a module loaded when it
// is first needed: the instance takes its calls from its event loop's first
// turn, once its first window is up. A later launch that comes before then
// waits in the socket's queue.
//
// The running instance only reports what it was asked for (openRequested,
// raiseRequested) on its event loop; what to do with it is the application's.

#include "platform/files/FileDescriptor.h"
#include "platform/files/PrivateFolder.h"
#include "platform/instance/InstanceChannel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// `name` names the lock file and the socket in the runtime folder. The
    /// channel's module is looked for in `moduleFolder`, or by default next
    /// to the program and then where it is installed. The first fit folder
    /// of the lock and the socket (see runtimeFolder()) is opened here, the
    /// others as start() needs them.
    explicit SingleInstance(QString name = nameForThisDesktop(), QObject* parent = nullptr,
                            QString moduleFolder = {});
    ~SingleInstance() override;

    enum class Outcome {
        Running,  ///< this process is the one instance; it listens for later launches from its event loop,
                  ///< unless no private folder could hold its lock and socket (then errorString() says why)
        HandedOver,      ///< another instance runs and took the request: this process should exit
        AlreadyRunning,  ///< another instance runs, but no request can reach it (errorString() says
                         ///< so, for the screen): this process must not run
        Failed,          ///< neither could be done (reason in errorString()); this process must not run
    };

    /// Becomes the one instance, or hands `paths` (absolute paths; none asks
    /// the running instance to come to the front) to the instance that runs.
    /// Waits up to `timeoutMs` for an instance that is still starting up,
    /// and while handing over, gives up only when the running instance has
    /// taken nothing for `timeoutMs`.
    Outcome start(const QStringList& paths, int timeoutMs = 10000);

    /// Whether later launches are being listened for (from the first turn of
    /// the event loop after start() returned Running).
    bool isListening() const;

    QString errorString() const { return m_error; }
    /// The socket's and the lock file's paths, as named (they are reached
    /// through the folder as opened): in the folder where this instance runs
    /// or found the running one, before start() in the first fit folder;
    /// empty when no private folder could be had.
    QString socketPath() const;
    QString lockPath() const;

    /// "quillpads" and the display the program shows its windows on: one
    /// instance per user and desktop session, so a launch never hands its
    /// files to an instance whose windows are on another screen.
    static QString nameForThisDesktop();

    /// The folder of the lock and the socket: the user's runtime folder
    /// ($XDG_RUNTIME_DIR), else a folder of the user's in the temporary
    /// folder, else the configuration folder (either made when missing, the
    /// latter with the folders above it); the first that only this user can
    /// write. Empty when none is; `refusals` gets why each folder before the
    /// one chosen was passed over. start() passes over a folder that cannot
    /// hold the lock file or the socket for the next one.
    static std::optional<PrivateFolder> runtimeFolder(QStringList* refusals = nullptr);

    /// The files named on a command line, as absolute paths: plain paths
    /// (relative ones taken from `workingFolder`) and file:// URLs. Empty
    /// arguments and URLs of other kinds are left out.
    static QStringList pathsFromArguments(const QStringList& arguments, const QString& workingFolder);

signals:
    /// A later launch asked to open these files (absolute paths). They count
    /// against what later launches may send until the last copy of `paths`
    /// goes: keep it for as long as the files wait to be opened.
    void openRequested(const platform::HandedPaths& paths);
    /// A later launch without files asked to bring the program to the front.
    void raiseRequested();

private:
    class Presence;
    struct Place;
    enum class Claim {
        Taken,  ///< this process holds the lock, and has made the socket
        Held,   ///< another process holds the lock
        Unfit,  ///< the folder cannot hold the lock file or the socket
    };

    /// The folder of the place `index`, opened (and, with `make`, made as
    /// the place says) when first needed; null, with the reason in `why`,
    /// where it is not fit.
    const PrivateFolder* folderAt(qsizetype index, bool make, QString* why);
    /// Takes the lock in the folder of the place `index` and makes the socket
    /// there; the reason in `why` where the folder is unfit.
    Claim claim(qsizetype index, QString& why);
    /// The place other than `taken` whose lock another process holds.
    std::optional<qsizetype> holderElsewhere(qsizetype taken);
    /// Lets the lock and the socket taken in the place `index` go, the
    /// socket's file with it.
    void letGo(qsizetype index);
    /// The channel from the module, loaded on first use; null (and the
    /// reason in m_error) when the module cannot be loaded.
    InstanceChannel* channel();
    void listen();
    Outcome startWithoutFolder(const QStringList& refused, int timeoutMs);
    QString socketName() const;
    QString lockName() const;
    const PrivateFolder* folder() const;

    QString m_name;
    QString m_moduleFolder;
    std::vector<Place> m_places;  ///< the folders that may hold the lock and socket, in order
    qsizetype m_at = -1;          ///< the place in use (see socketPath()); -1 for none
    QString m_error;
    FileDescriptor m_lock;          ///< held while this process is the one instance
    FileDescriptor m_socket;        ///< made with the lock, until the channel takes it over
    bool m_ownsSocketFile = false;  ///< the socket's file is this instance's to remove
    std::unique_ptr<Presence> m_presence;
    std::unique_ptr<InstanceChannel> m_channel;
    bool m_listening = false;
};

}  // namespace platform
