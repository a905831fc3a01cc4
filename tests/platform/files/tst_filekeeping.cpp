// What a save keeps of the old file: its owner and group as far as the
// system lets the user give them, its extended attributes, access-control
// list among them, and its permissions and set-ID bits, whatever the umask;
// a file written through its own link stays that link; who may do what with
// the note (its owner, its team, those its list names) stays as it was, and
// nobody may do more, not even with the temporary file; and what the system
// refuses while keeping is left behind, or refuses the write with a message
// that says what.

#include "FileAttributes.h"
#include "FileReads.h"
#include "Mounts.h"
#include "StoppedWrite.h"
#include "SystemCalls.h"
#include "TestEnvironment.h"
#include "TestUsers.h"
#include "WriterTests.h"
#include "platform/files/FolderItem.h"

#include <QFile>
#include <QScopeGuard>

#include <cstring>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using enum qptest::AccessListKind;
using qptest::accessList;
using qptest::AsOrdinaryUser;
using qptest::becomeUser;
using qptest::contentsOf;
using qptest::Ending;
using qptest::giveTo;
using qptest::inChildProcess;
using qptest::kKilled;
using qptest::kKilledAtTheRename;
using qptest::kNoId;
using qptest::kNoUnnamedFiles;
using qptest::namesIn;
using qptest::onFileSystem;
using qptest::RefusedCall;
using qptest::setAttribute;
using qptest::setMode;
using qptest::statusOf;
using qptest::StoppedWrite;
using qptest::withRefusedCalls;

namespace {

/// The value of the extended attribute `name` of `item`; nothing where it has
/// none or it cannot be read (errno tells why).
std::optional<QByteArray> attributeOf(const FolderItem& item, const char* name)
{
    const QByteArray path = QFile::encodeName(item.absolutePath());
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t size = ::getxattr(path.constData(), name, value.data(), size_t(value.size()));
    if (size < 0)
        return std::nullopt;
    value.truncate(size);
    return value;
}

/// The groups of the user `account`, its own first.
QList<gid_t> groupsOf(const passwd& account)
{
    QList<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0)
        qFatal("the user %s is in too many groups", account.pw_name);
    groups.resize(count);
    groups.removeAll(account.pw_gid);
    groups.prepend(account.pw_gid);
    return groups;
}

/// The group `gid` by name, in quotes, as a message names it; by number
/// where the system has no such group.
QString groupName(gid_t gid)
{
    const group* const entry = ::getgrgid(gid);
    return entry ? QString("\"%1\"").arg(QString::fromLocal8Bit(entry->gr_name))
                 : QString("number %1").arg(gid);
}

/// What the user `uid`, a member of `groups` (the first its own), may do
/// with the file `item`, as the system judges it for that user: the bits of
/// R_OK, W_OK and X_OK it may have. Judged in a child process that takes the
/// user's ids (and so none of the superuser's privileges), on the file itself:
/// the folders on the way, which the user may not pass, are not judged.
int accessOf(const FolderItem& item, uid_t uid, const QList<gid_t>& groups)
{
    const int fd = ::open(QFile::encodeName(item.absolutePath()).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        qFatal("cannot open %s", qPrintable(item.absolutePath()));
    const pid_t child = ::fork();
    if (child == 0) {
        if (!becomeUser(uid, groups))
            ::_exit(255);
        int may = 0;
        for (const int how : {R_OK, W_OK, X_OK})
            if (::faccessat(fd, "", how, AT_EMPTY_PATH) == 0)
                may |= how;
        ::_exit(may);
    }
    ::close(fd);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        qFatal("cannot judge the access of user %u", uint(uid));
    return WEXITSTATUS(status);
}

/// Gives `file` what the old file of a test has, as `what` says: "user", a
/// user attribute; "list", the access-control list `list`; anything else,
/// nothing. Empty when given; else why the test's file system cannot hold
/// it, for the test to be skipped (a failure of any other kind fails the
/// test).
QString giveOldFile(const FolderItem& file, const QString& what, const QByteArray& list)
{
    const bool user = what == "user";
    if ((what != "user" && what != "list") ||
        (user ? setAttribute(file, "user.note", "kept")
              : setAttribute(file, "system.posix_acl_access", list)))
        return {};
    if (errno != ENOTSUP && errno != EOPNOTSUPP)
        QTest::qFail(
            qPrintable(QStringLiteral("the attribute could not be set: %1").arg(qt_error_string(errno))),
            __FILE__, __LINE__);
    return user ? QStringLiteral("the temporary folder's file system takes no user attributes")
                : QStringLiteral("the temporary folder's file system takes no access-control lists");
}

}  // namespace

class TestFileKeeping : public qptest::WriterTest {
    Q_OBJECT

private slots:
    // What is written keeps the old file's owner and group as far as the
    // system lets the user give them: the superuser both; any other user the
    // group, being a member of it; else the file is the user's own, quietly.
    void aSaveKeepsOwnerAndGroup_data()
    {
        QTest::addColumn<bool>("ordinary");  // written by an ordinary user, else by the superuser
        QTest::addColumn<uint>("oldOwner");
        QTest::addColumn<uint>("oldGroup");
        QTest::addColumn<uint>("owner");  // of the file written
        QTest::addColumn<uint>("group");
        const uint nobody = AsOrdinaryUser::kNobody;
        const uint member = 4242;  // a group the ordinary user is a member of
        const uint stranger = 4244;
        QTest::newRow("the superuser keeps another user's owner and group")
            << false << nobody << member << nobody << member;
        QTest::newRow("a user keeps a group of theirs") << true << nobody << member << nobody << member;
        QTest::newRow("a user keeps the group of another user's file, being a member")
            << true << 0u << member << nobody << member;
        QTest::newRow("a user cannot give a group not theirs: the file is theirs")
            << true << nobody << stranger << nobody << 0u;
    }
    void aSaveKeepsOwnerAndGroup()
    {
        QFETCH(bool, ordinary);
        QFETCH(uint, oldOwner);
        QFETCH(uint, oldGroup);
        QFETCH(uint, owner);
        QFETCH(uint, group);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and groups");
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        const FolderItem file = folder.child("f.txt");
        QVERIFY(folder.createFolder() && giveTo(folder, AsOrdinaryUser::kNobody, 0) && setMode(folder, 0755));
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(giveTo(file, oldOwner, oldGroup) && setMode(file, 0660));
        std::optional<QString> failure;
        {
            std::optional<AsOrdinaryUser> user;
            if (ordinary)
                user.emplace(QList<gid_t> {4242});
            failure = file.writeAllAtomically("new");
        }
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        const struct stat info = statusOf(file);
        QCOMPARE(uint(info.st_uid), owner);
        QCOMPARE(uint(info.st_gid), group);
        QCOMPARE(info.st_mode & 07777, mode_t(0660));
        QCOMPARE(namesIn(folder), QStringList {"f.txt"});
    }

    // What is written keeps the old file's extended attributes, its
    // access-control list among them; an access-control list the new file
    // would take from its folder's default, where the old file had none, is
    // not given to it.
    void aSaveKeepsExtendedAttributes_data()
    {
        QTest::addColumn<QString>("old");  // what the old file has
        QTest::newRow("a user attribute") << "user";
        QTest::newRow("an access-control list") << "list";
        QTest::newRow("no list, in a folder with a default list") << "default";
    }
    void aSaveKeepsExtendedAttributes()
    {
        QFETCH(QString, old);
        const FolderItem folder = at("folder");
        const FolderItem file = folder.child("f.txt");
        QVERIFY(folder.createFolder());
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, 0640));
        // A list that gives another user (4243) read access.
        const QByteArray list = accessList({{kOwner, 6, kNoId},
                                            {kUser, 4, 4243},
                                            {kOwningGroup, 4, kNoId},
                                            {kMask, 4, kNoId},
                                            {kOthers, 0, kNoId}});
        if (const QString missing = giveOldFile(file, old, list); !missing.isEmpty()) {
            if (QTest::currentTestFailed())
                return;
            QSKIP(qPrintable(missing));
        }
        const auto unsupported = [] { return errno == ENOTSUP || errno == EOPNOTSUPP; };
        const QByteArray byDefault = accessList({{kOwner, 7, kNoId},
                                                 {kUser, 6, 4243},
                                                 {kOwningGroup, 5, kNoId},
                                                 {kMask, 7, kNoId},
                                                 {kOthers, 5, kNoId}});
        if (old == "default" && !setAttribute(folder, "system.posix_acl_default", byDefault)) {
            QVERIFY(unsupported());
            QSKIP("the temporary folder's file system takes no access-control lists");
        }
        const std::optional<QByteArray> oldList = attributeOf(file, "system.posix_acl_access");

        QVERIFY(!file.writeAllAtomically("new"));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(0640));
        if (old == "user")
            QCOMPARE(attributeOf(file, "user.note"), std::optional<QByteArray>("kept"));
        if (old == "list") {
            QVERIFY(oldList);
            QCOMPARE(attributeOf(file, "system.posix_acl_access"), oldList);
        }
        if (old == "default") {
            QVERIFY(!oldList);
            QVERIFY(!attributeOf(file, "system.posix_acl_access"));
            QCOMPARE(errno, ENODATA);
        }
    }

    // A note its owner may write but not read (0200): the owner cannot read
    // its user attributes, so a save cannot keep them, and says so rather
    // than lose them; the file is left as it was. Its access-control list,
    // which needs no reading of the file, is kept; a note without user
    // attributes saves as ever.
    void aNoteItsOwnerMayOnlyWriteKeepsWhatItHas_data()
    {
        QTest::addColumn<QString>("old");  // what the old file has
        QTest::newRow("a user attribute") << "user";
        QTest::newRow("an access-control list") << "list";
        QTest::newRow("neither") << "none";
    }
    void aNoteItsOwnerMayOnlyWriteKeepsWhatItHas()
    {
        QFETCH(QString, old);
        // Permissions do not stop the superuser: the note is an ordinary
        // user's, and so is the save.
        const FolderItem folder = ordinaryUsersFolder();
        const FolderItem file = folder.child("f.txt");
        QVERIFY(!file.writeAllAtomically("old"));
        if (::geteuid() == 0)
            QVERIFY(qptest::giveTo(file, AsOrdinaryUser::kNobody, AsOrdinaryUser::kNobody));
        // Write alone for the owner, and read for another user (4243).
        const QByteArray list = accessList({{kOwner, 2, kNoId},
                                            {kUser, 4, 4243},
                                            {kOwningGroup, 0, kNoId},
                                            {kMask, 4, kNoId},
                                            {kOthers, 0, kNoId}});
        if (const QString missing = giveOldFile(file, old, list); !missing.isEmpty()) {
            if (QTest::currentTestFailed())
                return;
            QSKIP(qPrintable(missing));
        }
        QVERIFY(setMode(file, old == "list" ? 0240 : 0200));
        const std::optional<QByteArray> oldList = attributeOf(file, "system.posix_acl_access");
        std::optional<QString> failure;
        {
            const AsOrdinaryUser user;
            failure = file.writeAllAtomically("new");
        }
        if (old == "user") {
            QVERIFY(failure);
            QVERIFY2(
                failure->startsWith("You may write the file but not read it, so Quillpads cannot read its "
                                    "extended attributes (\"user.note\") to keep them"),
                qPrintable(*failure));
            QCOMPARE(contentsOf(file), QByteArray("old"));
            QCOMPARE(attributeOf(file, "user.note"), std::optional<QByteArray>("kept"));
        } else {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray("new"));
            QCOMPARE(attributeOf(file, "system.posix_acl_access"), oldList);
        }
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(old == "list" ? 0240 : 0200));
        QCOMPARE(namesIn(folder), QStringList {"f.txt"});
    }

    // A user whose umask takes its own bits away (0277, 0377) keeps a note's
    // user attributes all the same, whether the new file is made unnamed or
    // named: it is open to its owner while they are given.
    void aUmaskThatClosesTheUsersOwnBitsKeepsTheAttributes_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("unnamedFiles");
        for (const int mask : {0277, 0377}) {
            QTest::addRow("umask %04o, unnamed files", mask) << mask << true;
            QTest::addRow("umask %04o, named files", mask) << mask << false;
        }
    }
    void aUmaskThatClosesTheUsersOwnBitsKeepsTheAttributes()
    {
        QFETCH(int, umask);
        QFETCH(bool, unnamedFiles);
        // The superuser may set any attribute of any file: the write is an
        // ordinary user's, in a folder of its own.
        const FolderItem folder = ordinaryUsersFolder();
        const AsOrdinaryUser user;
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, 0644));
        if (!setAttribute(file, "user.note", "kept"))
            QSKIP("the temporary folder's file system takes no user attributes");
        const mode_t before = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([&] { ::umask(before); });
        std::optional<QString> failure;
        if (!onFileSystem(unnamedFiles, [&] { failure = file.writeAllAtomically("new"); }))
            QSKIP("the system takes no filter of a thread's system calls");
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        QCOMPARE(attributeOf(file, "user.note"), std::optional<QByteArray>("kept"));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(0644));
    }

    // The set-user-ID and set-group-ID bits, which writing a file clears
    // where its writer is an ordinary user, are kept.
    void theSetIdBitsAreKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("set-user-ID") << 04755;
        QTest::newRow("set-group-ID") << 02775;
        QTest::newRow("both, and the sticky bit") << 07755;
    }
    void theSetIdBitsAreKept()
    {
        QFETCH(int, mode);
        const FolderItem folder = ordinaryUsersFolder();
        const AsOrdinaryUser user;
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, mode_t(mode)));
        const std::optional<QString> failure = file.writeAllAtomically(QByteArray(100000, 'n'));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(mode));
    }

    // A note another member of its team saves, on a disk that refuses every
    // change of permissions but keeps those a file is made with (a FUSE view
    // that refuses them), in the team's folder: afterwards the note's owner
    // and its team may do with it what they did, or the save was refused,
    // with a message that names them, and the note's file is as it was. The
    // new file can be given the team's permissions only where it is made in
    // the team's group (a folder with the set-group-ID bit) and the saver's
    // umask takes none of them away.
    void aSaveLeavesTheOwnerAndTheTeamTheirAccess_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("written");
        QTest::newRow("folder 0775, umask 022") << 0775 << 022 << false;
        QTest::newRow("folder 0775, umask 002") << 0775 << 002 << false;
        QTest::newRow("folder 2775, umask 022") << 02775 << 022 << false;
        QTest::newRow("folder 2775, umask 002") << 02775 << 002 << true;
    }
    void aSaveLeavesTheOwnerAndTheTeamTheirAccess()
    {
        QFETCH(int, folderMode);
        QFETCH(int, umask);
        QFETCH(bool, written);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        // The note's owner, whose accounts' groups the save looks up, and
        // the team: the account "daemon" and its group.
        const passwd* const daemon = ::getpwnam("daemon");
        if (!daemon)
            QSKIP("the system has no account \"daemon\"");
        const uid_t owner = daemon->pw_uid;
        const gid_t team = daemon->pw_gid;
        constexpr gid_t kSaversOwn = 4251;
        constexpr uid_t kMember = 4244;  // another member of the team
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem beneath = at("beneath");
        const FolderItem folder = beneath.child("team");
        QVERIFY(folder.createFolder());
        QVERIFY(setMode(beneath, 0755) && giveTo(folder, owner, team) && setMode(folder, mode_t(folderMode)));
        const FolderItem below = folder.child("f.qpxml");
        QVERIFY(!below.writeAllAtomically("the team's note"));
        QVERIFY(giveTo(below, owner, team) && setMode(below, 0660));
        const qptest::BindfsView view(beneath.absolutePath(), at("view").absolutePath(), {"chmod-deny"});
        if (!view.mounted())
            QSKIP(qPrintable(view.problem()));
        const FolderItem file(view.path() + "/team/f.qpxml");
        const int ownerHad = accessOf(file, owner, {team});
        const int memberHad = accessOf(file, kMember, {gid_t(kMember), team});
        QCOMPARE(ownerHad, R_OK | W_OK);
        QCOMPARE(memberHad, R_OK | W_OK);

        std::optional<QString> failure;
        {
            const AsOrdinaryUser saver({team}, kSaversOwn);
            const mode_t before = ::umask(mode_t(umask));
            failure = file.writeAllAtomically("the saver's");
            ::umask(before);
        }
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        if (written) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray("the saver's"));
        } else {
            QVERIFY(failure);
            QVERIFY2(
                failure->startsWith("The file Quillpads would write in place of the note's file would give "),
                qPrintable(*failure));
            QVERIFY2(failure->contains(QString("the group %1").arg(groupName(team))), qPrintable(*failure));
            // Why: the group the file is made in, where the folder gives it
            // none of its own; and what the umask takes away.
            QCOMPARE(failure->contains("your own (the folder has no set-group-ID bit"), folderMode == 0775);
            QCOMPARE(failure->contains("less your umask (0022)"), umask == 022);
            QCOMPARE(contentsOf(file), QByteArray("the team's note"));
            QCOMPARE(statusOf(below).st_uid, owner);
            QCOMPARE(statusOf(below).st_mode & 07777, mode_t(0660));
        }
        QCOMPARE(accessOf(file, owner, {team}), ownerHad);
        QCOMPARE(accessOf(file, kMember, {gid_t(kMember), team}), memberHad);
    }

    // A note shared by its access-control list with the user who saves it,
    // who may do more with it than its owner: the saved file is the saver's,
    // who keeps just what they had and so may save it again; its owner keeps
    // just what they had, through a named entry.
    void aSaverMayDoWhatItDidAndTheOwnerToo_data()
    {
        QTest::addColumn<int>("ownerMay");
        QTest::newRow("the owner may read") << 4;
        QTest::newRow("the owner may do nothing") << 0;
        QTest::newRow("the owner may read and write") << 6;
    }
    void aSaverMayDoWhatItDidAndTheOwnerToo()
    {
        QFETCH(int, ownerMay);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        constexpr uid_t kOwnerOfNote = 4243;
        constexpr uid_t kSaver = AsOrdinaryUser::kNobody;
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        QVERIFY(folder.createFolder() && giveTo(folder, kOwnerOfNote, kOwnerOfNote));
        if (!setAttribute(folder, "system.posix_acl_access",
                          accessList({{kOwner, 7, kNoId},
                                      {kUser, 7, kSaver},
                                      {kOwningGroup, 0, kNoId},
                                      {kMask, 7, kNoId},
                                      {kOthers, 0, kNoId}})))
            QSKIP("the temporary folder's file system takes no access-control lists");
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(giveTo(file, kOwnerOfNote, kOwnerOfNote));
        QVERIFY(setAttribute(file, "system.posix_acl_access",
                             accessList({{kOwner, quint32(ownerMay), kNoId},
                                         {kUser, 6, kSaver},
                                         {kOwningGroup, 0, kNoId},
                                         {kMask, 6, kNoId},
                                         {kOthers, 0, kNoId}})));
        const QList<gid_t> saversGroups {AsOrdinaryUser::kNobody};
        const int saverHad = accessOf(file, kSaver, saversGroups);
        const int ownerHad = accessOf(file, kOwnerOfNote, {gid_t(kOwnerOfNote)});
        QCOMPARE(saverHad, R_OK | W_OK);
        for (const char* contents : {"first", "second"}) {
            std::optional<QString> failure;
            {
                const AsOrdinaryUser saver({}, AsOrdinaryUser::kNobody);
                failure = file.writeAllAtomically(contents);
            }
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray(contents));
            QCOMPARE(statusOf(file).st_uid, kSaver);
            QCOMPARE(accessOf(file, kSaver, saversGroups), saverHad);
            QCOMPARE(accessOf(file, kOwnerOfNote, {gid_t(kOwnerOfNote)}), ownerHad);
        }
    }

    // Where the disk takes no permissions but those a file is made with, the
    // file made again with the note's is taken only where, still empty, it
    // gives nobody more than the note: made in the saver's own group, with
    // the team's permissions, its members could open it before it is given
    // the team's group, and read what is written into it later. The save
    // then stays with the closed file (and is refused: the team would lose
    // its access).
    void aFileMadeAgainIsTakenOnlyWhereItGivesNobodyMore()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        // The owner is in the team (the account "daemon" and its group): the
        // new file needs no list, but the team's permissions.
        const passwd* const daemon = ::getpwnam("daemon");
        if (!daemon)
            QSKIP("the system has no account \"daemon\"");
        const uid_t kOwnerOfNote = daemon->pw_uid;
        const gid_t kTeam = daemon->pw_gid;
        constexpr gid_t kSaversOwn = 4251;
        constexpr uid_t kFellow = 4245;  // in the saver's own group alone
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem beneath = at("beneath");
        const FolderItem folder = beneath.child("team");
        QVERIFY(folder.createFolder());
        QVERIFY(setMode(beneath, 0755) && giveTo(folder, kOwnerOfNote, kTeam) && setMode(folder, 0775));
        const FolderItem below = folder.child("f.qpxml");
        QVERIFY(!below.writeAllAtomically("the team's note"));
        QVERIFY(giveTo(below, kOwnerOfNote, kTeam) && setMode(below, 0660));
        const qptest::BindfsView view(beneath.absolutePath(), at("view").absolutePath(), {"chmod-deny"});
        if (!view.mounted())
            QSKIP(qPrintable(view.problem()));
        const FolderItem file(view.path() + "/team/f.qpxml");
        // The saver's write stops as each file it makes is given an owner:
        // the first made closed, then the one made again, where it is taken.
        StoppedWrite write(file, "secret", {"fchown", "fchown", "fchown"}, {});
        write.asUser(AsOrdinaryUser::kNobody, {kSaversOwn, kTeam});
        const mode_t before = ::umask(002);
        const auto restore = qScopeGuard([&] { ::umask(before); });
        QStringList opened;
        while (write.goOn()) {
            if (!write.filtered())
                QSKIP("the system takes no filter of a thread's system calls");
            for (const QString& name : namesIn(folder)) {
                if (name != "f.qpxml" && accessOf(folder.child(name), kFellow, {kSaversOwn}) & R_OK)
                    opened << name;
            }
        }
        QVERIFY2(opened.isEmpty(),
                 qPrintable("a member of the saver's group could open " + opened.join(u' ')));
        QVERIFY(write.refusal());
        QCOMPARE(contentsOf(file), QByteArray("the team's note"));
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
    }

    // A file of another user that the user may write (shared with them),
    // written by the user: the new file is the user's (only the superuser
    // may give a file to another user), and of the user's own group where
    // the user is no member of the file's group. Its owner keeps the access
    // the old file gave them: through the group or as one of the others,
    // where the new file gives it already (nothing more is done); else
    // through an entry for them in the new file's access-control list, with
    // the mask widened as far as that entry needs and nobody else's access
    // widened. The other members of the user's group (two: one of them a
    // member of the old group too) gain nothing, and the old group's members
    // keep what they had: through an entry for the old group, where they
    // would not have just that without one. Where nobody needs an entry, no
    // list is written, so that a disk that takes none saves the file too.
    // Where a list that is needed cannot be written, the write is refused
    // with a message that names whose access it would not keep, and nothing
    // is written.
    void aSharedFileStaysItsOwners_data()
    {
        QTest::addColumn<QString>("sharing");  // "list MODE": the writer named, the group's bits of MODE
        QTest::addColumn<bool>("account");     // the owner has an account here ("daemon")
        // The new file's list: "none", "as before", or which of "owner named"
        // and "group named" it has; "refused: owner" or "refused: group": the
        // write is refused, with a message that names that one.
        QTest::addColumn<QString>("list");
        QTest::newRow("by an access-control list, the group may do nothing")
            << "list 0600" << true << "owner named";
        QTest::newRow("by an access-control list, the group may read and write")
            << "list 0660" << true << "group named";
        QTest::newRow("by an access-control list, the group may read")
            << "list 0640" << true << "owner named, group named";
        QTest::newRow("by the folder's default list, naming the writer")
            << "default" << true << "owner named";
        QTest::newRow("by the folder's default list, naming both") << "default both" << true << "as before";
        QTest::newRow("through a group the owner is in") << "owner's group" << true << "none";
        QTest::newRow("through a group the owner is not in") << "other group" << true << "owner named";
        QTest::newRow("with everybody") << "everybody" << true << "none";
        // The owner, a member of a group the list names, is judged by that
        // group's entry, not as one of the others. The writer's own group
        // takes the file, and its members had what the others have; but
        // given that, a member of the group the list names as well would
        // gain it: no list keeps both, and the write is refused.
        QTest::newRow("with everybody but a group of the owner's, by a list")
            << "everybody but a group" << true << "refused: the writer's group";
        QTest::newRow("by a list whose mask gives others less than the owner had")
            << "narrow mask" << true << "owner named";
        QTest::newRow("by an access-control list, by an owner without an account here")
            << "list 0600" << false << "owner named";
        QTest::newRow("by an access-control list, on a disk that takes none")
            << "list 0600, none taken" << true << "refused: owner";
        QTest::newRow(
            "by an access-control list, by an owner without an account here, on a disk that takes none")
            << "list 0600, none taken" << false << "refused: owner";
        // The owner is in the file's group.
        QTest::newRow("by an access-control list, the group may read and write, on a disk that takes none")
            << "list 0660, none taken" << true << "refused: group";
        QTest::newRow("with everybody, on a disk that takes none")
            << "everybody, none taken" << true << "none";
    }
    void aSharedFileStaysItsOwners()
    {
        QFETCH(QString, sharing);
        QFETCH(bool, account);
        QFETCH(QString, list);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        const passwd* const daemon = account ? ::getpwnam("daemon") : nullptr;
        if (account && !daemon)
            QSKIP("the system has no account \"daemon\"");
        constexpr uid_t kUnknown = 4260;  // a user without an account here
        const uid_t owner = daemon ? daemon->pw_uid : kUnknown;
        const QList<gid_t> ownersGroups = daemon ? groupsOf(*daemon) : QList<gid_t> {gid_t(kUnknown)};
        constexpr uid_t kWriter = AsOrdinaryUser::kNobody;
        constexpr gid_t kWritersGroup = 4250;  // a group the writer is in, and the owner is not
        const gid_t group = sharing == "other group" ? kWritersGroup : ownersGroups.first();
        // Another user named by the old file's list, and a member of its group.
        constexpr uid_t kNamed = 4243;
        constexpr uid_t kMember = 4244;
        // The writer's own group, and its two other members: one of the old
        // group too.
        constexpr gid_t kWritersOwn = 4251;
        constexpr uid_t kFellow = 4245;
        constexpr uid_t kFellowInGroup = 4246;
        const bool noneTaken = sharing.endsWith(", none taken");

        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(folder.createFolder());
        const bool byList =
            sharing.startsWith("list") || sharing.startsWith("default") || sharing == "narrow mask";
        if (byList) {
            const QByteArray writerMayWrite = accessList({{kOwner, 7, kNoId},
                                                          {kUser, 7, kWriter},
                                                          {kOwningGroup, 0, kNoId},
                                                          {kMask, 7, kNoId},
                                                          {kOthers, 0, kNoId}});
            if (!setAttribute(folder, "system.posix_acl_access", writerMayWrite))
                QSKIP("the temporary folder's file system takes no access-control lists");
        } else {
            QVERIFY(setMode(folder, sharing.startsWith("everybody") ? 0777 : 0770));
        }
        if (sharing == "default")
            QVERIFY(setAttribute(folder, "system.posix_acl_default",
                                 accessList({{kOwner, 7, kNoId},
                                             {kUser, 7, kWriter},
                                             {kOwningGroup, 0, kNoId},
                                             {kMask, 7, kNoId},
                                             {kOthers, 0, kNoId}})));
        if (sharing == "default both")
            QVERIFY(setAttribute(folder, "system.posix_acl_default",
                                 accessList({{kOwner, 7, kNoId},
                                             {kUser, 7, owner},
                                             {kUser, 7, kWriter},
                                             {kOwningGroup, 0, kNoId},
                                             {kMask, 7, kNoId},
                                             {kOthers, 0, kNoId}})));
        // The old file takes a folder's default list as it is made.
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(giveTo(folder, owner, group) && giveTo(file, owner, group));
        // What the old file's group may do, in the rows that name it.
        const int groupMay = sharing.startsWith("list") ? sharing.mid(7, 1).toInt() : 0;
        if (sharing.startsWith("list")) {
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 6, kNoId},
                                             {kUser, 6, kWriter},
                                             {kOwningGroup, quint32(groupMay), kNoId},
                                             {kMask, 6, kNoId},
                                             {kOthers, 0, kNoId}})));
        }
        if (sharing == "narrow mask")
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 7, kNoId},
                                             {kUser, 7, kNamed},
                                             {kUser, 6, kWriter},
                                             {kOwningGroup, 7, kNoId},
                                             {kMask, 6, kNoId},
                                             {kOthers, 0, kNoId}})));
        const bool byGroup = sharing == "owner's group" || sharing == "other group";
        if (byGroup)
            QVERIFY(setMode(file, 0660));
        if (sharing.startsWith("everybody,") || sharing == "everybody")
            QVERIFY(setMode(file, 0666));
        if (sharing == "everybody but a group")
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 6, kNoId},
                                             {kOwningGroup, 0, kNoId},
                                             {kGroup, 0, ownersGroups.first()},
                                             {kMask, 6, kNoId},
                                             {kOthers, 6, kNoId}})));
        const std::optional<QByteArray> oldList = attributeOf(file, "system.posix_acl_access");
        const int ownerHad = int(statusOf(file).st_mode >> 6) & 07;  // as R_OK, W_OK and X_OK are
        // Who else may do what: those who keep just what they had, and the
        // members of the writer's group who are not in the old group, who
        // gain nothing.
        struct Person {
            uid_t uid;
            QList<gid_t> groups;
            bool keeps;
            int had = 0;
        };
        QList<Person> people {{kNamed, {gid_t(kNamed)}, true},
                              {kMember, {gid_t(kMember), group}, true},
                              {kFellow, {gid_t(kFellow), kWritersOwn}, false},
                              {kFellowInGroup, {gid_t(kFellowInGroup), kWritersOwn, group}, true}};
        for (Person& person : people)
            person.had = accessOf(file, person.uid, person.groups);

        std::optional<QString> failure;
        {
            AsOrdinaryUser writer(byGroup ? QList<gid_t> {group} : QList<gid_t> {}, kWritersOwn);
            const auto write = [&] { failure = file.writeAllAtomically("new"); };
            if (noneTaken) {
                if (!withRefusedCalls({{SYS_fsetxattr, EOPNOTSUPP}}, write))
                    QSKIP("the system takes no filter of a thread's system calls");
            } else {
                write();
            }
        }
        QCOMPARE(namesIn(folder), QStringList {"f.qpxml"});
        if (list == "refused: the writer's group") {
            QVERIFY(failure);
            const QString named =
                QString("The file Quillpads would write in place of the note's file would give the group "
                        "number %1 less access than the note's file gives: ")
                    .arg(kWritersOwn);
            QVERIFY2(failure->startsWith(named), qPrintable(*failure));
            QVERIFY2(failure->contains("\"Save Note As a Copy...\""), qPrintable(*failure));
            QCOMPARE(contentsOf(file), QByteArray("old"));
            QCOMPARE(statusOf(file).st_uid, owner);
            QCOMPARE(attributeOf(file, "system.posix_acl_access"), oldList);
            return;
        }
        if (list.startsWith("refused: ")) {
            QVERIFY(failure);
            const QString named = list == "refused: group"
                ? "The file's group is the group " + groupName(group) + "."
                : daemon ? "The file belongs to the user \"daemon\"."
                         : QString("The file belongs to the user number %1.").arg(kUnknown);
            QVERIFY2(failure->startsWith(named + " The file Quillpads would write"), qPrintable(*failure));
            QVERIFY2(failure->contains("\"Save Note As a Copy...\""), qPrintable(*failure));
            QCOMPARE(contentsOf(file), QByteArray("old"));
            QCOMPARE(statusOf(file).st_uid, owner);
            QCOMPARE(attributeOf(file, "system.posix_acl_access"), oldList);
            return;
        }
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(contentsOf(file), QByteArray("new"));
        const struct stat written = statusOf(file);
        QCOMPARE(written.st_uid, kWriter);
        QCOMPARE(written.st_gid, byGroup ? group : kWritersOwn);
        const int ownerHas = accessOf(file, owner, ownersGroups);
        QVERIFY2((ownerHas & ownerHad) == ownerHad,
                 qPrintable(QString("%1 of %2").arg(ownerHas).arg(ownerHad)));
        for (const Person& person : people) {
            const int has = accessOf(file, person.uid, person.groups);
            QVERIFY2(person.keeps ? has == person.had : (has & ~person.had) == 0,
                     qPrintable(QString("user %1 had %2, has %3").arg(person.uid).arg(person.had).arg(has)));
        }
        const std::optional<QByteArray> newList = attributeOf(file, "system.posix_acl_access");
        if (list == "none")
            QVERIFY(!newList);
        if (list == "as before")
            QCOMPARE(newList, oldList);
        // A named entry in the new list, at an entry's place.
        const auto hasEntry = [&](quint32 kind, int permissions, quint32 id) {
            const QByteArray entry = accessList({{kind, quint32(permissions), id}}).mid(4);
            const qsizetype at = newList ? newList->indexOf(entry) : -1;
            return at >= 4 && (at - 4) % 8 == 0;
        };
        if (list.contains("owner named"))
            QVERIFY2(hasEntry(kUser, ownerHad, owner), qPrintable(newList.value_or("none").toHex(' ')));
        if (list.contains("group named"))
            QVERIFY2(hasEntry(kGroup, groupMay, group), qPrintable(newList.value_or("none").toHex(' ')));
        if (sharing == "narrow mask") {
            // The writer, the owner now, has what it had; the mask widened
            // for the old owner's entry; the named user brought down to what
            // the old mask let them have, and the old group named with what
            // it had; the writer's group given nothing.
            QCOMPARE(newList,
                     accessList({{kOwner, 6, kNoId},
                                 {kUser, 7, owner},
                                 {kUser, 6, kNamed},
                                 {kUser, 6, kWriter},
                                 {kOwningGroup, 0, kNoId},
                                 {kGroup, 6, group},
                                 {kMask, 7, kNoId},
                                 {kOthers, 0, kNoId}}));
        }
    }

    // Where the system refuses to give the new contents something of the old
    // file's. The new contents are made closed to all but the user and then
    // given the old file's permissions: a file system that cannot change
    // them (it keeps none, or refuses any change) but keeps those a file is
    // made with gets the file made again with the old file's (the umask may
    // take some away), never more open than the old file's; an extended
    // attribute the file system takes none of, or that is not the user's to
    // set, is left behind, as is an owner not the user's to give or that the
    // file system keeps none of; any other failure refuses the write.
    void whatTheSystemRefusesWhileKeeping_data()
    {
        QTest::addColumn<long>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("umask");          // of the writing program
        QTest::addColumn<int>("oldMode");        // of the old file
        QTest::addColumn<QString>("attribute");  // an extended attribute of the old file
        QTest::addColumn<QString>("reason");     // %1 stands for the system's words; empty: written
        QTest::addColumn<int>("mode");           // of the file written
        const long chmod = SYS_fchmod;
        const QString permissions = "The file's permissions could not be kept: %1.";
        // Made again with the old file's permissions: where the umask takes
        // none of them away, nobody loses anything; where it does, the file
        // would give its group less, and the write is refused.
        const QString narrowed = "The file Quillpads would write in place of the note's file would give the "
                                 "group \"root\" less access than the note's file gives: the disk of the "
                                 "folder \"" +
            m_dir.path() +
            "\" refuses every change of a file's "
            "permissions, so a file keeps those it is made with, less your umask (0077).";
        QTest::newRow("permissions, on a disk that keeps none") << chmod << ENOSYS << 022 << 0640 << ""
                                                                << "" << 0640;
        QTest::newRow("permissions, where the file system does not take them")
            << chmod << int(ENOTSUP) << 022 << 0640 << ""
            << "" << 0640;
        QTest::newRow("permissions, on a disk that refuses any change") << chmod << EPERM << 022 << 0640 << ""
                                                                        << "" << 0640;
        QTest::newRow("permissions, on a disk that refuses any change, narrowed by the umask")
            << chmod << EPERM << 077 << 0640 << "" << narrowed << 0;
        QTest::newRow("permissions, a set-group-ID bit on a disk that keeps none")
            << chmod << ENOSYS << 022 << 02640 << ""
            << "" << 0640;
        QTest::newRow("permissions, a disk that fails to change them")
            << chmod << EIO << 022 << 0640 << "" << permissions << 0;
        QTest::newRow("permissions the disk fails to keep")
            << chmod << EIO << 077 << 0640 << "" << permissions << 0;
        const long setAttribute = SYS_fsetxattr;
        const QString attributes =
            "The file's extended attributes (its access-control list among them) could not be kept: %1.";
        QTest::newRow("an attribute the file system takes none of")
            << setAttribute << EOPNOTSUPP << 077 << 0640 << "user.note"
            << "" << 0640;
        QTest::newRow("attributes, on a disk that keeps none")
            << setAttribute << ENOSYS << 077 << 0640 << "user.note"
            << "" << 0640;
        QTest::newRow("a list of attributes, on a disk that keeps none")
            << long(SYS_flistxattr) << ENOSYS << 077 << 0640 << "user.note"
            << "" << 0640;
        QTest::newRow("an attribute not the user's to set")
            << setAttribute << EPERM << 077 << 0640 << "trusted.note"
            << "" << 0640;
        // The user's own attributes are never left behind unsaid.
        QTest::newRow("a user's attribute the system refuses")
            << setAttribute << EACCES << 077 << 0640 << "user.note" << attributes << 0;
        QTest::newRow("an attribute the disk fails to keep")
            << setAttribute << EIO << 077 << 0640 << "user.note" << attributes << 0;
        // The old owner is one of the others: the file's permissions keep
        // their access.
        const long chown = SYS_fchown;
        QTest::newRow("an owner not the user's to give") << chown << EPERM << 077 << 0646 << ""
                                                         << "" << 0646;
        QTest::newRow("an owner, on a disk that keeps none") << chown << ENOSYS << 077 << 0646 << ""
                                                             << "" << 0646;
        QTest::newRow("an owner, where the file system does not take them")
            << chown << int(ENOTSUP) << 077 << 0646 << ""
            << "" << 0646;
        QTest::newRow("an owner the disk fails to keep") << chown << EIO << 077 << 0646 << ""
                                                         << "The file's owner could not be kept: %1." << 0;
    }
    void whatTheSystemRefusesWhileKeeping()
    {
        QFETCH(long, call);
        QFETCH(int, error);
        QFETCH(int, umask);
        QFETCH(int, oldMode);
        QFETCH(QString, attribute);
        QFETCH(QString, reason);
        QFETCH(int, mode);
        const FolderItem file = at("f.txt");
        QVERIFY(!file.writeAllAtomically("old"));
        QVERIFY(setMode(file, mode_t(oldMode)));
        if (!attribute.isEmpty() && !setAttribute(file, qPrintable(attribute), "kept"))
            QSKIP(qPrintable("the temporary folder's file system takes no attribute " + attribute));
        if (call == SYS_fchown && (::geteuid() != 0 || !giveTo(file, AsOrdinaryUser::kNobody, 0)))
            QSKIP("only the superuser can give a file to another user");
        // A change of owner clears the set-group-ID bit.
        QVERIFY(setMode(file, mode_t(oldMode)));
        const mode_t before = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([&] { ::umask(before); });
        std::optional<QString> failure;
        if (!withRefusedCalls({{call, error}}, [&] { failure = file.writeAllAtomically("new"); }))
            QSKIP("the system takes no filter of a thread's system calls");
        QCOMPARE(namesIn(FolderItem(m_dir.path())), QStringList {"f.txt"});
        if (reason.isEmpty()) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QCOMPARE(contentsOf(file), QByteArray("new"));
            const mode_t written = statusOf(file).st_mode & 07777;
            QCOMPARE(written, mode_t(mode));
            QCOMPARE(written & ~mode_t(oldMode), mode_t(0));  // no more open than the old file
            return;
        }
        QVERIFY2(failure, "written");
        const QString expected =
            reason.contains("%1") ? reason.arg(QString::fromLocal8Bit(std::strerror(error))) : reason;
        QVERIFY2(failure->startsWith(expected), qPrintable(*failure));
        QCOMPARE(contentsOf(file), QByteArray("old"));
        QCOMPARE(statusOf(file).st_mode & 07777, mode_t(oldMode));
    }

    // The temporary file of a save gives nobody anything the note's file
    // does not give them, from the moment it is made: where it has a name
    // from the start (a file system without unnamed files), someone could
    // open it and keep it open meanwhile. A save killed at its first write,
    // or (on a file system with unnamed files) at its rename, leaves the
    // file as it was then; the saver's own group and everyone else may do no
    // more with it than with the note. The saver is a member of the note's
    // team, its own group another ("a team folder"), or named by the note's
    // access-control list ("a list naming the saver").
    void aTemporaryFileGivesNobodyWhatTheNoteDoesNot_data()
    {
        QTest::addColumn<QString>("sharing");
        QTest::addColumn<bool>("unnamedFiles");
        QTest::addColumn<long>("killedAt");  // the system call
        for (const char* sharing : {"a team folder", "a list naming the saver"}) {
            QTest::addRow("%s, killed as it gives the file an owner, named", sharing)
                << QString(sharing) << false << long(SYS_fchown);
            QTest::addRow("%s, killed at its first write, named", sharing)
                << QString(sharing) << false << long(SYS_write);
            QTest::addRow("%s, killed at its rename, unnamed", sharing)
                << QString(sharing) << true << long(SYS_renameat2);
        }
    }
    void aTemporaryFileGivesNobodyWhatTheNoteDoesNot()
    {
        QFETCH(QString, sharing);
        QFETCH(bool, unnamedFiles);
        QFETCH(long, killedAt);
        if (::geteuid() != 0)
            QSKIP("only the superuser can give files to other users and take their ids");
        constexpr uid_t kNoteOwner = 4243;  // the note's owner
        constexpr gid_t kTeam = 4252;       // the note's group
        constexpr gid_t kStaff = 4251;      // the saver's own group
        constexpr uid_t kSaver = AsOrdinaryUser::kNobody;
        constexpr uid_t kFellow = 4245;    // in the saver's group alone
        constexpr uid_t kMember = 4244;    // in the note's group alone
        constexpr uid_t kStranger = 4247;  // in neither
        const bool team = sharing == "a team folder";
        QVERIFY(setMode(FolderItem(m_dir.path()), 0755));
        const FolderItem folder = at("shared");
        const FolderItem file = folder.child("f.qpxml");
        QVERIFY(folder.createFolder());
        QVERIFY(!file.writeAllAtomically("the note"));
        QVERIFY(giveTo(folder, kNoteOwner, kTeam) && giveTo(file, kNoteOwner, kTeam));
        QVERIFY(setMode(file, 0660));
        if (team) {
            QVERIFY(setMode(folder, 0775));
        } else {
            QVERIFY(setMode(folder, 0711));
            if (!setAttribute(folder, "system.posix_acl_access",
                              accessList({{kOwner, 7, kNoId},
                                          {kUser, 7, kSaver},
                                          {kOwningGroup, 1, kNoId},
                                          {kMask, 7, kNoId},
                                          {kOthers, 1, kNoId}})))
                QSKIP("the temporary folder's file system takes no access-control lists");
            QVERIFY(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kOwner, 6, kNoId},
                                             {kUser, 6, kSaver},
                                             {kOwningGroup, 6, kNoId},
                                             {kMask, 6, kNoId},
                                             {kOthers, 0, kNoId}})));
        }
        const QList<gid_t> saversGroups = team ? QList<gid_t> {kStaff, kTeam} : QList<gid_t> {kStaff};
        QList<RefusedCall> calls;
        if (killedAt == SYS_renameat2)
            calls << kKilledAtTheRename;
        else
            calls << RefusedCall {killedAt, kKilled};
        if (!unnamedFiles)
            calls << kNoUnnamedFiles;
        const Ending ending = inChildProcess(calls, [&] {
            if (becomeUser(kSaver, saversGroups))
                (void)file.writeAllAtomically(QByteArray(64 * 1024, 'n'));
        });
        if (ending == Ending::NoFilter)
            QSKIP("the system takes no filter of a process's system calls");
        QCOMPARE(ending, Ending::Killed);
        QCOMPARE(contentsOf(file), QByteArray("the note"));
        const FolderItem left = folder.child(".f.qpxml.quillpads-000000");
        QVERIFY2(left.exists(), qPrintable(namesIn(folder).join(u' ')));
        struct Person {
            const char* who;
            uid_t uid;
            QList<gid_t> groups;
        };
        const Person people[] {{"in the saver's group", kFellow, {kStaff}},
                               {"in the note's group", kMember, {kTeam}},
                               {"in neither", kStranger, {gid_t(kStranger)}}};
        for (const Person& person : people) {
            const int had = accessOf(file, person.uid, person.groups);
            const int has = accessOf(left, person.uid, person.groups);
            QVERIFY2((has & ~had) == 0,
                     qPrintable(QString("a user %1 may do %2 with the note, %3 with the temporary "
                                        "file (mode %4)")
                                    .arg(person.who)
                                    .arg(had)
                                    .arg(has)
                                    .arg(statusOf(left).st_mode & 07777, 4, 8, QChar(u'0'))));
        }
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
};

QP_TEST_MAIN(TestFileKeeping)
#include "tst_filekeeping.moc"
