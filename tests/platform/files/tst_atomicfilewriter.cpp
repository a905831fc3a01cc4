// The atomic writer: written relative to the folder it opened and judged,
// never redirected by a folder swapped meanwhile; a folder is the one a file
// came from by identity or by place; another program's change is found from
// the file's stamp and, where that changed alone or proves nothing, its
// contents, looked at a last time right before the written contents take the
// file's place, and read once; the record of a write is the version it made;
// another user's link in a shared folder is not followed; and a failure says
// who refuses. Its parts have tests of their own: the temporary file
// (tst_temporaryfile), what a save keeps of the old file (tst_filekeeping)
// and the turns of writes of one file at once (tst_writeturns).

#include "FileAttributes.h"
#include "FileReads.h"
#include "Mounts.h"
#include "TestDisks.h"
#include "TestEnvironment.h"
#include "TestUsers.h"
#include "WriterTests.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using enum qptest::AccessListKind;
using qptest::accessList;
using qptest::AsOrdinaryUser;
using qptest::contentsOf;
using qptest::Disk;
using qptest::giveTo;
using qptest::kNoId;
using qptest::namesIn;
using qptest::setAttribute;
using qptest::setMode;
using qptest::statusOf;
using qptest::writtenRecord;

namespace {

using Kind = WriteRefusal::Kind;

/// Renames `from` over `to`, as a program that saves by renaming does.
bool renameOver(const FolderItem& from, const FolderItem& to)
{
    return ::rename(QFile::encodeName(from.absolutePath()).constData(),
                    QFile::encodeName(to.absolutePath()).constData()) == 0;
}

/// Rewrites the file in place (the same file, cut short and written again),
/// as a program that saves that way does.
bool rewriteInPlace(const FolderItem& file, const QByteArray& text)
{
    const int fd = ::open(QFile::encodeName(file.absolutePath()).constData(), O_WRONLY | O_TRUNC);
    return fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::close(fd) == 0;
}

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

/// What the file system's clock shows in `folder` now: the time a file
/// written there gets (its status's time), and whether it gives the contents
/// that very time too, finer than a second (a clock for both times).
struct FileClock {
    qint64 statusNs = 0;
    bool oneForBoth = false;
};
std::optional<FileClock> fileClockIn(const FolderItem& folder)
{
    const QByteArray probe = QFile::encodeName(folder.absolutePath() + QStringLiteral("/.clock"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct stat info { };
    const bool seen = fd >= 0 && ::write(fd, "t", 1) == 1 && ::fstat(fd, &info) == 0;
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.constData());
    if (!seen)
        return std::nullopt;
    return FileClock {nanoseconds(info.st_ctim),
                      nanoseconds(info.st_mtim) == nanoseconds(info.st_ctim) && info.st_mtim.tv_nsec != 0};
}

/// Waits until the clock the file system gives files in `folder` their times
/// from has moved on from where it stands now, so that whatever changed
/// there before has an earlier time than anything that changes after. False
/// when it did not move within seconds.
bool waitForTheFileClock(const FolderItem& folder)
{
    const std::optional<FileClock> start = fileClockIn(folder);
    const QDeadlineTimer deadline(10000);
    while (start && !deadline.hasExpired()) {
        const std::optional<FileClock> now = fileClockIn(folder);
        if (now && now->statusNs > start->statusNs)
            return true;
        QThread::msleep(1);
    }
    return false;
}

}  // namespace

class TestAtomicFileWriter : public qptest::WriterTest {
    Q_OBJECT

private slots:
    // Whether a folder is the one a file came from, over what the record
    // holds and what is found: the same folder by identity (device and
    // inode) or by place (canonical path) is the same folder; only another
    // place and another folder, or nothing, is not, and at the same place
    // only a folder of the old folder's owner or of the file's owner is.
    void aFolderIsTheSameByIdentityOrPlace_data()
    {
        QTest::addColumn<QString>("now");  // how the folder found differs from the one recorded
        QTest::addColumn<bool>("same");
        QTest::newRow("unchanged") << "" << true;
        QTest::newRow("another device, same place (a disk mounted again)") << "device" << true;
        QTest::newRow("another inode, same place (made again under its name)") << "inode" << true;
        QTest::newRow("same folder at another place (moved, a link left)") << "place" << true;
        QTest::newRow("another place and another folder") << "device place" << false;
        QTest::newRow("another folder of another owner at the same place") << "inode owner" << false;
        QTest::newRow("the same folder, given to another owner") << "owner" << true;
        QTest::newRow("another folder of the file's owner at the same place (a shared folder made again)")
            << "inode fileowner" << true;
        QTest::newRow("another folder of the file's owner at another place")
            << "device place fileowner" << false;
        QTest::newRow("gone") << "missing" << false;
        QTest::newRow("not looked at") << "unseen" << false;
    }
    void aFolderIsTheSameByIdentityOrPlace()
    {
        QFETCH(QString, now);
        QFETCH(bool, same);
        FolderOnTheWay then;
        then.path = QStringLiteral("/home/me/notes");
        then.state = FolderOnTheWay::State::Seen;
        then.leadsTo = then.path;
        then.device = 2049;
        then.inode = 131;
        then.owner = 1000;
        FolderOnTheWay found = then;
        if (now.contains("device"))
            found.device = 2050;
        if (now.contains("inode"))
            found.inode = 132;
        if (now.contains("place"))
            found.leadsTo = QStringLiteral("/home/me/elsewhere");
        constexpr quint32 kFileOwner = 1001;
        if (now.split(u' ').contains("owner"))
            found.owner = then.owner + 2;
        if (now.contains("fileowner"))
            found.owner = kFileOwner;
        if (now == "missing")
            found.state = FolderOnTheWay::State::Missing;
        if (now == "unseen")
            found.state = FolderOnTheWay::State::Unseen;
        QCOMPARE(found.sameFolderAs(then, kFileOwner), same);
    }

    // A write judged against the record of the file as last written: what
    // happens to the folder on the way in between, and whether the write goes
    // ahead (into the folder the file came from) or is refused (with the
    // folder that changed named for the message). A file reached through its
    // own symbolic link is judged by the folder the link leads into, as a
    // folder is judged; a shared folder of another user made again by the
    // file's owner is the file's folder.
    void aWriteGoesOnlyIntoTheFolderTheFileCameFrom_data()
    {
        QTest::addColumn<bool>("throughLink");  // the file is written through a link in another folder
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("refused");    // -1: written
        QTest::addColumn<QString>("named");  // the folder the refusal names
        QTest::newRow("unchanged") << false << "" << -1 << "";
        QTest::newRow("moved, a link to it left in its place") << false << "moved-linked" << -1 << "";
        QTest::newRow("made again, the file moved back into it") << false << "remade-moved-back" << -1 << "";
        QTest::newRow("made again, empty") << false << "remade-empty" << -1 << "";
        QTest::newRow("swapped for a link to another folder")
            << false << "linked-elsewhere" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("a folder higher up swapped for a link")
            << false << "higher-linked" << int(Kind::FolderChanged) << "home";
        QTest::newRow("moved away") << false << "gone" << int(Kind::FolderGone) << "notes";
        QTest::newRow("made again by another user")
            << false << "remade-by-another" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("a shared folder of another user, made again by the file's owner")
            << false << "shared remade" << -1 << "";
        QTest::newRow("a shared folder of another user, made again by a third user")
            << false << "shared remade-by-another" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("the file replaced by a link")
            << false << "file-linked" << int(Kind::FileBecameLink) << "";
        QTest::newRow("through a link, unchanged") << true << "" << -1 << "";
        QTest::newRow("through a link, its target's folder moved, a link to it left in its place")
            << true << "moved-linked" << -1 << "";
        QTest::newRow("through a link, its target's folder made again, the file moved back into it")
            << true << "remade-moved-back" << -1 << "";
        QTest::newRow("through a link, its target's folder swapped for a link to another folder")
            << true << "linked-elsewhere" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("through a link, its target's folder moved away")
            << true << "gone" << int(Kind::FolderGone) << "notes";
        QTest::newRow("through a link, pointed at the same name in another folder")
            << true << "repointed" << int(Kind::FileBecameLink) << "";
    }
    void aWriteGoesOnlyIntoTheFolderTheFileCameFrom()
    {
        QFETCH(bool, throughLink);
        QFETCH(QString, change);
        QFETCH(int, refused);
        QFETCH(QString, named);
        const FolderItem notes = at("home/notes");
        const FolderItem target = notes.child("f.qpxml");
        const FolderItem other = at("other/f.qpxml");
        const FolderItem link = at("link.qpxml");
        const FolderItem file = throughLink ? link : target;
        QVERIFY(notes.createFolder() && at("other").createFolder());
        QVERIFY(!other.writeAllAtomically("another folder's file"));
        const auto linkTo = [](const FolderItem& to, const FolderItem& from) {
            return QFile::link(to.absolutePath(), from.absolutePath());
        };
        if (throughLink)
            QVERIFY(linkTo(target, link));
        const bool shared = change.startsWith("shared ");
        if (shared) {
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a folder to another user");
            QVERIFY(giveTo(notes, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody) && setMode(notes, 0777));
            change = change.mid(7);
        }
        const FileWay record = writtenRecord(file, "mine");
        const FolderItem aside = at("home/notes-aside");

        if (change == "moved-linked")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && linkTo(aside, notes));
        if (change == "remade-moved-back")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && notes.createFolder() &&
                    QFile::rename(aside.child("f.qpxml").absolutePath(), target.absolutePath()));
        if (change == "remade-empty")
            QVERIFY(notes.remove() && notes.createFolder());
        if (change == "remade")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && notes.createFolder());
        if (change == "linked-elsewhere")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && linkTo(at("other"), notes));
        if (change == "higher-linked") {
            QVERIFY(at("elsewhere/notes").createFolder() &&
                    QFile::rename(at("home").absolutePath(), at("home-aside").absolutePath()));
            QVERIFY(linkTo(at("elsewhere"), at("home")));
        }
        if (change == "gone")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()));
        if (change == "remade-by-another") {
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a folder to another user");
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && notes.createFolder());
            // Neither the old folder's owner nor the file's.
            const uid_t another = shared ? 4242 : AsOrdinaryUser::kNobody;
            QVERIFY(giveTo(notes, another, another));
        }
        if (change == "file-linked")
            QVERIFY(QFile::remove(target.absolutePath()) && linkTo(other, target));
        if (change == "repointed")
            QVERIFY(QFile::remove(link.absolutePath()) && linkTo(other, link));

        AtomicFileWriter writer(file, record);
        const std::optional<WriteRefusal> refusal = writer.write("new");
        QCOMPARE(contentsOf(other), QByteArray("another folder's file"));
        if (refused < 0) {
            QVERIFY2(!refusal, qPrintable(refusal ? refusal->reason : QString()));
            QCOMPARE(contentsOf(file), QByteArray("new"));
            QCOMPARE(contentsOf(target), QByteArray("new"));
            if (change == "moved-linked")
                QCOMPARE(contentsOf(aside.child("f.qpxml")), QByteArray("new"));
            QCOMPARE(link.isSymLink(), throughLink);
            // The next write compares with this one, with no refusal.
            QVERIFY(!AtomicFileWriter(file, writer.written()).write("newer"));
            QCOMPARE(contentsOf(file), QByteArray("newer"));
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(int(refusal->kind), refused);
        if (change == "remade-by-another")
            QCOMPARE(refusal->change->kind, WayChange::Kind::OtherOwner);
        if (change == "linked-elsewhere")
            QCOMPARE(refusal->change->kind, WayChange::Kind::BecameLink);
        if (change == "repointed")
            QCOMPARE(refusal->linkTarget, other.absolutePath());
        if (!named.isEmpty()) {
            QVERIFY(refusal->change);
            QCOMPARE(refusal->change->then.path,
                     at("home/notes").absolutePath().section(u'/', 0, named == "home" ? -2 : -1));
        }
        if (aside.exists())
            QCOMPARE(contentsOf(aside.child("f.qpxml")), QByteArray("mine"));
        QCOMPARE(namesIn(at("other")), QStringList {"f.qpxml"});
    }

    // Another program's change since the record is found, and what only looks
    // like one (the same contents under another stamp) is not. A stamp taken
    // right after the file changed proves nothing: a file system whose clock
    // moves in steps can leave a change made within the same step with the
    // very stamp of the record.
    void anotherProgramsChangeIsFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a new file renamed over it") << "renamed-over" << true;
        QTest::newRow("rewritten in place, same size") << "in-place" << true;
        QTest::newRow("rewritten in place, longer") << "in-place-longer" << true;
        QTest::newRow("rewritten in place, the same size and stamp (within one step of the clock)")
            << "in-place-same-stamp" << true;
        QTest::newRow("the same contents renamed over it") << "same-renamed-over" << false;
        QTest::newRow("touched") << "touched" << false;
        QTest::newRow("its disk mounted again (other device and inode)") << "remounted" << false;
        QTest::newRow("removed (written anew)") << "removed" << false;
    }
    void anotherProgramsChangeIsFound()
    {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        const FolderItem file = at("f.qpxml");
        FileWay record = writtenRecord(file, "mine");
        const QByteArray path = QFile::encodeName(file.absolutePath());
        if (change == "renamed-over")
            QVERIFY(!at("tmp").writeAllAtomically("your") && renameOver(at("tmp"), file));
        if (change == "same-renamed-over")
            QVERIFY(!at("tmp").writeAllAtomically("mine") && renameOver(at("tmp"), file));
        if (change == "in-place" || change == "in-place-same-stamp")
            QVERIFY(rewriteInPlace(file, "your"));
        if (change == "in-place-longer")
            QVERIFY(rewriteInPlace(file, "yours"));
        if (change == "in-place-same-stamp") {
            // The record as a clock too coarse to tell the two writes apart
            // leaves it: the stamp of the change, taken as soon after it.
            const FileVersion now = FileVersion::of(statusOf(file));
            FileVersion version = *record.version();
            version.device = now.device;
            version.inode = now.inode;
            version.size = now.size;
            version.modifiedNs = now.modifiedNs;
            version.changedNs = now.changedNs;
            QVERIFY(version.racy());
            record.setVersion(version);
        }
        if (change == "touched") {
            const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        if (change == "remounted") {
            FileVersion version = *record.version();
            version.device += 1;
            version.inode += 1;
            record.setVersion(version);
        }
        if (change == "removed")
            QVERIFY(file.remove());
        const QByteArray before = file.exists() ? contentsOf(file) : QByteArray();

        AtomicFileWriter writer(file, record);
        const std::optional<WriteRefusal> refusal = writer.write("new");
        QCOMPARE(refusal.has_value(), changed);
        if (changed) {
            QCOMPARE(refusal->kind, Kind::FileChanged);
            QVERIFY(refusal->found);
            QCOMPARE(contentsOf(file), before);
            // Agreed to replace what is there now, the write goes ahead.
            record.setVersion(refusal->found);
            QVERIFY(!AtomicFileWriter(file, record).write("new"));
        }
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // The record of a write is the version the write made, looked at as it
    // stands in the file's place right after the rename: another program
    // that changes the file right after (in place: the very file written)
    // makes another version, which the next write finds.
    void theRecordIsTheVersionTheWriteMade_data()
    {
        QTest::addColumn<QString>("after");  // what another program does right after the write
        QTest::newRow("nothing") << "";
        QTest::newRow("rewrites it in place, the same size") << "your";
        QTest::newRow("rewrites it in place, longer") << "yours";
        // The status's time is then later than the contents': a stamp that
        // would tell by itself, were it taken for the write's own.
        QTest::newRow("rewrites it in place and sets its time back") << "your, set back";
    }
    void theRecordIsTheVersionTheWriteMade()
    {
        QFETCH(QString, after);
        const bool setBack = after.endsWith(QLatin1String(", set back"));
        if (setBack)
            after.chop(int(qstrlen(", set back")));
        const FolderItem file = at("f.qpxml");
        AtomicFileWriter writer(file, writtenRecord(file, "old"));
        // Another program, in the moment between the rename and the
        // writer's look at the file in its place.
        const auto theirs = [&] {
            if (after.isEmpty())
                return;
            QVERIFY(rewriteInPlace(file, after.toUtf8()));
            if (setBack) {
                const QByteArray path = QFile::encodeName(file.absolutePath());
                const timespec times[2] {{0, UTIME_OMIT}, {statusOf(file).st_mtim.tv_sec - 60, 0}};
                QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            }
        };
        QVERIFY(!writer.write("mine", {}, theirs));
        const FileWay written = writer.written();
        QVERIFY(written.version());
        QCOMPARE(written.version()->size, qint64(4));
        QCOMPARE(written.version()->digest, FileVersion::digestOf("mine"));
        QCOMPARE(written.version()->owner, quint32(::geteuid()));
        QVERIFY(written.version()->racy());  // the stamp of a write just made proves nothing

        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, written).write("next");
        if (after.isEmpty()) {
            QVERIFY(!refusal);
            QCOMPARE(contentsOf(file), QByteArray("next"));
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(refusal->kind, Kind::FileChanged);
        QCOMPARE(contentsOf(file), after.toUtf8());
    }

    // A write reads the file only where its stamp cannot tell whether the
    // file still holds what the record says. The record of a write is the
    // file as it stands in its place after the rename; once the file
    // system's clock has moved on between the writing of the contents and
    // that rename (as it does while a file of any size is synced), a change
    // of the contents made after it leaves a later modification time, and
    // the same stamp tells that nothing changed: the next write reads
    // nothing. A stamp that changed is settled by the contents, also where
    // the contents' time was set back (the status's time cannot be).
    void aWriteReadsTheFileOnlyWhereItsStampCannotTell_data()
    {
        QTest::addColumn<QString>("meanwhile");  // what another program does between the writes
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false << false;
        QTest::newRow("touched") << "touched" << true << false;
        QTest::newRow("rewritten in place, the same size") << "in-place" << true << true;
        QTest::newRow("rewritten in place, the same size, its time set back")
            << "in-place-time-set-back" << true << true;
    }
    void aWriteReadsTheFileOnlyWhereItsStampCannotTell()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, reads);
        QFETCH(bool, changed);
        const FolderItem folder(m_dir.path());
        const FolderItem file = at("f.qpxml");
        const std::optional<FileClock> clock = fileClockIn(folder);
        QVERIFY(clock);
        if (!clock->oneForBoth)
            QSKIP("The file system here does not give a file's contents and status their times from one "
                  "clock: its stamps never tell by themselves.");
        AtomicFileWriter writer(file);
        bool clockMoved = false;
        QVERIFY(!writer.write("mine", [&] { clockMoved = waitForTheFileClock(folder); }));
        QVERIFY(clockMoved);
        const FileWay record = writer.written();
        QVERIFY(record.version() && record.version()->tellsChanges());

        const QByteArray path = QFile::encodeName(file.absolutePath());
        const timespec written = statusOf(file).st_mtim;
        if (meanwhile == "touched") {
            const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        if (meanwhile == "in-place")
            QVERIFY(rewriteInPlace(file, "your"));
        if (meanwhile == "in-place-time-set-back") {
            QVERIFY(waitForTheFileClock(folder));
            QVERIFY(rewriteInPlace(file, "your"));
            const timespec times[2] = {{0, UTIME_OMIT}, written};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            QCOMPARE(nanoseconds(statusOf(file).st_mtim), nanoseconds(written));
        }
        const QByteArray before = contentsOf(file);

        qptest::FileReads fileReads(file);
        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
        QCOMPARE(fileReads.count() > 0, reads);
        QCOMPARE(refusal.has_value(), changed);
        QCOMPARE(contentsOf(file), changed ? before : QByteArray("next"));
    }

    // Whether a stamp tells by itself that the contents have not changed
    // since it was taken: where it was taken well after their last change,
    // or where the file's status changed after its contents on a file system
    // that gives both their times from one clock (the clock had moved on
    // from the contents' time). Not where both changed at one time, nor where
    // the contents' time is the later one (set ahead), nor where the two
    // times may come from clocks of different steps.
    void aStampTellsChangesWhere_data()
    {
        QTest::addColumn<qint64>("contentsAgoMs");  // the contents' last change, before the stamp
        QTest::addColumn<qint64>("statusAgoMs");    // the status's last change, before the stamp
        QTest::addColumn<bool>("oneClock");
        QTest::addColumn<bool>("tells");
        QTest::newRow("taken well after both changed") << qint64(10000) << qint64(10000) << false << true;
        QTest::newRow("taken right after both changed at once") << qint64(1) << qint64(1) << true << false;
        QTest::newRow("the status changed after the contents, one clock")
            << qint64(5) << qint64(1) << true << true;
        QTest::newRow("the status changed after the contents, clocks not known to be one")
            << qint64(5) << qint64(1) << false << false;
        QTest::newRow("the contents' time later than the status's")
            << qint64(1) << qint64(5) << true << false;
    }
    void aStampTellsChangesWhere()
    {
        QFETCH(qint64, contentsAgoMs);
        QFETCH(qint64, statusAgoMs);
        QFETCH(bool, oneClock);
        QFETCH(bool, tells);
        FileVersion version;
        version.takenNs = qint64(1700000000) * 1000000000;
        version.modifiedNs = version.takenNs - contentsAgoMs * 1000000;
        version.changedNs = version.takenNs - statusAgoMs * 1000000;
        version.oneClock = oneClock;
        QCOMPARE(version.tellsChanges(), tells);
    }

    // A FUSE disk's times come from a cache (sshfs keeps them 20 seconds):
    // another program's change made beneath it (on the server, in the folder
    // a view shows) right after a write leaves the stamp seen through it as
    // it was. There the contents tell, every time; a change made through the
    // view is found as well.
    void aChangeBeneathAFuseDiskIsFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("rewritten in place beneath, the same size, at once") << "beneath" << true;
        QTest::newRow("rewritten in place beneath, the same size, its time put back")
            << "beneath, time put back" << true;
        QTest::newRow("rewritten in place beneath, longer, its time put back")
            << "beneath longer, time put back" << true;
        QTest::newRow("rewritten in place beneath, 0.3 seconds later") << "beneath later" << true;
        QTest::newRow("rewritten in place through the view") << "through the view" << true;
    }
    void aChangeBeneathAFuseDiskIsFound()
    {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        const FolderItem beneath = at("beneath");
        QVERIFY(beneath.createFolder());
        const auto view = std::make_unique<qptest::BindfsView>(
            beneath.absolutePath(), at("view").absolutePath(),
            QStringList {QStringLiteral("attr_timeout=20"), QStringLiteral("entry_timeout=20")});
        if (!view->mounted())
            QSKIP(qPrintable(view->problem()));
        const FolderItem file = FolderItem(view->path()).child("f.qpxml");
        const FolderItem fileBeneath = beneath.child("f.qpxml");
        QVERIFY(!AtomicFileWriter(file).write("old"));
        const FileWay record = writtenRecord(file, "mine");
        if (change == "beneath later")
            QThread::msleep(300);  // what the other program does, a moment after the save
        if (change.startsWith("beneath"))
            QVERIFY(rewriteInPlace(fileBeneath, change.startsWith("beneath longer") ? "yours" : "your"));
        if (change.endsWith("time put back")) {
            const timespec times[2] = {{0, UTIME_OMIT}, statusOf(file).st_mtim};
            QCOMPARE(
                ::utimensat(AT_FDCWD, QFile::encodeName(fileBeneath.absolutePath()).constData(), times, 0),
                0);
        }
        if (change == "through the view")
            QVERIFY(rewriteInPlace(file, "your"));
        const QByteArray before = contentsOf(fileBeneath);

        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
        QCOMPARE(refusal.has_value(), changed);
        if (changed) {
            QCOMPARE(refusal->kind, Kind::FileChanged);
            QCOMPARE(contentsOf(fileBeneath), before);
        } else {
            QCOMPARE(contentsOf(fileBeneath), QByteArray("next"));
        }
    }

    // On a disk that keeps whole seconds (ext4 with small inodes, HFS+), a
    // write leaves the very same time on the contents and the status, yet
    // the two times do not tell the order of what happens within one second:
    // a file renamed into place in a later second than its contents were
    // written has the later status time, and another program that rewrites
    // the file within that second and puts its time back leaves the very
    // stamp the write left. A stamp there never tells by itself; the
    // contents do.
    void aStampOfWholeSecondsNeverTellsByItself()
    {
        const auto disk = std::make_unique<qptest::WholeSecondDisk>(at("seconds.img").absolutePath(),
                                                                    at("seconds").absolutePath());
        if (!disk->mounted())
            QSKIP(qPrintable(disk->problem()));
        const FolderItem folder(disk->path());
        const FolderItem file = folder.child("f.qpxml");
        const QByteArray path = QFile::encodeName(file.absolutePath());
        // The other program's change must fall in the second of the rename:
        // where the clock turned meanwhile, the write and the change are
        // made again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            AtomicFileWriter writer(file);
            bool clockMoved = false;
            QVERIFY(!writer.write("mine", [&] { clockMoved = waitForTheFileClock(folder); }));
            QVERIFY(clockMoved);
            const FileWay record = writer.written();
            QVERIFY(record.version());
            QCOMPARE(record.version()->modifiedNs % 1000000000, 0);
            QVERIFY(record.version()->changedNs > record.version()->modifiedNs);

            QVERIFY(rewriteInPlace(file, "your"));
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {time_t(record.version()->modifiedNs / 1000000000), 0}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            if (nanoseconds(statusOf(file).st_ctim) != record.version()->changedNs)
                continue;
            QVERIFY(FileVersion::of(statusOf(file)).sameStamp(*record.version()));

            const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
            QVERIFY(refusal);
            QCOMPARE(refusal->kind, Kind::FileChanged);
            QCOMPARE(contentsOf(file), QByteArray("your"));
            return;
        }
        QFAIL("the change never fell in the second of the rename");
    }

    // The disks whose stamps the writer trusts by themselves: ext4, XFS,
    // Btrfs, tmpfs and overlayfs. There every change another program makes
    // through the kernel right after a save, even one that puts the file's
    // times back, leaves the file another stamp, so that the next write finds
    // it; and a file that nothing changed is judged by its stamp, unread. On
    // ramfs a rewrite within the clock's step of the save that puts the time
    // back leaves the very stamp the save left: there the contents tell.
    void aStampIsTrustedOnlyWhereEveryChangeLeavesAnother_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("change");  // what another program does right after the save
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("anotherStamp");
        const QList<std::pair<QString, QString>> changes {
            {"", "nothing"},
            {"in place", "rewritten in place, the same size, at once"},
            {"in place, time put back", "rewritten in place, the same size, at once, its time put back"},
            {"renamed over, times put back", "a new file renamed over it at once, its times put back"},
        };
        for (const QString disk : {"ext4", "xfs", "btrfs", "tmpfs", "overlay", "ramfs"}) {
            const bool trusted = disk != "ramfs";
            for (const auto& [change, name] : changes) {
                const bool sameStampLeft = change == "in place, time put back" && !trusted;
                if (!trusted && !change.isEmpty() && !sameStampLeft)
                    continue;  // another stamp, which a row of a trusted disk shows
                QTest::newRow(qPrintable(disk + QStringLiteral(": ") + name))
                    << disk << change << trusted << !sameStampLeft;
            }
        }
    }
    void aStampIsTrustedOnlyWhereEveryChangeLeavesAnother()
    {
        QFETCH(QString, disk);
        QFETCH(QString, change);
        QFETCH(bool, trusted);
        QFETCH(bool, anotherStamp);
        const std::unique_ptr<qptest::Mount> mounted =
            qptest::KernelDisk(disk, m_dir.path(), at("disk").absolutePath());
        if (!mounted->mounted())
            QSKIP(qPrintable(mounted->problem()));
        const FolderItem folder(mounted->path());
        const FolderItem file = folder.child("f.qpxml");
        const FolderItem theirs = folder.child("theirs");
        const QByteArray path = QFile::encodeName(file.absolutePath());
        // The save's locks are kept on that disk as well: since Linux 6.13 a
        // time finer than a step of the clock given to a file of a disk that
        // orders changes finely (the test's runtime folder, on tmpfs) moves
        // the clock every disk's files take their times from past it, so
        // that a change right after the save could never fall in its step.
        const FolderItem runtime = folder.child("runtime");
        QVERIFY(runtime.createFolder() && setMode(runtime, 0700));
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.absolutePath()));
        const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtimeBefore); });
        // A change that may leave the very stamp of the save must fall in the
        // clock's step of its rename: where the clock moved on meanwhile, the
        // save and the change are made again.
        for (int attempt = 0; attempt < 100; ++attempt) {
            AtomicFileWriter writer(file);
            bool clockMoved = false;
            QVERIFY(!writer.write("mine", [&] { clockMoved = waitForTheFileClock(folder); }));
            QVERIFY(clockMoved);
            // The rename came in a later step of the clock than the contents:
            // on a disk that orders changes finely, the stamp tells by itself
            // at once.
            const FileWay record = writer.written();
            QVERIFY(record.version() && record.version()->racy());
            QCOMPARE(record.version()->tellsChanges(), trusted);

            const struct stat saved = statusOf(file);
            if (change.startsWith("in place"))
                QVERIFY(rewriteInPlace(file, "your"));
            if (change == "in place, time put back") {
                const timespec times[2] = {{0, UTIME_OMIT}, saved.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            }
            if (change == "renamed over, times put back") {
                QVERIFY(!theirs.writeAllAtomically("your"));
                const QByteArray theirPath = QFile::encodeName(theirs.absolutePath());
                const timespec times[2] = {saved.st_atim, saved.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, theirPath.constData(), times, 0), 0);
                QVERIFY(renameOver(theirs, file));
            }
            const bool sameStamp = FileVersion::of(statusOf(file)).sameStamp(*record.version());
            if (!change.isEmpty() && !anotherStamp && !sameStamp)
                continue;
            QCOMPARE(sameStamp, change.isEmpty() || !anotherStamp);
            const QByteArray before = contentsOf(file);

            qptest::FileReads fileReads(file);
            const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("next");
            QCOMPARE(refusal.has_value(), !change.isEmpty());
            if (change.isEmpty())
                QCOMPARE(fileReads.count() > 0, !trusted);
            QCOMPARE(contentsOf(file), change.isEmpty() ? QByteArray("next") : before);
            return;
        }
        QFAIL("the change never fell in the clock's step of the save's rename");
    }

    // The file is looked at again right before the written contents take its
    // place: a change made while the contents were written is never
    // overwritten, and a folder swapped then cannot redirect the write.
    void theLastLookBeforeReplacing_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a new file renamed over it") << "renamed-over";
        QTest::newRow("the folder swapped for a link to another") << "folder-swapped";
        QTest::newRow("nothing") << "";
    }
    void theLastLookBeforeReplacing()
    {
        QFETCH(QString, meanwhile);
        const FolderItem notes = at("notes");
        const FolderItem file = notes.child("f.qpxml");
        QVERIFY(notes.createFolder() && at("other").createFolder());
        QVERIFY(!at("other/f.qpxml").writeAllAtomically("other"));
        const FileWay record = writtenRecord(file, "mine");
        int looks = 0;
        const auto whileWritten = [&] {
            ++looks;
            QCOMPARE(contentsOf(file), QByteArray("mine"));
            if (meanwhile == "renamed-over")
                QVERIFY(!at("tmp").writeAllAtomically("your") && renameOver(at("tmp"), file));
            if (meanwhile == "folder-swapped")
                QVERIFY(QFile::rename(notes.absolutePath(), at("notes-aside").absolutePath()) &&
                        QFile::link(at("other").absolutePath(), notes.absolutePath()));
        };
        const std::optional<WriteRefusal> refusal = AtomicFileWriter(file, record).write("new", whileWritten);
        QCOMPARE(looks, 1);
        QCOMPARE(contentsOf(at("other/f.qpxml")), QByteArray("other"));
        if (meanwhile == "renamed-over") {
            QVERIFY(refusal && refusal->kind == Kind::FileChanged);
            QCOMPARE(contentsOf(file), QByteArray("your"));
            QCOMPARE(namesIn(notes), QStringList {"f.qpxml"});
        } else if (meanwhile == "folder-swapped") {
            QVERIFY(!refusal);
            QCOMPARE(contentsOf(at("notes-aside/f.qpxml")), QByteArray("new"));
            QCOMPARE(namesIn(at("notes-aside")), QStringList {"f.qpxml"});
        } else {
            QVERIFY(!refusal);
            QCOMPARE(contentsOf(file), QByteArray("new"));
        }
    }

    // A process swapping the note's folder with a link to another folder, an
    // exchange at a time, while the note is written over and over: no write
    // ever lands in the other folder; each lands in the note's own folder or
    // is refused.
    void aRacingSwapNeverRedirectsAWrite()
    {
        const FolderItem notes = at("notes");
        const FolderItem link = at("swap");
        QVERIFY(notes.createFolder() && at("other").createFolder());
        QVERIFY(!at("other/f.qpxml").writeAllAtomically("other"));
        QVERIFY(QFile::link(at("other").absolutePath(), link.absolutePath()));
        const FolderItem file = notes.child("f.qpxml");
        FileWay record = writtenRecord(file, "0");

        std::atomic<bool> stop = false;
        std::atomic<int> swaps = 0;
        const QByteArray a = QFile::encodeName(notes.absolutePath());
        const QByteArray b = QFile::encodeName(link.absolutePath());
        constexpr int kWrites = 2000;
        int landed = 0;
        int refused = 0;
        {
            std::thread swapper([&] {
                while (!stop) {
                    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                        ++swaps;
                    std::this_thread::yield();
                }
            });
            // On every way out of this block, a failed check's too: the
            // swapper stops and the folders are put back in place, whichever
            // way the last exchange left them.
            const auto putBack = qScopeGuard([&] {
                stop = true;
                swapper.join();
                if (notes.isSymLink() &&
                    ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0)
                    qFatal("the note's folder cannot be put back");
            });
            for (int i = 1; i <= kWrites; ++i) {
                AtomicFileWriter writer(file, record);
                if (const std::optional<WriteRefusal> refusal = writer.write(QByteArray::number(i))) {
                    QVERIFY2(refusal->kind == Kind::FolderChanged || refusal->kind == Kind::FolderGone,
                             qPrintable(refusal->reason));
                    ++refused;
                    continue;
                }
                ++landed;
                record = writer.written();
            }
        }
        qInfo("%d writes with %d exchanges: %d in the note's folder, %d refused", kWrites, int(swaps), landed,
              refused);
        QVERIFY(swaps > 0);
        QVERIFY(landed > 0);
        QCOMPARE(landed + refused, kWrites);
        QCOMPARE(namesIn(at("other")), QStringList {"f.qpxml"});
        QCOMPARE(contentsOf(at("other/f.qpxml")), QByteArray("other"));
        QCOMPARE(namesIn(notes), QStringList {"f.qpxml"});
        QVERIFY(contentsOf(file).toInt() > 0);
    }

    // Where the contents must be compared (on a FUSE disk, whose times come
    // from a cache), a save reads the note's file once: its last look, not
    // its first as well.
    void aSaveReadsTheFileOnce()
    {
        const Disk on = diskOf("a bindfs view");
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        const QByteArray note(4 * 1024 * 1024, 'n');
        const FileWay record = writtenRecord(file, note);
        const auto bytesRead = [] {
            QFile io(QStringLiteral("/proc/self/io"));
            if (!io.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray& line : io.readAll().split('\n'))
                if (line.startsWith("rchar:"))
                    return line.mid(6).trimmed().toLongLong();
            return qint64(-1);
        };
        const qint64 before = bytesRead();
        if (before < 0)
            QSKIP("the system does not count a process's reads");
        AtomicFileWriter writer(file, record);
        QVERIFY(!writer.refusal());
        QVERIFY(!writer.write(QByteArray(note.size(), 'm')));
        const qint64 read = bytesRead() - before;
        QVERIFY2(read >= note.size() && read < note.size() + note.size() / 2,
                 qPrintable(QString("%1 bytes read for a note of %2").arg(read).arg(note.size())));
    }

    // In a folder that users other than its owner may write to (its group
    // or everybody, with the sticky bit or without), a symbolic link is
    // followed only when it is the writing user's own or the folder's
    // owner's: another user's link there could lead to any file of the
    // user's. Every link on the way is judged.
    void aLinkOfAnotherUserInASharedFolderIsNotFollowed_data()
    {
        QTest::addColumn<QString>("link");  // whose the link "planted.qpxml" in the folder "shared" is
        QTest::addColumn<int>("mode");      // of the folder "shared"
        QTest::addColumn<bool>("followed");
        QTest::newRow("another user's link, in a sticky folder everybody may write to")
            << "another" << 01777 << false;
        QTest::newRow("another user's link, in a sticky folder its group may write to")
            << "another" << 01770 << false;
        QTest::newRow("another user's link, in a folder its group may write to")
            << "another" << 0770 << false;
        QTest::newRow("another user's link, in a folder everybody may write to")
            << "another" << 0777 << false;
        QTest::newRow("another user's link, in a folder that only its owner may write to")
            << "another" << 0755 << true;
        QTest::newRow("another user's link, in a folder shared by an access-control list")
            << "another, list" << 0700 << false;
        QTest::newRow("the user's own link") << "own" << 01777 << true;
        QTest::newRow("a link of the folder's owner, in a sticky folder everybody may write to")
            << "folder's owner" << 01777 << true;
        QTest::newRow("a link of the folder's owner, in a folder its group may write to")
            << "folder's owner" << 0770 << true;
        QTest::newRow("the user's own link to another user's link") << "own, to another's" << 01777 << false;
        QTest::newRow("the user's own link to another user's link, in a folder its group may write to")
            << "own, to another's" << 0770 << false;
    }
    void aLinkOfAnotherUserInASharedFolderIsNotFollowed()
    {
        QFETCH(QString, link);
        QFETCH(int, mode);
        QFETCH(bool, followed);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give a link to another user");
        const FolderItem shared = at("shared");
        const FolderItem victim = at("home/Documents/victim.qpxml");
        const FolderItem planted = shared.child("planted.qpxml");
        QVERIFY(shared.createFolder() && victim.parent().createFolder());
        QVERIFY(!victim.writeAllAtomically("precious"));
        QVERIFY(QFile::link(victim.absolutePath(), planted.absolutePath()));
        constexpr uid_t kFolderOwner = 4242;
        QVERIFY(giveTo(shared, kFolderOwner, kFolderOwner) && setMode(shared, mode_t(mode)));
        if (link.endsWith(", list")) {
            // The folder's owner alone by its permission bits, and another
            // user may write to it by its list.
            const QByteArray list = accessList({{kOwner, 7, kNoId},
                                                {kUser, 7, AsOrdinaryUser::kNobody},
                                                {kOwningGroup, 0, kNoId},
                                                {kMask, 7, kNoId},
                                                {kOthers, 0, kNoId}});
            if (!setAttribute(shared, "system.posix_acl_access", list))
                QSKIP("the temporary folder's file system takes no access-control lists");
        }
        if (link != "own")
            QVERIFY(giveTo(planted, link == "folder's owner" ? kFolderOwner : AsOrdinaryUser::kNobody, 0));
        // Written through "planted.qpxml" itself, or through a link of the
        // user's own in the user's folder that leads to it.
        const FolderItem written = link.startsWith("own, ") ? at("home/mine.qpxml") : planted;
        if (written != planted)
            QVERIFY(QFile::link(planted.absolutePath(), written.absolutePath()));

        const std::optional<QString> failure = written.writeAllAtomically("overwritten");
        if (followed) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(victim), QByteArray("overwritten"));
            QVERIFY(planted.isSymLink());
            return;
        }
        QCOMPARE(failure,
                 std::optional<QString>(
                     "\"" + planted.absolutePath() +
                     "\" is a symbolic link of another user in a folder that other users may write to, so "
                     "it could lead to any of your files: Quillpads does not write through it. Save to the "
                     "file by its own path instead, not through the link."));
        QCOMPARE(contentsOf(victim), QByteArray("precious"));
        QCOMPARE(namesIn(victim.parent()), QStringList {"victim.qpxml"});
    }

    // A write that fails says, in words, whether the folder or the file
    // refuses, and leaves the old file and no temporary file.
    void aFailureSaysWhoRefuses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");  // FOLDER stands for the folder's path
        QTest::newRow("no folder") << "missing"
                                   << "The folder \"FOLDER\" does not exist.";
        QTest::newRow("a folder at the file's name") << "folder"
                                                     << "A folder stands at the file's name.";
        QTest::newRow("a pipe at the file's name")
            << "pipe"
            << "Something other than a plain file (a pipe, a device or a socket) stands at the file's name.";
        QTest::newRow("a read-only file") << "read-only file"
                                          << "The file is yours, but read-only: Quillpads may not change it. "
                                             "Make it writable for yourself (in its properties in the file "
                                             "manager, or with \"chmod u+w\") and save again, or keep your "
                                             "changes in another file with \"Save Note As a Copy...\".";
        QTest::newRow("a folder that takes no new files")
            << "read-only folder"
            << "The folder \"FOLDER\" does not let Quillpads make files in it (permission denied).";
        QTest::newRow("a folder that may not be opened")
            << "closed folder"
            << "Quillpads may not open the folder \"FOLDER\" (permission denied).";
    }
    void aFailureSaysWhoRefuses()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        // A folder an ordinary user owns, in a folder anyone may pass.
        const FolderItem open = at("open");
        QVERIFY(open.createFolder());
        QCOMPARE(::chmod(QFile::encodeName(open.absolutePath()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        const FolderItem folder = how == "missing" ? open.child("none") : open.child("folder");
        const FolderItem file = folder.child("f.txt");
        if (how != "missing") {
            QVERIFY(folder.createFolder());
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(folder.absolutePath()).constData(),
                                 AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody),
                         0);
        }
        const QByteArray folderName = QFile::encodeName(folder.absolutePath());
        const QByteArray fileName = QFile::encodeName(file.absolutePath());
        std::optional<QString> failure;
        QStringList left;
        {
            AsOrdinaryUser ordinary;
            if (how != "missing" && how != "folder" && how != "pipe") {
                QVERIFY(!file.writeAllAtomically("old"));
                QCOMPARE(::chmod(fileName.constData(), how == "read-only file" ? 0444 : 0644), 0);
            }
            if (how == "folder")
                QVERIFY(file.createFolder());
            if (how == "pipe")
                QCOMPARE(::mkfifo(fileName.constData(), 0600), 0);
            if (how == "read-only folder")
                QCOMPARE(::chmod(folderName.constData(), 0555), 0);
            if (how == "closed folder")
                QCOMPARE(::chmod(folderName.constData(), 0), 0);
            failure = file.writeAllAtomically("new");
            if (how == "read-only folder" || how == "closed folder")
                QCOMPARE(::chmod(folderName.constData(), 0755), 0);
            left = namesIn(folder);
            if (how == "read-only file" || how == "read-only folder")
                QCOMPARE(contentsOf(file), QByteArray("old"));
        }
        QCOMPARE(failure, std::optional<QString>(QString(reason).replace("FOLDER", folder.absolutePath())));
        if (how != "missing")
            QCOMPARE(left, QStringList {"f.txt"});
    }
};

QP_TEST_MAIN(TestAtomicFileWriter)
#include "tst_atomicfilewriter.moc"
