#pragma once
// The record of a file as the program last read or wrote it: where its path
// led (the folders on the way, the folder a write of it lands in, where the
// file's own symbolic link led) and the version of its contents. A later
// write of the same file is judged against it (AtomicFileWriter): it goes
// ahead while the path leads into the same folder and the file holds what the
// program left in it.

#include "platform/FileVersion.h"
#include "platform/FolderItem.h"

#include <QByteArray>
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
    QString leadsTo;      ///< the canonical path of what it leads to: its place
    quint64 device = 0;   ///< device and inode of what it leads to: its identity
    quint64 inode = 0;
    quint32 owner = 0;  ///< the user who owns it

    /// The folder at `path` as it is now.
    static FolderOnTheWay at(const QString& path);

    /// Seen both times, and the same folder by identity (device and inode)
    /// or by place (canonical path) with the same owner. A disk mounted again
    /// keeps the place and changes the device; a folder moved and reached
    /// through a link left in its place keeps the identity. A path that leads
    /// to another place and another folder leads elsewhere, and a folder
    /// another user made at the place is not the folder that was there.
    bool sameFolderAs(const FolderOnTheWay& then) const;
    /// Seen both times, the same link-ness, and leading to the same place.
    bool leadsWhereItDid(const FolderOnTheWay& then) const;
};

/// How a folder on the way to a file has changed.
struct WayChange {
    enum class Kind {
        Gone,            ///< nothing is at its path now
        BecameLink,      ///< a symbolic link stands in its place now
        LeadsElsewhere,  ///< it was a symbolic link and leads to another place now
        Replaced,        ///< its path leads to another place now, not through a link
        OtherOwner,      ///< another folder, of another owner, stands at its place now
    };
    Kind kind = Kind::Gone;
    FolderOnTheWay then;
    FolderOnTheWay now;

    /// How the folder at one path changed between two looks (taken to have
    /// changed: another folder, place or link stands there now).
    static WayChange between(const FolderOnTheWay& then, const FolderOnTheWay& now);
};

class FileWay {
public:
    FileWay() = default;
    /// The way to the file as it is now, with the version of the contents
    /// the program has just read from it or written to it.
    static FileWay to(const FolderItem& file, std::optional<FileVersion> version = {});

    const FolderItem& file() const { return m_file; }
    /// Each folder of the file's path from the top down to the file's own
    /// folder (the root itself left out).
    const QList<FolderOnTheWay>& folders() const { return m_folders; }
    /// The file's own folder (the last of folders(), or the root).
    const FolderOnTheWay& ownFolder() const { return m_ownFolder; }
    /// Where the file's own symbolic link led (the canonical path of its
    /// target, or the path it names where nothing is); empty when the file
    /// was no link.
    const QString& linkTarget() const { return m_linkTarget; }
    /// The folder a write of the file lands in: its own folder, or for a file
    /// that is a symbolic link, the folder of what the link leads to.
    const FolderOnTheWay& landingFolder() const { return m_landing; }
    /// The version of the contents read or written; nothing when unknown.
    const std::optional<FileVersion>& version() const { return m_version; }
    void setVersion(std::optional<FileVersion> version) { m_version = std::move(version); }

    /// The first folder, from the top down, that does not lead where it did
    /// on the earlier way to the same file: gone, a link now, a link that
    /// leads elsewhere, or a path that leads to another place. It names what
    /// changed in a message; whether a write goes ahead is judged on the
    /// folder a write lands in alone (AtomicFileWriter). Nothing when every
    /// folder leads where it did, when the earlier way is to another path, or
    /// when a folder could not be looked at then or now.
    std::optional<WayChange> changedSince(const FileWay& earlier) const;

    /// Where the symbolic link at `path` leads: the canonical path of its
    /// target, or, where nothing is at its end, the path its chain of links
    /// names. Empty when `path` is no symbolic link (or the links loop).
    static QString linkTargetOf(const QString& path);

private:
    // The writer records the link it wrote through and the folder it found
    // open, rather than look at their paths again.
    friend class AtomicFileWriter;

    FolderItem m_file;
    QList<FolderOnTheWay> m_folders;
    FolderOnTheWay m_ownFolder;
    QString m_linkTarget;
    FolderOnTheWay m_landing;
    std::optional<FileVersion> m_version;
};

}  // namespace platform
