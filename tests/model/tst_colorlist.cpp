/*
 * Tests the global color list ColorModule::myColorList: its seven defaults, its lookups by name,
 * color and index, and how it is saved to and loaded from preferences. The saved form uses keys
 * built from a prefix: a Number count plus ColorN and ColorNameN per entry. The list and the
 * preference store are globals shared by all tests. So init deletes the preferences folder,
 * installs a fresh store and empties the list. reopen stands for a restart: it installs a new
 * store and reads the preferences file again.
 */
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/ColorListClass.h"
#include "model/XMLPreferences.h"

using namespace XMLPreferences;

namespace {

// Color names in list order, for comparing the whole list at once.
QStringList names()
{
    QStringList result;
    for (const ColorListClass& entry : ColorModule::myColorList)
        result << entry.TheColorName;
    return result;
}

void reopen()
{
    setStore(std::make_unique<Store>());
    InitPrefFile(kPreferencesFileName);
}

}  // namespace

class TestColorList : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        platform::SpecialFolder::Preferences().remove();
        setStore(std::make_unique<Store>());
        ColorModule::myColorList.clear();
    }

    void defaults()
    {
        // The "Mine" entry added first must be gone afterwards: MakeDefaultColorList leaves
        // exactly the seven defaults.
        ColorModule::myColorList.push_back({QColor(1, 1, 1), "Mine"});
        ColorModule::MakeDefaultColorList();
        QCOMPARE(names(), (QStringList {"Yellow", "Orange", "Red", "Purple", "Blue", "Green", "Gray"}));
        const QList<QColor> expected = {QColor(255, 228, 94), QColor(255, 100, 0),   QColor(255, 41, 44),
                                        QColor(80, 80, 180),  QColor(102, 204, 255), QColor(102, 255, 102),
                                        QColor(115, 115, 115)};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(ColorModule::myColorList[size_t(i)].TheColor, expected[i]);
        QCOMPARE(ColorListClass().TheColor, QColor(0, 0, 0));
        QVERIFY(ColorListClass().TheColorName.isEmpty());
    }

    void lookups()
    {
        ColorModule::myColorList = {{QColor(1, 2, 3), "Sea"},
                                    {QColor(4, 5, 6), "Sky"},
                                    {QColor(7, 8, 9), "sea"}};
        // Name lookup ignores case, so "SEA" matches both "Sea" and "sea", and the first one,
        // index 0, wins.
        QCOMPARE(ColorModule::IndexOfName("SEA"), 0);  // the first of two equal names
        QCOMPARE(ColorModule::IndexOfName("Sky"), 1);
        QCOMPARE(ColorModule::IndexOfName("Land"), -1);
        QCOMPARE(ColorModule::NameOfColor(QColor(4, 5, 6)), QStringLiteral("Sky"));
        QCOMPARE(ColorModule::NameOfColor(QColor(4, 5, 7)), QString());
        QCOMPARE(ColorModule::EntryAtOrFirst(2).TheColorName, QStringLiteral("sea"));
        // Any index outside 0..size-1 falls back to the first entry. On an empty list the fallback
        // is "Yellow", the first default.
        QCOMPARE(ColorModule::EntryAtOrFirst(3).TheColorName, QStringLiteral("Sea"));  // past the end
        QCOMPARE(ColorModule::EntryAtOrFirst(-1).TheColorName, QStringLiteral("Sea"));
        ColorModule::myColorList.clear();
        QCOMPARE(ColorModule::EntryAtOrFirst(0).TheColorName, QStringLiteral("Yellow"));
    }

    void noStoredListGivesDefaults()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        // With no stored count the defaults are loaded, and a stored count of 0 gives the defaults
        // too. Neither case shows a message.
        GetPrefColorList("MainColorList");
        QCOMPARE(ColorModule::myColorList.size(), size_t(7));
        SetPrefInteger("MainColorListNumber", 0);
        ColorModule::myColorList.clear();
        GetPrefColorList("MainColorList");
        QCOMPARE(ColorModule::myColorList.size(), size_t(7));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void missingEntriesGiveBlackUntitled()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        // The count says three, but only one color and one name are stored. Each missing color
        // loads as black and each missing name as "Untitled".
        SetPrefInteger("MainColorListNumber", 3);
        SetPrefColor("MainColorListColor0", QColor(10, 20, 30));
        SetPrefString("MainColorListColorName2", "Third");
        GetPrefColorList("MainColorList");
        QCOMPARE(ColorModule::myColorList.size(), size_t(3));
        QCOMPARE(ColorModule::myColorList[0].TheColor, QColor(10, 20, 30));
        QCOMPARE(names(), (QStringList {"Untitled", "Untitled", "Third"}));
        QCOMPARE(ColorModule::myColorList[1].TheColor, QColor(0, 0, 0));
        QCOMPARE(ColorModule::myColorList[2].TheColor, QColor(0, 0, 0));
    }

    void roundTripThroughFile()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        ColorModule::myColorList.clear();
        for (int i = 0; i < 9; ++i)
            ColorModule::myColorList.push_back({QColor(i, 2 * i, 3 * i), QStringLiteral("C%1").arg(i)});
        SetPrefColorList("MainColorList");
        // Saving again after shrinking to 7 rewrites the count and entries 0 to 6, but entries 7
        // and 8 stay in the file. Loading reads only as many entries as the count gives.
        ColorModule::myColorList.resize(7);
        SetPrefColorList("MainColorList");
        QVERIFY(WritePrefFile());
        const QByteArray text =
            *platform::SpecialFolder::Preferences().child(kPreferencesFileName).readAll(qptest::kReadLimit);
        QVERIFY(text.contains("<key>MainColorListColor8</key>"));  // left over, never read
        QVERIFY(text.contains("<key>MainColorListColorName0</key>\n\t<string>C0</string>"));
        QVERIFY(text.contains("<key>MainColorListColor1</key>\n\t<color>#10203</color>"));

        ColorModule::myColorList.clear();
        reopen();
        GetPrefColorList("MainColorList");
        QCOMPARE(names(), (QStringList {"C0", "C1", "C2", "C3", "C4", "C5", "C6"}));
        QCOMPARE(ColorModule::myColorList[6].TheColor, QColor(6, 12, 18));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void hugeCountIsBounded()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        // A stored count this large loads only kMaxStoredColors entries instead of trying to build
        // two billion.
        SetPrefInteger("MainColorListNumber", 2000000000);
        GetPrefColorList("MainColorList");
        QCOMPARE(ColorModule::myColorList.size(), size_t(kMaxStoredColors));
    }
};

QP_TEST_MAIN(TestColorList)
#include "tst_colorlist.moc"
