// A file's access-control list in the form the system keeps it: read only
// when it is of that form, written back as it was read; judged as the system
// judges it (owner, named user, groups, others, the mask); an entry given
// to a user without widening anybody else's access; and a file given to
// another group without anybody gaining access, and the old group's members
// keeping theirs.

#include "TestEnvironment.h"
#include "platform/files/AccessList.h"

#include <QList>

#include <algorithm>

using namespace platform;

namespace {

using Entry = AccessList::Entry;
constexpr quint32 kNoId = AccessList::kNoId;

/// A list's bytes, written here byte by byte: the version, then each entry's
/// kind, permissions and id, little-endian.
QByteArray bytesOf(const QList<Entry>& entries, quint32 version = 2)
{
    QByteArray bytes;
    const auto put = [&](quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    put(version, 4);
    for (const Entry& entry : entries) {
        put(entry.kind, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

constexpr quint16 kOwner = AccessList::Owner;
constexpr quint16 kUser = AccessList::User;
constexpr quint16 kOwningGroup = AccessList::OwningGroup;
constexpr quint16 kGroup = AccessList::Group;
constexpr quint16 kMask = AccessList::Mask;
constexpr quint16 kOthers = AccessList::Others;

/// A list shared with user 20 (rw), group 30 (r), the owning group r-x and
/// others (rw), with a mask of rw-, as the tests below judge it.
QByteArray sharedList()
{
    return bytesOf({{kOwner, 6, kNoId},
                    {kUser, 6, 20},
                    {kUser, 7, 21},
                    {kOwningGroup, 5, kNoId},
                    {kGroup, 4, 30},
                    {kMask, 6, kNoId},
                    {kOthers, 6, kNoId}});
}

/// Every list the system keeps of these entries: the owner's (read and
/// write); a named user 20's or none; the owning group's; named groups 30,
/// 40 and 50, each or none; a mask, or none where nothing is named; the
/// others'. Each gives none, read, write or both.
QList<QList<Entry>> smallLists()
{
    const QList<quint16> permissions {0, AccessList::Read, AccessList::Write,
                                      AccessList::Read | AccessList::Write};
    const qsizetype choices = permissions.size();
    // Which permissions each entry gives, as one number's digits; a named
    // entry or the mask has one choice more: none at all.
    const QList<qsizetype> digits {choices, choices, 2, choices + 1, choices + 1, choices + 1, choices + 1};
    qsizetype count = 1;
    for (const qsizetype digit : digits)
        count *= digit;
    QList<QList<Entry>> lists;
    for (qsizetype n = 0; n < count; ++n) {
        QList<qsizetype> pick;
        qsizetype rest = n;
        for (const qsizetype digit : digits) {
            pick << rest % digit;
            rest /= digit;
        }
        // The last choice of an entry that may be left out leaves it out.
        const auto given = [&](int at) { return pick[at] < choices; };
        QList<Entry> entries {{kOwner, 6, kNoId}};
        if (pick[2] == 1)
            entries << Entry {kUser, 6, 20};
        entries << Entry {kOwningGroup, permissions[pick[0]], kNoId};
        for (int at = 3; at < 6; ++at)
            if (given(at))
                entries << Entry {kGroup, permissions[pick[at]], quint32(30 + 10 * (at - 3))};
        const bool named = entries.size() > 2;
        if (given(6))
            entries << Entry {kMask, permissions[pick[6]], kNoId};
        else if (named)
            continue;  // a list that names anybody has a mask
        entries << Entry {kOthers, permissions[pick[1]], kNoId};
        lists << entries;
    }
    return lists;
}

}  // namespace

Q_DECLARE_METATYPE(QList<gid_t>)

class TestAccessList : public QObject {
    Q_OBJECT

private slots:
    void aListIsReadOnlyInTheSystemsForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("a list shared with others") << sharedList() << true;
        QTest::newRow("a list of the permission bits alone")
            << bytesOf({{kOwner, 6, kNoId}, {kOwningGroup, 4, kNoId}, {kOthers, 0, kNoId}}) << true;
        QTest::newRow("another version of the form") << bytesOf({{kOwner, 6, kNoId}}, 1) << false;
        QTest::newRow("an entry cut short") << sharedList().chopped(1) << false;
        QTest::newRow("no version") << QByteArray("\x02\x00", 2) << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void aListIsReadOnlyInTheSystemsForm()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        const std::optional<AccessList> list = AccessList::fromAttribute(bytes);
        QCOMPARE(list.has_value(), read);
        if (read)
            QCOMPARE(list->toAttribute(), bytes);
    }

    void theModeMakesAList()
    {
        QCOMPARE(AccessList::fromMode(0100754).toAttribute(),
                 bytesOf({{kOwner, 7, kNoId}, {kOwningGroup, 5, kNoId}, {kOthers, 4, kNoId}}));
    }

    // Who may have what, on a file of user 10 and group 40 with the shared
    // list: the owner by the owner's entry, unmasked; a named user by that
    // entry, masked; a member of the owning group or a named group by the
    // first of those entries that has all that is wanted, masked, and
    // refused where none has it (never judged as one of the others); anyone
    // else as one of the others.
    void aListGrantsAsTheSystemJudges_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<QList<gid_t>>("groups");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<bool>("granted");
        const QList<gid_t> none;
        QTest::newRow("the owner reads and writes") << 10u << none << 6 << true;
        QTest::newRow("the owner may not execute") << 10u << none << 1 << false;
        QTest::newRow("a named user reads and writes") << 20u << none << 6 << true;
        QTest::newRow("a named user with rwx, masked to rw-, may not execute") << 21u << none << 1 << false;
        QTest::newRow("a member of the owning group reads") << 50u << QList<gid_t> {40} << 4 << true;
        QTest::newRow("a member of the owning group may not execute: masked")
            << 50u << QList<gid_t> {40} << 1 << false;
        QTest::newRow("a member of the owning group may not write, though others may")
            << 50u << QList<gid_t> {40} << 2 << false;
        QTest::newRow("a member of a named group reads") << 50u << QList<gid_t> {30} << 4 << true;
        QTest::newRow("a member of a named group may not write, though others may")
            << 50u << QList<gid_t> {30} << 2 << false;
        QTest::newRow("anyone else reads as one of the others") << 50u << QList<gid_t> {31} << 4 << true;
        QTest::newRow("anyone else writes as one of the others") << 50u << none << 2 << true;
        QTest::newRow("anyone else may not execute") << 50u << none << 1 << false;
    }
    void aListGrantsAsTheSystemJudges()
    {
        QFETCH(uint, uid);
        QFETCH(QList<gid_t>, groups);
        QFETCH(int, wanted);
        QFETCH(bool, granted);
        const std::optional<AccessList> list = AccessList::fromAttribute(sharedList());
        QVERIFY(list);
        QCOMPARE(list->grants(uid_t(uid), groups, 10, 40, quint16(wanted)), granted);
    }

    // A user given access through a named entry: added or widened, the mask
    // widened only as far as the entry needs, and every other masked entry
    // brought down to what the old mask let it have; a list of the
    // permission bits alone gets a mask that lets the owning group have what
    // it had.
    void aUserIsGivenAccessAndNobodyElse_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("permissions");  // given to user 60
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("the permission bits alone")
            << bytesOf({{kOwner, 6, kNoId}, {kOwningGroup, 4, kNoId}, {kOthers, 0, kNoId}}) << 6
            << bytesOf({{kOwner, 6, kNoId},
                        {kUser, 6, 60},
                        {kOwningGroup, 4, kNoId},
                        {kMask, 6, kNoId},
                        {kOthers, 0, kNoId}});
        QTest::newRow("within the mask") << sharedList() << 6
                                         << bytesOf({{kOwner, 6, kNoId},
                                                     {kUser, 6, 20},
                                                     {kUser, 7, 21},
                                                     {kUser, 6, 60},
                                                     {kOwningGroup, 5, kNoId},
                                                     {kGroup, 4, 30},
                                                     {kMask, 6, kNoId},
                                                     {kOthers, 6, kNoId}});
        QTest::newRow("beyond the mask") << sharedList() << 7
                                         << bytesOf({{kOwner, 6, kNoId},
                                                     {kUser, 6, 20},
                                                     {kUser, 6, 21},
                                                     {kUser, 7, 60},
                                                     {kOwningGroup, 4, kNoId},
                                                     {kGroup, 4, 30},
                                                     {kMask, 7, kNoId},
                                                     {kOthers, 6, kNoId}});
        QTest::newRow("an entry the user has, widened") << bytesOf({{kOwner, 6, kNoId},
                                                                    {kUser, 4, 60},
                                                                    {kOwningGroup, 0, kNoId},
                                                                    {kMask, 4, kNoId},
                                                                    {kOthers, 0, kNoId}})
                                                        << 6
                                                        << bytesOf({{kOwner, 6, kNoId},
                                                                    {kUser, 6, 60},
                                                                    {kOwningGroup, 0, kNoId},
                                                                    {kMask, 6, kNoId},
                                                                    {kOthers, 0, kNoId}});
    }
    void aUserIsGivenAccessAndNobodyElse()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, permissions);
        QFETCH(QByteArray, after);
        std::optional<AccessList> list = AccessList::fromAttribute(before);
        QVERIFY(list);
        list->grantUser(60, quint16(permissions));
        QCOMPARE(list->toAttribute().toHex(' '), after.toHex(' '));
        QVERIFY(list->grants(60, {}, 10, 40, quint16(permissions)));
    }

    // A user given just what they had (the old owner of a file that becomes
    // another's): an entry the user has is set to it, narrower or wider, not
    // widened only; the owner's entry set apart from everyone else's; and a
    // list that names nobody is all in its permission bits.
    void aUserIsGivenJustWhatTheyHad()
    {
        std::optional<AccessList> list = AccessList::fromAttribute(bytesOf({{kOwner, 6, kNoId},
                                                                            {kUser, 6, 60},
                                                                            {kOwningGroup, 0, kNoId},
                                                                            {kMask, 6, kNoId},
                                                                            {kOthers, 0, kNoId}}));
        QVERIFY(list);
        list->setUser(60, 4);
        QCOMPARE(list->requestsGranted(60, {}, 10, 40), AccessList::requestsOf(4));
        list->setOwner(7);
        QCOMPARE(list->toAttribute().toHex(' '),
                 bytesOf({{kOwner, 7, kNoId},
                          {kUser, 4, 60},
                          {kOwningGroup, 0, kNoId},
                          {kMask, 6, kNoId},
                          {kOthers, 0, kNoId}})
                     .toHex(' '));
        QVERIFY(!list->namesNobody());
        QCOMPARE(list->toMode(), mode_t(0700));  // the owning group within the mask
        const AccessList bits = AccessList::fromMode(0640);
        QVERIFY(bits.namesNobody());
        QCOMPARE(bits.toMode(), mode_t(0640));
    }

    // A file of group 40 that becomes group 50's: the new group's entry
    // gives what the list gives a member of it, else no more than the
    // others and every group had; the old group keeps what it had through a
    // named entry, unless it has just that without one; nothing changes
    // where nobody needs it.
    void aFileGivenToAnotherGroup_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");  // empty: unchanged
        const QByteArray unchanged;
        QTest::newRow("the permission bits alone, the group as the others")
            << bytesOf({{kOwner, 6, kNoId}, {kOwningGroup, 6, kNoId}, {kOthers, 6, kNoId}}) << unchanged;
        QTest::newRow("the permission bits alone, the group more than the others")
            << bytesOf({{kOwner, 6, kNoId}, {kOwningGroup, 6, kNoId}, {kOthers, 0, kNoId}})
            << bytesOf({{kOwner, 6, kNoId},
                        {kOwningGroup, 0, kNoId},
                        {kGroup, 6, 40},
                        {kMask, 6, kNoId},
                        {kOthers, 0, kNoId}});
        QTest::newRow("the permission bits alone, the group less than the others")
            << bytesOf({{kOwner, 6, kNoId}, {kOwningGroup, 4, kNoId}, {kOthers, 6, kNoId}})
            << bytesOf({{kOwner, 6, kNoId},
                        {kOwningGroup, 4, kNoId},
                        {kGroup, 4, 40},
                        {kMask, 4, kNoId},
                        {kOthers, 6, kNoId}});
        QTest::newRow("shared with a user, the group with nothing") << bytesOf({{kOwner, 6, kNoId},
                                                                                {kUser, 6, 20},
                                                                                {kOwningGroup, 0, kNoId},
                                                                                {kMask, 6, kNoId},
                                                                                {kOthers, 0, kNoId}})
                                                                    << unchanged;
        QTest::newRow("shared with a user, the group reads, within the mask")
            << bytesOf({{kOwner, 6, kNoId},
                        {kUser, 6, 20},
                        {kOwningGroup, 7, kNoId},
                        {kMask, 4, kNoId},
                        {kOthers, 0, kNoId}})
            << bytesOf({{kOwner, 6, kNoId},
                        {kUser, 6, 20},
                        {kOwningGroup, 0, kNoId},
                        {kGroup, 4, 40},
                        {kMask, 4, kNoId},
                        {kOthers, 0, kNoId}});
        QTest::newRow("a list that names the new group") << bytesOf({{kOwner, 6, kNoId},
                                                                     {kOwningGroup, 6, kNoId},
                                                                     {kGroup, 4, 50},
                                                                     {kMask, 6, kNoId},
                                                                     {kOthers, 0, kNoId}})
                                                         << bytesOf({{kOwner, 6, kNoId},
                                                                     {kOwningGroup, 4, kNoId},
                                                                     {kGroup, 6, 40},
                                                                     {kGroup, 4, 50},
                                                                     {kMask, 6, kNoId},
                                                                     {kOthers, 0, kNoId}});
        QTest::newRow("a list that names a group with less than the others")
            << bytesOf({{kOwner, 6, kNoId},
                        {kOwningGroup, 4, kNoId},
                        {kGroup, 0, 30},
                        {kMask, 4, kNoId},
                        {kOthers, 4, kNoId}})
            << bytesOf({{kOwner, 6, kNoId},
                        {kOwningGroup, 0, kNoId},
                        {kGroup, 0, 30},
                        {kGroup, 4, 40},
                        {kMask, 4, kNoId},
                        {kOthers, 4, kNoId}});
        QTest::newRow("a list that names the old group with less than its owning entry")
            << bytesOf({{kOwner, 6, kNoId},
                        {kOwningGroup, 6, kNoId},
                        {kGroup, 4, 40},
                        {kMask, 6, kNoId},
                        {kOthers, 0, kNoId}})
            << bytesOf({{kOwner, 6, kNoId},
                        {kOwningGroup, 0, kNoId},
                        {kGroup, 6, 40},
                        {kMask, 6, kNoId},
                        {kOthers, 0, kNoId}});
    }
    void aFileGivenToAnotherGroup()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        std::optional<AccessList> list = AccessList::fromAttribute(before);
        QVERIFY(list);
        const bool changed = list->regroup(40, 50);
        QCOMPARE(changed, !after.isEmpty());
        QCOMPARE(list->toAttribute().toHex(' '), (after.isEmpty() ? before : after).toHex(' '));
    }

    // Every list of a few entries (smallLists()), for every user (20 or
    // another, in any of the groups 30, 40 and 50) and what it wants: once
    // the file of group 40 becomes group 50's, nobody may have what they
    // could not, and everybody but the members of group 50 who are not in
    // group 40 has just what they had. (A named entry for group 40 whose
    // permissions are neither within nor beyond what its owning entry gave
    // stays as it is: its members may lose what the owning entry alone gave
    // them.)
    void aFileGivenToAnotherGroupGivesNobodyMore()
    {
        constexpr uid_t kOwnerId = 10;
        const QList<QList<Entry>> lists = smallLists();
        for (const QList<Entry>& entries : lists) {
            const AccessList before = *AccessList::fromAttribute(bytesOf(entries));
            AccessList after = before;
            const bool changed = after.regroup(40, 50);
            QCOMPARE(changed, after.toAttribute() != before.toAttribute());
            const Entry owning = *std::find_if(entries.begin(), entries.end(),
                                               [](const Entry& e) { return e.kind == kOwningGroup; });
            const auto named40 = std::find_if(entries.begin(), entries.end(),
                                              [](const Entry& e) { return e.kind == kGroup && e.id == 40; });
            const quint16 owningGives = before.effective(owning);
            const quint16 namedGives = named40 == entries.end() ? owningGives : before.effective(*named40);
            const bool comparable = (owningGives & ~namedGives) == 0 || (namedGives & ~owningGives) == 0;
            for (const uid_t uid : {uid_t(20), uid_t(70)}) {
                for (const QList<gid_t>& groups :
                     QList<QList<gid_t>> {{}, {30}, {40}, {50}, {30, 40}, {30, 50}, {40, 50}, {30, 40, 50}}) {
                    const bool mayLose =
                        (groups.contains(50) && !groups.contains(40)) || (groups.contains(40) && !comparable);
                    for (quint16 wanted = 1; wanted <= 7; ++wanted) {
                        const bool had = before.grants(uid, groups, kOwnerId, 40, wanted);
                        const bool has = after.grants(uid, groups, kOwnerId, 50, wanted);
                        if (has == had || (!has && mayLose))
                            continue;
                        QStringList in;
                        for (const gid_t group : groups)
                            in << QString::number(group);
                        QFAIL(qPrintable(QString("%1 -> %2: user %3 in groups {%4} wanting %5 had %6, has %7")
                                             .arg(QString(before.toAttribute().toHex(' ')),
                                                  QString(after.toAttribute().toHex(' ')))
                                             .arg(uid)
                                             .arg(in.join(u','))
                                             .arg(wanted)
                                             .arg(had)
                                             .arg(has)));
                    }
                }
            }
        }
        qInfo("%d lists judged", int(lists.size()));
    }
};

QP_TEST_MAIN(TestAccessList)
#include "tst_accesslist.moc"
