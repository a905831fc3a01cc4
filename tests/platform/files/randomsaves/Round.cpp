/*
 * Sets up, runs and ends one round of the randomised save run. setUp makes the round's folder and
 * its disk: plain folders, a bindfs view over a folder beneath it, or a FAT or exFAT image. It
 * then writes the note with its owner, mode, attribute and access-control lists, plants files at
 * temporary names, and starts the lock holders, waiting for each to report. run forks a child for
 * each copy and each reader, holds them all at one StartingLine, and then lets them go. It kills
 * copies or pulls the stick at their planned moments and collects each copy's status in plan order
 * for the checks. Teardown ends the holders before it drops the mount and removes the folder.
 */
#include "Round.h"

#include "FileAttributes.h"
#include "Mounts.h"
#include "SavingCopies.h"
#include "SystemCalls.h"
#include "TestDisks.h"
#include "TwoProcesses.h"
#include "WriterTests.h"
#include "platform/files/FileWay.h"
#include "platform/files/TemporaryFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using qptest::contentsOfWrite;

namespace randomsaves {

// Holders go first and the mount second: a holder may still have a file on the mount open.
Round::~Round()
{
    stopHolders();
    m_mount.reset();
    removeAll(m_folder);
}

void Round::stopHolders()
{
    // std::exchange leaves -1 behind, so a second call (checkDisk, then this destructor) closes
    // nothing twice.
    for (int& fd : m_holdersUntil)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    // Each holder is reaped, and the list is cleared so a later call waits for none.
    for (const pid_t holder : std::as_const(m_holders))
        ::waitpid(holder, nullptr, 0);
    m_holders.clear();
}

QString Round::pathBy(Reach reach) const
{
    switch (reach) {
    // FolderLink goes through the "link" symlink to the note's folder, FileLink through a symlink
    // to the note itself, and Beneath past any view.
    case Reach::Direct: return notePath();
    case Reach::FolderLink: return m_folder + "/link/" + m_plan.spelled();
    case Reach::FileLink: return m_folder + "/links/" + m_plan.spelled();
    case Reach::Beneath: return realNotePath();
    }
    // Reached only for a Reach value that no case lists.
    return {};
}

std::optional<QString> Round::setUp()
{
    // Copies and readers run as other users, so the round's folder must let them through.
    if (!QDir().mkpath(m_folder) || !qptest::setMode(FolderItem(m_folder), 0755))
        return QString("cannot make %1").arg(m_folder);
    // freshLocks starts each of the plan's users with no folder of locks.
    if (m_plan.freshLocks)
        for (const uid_t uid : m_plan.users())
            removeAll(locksFolderOf(uid));
    // On plain folders, the folder the copies reach and the real one are the same.
    if (m_plan.disk == "unnamed files" || m_plan.disk == "named files") {
        m_realNotes = m_folder + "/notes";
        m_notes = m_realNotes;
    } else if (m_plan.onView()) {
        const QString beneath = m_folder + "/beneath";
        QDir().mkpath(beneath);
        qptest::setMode(FolderItem(beneath), 0755);
        QStringList options;
        // These FUSE options keep the view from caching what it knows of names and attributes, so
        // a change made beneath shows through it at once.
        if (m_plan.mixedView())
            options << "attr_timeout=0"
                    << "entry_timeout=0"
                    << "negative_timeout=0"
                    << "direct_io";
        m_mount = std::make_unique<qptest::BindfsView>(beneath, m_folder + "/view", options);
        m_realNotes = beneath + "/notes";
        m_notes = m_folder + "/view/notes";
    } else {
        const bool fat = m_plan.disk == "a FAT disk";
        m_image = m_folder + (fat ? "/fat.img" : "/exfat.img");
        const QString at = m_folder + (fat ? "/fat" : "/exfat");
        if (fat)
            m_mount = std::make_unique<qptest::FatDisk>(m_image, at, 16384);
        else
            m_mount = std::make_unique<qptest::ExfatDisk>(m_image, at);
        // For a pulled stick that is not pulledDeep, the note's folder is the mount point itself,
        // so after the detach check() finds the bare mount point there.
        m_realNotes = m_plan.pulled && !m_plan.pulledDeep ? at : at + "/notes";
        m_notes = m_realNotes;
    }
    // A disk that did not mount makes the round skipped, with the mount's own reason.
    if (m_mount && !m_mount->mounted())
        return m_mount->problem();
    if (!QDir().mkpath(m_realNotes))
        return QString("cannot make %1").arg(m_realNotes);
    const QByteArray notes = encoded(m_realNotes);
    // FAT keeps no owners or modes, so the note is given to its user only elsewhere.
    if (keepsOwners()) {
        const FileDescriptor folder(::open(notes.constData(), O_RDONLY | O_DIRECTORY));
        if (!giveFile(folder.get(), m_plan.user, groupOf(m_plan.user), m_plan.folderMode))
            return QString("cannot give %1 to its user").arg(m_realNotes);
        // A default list on the folder passes to new files made in it. With folderMode 0750 it
        // gives the owning group 5 and others 0, and the reader 5.
        if (m_plan.defaultList) {
            const QByteArray list =
                qptest::accessList({{qptest::kOwner, 7, qptest::kNoId},
                                    {qptest::kUser, 5, kReader},
                                    {qptest::kOwningGroup, (m_plan.folderMode >> 3) & 7, qptest::kNoId},
                                    {qptest::kMask, 7, qptest::kNoId},
                                    {qptest::kOthers, m_plan.folderMode & 7, qptest::kNoId}});
            if (::setxattr(notes.constData(), "system.posix_acl_default", list.constData(),
                           size_t(list.size()), 0) != 0)
                return QString("the folder takes no default access-control list");
        }
    }
    // The ways to the note.
    const QString linked = m_plan.onView() ? m_notes : m_realNotes;
    QDir().mkpath(m_folder + "/links");
    // "link" names the folder (the view's, on a view), and "links/<spelled>" names the note by its
    // path as copies reach it.
    if (!QFile::link(linked, m_folder + "/link") ||
        !QFile::link(notePath(), m_folder + "/links/" + m_plan.spelled()))
        return QString("cannot make the links to the note");

    // The note, as it was last saved.
    const QByteArray note = contentsOfWrite('-', 0, m_plan.noteSize);
    {
        // O_EXCL makes setUp fail rather than reuse a note already there; giveFile sets the real
        // mode afterwards.
        const FileDescriptor fd(
            ::open(encoded(m_realNotes + u'/' + m_plan.name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (!fd.valid() || ::write(fd.get(), note.constData(), size_t(note.size())) != note.size())
            return QString("cannot write the note");
        // The attribute first: a user may not give a file they may not
        // write one.
        if (m_plan.attribute && ::fsetxattr(fd.get(), "user.quillpads-test", "kept", 4, 0) != 0)
            return QString("the note takes no user attribute");
        if (keepsOwners() && !giveFile(fd.get(), m_plan.user, groupOf(m_plan.user), m_plan.noteMode))
            return QString("cannot give the note to its user");
        // The mask takes the group bits with read added, so the reader's read survives it. With
        // noteMode 0600: owner 6, group 0, mask 4, others 0, and the reader may still read.
        if (m_plan.accessList) {
            const uint mode = m_plan.noteMode;
            const QByteArray list =
                qptest::accessList({{qptest::kOwner, (mode >> 6) & 7, qptest::kNoId},
                                    {qptest::kUser, 4, kReader},
                                    {qptest::kOwningGroup, (mode >> 3) & 7, qptest::kNoId},
                                    {qptest::kMask, ((mode >> 3) & 7) | 4, qptest::kNoId},
                                    {qptest::kOthers, mode & 7, qptest::kNoId}});
            if (::fsetxattr(fd.get(), "system.posix_acl_access", list.constData(), size_t(list.size()), 0) !=
                0)
                return QString("the note takes no access-control list");
        }
    }
    // The second name keeps the note as first written; checkPlanted compares it after the saves.
    if (m_plan.noteHardLink &&
        ::link(encoded(realNotePath()).constData(),
               encoded(m_realNotes + "/second name.qpxml").constData()) != 0)
        return QString("the note takes no second name");
    // Taken only once every change to the note is made; checkNote compares against it.
    m_noteBefore = attributesOf(realNotePath());
    if (m_plan.team)
        for (const uid_t uid : {kOwner, kMate, kReader})
            m_accessBefore.insert(uid, accessOf(realNotePath(), uid));
    // Files named other-N are left out of namesNow, and checkNames only counts them.
    for (int i = 0; i < m_plan.manyFiles; ++i)
        if (!plantFile(m_realNotes + QString("/other-%1").arg(i), {}, m_plan.user, 0644, keepsOwners()))
            return QString("cannot make the other files");

    // What stands at the temporary names, and the locks on them.
    if (::pipe2(m_holdersUntil, O_CLOEXEC) != 0)
        qFatal("cannot make a pipe");
    // The plan's holders of the note are pointed at its real path, beneath any view.
    QList<Holder> holders = m_plan.noteHolders;
    for (Holder& holder : holders)
        holder.path = realNotePath();
    for (const Planted& planted : m_plan.planted) {
        const QString path = m_realNotes + u'/' + plantedName(planted.index);
        // checkPlanted expects these contents back, for example "planted 3" at index 3.
        const QByteArray contents = "planted " + QByteArray::number(planted.index);
        bool made = true;
        switch (planted.kind) {
        case Planted::Kind::Leftover:
        case Planted::Kind::StrangersFile:
        case Planted::Kind::HeldLeftover:
        case Planted::Kind::ReadLocked:
            made = plantFile(path, contents, planted.owner, planted.mode, keepsOwners());
            break;
        case Planted::Kind::HardLink:
        case Planted::Kind::SymbolicLink: {
            // One keep.txt serves every hard or symbolic link that is planted. It is made and
            // recorded the first time only, readable by its owner so its contents can be checked.
            const QString keep = m_realNotes + "/keep.txt";
            if (!QFileInfo::exists(keep)) {
                made = plantFile(keep, "kept", planted.owner, planted.mode | 0400, keepsOwners());
                m_keepBefore = attributesOf(keep);
            }
            // A failed keep.txt fails the plant, as does a failed link. The symbolic link is
            // relative, so it resolves within the note's folder.
            made = made &&
                (planted.kind == Planted::Kind::HardLink
                     ? ::link(encoded(keep).constData(), encoded(path).constData()) == 0
                     : QFile::link("keep.txt", path));
            break;
        }
        case Planted::Kind::Folder: made = QDir().mkdir(path); break;
        }
        if (!made)
            return QString("cannot plant %1").arg(plantedShown(planted.kind));
        // Locked by the name the copies spell: FUSE keeps what it knows of
        // a file, its locks among them, apart for each spelling of its name
        // (as a write of the program that spells it so holds the user's lock
        // on the name, which does not go by letter case).
        const QString spelled = m_realNotes + u'/' +
            QString::fromUtf8(FixedTemporaryName(encoded(m_plan.spelled()), planted.index));
        // A held leftover is locked by the test's own user; a read-locked one by the reader, with
        // the plant's lock.
        if (planted.kind == Planted::Kind::HeldLeftover)
            holders << Holder {spelled, ::geteuid(), "fcntl write (open file)"};
        else if (planted.kind == Planted::Kind::ReadLocked)
            holders << Holder {spelled, kReader, planted.lock};
    }
    // Each holder writes one byte here, and 1 means its lock is taken.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        qFatal("cannot make a pipe");
    for (const Holder& holder : holders)
        m_holders << holdLock(holder, ready[1], m_holdersUntil);
    ::close(ready[1]);
    bool held = true;
    for (qsizetype i = 0; i < holders.size(); ++i) {
        char told = 0;
        // The read comes first, so one byte is consumed for each holder even after a failure.
        held = ::read(ready[0], &told, 1) == 1 && told == 1 && held;
    }
    ::close(ready[0]);
    if (!held)
        return QString("a lock could not be taken");
    return std::nullopt;
}

void Round::runCopy(const CopyPlan& copy, qptest::StartingLine& line)
{
    // A runtime folder of the copy's own, where its environment names one.
    const QString otherRuntime = m_folder + QString("/runtime-%1").arg(QChar(copy.letter));
    // Other gives the copy a runtime folder of its own, owned by its user and mode 0700.
    if (copy.environment == Environment::Other &&
        (!QDir().mkpath(otherRuntime) ||
         ::chown(encoded(otherRuntime).constData(), copy.uid, gid_t(-1)) != 0 ||
         !qptest::setMode(FolderItem(otherRuntime), 0700)))
        qFatal("cannot make a runtime folder");
    const QHash<char, qsizetype> sizes = m_plan.sizes();
    // Copies are lettered from 'A', so 'C' logs to slot 2.
    SharedLog& log = m_shared->copies[copy.letter - 'A'];
    const bool named = m_plan.disk == "named files";
    m_copies << runChild([&] {
        // Every child of the test starts with the test's state of Qt's
        // random generator, and would draw the very same random temporary
        // names; copies of the program started by the user each draw their
        // own. Each copy moves it on by a stretch of its own, far longer
        // than all it draws in a round.
        QRandomGenerator::global()->discard(quint64(copy.letter - 'A' + 1) << 20);
        becomeInChild(copy.uid);
        if (copy.environment == Environment::Other)
            qputenv("XDG_RUNTIME_DIR", encoded(otherRuntime));
        else if (copy.environment == Environment::None)
            qunsetenv("XDG_RUNTIME_DIR");
        // Where unnamed files cannot be refused, the child ends with status 77, which checkCopies
        // reports as a bad status.
        if (named && !qptest::refuseCalls({qptest::kNoUnnamedFiles}))
            ::_exit(77);
        const FolderItem file(pathBy(copy.reach));
        std::optional<std::pair<FileWay, QByteArray>> opened = qptest::readAsOpened(file);
        if (!opened) {
            log.add("failed - the note could not be opened");
            // A copy that failed still reports ready, so run's waitReady count is reached.
            line.readyAndWait();
            ::_exit(0);
        }
        // This "open" line is what checkCopies takes as a killed copy's view when it saved nothing
        // later.
        log.add("open " + wholeWriteOf(opened->second, sizes));
        line.readyAndWait();
        saveAsACopy(copy, file, sizes, std::move(*opened), QDeadlineTimer(m_plan.milliseconds), log);
    });
}

void Round::run()
{
    qptest::StartingLine line;
    for (const CopyPlan& copy : m_plan.copies)
        runCopy(copy, line);
    const QHash<char, qsizetype> sizes = m_plan.sizes();
    for (qsizetype i = 0; i < m_plan.readers.size(); ++i) {
        const ReaderPlan& reader = m_plan.readers[i];
        // Each reader writes its counts to its own slot, and checkReaders reads them by the same
        // index.
        ReadCounts& counts = m_shared->readers[i];
        const std::atomic<int>& stop = m_shared->stop;
        m_readers << runChild([&] {
            becomeInChild(reader.uid);
            line.readyAndWait();
            readOverAndOver(reader, pathBy(reader.reach), sizes, stop, counts);
        });
    }
    // The count is every copy and every reader; a child that never reports ready stalls the round
    // here.
    line.waitReady(int(m_plan.copies.size() + m_plan.readers.size()));
    // Each copy has read the note: it is gone from there on (removed
    // through the view, as a change beneath it would not show there at
    // once).
    if (!m_plan.noteThere)
        ::unlink(encoded(notePath()).constData());
    line.start();
    QElapsedTimer started;
    started.start();
    // Waiting for copies ends a minute past the plan's time for saving.
    const QDeadlineTimer deadline(m_plan.milliseconds + 60000);
    // Sleeps until the given time after start, or not at all if it has passed: with killAfter 300
    // and 120 elapsed, it sleeps 180.
    const auto sleepUntil = [&](int milliseconds) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(qMax(qint64(0), milliseconds - started.elapsed())));
    };
    for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
        const CopyPlan& copy = m_plan.copies[i];
        // Kills go in plan order, each timed from start, so a later but earlier-timed kill goes at
        // once.
        if (copy.kill == CopyPlan::Kill::AtMoment) {
            sleepUntil(copy.killAfter);
            ::kill(m_copies[i], SIGKILL);
        }
    }
    if (m_plan.pulled) {
        // Taken away at once from where it was mounted, as a pulled stick
        // is; what is open on it is left to end.
        sleepUntil(m_plan.pullAfter);
        ::umount2(encoded(m_mount->path()).constData(), MNT_DETACH);
        // A fresh empty folder stands at the note's folder path once the stick is gone.
        if (m_plan.pulledDeep)
            QDir().mkdir(m_realNotes);
    }
    // Statuses are kept in plan order; checkCopies indexes them by copy.
    for (const pid_t copy : std::as_const(m_copies)) {
        const auto [status, inTime] = waitFor(copy, deadline);
        m_copyStatus << status;
        m_copyInTime << inTime;
    }
    // Readers are stopped only once every copy has ended, so they read through all the saves.
    m_shared->stop.store(1);
    for (const pid_t reader : std::as_const(m_readers))
        waitFor(reader, QDeadlineTimer(30000));
}

}  // namespace randomsaves
