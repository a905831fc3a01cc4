// The way to a file and the disks mounted on it: a folder at the place and of
// the owner of the folder a file was in is that folder (a disk mounted again
// there, as another device, is the same disk), but not where the place was
// the root of a mounted disk and is none now (the bare folder the disk was
// mounted on, which shows once the disk is unmounted) or is the root of a
// disk mounted there since. A note on a memory stick mounted at a folder that
// stays when the stick goes is not written under that folder once the stick
// is pulled, at the stick's root or in a folder of the stick that has a
// namesake there, whether its path names it or leads to it through a link,
// and is written onto the stick once it is mounted again.

#include "FileReads.h"
#include "Mounts.h"
#include "TestDisks.h"
#include "TestEnvironment.h"
#include "platform/ReportedWrite.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace platform;
using qptest::contentsOf;
using qptest::writtenRecord;

namespace {

/// Everything under `folder` (hidden files too), by path within it, sorted.
QStringList treeOf(const QString& folder)
{
    QStringList tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        tree << it.next().mid(folder.size() + 1);
    tree.sort();
    return tree;
}

/// The device of what `path` leads to.
quint64 deviceOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot look at %s", qPrintable(path));
    return quint64(info.st_dev);
}

/// A file system mounted from the block device `device` at `at`.
class DeviceMount : public qptest::Mount {
public:
    DeviceMount(const QString& device, const QString& type, const QString& at) : qptest::Mount(at)
    {
        QString problem = qptest::OwnMountNamespace();
        if (problem.isEmpty() &&
            ::mount(QFile::encodeName(device).constData(), QFile::encodeName(at).constData(),
                    type.toLatin1().constData(), 0, nullptr) != 0)
            problem = qptest::SystemError("the disk could not be mounted again");
        setProblem(problem);
    }
};

/// A FAT image that is there already, mounted through fusefat at `at`.
class FatImageMount : public qptest::FuseMount {
public:
    FatImageMount(const QString& image, const QString& at) : qptest::FuseMount(at)
    {
        mount(QStringLiteral("fusefat"),
              {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"), image, at});
    }
};

/// A memory stick of the file system `type` ("ext4", through a loop device;
/// "FAT", through fusefat), made as an image in `scratch` and mounted at `at`,
/// a folder that stays when the stick is unmounted (pulled) and is there to
/// mount it again (put back). Where it cannot be mounted (no root, no loop
/// device or FUSE, a tool missing), problem() says why.
class Stick {
public:
    Stick(const QString& type, const QString& scratch, const QString& at)
        : m_type(type), m_image(scratch + QStringLiteral("/stick.img")), m_at(at)
    {
        if (type == "FAT")
            m_mount = std::make_unique<qptest::FatDisk>(m_image, at);
        else
            m_mount = std::make_unique<qptest::LoopImageDisk>(type, m_image, at);
        // A stick put back in gets another device than it had. The loop
        // device it is mounted from again is set up while the first still
        // holds the image, so that it is another one.
        if (m_mount->mounted() && type != "FAT")
            m_problem = setUpLoopDevice();
    }
    ~Stick()
    {
        m_mount.reset();
        if (!m_nextDevice.isEmpty())
            releaseLoopDevice();
    }
    Stick(const Stick&) = delete;
    Stick& operator=(const Stick&) = delete;

    /// Why the stick is not mounted: empty when it is.
    QString problem() const { return m_problem.isEmpty() ? m_mount->problem() : m_problem; }
    /// Unmounts it: its mount point shows the folder it was mounted on.
    void pull() { m_mount.reset(); }
    /// Mounts it again at its mount point; false where it cannot be.
    bool putBack()
    {
        if (m_type == "FAT") {
            m_mount = std::make_unique<FatImageMount>(m_image, m_at);
        } else {
            m_mount = std::make_unique<DeviceMount>(m_nextDevice, m_type, m_at);
            // The device goes with the mount now.
            releaseLoopDevice();
        }
        if (!m_mount->mounted())
            qWarning("%s", qPrintable(m_mount->problem()));
        return m_mount->mounted();
    }

private:
    QString setUpLoopDevice()
    {
        QProcess losetup;
        losetup.start(qptest::SystemProgram(QStringLiteral("losetup")),
                      {QStringLiteral("-f"), QStringLiteral("--show"), m_image});
        if (!losetup.waitForFinished(60000) || losetup.exitCode() != 0)
            return QStringLiteral("no second loop device: %1").arg(QString::fromLocal8Bit(losetup.readAll()));
        m_nextDevice = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
        return QString();
    }
    /// Lets the loop device go: at once where nothing holds it, else with
    /// the mount that holds it.
    void releaseLoopDevice()
    {
        qptest::RunProgram(qptest::SystemProgram(QStringLiteral("losetup")),
                           {QStringLiteral("-d"), m_nextDevice});
        m_nextDevice.clear();
    }

    QString m_type;
    QString m_image;
    QString m_at;
    std::unique_ptr<qptest::Mount> m_mount;
    QString m_nextDevice;  ///< ext4: the loop device it is put back from
    QString m_problem;
};

}  // namespace

class TestFileWay : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString at(const QString& path) const { return m_dir.path() + u'/' + path; }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path()));
    }

    // A folder found at the place of the folder a file was in, with its
    // owner, is that folder, but for the disks mounted there: the root of a
    // disk then and none now (the folder the disk was mounted on) or the
    // other way round (a disk mounted there since) is another folder, and the
    // way through it to the file says so. A disk mounted again is the root
    // of a disk then and now, and the very same folder is the same whatever
    // is mounted.
    void aFolderOfAnotherDiskAtItsPlaceIsAnother_data()
    {
        QTest::addColumn<bool>("rootThen");    // the folder was the root of a mounted disk
        QTest::addColumn<bool>("rootNow");     // the folder at its place is one now
        QTest::addColumn<bool>("sameFolder");  // the very folder (device and inode)
        QTest::addColumn<bool>("same");        // taken for the folder it was
        QTest::addColumn<QString>("change");   // what the way through it shows; empty for nothing
        QTest::newRow("a plain folder then and now") << false << false << false << true << "";
        QTest::newRow("a disk mounted again, as another device") << true << true << false << true << "";
        QTest::newRow("the disk unmounted: the folder it was mounted on")
            << true << false << false << false << "unmounted";
        QTest::newRow("a disk mounted at its place since") << false << true << false << false << "mounted";
        QTest::newRow("the very folder, mounted at its own place since")
            << false << true << true << true << "mounted";
    }
    void aFolderOfAnotherDiskAtItsPlaceIsAnother()
    {
        QFETCH(bool, rootThen);
        QFETCH(bool, rootNow);
        QFETCH(bool, sameFolder);
        QFETCH(bool, same);
        QFETCH(QString, change);
        FolderOnTheWay top;
        top.path = top.leadsTo = QStringLiteral("/mnt");
        top.state = FolderOnTheWay::State::Seen;
        top.device = 2049;
        top.inode = 12;
        FolderOnTheWay then = top;
        then.path = then.leadsTo = QStringLiteral("/mnt/usb");
        then.inode = rootThen ? 2 : 13;
        then.device = rootThen ? 1793 : top.device;
        then.mountRoot = rootThen;
        FolderOnTheWay now = then;
        if (!sameFolder) {
            now.device = rootNow ? 1794 : top.device;
            now.inode = rootNow ? 2 : 14;
        }
        now.mountRoot = rootNow;
        QCOMPARE(now.sameFolderAs(then), same);

        const FolderItem file(QStringLiteral("/mnt/usb/a.qpxml"));
        const FileWay earlier(file, {top, then}, {}, then, {});
        const FileWay later(file, {top, now}, {}, now, {});
        const std::optional<WayChange> found = later.changedSince(earlier);
        QCOMPARE(found.has_value(), !change.isEmpty());
        if (found) {
            QCOMPARE(found->kind,
                     change == "unmounted" ? WayChange::Kind::Unmounted : WayChange::Kind::Mounted);
            QCOMPARE(found->then.path, then.path);
            QVERIFY(found->mountChanged());
        }
    }

    // A note on a stick mounted at a folder that stays (a mount point of the
    // system's table of disks, or one the user made), with its record taken
    // as it was saved. Once the stick is pulled, the folder at the note's
    // place is on the disk the mount point is on, of the same owner: a save
    // is refused, saying that the disk is no longer mounted there, and
    // nothing is written under the mount point. The stick mounted again, as
    // another device, is the note's disk: the save writes onto it. So too
    // where the stick is pulled as a save ends, before its record is taken:
    // the record is the way that save was judged on. A first save pulled so,
    // or a read, leaves a record that refuses the next save.
    void aNoteOnAPulledStickIsNotWrittenUnderItsMountPoint_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("note");  // where the note is, and what stands under the mount point
        QTest::addColumn<QString>("pulled");
        for (const QString& disk : QStringList {"ext4", "FAT"}) {
            QTest::newRow(qPrintable(disk + ": at the stick's root")) << disk << "root"
                                                                      << "after a save";
            QTest::newRow(qPrintable(disk +
                                     ": in a folder of the stick, a folder of its name under the "
                                     "mount point"))
                << disk << "folder"
                << "after a save";
            QTest::newRow(qPrintable(disk + ": reached through a link to a file at the stick's root"))
                << disk << "link"
                << "after a save";
            QTest::newRow(qPrintable(disk +
                                     ": reached through a link to a folder of the stick, a folder of its "
                                     "name under the mount point"))
                << disk << "folder link"
                << "after a save";
            QTest::newRow(qPrintable(disk +
                                     ": reached through a link to a file in a folder of the stick, a "
                                     "folder of its name under the mount point"))
                << disk << "link into folder"
                << "after a save";
            for (const QString& note : QStringList {"folder", "folder link"}) {
                for (const QString& pulled :
                     QStringList {"as a save ends", "as the first save ends", "as it is opened"})
                    QTest::newRow(qPrintable(QStringLiteral("%1: %2, pulled %3").arg(disk, note, pulled)))
                        << disk << note << pulled;
            }
        }
    }
    void aNoteOnAPulledStickIsNotWrittenUnderItsMountPoint()
    {
        QFETCH(QString, disk);
        QFETCH(QString, note);
        QFETCH(QString, pulled);
        const QString mountPoint = at("usb");
        Stick stick(disk, m_dir.path(), mountPoint);
        if (!stick.problem().isEmpty())
            QSKIP(qPrintable(stick.problem()));
        const bool inFolder = note == "folder" || note == "folder link" || note == "link into folder";
        const QString onStick = inFolder ? QStringLiteral("notes/a.qpxml") : QStringLiteral("a.qpxml");
        const FolderItem stickFile(mountPoint + u'/' + onStick);
        QVERIFY(stickFile.parent().exists() || stickFile.parent().createFolder());
        FolderItem file = stickFile;
        if (note == "link" || note == "link into folder") {
            file = FolderItem(at("a.qpxml"));
            QVERIFY(QFile::link(stickFile.absolutePath(), file.absolutePath()));
        } else if (note == "folder link") {
            QVERIFY(QFile::link(stickFile.parent().absolutePath(), at("Notes")));
            file = FolderItem(at("Notes/a.qpxml"));
        }
        const auto pull = [&] {
            stick.pull();
            if (inFolder)
                QVERIFY(QDir().mkpath(mountPoint + QStringLiteral("/notes")));
        };
        FileWay record;
        if (pulled == "after a save") {
            record = writtenRecord(file, "saved on the stick");
            pull();
        } else if (pulled == "as it is opened") {
            (void)writtenRecord(file, "saved on the stick");
            const FileContent read = file.read(1024);
            QVERIFY(!read.problem);
            pull();
            record = FileWay::afterRead(file, read);
        } else {
            std::optional<FileWay> first;
            if (pulled == "as a save ends")
                first = writtenRecord(file, "saved on the stick");
            AtomicFileWriter saving(file, first);
            QVERIFY(!saving.write("saved again"));
            pull();
            record = saving.written();
        }
        QVERIFY(!stickFile.exists());
        const QStringList bare = treeOf(mountPoint);

        AtomicFileWriter writer(file, record);
        QVERIFY(writer.refusal());
        QVERIFY(writer.write("the note's changes"));
        QCOMPARE(treeOf(mountPoint), bare);
        if (pulled == "as the first save ends" || pulled == "as it is opened")
            return;
        QCOMPARE(writer.refusal()->kind, WriteRefusal::Kind::FolderChanged);
        QVERIFY(writer.refusal()->change);
        QCOMPARE(writer.refusal()->change->kind, WayChange::Kind::Unmounted);
        QCOMPARE(writer.refusal()->change->then.path, mountPoint);
        const QString said = RefusalReason(*writer.refusal(), record);
        QVERIFY2(said.contains(QStringLiteral("The disk that held this note is no longer mounted at \"%1\"")
                                   .arg(mountPoint)),
                 qPrintable(said));

        // Put back. A folder left under the mount point is taken away first:
        // FUSE mounts only on an empty folder.
        if (inFolder)
            QVERIFY(QDir(mountPoint + QStringLiteral("/notes")).removeRecursively());
        QVERIFY(stick.putBack());
        if (disk != "FAT")
            QVERIFY(deviceOf(mountPoint) != record.landingFolder().device);
        const std::optional<WriteRefusal> refused =
            AtomicFileWriter(file, record).write("the note's changes");
        QVERIFY2(!refused, qPrintable(refused ? refused->reason : QString()));
        QCOMPARE(contentsOf(stickFile), QByteArray("the note's changes"));
        stick.pull();
        QCOMPARE(treeOf(mountPoint), QStringList());
    }

    // A note in a folder on which a disk has been mounted since it was saved
    // (at the note's own folder, or at one above it, with a folder of the
    // note's folder's name) is not written onto that disk; once the disk is
    // unmounted again, it is written into its own folder.
    void aNoteUnderADiskMountedSinceIsNotWrittenOntoIt_data()
    {
        QTest::addColumn<QString>("mountAt");  // where the disk is mounted, in the way to docs/notes/a.qpxml
        QTest::newRow("at the note's own folder") << "docs/notes";
        QTest::newRow("at a folder above it") << "docs";
    }
    void aNoteUnderADiskMountedSinceIsNotWrittenOntoIt()
    {
        QFETCH(QString, mountAt);
        const FolderItem file(at("docs/notes/a.qpxml"));
        QVERIFY(file.parent().createFolder());
        const FileWay record = writtenRecord(file, "saved");

        auto disk = std::make_unique<qptest::MemoryDisk>(QStringLiteral("tmpfs"), at(mountAt));
        if (!disk->mounted())
            QSKIP(qPrintable(disk->problem()));
        QVERIFY(QDir().mkpath(at("docs/notes")));
        AtomicFileWriter writer(file, record);
        QVERIFY(writer.refusal());
        QCOMPARE(writer.refusal()->kind, WriteRefusal::Kind::FolderChanged);
        QVERIFY(writer.refusal()->change);
        QCOMPARE(writer.refusal()->change->kind, WayChange::Kind::Mounted);
        QCOMPARE(writer.refusal()->change->then.path, at(mountAt));
        const QString said = RefusalReason(*writer.refusal(), record);
        QVERIFY2(said.contains(QStringLiteral("A disk has been mounted at \"%1\"").arg(at(mountAt))),
                 qPrintable(said));
        QVERIFY(writer.write("the note's changes"));
        QVERIFY(!file.exists());

        disk.reset();
        QCOMPARE(contentsOf(file), QByteArray("saved"));
        QVERIFY(!AtomicFileWriter(file, record).write("the note's changes"));
        QCOMPARE(contentsOf(file), QByteArray("the note's changes"));
    }
};

QP_TEST_MAIN(TestFileWay)
#include "tst_fileway.moc"
