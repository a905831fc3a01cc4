#include "FatDisk.h"

#include "Mounts.h"

#include <QFile>

#include <sys/mount.h>

namespace qptest {

FatDisk::FatDisk(const QString& image, const QString& at) : m_at(at)
{
    m_problem = OwnMountNamespace();
    if (!m_problem.isEmpty())
        return;
    const QString mkfs = SystemProgram(QStringLiteral("mkfs.fat"));
    const QString fusefat = SystemProgram(QStringLiteral("fusefat"));
    if (mkfs.isEmpty() || fusefat.isEmpty()) {
        m_problem = QStringLiteral("mkfs.fat (dosfstools) or fusefat is not installed");
        return;
    }
    QFile::remove(image);
    m_problem = RunProgram(mkfs, {QStringLiteral("-C"), image, QStringLiteral("8192")});
    if (m_problem.isEmpty())
        m_problem = MountThroughFuse(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, at}, at);
}

FatDisk::~FatDisk()
{
    if (mounted())
        ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
}

}  // namespace qptest
