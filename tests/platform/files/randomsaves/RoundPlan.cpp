/*
 * Plans one round of the randomised save run and renders plans as text for the run's messages.
 * planRound seeds a Dice from roundSeed(seed, number) and draws every choice from it in a fixed
 * order, so the same seed and number give the same plan; a draw added, removed or moved shifts
 * every choice after it. Later choices lean on earlier ones: the disk limits the note's extras,
 * the copies and the reaches; the chosen users limit what is planted; and the folder's and the
 * note's modes decide whether the reader takes part. The *Shown functions name users, reaches,
 * environments and planted kinds for RoundPlan::shown().
 */
#include "RoundPlan.h"

#include "platform/files/TemporaryFile.h"

#include <QFile>

#include <random>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;

namespace randomsaves {

namespace {

// ---- the dice of a round

/// The seed of round `round` of the run of seed `seed`: each round's shape
/// follows from these two alone (splitmix64).
quint64 roundSeed(quint64 seed, int round)
{
    // Adding round + 1 keeps round 0 from mixing the bare seed. The shifts and multiplications
    // that follow spread every bit of the sum over the result.
    quint64 z = seed + quint64(round + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class Dice {
public:
    explicit Dice(quint64 seed) : m_engine(seed) { }
    /// A number from `low` to `high`, both included.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    // Exactly `percent` of the 100 values fall below it, so chance(0) never holds and chance(100)
    // always does.
    bool chance(int percent) { return between(0, 99) < percent; }
    // Needs a non-empty list. A value listed twice is picked twice as often.
    template <typename T> T pick(const QList<T>& from) { return from[between(0, int(from.size()) - 1)]; }
    /// A note's size, spread evenly over its order of magnitude, from a few
    /// bytes up to `largest`.
    qsizetype size(qsizetype largest)
    {
        // A power of two is drawn first, then the size within its doubling: bits 3 gives 4 to 8
        // bytes, and bits 21 gives 1 to 2 MiB. The cap cuts the top, so with a largest of 256 KiB
        // (2^18), bits 19 to 21 all give exactly 256 KiB.
        const int bits = between(3, 21);
        return qMin(largest, qsizetype(between(1 << (bits - 1), 1 << bits)));
    }

private:
    std::mt19937_64 m_engine;
};

}  // namespace

QList<gid_t> groupsOf(uid_t uid)
{
    // Matches groupOf(): only the owner and the team-mate share kTeam.
    if (uid == kOwner || uid == kMate)
        return {gid_t(uid), kTeam};
    return {gid_t(uid)};
}

QString userShown(uid_t uid)
{
    switch (uid) {
    case 0: return "root";
    case kOwner: return "owner";
    case kMate: return "team-mate";
    case kReader: return "reader";
    case kStranger: return "stranger";
    default: return QString("user %1").arg(uid);
    }
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString octal(uint mode)
{
    // Zero-padded to four octal digits, so 0644 shows as 0644 and 02770 as 2770.
    return QString("%1").arg(mode, 4, 8, QChar(u'0'));
}

QString reachShown(Reach reach)
{
    switch (reach) {
    case Reach::Direct: return "direct";
    case Reach::FolderLink: return "folder link";
    case Reach::FileLink: return "file link";
    case Reach::Beneath: return "beneath the view";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString environmentShown(Environment environment)
{
    switch (environment) {
    case Environment::Same: return "same XDG_RUNTIME_DIR";
    case Environment::Other: return "other XDG_RUNTIME_DIR";
    case Environment::None: return "no XDG_RUNTIME_DIR";
    }
    return {};
}

QString plantedShown(Planted::Kind kind)
{
    switch (kind) {
    case Planted::Kind::Leftover: return "leftover";
    case Planted::Kind::HardLink: return "hard link of keep.txt";
    case Planted::Kind::StrangersFile: return "another user's file";
    case Planted::Kind::SymbolicLink: return "symbolic link";
    case Planted::Kind::Folder: return "folder";
    case Planted::Kind::HeldLeftover: return "leftover held by a write lock";
    case Planted::Kind::ReadLocked: return "leftover locked by a reader";
    }
    return {};
}

QString RoundPlan::shown() const
{
    QStringList lines;
    // The multi-argument arg() fills %1 to %3, and each later arg() fills the lowest placeholder
    // left. So %13 (no FUSE caches) lands after the disk and %14 (the other spelling) after the
    // note's name, though both are given last.
    lines << QString("disk: %1%13; note \"%2\"%14 %3, %4 bytes%5%6%7%8%9; folder %10%11%12")
                 .arg(disk, name, noteThere ? "there" : "gone once read")
                 .arg(noteSize)
                 .arg(onFat() ? QString() : ", mode " + octal(noteMode))
                 .arg(attribute ? ", a user attribute" : "")
                 .arg(accessList ? ", an access-control list naming the reader" : "")
                 .arg(noteHardLink ? ", a second name" : "")
                 .arg(team ? ", a team's note" : "")
                 .arg(onFat() ? "" : octal(folderMode))
                 .arg(defaultList ? " with a default access-control list" : "")
                 .arg(manyFiles ? QString(" and %1 other files").arg(manyFiles) : QString())
                 .arg(mixedView() ? " without FUSE's caches" : "")
                 .arg(otherCase ? QString(" opened as \"%1\"").arg(spelled()) : QString());
    lines << QString("copies save for %1 ms%2%3")
                 .arg(milliseconds)
                 .arg(pulled ? QString(", the stick pulled after %1 ms%2")
                                   .arg(pullAfter)
                                   .arg(pulledDeep ? " (a folder \"notes\" then made in the bare mount point)"
                                                   : " (the note at its top)")
                             : QString())
                 .arg(freshLocks ? ", the users' folders of locks made anew" : "");
    for (const CopyPlan& copy : copies) {
        QStringList umasks;
        for (const mode_t mask : copy.umasks)
            umasks << octal(mask);
        QString kill;
        // A copy with no kill adds nothing to its line.
        if (copy.kill == CopyPlan::Kill::AtMoment)
            kill = QString(", killed after %1 ms").arg(copy.killAfter);
        else if (copy.kill == CopyPlan::Kill::AtCall)
            kill = QString(", killed at %1 from its save %2 on").arg(copy.killCall).arg(copy.killFromSave);
        lines << QString("copy %1: %2, %3, %4, %5 bytes, umasks %6%7")
                     .arg(QChar(copy.letter), userShown(copy.uid), environmentShown(copy.environment),
                          reachShown(copy.reach))
                     .arg(copy.size)
                     .arg(umasks.join(u' '), kill);
    }
    // Each planted item is named by the index of its fixed temporary name, shown as -N.
    for (const Planted& planted : planted)
        lines << QString("planted at -%1: %2 of %3, mode %4%5")
                     .arg(planted.index)
                     .arg(plantedShown(planted.kind), userShown(planted.owner), octal(planted.mode),
                          planted.lock.isEmpty() ? QString() : ", " + planted.lock);
    for (const Holder& holder : noteHolders)
        lines << QString("the %1 holds a lock on the note: %2").arg(userShown(holder.uid), holder.how);
    for (const ReaderPlan& reader : readers)
        lines << QString("a reader: %1, %2%3")
                     .arg(userShown(reader.uid), reachShown(reader.reach),
                          reader.flocks ? ", with a shared flock" : "");
    return lines.join(u'\n');
}

RoundPlan planRound(const PlanGround& ground, int number)
{
    Dice dice(roundSeed(ground.seed, number));
    RoundPlan round;
    round.seed = ground.seed;
    round.number = number;
    round.disk = dice.pick(ground.disks);
    // The disk is drawn first, because whether it is FAT or a view decides which later draws are
    // made at all.
    const bool fat = round.onFat();
    const bool view = round.onView();
    // Other users only where the disk keeps owners (the FUSE sticks are
    // the superuser's, who mounted them).
    const bool others = ground.root && !fat;
    round.team = others && dice.chance(25);
    // Without the superuser, the runner is every round's user; on FAT disks the superuser (0) is.
    // Otherwise team rounds always belong to kOwner, and other rounds to kOwner 60% of the time
    // and else to the superuser.
    round.user = !ground.root ? ::geteuid() : fat ? 0 : (round.team || dice.chance(60) ? kOwner : 0);
    QList<QString> names {"f.qpxml", "Notes of May.qpxml"};
    // A third, non-ASCII name is offered only off FAT.
    if (!fat)
        names << QString::fromUtf8("\xc3\xa4 note \xe2\x9c\x93.qpxml");
    round.name = dice.pick(names);
    // Not on exFAT: exfat-fuse ends ("BUG: unable to cleanup a node with 1
    // references") where a file open by one spelling of its name is
    // replaced through another.
    round.otherCase = round.disk == "a FAT disk" && dice.chance(25);
    round.noteThere = dice.chance(80);
    // FAT disks get notes of at most 256 KiB, other disks up to 2 MiB.
    const qsizetype largest = fat ? 256 * 1024 : 2 * 1024 * 1024;
    round.noteSize = dice.size(largest);
    // 0660 is listed twice, so half the team notes get it, and every team mode lets the group
    // read.
    if (round.team)
        round.noteMode = dice.pick(QList<mode_t> {0660, 0660, 0664, 0640});
    else
        round.noteMode = dice.pick(QList<mode_t> {0644, 0600, 0640, 0664, 0604, 0400, 0444});
    // Team folders get the set-group-ID bit, so new files in them take the folder's group. A user
    // other than the runner gets one of three modes, and the runner's own folder is 0755.
    round.folderMode = round.team                      ? dice.pick(QList<mode_t> {02770, 02775})
        : round.user != 0 && round.user != ::geteuid() ? dice.pick(QList<mode_t> {0755, 0700, 0750})
                                                       : 0755;
    // None of these draws is made on FAT, so a FAT round's later draws come from other positions
    // in the dice's sequence.
    if (!fat) {
        round.attribute = dice.chance(40);
        round.accessList = ground.root && dice.chance(25);
        round.defaultList = dice.chance(15);
        // A second name needs the note to be there to begin with.
        round.noteHardLink = round.noteThere && dice.chance(15);
        round.manyFiles = dice.chance(15) ? dice.between(200, 2000) : 0;
    }
    round.milliseconds = dice.between(150, 500);
    // Only FAT sticks are pulled. otherCase was already drawn and is cleared here, so the draws
    // after it stay the same either way.
    if (fat && dice.chance(25)) {
        round.pulled = true;
        round.pulledDeep = dice.chance(50);
        round.pullAfter = dice.between(0, round.milliseconds);
        round.otherCase = false;
    }
    // Fresh locks' folders need the superuser.
    round.freshLocks = ground.root && dice.chance(15);

    // The copies.
    const int copies = dice.between(1, round.disk == "a FAT disk" ? 2 : kMostCopies);
    // Direct is listed twice, so half of a plain disk's copies reach the note directly. A view
    // swaps the second Direct for Beneath, a pulled stick makes a folder link the likeliest, and
    // other FAT rounds offer only direct reach and a folder link.
    QList<Reach> reaches {Reach::Direct, Reach::Direct, Reach::FolderLink, Reach::FileLink};
    if (view)
        reaches = {Reach::Direct, Reach::Beneath, Reach::FolderLink, Reach::FileLink};
    else if (round.pulled)  // as ~/Notes leading to the stick, mostly
        reaches = {Reach::Direct, Reach::FolderLink, Reach::FolderLink, Reach::FileLink};
    else if (fat)
        reaches = {Reach::Direct, Reach::FolderLink};
    for (int i = 0; i < copies; ++i) {
        CopyPlan copy;
        copy.letter = char('A' + i);
        // The first copy is always the round's user, so users() lists that user first. Later
        // copies of a team round are the team-mate's 60% of the time.
        copy.uid = round.team && i > 0 && dice.chance(60) ? kMate : round.user;
        copy.environment =
            dice.pick(QList<Environment> {Environment::Same, Environment::Other, Environment::None});
        copy.reach = dice.pick(reaches);
        copy.size = dice.size(largest);
        // Eight umasks are drawn for each copy, one per save.
        for (int save = 0; save < 8; ++save)
            copy.umasks << dice.pick(QList<mode_t> {022, 002, 077, 0277, 0377});
        round.copies << copy;
    }
    // Every fixed temporary name taken, by what no save may remove: the
    // saves take other names, which a killed one would leave for good.
    const bool allTaken = dice.chance(8);
    // At most one copy is killed, and none in a pulled round or where every name is taken, though
    // the victim is still drawn then. Without seccomp filters the kill is always at a moment. With
    // them, half the kills are at a system call, "rename" twice as likely as each other call, from
    // save 0, 1 or 2 on.
    if (!round.pulled && dice.chance(30)) {
        CopyPlan& victim = round.copies[dice.between(0, copies - 1)];
        if (!allTaken && (!ground.filtered || dice.chance(50))) {
            victim.kill = CopyPlan::Kill::AtMoment;
            victim.killAfter = dice.between(0, round.milliseconds);
        } else if (!allTaken) {
            victim.kill = CopyPlan::Kill::AtCall;
            victim.killCall = dice.pick(QList<QString> {"rename", "rename", "link", "unlink", "fdatasync",
                                                        "flock", "fchown", "fchmod", "fsetxattr"});
            victim.killFromSave = dice.between(0, 2);
        }
    }

    // What stands at the fixed temporary names.
    QList<int> free {0, 1, 2, 3, 4, 5, 6, 7};
    // A pulled round plants nothing, and taking every name plants one item per fixed name.
    // Otherwise 60% of rounds plant 1 to 4 items, and each item takes a distinct index out of
    // free.
    const int planted = round.pulled ? 0
        : allTaken                   ? kFixedTemporaryNames
        : dice.chance(60)            ? dice.between(1, 4)
                                     : 0;
    // The first user here is copies[0]'s, which is the round's user.
    const QList<uid_t> users = round.users();
    // The reader reaches the note's folder where others may go through it.
    const bool readerReaches = others && (round.folderMode & 0001);
    for (int i = 0; i < planted; ++i) {
        Planted item;
        item.index = free.takeAt(dice.between(0, int(free.size()) - 1));
        QList<Planted::Kind> kinds;
        // When every name is taken, only kinds that removed() says no save removes are offered.
        if (allTaken) {
            kinds << Planted::Kind::Folder;
            if (others)
                kinds << Planted::Kind::StrangersFile << Planted::Kind::SymbolicLink;
        } else {
            // Leftover is listed twice. A held leftover is left out on a view, hard and symbolic
            // links on FAT, another user's file where the disk keeps no other users, and a
            // reader's lock where the reader can't reach the folder.
            kinds << Planted::Kind::Leftover << Planted::Kind::Leftover << Planted::Kind::Folder;
            if (!view)
                kinds << Planted::Kind::HeldLeftover;
            if (!fat)
                kinds << Planted::Kind::HardLink << Planted::Kind::SymbolicLink;
            if (others)
                kinds << Planted::Kind::StrangersFile;
            if (readerReaches)
                kinds << Planted::Kind::ReadLocked;
        }
        item.kind = dice.pick(kinds);
        // A hard link or a symbolic link leads to one file of the first
        // user's, keep.txt.
        if (item.kind == Planted::Kind::StrangersFile)
            item.owner = dice.pick(QList<uid_t> {kStranger, kReader});
        else if (item.kind == Planted::Kind::HardLink || item.kind == Planted::Kind::SymbolicLink)
            item.owner = users.first();
        else
            item.owner = dice.pick(users);
        // Every kind but the two below keeps one of these four modes, none of which lets the group
        // or others in.
        item.mode = dice.pick(QList<mode_t> {0000, 0200, 0400, 0600});
        // A write holds its file by a lock on it that a clean-up cannot
        // take, and by the user's lock on its name: a file the user may
        // neither read nor write is judged by the latter alone, which no
        // other program holds.
        // (The holder, the user where the test is no superuser, opens it
        // for writing.)
        if (item.kind == Planted::Kind::HeldLeftover)
            item.mode =
                dice.pick(ground.root ? QList<mode_t> {0200, 0400, 0600} : QList<mode_t> {0200, 0600});
        // Both modes let others read, so the reader can open the leftover to lock it.
        if (item.kind == Planted::Kind::ReadLocked) {
            item.mode = dice.pick(QList<mode_t> {0644, 0604});
            item.lock = dice.pick(
                QList<QString> {"flock shared", "flock exclusive", "fcntl read", "fcntl read (open file)"});
        }
        round.planted << item;
    }
    // Locks the reader holds on the note, where it may read it.
    const bool readable = readerReaches && ((round.noteMode & 0004) || round.accessList);
    // The reader may read the note where its folder lets others through and the note lets others
    // read, or its access list names the reader. Then a quarter of the rounds with the note
    // present and the stick kept add one holder, its path left empty here.
    if (readable && round.noteThere && !round.pulled && dice.chance(25))
        round.noteHolders << Holder {{},
                                     kReader,
                                     dice.pick(QList<QString> {"flock shared", "flock exclusive",
                                                               "fcntl read", "fcntl read (open file)"})};
    // Readers reading the note all the while.
    const int readers = round.pulled ? 0
                                     : dice.between(0,
                                                    round.disk != "a FAT disk" ? kMostReaders
                                                        : copies == 1          ? 1
                                                                               : 0);
    // Readers: none in a pulled round, up to kMostReaders off the FAT disk, and on the FAT disk at
    // most one with a single copy and none with two, so no more than two processes run there.
    for (int i = 0; i < readers; ++i) {
        ReaderPlan reader;
        reader.reach = dice.pick(reaches);
        // The reader user is chosen only where it may read the note; otherwise readers run as the
        // runner.
        reader.uid = readable && dice.chance(40) ? kReader : ::geteuid();
        reader.flocks = dice.chance(30);
        round.readers << reader;
    }
    return round;
}

}  // namespace randomsaves
