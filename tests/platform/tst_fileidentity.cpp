// Telling files apart with one look at each path: two paths name one file
// when both lead to a file that is there with the same device and inode. The
// identity compares as FolderItem::sameItem does, and a map of values by
// identity finds what a walk through them in order would find.

#include "FatDisk.h"
#include "SecondPath.h"
#include "TestEnvironment.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using platform::FileIdentity;
using platform::FileIdentityMap;
using platform::FolderItem;

// Builds one tree under Home/identity for all the slots. It holds "real" with f.qpxml, g.qpxml and
// sub, a link to that folder, a link to f.qpxml, a link whose target is never made, two links that
// point at themselves, a hard link to f.qpxml, a bind mount of "real" and a FAT disk. The slots
// that need a mount skip, with its problem() as the reason, when that mount failed.
class TestFileIdentity : public QObject {
    Q_OBJECT

    QString m_base;
    /// The folder "real" mounted at "bound" as well, where the tests may mount.
    std::unique_ptr<qptest::BindMount> m_bound;
    /// A FAT disk with "Docs/N1.qpxml" and "Docs/N2.qpxml", and "fat-link", a
    /// link to its folder "Docs", where the tests may mount.
    std::unique_ptr<qptest::FatDisk> m_fat;

    // Joins the base folder and the relative path as written, so links and ".." are left for the
    // code under test to follow.
    FolderItem at(const QString& relative) const { return FolderItem(m_base + u'/' + relative); }

private slots:
    void initTestCase()
    {
        m_base = platform::SpecialFolder::Home().absolutePath() + QStringLiteral("/identity");
        // mkpath makes "real" as well as "sub" below it.
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/real/sub")));
        qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("f.qpxml"));
        qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("g.qpxml"));
        // Symbolic links are made here with QFile::link(target, name); the link name comes second.
        QVERIFY(QFile::link(m_base + QStringLiteral("/real"), m_base + QStringLiteral("/link")));
        QVERIFY(QFile::link(m_base + QStringLiteral("/real/f.qpxml"), m_base + QStringLiteral("/f-link")));
        // The target none.qpxml is never created, so this link leads nowhere.
        QVERIFY(
            QFile::link(m_base + QStringLiteral("/real/none.qpxml"), m_base + QStringLiteral("/dangling")));
        // Each loop link points to itself, so following it never reaches a file.
        QVERIFY(QFile::link(m_base + QStringLiteral("/loop"), m_base + QStringLiteral("/loop")));
        QVERIFY(QFile::link(m_base + QStringLiteral("/loop2"), m_base + QStringLiteral("/loop2")));
        // A hard link shares f.qpxml's inode and is not a symbolic link. POSIX link returns 0 when
        // it succeeds.
        QCOMPARE(::link(QFile::encodeName(m_base + QStringLiteral("/real/f.qpxml")).constData(),
                        QFile::encodeName(m_base + QStringLiteral("/hard.qpxml")).constData()),
                 0);
        // The bind mount may fail; pathsNameOneFileAsSameItemSays checks mounted() before using
        // "bound/" paths.
        m_bound = std::make_unique<qptest::BindMount>(m_base + QStringLiteral("/real"),
                                                      m_base + QStringLiteral("/bound"));
        m_fat = std::make_unique<qptest::FatDisk>(m_base + QStringLiteral("/fat.img"),
                                                  m_base + QStringLiteral("/fat"));
        // The files and fat-link are made only when the disk is mounted, and the disk test skips
        // otherwise.
        if (m_fat->mounted()) {
            const QString docs = m_fat->path() + QStringLiteral("/Docs");
            QVERIFY(QDir().mkpath(docs));
            qptest::MakeFile(docs, QStringLiteral("N1.qpxml"));
            qptest::MakeFile(docs, QStringLiteral("N2.qpxml"));
            QVERIFY(QFile::link(docs, m_base + QStringLiteral("/fat-link")));
        }
    }

    void cleanupTestCase()
    {
        // Releases both mount helpers at the end of the test case, the bind mount first.
        m_bound.reset();
        m_fat.reset();
    }

    // A disk that ignores letter case in names, served through FUSE, numbers
    // a file after the spelling it is looked up by; every spelling of a name
    // still names the one file there, and two files are still two.
    void everySpellingOnADiskThatIgnoresCaseNamesOneFile_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("one spelling") << "Docs/N1.qpxml"
                                      << "Docs/N1.qpxml" << true;
        QTest::newRow("the name in other letters") << "Docs/N1.qpxml"
                                                   << "Docs/n1.QPXML" << true;
        QTest::newRow("two other spellings") << "Docs/n1.qpxml"
                                             << "Docs/N1.QPXML" << true;
        QTest::newRow("the folder in other letters") << "Docs/N1.qpxml"
                                                     << "DOCS/n1.qpxml" << true;
        // onDisk maps "link/..." to fat-link in the base folder, which leads to the disk's Docs
        // folder.
        QTest::newRow("through a link to the folder") << "Docs/N1.qpxml"
                                                      << "link/N1.QPXML" << true;
        QTest::newRow("a folder in other letters") << "Docs"
                                                   << "docs" << true;
        QTest::newRow("two files") << "Docs/N1.qpxml"
                                   << "Docs/N2.qpxml" << false;
        QTest::newRow("two files in other letters") << "Docs/n1.qpxml"
                                                    << "DOCS/n2.qpxml" << false;
        // Neither spelling leads to a file, and the two spellings differ, so they do not count as
        // one file.
        QTest::newRow("a missing file") << "Docs/none.qpxml"
                                        << "Docs/NONE.qpxml" << false;
    }
    void everySpellingOnADiskThatIgnoresCaseNamesOneFile()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // The disk is used through this reference and is not taken over.
        const std::unique_ptr<qptest::FatDisk>& disk = m_fat;
        if (!disk->mounted())
            QSKIP(qPrintable(disk->problem()));
        // Example: "link/N1.QPXML" becomes base + "/fat-link/N1.QPXML", and "Docs/n1.qpxml"
        // becomes the disk's mount path + "/Docs/n1.qpxml".
        const auto onDisk = [&](const QString& relative) {
            return FolderItem(relative.startsWith(QStringLiteral("link/"))
                                  ? m_base + QStringLiteral("/fat-") + relative
                                  : disk->path() + u'/' + relative);
        };
        const FileIdentity first(onDisk(a));
        const FileIdentity second(onDisk(b));
        QCOMPARE(first.sameFile(second), same);
        // The comparison must give the same answer both ways round.
        QCOMPARE(second.sameFile(first), same);
        // sameItem must agree with FileIdentity for every row.
        QCOMPARE(onDisk(a).sameItem(onDisk(b)), same);
        FileIdentityMap<int> map;
        map.insert(first, 1);
        // A value put in under one spelling is found by the other only when the two are one file.
        QCOMPARE(map.find(second) != nullptr, same);
    }

    void pathsNameOneFileAsSameItemSays_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("one path") << "real/f.qpxml"
                                  << "real/f.qpxml" << true;
        QTest::newRow("through a link to the folder") << "link/f.qpxml"
                                                      << "real/f.qpxml" << true;
        QTest::newRow("a link to the file") << "f-link"
                                            << "real/f.qpxml" << true;
        // "real/sub/.." leads back to "real", so this names f.qpxml just as the link does.
        QTest::newRow("with .. on the way") << "real/sub/../f.qpxml"
                                            << "link/f.qpxml" << true;
        QTest::newRow("two files") << "real/f.qpxml"
                                   << "real/g.qpxml" << false;
        // A folder and a file inside it are two items.
        QTest::newRow("a file and its folder") << "real/f.qpxml"
                                               << "real" << false;
        QTest::newRow("a hard link") << "hard.qpxml"
                                     << "real/f.qpxml" << true;
        QTest::newRow("a hard link through a link to the folder") << "hard.qpxml"
                                                                  << "link/f.qpxml" << true;
        // The bind mount shows the same files, with the same device and inode, under another path.
        QTest::newRow("through a bind mount") << "bound/f.qpxml"
                                              << "real/f.qpxml" << true;
        QTest::newRow("a hard link through a bind mount") << "bound/f.qpxml"
                                                          << "hard.qpxml" << true;
        QTest::newRow("two files through a bind mount") << "bound/g.qpxml"
                                                        << "real/f.qpxml" << false;
        // A missing path matches only itself, so the same name through the mount differs.
        QTest::newRow("a missing path through a bind mount") << "bound/none.qpxml"
                                                             << "real/none.qpxml" << false;
        // The same missing path written twice counts as one. A link that leads nowhere and a loop
        // each match only themselves, and two loops differ.
        QTest::newRow("one missing path") << "real/none.qpxml"
                                          << "real/none.qpxml" << true;
        QTest::newRow("a missing path through a link") << "link/none.qpxml"
                                                       << "real/none.qpxml" << false;
        QTest::newRow("a link that leads nowhere") << "dangling"
                                                   << "real/none.qpxml" << false;
        QTest::newRow("a link that leads nowhere, itself") << "dangling"
                                                           << "dangling" << true;
        QTest::newRow("one loop") << "loop"
                                  << "loop" << true;
        QTest::newRow("two loops") << "loop"
                                   << "loop2" << false;
    }
    void pathsNameOneFileAsSameItemSays()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Only rows that go through "bound/" need the bind mount; the others run without it.
        if ((a + b).contains(QStringLiteral("bound/")) && !m_bound->mounted())
            QSKIP(qPrintable(m_bound->problem()));
        // The rule is the one FolderItem::sameItem compares by.
        QCOMPARE(at(a).sameItem(at(b)), same);
        const FileIdentity first(at(a));
        const FileIdentity second(at(b));
        QCOMPARE(first.sameFile(second), same);
        QCOMPARE(second.sameFile(first), same);
        // path() gives back the path the identity was made from, as FolderItem::absolutePath
        // writes it.
        QCOMPARE(first.path(), at(a).absolutePath());

        // The map finds a value put in for either path from the other.
        FileIdentityMap<int> map;
        map.insert(first, 1);
        QCOMPARE(map.find(second) != nullptr, same);
        // An identity always finds the value put in under itself.
        QCOMPARE(*map.find(first), 1);
    }

    // Several values of one file: the first put in is found, whether the
    // file is reached by its path or by where it leads.
    void theFirstValueOfAFileIsFound_data()
    {
        // inserted lists paths put into the map in order, each with its index as the value. found
        // is the index expected back, or -1 for none.
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QString>("looked");
        QTest::addColumn<int>("found");
        QTest::newRow("the same path later")
            << QStringList {"link/f.qpxml", "real/f.qpxml"} << "real/f.qpxml" << 0;
        QTest::newRow("the same file later")
            << QStringList {"real/f.qpxml", "link/f.qpxml"} << "link/f.qpxml" << 0;
        // The file is first put in through f-link at index 1, and the real path finds that entry.
        QTest::newRow("another file first") << QStringList {"real/g.qpxml", "f-link"} << "real/f.qpxml" << 1;
        QTest::newRow("a hard link") << QStringList {"real/g.qpxml", "hard.qpxml"} << "link/f.qpxml" << 1;
        // A missing path inserted twice keeps its first index, 1.
        QTest::newRow("a missing path")
            << QStringList {"real/g.qpxml", "real/none.qpxml", "real/none.qpxml"} << "real/none.qpxml" << 1;
        // "link/none.qpxml" and "real/none.qpxml" lead to no file and are spelled differently, so
        // nothing is found.
        QTest::newRow("nothing of it")
            << QStringList {"real/g.qpxml", "link/none.qpxml"} << "real/none.qpxml" << -1;
    }
    void theFirstValueOfAFileIsFound()
    {
        QFETCH(QStringList, inserted);
        QFETCH(QString, looked);
        QFETCH(int, found);
        FileIdentityMap<int> map;
        for (int i = 0; i < inserted.size(); ++i)
            map.insert(FileIdentity(at(inserted.at(i))), i);
        // find gives a null pointer when no entry matches.
        const int* value = map.find(FileIdentity(at(looked)));
        QCOMPARE(value ? *value : -1, found);
        // What a walk in order finds.
        int walked = -1;
        // The walk stops at the first match, so it must find the same index as the map.
        for (int i = 0; i < inserted.size() && walked < 0; ++i)
            if (at(inserted.at(i)).sameItem(at(looked)))
                walked = i;
        QCOMPARE(walked, found);
    }

    void noFileIsNoFile()
    {
        const FileIdentity none;
        // A FolderItem made with no path gives a null identity too.
        QVERIFY(none.isNull());
        QVERIFY(FileIdentity(FolderItem()).isNull());
        // A null identity is not even the same file as itself, unlike a missing path.
        QVERIFY(!none.sameFile(none));
        QVERIFY(!none.sameFile(FileIdentity(at("real/f.qpxml"))));
        FileIdentityMap<int> map;
        map.insert(none, 1);
        // A value inserted under a null identity cannot be found under it.
        QVERIFY(!map.find(none));
    }

    // The identity keeps what was there when it was made: the file is looked
    // at once. A file put in its place afterwards (as a save does) is another
    // file.
    void theFileIsLookedAtOnce()
    {
        const FolderItem file =
            qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("once.qpxml"));
        // The identity is made through the folder link, so it follows that link once, right here.
        const FileIdentity identity(FolderItem(m_base + QStringLiteral("/link/once.qpxml")));
        // A nonzero node shows that the file was found when the identity was made.
        QVERIFY(identity.node());
        // renamed gives the item at its new name. The rename keeps the inode the identity
        // recorded.
        const std::optional<FolderItem> moved = file.renamed(QStringLiteral("moved.qpxml"));
        QVERIFY(moved);
        // A new file at the old name has its own inode, as after a save that replaces the file.
        qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("once.qpxml"));
        // The identity goes with the inode it recorded, which now sits at moved.qpxml.
        QVERIFY(identity.sameFile(FileIdentity(*moved)));
        QVERIFY(!identity.sameFile(FileIdentity(file)));
        // New identities made now, through either path, both see the new file.
        QVERIFY(FileIdentity(file).sameFile(
            FileIdentity(FolderItem(m_base + QStringLiteral("/link/once.qpxml")))));
        QVERIFY(moved->remove());
        // Removing the file does not clear the node the identity already holds; only a new
        // identity finds nothing there.
        QVERIFY(identity.node());
        QVERIFY(!FileIdentity(*moved).node());
    }
};

QP_TEST_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
