// Writes of one file from copies of the program at once: they take turns
// over the last look at the file and the rename, a turn another copy holds is
// waited for a while and never for good, and a save never replaces another's
// unseen; a lock anyone holds on the file is no such turn and holds no write
// up; and two processes writing one file over and over each take its place,
// with nothing read but one write's whole contents.

#include "FileAttributes.h"
#include "FileReads.h"
#include "SavingCopies.h"
#include "StoppedWrite.h"
#include "SystemCalls.h"
#include "TestEnvironment.h"
#include "TestUsers.h"
#include "TwoProcesses.h"
#include "WriterTests.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using qptest::AsOrdinaryUser;
using qptest::becomeUser;
using qptest::contentsOf;
using qptest::contentsOfWrite;
using qptest::Disk;
using qptest::Ending;
using qptest::endingOf;
using qptest::isOneWriteWhole;
using qptest::namesIn;
using qptest::refuseCallsInChild;
using qptest::RefusedCall;
using qptest::setMode;
using qptest::StoppedWrite;
using qptest::writtenRecord;

namespace {

using Kind = WriteRefusal::Kind;

/// What a child process that ran at once with another did, and how it ended.
struct ChildsWork {
    Ending ending = Ending::Finished;
    QByteArray told;  ///< what its work returned
};

/// Runs `work` in two child processes at once (qptest::inTwoProcessesAtOnce),
/// in which the system refuses `calls`. What each told and how it ended, in
/// that order, once both ended.
QList<ChildsWork> inTwoProcessesAtOnce(const QList<RefusedCall>& calls,
                                       const std::function<QByteArray(char)>& work)
{
    QList<ChildsWork> done;
    const QList<qptest::ChildTold> children =
        qptest::inTwoProcessesAtOnce(work, [&] { refuseCallsInChild(calls); });
    for (const qptest::ChildTold& child : children)
        done << ChildsWork {endingOf(child.status), child.told};
    return done;
}

/// What a process that writes one file over and over did, told to the test
/// as a line of text.
struct WriterCounts {
    int writes = 0;
    int failures = 0;
    int parts = 0;    ///< reads of the file that found a part of a write's contents
    int missing = 0;  ///< reads that found no file
    QString failure;  ///< why the last write that failed did

    QByteArray toText() const
    {
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(writes)
            .arg(failures)
            .arg(parts)
            .arg(missing)
            .arg(failure)
            .toUtf8();
    }
    static std::optional<WriterCounts> fromText(const QByteArray& text)
    {
        const QStringList words = QString::fromUtf8(text).split(u' ');
        if (words.size() < 5)
            return std::nullopt;
        return WriterCounts {words[0].toInt(), words[1].toInt(), words[2].toInt(), words[3].toInt(),
                             words.mid(4).join(u' ')};
    }
};

}  // namespace

class TestWriteTurns : public qptest::WriterTest {
    Q_OBJECT

private slots:
    // Two copies of the program saving one note take turns over the last
    // look at its file and the rename: a save that comes while the other's
    // holds its turn (stopped at its rename) waits for it, then finds the
    // file the other left and is refused as another program's change (the
    // program asks), and never replaces it unseen; also where the file was
    // gone when both looked at it first.
    void aSaveWaitsForAnothersTurnAndSeesWhatItLeft_data()
    {
        QTest::addColumn<QString>("disk");  // as diskOf() takes it
        QTest::addColumn<bool>("gone");     // the file is removed after both copies read it
        for (const char* disk :
             {"unnamed files", "named files", "a bindfs view", "a FAT disk", "an exFAT disk"}) {
            QTest::addRow("the file there, %s", disk) << QString(disk) << false;
            QTest::addRow("the file gone, %s", disk) << QString(disk) << true;
        }
    }
    void aSaveWaitsForAnothersTurnAndSeesWhatItLeft()
    {
        QFETCH(QString, disk);
        QFETCH(bool, gone);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        const FileWay record = writtenRecord(file, "read by both copies");
        if (gone)
            QVERIFY(file.remove());
        StoppedWrite first(file, contentsOfWrite('A', 0), {"rename"}, on.refused, record);
        StoppedWrite second(file, contentsOfWrite('B', 0), {"pause"}, on.refused, record);
        QVERIFY(first.goOn());
        if (!first.filtered())
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY(second.goOn());  // waiting for the first's turn
        while (first.goOn()) { }
        while (second.goOn()) { }
        QVERIFY2(!first.refusal(), qPrintable(first.failure().value_or(QString())));
        QVERIFY(second.refusal());
        QCOMPARE(second.refusal()->kind, Kind::FileChanged);
        QCOMPARE(contentsOf(file), contentsOfWrite('A', 0));
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
    }

    // Every copy of one user's program takes its turn with the others,
    // whatever its environment: with another runtime folder named in
    // $XDG_RUNTIME_DIR, with none (started after "su - user"), after a save
    // under a umask that takes the user's own bits, or through a FUSE view
    // of the note's folder beside a copy beneath it. A save that comes while
    // another copy holds its turn (stopped at its rename) waits for it, then
    // finds the file the other left.
    void aCopyOfAnyEnvironmentTakesItsTurn_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::newRow("the same runtime folder") << "same";
        QTest::newRow("another runtime folder") << "other";
        QTest::newRow("no runtime folder") << "none";
        QTest::newRow("an ordinary user, after a save under umask 0277") << "umask";
        QTest::newRow("through a FUSE view of the note's folder") << "view";
    }
    void aCopyOfAnyEnvironmentTakesItsTurn()
    {
        QFETCH(QString, environment);
        const qptest::SavedVariable runtime("XDG_RUNTIME_DIR");
        Disk on = environment == "view" ? diskOf("a bindfs view") : diskOf("unnamed files");
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        FolderItem folder = environment == "view" ? at("beneath") : on.folder;
        const bool ordinary = environment == "umask" && ::geteuid() == 0;
        if (ordinary)
            folder = ordinaryUsersFolder();
        const FolderItem file = folder.child("f.qpxml");
        const FolderItem other = environment == "view" ? on.folder.child("f.qpxml") : file;
        std::optional<FileWay> record;
        if (environment == "umask") {
            // The user's first save ever, of a note of theirs, under a umask
            // that takes the user's own bits from what it makes (the note
            // keeps its permissions).
            QVERIFY(!file.writeAllAtomically("made"));
            if (ordinary)
                QVERIFY(qptest::giveTo(file, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody));
            StoppedWrite save(file, "old", {}, {});
            if (ordinary)
                save.asUser(AsOrdinaryUser::kNobody, {gid_t(AsOrdinaryUser::kNobody)});
            const mode_t before = ::umask(0277);
            while (save.goOn()) { }
            ::umask(before);
            QVERIFY2(!save.refusal(), qPrintable(save.failure().value_or(QString())));
            record = qptest::readRecord(file).value().first;
        } else {
            record = writtenRecord(file, "old");
        }
        StoppedWrite mine(file, "mine", {"rename"}, {}, record);
        if (ordinary)
            mine.asUser(AsOrdinaryUser::kNobody, {gid_t(AsOrdinaryUser::kNobody)});
        QVERIFY(mine.goOn());
        if (!mine.filtered())
            QSKIP("the system takes no filter of a thread's system calls");
        const QTemporaryDir elsewhere;
        if (environment == "other") {
            QVERIFY(elsewhere.isValid());
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(elsewhere.path()));
        } else if (environment == "none") {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        std::optional<FileWay> theirRecord = record;
        if (environment == "view")
            theirRecord = qptest::readRecord(other).value().first;
        StoppedWrite theirs(other, "theirs", {"pause"}, {}, theirRecord);
        if (ordinary)
            theirs.asUser(AsOrdinaryUser::kNobody, {gid_t(AsOrdinaryUser::kNobody)});
        QVERIFY2(theirs.goOn(), qPrintable("not waited for: " + theirs.failure().value_or("written")));
        while (mine.goOn()) { }
        while (theirs.goOn()) { }
        QVERIFY2(!mine.refusal(), qPrintable(mine.failure().value_or(QString())));
        QVERIFY(theirs.refusal());
        QCOMPARE(theirs.refusal()->kind, Kind::FileChanged);
        QCOMPARE(contentsOf(file), QByteArray("mine"));
        QTRY_COMPARE(namesIn(folder), QStringList {"f.qpxml"});
    }

    // Where no folder of the user's takes the locks of the turns (each may
    // be written by others), a write still takes place, and says that it
    // took no turn, and why of each folder.
    void aWriteThatNoFolderGivesATurnSaysSo()
    {
        const qptest::NoFolderForLocks none;
        if (!none.problem().isEmpty())
            QSKIP(qPrintable(none.problem()));
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        AtomicFileWriter writer(file, writtenRecord(file, "old"));
        QVERIFY(!writer.refusal());
        QVERIFY(!writer.write("new"));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        const QString notice = writer.notice();
        QVERIFY2(notice.startsWith("The note was saved, but without waiting for its turn"),
                 qPrintable(notice));
        for (const QString& folder :
             {QString("the runtime folder /run/user/0"), QString("the folder /tmp/quillpads-0"),
              QString("the configuration folder")})
            QVERIFY2(notice.contains(folder), qPrintable(notice));
        QVERIFY2(notice.contains("can be written by other users (mode 0777)"), qPrintable(notice));
        QCOMPARE(namesIn(FolderItem(m_dir.path())), QStringList {"f.qpxml"});
    }

    // A lock on the note's file, or on anything else in its folder, is no
    // turn of a copy of the program: whoever holds it (another user, who may
    // only read the note; any program) holds no write up. The write takes
    // its place at once, and what killed writes left is removed all the
    // same.
    void aLockAnyoneHoldsOnTheFileHoldsNoWriteUp_data()
    {
        QTest::addColumn<QString>("how");  // flock's LOCK_SH or LOCK_EX, or a lock for reading by fcntl
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("a shared lock, of a user who may only read the note") << "shared" << true;
        QTest::newRow("an exclusive lock, of a user who may only read the note") << "exclusive" << true;
        QTest::newRow("an exclusive lock, of another program of the user's") << "exclusive" << false;
        QTest::newRow("a lock for reading (fcntl), of a user who may only read the note")
            << "reading" << true;
        QTest::newRow("a lock for reading of the open file (fcntl), of a user who may only read the note")
            << "reading the open file" << true;
    }
    void aLockAnyoneHoldsOnTheFileHoldsNoWriteUp()
    {
        QFETCH(QString, how);
        QFETCH(bool, otherUser);
        if (otherUser && ::geteuid() != 0)
            QSKIP("only the superuser can take the ids of another user");
        constexpr uid_t kReader = 4248;
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, 0644));
        const FolderItem leftover = at(".f.qpxml.quillpads-000000");
        QVERIFY(!leftover.writeAllAtomically("left by a killed write"));
        QVERIFY(setMode(leftover, 0644));
        // The holder: a process that locks the note's file, its folder and
        // the leftover, each as it may open it, and holds them until told.
        int told[2];
        int ready[2];
        QVERIFY(::pipe(told) == 0 && ::pipe(ready) == 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::close(told[1]);
            ::close(ready[0]);
            if (otherUser && !becomeUser(kReader, {}))
                ::_exit(1);
            char done = 1;
            for (const FolderItem& item : {file, leftover, FolderItem(m_dir.path())}) {
                const int fd = ::open(QFile::encodeName(item.absolutePath()).constData(), O_RDONLY);
                struct flock reading { };
                reading.l_type = F_RDLCK;
                reading.l_whence = SEEK_SET;
                bool locked = false;
                if (how == "shared" || how == "exclusive")
                    locked = fd >= 0 && ::flock(fd, how == "shared" ? LOCK_SH : LOCK_EX) == 0;
                else if (item.isFolder())
                    locked = true;  // fcntl locks no folder
                else
                    locked = fd >= 0 && ::fcntl(fd, how == "reading" ? F_SETLK : F_OFD_SETLK, &reading) == 0;
                if (!locked)
                    done = 0;
            }
            (void)::write(ready[1], &done, 1);
            (void)::read(told[0], &done, 1);
            ::_exit(0);
        }
        ::close(told[0]);
        ::close(ready[1]);
        char locked = 0;
        QCOMPARE(::read(ready[0], &locked, 1), ssize_t(1));
        QCOMPARE(locked, char(1));
        QElapsedTimer waited;
        waited.start();
        const std::optional<QString> failure = file.writeAllAtomically("new");
        const qint64 took = waited.elapsed();
        ::close(told[1]);
        ::close(ready[0]);
        int status = 0;
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QVERIFY2(took < 1000, qPrintable(QString("the write took %1 ms").arg(took)));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QCOMPARE(namesIn(FolderItem(m_dir.path())), QStringList {"f.qpxml"});
    }

    // A turn another copy of the program holds (stopped, say) keeps a write
    // waiting three seconds, never for good: it is refused then, with a
    // message, and the file is left as it was. Once the turn is let go, the
    // file is written.
    void aTurnAnotherCopyHoldsIsWaitedForAWhile()
    {
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        StoppedWrite other(file, "the other copy's", {"rename"}, {});
        QVERIFY(other.goOn());
        if (!other.filtered())
            QSKIP("the system takes no filter of a thread's system calls");
        QElapsedTimer waited;
        waited.start();
        const std::optional<QString> failure = file.writeAllAtomically("new");
        const qint64 took = waited.elapsed();
        QVERIFY(failure);
        QVERIFY2(failure->startsWith("Quillpads on another display (or another copy of it) is saving the "
                                     "same note and has not finished within 3 seconds."),
                 qPrintable(*failure));
        QVERIFY2(took >= 2900 && took < 10000, qPrintable(QString("refused after %1 ms").arg(took)));
        QCOMPARE(contentsOf(file), QByteArray("old"));
        while (other.goOn()) { }
        QCOMPARE(contentsOf(file), QByteArray("the other copy's"));
        QCOMPARE(file.writeAllAtomically("new"), std::nullopt);
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // Two copies of the program, each with the note open, save it over and
    // over at once, each keeping the record of the file it last read or
    // wrote, and reading the file again where a save finds another
    // program's change (as the program does once the user has seen it).
    // Every save that took the file's place is either the last or the one
    // the next save saw: none is replaced unseen, whatever runtime folder
    // each copy was given. No read finds a part of a save, no save fails
    // otherwise, and a FAT or exFAT disk is whole afterwards.
    void twoCopiesNeverReplaceEachOthersSaveUnseen_data()
    {
        QTest::addColumn<QString>("disk");         // as diskOf() takes it
        QTest::addColumn<QString>("environment");  // the second copy's runtime folder
        for (const char* disk :
             {"unnamed files", "named files", "a bindfs view", "a FAT disk", "an exFAT disk"}) {
            QTest::addRow("%s, one runtime folder", disk) << QString(disk) << "same";
            QTest::addRow("%s, two runtime folders", disk) << QString(disk) << "other";
            QTest::addRow("%s, one copy without", disk) << QString(disk) << "none";
        }
    }
    void twoCopiesNeverReplaceEachOthersSaveUnseen()
    {
        QFETCH(QString, disk);
        QFETCH(QString, environment);
        Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically(contentsOfWrite('-', 0)));
        const QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        constexpr int kMostSaves = 200;
        constexpr int kMilliseconds = 1500;
        const QList<ChildsWork> copies = inTwoProcessesAtOnce(on.refused, [&](char copy) {
            if (copy == 'B' && environment == "other")
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(elsewhere.path()));
            else if (copy == 'B' && environment == "none")
                qunsetenv("XDG_RUNTIME_DIR");
            return qptest::saveOverAndOver(file, copy, kMostSaves, kMilliseconds);
        });
        QList<QByteArray> told;
        for (const ChildsWork& copy : copies) {
            if (copy.ending == Ending::NoFilter)
                QSKIP("the system takes no filter of a process's system calls");
            QCOMPARE(copy.ending, Ending::Finished);
            told << copy.told;
        }
        const qptest::CopiesReport report = qptest::CopiesReport::of(told, contentsOf(file));
        for (qsizetype i = 0; i < told.size(); ++i) {
            qInfo("copy %c: %d saves, %d found the other's", char('A' + i), report.saves[i], report.asked[i]);
            // A copy whose saves always come second (on a slow disk) finds
            // the other's every time: it saves nothing, but loses nothing.
            QVERIFY(report.saves[i] + report.asked[i] > 0);
        }
        QVERIFY(report.saves[0] + report.saves[1] > 0);
        QCOMPARE(report.parts, 0);
        QVERIFY2(report.failures == 0, qPrintable(report.firstFailure));
        QVERIFY2(report.unseen.isEmpty(), qPrintable("replaced unseen: " + report.unseen.join(u' ')));
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
        // The disk's own check finds nothing amiss once it is unmounted.
        const QString checker = disk == "a FAT disk" ? "fsck.fat"
            : disk == "an exFAT disk"                ? "fsck.exfat"
                                                     : "";
        if (!checker.isEmpty()) {
            on.mount.reset();
            const QString image = at(disk == "a FAT disk" ? "fat.img" : "exfat.img").absolutePath();
            const QString problem = qptest::RunProgram(qptest::SystemProgram(checker), {"-n", image});
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    // Two processes write one file over and over at once (the note open in
    // two copies of the program, saved again and again), each reading the
    // file back after each of its writes: every write takes the file's
    // place, and what is read is always one write's whole contents. Through
    // FUSE a file replaced by a rename is missing for a moment to others
    // (bindfs, through libfuse, looks the new file up by name again): a read
    // there may find no file, but never a part of one.
    void twoProcessesWriteOneFileOverAndOver_data()
    {
        QTest::addColumn<QString>("disk");  // as diskOf() takes it
        for (const char* disk : {"unnamed files", "named files", "a bindfs view"})
            QTest::newRow(disk) << QString(disk);
    }
    void twoProcessesWriteOneFileOverAndOver()
    {
        QFETCH(QString, disk);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically(contentsOfWrite('-', 0)));
        constexpr int kMostWrites = 300;
        constexpr int kMilliseconds = 1000;
        const QList<ChildsWork> writers = inTwoProcessesAtOnce(on.refused, [&](char writer) {
            WriterCounts counts;
            const QDeadlineTimer deadline(kMilliseconds);
            for (; counts.writes < kMostWrites && !deadline.hasExpired(); ++counts.writes) {
                if (const std::optional<QString> failure =
                        file.writeAllAtomically(contentsOfWrite(writer, counts.writes))) {
                    ++counts.failures;
                    counts.failure = *failure;
                }
                const std::optional<QByteArray> read = file.readAll(qptest::kReadLimit);
                if (!read)
                    ++counts.missing;
                else if (!isOneWriteWhole(*read))
                    ++counts.parts;
            }
            return counts.toText();
        });
        for (qsizetype i = 0; i < writers.size(); ++i) {
            const std::optional<WriterCounts> counts = WriterCounts::fromText(writers[i].told);
            if (writers[i].ending == Ending::NoFilter)
                QSKIP("the system takes no filter of a process's system calls");
            QCOMPARE(writers[i].ending, Ending::Finished);
            QVERIFY(counts);
            qInfo("writer %c: %d writes, %d failed, %d read back in part, %d found no file", char('A' + i),
                  counts->writes, counts->failures, counts->parts, counts->missing);
            QVERIFY(counts->writes > 0);
            QVERIFY2(counts->failures == 0, qPrintable(counts->failure));
            QCOMPARE(counts->parts, 0);
            if (!on.mount)
                QCOMPARE(counts->missing, 0);
        }
        QVERIFY(isOneWriteWhole(contentsOf(file)));
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
    }
};

QP_TEST_MAIN(TestWriteTurns)
#include "tst_writeturns.moc"
