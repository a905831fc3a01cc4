#pragma once
// Locks that only the user's own processes can take: lock files in a folder
// that only the user can write, named after what each lock stands for. The
// copies of the program writing one file take turns through them over the
// last look at the file and its rename (AtomicFileWriter), and hold the
// names of their temporary files (TemporaryFile). A lock on the note's own
// file would not do: anyone who may read the file can take that lock and
// hold it for as long as they like.
//
// Every copy of one user's program on this machine must meet in one folder,
// whatever its environment: a copy started after "su - user" or "sudo -u
// user", or in another login, has another $XDG_RUNTIME_DIR, or none. So the
// folder follows from the user alone: "quillpads-locks" in
// - the user's runtime folder /run/user/<uid>, where it is the user's own
//   and private (the session manager makes it at the user's first login);
// - else the folder /tmp/quillpads-<uid>, made when missing;
// - else the configuration folder in the home that the system's accounts
//   give the user (~/.config/Quillpads).
// A folder that is not the user's alone to write, or where no lock can be
// taken (it is full, read-only, or takes no locks), is passed over for the
// next. The locks' folder is made closed to everyone else whatever the
// umask, and given back to the user where an earlier umask took the user's
// own permissions from it.
//
// A lock's file stays once made: it is one of a fixed number of files for
// each kind of lock (the kind and one of 4,096 numbers, by a digest of what
// the lock stands for), so that they never pile up, and a lock is taken by
// opening a file that is there at every use but the first. Two keys that
// meet at one file take turns where they need not, for the moment a lock is
// held.

#include "platform/files/FileDescriptor.h"
#include "platform/files/PrivateFolder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace platform {

/// A lock of the user's own, held while it lives.
class HeldLock {
public:
    HeldLock(HeldLock&&) = default;
    HeldLock& operator=(HeldLock&&) = default;

private:
    friend class UserLocks;
    explicit HeldLock(FileDescriptor held) : m_held(std::move(held)) { }

    FileDescriptor m_held;  ///< closed, it lets the lock go
};

/// The folder of the user's locks: the first of the user's folders, as
/// above, that takes them.
class UserLocks {
public:
    /// The user's own folders, as above.
    static UserLocks ofUser();
    /// The folders at `paths`, in that order, each made when missing (for
    /// the tests).
    static UserLocks in(const QStringList& paths);

    /// The key of a write's turn over the file `name` in the folder of the
    /// inode `folderInode`.
    static QByteArray turnKey(quint64 folderInode, const QByteArray& name);
    /// The key of the lock a write holds on its temporary file's name `temp`
    /// in the folder of the inode `folderInode` while its file has it.
    static QByteArray temporaryNameKey(quint64 folderInode, const QByteArray& temp);
    /// The name of the lock file of `key`: its kind (the key's first word),
    /// "-", three hexadecimal digits of its digest and ".lock".
    static QByteArray fileNameOf(QByteArrayView key);

    /// What taking a lock came to.
    enum class Outcome {
        Taken,  ///< the lock is held
        Held,   ///< another process of the user's held it all the while
        None,   ///< no folder of the user's takes locks (noneBecause() says why)
    };
    /// Takes the lock that `key` names, waiting while another process holds
    /// it, for `wait` at most (none: once only), in the first folder that
    /// takes it. `outcome` tells what came of it; the lock where it was
    /// taken.
    std::optional<HeldLock> take(QByteArrayView key, std::chrono::milliseconds wait, Outcome& outcome) const;
    /// Why each folder took no lock, after a take() that came to None.
    const QStringList& noneBecause() const { return m_none; }

private:
    /// A folder locks may be taken in: its path, whether it is made when
    /// missing, how a message names it, and whether its path is within the
    /// user's home folder, which is looked up once the folder is needed.
    struct Place {
        QString path;
        bool make = false;
        QString shown;
        bool inHome = false;
    };
    UserLocks(QList<Place> places, uid_t user) : m_places(std::move(places)), m_user(user) { }
    /// The locks' folder in the place number `index`, opened once; empty
    /// (with the reason in `why`) where it is not fit.
    const std::optional<PrivateFolder>& folderAt(qsizetype index, QString& why) const;

    mutable QList<Place> m_places;  ///< a place in the home folder is found when first needed
    uid_t m_user;                   ///< the user whose locks they are (this process's effective user)
    /// The locks' folder of each place as opened, once looked for, and why
    /// it is not fit where it is not.
    mutable std::vector<std::optional<std::optional<PrivateFolder>>> m_opened;
    mutable std::vector<QString> m_refused;
    mutable QStringList m_none;
};

}  // namespace platform
