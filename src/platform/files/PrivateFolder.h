#pragma once
// A folder that only this user can write, held open for as long as it is
// used. What is made in it is made through the descriptor that was checked,
// never by the folder's path again: a path can be turned to another folder
// after the check (through a symbolic link on the way, in a folder that
// others can write), an open descriptor cannot. The way to it is checked as
// a note's is: a symbolic link of another user in a folder that others may
// write to is never followed on the way to it (FileWay::linkEndOf).

#include "platform/files/FileDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace platform {

class PrivateFolder {
public:
    /// How the folder's entries are reached: through its descriptor alone,
    /// or also by a path under /proc that leads through it (reach()), which
    /// the folder is then checked to take.
    enum class Reach { ByDescriptor, ByPath };

    /// Opens the folder at `path` and checks it: reached through no link of
    /// another user in a folder others may write to, a folder, not a
    /// symbolic link to one, owned by this user, open to the user (read,
    /// write and search) and written by no one else. With `make`, its last
    /// component is made first when missing, closed to everyone else
    /// whatever the umask; a folder of the user's found there that nobody
    /// else may write is given back the user's own permissions where a umask
    /// took them when it was made, and is not changed otherwise. Empty, with
    /// the reason in `why`, when the folder is not fit.
    static std::optional<PrivateFolder> open(const QString& path, bool make, QString* why,
                                             Reach reach = Reach::ByPath);

    /// A folder that runtime() looks at: where it is, how a message names
    /// it, and how it is made when missing.
    struct Place {
        enum class Making { Never, Last, WithParents };
        QString path;   ///< empty where there is no folder to look at
        QString shown;  ///< how a message names it ("the runtime folder /run/user/1000")
        Making making = Making::Never;
        QString missing;  ///< why there is no folder to look at, where `path` is empty
    };
    /// The folders runtime() looks at, in its order.
    static QList<Place> runtimePlaces();
    /// Opens the folder of `place` as open() does; with `make`, makes it
    /// first as the place says. Empty, with the reason in `why`, when it is
    /// not fit.
    static std::optional<PrivateFolder> open(const Place& place, bool make, QString* why,
                                             Reach reach = Reach::ByPath);

    /// The user's private folder for what lives as long as a session: the
    /// runtime folder ($XDG_RUNTIME_DIR), else a folder of the user's in the
    /// temporary folder, else the configuration folder (either made when
    /// missing, the latter with the folders above it); the first that only
    /// this user can write. Empty when none is; `refusals` gets why each
    /// folder before the one chosen was passed over.
    static std::optional<PrivateFolder> runtime(QStringList* refusals = nullptr, Reach reach = Reach::ByPath);

    /// The folder `name` in this one, made when missing (or given back the
    /// user's own permissions) and checked as open() checks a folder it
    /// makes, to be reached through its descriptor alone. Empty, with the
    /// reason in `why`, when it is not fit.
    std::optional<PrivateFolder> subfolder(const QString& name, QString* why) const;
    /// The folder `name` in the folder at `path`, as open(path, make, why,
    /// Reach::ByDescriptor) and then its subfolder(name, why) give it, both
    /// checked as those check them; in fewer calls where both are there.
    /// `user` is this process's effective user, as the caller took it.
    static std::optional<PrivateFolder> openSubfolder(const QString& path, const QString& name, bool make,
                                                      uid_t user, QString* why);

    /// The folder's path as it was named (for messages: the folder in use is
    /// the one that was opened, wherever that path leads now).
    const QString& path() const { return m_path; }
    /// The open folder (O_PATH), for the calls relative to it.
    int descriptor() const { return m_descriptor.get(); }
    /// A path that reaches the entry `name` through the open descriptor, for
    /// calls that take nothing but a path (a socket's address); for a folder
    /// opened to be reached by path.
    QString reach(const QString& name) const;
    /// Opens the file `name` in the folder with `flags` (O_CREAT makes it
    /// with mode 0600); never follows a symbolic link. -1 (and errno) when it
    /// cannot.
    int openFile(const QString& name, int flags) const;
    /// Sets the mode of the entry `name`.
    bool setMode(const QString& name, mode_t mode) const;
    /// Removes the entry `name` (not a folder).
    bool remove(const QString& name) const;

    /// Opens the lock file `name` to hold an advisory lock (flock) on it:
    /// for reading alone, which is all a lock needs, and made when missing
    /// where `make` (closed to everyone else). A lock file the user may not
    /// read, made while a umask took the user's own bits, is given the
    /// user's own permissions back first: the folder is the user's alone,
    /// and so is the file. Never follows a symbolic link; closed on exec.
    /// -1 (and errno) when it cannot be had.
    int openLockFile(const QString& name, bool make) const;

    /// Makes the socket `name`: a Unix-domain stream socket bound to that
    /// name in this folder, in place of whatever file was left there, closed
    /// to everyone else whatever the umask, and listening, with room for
    /// `backlog` callers waiting to be taken in. For the one who holds the
    /// lock that makes the name theirs, in a folder opened to be reached by
    /// path. Its descriptor (non-blocking, closed on exec), or -1 (and errno)
    /// when it cannot be made; nothing is left in the folder then.
    int makeSocket(const QString& name, int backlog) const;

    /// Whether `other` is this very folder (as opened).
    bool isSameAs(const PrivateFolder& other) const;

private:
    PrivateFolder(QString path, FileDescriptor descriptor, uid_t user);

    QString m_path;
    FileDescriptor m_descriptor;
    uid_t m_user;  ///< the user it was checked to belong to (this process's effective user)
};

}  // namespace platform
