#pragma once
// The temporary file a write makes in the open folder of the file it writes.
// Where the file system can, it is made without a name (O_TMPFILE) and named
// only right before it takes the file's place: a program killed while it
// writes leaves nothing behind, but one killed between the naming and the
// rename leaves it at its temporary name. Elsewhere it is a hidden file
// named after the file from the start.
//
// It takes one of a few fixed names beside the file (".<name>.quillpads-"
// and six digits), the first that is free, so that the next write finds what
// a killed write left by looking up those names alone, however many files
// the folder holds, and removes it. Writes of one file may run at once (the
// note open in two copies of the program, through two views of its folder,
// on two machines, or by two users of a team), and what a write removes is
// only what no write holds. Two locks hold a write's file:
// - a lock on the temporary file itself, from the moment it is made until it
//   is closed, of a kind that only those who may write the file can take (a
//   lock for writing). The clean-up removes a file only while it holds a
//   lock on it itself, which it cannot take while a write holds one: a
//   write of any copy that reaches the file through the same file system,
//   whatever its folder of locks, on this machine or another one sharing a
//   network disk. A lock taken by someone who may only read a file never
//   keeps it in place.
// - the user's own locks (UserLocks), which every copy of the user's
//   program on this machine takes in one folder, and which a FUSE view of a
//   folder (whose file locks are its own) meets too: a file named from the
//   start holds a lock on its name while it has it, and an unnamed file is
//   named only within its write's turn over the file (and holds its name's
//   lock where it keeps that name after it); leftovers are removed only by
//   a clean-up that holds that turn and the name's lock.

#include "platform/files/FileDescriptor.h"
#include "platform/files/UserLocks.h"

#include <QByteArray>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

/// The fixed temporary name number `index` beside the file `name`:
/// ".<name>.quillpads-" and the number in six digits.
QByteArray FixedTemporaryName(const QByteArray& name, int index);
/// How many fixed temporary names a file has: one for each write of it at
/// once, and for what killed writes left that could not be removed yet.
inline constexpr int kFixedTemporaryNames = 8;

/// The name number `index` (of kDiscardNames) beside the file `name` that a
/// write gives its file to remove it: ".<name>.quillpads-_gone" and the
/// number. No write makes a file at such a name.
QByteArray DiscardName(const QByteArray& name, int index);
inline constexpr int kDiscardNames = 2;

/// Removes what killed writes of the file `name` left in the folder open at
/// `folder` (of the inode `folderInode`): at each fixed temporary name, a
/// plain file of the user's own that no write holds (neither the lock on the
/// file, nor the name's lock or the turn over the file in `locks`),
/// whatever its permissions; only the name is removed, and the file is not
/// changed. Without the user's locks nothing is removed there: a write in
/// progress through a FUSE view could not be told from what was left. A
/// plain file of the user's own at a discard name goes in any case: only a
/// file on its way out stands there.
void RemoveLeftovers(int folder, quint64 folderInode, const QByteArray& name, const UserLocks* locks);

class TemporaryFile {
public:
    /// A temporary file for the file `fileName` in the folder open at
    /// `folder` (of the inode `folderInode`); `locks` hold its names (none:
    /// the names are taken without).
    TemporaryFile(int folder, quint64 folderInode, QByteArray fileName, const UserLocks* locks);
    /// A named temporary file is removed on every way out but the one that
    /// renamed it.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /// Makes the file, with `mode` (less the umask), once what killed writes
    /// of the file left is removed; false, with errno telling why, when it
    /// cannot be made.
    bool make(mode_t mode);
    /// Makes the file again, with `mode`, where `accept` takes the new one
    /// (by its descriptor) as it is made, still empty; the file made before
    /// goes then. False, with the file made before kept, where the new one
    /// cannot be made or is not taken.
    bool remake(mode_t mode, const std::function<bool(int)>& accept);

    int fd() const { return m_fd.get(); }
    /// The file's status as it was made, still empty.
    const struct stat& madeStatus() const { return m_made; }
    /// Whether the file system gave the file no permission beyond those it
    /// was made with: a file system that keeps permissions of its own (FAT)
    /// gives every file the same.
    bool keepsTheModeMadeWith() const { return m_keepsModeMadeWith; }

    /// Names the file, if it has no name yet, and renames it over the file's
    /// name, in the write's turn over the file (the turn is what holds the
    /// name it is given); false, with errno telling why, when either cannot
    /// be done. With `onlyIfGone`, the rename fails with EEXIST where
    /// something stands at the file's name (on a file system that can tell:
    /// elsewhere it replaces it). A file named here keeps its name where the
    /// rename fails, and takes the name's lock then: the system links a file
    /// made without a name once only.
    bool replace(bool onlyIfGone);

private:
    /// What became of the file at a temporary name.
    enum class Naming {
        Named,   ///< the file has the name now
        Taken,   ///< the name is another's: the next is tried
        Failed,  ///< errno tells why
    };
    bool makeWith(mode_t mode);
    bool makeUnnamedOrNamed(mode_t mode);
    /// Gives the file a temporary name by `name`, which makes or links the
    /// file at a name: the first fixed name that is free, or else a random
    /// one; with `lockNames`, each while it holds the name's lock.
    bool makeNamed(const std::function<Naming(const QByteArray&)>& name, bool lockNames);
    bool placeOnlyIfGone();

    int m_folder;
    quint64 m_folderInode;
    QByteArray m_fileName;
    const UserLocks* m_locks;
    // The name's lock is let go after the file is closed and its name
    // removed: the members go in the reverse order of these.
    std::optional<HeldLock> m_nameLock;
    FileDescriptor m_fd;  ///< holds the write's lock on the file while open
    QByteArray m_name;    ///< the file's temporary name; empty while it has none
    struct stat m_made { };
    bool m_keepsModeMadeWith = false;
};

}  // namespace platform
