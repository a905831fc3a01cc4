#pragma once
// The record of a file as the program last read or wrote it: where its path
// led (the folders on the way, the folder a write of it lands in, where the
// file's own symbolic link led) and the version of its contents. A later
// write of the same file is judged against it (AtomicFileWriter): it goes
// ahead while the path leads into the same folder and the file holds what the
// program left in it.

#include "platform/files/FileVersion.h"
#include "platform/files/FolderItem.h"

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
    /// It is the root of a mounted file system: a disk mounted there, or a
    /// folder mounted there a second time (a bind mount).
    bool mountRoot = false;

    /// The folder at `path` as it is now (opened to be looked at: of()).
    static FolderOnTheWay at(const QString& path);
    /// The folder open at `fd`, which was opened by `path`: its identity from
    /// the descriptor, its place from where the system says the descriptor
    /// is now (a folder moved after it was opened shows where it is, and one
    /// opened through a link shows where the link led). Missing when the
    /// folder was removed while open.
    static FolderOnTheWay of(int fd, const QString& path);

    /// Seen both times, and the same folder by identity (device and inode)
    /// or by place (canonical path) with the same owner, or with the owner of
    /// the file in it (`fileOwner`), and the root of a mounted disk now as
    /// it was then, or neither. A disk mounted again keeps the place and
    /// changes the device; a folder moved and reached through a link left in
    /// its place keeps the identity; a shared folder made again by the user
    /// whose file was in it is that user's folder as much as the old one
    /// was. A path that leads to another place and another folder leads
    /// elsewhere, and a folder a third user made at the place is not the
    /// folder that was there. Nor is the folder a disk was mounted on, which
    /// shows at its place once the disk is unmounted, or the root of a disk
    /// mounted at the place since.
    bool sameFolderAs(const FolderOnTheWay& then, std::optional<quint32> fileOwner = {}) const;
    /// Seen both times, and the same folder by identity (device and inode).
    bool sameIdentityAs(const FolderOnTheWay& then) const;
    /// Seen both times, the same link-ness, and leading to the same place.
    bool leadsWhereItDid(const FolderOnTheWay& then) const;
    /// Seen both times, and the root of a mounted disk now where it was none
    /// then, or the other way round: its place holds another disk's folder.
    bool mountChangedSince(const FolderOnTheWay& then) const;
};

/// How a folder on the way to a file has changed.
struct WayChange {
    enum class Kind {
        Gone,            ///< nothing is at its path now
        BecameLink,      ///< a symbolic link stands in its place now
        LeadsElsewhere,  ///< it was a symbolic link and leads to another place now
        Replaced,        ///< its path leads to another place now, not through a link
        OtherOwner,      ///< another folder, of another owner, stands at its place now
        Unmounted,       ///< it was the root of a mounted disk, and is the folder the disk was mounted on now
        Mounted,         ///< a disk has been mounted at its place: its path leads to that disk's root now
    };
    Kind kind = Kind::Gone;
    FolderOnTheWay then;
    FolderOnTheWay now;

    /// The folder's place holds another disk's folder now (Unmounted, Mounted).
    bool mountChanged() const { return kind == Kind::Unmounted || kind == Kind::Mounted; }

    /// How the folder at one path changed between two looks (taken to have
    /// changed: another folder, place or link stands there now).
    static WayChange between(const FolderOnTheWay& then, const FolderOnTheWay& now);
};

/// Where a symbolic link leads, followed link by link.
struct LinkEnd {
    /// The canonical path of what the link leads to or, where nothing is at
    /// the end of its links, the path they name. Empty when the path is no
    /// symbolic link, or when its links lead round in a loop.
    QString target;
    /// The first link on the way that must not be followed: a link of
    /// another user in a folder that users other than its owner may write to
    /// (a folder a group shares, or /tmp), where any of them may put a link
    /// that leads to any file of the user's. The system refuses to follow
    /// such a link in a folder with the sticky bit that everybody may write
    /// to (when its protection of such folders is on) unless it belongs to
    /// the user who follows it or to the owner of the folder; the program,
    /// which reads links itself, refuses it in every shared folder. Empty
    /// when there is none.
    QString untrusted;
    /// The links lead round in a loop (or through more links than the
    /// system follows in one path): `target` is empty.
    bool loops = false;
};

class FileWay {
public:
    FileWay() = default;
    /// The record of a file from its parts: the folders on the way to it
    /// (foldersTo()), where its own symbolic link led (empty for none), the
    /// folder a write of it lands in, and the version of its contents.
    FileWay(FolderItem file, QList<FolderOnTheWay> folders, QString linkTarget, FolderOnTheWay landing,
            std::optional<FileVersion> version);
    /// The way to the file as it is now, with the version of the contents
    /// the program has just read from it or written to it.
    static FileWay to(const FolderItem& file, std::optional<FileVersion> version = {});
    /// The record of the file just read (`content`): the way to it now, with
    /// the version of the very bytes read, where nothing on the way but the
    /// file changed while it was looked at. Where something did (the file's
    /// disk was taken away meanwhile, and its mount point shows), the
    /// record tells that the file's folder is no longer there.
    static FileWay afterRead(const FolderItem& file, const FileContent& content);
    /// Whether `path` leads, now, onto the disk `device`. The disk, not the
    /// folder's number, tells where a path leads: a FUSE disk may number a
    /// folder anew between looks.
    static bool leadsOnto(const QString& path, quint64 device);
    /// Each folder of the file's path, as it is now, from the root down to
    /// the file's own folder.
    static QList<FolderOnTheWay> foldersTo(const FolderItem& file);

    const FolderItem& file() const { return m_file; }
    /// Each folder of the file's path from the root down to the file's own
    /// folder.
    const QList<FolderOnTheWay>& folders() const { return m_folders; }
    /// Each folder of the way the file really lies on, from the root down to
    /// the folder a write of it lands in: the folders of that folder's
    /// canonical path, with every symbolic link resolved (folders() itself
    /// where the file's path holds no link).
    const QList<FolderOnTheWay>& realWay() const { return m_realWay; }
    /// The file's own folder (the last of folders()).
    const FolderOnTheWay& ownFolder() const;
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
    /// This way, for a later write of the file that landed in `landing`,
    /// through the file's link to `linkTarget` (empty for none), and left
    /// `version` in it.
    FileWay landedIn(QString linkTarget, FolderOnTheWay landing, std::optional<FileVersion> version) const;
    /// This way, with the folder a write of the file lands in no longer
    /// there: a write judged against it is refused.
    FileWay landingGone() const;

    /// The first folder, from the top down, that does not lead where it did
    /// on the earlier way to the same file: gone, a link now, a link that
    /// leads elsewhere, a path that leads to another place, or a place that
    /// holds another disk's folder (a disk unmounted there, or mounted there,
    /// since). It names what changed in a message; whether a write goes
    /// ahead is judged on the folder a write lands in (AtomicFileWriter),
    /// and on the disks mounted on the way to a folder found by place alone.
    /// Nothing when every folder leads where it did, when the earlier way is
    /// to another path, or when a folder could not be looked at then or now.
    std::optional<WayChange> changedSince(const FileWay& earlier) const;
    /// The first folder, from the top down, of the way the file really lies
    /// on (realWay()) whose place holds another disk's folder than on the
    /// earlier way to the same file: a disk unmounted there, or mounted
    /// there, since. It tells a folder found by place alone from the folder a
    /// disk was mounted on, whichever path (and links) lead to it. Nothing
    /// when no place on the way changed so, when the ways lead to other
    /// places, or when a folder could not be looked at then or now.
    std::optional<WayChange> mountChangedSince(const FileWay& earlier) const;

    /// Where the symbolic link at `path` leads, and whether a link on the way
    /// must not be followed. The links are followed one by one, as the
    /// system would follow them (a link's target is read from where the link
    /// stands; "..", from where the way has led so far). Nothing when `path`
    /// is no symbolic link.
    static LinkEnd linkEndOf(const QString& path);
    /// The target of linkEndOf(path).
    static QString linkTargetOf(const QString& path) { return linkEndOf(path).target; }
    /// Where `path` leads with every symbolic link on its way followed, as
    /// linkEndOf() follows them, whether or not the path itself is a link:
    /// its target is the path with no link left in it.
    static LinkEnd followed(const QString& path);

private:
    FolderItem m_file;
    QList<FolderOnTheWay> m_folders;
    QList<FolderOnTheWay> m_realWay;
    QString m_linkTarget;
    FolderOnTheWay m_landing;
    std::optional<FileVersion> m_version;
};

}  // namespace platform
