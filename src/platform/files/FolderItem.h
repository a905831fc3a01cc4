#pragma once
// A file or folder addressed by its absolute path. Cheap to copy; it does not
// keep the file open. Its stored reference is the absolute path as UTF-8 text.

#include "platform/files/FileVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

/// Why an item cannot be read as a file.
enum class ReadProblem {
    Missing,       ///< nothing is there (a link that leads nowhere included)
    Folder,        ///< it is a folder
    NotAFile,      ///< it is a pipe, a device or a socket
    NoPermission,  ///< the user may not read it (or a folder on its way)
    LinkLoop,      ///< its symbolic links lead round in a loop
    Unreadable,    ///< any other reason the system gives
    TooLarge,      ///< larger than the reader takes (FileContent::size says how large)
};

/// What reading a file gave: its bytes, or why there are none.
struct FileContent {
    QByteArray bytes;                    ///< empty when there is a problem
    std::optional<ReadProblem> problem;  ///< why the file could not be read
    qint64 size = 0;                     ///< the file's size when it was opened (0 before that)
    /// The stamp of the file read, as it was when it was opened (no digest).
    std::optional<FileVersion> version;
};

class FolderItem {
public:
    FolderItem() = default;
    /// Made from any path; relative paths are taken from the current folder.
    explicit FolderItem(const QString& path);

    bool isNull() const { return m_path.isEmpty(); }
    const QString& absolutePath() const { return m_path; }
    bool exists() const;
    bool isFolder() const;
    /// Whether the path itself names a symbolic link (whatever it leads to).
    bool isSymLink() const;
    /// The last component of the path.
    QString name() const;
    /// The whole path as a message names the item: on one line, with control
    /// characters shown as \xNN.
    QString shownPath() const;
    FolderItem parent() const;
    FolderItem child(const QString& name) const;
    QList<FolderItem> children() const;

    /// Creates this folder (and missing parents). True when it exists afterwards.
    bool createFolder() const;
    /// Copies this file into a folder under the same name (replacing a file there).
    bool copyInto(const FolderItem& folder) const;
    /// Moves this file or folder to the desktop's trash (see Trash.h); true
    /// only when it is seen to have arrived there.
    bool moveToTrash() const;
    /// Renames this file within its folder; the result points at the new name.
    std::optional<FolderItem> renamed(const QString& newName) const;
    /// Keeps a file that cannot be read out of the way before anything
    /// replaces it: renames it to its name + ".bad" (".bad2", ".bad3", ... when
    /// taken). The kept file, or nothing when it could not be renamed.
    std::optional<FolderItem> setAside() const;
    bool remove() const;

    /// The whole content of a plain file (or of the plain file a link leads
    /// to), or why it cannot be read. The file is looked at, opened without
    /// waiting and read through that one descriptor, so that a pipe or a
    /// device put in its place meanwhile is refused, never waited on; a pipe
    /// or a device found by the first look is never opened. Only as many bytes
    /// as the file held when it was opened are read: a file that another
    /// program keeps appending to does not hold the read up. A file larger
    /// than `largest` bytes when it is opened is refused (TooLarge) before
    /// anything is allocated for it; what it grows by later is never read.
    /// Every reader says how large a file it takes.
    FileContent read(qint64 largest) const;
    /// The bytes of read(largest); nothing when the file cannot be read.
    std::optional<QByteArray> readAll(qint64 largest) const;
    /// The problem a system error number (errno) stands for.
    static ReadProblem readProblemOf(int error);
    /// Writes the whole content atomically (a temporary file made in the
    /// file's folder and renamed over this one there: AtomicFileWriter). On
    /// failure the old file is left as it was and the reason returned.
    std::optional<QString> writeAllAtomically(const QByteArray& data) const;

    /// The stored reference of this item: its absolute path as UTF-8 text.
    QByteArray storedReference() const;
    /// Resolves a stored reference to the item of exactly that path; a null
    /// item when the text is not an absolute path (an empty text included).
    static FolderItem fromStoredReference(const QByteArray& reference);

    /// The same item: the same path, or two paths that both lead to one file
    /// that is there, by its device and inode or its place in its folder
    /// (FileIdentity::sameFile, looked at anew). A path that leads nowhere is
    /// the same as itself only.
    bool sameItem(const FolderItem& other) const;
    bool operator==(const FolderItem& other) const { return sameItem(other); }

private:
    QString m_path;
};

/// The special folders of the program.
namespace SpecialFolder {
/// $XDG_CONFIG_HOME/Quillpads (default ~/.config/Quillpads); not created here.
FolderItem Preferences();
/// The XDG documents folder, else the home folder.
FolderItem Documents();
/// The home folder.
FolderItem Home();
}  // namespace SpecialFolder

}  // namespace platform
