#include "platform/AtomicFileWriter.h"

#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// The folder open at `fd`, as it is: its identity from the descriptor, its
/// place from the path the system gives the descriptor now (so a folder
/// moved after it was opened shows where it is, and a link followed to open
/// it shows where it led).
FolderOnTheWay openFolder(int fd, const QString& path)
{
    FolderOnTheWay folder;
    folder.path = path;
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return folder;  // Unseen
    if (info.st_nlink == 0) {
        folder.state = FolderOnTheWay::State::Missing;  // removed while open
        return folder;
    }
    folder.device = quint64(info.st_dev);
    folder.inode = quint64(info.st_ino);
    folder.owner = quint32(info.st_uid);
    struct stat own { };
    folder.isLink = ::lstat(QFile::encodeName(path).constData(), &own) == 0 && S_ISLNK(own.st_mode);
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray place(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(proc.constData(), place.data(), size_t(place.size()));
    if (length > 0 && length < place.size() && place.startsWith('/')) {
        place.truncate(length);
        folder.leadsTo = QFile::decodeName(place);
        folder.state = FolderOnTheWay::State::Seen;
        return folder;
    }
    // Without /proc: the canonical path, taken only when it leads to the
    // very folder open.
    char canonical[PATH_MAX];
    struct stat there { };
    if (::realpath(QFile::encodeName(path).constData(), canonical) && ::stat(canonical, &there) == 0 &&
        there.st_dev == info.st_dev && there.st_ino == info.st_ino) {
        folder.leadsTo = QFile::decodeName(canonical);
        folder.state = FolderOnTheWay::State::Seen;
    }
    return folder;
}

/// The steps of a write that the system can refuse.
enum class Step { Make, Write, Sync, Replace };

/// Why a step of the write failed with the system's `error`, in words that
/// say whether the disk, the folder or the file refuses.
QString stepFailure(Step step, int error, const QString& folder)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("There is no room left on the disk (or in your disk quota) for the file.");
    if (error == EROFS)
        return QStringLiteral("The disk of the folder \"%1\" is mounted read-only.").arg(folder);
    const bool denied = error == EACCES || error == EPERM;
    switch (step) {
    case Step::Make:
        if (denied)
            return QStringLiteral(
                       "The folder \"%1\" does not let Quillpads make files in it (permission denied).")
                .arg(folder);
        return QStringLiteral("No new file could be made in the folder \"%1\": %2.")
            .arg(folder, systemWords(error));
    case Step::Write:
        if (error == EFBIG)
            return QStringLiteral("The file would be larger than the system allows.");
        return QStringLiteral("The file could not be written: %1.").arg(systemWords(error));
    case Step::Sync:
        return QStringLiteral("The file could not be saved to the disk: %1.").arg(systemWords(error));
    case Step::Replace:
        if (denied)
            return QStringLiteral("The folder \"%1\" does not let Quillpads replace the file in it "
                                  "(permission denied).")
                .arg(folder);
        if (error == EISDIR)
            return QStringLiteral("A folder stands at the file's name.");
        return QStringLiteral("The written file could not take the old one's place: %1.")
            .arg(systemWords(error));
    }
    return systemWords(error);
}

QString linkReason()
{
    return QStringLiteral("A symbolic link stands at the file's name, or the file's link leads elsewhere "
                          "than when it was last read or written.");
}

/// A free name for the temporary file beside `name`: hidden, and within the
/// longest name a folder takes.
QByteArray temporaryName(const QByteArray& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kSuffix = 6;
    QByteArray temp = '.' + name.left(NAME_MAX - kSuffix - 2) + '.';
    for (int i = 0; i < kSuffix; ++i)
        temp += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return temp;
}

/// Removes the temporary file on every way out but the one that renamed it.
class TemporaryFile {
public:
    TemporaryFile(int folder, QByteArray name) : m_folder(folder), m_name(std::move(name)) { }
    ~TemporaryFile()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void release() { m_name.clear(); }

private:
    int m_folder;
    QByteArray m_name;
};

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
    m_linkTarget = FileWay::linkTargetOf(path);
    if (m_linkTarget.isEmpty() && file.isSymLink()) {
        m_refusal = failure(QStringLiteral("The symbolic links of the file lead round in a loop."));
        return;
    }
    if (m_expected && !m_linkTarget.isEmpty() && m_linkTarget != m_expected->linkTarget()) {
        m_refusal = WriteRefusal {WriteRefusal::Kind::FileBecameLink, linkReason(), {}, m_linkTarget, {}};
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
            m_refusal = m_expected
                ? folderRefusal(WriteRefusal::Kind::FolderGone, FolderOnTheWay::at(m_folderPath))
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
                QStringLiteral("The folder \"%1\" could not be opened: %2.").arg(folder, systemWords(error)));
        }
        return;
    }
    m_landing = openFolder(m_folder.get(), m_folderPath);
    if (m_expected) {
        if (!m_landing.sameFolderAs(recordedFolder())) {
            m_refusal = folderRefusal(m_landing.state == FolderOnTheWay::State::Missing
                                          ? WriteRefusal::Kind::FolderGone
                                          : WriteRefusal::Kind::FolderChanged,
                                      FolderOnTheWay::at(m_folderPath));
            return;
        }
    }
    std::optional<struct stat> found;
    m_refusal = lookAtFile(found, true);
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
    return WriteRefusal {
        kind,
        QStringLiteral("The file's folder has been moved, removed or replaced since the file "
                       "was last read or written."),
        std::move(change),
        {},
        {}};
}

std::optional<WriteRefusal> AtomicFileWriter::lookAtFile(std::optional<struct stat>& found,
                                                         bool compareVersion)
{
    found.reset();
    struct stat info { };
    if (::fstatat(m_folder.get(), m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;  // gone, or never there: written anew
        return failure(QStringLiteral("The file could not be looked at: %1.").arg(systemWords(error)));
    }
    if (S_ISLNK(info.st_mode)) {
        // A link put at the very name the write replaces: the link itself
        // would be replaced, but the note is not written where a link is.
        return WriteRefusal {WriteRefusal::Kind::FileBecameLink,
                             linkReason(),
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
            return failure(stepFailure(Step::Write, EROFS, ShownOnOneLine(m_folderPath)));
        if (errno == EACCES || errno == EPERM)
            return failure(QStringLiteral("The file is read-only: Quillpads may not change it."));
    }
    if (compareVersion && m_expected && m_expected->version()) {
        if (std::optional<FileVersion> now = changedVersion(info))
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

std::optional<FileVersion> AtomicFileWriter::changedVersion(const struct stat& info) const
{
    const FileVersion& then = *m_expected->version();
    FileVersion now = FileVersion::of(info);
    if (now.sameStamp(then))
        return std::nullopt;
    // Another stamp, the same size: the contents tell. Only a file of the
    // size the program itself read or wrote is ever read here.
    if (now.size == then.size && !then.digest.isEmpty()) {
        const FileDescriptor fd(::openat(m_folder.get(), m_name.constData(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened { };
        if (fd.valid() && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
            qint64(opened.st_size) == then.size) {
            const std::optional<QByteArray> bytes = ReadUpTo(fd.get(), then.size);
            if (bytes && bytes->size() == then.size) {
                now = FileVersion::of(opened, &*bytes);
                if (now.digest == then.digest)
                    return std::nullopt;
            }
        }
    }
    return now;
}

std::optional<WriteRefusal> AtomicFileWriter::write(const QByteArray& data,
                                                    const std::function<void()>& beforeReplacing)
{
    if (m_refusal)
        return m_refusal;
    // The file as it is now, for its permissions; its contents were judged
    // when the writer was made and are judged again last.
    std::optional<struct stat> old;
    if (std::optional<WriteRefusal> refusal = lookAtFile(old, false))
        return refusal;
    const QString folder = ShownOnOneLine(m_folderPath);

    // The temporary file: readable by the owner alone until it takes the old
    // file's permissions; a new file gets the usual ones.
    FileDescriptor temp;
    QByteArray tempName;
    constexpr int kNameTries = 100;
    for (int attempt = 0; attempt < kNameTries && !temp.valid(); ++attempt) {
        tempName = temporaryName(m_name);
        temp.reset(::openat(m_folder.get(), tempName.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666));
        if (!temp.valid() && errno != EEXIST)
            break;
    }
    if (!temp.valid())
        return failure(stepFailure(Step::Make, errno, folder));
    TemporaryFile cleanup(m_folder.get(), tempName);
    if (old)
        ::fchmod(temp.get(), old->st_mode & 07777);

    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(temp.get(), data.constData() + done, size_t(data.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return failure(stepFailure(Step::Write, errno, folder));
        if (wrote == 0)
            return failure(QStringLiteral("Not all of the data could be written (the disk may be full)."));
        done += wrote;
    }
    if (::fdatasync(temp.get()) != 0)
        return failure(stepFailure(Step::Sync, errno, folder));

    if (beforeReplacing)
        beforeReplacing();
    // The last look, right before the new contents take the file's place.
    std::optional<struct stat> last;
    if (std::optional<WriteRefusal> refusal = lookAtFile(last, true))
        return refusal;
    if (::renameat(m_folder.get(), tempName.constData(), m_folder.get(), m_name.constData()) != 0)
        return failure(stepFailure(Step::Replace, errno, folder));
    cleanup.release();
    // The rename is lasting once the folder is on the disk too; a file
    // system that cannot sync a folder has written it all the same.
    ::fsync(m_folder.get());

    struct stat info { };
    ::fstat(temp.get(), &info);
    m_written = FileWay::to(m_file, FileVersion::of(info, &data));
    m_written.m_linkTarget = m_linkTarget;
    m_written.m_landing = m_landing;
    return std::nullopt;
}

}  // namespace platform
