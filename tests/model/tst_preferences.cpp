/*
 * Exercises the preferences module through its free functions. Each test opens a fresh Store,
 * binds it to the preferences file with InitPrefFile, then sets, reads and writes keys while
 * ScopedScriptedDialogs collects every message the module would show. Without InitPrefFile, each
 * call only reports InitializationMessage. A key keeps the kind of its first value, so a read of
 * another kind gives the default and a write of another kind is refused with TypeMessage. Some
 * tests write files to disk directly to cover hand-edited, foreign, unreadable and oversized
 * content, which is set aside under a .bad name rather than written over.
 */
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/ColorListClass.h"
#include "model/XMLPreferences.h"
#include "model/XmlDictionary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace XMLPreferences;

namespace {

/// A stand-in for a window: bounds read and set one by one.
struct FakeWindow {
    // Starting bounds; tests set these fields directly before storing a window.
    int left = 10, top = 20, width = 300, height = 400;
    // Each setter appends its name here, so a test can check which bounds GetPrefWindow set and in
    // what order; the getters leave no trace.
    QStringList calls;
    int Left() const { return left; }
    int Top() const { return top; }
    int Width() const { return width; }
    int Height() const { return height; }
    void setLeft(int v)
    {
        left = v;
        calls << "left";
    }
    void setTop(int v)
    {
        top = v;
        calls << "top";
    }
    void setWidth(int v)
    {
        width = v;
        calls << "width";
    }
    void setHeight(int v)
    {
        height = v;
        calls << "height";
    }
};

// The preferences file inside the platform's Preferences special folder.
platform::FolderItem prefsFile()
{
    return platform::SpecialFolder::Preferences().child(kPreferencesFileName);
}

// Writes the bytes exactly as given, to mimic a file edited by hand or produced by another
// program.
void writePrefsFile(const QByteArray& content)
{
    // init() removes the Preferences folder, so it must be created before the file is written.
    QVERIFY(platform::SpecialFolder::Preferences().createFolder());
    QVERIFY(!prefsFile().writeAllAtomically(content));
}

/// A fresh store bound to the preferences file, as the program opens it.
void reopen()
{
    // Replacing the store first discards any dictionary held in memory, so the next reads see only
    // what InitPrefFile loads from the file.
    setStore(std::make_unique<Store>());
    InitPrefFile(kPreferencesFileName);
}

}  // namespace

// Each test starts from no Preferences folder, an empty store and an empty colour list, and checks
// the exact messages shown.
class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function, so no file, dictionary or colour list carries
    // over between tests.
    void init()
    {
        platform::SpecialFolder::Preferences().remove();
        setStore(std::make_unique<Store>());
        // Cleared so that GetPrefColorList's fallback to the defaults can be counted in
        // uninitialised.
        ColorModule::myColorList.clear();
    }

    // Pins each message text exactly. InitializationMessage and WriteFailureMessage differ only in
    // the "()" after InitPrefFile, so each is compared on its own.
    void messageTexts()
    {
        QCOMPARE(
            TypeMessage("AutoAdd"),
            QStringLiteral("Preferences Error!\n\nThis Key does not match the assigned Type!\nKey: AutoAdd"));
        QCOMPARE(InitializationMessage(),
                 QStringLiteral("Error Creating Preferences File!!!\n\nYou must call InitPrefFile() to "
                                "initialize the preferences first!"));
        QCOMPARE(NotAWindowMessage(2), QStringLiteral("Error!\n\nThis Key is not a Window!\nVarType: 2"));
        QCOMPARE(WriteFailureMessage(),
                 QStringLiteral("Error Creating Preferences File!!!\n\nYou must call InitPrefFile to "
                                "initialize the preferences first!"));
        QCOMPARE(
            NoFileMessage(),
            QStringLiteral("Error Creating Preferences File!!!\n\nThe FolderItem was NIL! <InitPrefFile>"));
        QCOMPARE(ParseFailureMessage(),
                 QStringLiteral("Error Parsing the Preference File!!\n\nThe FolderItem used may not be the "
                                "correct type of file!"));
        QCOMPARE(NoWindowMessage(), QStringLiteral("Error!\n\nA NIL Window was passed to the Preferences!"));
    }

    // The same kind can map to one code for several forms: data and array both give 9, and true
    // and false both give 11.
    void typeCodesOfStoredKinds_data()
    {
        // Each kind a preferences file can hold, and the type code the
        // not-a-window message shows for it.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<int>("code");
        QTest::newRow("nothing") << QByteArray("<null/>") << 0;
        QTest::newRow("integer") << QByteArray("<integer>3</integer>") << 2;
        QTest::newRow("real") << QByteArray("<real>1.5</real>") << 5;
        QTest::newRow("date") << QByteArray("<date>2024-02-29T13:05:07</date>") << 7;
        QTest::newRow("text") << QByteArray("<string>x</string>") << 8;
        QTest::newRow("data") << QByteArray("<data>YWJj</data>") << 9;
        QTest::newRow("array") << QByteArray("<array/>") << 9;
        QTest::newRow("true") << QByteArray("<true/>") << 11;
        // An uppercase <FALSE/> is read as a Boolean too.
        QTest::newRow("false") << QByteArray("<FALSE/>") << 11;
        QTest::newRow("colour") << QByteArray("<color>#FFE45E</color>") << 16;
    }
    // Loads a key of each kind from a file, then tries to store a window under it; the refusal
    // shows that kind's code and keeps the value.
    void typeCodesOfStoredKinds()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, code);
        qptest::ScopedScriptedDialogs dialogs;
        // The file uses dictionary version 1.1, which unreadableFileIsSetAside shows is the newest
        // accepted.
        writePrefsFile("<xmldict version=\"1.1\"><key>K</key>" + element + "</xmldict>");
        reopen();
        // Loading any of these kinds gives no message.
        QVERIFY(dialogs->messages.isEmpty());
        QVERIFY(store().prefs()->hasKey(QStringLiteral("K")));
        FakeWindow window;
        SetPrefWindow("K", &window);
        QCOMPARE(dialogs->messages, QStringList {NotAWindowMessage(code)});
        // typeCode() on the stored value matches the code shown in the message.
        QCOMPARE(store().prefs()->value(QStringLiteral("K")).typeCode(), code);  // left as it was
    }

    // Shows that InitPrefFile on an already initialised store reloads the file and drops values
    // that were never written.
    void initialisingAgainStartsFromTheFile()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        SetPrefInteger("DefaultFontSize", 12);
        // WritePrefFile returns true when the file was written.
        QVERIFY(WritePrefFile());
        SetPrefInteger("DefaultFontSize", 14);
        // Set only in memory, after the last write.
        SetPrefBoolean("Unsaved", true);
        InitPrefFile(kPreferencesFileName);  // same store, a fresh dictionary read from the file
        QCOMPARE(GetPrefInteger("DefaultFontSize", 10), 12);
        QVERIFY(!store().prefs()->hasKey(QStringLiteral("Unsaved")));
        QVERIFY(dialogs->messages.isEmpty());
    }

    // Without InitPrefFile, reads give their defaults, writes are dropped and the file is never
    // created.
    void uninitialised()
    {
        qptest::ScopedScriptedDialogs dialogs;
        // The empty name shows no message, and the store stays uninitialised.
        InitPrefFile(QString());  // an empty name changes nothing
        QVERIFY(!store().isInitialized());
        QCOMPARE(GetPrefBoolean("AutoAdd", true), true);
        QCOMPARE(GetPrefInteger("DefaultFontSize", 10), 10);
        SetPrefString("WindowType", "NormalWindow");
        QVERIFY(!WritePrefFile());
        // Four calls follow, each showing the initialisation message once: the two Gets, the Set
        // and WritePrefFile.
        QCOMPARE(dialogs->messages, QStringList(4, InitializationMessage()));
        QVERIFY(!prefsFile().exists());

        // The colour list falls back to the defaults after one message.
        dialogs->messages.clear();
        // Even uninitialised, the colour list is filled with 7 default colours after a single
        // message.
        GetPrefColorList("MainColorList");
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(ColorModule::myColorList.size(), size_t(7));
    }

    // A missing key gives the caller's default and stores nothing.
    void missingKeyGivesDefault()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        QVERIFY(store().isInitialized());
        QCOMPARE(GetPrefString("TabHandling", "Tab"), QStringLiteral("Tab"));
        // A second read with a different default gets that default, so the first read stored
        // nothing.
        QCOMPARE(GetPrefString("TabHandling", "Spaces"), QStringLiteral("Spaces"));  // nothing was stored
        QCOMPARE(GetPrefColor("c", QColor(1, 2, 3)), QColor(1, 2, 3));
        QVERIFY(!store().prefs()->hasKey(QStringLiteral("TabHandling")));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void keysKeepTheirKind_data()
    {
        // A code for the kind the key holds first.
        QTest::addColumn<int>("stored");  // 0 integer, 1 colour, 2 Boolean, 3 text
        for (int i = 0; i < 4; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    // Stores one kind under K, then tries each of the other three kinds for both writes and reads.
    void keysKeepTheirKind()
    {
        QFETCH(int, stored);
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        const QString key = QStringLiteral("K");
        const QColor colour(9, 8, 7);
        // After the switch, K holds the kind chosen by the row.
        switch (stored) {
        case 0: SetPrefInteger(key, 5); break;
        case 1: SetPrefColor(key, colour); break;
        case 2: SetPrefBoolean(key, true); break;
        case 3: SetPrefString(key, "text"); break;
        }
        QVERIFY(dialogs->messages.isEmpty());

        // Every write of another kind is refused with the type message.
        if (stored != 0)
            SetPrefInteger(key, 6);
        // For stored = 1, say, the integer, Boolean and text writes are each refused: three
        // messages in all.
        if (stored != 1)
            SetPrefColor(key, Qt::white);
        if (stored != 2)
            SetPrefBoolean(key, false);
        if (stored != 3)
            SetPrefString(key, "other");
        // The refused writes left the first value in place, which the reads below show.
        QCOMPARE(dialogs->messages, QStringList(3, TypeMessage(key)));

        // Reads of another kind give the default, with the message; the own kind reads back.
        dialogs->messages.clear();
        // Each read of a different kind returns its default and shows one message, three in all;
        // the read of the stored kind returns the first value.
        QCOMPARE(GetPrefInteger(key, -1), stored == 0 ? 5 : -1);
        QCOMPARE(GetPrefColor(key, Qt::blue), stored == 1 ? colour : QColor(Qt::blue));
        QCOMPARE(GetPrefBoolean(key, false), stored == 2);
        QCOMPARE(GetPrefString(key, "d"), stored == 3 ? QStringLiteral("text") : QStringLiteral("d"));
        QCOMPARE(dialogs->messages, QStringList(3, TypeMessage(key)));
    }

    void sameKindReplaces()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        // An empty text still creates a text entry, so the later "abc" is the same kind and
        // replaces it.
        SetPrefString("PrinterSetup", "");
        QCOMPARE(GetPrefString("PrinterSetup", ""), QString());  // the empty text is a text
        SetPrefString("PrinterSetup", "abc");
        QCOMPARE(GetPrefString("PrinterSetup", ""), QStringLiteral("abc"));
        QVERIFY(dialogs->messages.isEmpty());
    }

    // Writes one key of each common kind, checks the file's text, then loads it into a new store
    // and reads every value back.
    void fileRoundTrip()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        SetPrefBoolean("AutoAdd", false);
        SetPrefInteger("DefaultFontSize", 14);
        SetPrefString("WindowType", "MetalWindow");
        SetPrefColor("Tint", QColor(255, 228, 94));
        SetPrefData("DefaultSaveLocation", QByteArray("/home/user/Notes"));
        QVERIFY(WritePrefFile());
        QVERIFY(prefsFile().exists());
        // readAll is bounded by the test's read limit and returns an optional, dereferenced here.
        const QByteArray text = *prefsFile().readAll(qptest::kReadLimit);
        QVERIFY(text.contains("<xmldict version=\"1.1\">"));
        // Entries are written one per line, indented by a tab, with the value on the line after
        // its key.
        QVERIFY(text.contains("\t<key>AutoAdd</key>\n\t<false/>"));

        // A new store, so every value below comes from the file.
        reopen();
        QCOMPARE(GetPrefBoolean("AutoAdd", true), false);
        QCOMPARE(GetPrefInteger("DefaultFontSize", 10), 14);
        QCOMPARE(GetPrefString("WindowType", "ColorWindow"), QStringLiteral("MetalWindow"));
        QCOMPARE(GetPrefColor("Tint", Qt::black), QColor(255, 228, 94));
        QCOMPARE(GetPrefData("DefaultSaveLocation", "x"), QByteArray("/home/user/Notes"));
        QVERIFY(dialogs->messages.isEmpty());
    }

    // A Boolean-looking text stays text: a Boolean read of it is refused each time, and the value
    // is not converted.
    void handEditedKind()
    {
        qptest::ScopedScriptedDialogs dialogs;
        writePrefsFile("<xmldict version=\"1.1\"><key>PromptOnDelete</key><string>false</string></xmldict>");
        reopen();
        QCOMPARE(GetPrefBoolean("PromptOnDelete", true), true);
        QCOMPARE(GetPrefBoolean("PromptOnDelete", true), true);
        // Two reads, two messages: the refusal is not remembered between calls.
        QCOMPARE(dialogs->messages, QStringList(2, TypeMessage("PromptOnDelete")));
    }

    void data()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        // Every byte value from 0 to 199, including zero and bytes above 127.
        QByteArray bytes;
        for (int i = 0; i < 200; ++i)
            bytes += char(i);
        SetPrefData("D", bytes);
        // Binary data is stored as Base64 text, wrapped into lines separated by CRLF.
        const QString stored = store().prefs()->value(QStringLiteral("D")).toText();
        const QStringList lines = stored.split(QStringLiteral("\r\n"));
        // 200 bytes make ceil(200 / 3) × 4 = 268 Base64 characters. At 76 per line that is three
        // full lines and a last line of 268 − 228 = 40.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0].size(), 76);
        QCOMPARE(lines[3].size(), 268 - 3 * 76);
        QCOMPARE(GetPrefData("D", "default"), bytes);
        // A default is returned as given and is not Base64-decoded, so '=' in it passes through.
        QCOMPARE(GetPrefData("missing", "de=fault"), QByteArray("de=fault"));  // not decoded

        QVERIFY(WritePrefFile());
        reopen();
        // The data survives a write and reload.
        QCOMPARE(GetPrefData("D", "default"), bytes);

        // Data reads and writes on an integer key each show one type message, hence the two below.
        SetPrefInteger("N", 1);
        QCOMPARE(GetPrefData("N", "default"), QByteArray("default"));
        SetPrefData("N", "x");
        QCOMPARE(dialogs->messages, QStringList(2, TypeMessage("N")));
    }

    // Stores a window's bounds as a nested dictionary, checks its layout in the file, and restores
    // them after a reload.
    void windowBounds()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        FakeWindow console;
        console.left = 11;
        console.top = 22;
        console.width = 333;
        console.height = 444;
        SetPrefWindow("MsgConsoleWindow", &console);
        // A second store under a key that already holds a window replaces it without a message.
        SetPrefWindow("MsgConsoleWindow", &console);  // a window entry may be replaced
        QVERIFY(WritePrefFile());
        const QByteArray text = *prefsFile().readAll(qptest::kReadLimit);
        // Each bound is keyed by the window key plus _WindowTop, _WindowLeft, _WindowWidth or
        // _WindowHeight, written in that order.
        QVERIFY(text.contains("\t<key>MsgConsoleWindow</key>\n\t<dict>\n"
                              "\t\t<key>MsgConsoleWindow_WindowTop</key>\n\t\t<integer>22</integer>\n"
                              "\t\t<key>MsgConsoleWindow_WindowLeft</key>\n\t\t<integer>11</integer>\n"
                              "\t\t<key>MsgConsoleWindow_WindowWidth</key>\n\t\t<integer>333</integer>\n"
                              "\t\t<key>MsgConsoleWindow_WindowHeight</key>\n\t\t<integer>444</integer>\n"
                              "\t</dict>"));

        reopen();
        FakeWindow restored;
        GetPrefWindow("MsgConsoleWindow", &restored);
        // The restore sets the bounds in the order they are stored in the file: top, left, width,
        // height.
        QCOMPARE(restored.calls, (QStringList {"top", "left", "width", "height"}));
        QCOMPARE(QRect(restored.left, restored.top, restored.width, restored.height),
                 QRect(11, 22, 333, 444));

        FakeWindow untouched;
        // A missing window key sets nothing and shows no message.
        GetPrefWindow("Missing", &untouched);
        QVERIFY(untouched.calls.isEmpty());
        QVERIFY(dialogs->messages.isEmpty());
    }

    // Covers a null window, windows stored over or read from keys of other kinds, and incomplete
    // window entries.
    void windowErrors()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        // The cast picks the FakeWindow overload for a null pointer.
        SetPrefWindow("W", static_cast<const FakeWindow*>(nullptr));
        QCOMPARE(dialogs->messages, QStringList {NoWindowMessage()});
        // A null window stores nothing under the key.
        QVERIFY(!store().prefs()->hasKey(QStringLiteral("W")));

        dialogs->messages.clear();
        SetPrefInteger("W", 3);
        FakeWindow window;
        SetPrefWindow("W", &window);
        // Storing a window over an integer is refused with code 2, and the integer is kept.
        QCOMPARE(dialogs->messages, QStringList {NotAWindowMessage(2)});
        QCOMPARE(GetPrefInteger("W", 0), 3);

        dialogs->messages.clear();
        GetPrefWindow("W", &window);
        // Reading a window from an integer key gives the type message and sets no bounds.
        QCOMPARE(dialogs->messages, QStringList {TypeMessage("W")});
        QVERIFY(window.calls.isEmpty());

        // An incomplete window entry (hand-edited) leaves the window alone.
        writePrefsFile("<xmldict><key>P</key><dict><key>P_WindowTop</key><integer>1</integer></dict>"
                       "<key>L</key><array/></xmldict>");
        reopen();
        dialogs->messages.clear();
        // A dictionary with only its top bound is incomplete, so no bounds are set and no message
        // is shown.
        GetPrefWindow("P", &window);
        // Reading a window from an array sets nothing and, unlike the integer case, shows no
        // message.
        GetPrefWindow("L", &window);
        QVERIFY(window.calls.isEmpty());
        QVERIFY(dialogs->messages.isEmpty());
        SetPrefWindow("L", &window);
        // Storing a window over that array is refused with the array's code, 9.
        QCOMPARE(dialogs->messages, QStringList {NotAWindowMessage(9)});
    }

    void bothDictionaryFormsAreRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("xmldict") << QByteArray(
            "<xmldict version=\"1.1\"><key>AutoAdd</key><false/></xmldict>");
        // The uppercase root name is accepted as well.
        QTest::newRow("XMLDICT") << QByteArray("<XMLDICT><key>AutoAdd</key><false/></XMLDICT>");
        // A plist whose root holds a dict is read the same way as an xmldict.
        QTest::newRow("plist") << QByteArray(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
            "<key>AutoAdd</key><false/></dict></plist>");
    }
    void bothDictionaryFormsAreRead()
    {
        QFETCH(QByteArray, content);
        qptest::ScopedScriptedDialogs dialogs;
        writePrefsFile(content);
        reopen();
        QCOMPARE(GetPrefBoolean("AutoAdd", true), false);
        QVERIFY(dialogs->messages.isEmpty());
        // Reading a file leaves it byte for byte as it was.
        QCOMPARE(*prefsFile().readAll(qptest::kReadLimit), content);
    }

    void unreadableFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Every row must be set aside. The first is not XML at all.
        QTest::newRow("not xml") << QByteArray("this is not XML <");
        // A dictionary version above 1.1 is refused too.
        QTest::newRow("newer version")
            << QByteArray("<xmldict version=\"1.2\"><key>AutoAdd</key><false/></xmldict>");
        QTest::newRow("plist without dict") << QByteArray("<plist><array/></plist>");
        // The second root, the trailing text, the undefined entity and the repeated attribute each
        // make the XML not well-formed.
        QTest::newRow("second root element")
            << QByteArray("<xmldict version=\"1.1\"><key>AutoAdd</key><false/></xmldict>\n<xmldict/>");
        QTest::newRow("text after the root")
            << QByteArray("<xmldict version=\"1.1\"><key>AutoAdd</key><false/></xmldict>\ntrailing");
        QTest::newRow("undefined entity")
            << QByteArray("<xmldict version=\"1.1\"><key>AutoAdd&bogus;</key><false/></xmldict>");
        QTest::newRow("attribute twice")
            << QByteArray("<xmldict version=\"1.1\"><key>AutoAdd</key><false a='1' a='1'/></xmldict>");
        // Well-formed, but no preference file: another program's root element.
        QTest::newRow("web page") << QByteArray(
            "<!DOCTYPE html>\n<html><head><title>Prefs</title></head><body><p>AutoAdd</p></body></html>");
        // A note file is also well-formed XML but has the wrong root element.
        QTest::newRow("note file") << QByteArray(
            "<?xml version=\"1.0\"?>\n<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n<QuillpadList/>\n"
            "</QuillpadData>");
        QTest::newRow("unknown element")
            << QByteArray("<settings version=\"1.1\"><key>AutoAdd</key><false/></settings>");
    }
    // An unreadable file is renamed aside with a .bad suffix, reported once, and the defaults are
    // used instead.
    void unreadableFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        qptest::ScopedScriptedDialogs dialogs;
        writePrefsFile(content);
        reopen();
        // The store is still initialised, so later writes go to a new file.
        QVERIFY(store().isInitialized());
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY(dialogs->messages[0].startsWith(ParseFailureMessage()));
        // The message names the copy kept aside.
        QVERIFY(dialogs->messages[0].contains(kPreferencesFileName + ".bad"));

        const platform::FolderItem bad =
            platform::SpecialFolder::Preferences().child(kPreferencesFileName + ".bad");
        QCOMPARE(*bad.readAll(qptest::kReadLimit), content);
        // The original name is free, so the next write creates a new file instead of overwriting
        // the content.
        QVERIFY(!prefsFile().exists());
        QCOMPARE(GetPrefBoolean("AutoAdd", true), true);  // defaults
        SetPrefInteger("DefaultFontSize", 12);
        QVERIFY(WritePrefFile());
        // Writing the new preferences does not touch the .bad copy.
        QCOMPARE(*bad.readAll(qptest::kReadLimit), content);  // the kept copy survives the write

        // A second unreadable file does not replace the first kept copy.
        writePrefsFile("junk 2");
        // The second unreadable file is kept as .bad2, so both copies are kept.
        reopen();
        QCOMPARE(*bad.readAll(qptest::kReadLimit), content);
        QCOMPARE(*platform::SpecialFolder::Preferences()
                      .child(kPreferencesFileName + ".bad2")
                      .readAll(qptest::kReadLimit),
                 QByteArray("junk 2"));
    }

    // A file far too large to be a preferences file is refused from its size
    // (sparse files here: nothing is read) and kept aside like an unreadable
    // one, never written over.
    void aFileFarTooLargeIsSetAsideUnread_data()
    {
        // The preferences limit is 16,777,216 bytes (16 MiB); one byte over it is shown as an
        // exact count.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one byte over the limit") << kMaxPreferencesFileBytes + 1 << "16,777,217 bytes";
        QTest::newRow("100 GiB") << (qint64(100) << 30) << "100 GiB";
    }
    // An oversized preferences file is refused by its size alone and set aside exactly like an
    // unreadable one.
    void aFileFarTooLargeIsSetAsideUnread()
    {
        QFETCH(qint64, size);
        QFETCH(QString, shown);
        qptest::ScopedScriptedDialogs dialogs;
        // The folder must exist before QFile can create the sparse file in it.
        QVERIFY(platform::SpecialFolder::Preferences().createFolder());
        {
            QFile out(prefsFile().absolutePath());
            QVERIFY(out.open(QIODevice::WriteOnly) && out.resize(size));
        }
        reopen();
        QVERIFY(store().isInitialized());
        const platform::FolderItem bad =
            platform::SpecialFolder::Preferences().child(kPreferencesFileName + ".bad");
        // The message joins the parse-failure text, the size and limit, the original path, and the
        // name the file was kept as.
        QCOMPARE(dialogs->messages,
                 QStringList {"Error Parsing the Preference File!!\n\nThe FolderItem used may not be the "
                              "correct type of file!\n\nIts size is " +
                              shown + "; the preferences file can be at most 16 MiB.\n" +
                              prefsFile().absolutePath() + "\n\nThe file was kept as \"" +
                              bad.absolutePath() + "\"; the default preferences are used."});
        // The file kept aside has the same size, so it was moved and not rewritten.
        QCOMPARE(QFileInfo(bad.absolutePath()).size(), size);
        QVERIFY(!prefsFile().exists());
        QCOMPARE(GetPrefBoolean("AutoAdd", true), true);  // defaults
        SetPrefInteger("DefaultFontSize", 12);
        // Writing afterwards creates a new preferences file and leaves the kept one alone.
        QVERIFY(WritePrefFile());
        QCOMPARE(QFileInfo(bad.absolutePath()).size(), size);  // the kept file survives the write
    }

    // A failed write is reported once, and the dictionary in memory is still there for the next
    // write.
    void failedWriteIsReported()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        SetPrefBoolean("AutoAdd", true);
        // A folder where the file should be: the write fails and leaves it alone.
        QVERIFY(prefsFile().createFolder());
        // WritePrefFile returns false when the folder blocks the file.
        QVERIFY(!WritePrefFile());
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY(dialogs->messages[0].startsWith(WriteFailureMessage()));
        QVERIFY(prefsFile().isFolder());
        // Removing the blocking folder lets the next write succeed.
        QVERIFY(prefsFile().remove());

        // The dictionary is written by the next write.
        dialogs->messages.clear();
        // No Set happened since the failure, so this write saves the AutoAdd value kept in memory.
        QVERIFY(WritePrefFile());
        reopen();
        QCOMPARE(GetPrefBoolean("AutoAdd", false), true);
        QVERIFY(dialogs->messages.isEmpty());
    }

    void missingFolderIsCreated()
    {
        qptest::ScopedScriptedDialogs dialogs;
        reopen();
        // init() removed the folder, so WritePrefFile has to create it.
        QVERIFY(!platform::SpecialFolder::Preferences().exists());
        SetPrefInteger("TabHandlingNum", 4);
        QVERIFY(WritePrefFile());
        QVERIFY(prefsFile().exists());
        QVERIFY(dialogs->messages.isEmpty());
    }

    void badFileName()
    {
        qptest::ScopedScriptedDialogs dialogs;
        // A name that climbs out of the Preferences folder gives no file, shows NoFileMessage and
        // leaves the store uninitialised.
        InitPrefFile("../elsewhere");
        QCOMPARE(dialogs->messages, QStringList {NoFileMessage()});
        QVERIFY(!store().isInitialized());
    }
};

// QP_TEST_MAIN supplies the test program's main for this class.
QP_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
