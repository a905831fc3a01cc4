#include "platform/files/AtomicFileWriter.h"

#include "platform/files/FileKeeping.h"
#include "platform/files/FileSystemKind.h"
#include "platform/files/TemporaryFile.h"
#include "platform/files/UserLocks.h"
#include "platform/files/WriteMessages.h"
#include "platform/text/Text.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ---- the turn of a write over the last look and the rename
//
// Copies of the program writing one file (the note open in two of them, on
// two displays) take turns over the last look at the file and the rename
// that puts the new contents in its place: each holds a lock of the user's
// own (Turns) named after the file's folder and name meanwhile. The
// later write finds the earlier one's file there and judges it against its
// record, so that it asks before it replaces it, and never replaces it
// unseen. Where the name leads to no file, the rename makes one only where
// still none stands there (on a file system that can tell). No lock of
// anyone else's (on the note's file, which anyone who may read it can lock)
// holds a write up; a turn another copy holds is waited for a few seconds at
// most: it lasts a moment.

/// How long a write waits for its turn over the file.
constexpr std::chrono::milliseconds kLongestTurnWait {3000};

}  // namespace

AtomicFileWriter::AtomicFileWriter(const FolderItem& file, std::optional<FileWay> expected)
    : m_file(file), m_expected(std::move(expected))
{
    if (file.isNull()) {
        m_refusal = failure(QStringLiteral("No file name was given."));
        return;
    }
    // The file is written through its own symbolic link, into what the link
    // leads to, as long as it leads where it did.
    const QString path = file.absolutePath();
    const LinkEnd link = FileWay::linkEndOf(path);
    m_linkTarget = link.target;
    if (link.loops) {
        m_refusal = failure(QStringLiteral("The symbolic links of the file lead round in a loop."));
        return;
    }
    if (!link.untrusted.isEmpty()) {
        m_refusal = failure(UntrustedLinkReason(link.untrusted));
        return;
    }
    if (m_expected && !m_linkTarget.isEmpty() && m_expected->linkTarget().isEmpty()) {
        // A link put in the place of the file could lead to any file.
        m_refusal =
            WriteRefusal {WriteRefusal::Kind::FileBecameLink, LinkChangedReason(), {}, m_linkTarget, {}};
        return;
    }
    const QFileInfo landing(m_linkTarget.isEmpty() ? path : m_linkTarget);
    m_folderPath = landing.path();
    m_name = QFile::encodeName(landing.fileName());

    m_folder.reset(::open(QFile::encodeName(m_folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.valid()) {
        const int error = errno;
        const QString folder = ShownOnOneLine(m_folderPath);
        if (error == ENOENT || error == ENOTDIR) {
            m_refusal = m_expected ? judgeFolder()
                                   : failure(QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
        } else if (error == EACCES || error == EPERM) {
            m_refusal = failure(
                QStringLiteral("Quillpads may not open the folder \"%1\" (permission denied).").arg(folder));
        } else if (error == ELOOP) {
            m_refusal = failure(
                QStringLiteral("The symbolic links on the way to the folder \"%1\" lead round in a loop.")
                    .arg(folder));
        } else {
            m_refusal = failure(
                QStringLiteral("The folder \"%1\" could not be opened: %2.").arg(folder, SystemWords(error)));
        }
        return;
    }
    const FileSystemKind kind = FileSystemKind::ofDescriptor(m_folder.get());
    m_stampsTell = kind.keepsTimesItself;
    m_changesOrderedFinely = kind.ordersChangesFinely;
    if (m_expected) {
        // The open folder is judged against the record's. A write without a
        // record looks at it (its place and whether its path is a link) only
        // for the record of what it wrote, where one is asked for.
        m_landing = FolderOnTheWay::of(m_folder.get(), m_folderPath);
        m_refusal = judgeFolder();
        if (m_refusal)
            return;
    }
    // The first look tells the file's version by its stamp alone: where the
    // contents must be read to tell it, the last look reads them, once.
    std::optional<struct stat> found;
    m_refusal = lookAtFile(found, Compare::ByStamp);
}

std::optional<WriteRefusal> AtomicFileWriter::judgeFolder() const
{
    const FolderOnTheWay& then = recordedFolder();
    std::optional<quint32> fileOwner;
    if (m_expected->version())
        fileOwner = m_expected->version()->owner;
    // A file reached through its link is where it was while the link leads
    // to the same name in the same folder, judged as any folder is: a folder
    // moved with a link left in its place is the same folder.
    const bool sameName = m_linkTarget.isEmpty() ||
        QFileInfo(m_linkTarget).fileName() == QFileInfo(m_expected->linkTarget()).fileName();
    if (sameName && m_landing.sameFolderAs(then, fileOwner)) {
        // Found by place alone, it may still be a folder of another disk,
        // beneath a place that a disk was unmounted from since (the folder
        // the disk was mounted on, holding a folder of that name) or mounted
        // at: the folders above it tell, on the way the path names and on
        // the way the folder really lies on (through the links on the way),
        // looked at again only then.
        if (m_landing.sameIdentityAs(then))
            return std::nullopt;
        const FileWay now = FileWay::to(m_file);
        std::optional<WayChange> change = now.changedSince(*m_expected);
        if (!change || !change->mountChanged())
            change = now.mountChangedSince(*m_expected);
        if (!change)
            return std::nullopt;
        return WriteRefusal {WriteRefusal::Kind::FolderChanged,
                             folderChangedReason(),
                             std::move(change),
                             {},
                             {}};
    }
    // The recorded folder as its path shows it now: where it still is, the
    // file's link leads elsewhere; else the folder changed.
    const FolderOnTheWay there = FolderOnTheWay::at(then.path);
    if (!m_linkTarget.isEmpty() && there.sameFolderAs(then, fileOwner))
        return WriteRefusal {WriteRefusal::Kind::FileBecameLink, LinkChangedReason(), {}, m_linkTarget, {}};
    return folderRefusal(there.state == FolderOnTheWay::State::Missing ? WriteRefusal::Kind::FolderGone
                                                                       : WriteRefusal::Kind::FolderChanged,
                         there);
}

const FolderOnTheWay& AtomicFileWriter::recordedFolder() const
{
    // The folder the file came from: the one its link led into while the
    // file is that link, else the file's own folder (also when the file was
    // a link and is one no more).
    const bool linkGone = m_linkTarget.isEmpty() && !m_expected->linkTarget().isEmpty();
    return linkGone ? m_expected->ownFolder() : m_expected->landingFolder();
}

std::optional<WriteRefusal> AtomicFileWriter::failure(const QString& reason) const
{
    return WriteRefusal {WriteRefusal::Kind::Failed, reason, {}, {}, {}};
}

std::optional<WriteRefusal> AtomicFileWriter::folderRefusal(WriteRefusal::Kind kind,
                                                            const FolderOnTheWay& now) const
{
    // Named after the first folder of the way that changed, when one did;
    // else after the folder a write lands in.
    std::optional<WayChange> change = FileWay::to(m_file).changedSince(*m_expected);
    if (!change) {
        change = WayChange::between(recordedFolder(), now);
        if (kind == WriteRefusal::Kind::FolderGone)
            change->kind = WayChange::Kind::Gone;
    }
    return WriteRefusal {kind, folderChangedReason(), std::move(change), {}, {}};
}

QString AtomicFileWriter::folderChangedReason()
{
    return QStringLiteral(
        "The file's folder has been moved, removed or replaced since the file was last read "
        "or written.");
}

std::optional<WriteRefusal> AtomicFileWriter::lookAtFile(std::optional<struct stat>& found, Compare compare)
{
    found.reset();
    struct stat info { };
    if (::fstatat(m_folder.get(), m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;  // gone, or never there: written anew
        return failure(QStringLiteral("The file could not be looked at: %1.").arg(SystemWords(error)));
    }
    if (S_ISLNK(info.st_mode)) {
        // A link put at the very name the write replaces: the link itself
        // would be replaced, but the note is not written where a link is.
        return WriteRefusal {WriteRefusal::Kind::FileBecameLink,
                             LinkChangedReason(),
                             {},
                             FileWay::linkTargetOf(m_folderPath + u'/' + QFile::decodeName(m_name)),
                             {}};
    }
    if (S_ISDIR(info.st_mode))
        return failure(QStringLiteral("A folder stands at the file's name."));
    if (!S_ISREG(info.st_mode))
        return failure(QStringLiteral(
            "Something other than a plain file (a pipe, a device or a socket) stands at the file's name."));
    if (::faccessat(m_folder.get(), m_name.constData(), W_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            return failure(WriteStepFailure(WriteStep::Write, EROFS, ShownOnOneLine(m_folderPath)));
        if (errno == EACCES || errno == EPERM) {
            struct stat folder { };
            return failure(FileNotWritableReason(
                info, ::fstat(m_folder.get(), &folder) == 0 ? std::optional(folder) : std::nullopt,
                WritingUser::ofThisProcess()));
        }
    }
    if (compare != Compare::Not && m_expected && m_expected->version()) {
        if (std::optional<FileVersion> now = changedVersion(info, compare == Compare::Fully))
            return WriteRefusal {WriteRefusal::Kind::FileChanged,
                                 QStringLiteral("Another program has changed the file since it was last "
                                                "read or written."),
                                 {},
                                 {},
                                 std::move(now)};
    }
    found = info;
    return std::nullopt;
}

std::optional<FileVersion> AtomicFileWriter::changedVersion(const struct stat& info, bool mayRead)
{
    const FileVersion& then = *m_expected->version();
    FileVersion now = FileVersion::of(info);
    // A version without a digest has only its stamp to tell. Elsewhere the
    // stamp tells only where the kernel keeps the file's times itself: a
    // FUSE disk's times come from a cache, which a change made beneath it
    // (on the server, in the folder a view shows) has not reached.
    if (now.sameStamp(then) && (then.digest.isEmpty() || (m_stampsTell && then.tellsChanges())))
        return std::nullopt;
    // Another stamp, or one that proves nothing: the contents tell, where the
    // file has the size the program itself read or wrote. The version found
    // is digested too where its own stamp proves nothing, so that a write
    // agreed to replace it can tell it again (up to a size that is read at
    // once without harm; a larger one is told by its stamp).
    constexpr qint64 kLargestDigested = qint64(256) * 1024 * 1024;
    const bool sameSize = now.size == then.size && !then.digest.isEmpty();
    const bool stampProvesNothing = now.racy() || !m_stampsTell;
    if (!sameSize && !(stampProvesNothing && now.size <= kLargestDigested))
        return now;
    if (!mayRead)
        return std::nullopt;  // told by the look that may read it
    const FileDescriptor fd(::openat(m_folder.get(), m_name.constData(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened { };
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        qint64(opened.st_size) != now.size)
        return now;
    // A byte more than the size: a size from a cache may be short of what
    // the file holds now.
    const std::optional<QByteArray> bytes = ReadUpTo(fd.get(), now.size + 1);
    if (!bytes || bytes->size() != now.size)
        return now;
    now = FileVersion::of(opened, &*bytes);
    if (sameSize && now.digest == then.digest) {
        // The record's contents, under the stamp found now: a later look
        // tells them by that stamp where it can, without reading again.
        m_expected->setVersion(std::move(now));
        return std::nullopt;
    }
    return now;
}

std::optional<WriteRefusal> AtomicFileWriter::write(const QByteArray& data,
                                                    const std::function<void()>& beforeReplacing,
                                                    const std::function<void()>& afterReplacing)
{
    if (m_refusal)
        return m_refusal;
    // The file as it is now, for what the new contents keep of it; its
    // contents were judged when the writer was made and are judged again
    // last.
    std::optional<struct stat> old;
    if (std::optional<WriteRefusal> refusal = lookAtFile(old, Compare::Not))
        return refusal;
    const QString folder = ShownOnOneLine(m_folderPath);
    // The folder's inode, as the look at it when the writer was made found
    // it (a folder removed since, or not looked at without a record, is
    // looked at now).
    quint64 folderInode = m_landing.inode;
    if (m_landing.state != FolderOnTheWay::State::Seen) {
        struct stat folderStatus { };
        if (::fstat(m_folder.get(), &folderStatus) != 0)
            return failure(WriteStepFailure(WriteStep::Make, errno, folder));
        folderInode = quint64(folderStatus.st_ino);
    }
    // The user's own locks, which hold the temporary file's name and the
    // turn.
    const UserLocks locks = UserLocks::ofUser();

    // The new contents of a file are made closed to everyone but the user,
    // and given what the old file has besides its contents before any of
    // them is written; a new file gets the usual permissions.
    constexpr mode_t kClosed = S_IRUSR | S_IWUSR;
    TemporaryFile temp(m_folder.get(), folderInode, m_name, &locks);
    if (!temp.make(old ? kClosed : 0666))
        return failure(WriteStepFailure(WriteStep::Make, errno, folder));
    if (old) {
        if (std::optional<QString> lost = KeepWhatTheOldFileHas(temp, m_folder.get(), m_name, *old, folder))
            return failure(*lost);
    }

    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(temp.fd(), data.constData() + done, size_t(data.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return failure(WriteStepFailure(WriteStep::Write, errno, folder));
        if (wrote == 0)
            return failure(QStringLiteral("Not all of the data could be written (the disk may be full)."));
        done += wrote;
    }
    // What the write left on the file: both its times set to one and the
    // same time, finer than a second, where the file system gives the
    // contents and the status their times from one clock in the same steps
    // (FAT keeps the contents' time in steps of two seconds, the status's in
    // hundredths of one), and a change made later gets a later time even
    // within a step of that clock (FileSystemKind::ordersChangesFinely).
    struct stat wrote { };
    if (::fstat(temp.fd(), &wrote) != 0)
        return failure(WriteStepFailure(WriteStep::Write, errno, folder));
    const bool oneClock = m_changesOrderedFinely && wrote.st_mtim.tv_sec == wrote.st_ctim.tv_sec &&
        wrote.st_mtim.tv_nsec == wrote.st_ctim.tv_nsec && wrote.st_mtim.tv_nsec != 0;
    // Writing clears the set-user-ID bit of a file of an ordinary user.
    if (old) {
        if (std::optional<QString> lost = KeepSpecialBits(temp.fd(), *old, folder))
            return failure(*lost);
    }
    if (::fdatasync(temp.fd()) != 0)
        return failure(WriteStepFailure(WriteStep::Sync, errno, folder));

    if (beforeReplacing)
        beforeReplacing();
    // The version this write makes, taken while nothing but this write can
    // reach the file: what another program does to the file once it has
    // taken the old one's place is another version, even where it leaves
    // the same stamp (FileVersion::racy).
    struct stat made { };
    if (::fstat(temp.fd(), &made) != 0)
        return failure(WriteStepFailure(WriteStep::Sync, errno, folder));
    FileVersion version = FileVersion::of(made);
    version.oneClock = oneClock;
    // The last look, right before the new contents take the file's place,
    // in this write's turn over the file. Where a file came to the name
    // after the last look found none, it is looked at in its turn.
    const QByteArray turnKey = UserLocks::turnKey(folderInode, m_name);
    constexpr int kMostLooks = 3;
    for (int looks = 1;; ++looks) {
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        const std::optional<HeldLock> turn = locks.take(turnKey, kLongestTurnWait, outcome);
        if (outcome == UserLocks::Outcome::Held)
            return failure(TurnNotGivenReason(kLongestTurnWait));
        // Where no folder of the user's takes locks, the write goes on, and
        // says so.
        if (outcome == UserLocks::Outcome::None && m_notice.isEmpty()) {
            m_notice = NoTurnNotice(locks.noneBecause());
            qWarning("%s", qPrintable(m_notice));
        }
        std::optional<struct stat> last;
        if (std::optional<WriteRefusal> refusal = lookAtFile(last, Compare::Fully))
            return refusal;
        if (temp.replace(!last))
            break;
        if (errno != EEXIST || last || looks == kMostLooks)
            return failure(WriteStepFailure(WriteStep::Replace, errno, folder));
    }
    if (afterReplacing)
        afterReplacing();
    // The version as it stands in the file's place, looked at right after
    // the rename, which changed its status alone: its contents' time is the
    // one the write made. Where the rename came later than that time, on a
    // clock shared by both times, this stamp tells by itself that the
    // contents are unchanged (FileVersion::tellsChanges): a change made once
    // it stands there leaves a later modification time. The next write then
    // need not read the file to know it. Where the contents' time moved, the
    // version the write made is kept: another program has changed the file.
    struct stat placed { };
    if (::fstat(temp.fd(), &placed) == 0 && placed.st_size == made.st_size &&
        placed.st_mtim.tv_sec == made.st_mtim.tv_sec && placed.st_mtim.tv_nsec == made.st_mtim.tv_nsec) {
        version = FileVersion::of(placed);
        version.oneClock = oneClock;
    }
    // The rename is lasting once the folder is on the disk too; a file
    // system that cannot sync a folder has written it all the same.
    ::fsync(m_folder.get());
    m_made = version;
    m_data = data;
    return std::nullopt;
}

FileWay AtomicFileWriter::written() const
{
    std::optional<FileVersion> version = m_made;
    if (version)
        version->digest = FileVersion::digestOf(m_data);
    // The folder written in as it was judged against the record, or as it
    // is now where there was none to judge it against.
    FolderOnTheWay landing = m_expected ? m_landing : FolderOnTheWay::of(m_folder.get(), m_folderPath);
    FileWay way(m_file, FileWay::foldersTo(m_file), m_linkTarget, landing, version);
    // The way is looked at after the write, and its path may have come to
    // lead elsewhere since (a stick pulled, its bare mount point holding a
    // folder of the name of the stick's). Then it tells of another disk's
    // folders than the one written, and the next write is judged against
    // the way this one was; with none, the record tells that the folder
    // written is no longer there.
    if (landing.state != FolderOnTheWay::State::Seen || FileWay::leadsOnto(m_folderPath, landing.device))
        return way;
    if (m_expected)
        return m_expected->landedIn(m_linkTarget, std::move(landing), std::move(version));
    return way.landingGone();
}

}  // namespace platform
