// What a file made in place of another gives each one, compared with the
// file it replaces: the owners of both, the users and groups either names,
// the one who made it and the others are judged as the system judges them;
// who may do less, and who may do more, is told, and nobody where everyone
// may do what they did. Requests the system grants apart and not at once (a
// user judged by two group entries) count as what they are.

#include "TestEnvironment.h"
#include "platform/files/AccessChange.h"

#include <QList>

#include <sys/stat.h>

using namespace platform;

namespace {

using Entry = AccessList::Entry;
using Who = AccessChanged::Who;
constexpr quint32 kNoId = AccessList::kNoId;
constexpr uid_t kOwner = 10;
constexpr uid_t kWriter = 11;
constexpr uid_t kNamed = 12;
constexpr gid_t kTeam = 30;
constexpr gid_t kWritersGroup = 31;

/// A file of `owner` and `group` whose permission bits are `mode`.
FileAccess ofMode(uid_t owner, gid_t group, mode_t mode)
{
    struct stat status { };
    status.st_uid = owner;
    status.st_gid = group;
    status.st_mode = S_IFREG | mode;
    return *FileAccess::of(status, std::nullopt);
}

/// A file of `owner` and `group` with the access-control list `entries`.
FileAccess ofList(uid_t owner, gid_t group, const QList<Entry>& entries)
{
    QByteArray bytes("\x02\0\0\0", 4);
    for (const Entry& entry : entries) {
        for (const quint64 value : {quint64(entry.kind), quint64(entry.permissions)})
            bytes.append(char(value & 0xff)).append(char(value >> 8));
        for (int i = 0; i < 4; ++i)
            bytes.append(char((entry.id >> (8 * i)) & 0xff));
    }
    struct stat status { };
    status.st_uid = owner;
    status.st_gid = group;
    status.st_mode = S_IFREG | 0600;
    return *FileAccess::of(status, bytes);
}

/// The groups of the users these tests know: the owner is in the team.
QList<gid_t> groupsOf(uid_t uid)
{
    return uid == kOwner ? QList<gid_t> {kTeam} : QList<gid_t> {};
}

/// The list of a note shared with a team and with `users` users besides
/// (from 100 on; all may read and write), whose owner is `owner`, named too
/// where `ownerNamed`.
QList<Entry> sharedWith(int users, uid_t owner, bool ownerNamed)
{
    QList<Entry> entries {{AccessList::Owner, 6, kNoId}};
    if (ownerNamed)
        entries << Entry {AccessList::User, 6, owner};
    for (int i = 0; i < users; ++i)
        entries << Entry {AccessList::User, 6, quint32(100 + i)};
    return entries << Entry {AccessList::OwningGroup, 6, kNoId} << Entry {AccessList::Mask, 6, kNoId}
                   << Entry {AccessList::Others, 0, kNoId};
}

}  // namespace

class TestAccessChange : public QObject {
    Q_OBJECT

private slots:
    void whoMayDoMoreOrLess_data()
    {
        QTest::addColumn<FileAccess>("before");
        QTest::addColumn<FileAccess>("after");
        QTest::addColumn<QList<AccessChanged>>("changed");
        QTest::newRow("the same file")
            << ofMode(kOwner, kTeam, 0660) << ofMode(kOwner, kTeam, 0660) << QList<AccessChanged> {};
        // The writer, a member of the team, takes the file, with the team's
        // permissions: the owner, in the team too, keeps reading and writing.
        QTest::newRow("the writer's now, the team's bits for the owner")
            << ofMode(kOwner, kTeam, 0660) << ofMode(kWriter, kTeam, 0660) << QList<AccessChanged> {};
        // The writer is in the team too.
        QTest::newRow("the team's write taken")
            << ofMode(kOwner, kTeam, 0660) << ofMode(kOwner, kTeam, 0640)
            << QList<AccessChanged> {{Who::User, kWriter, true, false}, {Who::Group, kTeam, true, false}};
        QTest::newRow("others given reading") << ofMode(kOwner, kTeam, 0660) << ofMode(kOwner, kTeam, 0664)
                                              << QList<AccessChanged> {{Who::Others, 0, false, true}};
        // Made closed and in the writer's group: the owner and the team lose
        // all, the writer's group gains nothing.
        QTest::newRow("closed, in the writer's group")
            << ofMode(kOwner, kTeam, 0660) << ofMode(kWriter, kWritersGroup, 0600)
            << QList<AccessChanged> {{Who::User, kOwner, true, false}, {Who::Group, kTeam, true, false}};
        // The writer may read and write through its named entry, the owner
        // only read: kept by a list where the writer owns the file.
        QTest::newRow("a list kept for the writer and the owner")
            << ofList(kOwner, kTeam,
                      {{AccessList::Owner, 4, kNoId},
                       {AccessList::User, 6, kWriter},
                       {AccessList::OwningGroup, 0, kNoId},
                       {AccessList::Mask, 6, kNoId},
                       {AccessList::Others, 0, kNoId}})
            << ofList(kWriter, kTeam,
                      {{AccessList::Owner, 6, kNoId},
                       {AccessList::User, 4, kOwner},
                       {AccessList::User, 6, kWriter},
                       {AccessList::OwningGroup, 0, kNoId},
                       {AccessList::Mask, 6, kNoId},
                       {AccessList::Others, 0, kNoId}})
            << QList<AccessChanged> {};
        // The old owner's bits given to the writer: the writer loses writing.
        QTest::newRow("the owner's bits for the writer")
            << ofList(kOwner, kTeam,
                      {{AccessList::Owner, 4, kNoId},
                       {AccessList::User, 6, kWriter},
                       {AccessList::OwningGroup, 0, kNoId},
                       {AccessList::Mask, 6, kNoId},
                       {AccessList::Others, 0, kNoId}})
            << ofList(kWriter, kTeam,
                      {{AccessList::Owner, 4, kNoId},
                       {AccessList::User, 4, kOwner},
                       {AccessList::OwningGroup, 0, kNoId},
                       {AccessList::Mask, 4, kNoId},
                       {AccessList::Others, 0, kNoId}})
            << QList<AccessChanged> {{Who::User, kWriter, true, false}};
        // A named user dropped with the list: judged as one of the others.
        QTest::newRow("a named user's entry gone")
            << ofList(kOwner, kTeam,
                      {{AccessList::Owner, 6, kNoId},
                       {AccessList::User, 6, kNamed},
                       {AccessList::OwningGroup, 4, kNoId},
                       {AccessList::Mask, 6, kNoId},
                       {AccessList::Others, 0, kNoId}})
            << ofMode(kOwner, kTeam, 0640) << QList<AccessChanged> {{Who::User, kNamed, true, false}};
        // The bits of the list's mask for the group, without the list: the
        // team gains writing, and the named user loses it.
        QTest::newRow("the mask taken for the group's bits")
            << ofList(kOwner, kTeam,
                      {{AccessList::Owner, 6, kNoId},
                       {AccessList::User, 6, kNamed},
                       {AccessList::OwningGroup, 4, kNoId},
                       {AccessList::Mask, 6, kNoId},
                       {AccessList::Others, 0, kNoId}})
            << ofMode(kOwner, kTeam, 0660)
            << QList<AccessChanged> {{Who::User, kWriter, false, true},
                                     {Who::User, kNamed, true, false},
                                     {Who::Group, kTeam, false, true}};
        // The superuser, whom no permission stops, is not judged.
        QTest::newRow("the superuser's file the writer's now")
            << ofMode(0, kTeam, 0460) << ofMode(kWriter, kTeam, 0660) << QList<AccessChanged> {};
    }
    void whoMayDoMoreOrLess()
    {
        QFETCH(FileAccess, before);
        QFETCH(FileAccess, after);
        QFETCH(QList<AccessChanged>, changed);
        QCOMPARE(AccessChangesBetween(before, after, kWriter, {kWritersGroup, kTeam}, groupsOf), changed);
    }

    // A user's groups are looked up (each a read of the system's accounts,
    // or a round trip to a directory server) only where they decide what the
    // user may do with either file, once: not for a user a file names, nor
    // for its owner.
    void groupsAreLookedUpOnlyWhereTheyDecide_data()
    {
        QTest::addColumn<FileAccess>("before");
        QTest::addColumn<FileAccess>("after");
        QTest::addColumn<QList<uid_t>>("asked");
        QTest::addColumn<QList<AccessChanged>>("changed");
        // The writer, in the team, saves a note shared with 30 users: the
        // file is the writer's now, and the owner, in the team, keeps
        // reading and writing through it.
        QTest::newRow("30 users named, the writer's now")
            << ofList(kOwner, kTeam, sharedWith(30, kOwner, false))
            << ofList(kWriter, kTeam, sharedWith(30, kOwner, false)) << QList<uid_t> {kOwner}
            << QList<AccessChanged> {};
        QTest::newRow("30 users named, the writer's now, the owner named")
            << ofList(kOwner, kTeam, sharedWith(30, kOwner, false))
            << ofList(kWriter, kTeam, sharedWith(30, kOwner, true)) << QList<uid_t> {}
            << QList<AccessChanged> {};
        // Without the list, the users it named are judged by their groups,
        // which are looked up; not the owner's, who owns both files.
        QTest::newRow("2 users named, the list gone")
            << ofList(kOwner, kTeam, sharedWith(2, kOwner, false)) << ofMode(kOwner, kTeam, 0640)
            << QList<uid_t> {100, 101}
            << QList<AccessChanged> {{Who::User, kWriter, true, false},
                                     {Who::User, 100, true, false},
                                     {Who::User, 101, true, false},
                                     {Who::Group, kTeam, true, false}};
    }
    void groupsAreLookedUpOnlyWhereTheyDecide()
    {
        QFETCH(FileAccess, before);
        QFETCH(FileAccess, after);
        QFETCH(QList<uid_t>, asked);
        QFETCH(QList<AccessChanged>, changed);
        QList<uid_t> lookedUp;
        const auto countedGroupsOf = [&](uid_t uid) {
            lookedUp << uid;
            return groupsOf(uid);
        };
        QCOMPARE(AccessChangesBetween(before, after, kWriter, {kWritersGroup, kTeam}, countedGroupsOf),
                 changed);
        QCOMPARE(lookedUp, asked);
    }

    // A user judged by two group entries, one that lets it read and one
    // that lets it write, is granted each apart but not both at once; a file
    // that gives one entry both gives that user more.
    void requestsGrantedApartAreNotOneGranted()
    {
        const FileAccess apart = ofList(kOwner, kTeam,
                                        {{AccessList::Owner, 6, kNoId},
                                         {AccessList::OwningGroup, 4, kNoId},
                                         {AccessList::Group, 2, kWritersGroup},
                                         {AccessList::Mask, 6, kNoId},
                                         {AccessList::Others, 0, kNoId}});
        const quint8 granted = apart.list.requestsGranted(kNamed, {kTeam, kWritersGroup}, kOwner, kTeam);
        QVERIFY(granted & (1u << AccessList::Read));
        QVERIFY(granted & (1u << AccessList::Write));
        QVERIFY(!(granted & (1u << (AccessList::Read | AccessList::Write))));
        QCOMPARE(AccessList::permissionsOf(granted), quint16(AccessList::Read | AccessList::Write));
        QCOMPARE(AccessList::requestsOf(6) & granted, granted);
        QVERIFY(AccessList::requestsOf(6) != granted);
    }
};

QP_TEST_MAIN(TestAccessChange)
#include "tst_accesschange.moc"
