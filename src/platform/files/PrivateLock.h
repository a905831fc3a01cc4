#pragma once
// Locks that only the user's own processes can take: lock files in a folder
// of the user's private runtime folder (PrivateFolder::runtime), named after
// what each lock stands for. A lock on a note's own file would not do: anyone
// who may read the file can open it, take that lock and hold it for as long
// as they like. Nobody but the user can open a file in a private folder.
//
// A lock's file stays once made: it is one of a fixed number of files for
// each kind of lock (the kind and one of 4,096 numbers, by a digest of what
// the lock stands for), so that they never pile up, and a lock is taken by
// opening a file that is there at every use but the first. Two keys that
// meet at one file take turns where they need not, for the moment a turn
// lasts.

#include "platform/files/FileDescriptor.h"
#include "platform/files/PrivateFolder.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <optional>

namespace platform {

/// A lock of the user's own, held while it lives.
class PrivateLock {
public:
    PrivateLock(PrivateLock&&) = default;
    PrivateLock& operator=(PrivateLock&&) = default;

private:
    friend class PrivateLocks;
    explicit PrivateLock(FileDescriptor held) : m_held(std::move(held)) { }

    FileDescriptor m_held;  ///< closed, it lets the lock go
};

/// The folder of the user's locks, open while it lives.
class PrivateLocks {
public:
    /// The folder "quillpads-locks" in the user's private runtime folder,
    /// made when missing; none where the user has no private folder.
    static std::optional<PrivateLocks> open();
    /// The same folder in `folder` (for the tests).
    static std::optional<PrivateLocks> in(const PrivateFolder& folder);

    /// What taking a lock came to.
    enum class Outcome {
        Taken,  ///< the lock is held
        Held,   ///< another process of the user's held it all the while
        None,   ///< no lock can be taken here (the folder takes no locks, or no file)
    };

    /// Takes the lock that `key` names ("<kind> <what it stands for>"),
    /// waiting while another process holds it, for `wait` at most (none:
    /// once only). `outcome` tells what came of it; the lock where it was
    /// taken.
    std::optional<PrivateLock> take(QByteArrayView key, std::chrono::milliseconds wait,
                                    Outcome& outcome) const;

    /// The name of the lock file of `key` in the folder: its kind (the key's
    /// first word), and a number of three hexadecimal digits from its
    /// digest.
    static QByteArray fileNameOf(QByteArrayView key);
    const PrivateFolder& folder() const { return m_folder; }

private:
    explicit PrivateLocks(PrivateFolder folder) : m_folder(std::move(folder)) { }

    PrivateFolder m_folder;
};

}  // namespace platform
