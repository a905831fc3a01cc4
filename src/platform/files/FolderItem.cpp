/*
 * Carries out a FolderItem's work on the file system through its cleaned absolute path: it looks
 * at, lists, creates, copies, renames, trashes and removes items, and maps system error numbers to
 * ReadProblem values. read() checks the item with stat, opens it without blocking, checks the
 * descriptor again with fstat and reads only the size it showed; readAll() keeps just the bytes.
 * Writes go through AtomicFileWriter, and sameItem() asks FileIdentity only when the two paths
 * differ. The special folders are derived from the environment and the home folder.
 */
#include "platform/files/FolderItem.h"

#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileIdentity.h"
#include "platform/text/Text.h"

#include "platform/files/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FolderItem::FolderItem(const QString& path)
{
    // An empty path leaves the item null; any other is made absolute from the current folder and
    // cleaned, so "a/../b" becomes "<current folder>/b".
    if (!path.isEmpty())
        m_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool FolderItem::exists() const
{
    return !isNull() && QFileInfo::exists(m_path);
}

bool FolderItem::isFolder() const
{
    return !isNull() && QFileInfo(m_path).isDir();
}

bool FolderItem::isSymLink() const
{
    return !isNull() && QFileInfo(m_path).isSymLink();
}

QString FolderItem::name() const
{
    return QFileInfo(m_path).fileName();
}

QString FolderItem::shownPath() const
{
    return ShownOnOneLine(m_path);
}

FolderItem FolderItem::parent() const
{
    // The root has no parent, so a walk up the path ends on a null item.
    if (isNull() || m_path == QLatin1String("/"))
        return {};
    return FolderItem(QFileInfo(m_path).path());
}

FolderItem FolderItem::child(const QString& name) const
{
    if (isNull())
        return {};
    return FolderItem(m_path + u'/' + name);
}

QList<FolderItem> FolderItem::children() const
{
    QList<FolderItem> result;
    if (!isFolder())
        return result;
    const QDir dir(m_path);
    // Hidden entries are listed too, "." and ".." never, sorted by name.
    const auto names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& entry : names)
        result.append(child(entry));
    return result;
}

bool FolderItem::createFolder() const
{
    return !isNull() && QDir().mkpath(m_path);
}

bool FolderItem::copyInto(const FolderItem& folder) const
{
    if (isNull() || !folder.isFolder())
        return false;
    const QString target = folder.child(name()).absolutePath();
    // QFile::copy does not replace an existing file, so whatever stands at the target is removed
    // first.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    return QFile::copy(m_path, target);
}

bool FolderItem::moveToTrash() const
{
    return platform::moveToTrash(*this).moved;
}

std::optional<FolderItem> FolderItem::renamed(const QString& newName) const
{
    // Null when this item is null, since parent() and child() then give null items.
    const FolderItem target = parent().child(newName);
    if (!exists() || target.isNull() || !QFile::rename(m_path, target.absolutePath()))
        return std::nullopt;
    return target;
}

std::optional<FolderItem> FolderItem::setAside() const
{
    constexpr int kMaxSetAsideNames = 100;
    // The names tried run "x.bad", "x.bad2", up to "x.bad100": the first attempt gets no number.
    for (int attempt = 1; attempt <= kMaxSetAsideNames; ++attempt) {
        const QString newName =
            name() + QStringLiteral(".bad") + (attempt == 1 ? QString() : QString::number(attempt));
        if (!parent().child(newName).exists())
            return renamed(newName);
    }
    return std::nullopt;
}

bool FolderItem::remove() const
{
    // A folder goes with all it holds; anything else must exist, so a missing item gives false.
    if (isFolder())
        return QDir(m_path).removeRecursively();
    return exists() && QFile::remove(m_path);
}

namespace {

/// The problem of an item of this kind, or nothing for a plain file.
std::optional<ReadProblem> problemOfKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return ReadProblem::Folder;
    if (!S_ISREG(mode))
        return ReadProblem::NotAFile;
    return std::nullopt;
}

}  // namespace

FileContent FolderItem::read(qint64 largest) const
{
    FileContent content;
    if (isNull()) {
        content.problem = ReadProblem::Missing;
        return content;
    }
    const QByteArray path = QFile::encodeName(m_path);
    // A pipe or a device is never opened: opening one may wait, or do
    // something (a tape rewinds).
    struct stat info { };
    // stat follows links, so a link to a plain file is judged, and read, as that file.
    if (::stat(path.constData(), &info) != 0) {
        content.problem = readProblemOf(errno);
        return content;
    }
    if ((content.problem = problemOfKind(info.st_mode)))
        return content;
    // Opened without waiting, in case a pipe was put in the file's place
    // since; what is read is what this descriptor shows.
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        content.problem = readProblemOf(errno);
        return content;
    }
    // Looked at again through the descriptor: what was opened may not be what stat saw.
    if (::fstat(fd.get(), &info) != 0) {
        content.problem = readProblemOf(errno);
        return content;
    }
    if ((content.problem = problemOfKind(info.st_mode)))
        return content;
    // The size the file has now: what another program appends meanwhile is
    // not waited for, and a file cut short meanwhile gives what is left.
    const qint64 size = info.st_size;
    content.size = size;
    // The version is taken from the opened descriptor, so it describes the bytes about to be read.
    content.version = FileVersion::of(info);
    if (size > largest) {
        content.problem = ReadProblem::TooLarge;
        return content;
    }
    // A negative size, or one near the largest qsizetype, cannot be held in a QByteArray and is
    // refused before anything is allocated.
    if (size < 0 || size >= qint64(std::numeric_limits<qsizetype>::max()) / 2) {
        content.problem = ReadProblem::Unreadable;
        return content;
    }
    // At most `size` bytes are read; on failure errno tells the problem.
    std::optional<QByteArray> bytes = ReadUpTo(fd.get(), size);
    if (!bytes) {
        content.problem = readProblemOf(errno);
        return content;
    }
    content.bytes = std::move(*bytes);
    return content;
}

std::optional<QByteArray> FolderItem::readAll(qint64 largest) const
{
    FileContent content = read(largest);
    if (content.problem)
        return std::nullopt;
    return std::move(content.bytes);
}

ReadProblem FolderItem::readProblemOf(int error)
{
    switch (error) {
    case ENOENT:
    // ENOTDIR means a part of the path is no folder, so nothing is there either.
    case ENOTDIR: return ReadProblem::Missing;
    case EACCES:
    case EPERM: return ReadProblem::NoPermission;
    case ELOOP: return ReadProblem::LinkLoop;
    default: return ReadProblem::Unreadable;
    }
}

std::optional<QString> FolderItem::writeAllAtomically(const QByteArray& data) const
{
    AtomicFileWriter writer(*this);
    // The refusal's reason is handed on; success gives nothing.
    if (const std::optional<WriteRefusal> refusal = writer.write(data))
        return refusal->reason;
    return std::nullopt;
}

QByteArray FolderItem::storedReference() const
{
    return m_path.toUtf8();
}

FolderItem FolderItem::fromStoredReference(const QByteArray& reference)
{
    // Taken as it stands: blanks and line breaks may be part of a name.
    const QString path = QString::fromUtf8(reference);
    // Relative text, the empty text included, resolves to a null item rather than to a path under
    // the current folder.
    if (!QDir::isAbsolutePath(path))
        return {};
    return FolderItem(path);
}

bool FolderItem::sameItem(const FolderItem& other) const
{
    // Two null items are the same; a null item and a real one never are.
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    // The same path needs no look at the file system; two paths on one disk
    // learn what it is once.
    if (m_path == other.m_path)
        return true;
    // One lookup serves both identities, so the disk they share is learned once.
    FileLookup lookup;
    return FileIdentity(*this, lookup).sameFile(FileIdentity(other, lookup));
}

namespace SpecialFolder {

FolderItem Preferences()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as is an unset one, and ~/.config used instead.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return FolderItem(base + QStringLiteral("/Quillpads"));
}

FolderItem Documents()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location counts only when it names a folder that exists now.
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return FolderItem(docs);
    return Home();
}

FolderItem Home()
{
    return FolderItem(QDir::homePath());
}

}  // namespace SpecialFolder

}  // namespace platform
