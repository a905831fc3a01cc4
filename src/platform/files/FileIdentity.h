#pragma once
// What tells files apart, worked out once per path: many paths can be held
// against many others (the files a later launch hands over against the notes
// the program knows) with one look at the file system for each path;
// FolderItem::sameItem makes both identities anew each time it compares.

#include "platform/files/FileVersion.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

struct stat;

namespace platform {

class FileLookup;

/// A file as the program tells files apart: by its absolute path and, when a
/// file is there, by the file system's number of it (its device and inode)
/// and by its place (the folder it is listed in, by that folder's number,
/// and the name it is listed under; for a path that ends in a symbolic link,
/// the place the link leads to). Two paths name one file when they are
/// the same path, or when both lead to a file that is there with the same
/// device and inode or at the same place, however each path reaches it:
/// through symbolic links, through a folder mounted at another place as well
/// (a bind mount), or as another hard link to it. The place stays when
/// another program replaces the file (writes a new file and renames it over
/// the name): a path made before and one made after still name one file. A
/// path that leads nowhere names only itself.
///
/// A file system served through FUSE may number a file after the spelling it
/// was looked up by: on such a disk that ignores letter case (FAT or exFAT;
/// NTFS through ntfs-3g tells letter cases apart) the file is looked up by
/// the spelling its folders list it under, so that every spelling names the
/// one file (FileLookup).
///
/// It is made with one look at the file system (stat, every symbolic link
/// followed, and one of its folder), and holds what was there then: a file
/// that comes or goes afterwards is not seen.
class FileIdentity {
public:
    /// Where the file system keeps a file: its device and inode.
    struct Node {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Node&) const = default;
        friend size_t qHash(const Node& node, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, node.device, node.inode);
        }
    };
    /// Where a folder lists the file: the folder's node and the file's name
    /// in it.
    struct Place {
        Node folder;
        QByteArray name;
        bool operator==(const Place&) const = default;
        friend size_t qHash(const Place& place, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, place.folder, place.name);
        }
    };

    /// No file.
    FileIdentity() = default;
    /// The identity of the item's file as it is now (none for a null item),
    /// looked at on its own.
    explicit FileIdentity(const FolderItem& item);
    /// The same, with what `lookup` has learnt of the disks and folders on
    /// the way (and teaches it).
    FileIdentity(const FolderItem& item, FileLookup& lookup);

    bool isNull() const { return m_path.isEmpty(); }
    /// The absolute path it was made from.
    const QString& path() const { return m_path; }
    /// Where the file was when the identity was made; none when nothing was
    /// there.
    const std::optional<Node>& node() const { return m_node; }
    /// Where it was listed then; none when nothing was there.
    const std::optional<Place>& place() const { return m_place; }

    /// Whether both name one file. No file names no file.
    bool sameFile(const FileIdentity& other) const;

private:
    QString m_path;
    std::optional<Node> m_node;
    std::optional<Place> m_place;
};

/// What telling many paths apart learns of the file system, kept for as long
/// as the lookup lives (a request of a later launch, a look at every note the
/// program knows): which disks are served through FUSE, whether each such
/// disk ignores letter case (learnt once per disk, by looking up a name in
/// other letters), and, on a disk that does, the names each folder lists
/// (one listing per folder, taken again only once the folder has changed).
/// On every other disk a path costs a look-up or two, whatever its folder
/// holds.
class FileLookup {
public:
    FileLookup() = default;
    FileLookup(FileLookup&&) = default;
    FileLookup& operator=(FileLookup&&) = default;

    /// The identity of the item's file as it is now.
    FileIdentity identityOf(const FolderItem& item) { return FileIdentity(item, *this); }
    /// How many folders it has listed so far: what its looks cost beyond a
    /// look-up or two per path.
    int listingsTaken() const { return m_listingsTaken; }

private:
    friend class FileIdentity;
    /// What is known of one disk.
    struct Disk {
        bool throughFuse = false;
        /// Whether a FUSE disk ignores letter case; unknown until learnt.
        std::optional<bool> ignoresCase;
    };
    /// The names a folder listed, by their letters folded to one case.
    struct Listing {
        FileVersion folder;    ///< the folder's stamp when it was listed
        quint64 takenFor = 0;  ///< the path it was listed for (FileLookup::m_paths then)
        QHash<QString, QList<QByteArray>> byFoldedName;

        /// Whether the folder lists `name` in any letters.
        bool holds(const QByteArray& name) const;
        /// Whether the folder lists `name`, spelled so.
        bool lists(const QByteArray& name) const;
        /// The spelling the folder lists `name` under: the name itself where
        /// it is listed so, else the one name listed that differs from it in
        /// letter case alone; nothing where there is neither, or more than
        /// one.
        std::optional<QByteArray> spellingOf(const QByteArray& name) const;
    };

    /// What is known of the disk `device`, which `path` is on.
    Disk& diskOf(quint64 device, const QByteArray& path);
    /// Whether the FUSE disk `disk`, which the existing file at the
    /// canonical path `canonical` is on, ignores letter case.
    bool ignoresCase(Disk& disk, quint64 device, const QByteArray& canonical);
    /// `canonical` (no links, "." or "..") with each name listed by a folder
    /// on the disk `device` spelled as that folder lists it; `folder` gets
    /// the node of the last folder on the way.
    QByteArray listedSpellings(const QByteArray& canonical, quint64 device, FileIdentity::Node& folder);
    /// The names the folder at `path` (its status `info`) lists, listed once
    /// while the folder stays as it was, or listed `again`.
    const Listing* listingOf(const QByteArray& path, const struct stat& info, bool again = false);

    QHash<quint64, Disk> m_disks;
    QHash<QByteArray, Listing> m_listings;
    int m_listingsTaken = 0;
    quint64 m_paths = 0;  ///< the paths looked at so far
};

/// Values kept by the file they stand for, found again from any identity of
/// that file (by FileIdentity::sameFile) without a walk through them all.
/// A file with several values gives the first that was put in for it: what
/// a walk through the values in the order they were put in would find.
template <typename T> class FileIdentityMap {
public:
    /// Puts in `value` for the file; nothing for no file.
    void insert(const FileIdentity& file, T value)
    {
        if (file.isNull())
            return;
        const qsizetype index = qsizetype(m_values.size());
        m_values.push_back(std::move(value));
        keepFirst(m_byPath, file.path(), index);
        if (file.node())
            keepFirst(m_byNode, *file.node(), index);
        if (file.place())
            keepFirst(m_byPlace, *file.place(), index);
    }

    bool isEmpty() const { return m_values.empty(); }

    /// The first value put in for the file `file` names; none for none.
    const T* find(const FileIdentity& file) const
    {
        return find(file, [](const T&) { return true; });
    }
    /// The first value put in for the file `file` names that `accept` takes
    /// (a value whose file may have changed since it was put in, told anew);
    /// none for none.
    template <typename Accept> const T* find(const FileIdentity& file, const Accept& accept) const
    {
        if (file.isNull())
            return nullptr;
        // The same path, the same file or the same place: those that came
        // first first.
        QList<qsizetype> found;
        found.reserve(3);
        found << m_byPath.value(file.path(), -1);
        if (file.node())
            found << m_byNode.value(*file.node(), -1);
        if (file.place())
            found << m_byPlace.value(*file.place(), -1);
        std::sort(found.begin(), found.end());
        for (const qsizetype index : std::as_const(found))
            if (index >= 0 && accept(m_values[std::size_t(index)]))
                return &m_values[std::size_t(index)];
        return nullptr;
    }

private:
    template <typename Key>
    static void keepFirst(QHash<Key, qsizetype>& hash, const Key& key, qsizetype index)
    {
        if (!hash.contains(key))
            hash.insert(key, index);
    }

    std::vector<T> m_values;  ///< in the order they were put in
    QHash<QString, qsizetype> m_byPath;
    QHash<FileIdentity::Node, qsizetype> m_byNode;
    QHash<FileIdentity::Place, qsizetype> m_byPlace;
};

}  // namespace platform
