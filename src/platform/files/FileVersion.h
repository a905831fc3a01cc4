#pragma once
// A version of a file's contents, as the program read or wrote it.

#include <QByteArray>
#include <QtGlobal>

struct stat;

namespace platform {

/// A version of a file's contents: its stamp (where it is kept, its size and
/// times), which tells without reading the file that it is unchanged, and a
/// digest of its bytes for when the stamp changed and the contents may not
/// have (a disk mounted again gives its files another device number, and on
/// some file systems other inode numbers too), or when the stamp cannot tell
/// (racy()).
struct FileVersion {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  ///< last change of the contents, ns since the epoch
    qint64 changedNs = 0;   ///< last change of the file's status, ns since the epoch
    quint32 owner = 0;      ///< the user who owns the file
    qint64 takenNs = 0;     ///< when the stamp was taken, by the system's clock, ns since the epoch
    QByteArray digest;      ///< of the contents; empty when not taken
    /// The file system was seen giving the file's contents and its status
    /// their times from one clock, in the same steps: a write left the very
    /// same time, finer than a second, on both.
    bool oneClock = false;

    /// The version a file's status shows now, with the digest of `contents`
    /// when given.
    static FileVersion of(const struct stat& info, const QByteArray* contents = nullptr);
    /// The digest compared between versions: it tells apart contents that
    /// differ by chance (it is no guard against a forger, nor kept between
    /// runs).
    static QByteArray digestOf(const QByteArray& contents);

    /// The same stamp.
    bool sameStamp(const FileVersion& other) const;
    /// The stamp was taken so soon after the file last changed that a change
    /// made after it may have left the very same stamp: file systems take
    /// their times from a clock that moves in steps of milliseconds, and some
    /// keep whole seconds only. Such a stamp proves nothing by its times
    /// alone (tellsChanges() says when it does all the same); the contents
    /// tell. A version the program wrote itself is always racy.
    bool racy() const;
    /// The stamp tells by itself whether the contents have changed since it
    /// was taken: it is not racy, or the file's status changed later than its
    /// contents on a file system seen keeping both times from one clock
    /// (oneClock). That clock had then moved past the contents' last change
    /// when the stamp was taken, and a change of the contents made after it
    /// leaves a later modification time: another stamp.
    bool tellsChanges() const;
};

}  // namespace platform
