// The checks of what a round of the randomised save run left: what each
// copy and reader told, the note, the names in its folder, what was
// planted there, the users' folders of locks and the disk.

#include "Round.h"

#include "FileAttributes.h"
#include "FileReads.h"
#include "Mounts.h"
#include "SavingCopies.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"
#include "platform/files/TemporaryFile.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <numeric>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using qptest::contentsOfWrite;

namespace randomsaves {

QSet<QString> Round::namesNow() const
{
    QSet<QString> names;
    for (const QString& name : qptest::namesIn(FolderItem(m_realNotes)))
        if (!name.startsWith("other-"))
            names << nameKey(name);
    return names;
}

QString Round::describe(const QString& name) const
{
    const QString path = m_realNotes + u'/' + name;
    struct stat info { };
    if (::lstat(encoded(path).constData(), &info) != 0)
        return name + " (gone)";
    const QByteArray contents = S_ISREG(info.st_mode) ? qptest::contentsOf(FolderItem(path)) : QByteArray();
    return QString("%1 (%2 bytes, mode %3, owner %4, %5 links%6)")
        .arg(name)
        .arg(info.st_size)
        .arg(octal(info.st_mode & 07777))
        .arg(info.st_uid)
        .arg(info.st_nlink)
        .arg(contents.isEmpty() ? QString() : ": " + QString::fromUtf8(partShown(contents, m_plan.sizes())));
}

void Round::runFinalSaves(QStringList& problems)
{
    // Each user's next save, made with the note read anew, as the program
    // makes it once the user has seen the note: it removes what the user's
    // killed writes left. A note the owner may not write is made writable
    // first (the owner's chmod u+w), as its message tells.
    QList<uid_t> savers = m_plan.users();
    for (const Planted& planted : m_plan.planted)
        if (planted.removed() && !savers.contains(planted.owner))
            savers << planted.owner;
    struct stat info { };
    if (keepsOwners() && ::lstat(encoded(realNotePath()).constData(), &info) == 0 &&
        !(info.st_mode & S_IWUSR)) {
        ::chmod(encoded(realNotePath()).constData(), (info.st_mode & 07777) | S_IWUSR);
        m_madeWritable = true;
    }
    const QHash<char, qsizetype> sizes = m_plan.sizes();
    for (qsizetype i = 0; i < savers.size(); ++i) {
        const uid_t uid = savers[i];
        if (QFileInfo::exists(realNotePath()) && accessOf(realNotePath(), uid) != (R_OK | W_OK))
            continue;  // a team-mate the note's mode leaves out
        SharedLog& log = m_shared->finals[i];
        const pid_t saver = runChild([&] {
            becomeInChild(uid);
            ::umask(022);
            const FolderItem file(notePath());
            const std::optional<std::pair<FileWay, QByteArray>> read = qptest::readAsOpened(file);
            AtomicFileWriter writer(file, read ? std::optional(read->first) : std::nullopt);
            std::optional<WriteRefusal> refusal = writer.refusal();
            if (!refusal)
                refusal = writer.write(contentsOfWrite('Z', int(i), sizes.value('Z')));
            log.add(refusal ? refusal->reason.toUtf8() : QByteArray("saved"));
        });
        const auto [status, inTime] = waitFor(saver, QDeadlineTimer(60000));
        const QByteArray told = m_shared->finals[i].lines().trimmed();
        if (!inTime || told != "saved")
            problems << QString("the %1's save after the round failed: %2")
                            .arg(userShown(uid), inTime ? QString::fromUtf8(told) : QString("it hung"));
        else
            m_finalSavers << uid;
    }
}

void Round::checkCopies(QStringList& problems)
{
    QList<QByteArray> told;
    const CopyPlan* killed = nullptr;
    for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
        const CopyPlan& copy = m_plan.copies[i];
        const int status = m_copyStatus[i];
        told << m_shared->copies[i].lines();
        if (!m_copyInTime[i]) {
            problems << QString("copy %1 did not end within a minute").arg(QChar(copy.letter));
        } else if (killedBySignal(status)) {
            if (copy.kill == CopyPlan::Kill::None)
                problems << QString("copy %1 was killed by signal %2")
                                .arg(QChar(copy.letter))
                                .arg(WTERMSIG(status));
            killed = &copy;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            problems << QString("copy %1 ended with status %2").arg(QChar(copy.letter)).arg(status);
        }
    }
    if (killed)
        ++m_tally["rounds with a copy killed"];
    const QByteArray last = qptest::contentsOf(FolderItem(realNotePath()));
    const QByteArray lastWrite = wholeWriteOf(last, m_plan.sizes());
    if (QFileInfo::exists(realNotePath()) && lastWrite.isEmpty())
        problems << "the note holds a part of a save: " + QString::fromUtf8(partShown(last, m_plan.sizes()));

    // The saves a killed copy made but could not tell: those the file or a
    // save saw. Each saw what the copy had seen last.
    QSet<QByteArray> toldSaves;
    QList<QByteArray> allSeen {lastWrite};
    for (const QByteArray& copy : std::as_const(told))
        for (const QByteArray& line : copy.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.first() == "saved" && words.size() == 3) {
                toldSaves << words[1];
                allSeen << words[2];
            }
        }
    if (killed) {
        QByteArray killedSaw;
        for (const QByteArray& line : told[killed->letter - 'A'].split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if ((words.first() == "saved" || words.first() == "read" || words.first() == "open") &&
                words.size() >= 2)
                killedSaw = words[1];
        }
        for (const QByteArray& write : std::as_const(allSeen))
            if (!write.isEmpty() && write[0] == killed->letter && !toldSaves.contains(write)) {
                told[killed->letter - 'A'] += "saved " + write + ' ' + killedSaw + '\n';
                toldSaves << write;
            }
    }
    const qptest::CopiesReport report = qptest::CopiesReport::of(told, last);
    int saves = 0;
    for (const int copy : report.saves)
        saves += copy;
    m_tally["saves"] += saves;
    m_tally["saves that found another's change"] +=
        std::accumulate(report.asked.cbegin(), report.asked.cend(), 0);
    if (!lastWrite.isEmpty() && lastWrite != "-0" && lastWrite[0] != 'Z' && !toldSaves.contains(lastWrite))
        problems << "the note holds a save no copy made: " + QString::fromLatin1(lastWrite);
    // Copies of one user take turns: none replaces another's save unseen
    // (which save was last is not known once the stick is pulled).
    // Different users take none.
    if (!m_plan.team && !m_plan.pulled && !report.unseen.isEmpty())
        problems << "saves replaced unseen: " + report.unseen.join(u' ');

    // No failure but another program's change, or a note the copy's user
    // may not write.
    for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
        const CopyPlan& copy = m_plan.copies[i];
        const int access = m_accessAfterCopies.value(copy.uid, R_OK | W_OK);
        for (const QByteArray& line : told[i].split('\n')) {
            if (!line.startsWith("failed ") && !line.startsWith("part "))
                continue;
            const QString reason = QString::fromUtf8(line.mid(line.indexOf(' ', 7) + 1));
            const bool notWritable = reason.startsWith("The file is yours, but read-only") ||
                reason.startsWith("The file belongs to");
            if (notWritable && !(access & W_OK))
                continue;
            // Once the stick is pulled, the note's folder is gone from its
            // path, or another stands there, and the note cannot be read.
            const QByteArray kind = line.split(' ').value(1);
            if (m_plan.pulled &&
                (kind == QByteArray::number(int(WriteRefusal::Kind::FolderGone)) ||
                 kind == QByteArray::number(int(WriteRefusal::Kind::FolderChanged)) ||
                 line == "part no file"))
                continue;
            if (readsUnsure(copy) &&
                (line.startsWith("part ") || reason == "refused as changed, unchanged")) {
                ++m_tally["reads of the program FUSE cut or garbled"];
                continue;
            }
            problems << QString("copy %1 (%2): %3")
                            .arg(QChar(copy.letter), userShown(copy.uid), QString::fromUtf8(line));
        }
    }
}

void Round::checkReaders(QStringList& problems)
{
    for (qsizetype i = 0; i < m_plan.readers.size(); ++i) {
        const ReadCounts& counts = m_shared->readers[i];
        const ReaderPlan& reader = m_plan.readers[i];
        if (counts.parts > 0 && m_plan.garbledReads())
            m_tally["reads fusefat garbled"] += counts.parts;
        else if (counts.parts > 0)
            problems << QString("reader %1 (%2) found a part of a save %3 times in %4 reads, first %5")
                            .arg(i)
                            .arg(reachShown(reader.reach))
                            .arg(counts.parts.load())
                            .arg(counts.reads.load())
                            .arg(QString::fromUtf8(counts.firstPart));
        // Only through FUSE is a file replaced by a rename missing for a
        // moment; and beneath a view, where a copy replaces it through the
        // view while it is open there: libfuse first moves a file open
        // through it away to a hidden name (.fuse_hidden...), then renames.
        if (counts.missingOnceThere > 0 && !m_plan.throughFuse(reader.reach) && !m_plan.onView())
            problems << QString("reader %1 (%2) found no note %3 times once it was there")
                            .arg(i)
                            .arg(reachShown(reader.reach))
                            .arg(counts.missingOnceThere.load());
    }
}

void Round::checkNote(QStringList& problems)
{
    const std::optional<Attributes> now = attributesOf(realNotePath());
    if (!now)
        return;  // gone, and no save wrote it anew
    if (!m_plan.noteThere) {
        // Written anew: as any new file its user makes there under the umask
        // of the save that made it, which saw the note as it was first
        // ("-0"). Where that save was not told (its copy was killed), under
        // one of the umasks of any copy. Later saves kept its permissions
        // and group (a team-mate's took its owner).
        QList<std::pair<const CopyPlan*, mode_t>> made;
        for (qsizetype i = 0; i < m_plan.copies.size(); ++i)
            for (const QByteArray& line : m_shared->copies[i].lines().split('\n'))
                if (line.startsWith("saved ") && line.endsWith(" -0"))
                    made << std::pair {&m_plan.copies[i],
                                       m_plan.copies[i].umasks[line.split(' ')[1].mid(1).toInt() % 8]};
        if (made.isEmpty())
            for (const CopyPlan& copy : m_plan.copies)
                for (const mode_t mask : copy.umasks)
                    made << std::pair {&copy, mask};
        QStringList expected;
        bool matches = false;
        for (const auto& [copy, mask] : std::as_const(made)) {
            const std::optional<Attributes> file =
                newFileAttributes(m_plan.throughFuse(copy->reach) ? m_notes : m_realNotes, copy->uid, mask);
            if (!file || expected.contains(file->shown()))
                continue;
            expected << file->shown();
            matches = matches ||
                (file->mode == now->mode && file->gid == now->gid && (m_plan.team || file->uid == now->uid));
        }
        if (!matches && !expected.isEmpty())
            problems << QString("the note written anew has %1, not what a new file gets: %2")
                            .arg(now->shown(), expected.join(" or "));
        return;
    }
    if (!m_plan.team) {
        if (now->mode != m_noteBefore->mode || now->uid != m_noteBefore->uid ||
            now->gid != m_noteBefore->gid || now->extended != m_noteBefore->extended)
            problems << QString("the note's attributes were not kept: %1, was %2")
                            .arg(now->shown(), m_noteBefore->shown());
        return;
    }
    // A team's note: whoever saved it last owns it, and everybody keeps
    // the access they had.
    if (now->gid != kTeam || (now->mode & 0007) != (m_noteBefore->mode & 0007) ||
        now->extended.value("user.quillpads-test") != m_noteBefore->extended.value("user.quillpads-test"))
        problems
            << QString("the team's note was not kept: %1, was %2").arg(now->shown(), m_noteBefore->shown());
    for (const uid_t uid : {kOwner, kMate, kReader})
        if (m_accessAfterCopies.value(uid) != m_accessBefore.value(uid))
            problems << QString("the %1 may do %2 with the team's note, not %3")
                            .arg(userShown(uid))
                            .arg(m_accessAfterCopies.value(uid))
                            .arg(m_accessBefore.value(uid));
}

void Round::checkNames(const QString& when, bool final, QStringList& problems)
{
    // What must be there: the note (once written), what the round put there
    // to stay, and, after the users' saves, nothing else.
    QSet<QString> kept;
    QSet<QString> mayStay;
    if (QFileInfo::exists(realNotePath()) || m_plan.noteThere)
        kept << nameKey(m_plan.name);
    if (m_plan.noteHardLink)
        kept << "second name.qpxml";
    if (m_keepBefore)
        kept << "keep.txt";
    // What a save of its owner removes is gone after their next save, and
    // may be gone before (a copy's save may have removed it).
    for (const Planted& planted : m_plan.planted) {
        const QString name = nameKey(plantedName(planted.index));
        if (!planted.removed())
            kept << name;
        else if (!final || !m_finalSavers.contains(planted.owner))
            mayStay << name;
    }
    const CopyPlan* killed = m_plan.killed();
    // Through FUSE a file removed while open keeps a hidden name for a
    // moment: the names are looked at until they settle.
    QSet<QString> names;
    QStringList extra;
    QStringList missing;
    const QDeadlineTimer deadline(5000);
    do {
        if (!extra.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        names = namesNow();
        extra.clear();
        missing.clear();
        for (const QString& name : std::as_const(names)) {
            if (kept.contains(name) || mayStay.contains(name))
                continue;
            // A killed copy's leftover, at a fixed temporary name or a
            // discard name (where it was removing its file), until the next
            // save of its user.
            bool leftByKilled = false;
            if (killed && !(final && m_finalSavers.contains(killed->uid))) {
                for (int index = 0; index < kFixedTemporaryNames; ++index)
                    leftByKilled = leftByKilled || name == nameKey(plantedName(index));
                for (int index = 0; index < kDiscardNames; ++index)
                    leftByKilled = leftByKilled || name == nameKey(discardName(index));
            }
            if (!leftByKilled)
                extra << name;
        }
        for (const QString& name : std::as_const(kept))
            if (!names.contains(name))
                missing << name;
    } while (!extra.isEmpty() && !deadline.hasExpired());
    if (!extra.isEmpty()) {
        QStringList shown;
        for (const QString& name : std::as_const(extra))
            shown << describe(name);
        problems << QString("%1, the note's folder holds what it should not: %2").arg(when, shown.join(", "));
    }
    if (!missing.isEmpty())
        problems << QString("%1, the note's folder lacks %2").arg(when, missing.join(", "));
    if (m_plan.manyFiles) {
        const int others =
            int(qptest::namesIn(FolderItem(m_realNotes)).filter(QRegularExpression("^other-")).size());
        if (others != m_plan.manyFiles)
            problems << QString("%1, %2 of the folder's %3 other files are left")
                            .arg(when)
                            .arg(others)
                            .arg(m_plan.manyFiles);
    }
}

void Round::checkPlanted(QStringList& problems)
{
    // What a save may not remove or change is as it was.
    for (const Planted& planted : m_plan.planted) {
        const QString path = m_realNotes + u'/' + plantedName(planted.index);
        if (planted.kind == Planted::Kind::StrangersFile || planted.kind == Planted::Kind::HeldLeftover) {
            const std::optional<Attributes> now = attributesOf(path);
            // (Read where the test may: as the superuser, or where the
            // file lets its owner.)
            const bool readable = ::geteuid() == 0 || (planted.mode & S_IRUSR);
            if (!now || (keepsOwners() && (now->uid != planted.owner || now->mode != planted.mode)) ||
                (readable &&
                 qptest::contentsOf(FolderItem(path)) != "planted " + QByteArray::number(planted.index)))
                problems << QString("the %1 at -%2 was changed")
                                .arg(plantedShown(planted.kind))
                                .arg(planted.index);
        }
    }
    if (m_keepBefore) {
        const std::optional<Attributes> now = attributesOf(m_realNotes + "/keep.txt");
        if (!now || now->mode != m_keepBefore->mode || now->uid != m_keepBefore->uid ||
            qptest::contentsOf(FolderItem(m_realNotes + "/keep.txt")) != "kept")
            problems << "keep.txt, hard-linked at a temporary name, was changed";
    }
    if (m_plan.noteHardLink) {
        const QString second = m_realNotes + "/second name.qpxml";
        const std::optional<Attributes> now = attributesOf(second);
        // (The owner's chmod u+w before the saves after the round gave it
        // that too, where the saves split it from the note no sooner.)
        if (!now || (now->mode & ~mode_t(m_madeWritable ? S_IWUSR : 0)) != m_noteBefore->mode ||
            qptest::contentsOf(FolderItem(second)) != contentsOfWrite('-', 0, m_plan.noteSize))
            problems << "the note's second name does not keep the note as it was";
    }
}

void Round::checkDisk(QStringList& problems)
{
    QList<uid_t> users = m_plan.users();
    for (const uid_t uid : std::as_const(m_finalSavers))
        if (!users.contains(uid))
            users << uid;
    for (const uid_t uid : std::as_const(users))
        if (const std::optional<QString> problem = locksFolderProblem(uid))
            problems << *problem;
    if (!m_plan.onFat())
        return;
    // The disk's own check finds nothing amiss once it is unmounted (and
    // its server has ended, once no file on it is open).
    stopHolders();
    m_mount.reset();
    const QString checker = m_plan.disk == "a FAT disk" ? "fsck.fat" : "fsck.exfat";
    const QString problem = qptest::RunProgram(qptest::SystemProgram(checker), {"-n", m_image});
    if (!problem.isEmpty())
        problems << problem;
}

QStringList Round::check()
{
    QStringList problems;
    // What each user of the round may do with the note once the copies
    // ended: a save of a note its user may not write fails, as it should.
    const QList<uid_t> users =
        m_plan.team ? QList<uid_t> {kOwner, kMate, kReader} : QList<uid_t> {m_plan.user};
    for (const uid_t uid : users)
        if (QFileInfo::exists(realNotePath()))
            m_accessAfterCopies.insert(uid, accessOf(realNotePath(), uid));
    checkCopies(problems);
    if (m_plan.pulled) {
        // No save went on in the bare mount point.
        QStringList left;
        for (const QString& name : qptest::namesIn(FolderItem(m_realNotes)))
            left << describe(name);
        if (!left.isEmpty())
            problems << "after the stick was pulled, a save went on in the bare mount point: it holds " +
                    left.join(", ");
        checkDisk(problems);
        return problems;
    }
    checkReaders(problems);
    if (keepsOwners())
        checkNote(problems);
    checkNames("once the copies ended", false, problems);
    runFinalSaves(problems);
    checkNames("after each user's next save", true, problems);
    checkPlanted(problems);
    checkDisk(problems);
    return problems;
}

}  // namespace randomsaves
