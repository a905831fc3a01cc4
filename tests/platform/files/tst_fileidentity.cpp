// Telling files apart with one look at each path: two paths name one file
// when both lead to a file that is there with the same device and inode, or
// that its folder lists at the same place. The identity compares as
// FolderItem::sameItem does, and a map of values by identity finds what a
// walk through them in order would find.

#include "TestDisks.h"
#include "SecondPath.h"
#include "TestEnvironment.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/FileSystemKind.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <map>

#include <unistd.h>

using platform::FileIdentity;
using platform::FileIdentityMap;
using platform::FileLookup;
using platform::FolderItem;

namespace {

/// Waits until the clock a disk gives its files' times from has moved past
/// the last change of `folder` on it: a file made in the disk's folder
/// `clock` (another than `folder`) then has a later time. False when it did
/// not within seconds.
bool waitForALaterTime(const QString& clock, const QString& folder)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const FolderItem probe = qptest::MakeFile(clock, QStringLiteral("probe"));
        const bool later = QFileInfo(probe.absolutePath()).lastModified() > QFileInfo(folder).lastModified();
        if (!probe.remove())
            return false;
        if (later)
            return true;
        QThread::msleep(10);
    }
    return false;
}

}  // namespace

class TestFileIdentity : public QObject {
    Q_OBJECT

    QString m_base;
    /// The folder "real" mounted at "bound" as well, where the tests may mount.
    std::unique_ptr<qptest::BindMount> m_bound;
    /// Disks that ignore letter case, served through FUSE, by name: "FAT" (an
    /// image through fusefat) and "exFAT" (a block device through
    /// exfat-fuse). Each holds "Docs/N1.qpxml" and "Docs/N2.qpxml", and
    /// "<name>-link" is a link to its folder "Docs", where the tests may
    /// mount.
    std::map<QString, std::unique_ptr<qptest::FuseMount>> m_caseless;
    /// The folder "real" seen through bindfs at "view", a FUSE disk that
    /// tells letter cases apart, where the tests may mount.
    std::unique_ptr<qptest::BindfsView> m_view;

    FolderItem at(const QString& relative) const { return FolderItem(m_base + u'/' + relative); }

private slots:
    void initTestCase()
    {
        m_base = platform::SpecialFolder::Home().absolutePath() + QStringLiteral("/identity");
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/real/sub")));
        qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("f.qpxml"));
        qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("g.qpxml"));
        QVERIFY(QFile::link(m_base + QStringLiteral("/real"), m_base + QStringLiteral("/link")));
        QVERIFY(QFile::link(m_base + QStringLiteral("/real/f.qpxml"), m_base + QStringLiteral("/f-link")));
        QVERIFY(
            QFile::link(m_base + QStringLiteral("/real/none.qpxml"), m_base + QStringLiteral("/dangling")));
        QVERIFY(QFile::link(m_base + QStringLiteral("/loop"), m_base + QStringLiteral("/loop")));
        QVERIFY(QFile::link(m_base + QStringLiteral("/loop2"), m_base + QStringLiteral("/loop2")));
        QCOMPARE(::link(QFile::encodeName(m_base + QStringLiteral("/real/f.qpxml")).constData(),
                        QFile::encodeName(m_base + QStringLiteral("/hard.qpxml")).constData()),
                 0);
        m_bound = std::make_unique<qptest::BindMount>(m_base + QStringLiteral("/real"),
                                                      m_base + QStringLiteral("/bound"));
        m_caseless["FAT"] =
            std::make_unique<qptest::FatDisk>(m_base + QStringLiteral("/fat.img"), m_base + QStringLiteral("/FAT"));
        m_caseless["exFAT"] = std::make_unique<qptest::ExfatDisk>(m_base + QStringLiteral("/exfat.img"),
                                                                  m_base + QStringLiteral("/exFAT"));
        for (const auto& [name, disk] : m_caseless) {
            if (!disk->mounted())
                continue;
            const QString docs = disk->path() + QStringLiteral("/Docs");
            QVERIFY(QDir().mkpath(docs));
            qptest::MakeFile(docs, QStringLiteral("N1.qpxml"));
            qptest::MakeFile(docs, QStringLiteral("N2.qpxml"));
            QVERIFY(QFile::link(docs, m_base + u'/' + name + QStringLiteral("-link")));
        }
        m_view = std::make_unique<qptest::BindfsView>(m_base + QStringLiteral("/real"),
                                                      m_base + QStringLiteral("/view"));
    }

    void cleanupTestCase()
    {
        m_bound.reset();
        m_caseless.clear();
        m_view.reset();
    }

    // A disk served through FUSE is known by its file system's type, whatever
    // device it sits on: an exFAT stick through exfat-fuse is on a block
    // device of its own.
    void aFuseDiskIsKnownByItsType_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("fuse");
        QTest::newRow("the home folder's") << "" << false;
        QTest::newRow("FAT through fusefat") << "FAT" << true;
        QTest::newRow("exFAT through exfat-fuse, on a block device") << "exFAT" << true;
        QTest::newRow("a bindfs view") << "view" << true;
    }
    void aFuseDiskIsKnownByItsType()
    {
        QFETCH(QString, disk);
        QFETCH(bool, fuse);
        QString path = m_base;
        if (disk == "view") {
            if (!m_view->mounted())
                QSKIP(qPrintable(m_view->problem()));
            path = m_view->path();
        } else if (!disk.isEmpty()) {
            if (!m_caseless[disk]->mounted())
                QSKIP(qPrintable(m_caseless[disk]->problem()));
            path = m_caseless[disk]->path();
        }
        const platform::FileSystemKind kind = platform::FileSystemKind::ofPath(QFile::encodeName(path));
        QCOMPARE(kind.servedThroughFuse, fuse);
        // The kernel keeps the times of the home folder's files itself (the
        // tests run on a disk or in memory); a FUSE disk's come from a cache.
        QCOMPARE(kind.keepsTimesItself, !fuse);
    }

    // A disk that ignores letter case in names, served through FUSE, numbers
    // a file after the spelling it is looked up by; every spelling of a name
    // still names the one file there, and two files are still two.
    void everySpellingOnADiskThatIgnoresCaseNamesOneFile_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        for (const QString disk : {"FAT", "exFAT"}) {
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(disk + QStringLiteral(": ") + QLatin1String(name))) << disk);
            };
            *row("one spelling") << "Docs/N1.qpxml"
                                 << "Docs/N1.qpxml" << true;
            *row("the name in other letters") << "Docs/N1.qpxml"
                                              << "Docs/n1.QPXML" << true;
            *row("two other spellings") << "Docs/n1.qpxml"
                                        << "Docs/N1.QPXML" << true;
            *row("the folder in other letters") << "Docs/N1.qpxml"
                                                << "DOCS/n1.qpxml" << true;
            *row("through a link to the folder") << "Docs/N1.qpxml"
                                                 << "link/N1.QPXML" << true;
            *row("a folder in other letters") << "Docs"
                                              << "docs" << true;
            *row("two files") << "Docs/N1.qpxml"
                              << "Docs/N2.qpxml" << false;
            *row("two files in other letters") << "Docs/n1.qpxml"
                                               << "DOCS/n2.qpxml" << false;
            *row("a missing file") << "Docs/none.qpxml"
                                   << "Docs/NONE.qpxml" << false;
        }
    }
    void everySpellingOnADiskThatIgnoresCaseNamesOneFile()
    {
        QFETCH(QString, disk);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        const qptest::FuseMount& mounted = *m_caseless[disk];
        if (!mounted.mounted())
            QSKIP(qPrintable(mounted.problem()));
        const auto onDisk = [&](const QString& relative) {
            return FolderItem(relative.startsWith(QStringLiteral("link/"))
                                  ? m_base + u'/' + disk + QStringLiteral("-") + relative
                                  : mounted.path() + u'/' + relative);
        };
        const FileIdentity first(onDisk(a));
        const FileIdentity second(onDisk(b));
        QCOMPARE(first.sameFile(second), same);
        QCOMPARE(second.sameFile(first), same);
        QCOMPARE(onDisk(a).sameItem(onDisk(b)), same);
        FileIdentityMap<int> map;
        map.insert(first, 1);
        QCOMPARE(map.find(second) != nullptr, same);
        // The same with one lookup for both.
        FileLookup lookup;
        QCOMPARE(lookup.identityOf(onDisk(a)).sameFile(lookup.identityOf(onDisk(b))), same);
    }

    // What a path costs on a FUSE disk: a disk that tells letter cases apart
    // (a bindfs view) lists no folder, but for one where the name in other
    // letters names a file as well: the folder that lists both names shows
    // that the disk tells them apart, once for the lookup. One that ignores
    // them lists each folder on the way once for a lookup of many paths, and
    // again only once the folder has changed.
    void aPathOnAFuseDiskCostsALookUp()
    {
        if (!m_view->mounted())
            QSKIP(qPrintable(m_view->problem()));
        FileLookup view;
        for (const QString name : {"f.qpxml", "g.qpxml", "F.QPXML", "none.qpxml"})
            QVERIFY(!view.identityOf(FolderItem(m_view->path() + u'/' + name)).isNull());
        QCOMPARE(view.listingsTaken(), 0);
        QVERIFY(view.identityOf(FolderItem(m_view->path() + QStringLiteral("/f.qpxml")))
                    .sameFile(view.identityOf(FolderItem(m_base + QStringLiteral("/view/../view/f.qpxml")))));
        const QString cases = m_base + QStringLiteral("/real/cases");
        QVERIFY(QDir().mkpath(cases));
        qptest::MakeFile(cases, QStringLiteral("Both.qpxml"));
        qptest::MakeFile(cases, QStringLiteral("bOTH.QPXML"));
        FileLookup both;
        const FileIdentity lower =
            both.identityOf(FolderItem(m_view->path() + QStringLiteral("/cases/Both.qpxml")));
        const FileIdentity upper =
            both.identityOf(FolderItem(m_view->path() + QStringLiteral("/cases/bOTH.QPXML")));
        QVERIFY(lower.node() && upper.node() && !lower.sameFile(upper));
        QVERIFY(both.identityOf(FolderItem(m_view->path() + QStringLiteral("/f.qpxml"))).node());
        QCOMPARE(both.listingsTaken(), 1);

        const qptest::FuseMount& fat = *m_caseless["exFAT"];
        if (!fat.mounted())
            QSKIP(qPrintable(fat.problem()));
        FileLookup lookup;
        for (const QString name : {"Docs/N1.qpxml", "docs/n2.qpxml", "DOCS/N1.QPXML", "Docs/n2.QPXML"})
            QVERIFY(lookup.identityOf(FolderItem(fat.path() + u'/' + name)).node());
        const int listed = lookup.listingsTaken();
        QVERIFY2(listed >= 1 && listed <= 2, qPrintable(QString::number(listed)));  // its top folder, Docs
        // A name put in the folder: listed again, once.
        qptest::MakeFile(fat.path() + QStringLiteral("/Docs"), QStringLiteral("N3.qpxml"));
        const FileIdentity third = lookup.identityOf(FolderItem(fat.path() + QStringLiteral("/docs/n3.qpxml")));
        QVERIFY(third.sameFile(FileIdentity(FolderItem(fat.path() + QStringLiteral("/Docs/N3.qpxml")))));
        QVERIFY(lookup.identityOf(FolderItem(fat.path() + QStringLiteral("/DOCS/N1.qpxml"))).node());
        QCOMPARE(lookup.listingsTaken(), listed + 1);
    }

    // A folder's listing is kept while the folder's stamp stays the same: a
    // file renamed in other letters, or replaced by another of its name in
    // other letters, gives the folder a later time, and a lookup kept across
    // the change names the file by the spelling the folder lists now, as a
    // fresh lookup does. (exfat-fuse leaves a folder's times as they were on
    // a rename: a lookup kept across one still spells the file the old way,
    // and is told apart from a fresh lookup's, until the folder changes.)
    void aListingIsKeptWhileItsFolderStaysTheSame_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("replaced");  // else renamed
        QTest::newRow("FAT: renamed in other letters") << "FAT" << false;
        QTest::newRow("FAT: replaced by another in other letters") << "FAT" << true;
        QTest::newRow("exFAT: replaced by another in other letters") << "exFAT" << true;
    }
    void aListingIsKeptWhileItsFolderStaysTheSame()
    {
        QFETCH(QString, disk);
        QFETCH(bool, replaced);
        const qptest::FuseMount& mounted = *m_caseless[disk];
        if (!mounted.mounted())
            QSKIP(qPrintable(mounted.problem()));
        const QString folder =
            mounted.path() + (replaced ? QStringLiteral("/Replaced") : QStringLiteral("/Renamed"));
        const QString clock = mounted.path() + QStringLiteral("/Clock");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(clock));
        const FolderItem file = qptest::MakeFile(folder, QStringLiteral("Kept.qpxml"));
        FileLookup kept;
        QCOMPARE(kept.identityOf(file).place()->name, QByteArray("Kept.qpxml"));
        const int listed = kept.listingsTaken();

        // The change comes in a later step of the disk's clock than the
        // folder's last one (FAT keeps times in steps of two seconds,
        // exfat-fuse whole seconds).
        QVERIFY(waitForALaterTime(clock, folder));
        // Replaced as an editor saves: a new file renamed over the old one.
        const FolderItem renamed = replaced ? qptest::MakeFile(folder, QStringLiteral("theirs")) : file;
        QCOMPARE(::rename(QFile::encodeName(renamed.absolutePath()).constData(),
                          QFile::encodeName(folder + QStringLiteral("/kEPT.QPXML")).constData()),
                 0);
        const FileIdentity again = kept.identityOf(file);
        QCOMPARE(again.place()->name, QByteArray("kEPT.QPXML"));
        QVERIFY(again.sameFile(FileLookup().identityOf(FolderItem(folder + QStringLiteral("/KEPT.qpxml")))));
        QCOMPARE(kept.listingsTaken(), listed + 1);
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
        QTest::newRow("with .. on the way") << "real/sub/../f.qpxml"
                                            << "link/f.qpxml" << true;
        QTest::newRow("two files") << "real/f.qpxml"
                                   << "real/g.qpxml" << false;
        QTest::newRow("a file and its folder") << "real/f.qpxml"
                                               << "real" << false;
        QTest::newRow("a hard link") << "hard.qpxml"
                                     << "real/f.qpxml" << true;
        QTest::newRow("a hard link through a link to the folder") << "hard.qpxml"
                                                                  << "link/f.qpxml" << true;
        QTest::newRow("through a bind mount") << "bound/f.qpxml"
                                              << "real/f.qpxml" << true;
        QTest::newRow("a hard link through a bind mount") << "bound/f.qpxml"
                                                          << "hard.qpxml" << true;
        QTest::newRow("two files through a bind mount") << "bound/g.qpxml"
                                                        << "real/f.qpxml" << false;
        QTest::newRow("a missing path through a bind mount") << "bound/none.qpxml"
                                                             << "real/none.qpxml" << false;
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
        if ((a + b).contains(QStringLiteral("bound/")) && !m_bound->mounted())
            QSKIP(qPrintable(m_bound->problem()));
        // The rule is the one FolderItem::sameItem compares by.
        QCOMPARE(at(a).sameItem(at(b)), same);
        const FileIdentity first(at(a));
        const FileIdentity second(at(b));
        QCOMPARE(first.sameFile(second), same);
        QCOMPARE(second.sameFile(first), same);
        QCOMPARE(first.path(), at(a).absolutePath());

        // The map finds a value put in for either path from the other.
        FileIdentityMap<int> map;
        map.insert(first, 1);
        QCOMPARE(map.find(second) != nullptr, same);
        QCOMPARE(*map.find(first), 1);
    }

    // Several values of one file: the first put in is found, whether the
    // file is reached by its path or by where it leads.
    void theFirstValueOfAFileIsFound_data()
    {
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QString>("looked");
        QTest::addColumn<int>("found");
        QTest::newRow("the same path later")
            << QStringList {"link/f.qpxml", "real/f.qpxml"} << "real/f.qpxml" << 0;
        QTest::newRow("the same file later")
            << QStringList {"real/f.qpxml", "link/f.qpxml"} << "link/f.qpxml" << 0;
        QTest::newRow("another file first") << QStringList {"real/g.qpxml", "f-link"} << "real/f.qpxml" << 1;
        QTest::newRow("a hard link") << QStringList {"real/g.qpxml", "hard.qpxml"} << "link/f.qpxml" << 1;
        QTest::newRow("a missing path")
            << QStringList {"real/g.qpxml", "real/none.qpxml", "real/none.qpxml"} << "real/none.qpxml" << 1;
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
        const int* value = map.find(FileIdentity(at(looked)));
        QCOMPARE(value ? *value : -1, found);
        // What a walk in order finds.
        int walked = -1;
        for (int i = 0; i < inserted.size() && walked < 0; ++i)
            if (at(inserted.at(i)).sameItem(at(looked)))
                walked = i;
        QCOMPARE(walked, found);
    }

    void noFileIsNoFile()
    {
        const FileIdentity none;
        QVERIFY(none.isNull());
        QVERIFY(FileIdentity(FolderItem()).isNull());
        QVERIFY(!none.sameFile(none));
        QVERIFY(!none.sameFile(FileIdentity(at("real/f.qpxml"))));
        FileIdentityMap<int> map;
        map.insert(none, 1);
        QVERIFY(!map.find(none));
    }

    // The identity keeps what was there when it was made: the file is looked
    // at once. The file moved elsewhere is still the file it was; a file put
    // in its place afterwards (as a save, or an editor that renames a new
    // file over the name, does) is at the place it was: the same file,
    // however either path reaches it. A path that leads nowhere has neither.
    void theFileIsLookedAtOnce()
    {
        const FolderItem file =
            qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("once.qpxml"));
        const FileIdentity identity(FolderItem(m_base + QStringLiteral("/link/once.qpxml")));
        QVERIFY(identity.node() && identity.place());
        const std::optional<FolderItem> moved = file.renamed(QStringLiteral("moved.qpxml"));
        QVERIFY(moved);
        QVERIFY(!identity.sameFile(FileIdentity(file)));  // nothing there now
        qptest::MakeFile(m_base + QStringLiteral("/real"), QStringLiteral("once.qpxml"));
        QVERIFY(identity.sameFile(FileIdentity(*moved)));
        const FileIdentity replaced(file);
        QVERIFY(replaced.node() != identity.node());
        QVERIFY(identity.sameFile(replaced));
        QVERIFY(!replaced.sameFile(FileIdentity(*moved)));
        QVERIFY(moved->remove());
        QVERIFY(identity.node());
        QVERIFY(!FileIdentity(*moved).node() && !FileIdentity(*moved).place());
    }
};

QP_TEST_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
