// The atomic writer: written relative to the folder it opened and judged,
// never redirected by a folder swapped meanwhile; a folder is the one a file
// came from by identity or by place; another program's change is found from
// the file's stamp and, where that changed alone, its contents; permissions
// are kept, nothing is left behind, and a failure says who refuses.

#include "TestEnvironment.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileWay.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

using Kind = WriteRefusal::Kind;

QByteArray contentsOf(const FolderItem& file)
{
    return file.readAll(qptest::kReadLimit).value_or("<unread>");
}

/// The record a note keeps of its file once it has written it.
FileWay writtenRecord(const FolderItem& file, const QByteArray& data)
{
    AtomicFileWriter writer(file);
    if (writer.write(data))
        qFatal("cannot write %s", qPrintable(file.absolutePath()));
    return writer.written();
}

/// Renames `from` over `to`, as a program that saves by renaming does.
bool renameOver(const FolderItem& from, const FolderItem& to)
{
    return ::rename(QFile::encodeName(from.absolutePath()).constData(),
                    QFile::encodeName(to.absolutePath()).constData()) == 0;
}

/// The files in a folder, hidden ones included.
QStringList namesIn(const FolderItem& folder)
{
    return QDir(folder.absolutePath())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

/// Runs as an ordinary user while it lives, when the tests run as the
/// superuser, whom no permission stops.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (::geteuid() == 0 && ::seteuid(kNobody) == 0)
            m_was = 0;
    }
    ~AsOrdinaryUser()
    {
        if (m_was == 0 && ::seteuid(0) != 0)
            qFatal("cannot become the superuser again");
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    static constexpr uid_t kNobody = 65534;

private:
    int m_was = -1;
};

}  // namespace

class TestAtomicFileWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FolderItem at(const QString& path) const { return FolderItem(m_dir.path() + u'/' + path); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const FolderItem& item : FolderItem(m_dir.path()).children())
            QVERIFY(item.isSymLink() ? QFile::remove(item.absolutePath()) : item.remove());
    }

    // Whether a folder is the one a file came from, over what the record
    // holds and what is found: the same folder by identity (device and
    // inode) or by place (canonical path) is the same folder; only another
    // place and another folder, or nothing, is not.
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
        if (now.contains("owner"))
            found.owner = then.owner + 1;
        if (now == "missing")
            found.state = FolderOnTheWay::State::Missing;
        if (now == "unseen")
            found.state = FolderOnTheWay::State::Unseen;
        QCOMPARE(found.sameFolderAs(then), same);
    }

    // A write judged against the record of the file as last written: what
    // happens to the folder on the way in between, and whether the write goes
    // ahead (into the folder the file came from) or is refused (with the
    // folder that changed named for the message).
    void aWriteGoesOnlyIntoTheFolderTheFileCameFrom_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("refused");    // -1: written
        QTest::addColumn<QString>("named");  // the folder the refusal names
        QTest::newRow("unchanged") << "" << -1 << "";
        QTest::newRow("moved, a link to it left in its place") << "moved-linked" << -1 << "";
        QTest::newRow("made again, the file moved back into it") << "remade-moved-back" << -1 << "";
        QTest::newRow("made again, empty") << "remade-empty" << -1 << "";
        QTest::newRow("swapped for a link to another folder")
            << "linked-elsewhere" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("a folder higher up swapped for a link")
            << "higher-linked" << int(Kind::FolderChanged) << "home";
        QTest::newRow("moved away") << "gone" << int(Kind::FolderGone) << "notes";
        QTest::newRow("made again by another user")
            << "remade-by-another" << int(Kind::FolderChanged) << "notes";
        QTest::newRow("the file replaced by a link") << "file-linked" << int(Kind::FileBecameLink) << "";
    }
    void aWriteGoesOnlyIntoTheFolderTheFileCameFrom()
    {
        QFETCH(QString, change);
        QFETCH(int, refused);
        QFETCH(QString, named);
        const FolderItem notes = at("home/notes");
        const FolderItem file = notes.child("f.qpxml");
        const FolderItem other = at("other/f.qpxml");
        QVERIFY(notes.createFolder() && at("other").createFolder());
        QVERIFY(!other.writeAllAtomically("another folder's file"));
        const FileWay record = writtenRecord(file, "mine");
        const FolderItem aside = at("home/notes-aside");

        const auto linkTo = [](const FolderItem& target, const FolderItem& link) {
            return QFile::link(target.absolutePath(), link.absolutePath());
        };
        if (change == "moved-linked")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && linkTo(aside, notes));
        if (change == "remade-moved-back")
            QVERIFY(QFile::rename(notes.absolutePath(), aside.absolutePath()) && notes.createFolder() &&
                    QFile::rename(aside.child("f.qpxml").absolutePath(), file.absolutePath()));
        if (change == "remade-empty")
            QVERIFY(notes.remove() && notes.createFolder());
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
            QCOMPARE(::chown(QFile::encodeName(notes.absolutePath()).constData(), AsOrdinaryUser::kNobody,
                             AsOrdinaryUser::kNobody),
                     0);
        }
        if (change == "file-linked")
            QVERIFY(QFile::remove(file.absolutePath()) && linkTo(other, file));

        AtomicFileWriter writer(file, record);
        const std::optional<WriteRefusal> refusal = writer.write("new");
        QCOMPARE(contentsOf(other), QByteArray("another folder's file"));
        if (refused < 0) {
            QVERIFY2(!refusal, qPrintable(refusal ? refusal->reason : QString()));
            QCOMPARE(contentsOf(file), QByteArray("new"));
            if (change == "moved-linked")
                QCOMPARE(contentsOf(aside.child("f.qpxml")), QByteArray("new"));
            // The next write compares with this one, with no refusal.
            QVERIFY(!AtomicFileWriter(file, writer.written()).write("newer"));
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(int(refusal->kind), refused);
        if (change == "remade-by-another")
            QCOMPARE(refusal->change->kind, WayChange::Kind::OtherOwner);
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
    // like one (the same contents under another stamp) is not.
    void anotherProgramsChangeIsFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a new file renamed over it") << "renamed-over" << true;
        QTest::newRow("rewritten in place, same size") << "in-place" << true;
        QTest::newRow("rewritten in place, longer") << "in-place-longer" << true;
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
        const auto rewriteInPlace = [&](const QByteArray& text) {
            const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC);
            return fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size() &&
                ::close(fd) == 0;
        };
        if (change == "renamed-over")
            QVERIFY(!at("tmp").writeAllAtomically("your") && renameOver(at("tmp"), file));
        if (change == "same-renamed-over")
            QVERIFY(!at("tmp").writeAllAtomically("mine") && renameOver(at("tmp"), file));
        if (change == "in-place")
            QVERIFY(rewriteInPlace("your"));
        if (change == "in-place-longer")
            QVERIFY(rewriteInPlace("yours"));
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
        std::thread swapper([&] {
            while (!stop) {
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                    ++swaps;
                std::this_thread::yield();
            }
        });
        constexpr int kWrites = 2000;
        int landed = 0;
        int refused = 0;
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
        stop = true;
        swapper.join();
        // Back in place, whichever way the last exchange left them.
        if (notes.isSymLink())
            QCOMPARE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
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

    // What is written keeps the old file's permissions; a new file gets the
    // usual ones; a file written through its own link stays that link.
    void permissionsAndLinksAreKept()
    {
        const FolderItem file = at("f.txt");
        QVERIFY(!file.writeAllAtomically("old"));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(file.absolutePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
        QCOMPARE(::chmod(QFile::encodeName(file.absolutePath()).constData(), 0640), 0);
        QVERIFY(!file.writeAllAtomically("new"));
        QCOMPARE(::stat(QFile::encodeName(file.absolutePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));

        const FolderItem link = at("link.txt");
        QVERIFY(QFile::link(file.absolutePath(), link.absolutePath()));
        QVERIFY(!link.writeAllAtomically("through"));
        QVERIFY(link.isSymLink());
        QCOMPARE(contentsOf(file), QByteArray("through"));
        QCOMPARE(namesIn(FolderItem(m_dir.path())), (QStringList {"f.txt", "link.txt"}));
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
                                          << "The file is read-only: Quillpads may not change it.";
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
