// Mounts the disks the unit tests mount (tests/support: a FAT and an exFAT
// disk and a bindfs view through FUSE, an ext4 disk of whole seconds, a bind
// mount) in the folder FOLDER, prints "mounted" and waits to be killed:
// e2e_leavesnothing kills it as CTest kills a unit test that ran out of time,
// and looks for what it left behind. Exit code 77: the disks cannot be
// mounted here (it says why).
//
//   e2e_disk_holder FOLDER

#include "SecondPath.h"
#include "TestDisks.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: e2e_disk_holder FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString real = folder + QStringLiteral("/real");
    if (!QDir().mkpath(real)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(real));
        return 2;
    }
    const qptest::FatDisk fat(folder + QStringLiteral("/fat.img"), folder + QStringLiteral("/FAT"));
    const qptest::ExfatDisk exfat(folder + QStringLiteral("/exfat.img"), folder + QStringLiteral("/exFAT"));
    const qptest::BindfsView view(real, folder + QStringLiteral("/view"));
    const qptest::WholeSecondDisk seconds(folder + QStringLiteral("/seconds.img"),
                                          folder + QStringLiteral("/seconds"));
    const qptest::BindMount bound(real, folder + QStringLiteral("/bound"));
    for (const QString& problem :
         {fat.problem(), exfat.problem(), view.problem(), seconds.problem(), bound.problem()}) {
        if (!problem.isEmpty()) {
            std::printf("SKIP: %s\n", qPrintable(problem));
            return 77;
        }
    }
    std::puts("mounted");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
