/*
 * Makes and mounts the disks of MountedDisk. Each factory checks what it needs, prepares an image
 * (and for exFAT a loop device), then hands mount() the commands to run. mount() makes the
 * process's own mount namespace and the mount folder, runs the preparing steps in order, runs the
 * mounting command and polls /proc/self/mounts until the expected file-system type shows. Failures
 * are kept as text in m_problem rather than thrown, and the object is returned either way. The
 * destructor detaches the mount lazily and releases any loop device.
 */
#include "MountedDisk.h"

#include "SecondPath.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sys/mount.h>
#include <sys/statfs.h>

namespace qptest {

namespace {

/// The system's programs are looked for in the superuser's folders too.
QString program(const QString& name)
{
    // Only these four folders are searched, not PATH, so a tool installed elsewhere counts as not
    // installed.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

/// Runs `command` (a program and its arguments); empty when it ran and
/// succeeded, else what went wrong. `output` gets what it printed.
QString run(const QStringList& command, QString* output = nullptr)
{
    // command must hold at least the program, as its first element is read unchecked.
    const QString path = program(command.first());
    if (path.isEmpty())
        return QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(command.first());
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(path, command.mid(1));
    // A command still running after 60 seconds counts as failed.
    const bool finished = process.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2")
            .arg(command.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return QString();
}

/// The type of the file system mounted at `at` (as /proc/mounts names it);
/// empty when `at` is no mount point.
QString mountedType(const QString& at)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return QString();
    // The path is resolved the way /proc lists mount points; a missing folder resolves to an empty
    // path and matches no line.
    const QString canonical = QFileInfo(at).canonicalFilePath();
    QString type;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        // The second and third fields of a line are the mount point and the type, hence the size
        // check before index 2.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 2 && QString::fromLocal8Bit(fields[1]) == canonical)
            type = QString::fromLocal8Bit(fields[2]);  // the last mount there is the one seen
    }
    return type;
}

}  // namespace

MountedDisk::MountedDisk(QString at) : m_at(std::move(at)) { }

MountedDisk::~MountedDisk()
{
    // A disk that never mounted has nothing to detach; exfat() already released its loop device.
    if (!mounted())
        return;
    ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
    // Detached while its FUSE server still holds it, the loop device goes
    // once the server has let it go.
    if (!m_loopDevice.isEmpty())
        run({QStringLiteral("losetup"), QStringLiteral("-d"), m_loopDevice});
}

void MountedDisk::mount(const QList<QStringList>& steps, const QStringList& command, const QString& type)
{
    // The namespace comes first so that whatever is mounted stays inside this process.
    m_problem = OwnMountNamespace();
    if (!m_problem.isEmpty())
        return;
    if (!QDir().mkpath(m_at)) {
        m_problem = QStringLiteral("the folder %1 could not be made").arg(m_at);
        return;
    }
    for (const QStringList& step : steps) {
        // Steps stop at the first failure, whose message is kept.
        m_problem = run(step);
        if (!m_problem.isEmpty())
            return;
    }
    // A failing command leaves a problem, which skips the wait below.
    m_problem = run(command);
    // FUSE servers stay running once the disk is mounted, in the background.
    const QDeadlineTimer deadline(30000);
    // A FUSE file system's type may carry its server's name ("fuse.fusefat").
    const auto shows = [&] {
        const QString now = mountedType(m_at);
        // With type "fuse", both "fuse" and "fuse.fusefat" match, but "fuseblk" does not, since it
        // lacks the dot.
        return now == type || now.startsWith(type + u'.');
    };
    // The mount table is polled every 10 ms until the type shows or 30 seconds pass.
    while (m_problem.isEmpty() && !shows()) {
        if (deadline.hasExpired())
            m_problem = QStringLiteral("no %1 file system showed at %2").arg(type, m_at);
        QThread::msleep(10);
    }
}

std::unique_ptr<MountedDisk> MountedDisk::fat(const QString& image, const QString& at)
{
    std::unique_ptr<MountedDisk> disk(new MountedDisk(at));
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        disk->m_problem = QStringLiteral("there is no /dev/fuse");
        return disk;
    }
    // Any earlier image is removed so that each disk starts from a newly made one.
    QFile::remove(image);
    disk->mount({{QStringLiteral("mkfs.fat"), QStringLiteral("-C"), image, QStringLiteral("8192")}},
                {QStringLiteral("fusefat"), QStringLiteral("-o"), QStringLiteral("rw+"), image, at},
                QStringLiteral("fuse"));
    return disk;
}

std::unique_ptr<MountedDisk> MountedDisk::exfat(const QString& image, const QString& at)
{
    std::unique_ptr<MountedDisk> disk(new MountedDisk(at));
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        disk->m_problem = QStringLiteral("there is no /dev/fuse");
        return disk;
    }
    // The root check runs before any image or loop device is made, so a test without root leaves
    // nothing behind.
    if (const QString problem = OwnMountNamespace(); !problem.isEmpty()) {
        disk->m_problem = problem;
        return disk;
    }
    QFile image16(image);
    // 16 << 20 is 16,777,216 bytes: a 16 MiB file for mkfs.exfat to format.
    if (!image16.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image16.resize(qint64(16) << 20)) {
        disk->m_problem = QStringLiteral("the image %1 could not be made").arg(image);
        return disk;
    }
    image16.close();
    if (QString problem = run({QStringLiteral("mkfs.exfat"), image}); !problem.isEmpty()) {
        disk->m_problem = problem;
        return disk;
    }
    QString device;
    // losetup -f --show takes the first free loop device and prints its name, which becomes
    // device.
    if (QString problem = run({QStringLiteral("losetup"), QStringLiteral("-f"), QStringLiteral("--show"), image},
                              &device);
        !problem.isEmpty() || device.isEmpty()) {
        disk->m_problem = QStringLiteral("no loop device could be set up: %1").arg(problem);
        return disk;
    }
    // The device is recorded before mounting so that the destructor releases it once the disk is
    // mounted.
    disk->m_loopDevice = device;
    disk->mount({}, {QStringLiteral("mount.exfat-fuse"), device, at}, QStringLiteral("fuseblk"));
    if (!disk->mounted())
        run({QStringLiteral("losetup"), QStringLiteral("-d"), device});
    return disk;
}

std::unique_ptr<MountedDisk> MountedDisk::wholeSecondExt4(const QString& image, const QString& at)
{
    std::unique_ptr<MountedDisk> disk(new MountedDisk(at));
    QFile::remove(image);
    // 128-byte inodes have no room for the nanoseconds of a file's times.
    disk->mount({{QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                  QStringLiteral("128"), image, QStringLiteral("8M")}},
                {QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("loop"), image, at},
                QStringLiteral("ext4"));
    return disk;
}

std::unique_ptr<MountedDisk> MountedDisk::view(const QString& folder, const QString& at,
                                               const QStringList& options)
{
    std::unique_ptr<MountedDisk> disk(new MountedDisk(at));
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        disk->m_problem = QStringLiteral("there is no /dev/fuse");
        return disk;
    }
    QStringList command {QStringLiteral("bindfs")};
    if (!options.isEmpty())
        command << QStringLiteral("-o") << options.join(u',');
    command << folder << at;
    disk->mount({}, command, QStringLiteral("fuse"));
    return disk;
}

}  // namespace qptest
