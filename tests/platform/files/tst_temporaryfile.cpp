// The writer's temporary file: a killed write leaves nothing behind, or,
// killed at the rename, its file at a fixed temporary name beside the file,
// which the next write of that file removes, whatever its permissions, while
// what a write in progress holds stays; where every fixed name is taken, a
// write takes another; writes of one file at once each take its place,
// however the system interleaves them; and a file another program puts at
// the name right before the rename is not replaced.

#include "FileAttributes.h"
#include "FileReads.h"
#include "SavingCopies.h"
#include "StoppedWrite.h"
#include "SystemCalls.h"
#include "TestEnvironment.h"
#include "TestUsers.h"
#include "WriterTests.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"
#include "platform/files/TemporaryFile.h"
#include "platform/files/UserLocks.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform;
using qptest::AsOrdinaryUser;
using qptest::contentsOf;
using qptest::contentsOfWrite;
using qptest::Disk;
using qptest::Ending;
using qptest::giveTo;
using qptest::inChildProcess;
using qptest::kKilledAtTheRename;
using qptest::kNoUnnamedFiles;
using qptest::namesIn;
using qptest::onFileSystem;
using qptest::RefusedCall;
using qptest::setMode;
using qptest::statusOf;
using qptest::StoppedWrite;
using qptest::writtenRecord;

namespace {

using Kind = WriteRefusal::Kind;

/// The rows of a test on a file system that makes unnamed files and on one
/// that makes none: the column "unnamedFiles".
void addUnnamedFilesRows()
{
    QTest::addColumn<bool>("unnamedFiles");
    QTest::newRow("a file system that makes unnamed files") << true;
    QTest::newRow("a file system that makes none") << false;
}

/// Whether `name` is a temporary name of a write of "f.qpxml".
bool isTemporaryNameOfF(const QString& name)
{
    return QRegularExpression(QStringLiteral("^\\.f\\.qpxml\\.quillpads-[A-Za-z0-9]{6}$"))
        .match(name)
        .hasMatch();
}

}  // namespace

class TestTemporaryFile : public qptest::WriterTest {
    Q_OBJECT

private slots:
    // What killed writes left is removed by the next write of the file,
    // whatever its permissions (a umask may have taken the user's own bits
    // away, or the write was killed before it gave the file any): only its
    // name goes, and nothing of it is changed. A hard link the user put at
    // such a name leaves the file at its other name as it was. What a write
    // in progress holds (the lock of its name, in the user's own folder)
    // stays, with the permissions it has.
    void aLeftoverOfAnyPermissionsIsRemoved_data()
    {
        QTest::addColumn<int>("mode");
        for (const int mode : {0400, 0200, 0000, 0600})
            QTest::addRow("%04o", mode) << mode;
    }
    void aLeftoverOfAnyPermissionsIsRemoved()
    {
        QFETCH(int, mode);
        // Permissions do not stop the superuser: the files are an ordinary
        // user's, and so is the write.
        const FolderItem folder = ordinaryUsersFolder();
        const AsOrdinaryUser user;
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        const QStringList left {".f.qpxml.quillpads-000000", ".f.qpxml.quillpads-000004",
                                ".f.qpxml.quillpads-000007"};
        const FolderItem held = folder.child(".f.qpxml.quillpads-000002");
        for (const FolderItem& leftover :
             {folder.child(left[0]), folder.child(left[1]), folder.child(left[2]), held})
            QVERIFY(!leftover.writeAllAtomically("left by a killed write"));
        // Another file of the user's, linked at a temporary name.
        const FolderItem other = folder.child("other");
        QVERIFY(!other.writeAllAtomically("another file"));
        const FolderItem linked = folder.child(".f.qpxml.quillpads-000005");
        QCOMPARE(::link(QFile::encodeName(other.absolutePath()).constData(),
                        QFile::encodeName(linked.absolutePath()).constData()),
                 0);
        // A write in progress holds its name's lock.
        const UserLocks locks = UserLocks::ofUser();
        const struct stat folderStatus = statusOf(folder);
        UserLocks::Outcome outcome = UserLocks::Outcome::None;
        const std::optional<HeldLock> holding =
            locks.take(UserLocks::temporaryNameKey(folderStatus.st_ino, QFile::encodeName(held.name())),
                       std::chrono::milliseconds(0), outcome);
        QCOMPARE(outcome, UserLocks::Outcome::Taken);
        for (const FolderItem& leftover :
             {folder.child(left[0]), folder.child(left[1]), folder.child(left[2]), held, other})
            QVERIFY(setMode(leftover, mode_t(mode)));
        const std::optional<QString> failure = file.writeAllAtomically("new");
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QStringList kept {held.name(), "f.qpxml", "other"};
        kept.sort();
        QCOMPARE(namesIn(folder), kept);
        QCOMPARE(statusOf(held).st_mode & 07777, mode_t(mode));
        QCOMPARE(statusOf(other).st_mode & 07777, mode_t(mode));
        QCOMPARE(statusOf(other).st_nlink, nlink_t(1));
    }

    // A write killed before its contents took the file's place leaves
    // nothing in the folder: the temporary file has no name until then. On
    // a file system that makes no unnamed files, it is a hidden file named
    // after the file, there while the contents are written.
    void aKilledWriteLeavesNothing_data() { addUnnamedFilesRows(); }
    void aKilledWriteLeavesNothing()
    {
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QStringList whileWritten;  // what a write killed right before the rename leaves
        std::optional<WriteRefusal> refusal;
        const auto write = [&] {
            refusal = AtomicFileWriter(file).write("new", [&] { whileWritten = namesIn(folder); });
        };
        if (!onFileSystem(unnamedFiles, write))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY(!refusal);
        if (unnamedFiles) {
            QCOMPARE(whileWritten, QStringList {"f.qpxml"});
        } else {
            QCOMPARE(whileWritten.size(), 2);
            QVERIFY2(isTemporaryNameOfF(whileWritten.first()), qPrintable(whileWritten.join(u' ')));
        }
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // A write killed right at the rename leaves its temporary file, named
    // (an unnamed one is named right before the rename). One that failed
    // (the disk failed its sync) gives its file a discard name to remove it,
    // and killed right then leaves it there. The next write of the same file
    // removes either, whatever kind of temporary file it makes.
    void whatAWriteKilledAtItsEndLeftTheNextRemoves_data()
    {
        QTest::addColumn<bool>("atTheRename");
        QTest::addColumn<bool>("unnamedFiles");
        for (const bool atTheRename : {true, false}) {
            const QString moment = atTheRename ? "at the rename" : "as it removes its file";
            QTest::newRow(qPrintable(moment + ", a file system that makes unnamed files"))
                << atTheRename << true;
            QTest::newRow(qPrintable(moment + ", a file system that makes none")) << atTheRename << false;
        }
    }
    void whatAWriteKilledAtItsEndLeftTheNextRemoves()
    {
        QFETCH(bool, atTheRename);
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QList<RefusedCall> calls = atTheRename ? kKilledAtTheRename
                                               : QList<RefusedCall> {{SYS_fdatasync, EIO},
                                                                     {SYS_unlinkat, qptest::kKilled},
                                                                     {SYS_unlink, qptest::kKilled}};
        // A write that fails before it names an unnamed file leaves nothing:
        // the one killed as it removes its file makes a named one. The next
        // write makes what the row says.
        if (!unnamedFiles || !atTheRename)
            calls << kNoUnnamedFiles;
        const Ending ending = inChildProcess(calls, [&] { (void)file.writeAllAtomically("killed"); });
        if (ending == Ending::NoFilter)
            QSKIP("the system takes no filter of a process's system calls");
        QCOMPARE(ending, Ending::Killed);
        QCOMPARE(contentsOf(file), QByteArray("old"));
        const QStringList left = namesIn(folder);
        QCOMPARE(left.size(), 2);
        if (atTheRename)
            QVERIFY2(isTemporaryNameOfF(left.first()), qPrintable(left.join(u' ')));
        else
            QCOMPARE(left.first(), QString::fromLatin1(DiscardName("f.qpxml", 0)));
        QCOMPARE(contentsOf(at(left.first())), QByteArray("killed"));

        std::optional<QString> failure;
        const auto write = [&] { failure = file.writeAllAtomically("new"); };
        QVERIFY(onFileSystem(unnamedFiles, write));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        QCOMPARE(contentsOf(file), QByteArray("new"));
    }

    // What killed writes left is removed by the next write of that file,
    // whatever kind of temporary file it makes: what stands at the fixed
    // temporary names of that file, and only plain files of the user's own.
    // A file at a random temporary name (a write takes one where every fixed
    // name is taken) is not found.
    void theNextWriteRemovesWhatAKilledWriteLeft_data() { addUnnamedFilesRows(); }
    void theNextWriteRemovesWhatAKilledWriteLeft()
    {
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        const QStringList left {".f.qpxml.quillpads-000000", ".f.qpxml.quillpads-000005",
                                ".f.qpxml.quillpads-000007"};
        QStringList kept {
            ".f.qpxml.quillpads-Ab3xY9", ".f.qpxml.quillpads-00000",  ".f.qpxml.quillpads-0000000",
            ".f.qpxml.quillpads-000008", ".f.qpxml.backup",           ".g.qpxml.quillpads-000000",
            "f.qpxml.quillpads-000000",  ".f.qpxml.quillpads-000001", ".f.qpxml.quillpads-000002"};
        for (const QString& name : left + kept)
            if (name != ".f.qpxml.quillpads-000001" && name != ".f.qpxml.quillpads-000002")
                QVERIFY(!at(name).writeAllAtomically("left"));
        QVERIFY(at(".f.qpxml.quillpads-000001").createFolder());
        QVERIFY(QFile::link(at(".f.qpxml.backup").absolutePath(),
                            at(".f.qpxml.quillpads-000002").absolutePath()));
        if (::geteuid() == 0) {
            kept << ".f.qpxml.quillpads-000003";
            QVERIFY(!at(kept.last()).writeAllAtomically("another user's"));
            QVERIFY(giveTo(at(kept.last()), AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody));
        }
        std::optional<QString> failure;
        const auto write = [&] { failure = file.writeAllAtomically("new"); };
        if (!onFileSystem(unnamedFiles, write))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY(!failure);
        QCOMPARE(contentsOf(file), QByteArray("new"));
        kept << "f.qpxml";
        kept.sort();
        QCOMPARE(namesIn(folder), kept);
    }

    // Where something the write may not remove stands at every fixed
    // temporary name of the file (another user's files, in a folder shared
    // with them), the write takes a random temporary name, and leaves what
    // stands there as it was.
    void aWriteWhoseTemporaryNamesAreAllTakenTakesAnother_data() { addUnnamedFilesRows(); }
    void aWriteWhoseTemporaryNamesAreAllTakenTakesAnother()
    {
        QFETCH(bool, unnamedFiles);
        const FolderItem folder = FolderItem(m_dir.path());
        const FolderItem file = at("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QStringList names {"f.qpxml"};
        for (int i = 0; i < 8; ++i) {
            names << QStringLiteral(".f.qpxml.quillpads-00000%1").arg(i);
            QVERIFY(at(names.last()).createFolder());
        }
        std::optional<QString> failure;
        const auto write = [&] { failure = file.writeAllAtomically("new"); };
        if (!onFileSystem(unnamedFiles, write))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        names.sort();
        QCOMPARE(namesIn(folder), names);
    }

    // Writes of one file at once (the note open in two or three copies of
    // the program) each take the file's place, however the system
    // interleaves them. The writes A, B and C each stop at the system calls
    // their column names, in turn; the turns let them go on in the order
    // given, each until its next stop (a capital letter) or its end (a small
    // one); then each goes on to its end, A first. A write stopped at its
    // rename holds its turn over the file, which another write waits for
    // once its contents are written (its stop "fdatasync"). Every write
    // succeeds; the file holds the contents of the last to end; no temporary
    // file is left.
    void writesOfOneFileAtOnceEachTakeItsPlace_data()
    {
        QTest::addColumn<QString>("disk");       // as diskOf() takes it
        QTest::addColumn<bool>("leftover");      // a killed write's file at the first temporary name
        QTest::addColumn<QStringList>("stops");  // of A, B, C: the system calls each stops at
        QTest::addColumn<QString>("turns");
        QTest::addColumn<QChar>("last");  // the write that ends last
        struct Case {
            const char* name;
            bool namedOnly;  // of a write that makes its temporary file named
            bool leftover;
            QStringList stops;
            const char* turns;
            char last;
        };
        const Case cases[] {
            // B's clean-up leaves A's temporary file, named and locked.
            {"one stopped at its rename while another is written",
             false,
             false,
             {"rename", "fdatasync"},
             "ABab",
             'B'},
            // A stops as it takes its temporary name's lock: B takes the name
            // meanwhile, and lets it go once written; A takes it then.
            {"one stopped as it takes its name's lock", true, false, {"flock", ""}, "Ab", 'A'},
            // A's new file, written and about to be synced, is left to it by
            // B's clean-up, which finds it at the first temporary name: A
            // holds that name's lock.
            {"one's new file left to it by another's clean-up", true, false, {"fdatasync", ""}, "Ab", 'A'},
            // B's clean-up found the file a killed write left and stops as it
            // takes the name's lock; A's clean-up removes the file and A's own
            // file takes the name meanwhile: B finds the name held, and leaves
            // that file.
            {"a clean-up that finds another file at the name it looked at",
             false,
             true,
             {"rename", "flock fdatasync"},
             "BABab",
             'B'},
            // A's clean-up holds the file a killed write left and is about
            // to remove it: B and C leave it to A, and A removes nothing of
            // theirs (their files named meanwhile, where the disk makes no
            // unnamed ones). The clean-up holds the turn over the file for
            // that moment: B and C wait for their turns until it is done.
            {"three at once, while one's clean-up holds a killed write's file",
             false,
             true,
             {"unlink", "fdatasync", "fdatasync"},
             "ABCabc",
             'C'},
        };
        for (const char* disk : {"unnamed files", "named files", "a bindfs view"}) {
            for (const Case& c : cases) {
                if (c.namedOnly && QByteArrayView(disk) == "unnamed files")
                    continue;
                QTest::addRow("%s, %s", c.name, disk)
                    << QString(disk) << c.leftover << c.stops << QString(c.turns) << QChar(c.last);
            }
        }
    }
    void writesOfOneFileAtOnceEachTakeItsPlace()
    {
        QFETCH(QString, disk);
        QFETCH(bool, leftover);
        QFETCH(QStringList, stops);
        QFETCH(QString, turns);
        QFETCH(QChar, last);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        if (leftover)
            QVERIFY(
                !on.folder.child(".f.qpxml.quillpads-000000").writeAllAtomically("left by a killed write"));
        std::vector<std::unique_ptr<StoppedWrite>> writes;
        for (qsizetype i = 0; i < stops.size(); ++i)
            writes.push_back(std::make_unique<StoppedWrite>(file, contentsOfWrite(char('A' + i), 0),
                                                            stops[i].split(u' ', Qt::SkipEmptyParts),
                                                            on.refused));
        for (const QChar turn : turns) {
            StoppedWrite& write = *writes[turn.toUpper().unicode() - 'A'];
            const bool stopped = write.goOn();
            if (!write.filtered())
                QSKIP("the system takes no filter of a thread's system calls");
            QVERIFY2(stopped == turn.isUpper(),
                     qPrintable(QStringLiteral("the turn %1 of %2: %3")
                                    .arg(turn)
                                    .arg(turns)
                                    .arg(write.failure().value_or("no failure"))));
        }
        for (const std::unique_ptr<StoppedWrite>& write : writes)
            while (write->goOn()) { }
        for (const std::unique_ptr<StoppedWrite>& write : writes)
            QVERIFY2(!write->failure(), qPrintable(write->failure().value_or(QString())));
        QCOMPARE(contentsOf(file), contentsOfWrite(char(last.unicode()), 0));
        // A file removed through FUSE while open stays, hidden, until closed.
        QTRY_COMPARE_WITH_TIMEOUT(namesIn(on.folder).join(' '), QString("f.qpxml"), 5000);
    }

    // A write in progress holds its temporary file against every clean-up
    // of what killed writes left: against one whose user's locks are in
    // another folder (a copy of the program whose private folders differ),
    // by its lock on the file itself; against a write through a FUSE view of
    // the folder, whose locks on files are its own, by the user's lock on
    // the file's name, or its turn, which a view of the folder meets. Each
    // write then takes the file's place, and nothing is left.
    void aCleanUpLeavesAFileAWriteHoldsAlone_data()
    {
        QTest::addColumn<QString>("other");  // what cleans up beside the write
        QTest::addColumn<bool>("unnamedFiles");
        for (const bool unnamed : {true, false}) {
            const char* const file = unnamed ? "an unnamed file" : "a file named from the start";
            QTest::addRow("a clean-up with its locks in another folder, %s", file)
                << "other locks" << unnamed;
            QTest::addRow("a write through a FUSE view of the folder, %s", file) << "view" << unnamed;
        }
    }
    void aCleanUpLeavesAFileAWriteHoldsAlone()
    {
        QFETCH(QString, other);
        QFETCH(bool, unnamedFiles);
        Disk on = other == "view" ? diskOf("a bindfs view") : diskOf("unnamed files");
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem beneath = other == "view" ? at("beneath") : on.folder;
        const FolderItem file = beneath.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        // The write holds its file at a temporary name: named from the
        // start, once it is written; unnamed, once named in its turn.
        const QList<RefusedCall> refused =
            unnamedFiles ? QList<RefusedCall> {} : QList<RefusedCall> {kNoUnnamedFiles};
        StoppedWrite write(file, "mine", {unnamedFiles ? "rename" : "fdatasync"}, refused);
        QVERIFY(write.goOn());
        if (!write.filtered())
            QSKIP("the system takes no filter of a thread's system calls");
        const QStringList held = namesIn(beneath);
        QCOMPARE(held.size(), 2);

        std::unique_ptr<StoppedWrite> viewWrite;
        if (other == "other locks") {
            const QTemporaryDir locks;
            QVERIFY(locks.isValid());
            const UserLocks elsewhere = UserLocks::in({locks.path()});
            const FileDescriptor folder(
                ::open(QFile::encodeName(beneath.absolutePath()).constData(), O_RDONLY | O_DIRECTORY));
            QVERIFY(folder.valid());
            RemoveLeftovers(folder.get(), quint64(statusOf(beneath).st_ino), "f.qpxml", &elsewhere);
        } else {
            // A write through the view cleans up first. It takes the file's
            // place at once where the write beneath has not come to its turn
            // yet (its file named from the start); else it waits for that
            // turn, and comes second.
            viewWrite = std::make_unique<StoppedWrite>(on.folder.child("f.qpxml"), "theirs",
                                                       QStringList {"pause"}, QList<RefusedCall> {});
            QCOMPARE(viewWrite->goOn(), unnamedFiles);
            if (!unnamedFiles)
                QVERIFY2(!viewWrite->refusal(), qPrintable(viewWrite->failure().value_or(QString())));
        }
        for (const QString& name : held)
            QVERIFY2(beneath.child(name).exists(), qPrintable(name + " was removed"));
        while (write.goOn()) { }
        QVERIFY2(!write.refusal(), qPrintable(write.failure().value_or(QString())));
        const bool viewLast = viewWrite && unnamedFiles;
        if (viewLast) {
            while (viewWrite->goOn()) { }
            QVERIFY2(!viewWrite->refusal(), qPrintable(viewWrite->failure().value_or(QString())));
        }
        QCOMPARE(contentsOf(file), QByteArray(viewLast ? "theirs" : "mine"));
        QTRY_COMPARE(namesIn(beneath), QStringList {"f.qpxml"});
    }

    // A file another program puts at the name after the last look found
    // none, right before the written contents take the name, is not
    // replaced unseen: where the file system can, the rename refuses to
    // replace; elsewhere the written file is linked at the name, which never
    // replaces. The write looks again and finds the other's file: a note's
    // save, which holds the record of the file it read, is refused as
    // another program's change; a write without one (a first save, a copy,
    // an export) takes its place then, its file kept at the temporary name
    // it was given meanwhile (the system links a file made without a name
    // once only).
    void aFileThatComesRightBeforeTheRenameIsNotReplaced_data()
    {
        QTest::addColumn<QString>("disk");  // as diskOf() takes it
        QTest::addColumn<bool>("noReplaceRename");
        QTest::addColumn<bool>("recorded");
        for (const char* disk : {"unnamed files", "named files", "a bindfs view"}) {
            for (const bool recorded : {true, false}) {
                const char* const write = recorded ? "a save" : "a write without a record";
                QTest::addRow("%s, a rename that can refuse to replace, %s", disk, write)
                    << QString(disk) << true << recorded;
                QTest::addRow("%s, no such rename, %s", disk, write) << QString(disk) << false << recorded;
            }
        }
    }
    void aFileThatComesRightBeforeTheRenameIsNotReplaced()
    {
        QFETCH(QString, disk);
        QFETCH(bool, noReplaceRename);
        QFETCH(bool, recorded);
        const Disk on = diskOf(disk);
        if (on.mount && !on.mount->mounted())
            QSKIP(qPrintable(on.mount->problem()));
        const FolderItem file = on.folder.child("f.qpxml");
        std::optional<FileWay> record = writtenRecord(file, "read");
        if (!recorded)
            record.reset();
        QVERIFY(file.remove());
        QList<RefusedCall> refused = on.refused;
        if (!noReplaceRename)
            refused << RefusedCall {SYS_renameat2, EINVAL};
        // Where the file system can rename without replacing, the write
        // stops at that rename; else at the link that stands for it (an
        // unnamed file is linked at its temporary name first).
        QStringList stops {"rename"};
        if (!noReplaceRename)
            stops = disk == "unnamed files" ? QStringList {"link", "link"} : QStringList {"link"};
        StoppedWrite write(file, "mine", stops, refused, record);
        for (qsizetype i = 0; i < stops.size(); ++i) {
            QVERIFY(write.goOn());
            if (!write.filtered())
                QSKIP("the system takes no filter of a thread's system calls");
        }
        // Another program's file, made at the name.
        const int theirs = ::open(QFile::encodeName(file.absolutePath()).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(theirs >= 0);
        QCOMPARE(::write(theirs, "theirs", 6), ssize_t(6));
        ::close(theirs);
        while (write.goOn()) { }
        if (recorded) {
            QVERIFY(write.refusal());
            QCOMPARE(write.refusal()->kind, Kind::FileChanged);
            QCOMPARE(contentsOf(file), QByteArray("theirs"));
        } else {
            QVERIFY2(!write.refusal(), qPrintable(write.failure().value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray("mine"));
        }
        QTRY_COMPARE(namesIn(on.folder), QStringList {"f.qpxml"});
    }
};

QP_TEST_MAIN(TestTemporaryFile)
#include "tst_temporaryfile.moc"
