// What a file system's type number tells: whether FUSE serves it, and whether
// its files' stamps may stand for their contents (only where the kernel keeps
// the times so that every change made through it leaves another stamp, as the
// writer's tests on such disks show); everywhere else, known or not, the
// contents are compared.

#include "SystemCalls.h"
#include "TestEnvironment.h"
#include "platform/files/FileSystemKind.h"

#include <QTest>

#include <cerrno>

#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FileSystemKind;

class TestFileSystemKind : public QObject {
    Q_OBJECT

private slots:
    void aTypeNumberTellsTheKind_data()
    {
        QTest::addColumn<qint64>("type");  // statfs's f_type
        QTest::addColumn<bool>("fuse");
        QTest::addColumn<bool>("stampsTell");
        // The kernel's file systems on which every change leaves another stamp.
        QTest::newRow("ext2, ext3 and ext4") << qint64(0xef53) << false << true;
        QTest::newRow("XFS") << qint64(0x58465342) << false << true;
        QTest::newRow("Btrfs") << qint64(0x9123683e) << false << true;
        // statfs's f_type is a signed long: 32 bits wide on some systems.
        QTest::newRow("Btrfs, its top bit taken for the sign") << qint64(qint32(0x9123683e)) << false << true;
        QTest::newRow("tmpfs") << qint64(0x01021994) << false << true;
        QTest::newRow("overlayfs") << qint64(0x794c7630) << false << true;
        // Served by a program: times from a cache.
        QTest::newRow("FUSE") << qint64(0x65735546) << true << false;
        // Network file systems: times from a server, or a cache of them.
        QTest::newRow("NFS") << qint64(0x6969) << false << false;
        QTest::newRow("SMB2") << qint64(0xfe534d42) << false << false;
        QTest::newRow("CIFS") << qint64(0xff534d42) << false << false;
        QTest::newRow("9p") << qint64(0x01021997) << false << false;
        QTest::newRow("Ceph") << qint64(0x00c36400) << false << false;
        // The kernel's other file systems.
        QTest::newRow("ramfs") << qint64(0x858458f6) << false << false;
        QTest::newRow("msdos and vfat") << qint64(0x4d44) << false << false;
        QTest::newRow("exFAT") << qint64(0x2011bab0) << false << false;
        QTest::newRow("ntfs3") << qint64(0x7366746e) << false << false;
        QTest::newRow("the older ntfs") << qint64(0x5346544e) << false << false;
        QTest::newRow("F2FS") << qint64(0xf2f52010) << false << false;
        QTest::newRow("ZFS") << qint64(0x2fc12fc1) << false << false;
        QTest::newRow("bcachefs") << qint64(0xca451a4e) << false << false;
        QTest::newRow("UDF") << qint64(0x15013346) << false << false;
        QTest::newRow("NILFS") << qint64(0x3434) << false << false;
        QTest::newRow("ReiserFS") << qint64(0x52654973) << false << false;
        QTest::newRow("JFS") << qint64(0x3153464a) << false << false;
        QTest::newRow("HFS") << qint64(0x4244) << false << false;
        QTest::newRow("HFS+") << qint64(0x482b) << false << false;
        QTest::newRow("ISO 9660") << qint64(0x9660) << false << false;
        QTest::newRow("SquashFS") << qint64(0x73717368) << false << false;
        QTest::newRow("EROFS") << qint64(0xe0f5e1e2) << false << false;
        // A file system not known here.
        QTest::newRow("an unknown number") << qint64(0x12345678) << false << false;
        QTest::newRow("none") << qint64(0) << false << false;
    }
    void aTypeNumberTellsTheKind()
    {
        QFETCH(qint64, type);
        QFETCH(bool, fuse);
        QFETCH(bool, stampsTell);
        const FileSystemKind kind = FileSystemKind::ofType(long(type));
        QCOMPARE(kind.servedThroughFuse, fuse);
        QCOMPARE(kind.keepsTimesItself, stampsTell);
        QVERIFY(!kind.ordersChangesFinely || stampsTell);
    }

    // A change made right after the program's write, one that puts the
    // modification time back, leaves another stamp only on a kernel that
    // gives later changes later times within a step of its clock: Linux 6.13
    // and later.
    void aKernelOrdersChangesFinelyFrom6_13_data()
    {
        QTest::addColumn<QByteArray>("release");
        QTest::addColumn<bool>("finely");
        QTest::newRow("Debian 12's") << QByteArray("6.1.0-28-amd64") << false;
        QTest::newRow("the last before") << QByteArray("6.12.9") << false;
        QTest::newRow("the first") << QByteArray("6.13.0") << true;
        QTest::newRow("a candidate of the first") << QByteArray("6.13-rc1") << true;
        QTest::newRow("a later one") << QByteArray("6.18.44-fc-v2771") << true;
        QTest::newRow("a later major number") << QByteArray("7.0.1") << true;
        QTest::newRow("an older major number") << QByteArray("5.19.17") << false;
        QTest::newRow("no release") << QByteArray("") << false;
        QTest::newRow("not a release") << QByteArray("linux") << false;
    }
    void aKernelOrdersChangesFinelyFrom6_13()
    {
        QFETCH(QByteArray, release);
        QFETCH(bool, finely);
        QCOMPARE(FileSystemKind::ordersChangesFinelyFrom(release), finely);
    }

    // A file system the kernel keeps the times of is judged under the
    // kernel's release: only from 6.13 on are its changes ordered finely.
    void aKindIsJudgedUnderTheKernelsRelease_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QByteArray>("release");
        QTest::addColumn<bool>("finely");
        QTest::newRow("ext4 under Debian 12's kernel")
            << qint64(EXT4_SUPER_MAGIC) << QByteArray("6.1.0-28-amd64") << false;
        QTest::newRow("ext4 under 6.13") << qint64(EXT4_SUPER_MAGIC) << QByteArray("6.13.0") << true;
        QTest::newRow("tmpfs under 6.18") << qint64(TMPFS_MAGIC) << QByteArray("6.18.44-fc-v2771") << true;
        QTest::newRow("FUSE under 6.18")
            << qint64(FUSE_SUPER_MAGIC) << QByteArray("6.18.44-fc-v2771") << false;
        QTest::newRow("ext4 under no release known") << qint64(EXT4_SUPER_MAGIC) << QByteArray() << false;
    }
    void aKindIsJudgedUnderTheKernelsRelease()
    {
        QFETCH(qint64, type);
        QFETCH(QByteArray, release);
        QFETCH(bool, finely);
        QCOMPARE(FileSystemKind::ofType(long(type), release).ordersChangesFinely, finely);
    }

    // The running kernel's release is read from the system: the kind of a
    // disk is what that release makes it, and where the system does not
    // tell its release (uname refused), no kernel is taken to order changes
    // finely.
    void theRunningKernelIsAskedForItsRelease()
    {
        struct utsname names { };
        QCOMPARE(::uname(&names), 0);
        QCOMPARE(FileSystemKind::runningKernelRelease(), QByteArray(names.release));
        QCOMPARE(FileSystemKind::ofType(EXT4_SUPER_MAGIC).ordersChangesFinely,
                 FileSystemKind::ordersChangesFinelyFrom(names.release));
        const pid_t child = ::fork();
        if (child == 0) {
            if (!qptest::refuseCalls({{SYS_uname, EPERM}}))
                ::_exit(77);
            ::_exit(FileSystemKind::ofType(EXT4_SUPER_MAGIC).ordersChangesFinely ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            QSKIP("the system takes no filter of a process's system calls");
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QP_TEST_MAIN(TestFileSystemKind)
#include "tst_filesystemkind.moc"
