#include "platform/files/FileIdentity.h"

#include "platform/files/FileSystemKind.h"
#include "platform/files/FileVersion.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

FileIdentity::Node nodeOf(const struct stat& info)
{
    return FileIdentity::Node {quint64(info.st_dev), quint64(info.st_ino)};
}

/// A name as a folder's listing is looked up by: its letters folded to one
/// case.
QString folded(const QByteArray& name)
{
    return QFile::decodeName(name).toCaseFolded();
}

/// `name` with every letter of the ASCII range in the other case; empty
/// where it has none. (A disk that ignores letter case ignores it in those
/// letters at least.)
QByteArray inOtherLetters(const QByteArray& name)
{
    QByteArray other = name;
    bool changed = false;
    for (char& c : other) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
            changed = true;
        } else if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
            changed = true;
        }
    }
    return changed ? other : QByteArray();
}

/// The path of `name` in the folder `folder`.
QByteArray inFolder(const QByteArray& folder, const QByteArray& name)
{
    return (folder == "/" ? QByteArray() : folder) + '/' + name;
}

/// The folder and the name of a cleaned absolute path other than "/".
std::pair<QByteArray, QByteArray> folderAndName(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return {slash <= 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

}  // namespace

// ---------------------------------------------------------------- FileIdentity

FileIdentity::FileIdentity(const FolderItem& item)
{
    FileLookup lookup;
    *this = FileIdentity(item, lookup);
}

FileIdentity::FileIdentity(const FolderItem& item, FileLookup& lookup) : m_path(item.absolutePath())
{
    if (isNull())
        return;
    ++lookup.m_paths;
    // One question to the file system, whatever the folders on the way go
    // through, and a second where the path ends in a symbolic link. A path
    // that leads nowhere (through a link that leads nowhere, too, or round a
    // loop of links) or that may not be looked at has no node.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return;
    const bool endsInLink = S_ISLNK(info.st_mode);
    if (endsInLink && ::stat(path.constData(), &info) != 0)
        return;
    // A file system served through FUSE may number a file after the
    // spelling it was looked up by: one that ignores letter case gives
    // "N1.qpxml" and "n1.QPXML" two numbers, and its folders too. There the
    // file, and its folder, are looked up by the spellings their folders
    // list them under.
    FileLookup::Disk& disk = lookup.diskOf(quint64(info.st_dev), path);
    if (disk.throughFuse) {
        char canonical[PATH_MAX];
        if (::realpath(path.constData(), canonical) &&
            lookup.ignoresCase(disk, quint64(info.st_dev), canonical)) {
            Node folder;
            const QByteArray spelled = lookup.listedSpellings(canonical, quint64(info.st_dev), folder);
            struct stat listed { };
            if (spelled.size() > 1 && ::stat(spelled.constData(), &listed) == 0 &&
                listed.st_dev == info.st_dev) {
                m_node = nodeOf(listed);
                m_place = Place {folder, folderAndName(spelled).second};
                return;
            }
        }
    }
    m_node = nodeOf(info);
    // The folder that lists the file, and the name it lists it under (a
    // cleaned path's last name is never "." nor ".."). Where a symbolic link
    // stands at the name the path ends in, the place is the one the link
    // leads to: the link's own place would name no file once another
    // program has replaced the file, and the file's path made then would not
    // be known for the link's.
    QByteArray listed = path;
    if (endsInLink) {
        char canonical[PATH_MAX];
        if (!::realpath(path.constData(), canonical))
            return;
        listed = canonical;
    }
    const auto [folder, name] = folderAndName(listed);
    struct stat listing { };
    if (!name.isEmpty() && ::stat(folder.constData(), &listing) == 0)
        m_place = Place {nodeOf(listing), name};
}

bool FileIdentity::sameFile(const FileIdentity& other) const
{
    if (isNull() || other.isNull())
        return false;
    return m_path == other.m_path || (m_node && m_node == other.m_node) ||
        (m_place && m_place == other.m_place);
}

// ---------------------------------------------------------------- FileLookup

bool FileLookup::Listing::holds(const QByteArray& name) const
{
    return byFoldedName.contains(folded(name));
}

bool FileLookup::Listing::lists(const QByteArray& name) const
{
    return byFoldedName.value(folded(name)).contains(name);
}

std::optional<QByteArray> FileLookup::Listing::spellingOf(const QByteArray& name) const
{
    const QList<QByteArray> listed = byFoldedName.value(folded(name));
    if (listed.contains(name))
        return name;
    if (listed.size() == 1)
        return listed.first();
    return std::nullopt;
}

FileLookup::Disk& FileLookup::diskOf(quint64 device, const QByteArray& path)
{
    const auto known = m_disks.find(device);
    if (known != m_disks.end())
        return *known;
    return *m_disks.insert(device, Disk {FileSystemKind::ofPath(path).servedThroughFuse, std::nullopt});
}

bool FileLookup::ignoresCase(Disk& disk, quint64 device, const QByteArray& canonical)
{
    if (disk.ignoresCase)
        return *disk.ignoresCase;
    // A name on the way, from the file's own up, looked up in other letters:
    // a disk that tells letter cases apart has nothing there, or another
    // file, listed by its folder under that very spelling beside the name
    // itself.
    QByteArray path = canonical;
    while (path.size() > 1) {
        const auto [folder, name] = folderAndName(path);
        struct stat folderInfo { };
        if (::stat(folder.constData(), &folderInfo) != 0 || quint64(folderInfo.st_dev) != device)
            break;  // the disk's own top folder: its name is listed on another disk
        if (const QByteArray other = inOtherLetters(name); !other.isEmpty()) {
            struct stat found { };
            if (::stat(inFolder(folder, other).constData(), &found) != 0) {
                if (errno != ENOENT && errno != ENOTDIR)
                    break;
                disk.ignoresCase = false;
            } else if (const Listing* listing = listingOf(folder, folderInfo)) {
                disk.ignoresCase = !(listing->lists(name) && listing->lists(other));
            } else {
                break;
            }
            return *disk.ignoresCase;
        }
        path = folder;
    }
    // Nothing to learn it by (no letters on the way, a folder that may not be
    // listed): taken as ignoring it for this path, which costs a listing and
    // never merges two files; learnt from another path.
    return true;
}

QByteArray FileLookup::listedSpellings(const QByteArray& canonical, quint64 device,
                                       FileIdentity::Node& folder)
{
    QByteArray spelled;
    for (const QByteArray& name : canonical.split('/')) {
        if (name.isEmpty())
            continue;
        const QByteArray at = spelled.isEmpty() ? QByteArray("/") : spelled;
        struct stat info { };
        std::optional<QByteArray> listed;
        if (::stat(at.constData(), &info) == 0) {
            folder = nodeOf(info);
            if (quint64(info.st_dev) == device) {
                // A name the listing lacks in any letters was put in the
                // folder since it was listed (FUSE may show the folder's
                // times from a cache): the folder is listed again.
                const Listing* listing = listingOf(at, info);
                if (listing && !listing->holds(name) && listing->takenFor != m_paths)
                    listing = listingOf(at, info, true);
                if (listing)
                    listed = listing->spellingOf(name);
            }
        }
        spelled += '/' + listed.value_or(name);
    }
    return spelled;
}

const FileLookup::Listing* FileLookup::listingOf(const QByteArray& path, const struct stat& info, bool again)
{
    // Listed again once the folder has changed since (a name put in, taken
    // out or renamed changes its times), or when asked to. A change shows in
    // the folder's times only where it falls in a later step of the disk's
    // clock than the folder's last one (FAT keeps steps of two seconds,
    // exfat-fuse of one), and not at all for a rename on exfat-fuse, which
    // leaves the folder's times as they were; one made beneath a FUSE view
    // shows once FUSE's cached times have expired (a second by default).
    // Till then a name is spelled as the folder listed it.
    const auto known = m_listings.constFind(path);
    const FileVersion folder = FileVersion::of(info);
    if (!again && known != m_listings.cend() && known->folder.sameStamp(folder))
        return &*known;
    DIR* const entries = ::opendir(path.constData());
    if (!entries)
        return nullptr;
    Listing listing {folder, m_paths, {}};
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            listing.byFoldedName[folded(name)] << name;
    }
    ::closedir(entries);
    ++m_listingsTaken;
    return &*m_listings.insert(path, std::move(listing));
}

}  // namespace platform
