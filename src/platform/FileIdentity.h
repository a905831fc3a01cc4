#pragma once
// What tells files apart, worked out once per path: many paths can be held
// against many others (the files a later launch hands over against the notes
// the program knows) with one look at the file system for each path;
// FolderItem::sameItem makes both identities anew each time it compares.

#include "platform/FolderItem.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

/// A file as the program tells files apart: by its absolute path and, when a
/// file is there, by the file system's number of it (its device and inode).
/// Two paths name one file when they are the same path, or when both lead
/// to a file that is there with the same device and inode, however each
/// path reaches it: through symbolic links, through a folder mounted at
/// another place as well (a bind mount), or as another hard link to it. A
/// path that leads nowhere names only itself. A file system served through
/// FUSE may number a file after the spelling it was looked up by: there the
/// file is looked up by the spelling its folders list it under, so that on
/// a disk that ignores letter case (FAT) every spelling names the one file.
///
/// It is made with one look at the file system (stat, every symbolic link
/// followed; on FUSE, a look at the folders on the way as well), and holds
/// what was there then: a file that comes or goes afterwards is not seen,
/// and a file replaced since (a save writes a new file in the old one's
/// place) is another file.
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

    /// No file.
    FileIdentity() = default;
    /// The identity of the item's file as it is now (none for a null item).
    explicit FileIdentity(const FolderItem& item);

    bool isNull() const { return m_path.isEmpty(); }
    /// The absolute path it was made from.
    const QString& path() const { return m_path; }
    /// Where the file was when the identity was made; none when nothing was
    /// there.
    const std::optional<Node>& node() const { return m_node; }

    /// Whether both name one file. No file names no file.
    bool sameFile(const FileIdentity& other) const;

private:
    QString m_path;
    std::optional<Node> m_node;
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
    }

    bool isEmpty() const { return m_values.empty(); }

    /// The first value put in for the file `file` names; none for none.
    const T* find(const FileIdentity& file) const
    {
        if (file.isNull())
            return nullptr;
        // The same path, or the same file there: whichever came first.
        qsizetype first = m_byPath.value(file.path(), -1);
        if (file.node())
            if (const qsizetype there = m_byNode.value(*file.node(), -1);
                there >= 0 && (first < 0 || there < first))
                first = there;
        return first < 0 ? nullptr : &m_values[std::size_t(first)];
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
};

}  // namespace platform
