/*
 * Makes a fresh FAT image and mounts it through fusefat. Each failure is recorded with setProblem
 * and ends the constructor, so nothing is mounted after a failed step.
 */
#include "FatDisk.h"

#include <QFile>

namespace qptest {

FatDisk::FatDisk(const QString& image, const QString& at) : FuseMount(at)
{
    const QString mkfs = SystemProgram(QStringLiteral("mkfs.fat"));
    if (mkfs.isEmpty()) {
        setProblem(QStringLiteral("mkfs.fat is not installed (scripts/deps.sh installs it)"));
        return;
    }
    // mkfs.fat with -C writes a new file and will not reuse an existing one, so any earlier image
    // is removed first.
    QFile::remove(image);
    if (const QString problem = RunProgram(mkfs, {QStringLiteral("-C"), image, QStringLiteral("8192")});
        !problem.isEmpty()) {
        setProblem(problem);
        return;
    }
    mount(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, at});
}

}  // namespace qptest
