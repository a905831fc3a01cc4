#include "FatDisk.h"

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

constexpr long kFuseType = 0x65735546;

bool fuseMountedAt(const QString& at)
{
    struct statfs info { };
    return ::statfs(QFile::encodeName(at).constData(), &info) == 0 && info.f_type == kFuseType;
}

/// Runs `program` with `arguments`; empty when it ran and succeeded, else
/// what went wrong.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
    return QString();
}

}  // namespace

FatDisk::FatDisk(const QString& image, const QString& at) : m_at(at)
{
    m_problem = OwnMountNamespace();
    if (!m_problem.isEmpty())
        return;
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_problem = QStringLiteral("there is no /dev/fuse");
        return;
    }
    const QStringList system {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                              QStringLiteral("/usr/bin")};
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), system);
    const QString fusefat = QStandardPaths::findExecutable(QStringLiteral("fusefat"), system);
    if (mkfs.isEmpty() || fusefat.isEmpty()) {
        m_problem = QStringLiteral("mkfs.fat (dosfstools) or fusefat is not installed");
        return;
    }
    QFile::remove(image);
    if (!QDir().mkpath(at)) {
        m_problem = QStringLiteral("the folder %1 could not be made").arg(at);
        return;
    }
    m_problem = run(mkfs, {QStringLiteral("-C"), image, QStringLiteral("8192")});
    if (m_problem.isEmpty())
        m_problem = run(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, at});
    // fusefat leaves its server running once the disk is mounted.
    const QDeadlineTimer deadline(30000);
    while (m_problem.isEmpty() && !fuseMountedAt(at)) {
        if (deadline.hasExpired())
            m_problem = QStringLiteral("the FAT image did not show at %1").arg(at);
        QThread::msleep(10);
    }
}

FatDisk::~FatDisk()
{
    if (mounted())
        ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
}

}  // namespace qptest
