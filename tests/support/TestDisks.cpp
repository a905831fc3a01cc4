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
        return QStringLiteral("%1 failed: %2").arg(name, QString::fromLocal8Bit(process.readAllStandardError()));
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

FatDisk::FatDisk(const QString& image, const QString& at) : FuseMount(at)
{
    QFile::remove(image);
    if (const QString problem =
            runSystemProgram(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), image, QStringLiteral("8192")});
        !problem.isEmpty()) {
        setProblem(problem);
        return;
    }
    mount(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, at});
}

ExfatDisk::ExfatDisk(const QString& image, const QString& at) : FuseMount(at)
{
    // The loop device is set up in the test's own mount namespace's process,
    // before anything is mounted.
    if (const QString problem = OwnMountNamespace(); !problem.isEmpty()) {
        setProblem(problem);
        return;
    }
    QString problem = makeImage(image, 16);
    if (problem.isEmpty())
        problem = runSystemProgram(QStringLiteral("mkfs.exfat"), {image});
    if (problem.isEmpty())
        problem = runSystemProgram(QStringLiteral("losetup"),
                                   {QStringLiteral("-f"), QStringLiteral("--show"), image}, &m_loopDevice);
    if (!problem.isEmpty()) {
        setProblem(problem);
        return;
    }
    mount(QStringLiteral("mount.exfat-fuse"), {m_loopDevice, at});
}

ExfatDisk::~ExfatDisk()
{
    unmount();
    // Detached while its FUSE server still holds it, a loop device goes once
    // the server has let it go.
    if (!m_loopDevice.isEmpty())
        runSystemProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loopDevice});
}

WholeSecondDisk::WholeSecondDisk(const QString& image, const QString& at) : m_at(at)
{
    m_problem = OwnMountNamespace();
    if (m_problem.isEmpty() && !QDir().mkpath(at))
        m_problem = QStringLiteral("the folder %1 could not be made").arg(at);
    if (m_problem.isEmpty())
        m_problem = makeImage(image, 8);
    // 128-byte inodes have no room for the nanoseconds of a file's times.
    if (m_problem.isEmpty())
        m_problem = runSystemProgram(QStringLiteral("mkfs.ext4"),
                                     {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                                      QStringLiteral("128"), image});
    // mount(8) sets the loop device up, to go with the mount.
    if (m_problem.isEmpty())
        m_problem = runSystemProgram(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, at});
}

WholeSecondDisk::~WholeSecondDisk()
{
    if (mounted())
        ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
}

}  // namespace qptest
