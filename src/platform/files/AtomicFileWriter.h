#pragma once
// Writes a whole file atomically, relative to its folder opened once: the
// folder is opened, judged, and the new contents are made in it as a
// temporary file, written, synced and renamed over the file's name in that
// same open folder, which is then synced. A folder moved, or swapped for a
// link to another folder, after the folder was judged cannot redirect the
// write, as it could with a writer that renames by path (QSaveFile does).
//
// Without a record the file is written wherever its path leads. With the
// record of the file as the program last read or wrote it (FileWay), the
// write goes ahead only while
// - the folder the write lands in is the folder the record found, by
//   identity or by place (FolderOnTheWay::sameFolderAs),
// - the file has not become a symbolic link, nor its link been re-pointed,
// - the file holds the version of the record, or is gone (written anew).
//   The file's stamp tells that it does only where the kernel keeps the
//   file's times itself; on a FUSE disk (whose times come from a cache) or a
//   network one, the contents are compared.
// The file is looked at again right before the written contents take its
// place; where its contents must be read to tell its version, that last look
// reads them, and the first does not. Copies of the program writing one file
// take turns over that last look and the rename (a lock of the user's own,
// in a private folder that follows from the user, named after the file's
// folder and name: Turns): the later one finds the earlier one's file and
// judges it against its record, and so never replaces it unseen. No lock anyone else takes
// (on the file itself, which anyone who may read it can lock) holds a write
// up. A symbolic link of another user in a folder that other users may
// write to is never followed (FileWay::linkEndOf).
//
// What is written keeps the old file's owner and group (as far as the
// system lets the user give them), its extended attributes (its
// access-control list among them) and who may do what with it: nobody
// gains or loses access by a write, or the write is refused (FileKeeping).
// The new contents are made closed to everyone but the user and given all
// that before any of them is written, so that at no moment does the new
// file give anyone what the old one did not. Being a new file, it is no
// longer a hard link of the old one's other names. The temporary file
// (TemporaryFile) is made without a name where the file system can and
// named only to take the file's place; elsewhere it is a hidden file named
// after the file, at one of a few fixed names, and what killed writes left
// at those names is removed by the next write of the file.

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace platform {

/// Why a write did not take place.
struct WriteRefusal {
    enum class Kind {
        Failed,          ///< the system refused; `reason` says why, in words
        FolderGone,      ///< the folder the file was in is gone from its path
        FolderChanged,   ///< the path leads into another folder now
        FileBecameLink,  ///< the file is a symbolic link now, or its link leads elsewhere
        FileChanged,     ///< another program has changed the file since the record
    };
    Kind kind = Kind::Failed;
    QString reason;  ///< Failed: why, in the program's words with the system's
    /// FolderGone, FolderChanged: the folder on the way that changed, for the
    /// message (the first that leads elsewhere or is gone).
    std::optional<WayChange> change;
    /// FileBecameLink: where the file's link leads now (empty: the file is
    /// no link, but a link stands at the name its link led to).
    QString linkTarget;
    /// FileChanged: the version the file holds now.
    std::optional<FileVersion> found;
};

class AtomicFileWriter {
public:
    /// Finds where a write of `file` lands (through the file's own symbolic
    /// link, as the file is written through it), opens that folder and, with
    /// a record, judges folder and file against it. refusal() tells the
    /// outcome; nothing is written yet.
    explicit AtomicFileWriter(const FolderItem& file, std::optional<FileWay> expected = {});

    /// Why a write would not take place, as judged when the writer was made.
    const std::optional<WriteRefusal>& refusal() const { return m_refusal; }

    /// Writes `data` as the file's whole contents. `beforeReplacing` runs
    /// once the contents are written and synced, right before the last look
    /// at the file and the rename; `afterReplacing` right after the written
    /// contents took the file's place, before the writer looks at them there
    /// for its record. Nothing when written; the old file is left as it was
    /// on every refusal.
    std::optional<WriteRefusal> write(const QByteArray& data,
                                      const std::function<void()>& beforeReplacing = {},
                                      const std::function<void()>& afterReplacing = {});

    /// What the user should hear of a write that took place: that it took
    /// no turn with other copies of the program, where no private folder
    /// took one (why, for each). Empty otherwise.
    const QString& notice() const { return m_notice; }

    /// The record of the file as written, after a write that succeeded: the
    /// version the write made, as it stands in the file's place, looked at
    /// right after the rename (or, where its contents' time had moved by
    /// then, as it was before it took the file's place), so that a change
    /// another program makes after that is another version; with the digest
    /// of what was written. The digest is taken here: only a caller that
    /// keeps the record pays for it.
    FileWay written() const;

private:
    /// How a look at the file judges its version against the record's.
    enum class Compare {
        Not,      ///< it does not
        ByStamp,  ///< by its stamp, where that tells; by nothing else
        Fully,    ///< by its stamp, and by its contents where the stamp cannot tell
    };
    /// Looks at the file in the open folder, judging its version as
    /// `compare` says: a refusal, or nothing with `found` set to the file's
    /// status (left empty when there is no file).
    std::optional<WriteRefusal> lookAtFile(std::optional<struct stat>& found, Compare compare);
    /// Judges the folder open now (and, for a file that is a link, where the
    /// link leads) against the record.
    std::optional<WriteRefusal> judgeFolder() const;
    /// The folder of the record that the folder open now must be.
    const FolderOnTheWay& recordedFolder() const;
    std::optional<WriteRefusal> failure(const QString& reason) const;
    std::optional<WriteRefusal> folderRefusal(WriteRefusal::Kind kind, const FolderOnTheWay& now) const;
    static QString folderChangedReason();
    /// The version the file (its status `info`) holds where it is not the
    /// record's; nothing where it is, or where only its contents could tell
    /// and it `mayRead` them not.
    std::optional<FileVersion> changedVersion(const struct stat& info, bool mayRead);

    FolderItem m_file;
    std::optional<FileWay> m_expected;
    QString m_linkTarget;  ///< where the file's own link leads; empty for no link
    QString m_folderPath;  ///< the folder the write lands in, by path
    QByteArray m_name;     ///< the file's name in that folder
    FileDescriptor m_folder;
    FolderOnTheWay m_landing;  ///< the open folder, as judged against the record (without one, unseen)
    /// The kernel keeps the times of the files in the open folder itself:
    /// a stamp there can tell that a file is unchanged without a read.
    bool m_stampsTell = false;
    /// A change made there after a file's times were looked at gets later
    /// times, even within one step of the kernel's clock.
    bool m_changesOrderedFinely = false;
    std::optional<WriteRefusal> m_refusal;
    QString m_notice;
    std::optional<FileVersion> m_made;  ///< the version the write made, without its digest
    QByteArray m_data;                  ///< what was written, for the digest
};

}  // namespace platform
