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
// the folder holds, and removes it. Two writes of one file may run at once
// (the note open in two copies of the program), and what a write removes is
// only what stands at a name no write holds, so a write in progress never
// loses its file: a file named from the start holds a lock of the user's
// own (PrivateLocks) on its name while it has it; an unnamed file is named
// only within the write's turn over the file (TurnKey), and leftovers are
// removed only by a write that holds that turn too. No other user can take
// those locks: what another user does with a temporary file they may open
// does not keep it from being removed, nor any write from making its own.

#include "platform/files/FileDescriptor.h"
#include "platform/files/PrivateLock.h"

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
/// The key of the lock a write holds on the temporary name `temp` in the
/// folder `folder` (its device and inode) while its file has that name.
QByteArray TemporaryNameKey(quint64 device, quint64 inode, const QByteArray& temp);
/// The key of a write's turn over the file `name` in the folder (its device
/// and inode): the last look at the file and the rename, and the naming of
/// an unnamed temporary file, are done while it is held.
QByteArray TurnKey(quint64 device, quint64 inode, const QByteArray& name);

/// Removes what killed writes of the file `name` left in the folder open at
/// `folder` (its device and inode): at each fixed temporary name, a plain
/// file of the user's own that no write holds (`locks` tell: neither the
/// name's lock nor the turn over the file is held by another), whatever its
/// permissions; only the name is removed, and the file is not changed.
/// Without locks nothing is removed: a write in progress could not be told
/// from what was left.
void RemoveLeftovers(int folder, quint64 device, quint64 inode, const QByteArray& name,
                     const PrivateLocks* locks);

class TemporaryFile {
public:
    /// A temporary file for the file `fileName` in the folder open at
    /// `folder` (its device and inode); `locks` hold its names (none: the
    /// names are taken without).
    TemporaryFile(int folder, quint64 device, quint64 inode, QByteArray fileName, const PrivateLocks* locks);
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
    /// name it is given: no name lock is taken for it); false, with errno
    /// telling why, when either cannot be done. With
    /// `onlyIfGone`, the rename fails with EEXIST where something stands at
    /// the file's name (on a file system that can tell: elsewhere it
    /// replaces it).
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
    /// replace(), the file named first where it has no name yet.
    bool replaceNamed(bool onlyIfGone);
    bool placeOnlyIfGone();

    int m_folder;
    quint64 m_device;
    quint64 m_inode;
    QByteArray m_fileName;
    const PrivateLocks* m_locks;
    // The lock is let go after the file is closed and its name removed: the
    // members go in the reverse order of these.
    std::optional<PrivateLock> m_nameLock;
    FileDescriptor m_fd;
    QByteArray m_name;  ///< the file's temporary name; empty while it has none
    struct stat m_made { };
    bool m_keepsModeMadeWith = false;
};

}  // namespace platform
