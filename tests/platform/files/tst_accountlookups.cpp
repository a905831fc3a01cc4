// A save by a member of a team of a note that another user owns and shares
// with the team and with many users by name: the file the save makes is the
// saver's, and what it gives each one is judged against the note. That
// judgement looks the system's accounts up (its user and group databases, a
// read of each file in /etc or a round trip to a directory server) once for
// the whole save, not once for every user the note names, whose groups
// decide nothing where the note names them. Run as root, with accounts of
// the test's own in place of the system's, for this process alone.

#include "TestAccounts.h"
#include "TestEnvironment.h"
#include "platform/files/FolderItem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr gid_t kTeam = 4300;
constexpr uid_t kOwner = 4301;
constexpr gid_t kOwnersOwn = 4302;  // the owner's own group, where not the team
constexpr uid_t kSaver = 4303;      // in the team; its own group is its number
constexpr uid_t kFirstNamed = 4310;

/// The note's users and groups: the owner, in the team (its own group) or
/// not, the saver, a member of the team, and `named` users besides.
std::pair<QByteArray, QByteArray> accountsOfTheNote(int named, bool ownerInTeam)
{
    QByteArray users = qptest::UserLine("qpowner", kOwner, ownerInTeam ? kTeam : kOwnersOwn) +
        qptest::UserLine("qpsaver", kSaver, kSaver);
    for (int i = 0; i < named; ++i)
        users += qptest::UserLine("qpnamed" + QByteArray::number(i), kFirstNamed + uid_t(i),
                                  kFirstNamed + uid_t(i));
    QByteArray groups = qptest::GroupLine("qpteam", kTeam, {"qpsaver"}) +
        qptest::GroupLine("qpowner", kOwnersOwn) + qptest::GroupLine("qpsaver", kSaver);
    return {users, groups};
}

}  // namespace

class TestAccountLookups : public QObject {
    Q_OBJECT

private slots:
    void aSaveLooksTheAccountsUpOnce_data()
    {
        QTest::addColumn<int>("named");
        QTest::addColumn<bool>("ownerInTeam");
        // The owner keeps its access through the team: judged by its groups.
        QTest::newRow("30 users named, the owner in the team") << 30 << true;
        // The owner keeps its access through an entry of its own.
        QTest::newRow("30 users named, the owner not in the team") << 30 << false;
        QTest::newRow("1 user named, the owner in the team") << 1 << true;
    }
    void aSaveLooksTheAccountsUpOnce()
    {
        QFETCH(int, named);
        QFETCH(bool, ownerInTeam);
        if (::geteuid() != 0)
            QSKIP("only the superuser can put accounts of its own in place of the system's");
        const auto [users, groups] = accountsOfTheNote(named, ownerInTeam);
        qptest::TestAccounts accounts(users, groups);
        if (const std::optional<QString> problem = accounts.problem())
            QSKIP(qPrintable(*problem));
        // Each look-up is seen.
        accounts.opens();
        QVERIFY(::getgrgid(kTeam));
        QCOMPARE(accounts.opens().groups, 1);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther));
        const QString folder = dir.path() + QStringLiteral("/shared");
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), kOwner, kTeam) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0770) == 0);
        const FolderItem note(folder + QStringLiteral("/note.qpxml"));
        qptest::MakeFile(folder, QStringLiteral("note.qpxml"), "old");
        QList<uid_t> namedUsers;
        for (int i = 0; i < named; ++i)
            namedUsers << kFirstNamed + uid_t(i);
        const QByteArray list = qptest::SharedNoteList(namedUsers);
        if (const int error = qptest::GiveWithList(note.absolutePath(), kOwner, kTeam, list)) {
            if (error == ENOTSUP || error == EOPNOTSUPP)
                QSKIP("the temporary folder's file system takes no access-control lists");
            QFAIL(std::strerror(error));
        }

        accounts.opens();
        std::optional<QString> failure;
        {
            qptest::AsUser saver(kSaver, kSaver, {kTeam}, dir.path());
            failure = note.writeAllAtomically("new");
        }
        const qptest::TestAccounts::Opens opens = accounts.opens();
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        // The save took place, and the file is the saver's: its access was
        // judged.
        struct stat saved { };
        QVERIFY(::stat(QFile::encodeName(note.absolutePath()).constData(), &saved) == 0);
        QCOMPARE(saved.st_uid, kSaver);
        QCOMPARE(saved.st_gid, kTeam);
        QCOMPARE(QFile(note.absolutePath()).size(), 3);
        // The owner's groups, looked up once.
        QVERIFY2(opens.users <= 1 && opens.groups <= 1,
                 qPrintable(QStringLiteral("/etc/passwd opened %1 times, /etc/group %2 times")
                                .arg(opens.users)
                                .arg(opens.groups)));
    }
};

QP_TEST_MAIN(TestAccountLookups)
#include "tst_accountlookups.moc"
