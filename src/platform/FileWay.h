#pragma once
// The way to a file: the folders its path passes through, each as it leads
// now. Taken when a file is read or written and taken again before the next
// write, it tells whether the same path still reaches the same folder, or
// whether a folder on the way has since been moved, replaced by a symbolic
// link, or a link on the way re-pointed.

#include "platform/FolderItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace platform {

/// One folder on the way to a file, as it was when looked at.
struct FolderOnTheWay {
    enum class State {
        Seen,     ///< looked at: the fields below tell what it led to
        Missing,  ///< nothing is there (or a part of the way is no folder)
        Unseen,   ///< it could not be looked at (no permission, a loop of links)
    };
    QString path;  ///< the folder as the file's path names it
    State state = State::Unseen;
    bool isLink = false;  ///< the path itself names a symbolic link
    QString leadsTo;      ///< the canonical path of what it leads to
    quint64 device = 0;   ///< device and inode of what it leads to
    quint64 inode = 0;

    /// Seen both times, leading to the same place and the same folder there.
    bool leadsWhereItDid(const FolderOnTheWay& then) const;
};

/// How a folder on the way to a file has changed.
struct WayChange {
    enum class Kind {
        Gone,            ///< nothing is at its path now
        BecameLink,      ///< a symbolic link stands in its place now
        LeadsElsewhere,  ///< it was a symbolic link and leads to another place now
        Replaced,        ///< the same path holds another folder (or no folder) now
    };
    Kind kind = Kind::Gone;
    FolderOnTheWay then;
    FolderOnTheWay now;
};

class FileWay {
public:
    FileWay() = default;
    /// The way to the file as it is now: each folder of its path from the
    /// top down to the file's own folder (the root itself left out).
    static FileWay to(const FolderItem& file);

    const FolderItem& file() const { return m_file; }
    const QList<FolderOnTheWay>& folders() const { return m_folders; }

    /// The first folder, from the top down, that does not lead where it did
    /// on the earlier way to the same file. Nothing when every folder leads
    /// where it did, when the earlier way is to another path, or when a
    /// folder could not be looked at then or now (whatever stands in the way
    /// then says so itself when the file is written).
    std::optional<WayChange> changedSince(const FileWay& earlier) const;

private:
    FolderItem m_file;
    QList<FolderOnTheWay> m_folders;
};

}  // namespace platform
