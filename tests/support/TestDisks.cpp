#include "TestDisks.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/mount.h>

namespace qptest {

namespace {

/// Runs the system's program `name` with `arguments`; empty when it ran and
/// succeeded, else what went wrong. `output` gets what it printed.
QString runSystemProgram(const QString& name, const QStringList& arguments, QString* output = nullptr)
{
    const QString program = SystemProgram(name);
    if (program.isEmpty())
        return QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(name);
    if (!output)
        return RunProgram(program, arguments);
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2")
            .arg(name, QString::fromLocal8Bit(process.readAllStandardError()));
    *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return QString();
}

/// Makes an empty image of `megabytes` at `image`; why not, where it cannot.
QString makeImage(const QString& image, int megabytes)
{
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(qint64(megabytes) << 20))
        return QStringLiteral("the image %1 could not be made").arg(image);
    return QString();
}

}  // namespace

FatDisk::FatDisk(const QString& image, const QString& at, int kilobytes) : FuseMount(at)
{
    QFile::remove(image);
    if (const QString problem = runSystemProgram(QStringLiteral("mkfs.fat"),
                                                 {QStringLiteral("-C"), image, QString::number(kilobytes)});
        !problem.isEmpty()) {
        setProblem(problem);
        return;
    }
    mount(QStringLiteral("fusefat"),
          {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"), image, at});
}

ExfatDisk::ExfatDisk(const QString& image, const QString& at) : FuseMount(at)
{
    // The loop device is set up in the test's own mount namespace's process,
    // before anything is mounted.
    if (const QString problem = OwnMountNamespace(); !problem.isEmpty()) {
        setProblem(problem);
        return;
    }
    QString loopDevice;
    QString problem = makeImage(image, 16);
    if (problem.isEmpty())
        problem = runSystemProgram(QStringLiteral("mkfs.exfat"), {image});
    if (problem.isEmpty())
        problem = runSystemProgram(QStringLiteral("losetup"),
                                   {QStringLiteral("-f"), QStringLiteral("--show"), image}, &loopDevice);
    if (!problem.isEmpty()) {
        setProblem(problem);
        return;
    }
    // Only its debug output (-d) keeps exfat-fuse in the foreground.
    mount(QStringLiteral("mount.exfat-fuse"), {QStringLiteral("-d"), loopDevice, at});
    // Loop devices are the machine's, not the mount namespace's: the device
    // is let go at once, mounted or not. Its FUSE server, when it runs, has
    // it open, and it goes when the server lets it go, however the test ends.
    runSystemProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), loopDevice});
}

LoopImageDisk::LoopImageDisk(const QString& type, const QString& image, const QString& at,
                             const QStringList& options)
    : Mount(at)
{
    // The smallest image each file system takes (XFS takes none under 300
    // MB); the image is sparse, so its size costs no room on the disk.
    const int megabytes = type == "xfs" ? 300 : type == "btrfs" ? 128 : 16;
    QString problem = OwnMountNamespace();
    if (problem.isEmpty() && !QDir().mkpath(at))
        problem = QStringLiteral("the folder %1 could not be made").arg(at);
    if (problem.isEmpty())
        problem = makeImage(image, megabytes);
    if (problem.isEmpty())
        problem = runSystemProgram(QStringLiteral("mkfs.") + type,
                                   QStringList {QStringLiteral("-q")} << options << image);
    // mount(8) sets the loop device up, to go with the mount.
    if (problem.isEmpty())
        problem = runSystemProgram(
            QStringLiteral("mount"),
            {QStringLiteral("-t"), type, QStringLiteral("-o"), QStringLiteral("loop"), image, at});
    setProblem(problem);
}

// 128-byte inodes have no room for the nanoseconds of a file's times.
WholeSecondDisk::WholeSecondDisk(const QString& image, const QString& at)
    : LoopImageDisk(QStringLiteral("ext4"), image, at,
                    {QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("128")})
{ }

MemoryDisk::MemoryDisk(const QString& type, const QString& at, const QByteArray& options) : Mount(at)
{
    QString problem = OwnMountNamespace();
    if (problem.isEmpty() && !QDir().mkpath(at))
        problem = QStringLiteral("the folder %1 could not be made").arg(at);
    const QByteArray kind = type.toLatin1();
    if (problem.isEmpty() &&
        ::mount(kind.constData(), QFile::encodeName(at).constData(), kind.constData(), 0,
                options.isEmpty() ? nullptr : options.constData()) != 0)
        problem = SystemError("the file system in memory could not be mounted");
    setProblem(problem);
}

OverlayDisk::OverlayDisk(const QString& layers, const QString& at)
    : Mount(at), m_layers(QStringLiteral("tmpfs"), layers)
{
    QString problem = m_layers.problem();
    const QString lower = layers + QStringLiteral("/lower");
    const QString upper = layers + QStringLiteral("/upper");
    const QString work = layers + QStringLiteral("/work");
    if (problem.isEmpty() &&
        !(QDir().mkpath(lower) && QDir().mkpath(upper) && QDir().mkpath(work) && QDir().mkpath(at)))
        problem = QStringLiteral("the folders of the overlay could not be made in %1").arg(layers);
    const QByteArray options =
        QFile::encodeName(QStringLiteral("lowerdir=%1,upperdir=%2,workdir=%3").arg(lower, upper, work));
    if (problem.isEmpty() &&
        ::mount("overlay", QFile::encodeName(at).constData(), "overlay", 0, options.constData()) != 0)
        problem = SystemError("the overlay could not be mounted");
    setProblem(problem);
}

OverlayDisk::~OverlayDisk()
{
    unmount();
}

std::unique_ptr<Mount> KernelDisk(const QString& type, const QString& scratch, const QString& at)
{
    if (type == "tmpfs" || type == "ramfs")
        return std::make_unique<MemoryDisk>(type, at);
    if (type == "overlay")
        return std::make_unique<OverlayDisk>(scratch + QStringLiteral("/layers"), at);
    return std::make_unique<LoopImageDisk>(type, scratch + u'/' + type + QStringLiteral(".img"), at);
}

}  // namespace qptest
