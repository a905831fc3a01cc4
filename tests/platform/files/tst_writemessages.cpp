// What a write refused for the file's permissions says: whose file it is,
// and what the user can do about it, in words that fit who the user is to
// the file (its owner, a member of its group, a member of its folder's
// group, or none of these).

#include "TestEnvironment.h"

#include "platform/files/WriteMessages.h"

#include <sys/stat.h>

using platform::WritingUser;

namespace {

// Accounts every system has: the superuser and its group.
constexpr uid_t kRoot = 0;
constexpr gid_t kRootGroup = 0;
// A user and groups that need no account: they are named by number.
constexpr uid_t kMe = 4242420;
constexpr gid_t kMyGroup = 4242421;
constexpr gid_t kOwnersGroup = 4242422;

struct stat StatusOf(uid_t owner, gid_t group, mode_t mode)
{
    struct stat status { };
    status.st_uid = owner;
    status.st_gid = group;
    status.st_mode = S_IFREG | mode;
    return status;
}

}  // namespace

class TestWriteMessages : public QObject {
    Q_OBJECT

private slots:
    void aFileNotWritableSaysWhoseItIsAndWhatToDo_data()
    {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("group");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<int>("folderGroup");  // -1: the folder is not known
        QTest::addColumn<QList<gid_t>>("myGroups");
        QTest::addColumn<QString>("reason");

        const QString copy = QStringLiteral("Save your changes with \"Save Note As a Copy...\"");
        const QString roots =
            QStringLiteral("The file belongs to the user \"root\" and Quillpads may not change "
                           "it. ");

        QTest::newRow("mine, read-only")
            << uint(kMe) << uint(kMyGroup) << 0444u << int(kMyGroup) << QList<gid_t> {kMyGroup}
            << "The file is yours, but read-only: Quillpads may not change it. Make it writable for yourself "
               "(in its properties in the file manager, or with \"chmod u+w\") and save again, or keep your "
               "changes in another file with \"Save Note As a Copy...\".";
        QTest::newRow("mine, writable by its permissions")
            << uint(kMe) << uint(kMyGroup) << 0644u << int(kMyGroup) << QList<gid_t> {kMyGroup}
            << "The file is yours, but the system does not let Quillpads change it (an access-control list "
               "or "
               "an attribute such as \"immutable\" may forbid it). " +
                copy + ".";
        QTest::newRow("another's, of a group of mine that may not write it")
            << uint(kRoot) << uint(kRootGroup) << 0644u << int(kRootGroup)
            << QList<gid_t> {kMyGroup, kRootGroup}
            << roots + copy + ", or ask the user \"root\" to let the group \"root\" write it.";
        QTest::newRow("another's, of a group of mine that may write it")
            << uint(kRoot) << uint(kRootGroup) << 0664u << int(kRootGroup) << QList<gid_t> {kRootGroup}
            << roots + copy + ", or ask the user \"root\" to let you write it.";
        // A team's folder (set-group-ID, 2775) of a group the user is in,
        // and in it a note of its owner's own group, made under a umask of
        // 022 or moved in: its other users, the team among them, only read.
        QTest::newRow("another's, of its owner's group, in a team's folder")
            << uint(kRoot) << uint(kOwnersGroup) << 0664u << int(kRootGroup)
            << QList<gid_t> {kMyGroup, kRootGroup}
            << roots + copy +
                ", or ask the user \"root\" to give it to the group \"root\", the folder's group, and let "
                "that "
                "group write it.";
        QTest::newRow("another's, in a folder of a group not mine")
            << uint(kRoot) << uint(kOwnersGroup) << 0644u << int(kOwnersGroup) << QList<gid_t> {kMyGroup}
            << roots + copy + ", or ask the user \"root\" to let you write it.";
        QTest::newRow("another's, in a folder not known")
            << uint(kRoot) << uint(kOwnersGroup) << 0644u << -1 << QList<gid_t> {kMyGroup, kRootGroup}
            << roots + copy + ", or ask the user \"root\" to let you write it.";
        QTest::newRow("of a user without an account")
            << uint(kMe + 7) << uint(kOwnersGroup) << 0644u << int(kOwnersGroup) << QList<gid_t> {kMyGroup}
            << QStringLiteral("The file belongs to the user number %1 and Quillpads may not change it. ")
                    .arg(kMe + 7) +
                copy + QStringLiteral(", or ask the user number %1 to let you write it.").arg(kMe + 7);
        QTest::newRow("another's, of a group of mine without an entry")
            << uint(kRoot) << uint(kMyGroup) << 0640u << int(kMyGroup) << QList<gid_t> {kMyGroup}
            << roots + copy +
                QStringLiteral(", or ask the user \"root\" to let the group number %1 write it.")
                    .arg(kMyGroup);
    }
    void aFileNotWritableSaysWhoseItIsAndWhatToDo()
    {
        QFETCH(uint, owner);
        QFETCH(uint, group);
        QFETCH(uint, mode);
        QFETCH(int, folderGroup);
        QFETCH(QList<gid_t>, myGroups);
        QFETCH(QString, reason);
        std::optional<struct stat> folder;
        if (folderGroup >= 0)
            folder = StatusOf(kRoot, gid_t(folderGroup), S_ISGID | 0775);
        QCOMPARE(platform::FileNotWritableReason(StatusOf(uid_t(owner), gid_t(group), mode_t(mode)), folder,
                                                 WritingUser {kMe, myGroups}),
                 reason);
    }

    // The writer of this process is the effective user with the groups the
    // system grants it.
    void thisProcessWrites()
    {
        const WritingUser writer = WritingUser::ofThisProcess();
        QCOMPARE(writer.user, ::geteuid());
        QVERIFY(writer.groups.contains(::getegid()));
    }
};

QP_TEST_MAIN(TestWriteMessages)
#include "tst_writemessages.moc"
