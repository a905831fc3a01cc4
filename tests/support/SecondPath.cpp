/*
 * Gives a test a second path to the same file and removes it at the end. A way name picks how. The
 * same path reuses the file. The other ways put something in the scratch folder: a symbolic link
 * to the file's folder, a hard link to the file, or a bind mount of the file's folder. An unknown
 * way or an unusable scratch folder ends the test. A link or mount the system refuses leaves a
 * problem string instead, for the test to skip. The destructor unmounts before it removes the
 * mount folder, and removes any link that was made.
 */
#include "SecondPath.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

namespace qptest {

namespace {

// These strings are both the names Ways() returns and the values the constructor matches exactly.
const QString kSamePath = QStringLiteral("the same path");
const QString kFolderLink = QStringLiteral("a link to its folder");
const QString kHardLink = QStringLiteral("a hard link");
const QString kBindMount = QStringLiteral("a bind mount");

}  // namespace

BindMount::BindMount(const QString& folder, const QString& at) : m_at(at)
{
    // Any text returned means there is no namespace of its own, and nothing is made or mounted.
    m_problem = OwnMountNamespace();
    if (!m_problem.isEmpty())
        return;
    if (!QDir().mkpath(at)) {
        m_problem = QStringLiteral("the folder %1 could not be made").arg(at);
        return;
    }
    if (::mount(QFile::encodeName(folder).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                nullptr) != 0)
        m_problem = SystemError("the folder could not be mounted at a second place");
}

BindMount::~BindMount()
{
    // MNT_DETACH takes the mount away even when it is still in use. A failure can only be warned
    // about here.
    if (mounted() && ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH) != 0)
        qWarning("%s", qPrintable(SystemError("a bind mount could not be taken away")));
}

QStringList SecondPath::Ways()
{
    return {kSamePath, kFolderLink, kHardLink, kBindMount};
}

SecondPath::SecondPath(const platform::FolderItem& file, const QString& way, const QString& scratch)
{
    if (way == kSamePath) {
        m_path = file;
        return;
    }
    // Made for every way except the same path; failing to make it ends the test.
    if (!QDir().mkpath(scratch))
        qFatal("cannot make %s", qPrintable(scratch));
    if (way == kFolderLink) {
        m_made = scratch + QStringLiteral("/linked");
        // The link points at the file's folder, so the second path is the link plus the file's
        // name.
        if (!QFile::link(file.parent().absolutePath(), m_made))
            qFatal("cannot make the link %s", qPrintable(m_made));
        m_path = platform::FolderItem(m_made).child(file.name());
    } else if (way == kHardLink) {
        m_made = scratch + QStringLiteral("/hard link of ") + file.name();
        if (::link(QFile::encodeName(file.absolutePath()).constData(),
                   QFile::encodeName(m_made).constData()) != 0)
            m_problem = SystemError("the hard link could not be made");
        else
            m_path = platform::FolderItem(m_made);
    } else if (way == kBindMount) {
        m_bound = scratch + QStringLiteral("/bound");
        m_mount = std::make_unique<BindMount>(file.parent().absolutePath(), m_bound);
        if (m_mount->mounted())
            m_path = platform::FolderItem(m_bound).child(file.name());
        else
            m_problem = m_mount->problem();
    } else {
        qFatal("no way to a second path called %s", qPrintable(way));
    }
}

SecondPath::~SecondPath()
{
    if (m_mount) {
        // Resetting unmounts first, since rmdir would fail on a folder still mounted over.
        m_mount.reset();
        QDir().rmdir(m_bound);
    }
    // Empty for the same path and the bind mount, so only a link made by this object is removed.
    if (!m_made.isEmpty())
        QFile::remove(m_made);
}

}  // namespace qptest
