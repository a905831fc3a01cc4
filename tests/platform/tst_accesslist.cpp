// A file's access-control list in the form the system keeps it: read only
// when it is of that form, written back as it was read; judged as the system
// judges it (owner, named user, groups, others, the mask); and an entry given
// to a user without widening anybody else's access.

#include "TestEnvironment.h"
#include "platform/AccessList.h"

#include <initializer_list>

using namespace platform;

namespace {

using Entry = AccessList::Entry;
constexpr quint32 kNoId = AccessList::kNoId;

/// A list's bytes, written here byte by byte: the version, then each entry's
/// kind, permissions and id, little-endian.
QByteArray bytesOf(std::initializer_list<Entry> entries, quint32 version = 2)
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
};

QP_TEST_MAIN(TestAccessList)
#include "tst_accesslist.moc"
