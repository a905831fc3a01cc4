#pragma once
// The shape of a round of the randomised save run, planned from the run's
// seed and the round's number alone: its disk, the note, the copies of the
// program that save it, what lies at its temporary names, and who holds
// locks on it or reads it.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace randomsaves {

/// The users of the rounds run as the superuser, whom no permission stops:
/// the note's owner, a member of their team, a user who may only read the
/// note, and a stranger whose files lie in the folder.
constexpr uid_t kOwner = 4301;
constexpr uid_t kMate = 4302;
constexpr uid_t kReader = 4303;
constexpr uid_t kStranger = 4304;
constexpr gid_t kTeam = 4310;

/// The groups `uid` is in, its own first: the owner and the team-mate are
/// in the team.
QList<gid_t> groupsOf(uid_t uid);
/// The user `uid` as the round's messages name it.
QString userShown(uid_t uid);
/// `path` as the system takes it.
QByteArray encoded(const QString& path);
/// A mode in octal, four digits.
QString octal(uint mode);

/// How a copy (or a reader) reaches the note.
enum class Reach {
    Direct,      ///< by the note's own path
    FolderLink,  ///< through a symbolic link to its folder
    FileLink,    ///< through a symbolic link to the note's file, in another folder
    Beneath,     ///< beneath a FUSE view of its folder (bindfs)
};
/// How `reach` is named in a round's shape.
QString reachShown(Reach reach);

/// The runtime folder a copy's environment names.
enum class Environment { Same, Other, None };
/// How `environment` is named in a round's shape.
QString environmentShown(Environment environment);

struct CopyPlan {
    char letter = 'A';
    uid_t uid = 0;
    Environment environment = Environment::Same;
    Reach reach = Reach::Direct;
    qsizetype size = 0;
    QList<mode_t> umasks;  ///< the umask of each save, in turn
    enum class Kill { None, AtMoment, AtCall } kill = Kill::None;
    int killAfter = 0;     ///< AtMoment: milliseconds after the start
    QString killCall;      ///< AtCall: the system call, as killCallsNamed() takes it
    int killFromSave = 0;  ///< AtCall: killed at the call from this save on
};

/// What the round puts at one of the note's fixed temporary names.
struct Planted {
    enum class Kind {
        Leftover,       ///< a plain file of the user's, as a killed write leaves it
        HardLink,       ///< a hard link of another file of the user's
        StrangersFile,  ///< a file of another user
        SymbolicLink,   ///< a symbolic link to another file
        Folder,         ///< a folder
        HeldLeftover,   ///< a leftover a write holds (a lock for writing on it)
        ReadLocked,     ///< a leftover the reader holds a lock on
    } kind = Kind::Leftover;
    int index = 0;
    uid_t owner = 0;
    mode_t mode = 0600;
    QString lock;  ///< ReadLocked: how (as Holder::how)

    /// Whether the next save of its owner removes it.
    bool removed() const
    {
        return kind == Kind::Leftover || kind == Kind::HardLink || kind == Kind::ReadLocked;
    }
};
/// How `kind` is named in a round's shape.
QString plantedShown(Planted::Kind kind);

/// A process that holds a lock on a file for the whole round, taken as
/// `how` says: "flock shared", "flock exclusive", "fcntl read" (a lock of
/// the process), "fcntl read (open file)" or "fcntl write (open file)".
struct Holder {
    QString path;
    uid_t uid = 0;
    QString how;
};

struct ReaderPlan {
    Reach reach = Reach::Direct;
    uid_t uid = 0;
    bool flocks = false;  ///< takes a shared flock while it reads
};

struct RoundPlan {
    quint64 seed = 0;
    int number = 0;
    QString disk;
    QString name;  ///< the note's file name
    /// The note is opened by its name in other letters, which FAT does not
    /// tell apart: by every copy and reader, as FUSE keeps what it knows of
    /// a file (its size, its locks) apart for each spelling of its name.
    bool otherCase = false;
    uid_t user = 0;
    bool team = false;
    bool noteThere = true;
    qsizetype noteSize = 0;
    mode_t noteMode = 0644;
    mode_t folderMode = 0755;
    bool attribute = false;     ///< the note has a user.* attribute
    bool accessList = false;    ///< the note's access-control list names the reader
    bool defaultList = false;   ///< the folder has a default access-control list
    bool noteHardLink = false;  ///< the note has a second name in its folder
    int manyFiles = 0;          ///< other files in the folder
    int milliseconds = 300;     ///< how long the copies save
    /// The stick is pulled while the copies save (its disk unmounted) after
    /// `pullAfter` ms. The mount point stays, bare; where the note lies in
    /// a folder of the stick (`pulledDeep`), a folder of that name is then
    /// made in the bare mount point, as another program may.
    bool pulled = false;
    bool pulledDeep = false;
    int pullAfter = 0;
    /// The users' folders of locks are made anew, as at the first save
    /// after the system started.
    bool freshLocks = false;
    QList<CopyPlan> copies;
    QList<Planted> planted;
    QList<Holder> noteHolders;  ///< locks on the note
    QList<ReaderPlan> readers;

    bool onFat() const { return disk == "a FAT disk" || disk == "an exFAT disk"; }
    /// The note's name as the copies spell it.
    QString spelled() const { return otherCase ? name.toUpper() : name; }
    bool onView() const { return disk == "a bindfs view"; }
    /// fusefat, the FAT disk's server, is not made for files read and
    /// written at once: while another file is written, reads find zeros
    /// past a file's first cluster, also where no copy of the program
    /// writes or reads them, and with three processes writing it stops for
    /// good. A FAT disk gets two processes at most, and their reads are not
    /// judged.
    bool garbledReads() const { return disk == "a FAT disk" && copies.size() + readers.size() > 1; }
    bool throughFuse(Reach reach) const { return onFat() || (onView() && reach != Reach::Beneath); }
    /// Some copies or readers go through the view, some beneath it. The
    /// kernel reads a file through FUSE no further than the size it last
    /// looked up, and a file replaced beneath the view between that look
    /// and the file's opening (which goes by its name) is read cut to the
    /// size of the one before: such a view is mounted without FUSE's caches
    /// and with direct I/O, as such a view must be to be read right.
    bool mixedView() const
    {
        bool through = false;
        bool beneath = false;
        for (const CopyPlan& copy : copies)
            (copy.reach == Reach::Beneath ? beneath : through) = true;
        for (const ReaderPlan& reader : readers)
            (reader.reach == Reach::Beneath ? beneath : through) = true;
        return onView() && through && beneath;
    }
    /// The users with copies, the first user's first.
    QList<uid_t> users() const
    {
        QList<uid_t> users;
        for (const CopyPlan& copy : copies)
            if (!users.contains(copy.uid))
                users << copy.uid;
        return users;
    }
    const CopyPlan* killed() const
    {
        for (const CopyPlan& copy : copies)
            if (copy.kill != CopyPlan::Kill::None)
                return &copy;
        return nullptr;
    }
    /// The sizes of each writer's saves, by its letter ('-' for the note as
    /// it was first, 'Z' for the saves after the round).
    QHash<char, qsizetype> sizes() const
    {
        QHash<char, qsizetype> sizes {{'-', noteSize}, {'Z', noteSize}};
        for (const CopyPlan& copy : copies)
            sizes.insert(copy.letter, copy.size);
        return sizes;
    }

    QString shown() const;
};

/// The most copies, readers and users a round has.
constexpr int kMostCopies = 3;
constexpr int kMostReaders = 2;
constexpr int kMostUsers = 3;

/// What a run can have here, from which its rounds are planned.
struct PlanGround {
    quint64 seed = 0;       ///< the run's seed
    QStringList disks;      ///< the disks that can be had here
    bool root = false;      ///< the run is the superuser's, who may take other users' ids
    bool filtered = false;  ///< the system takes seccomp filters
};

/// Plans round `number` of the run on `ground`.
RoundPlan planRound(const PlanGround& ground, int number);

}  // namespace randomsaves
