// The to-do list box, the text field and the contextual menu classes, menu
// enabling and dispatch, and the time and date stamps.

#include "TestEnvironment.h"

#include "model/XMLPreferences.h"
#include "notewindow/frame/LBContextualMenu.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "outline/DoubleClickLB.h"
#include "outline/Stamps.h"
#include "platform/Failures.h"
#include "platform/MenuItem.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include <map>

namespace {

// The three menu items the classes enable, found by name.
struct MenuBarStandIn {
    // Each entry holds a name and a label. std::map keeps element addresses fixed, so the pointers
    // that the lookup returns stay valid while the object lives.
    std::map<QString, platform::MenuItem> items {{"NoteTimeStamp", {"NoteTimeStamp", "Time Stamp"}},
                                                 {"NoteDateStamp", {"NoteDateStamp", "Date Stamp"}},
                                                 {"EditSelectAll", {"EditSelectAll", "Select All"}}};
    // Holds the lookup that was installed before this one, so the destructor can put it back.
    platform::MenuItemLookup previous;

    MenuBarStandIn()
    {
        // The lambda captures this, so it must not outlive the object. Names not in the map come
        // back as nullptr.
        previous = platform::setMenuItemLookup([this](const QString& name) -> platform::MenuItem* {
            const auto it = items.find(name);
            return it == items.end() ? nullptr : &it->second;
        });
    }
    // Putting back the earlier lookup keeps later tests from calling into a destroyed object.
    ~MenuBarStandIn() { platform::setMenuItemLookup(std::move(previous)); }
    void disableAll()
    {
        for (auto& [name, item] : items)
            item.Enabled = false;
    }
    // at() throws for a name outside the three items, so a mistyped name fails loudly.
    bool enabled(const QString& name) { return items.at(name).Enabled; }
};

// A window-level host that records the commands it receives.
class WindowHost : public QWidget, public platform::MenuHandlerHost {
public:
    QStringList handled;
    // Only the two stamp commands are claimed by the window.
    bool hasMenuHandler(const QString& name) const override
    {
        return name == "NoteTimeStamp" || name == "NoteDateStamp";
    }
    // Each command is recorded in arrival order, so tests can check who received it.
    bool invokeMenuHandler(const QString& name) override
    {
        handled << name;
        return false;
    }
};

// Either stamp text of a moment just before or just after the call.
bool isStampOfNow(const QString& value, outline::StampKind kind, const QString& format,
                  const QDateTime& before)
{
    // Checking both the moment before the call and the moment after keeps the test passing when a
    // clock tick falls between them.
    return value == outline::StampText(kind, format, before) ||
        value == outline::StampText(kind, format, QDateTime::currentDateTime());
}

}  // namespace

class TestOutlineClasses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A new store is installed before the preferences file is set up.
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    }

private slots:
    // Runs after each test, so a format set by one test does not leak into the next.
    void cleanup()
    {
        XMLPreferences::SetPrefString("TimeFormat", "Short Time");
        XMLPreferences::SetPrefString("DateFormat", "Abbreviated Date");
    }

    void cellClicksAndDoubleClicks()
    {
        DoubleClickLB list;
        list.AddRow("a");
        list.AddRow("b");
        QCOMPARE(list.ColumnCount(), 4);
        // With no handler the call returns false, but the clicked row and column are still
        // recorded.
        QVERIFY(!list.Event_CellClick(1, 2, 5, 6));  // no handler: false
        QCOMPARE(list.CellClickedRow, 1);
        QCOMPARE(list.CellClickedColumn, 2);
        QList<int> seen;
        list.CellClick = [&](int row, int column, int x, int y) {
            seen << row << column << x << y;
            return true;
        };
        // With a handler the call returns the handler's result and passes all four values through.
        QVERIFY(list.Event_CellClick(0, 0, 3, 4));
        QCOMPARE(seen, (QList<int> {0, 0, 3, 4}));
        // A double-click reports the last clicked cell, wherever it lands.
        QList<int> doubles;
        list.DoubleClick = [&](int row, int column) { doubles << row << column; };
        list.Event_DoubleClick(1, 3);
        // The double-click reports the cell of the last Event_CellClick, (0, 0), not the (1, 3) it
        // was given.
        QCOMPARE(doubles, (QList<int> {0, 0}));

        DoubleClickLB fresh;
        fresh.DoubleClick = [&](int row, int column) { doubles << row << column; };
        fresh.Event_DoubleClick(-1, -1);
        // A list with no click yet reports (0, 0) even for (-1, -1).
        QCOMPARE(doubles, (QList<int> {0, 0, 0, 0}));
    }

    void hasFocusFollowsCellEditing()
    {
        MenuBarStandIn menus;
        DoubleClickLB list;
        list.AddRow("a");
        bool hasFocusSeen = true;
        // The handler reads HasFocus while the lost-focus event runs, to check that it is already
        // false by then.
        list.CellLostFocus = [&](int, int) { hasFocusSeen = list.HasFocus; };
        list.Event_EnableMenuItems();
        // No cell is being edited, so the stamp items are not turned on.
        QVERIFY(!menus.enabled("NoteTimeStamp"));
        list.EditCell(0, 0);
        QVERIFY(list.HasFocus);
        list.Event_EnableMenuItems();
        QVERIFY(menus.enabled("NoteTimeStamp"));
        QVERIFY(menus.enabled("NoteDateStamp"));
        // Editing a list cell turns on both stamps but not Select All.
        QVERIFY(!menus.enabled("EditSelectAll"));
        list.EndEdit();
        QVERIFY(!hasFocusSeen);
        menus.disableAll();
        list.Event_EnableMenuItems();
        // Once editing has ended, enabling does not turn the stamps back on.
        QVERIFY(!menus.enabled("NoteTimeStamp"));
    }

    void editFieldEnablingAndSelectAll()
    {
        MenuBarStandIn menus;
        SelectAllEditField field;
        int raised = 0;
        field.EnableMenuItems = [&] {
            ++raised;
            // The handler runs after the field's own enabling, since Select All is already on
            // inside it.
            QVERIFY(menus.enabled("EditSelectAll"));
        };
        field.Event_EnableMenuItems();
        QVERIFY(menus.enabled("NoteTimeStamp") && menus.enabled("NoteDateStamp") &&
                menus.enabled("EditSelectAll"));
        QCOMPARE(raised, 1);
        field.SetText("abc");
        // The action returns false, and the selection spans all three characters, 0 to 3.
        QVERIFY(!field._EditSelectAll_Action());
        QCOMPARE(field.SelStart(), 0);
        QCOMPARE(field.SelLength(), 3);
        QCOMPARE(field.textCursor().selectedText(), QStringLiteral("abc"));
        // No menu bar: the enabling does nothing.
        platform::setMenuItemLookup(nullptr);
        field.Event_EnableMenuItems();
    }

    // Shift+F10 opens the field's edit menu, as the Menu key does; Escape
    // closes it and the text stays as it was.
    void shiftF10OpensTheEditMenu()
    {
        QWidget window;
        auto* field = new SelectAllEditField(&window);
        field->SetText("abc");
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // The key is sent to the focused field, and the popup it opens is read back from the
        // application.
        QTest::keyClick(field, Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList texts;
        // Mnemonic ampersands and any shortcut text after a tab are stripped, so labels compare as
        // plain words.
        for (const QAction* action : menu->actions())
            texts << action->text().remove(u'&').section(u'\t', 0, 0);
        QVERIFY2(texts.contains("Select All") && texts.contains("Paste"), qPrintable(texts.join(u',')));
        QTest::keyClick(menu, Qt::Key_Escape);
        // The popup closes asynchronously, so the check is retried until it passes.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(field->Text(), QStringLiteral("abc"));
    }

    void textChangeRaisedForCodeAndTyping()
    {
        SelectAllEditField field;
        int changes = 0;
        field.TextChange = [&] { ++changes; };
        field.SetText("x");
        // Setting the text from code raises TextChange exactly once.
        QCOMPARE(changes, 1);
        QCOMPARE(field.Text(), QStringLiteral("x"));
    }

    // The field gives back exactly the text it was given, whatever characters
    // a note holds (only U+2029, the document's own paragraph mark, comes back
    // as a line feed), also once the user has typed into it.
    void textComesBackAsGiven_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        const auto add = [](const char* name, const QString& given, const QString& expected) {
            QTest::newRow(name) << given << expected;
        };
        const QString nbsp = QStringLiteral("a\u00A0b\u00A0");
        add("no-break spaces", nbsp, nbsp);
        add("line separator", QStringLiteral("a\u2028b"), QStringLiteral("a\u2028b"));
        // U+2029 is the one character that changes, into a line feed.
        add("paragraph separator", QStringLiteral("a\u2029b"), QStringLiteral("a\nb"));
        add("line feeds", QStringLiteral("one\ntwo\n\nthree\n"), QStringLiteral("one\ntwo\n\nthree\n"));
        add("tabs and blanks", QStringLiteral("\t  x  \t"), QStringLiteral("\t  x  \t"));
        const QString astral = QStringLiteral("e\u0301 ") + QString::fromUcs4(U"\U0001F600");
        add("combining mark and astral", astral, astral);
        const QString format = QStringLiteral("\uFEFFa\u200Bb\u200Dc\u00AD");
        add("format characters", format, format);
        add("private use and replacement", QStringLiteral("\uE000\uFFFD"), QStringLiteral("\uE000\uFFFD"));
        add("empty", QString(), QString());
    }
    void textComesBackAsGiven()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        SelectAllEditField field;
        field.SetText(given);
        QCOMPARE(field.Text(), expected);
        QString stored;
        field.TextChange = [&] { stored = field.Text(); };
        // The caret goes to the end of the expected text, so the typed z must come out at the end.
        field.SetSelStart(static_cast<int>(expected.size()));
        QTest::keyClicks(&field, QStringLiteral("z"));
        // The handler sees the whole text after the keystroke, which is the expected text plus z.
        QCOMPARE(stored, expected + QStringLiteral("z"));
    }

    // Pasting with nothing on the clipboard (no program owns it, as after a
    // fresh login) inserts nothing and leaves the text alone; pasted text
    // arrives as typed text does.
    void pastingFromAnEmptyClipboardInsertsNothing()
    {
        SelectAllEditField field;
        field.SetText(QStringLiteral("keep"));
        field.SetSelStart(4);
        int changes = 0;
        field.TextChange = [&] { ++changes; };
        // An empty QMimeData holds no text for paste to take.
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
        field.paste();
        QCOMPARE(field.Text(), QStringLiteral("keep"));
        // Nothing is inserted, so no TextChange is raised.
        QCOMPARE(changes, 0);

        QGuiApplication::clipboard()->setText(QStringLiteral(" this"));
        field.paste();
        QCOMPARE(field.Text(), QStringLiteral("keep this"));
        // Pasted text lands at the caret, position 4, and raises one TextChange, as typing does.
        QCOMPARE(changes, 1);
    }

    void stampTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // A fixed moment formatted with the same system locale keeps the expected strings correct
        // on any machine.
        const QDateTime moment(QDate(2026, 3, 4), QTime(13, 5, 9));
        const QLocale locale = QLocale::system();
        QTest::newRow("short time") << 0 << "Short Time"
                                    << locale.toString(moment.time(), QLocale::ShortFormat);
        // Format words are matched regardless of case, here in lower case and below in capitals.
        QTest::newRow("short time, lower case")
            << 0 << "short time" << locale.toString(moment.time(), QLocale::ShortFormat);
        QTest::newRow("long time") << 0 << "Long Time" << locale.toString(moment.time(), QLocale::LongFormat);
        // A word the time table lacks gives an empty string.
        QTest::newRow("other time") << 0 << "Noon" << QString();
        QTest::newRow("long date") << 1 << "Long Date" << locale.toString(moment.date(), QLocale::LongFormat);
        QTest::newRow("short date") << 1 << "SHORT DATE"
                                    << locale.toString(moment.date(), QLocale::ShortFormat);
        QTest::newRow("other date") << 1 << "Julian" << QString();
        // Time words are not accepted for a date stamp.
        QTest::newRow("time word for a date") << 1 << "Short Time" << QString();
    }

    void stampTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        const QDateTime moment(QDate(2026, 3, 4), QTime(13, 5, 9));
        QCOMPARE(
            outline::StampText(kind ? outline::StampKind::Date : outline::StampKind::Time, format, moment),
            expected);
    }

    void abbreviatedDateIsShorterThanLong()
    {
        const QDateTime moment(QDate(2026, 9, 30), QTime(8, 0));
        const QString abbreviated = outline::StampText(outline::StampKind::Date, "Abbreviated Date", moment);
        QVERIFY(!abbreviated.isEmpty());
        QVERIFY(abbreviated.contains("2026"));
        // Only the length is compared, because the wording depends on the locale.
        QVERIFY(abbreviated.size() <=
                outline::StampText(outline::StampKind::Date, "Long Date", moment).size());
    }

    void stampingIntoAField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("insertion point in the middle") << "abcd" << 2 << 0 << "ab"
                                                       << "cd";
        QTest::newRow("whole text selected") << "abcd" << 0 << 4 << ""
                                             << "";
        QTest::newRow("at the end") << "abcd" << 4 << 0 << "abcd"
                                    << "";
        QTest::newRow("empty text") << "" << 0 << 0 << ""
                                    << "";
        QTest::newRow("selection in the middle") << "abcdef" << 1 << 3 << "a"
                                                 << "ef";
    }

    void stampingIntoAField()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Long Time is used here; cleanup sets Short Time back afterwards.
        XMLPreferences::SetPrefString("TimeFormat", "Long Time");
        SelectAllEditField field;
        field.SetText(text);
        field.SetSelStart(selStart);
        field.SetSelLength(selLength);
        const QDateTime now = QDateTime::currentDateTime();
        // The action returns false whether or not text is selected.
        QVERIFY(!field._NoteTimeStamp_Action());
        const QString result = field.Text();
        QVERIFY(result.startsWith(before));
        QVERIFY(result.endsWith(after));
        // The stamp is whatever lies between the kept parts. For "abcdef" with 1 to 4 selected,
        // "a" and "ef" stay and "bcd" is replaced.
        const QString stamp = result.mid(before.size(), result.size() - before.size() - after.size());
        QVERIFY2(isStampOfNow(stamp, outline::StampKind::Time, "Long Time", now), qPrintable(stamp));
        // The caret ends right after the inserted stamp, with nothing selected.
        QCOMPARE(field.SelStart(), before.size() + stamp.size());
        QCOMPARE(field.SelLength(), 0);
    }

    void twoStampsInARowAndUnknownFormat()
    {
        XMLPreferences::SetPrefString("DateFormat", "Long Date");
        SelectAllEditField field;
        const QDateTime now = QDateTime::currentDateTime();
        field._NoteDateStamp_Action();
        const QString one = field.Text();
        field._NoteDateStamp_Action();
        // The second stamp goes in at the caret left by the first, so the text is the same stamp
        // twice.
        QCOMPARE(field.Text(), one + one);
        QVERIFY(isStampOfNow(one, outline::StampKind::Date, "Long Date", now));
        // A word the table lacks: the selection goes, nothing is inserted.
        XMLPreferences::SetPrefString("DateFormat", "Someday");
        field.SetText("keep this");
        field.SetSelStart(4);
        field.SetSelLength(5);
        field._NoteDateStamp_Action();
        QCOMPARE(field.Text(), QStringLiteral("keep"));
        // " this" (from 4, length 5) is removed, "keep" stays, and the caret stays at 4.
        QCOMPARE(field.SelStart(), 4);
    }

    void stampingIntoTheListsCellEditor()
    {
        XMLPreferences::SetPrefString("TimeFormat", "Short Time");
        DoubleClickLB list;
        list.AddRow("Call ");
        // With no cell being edited there is no editor to stamp into, so the call throws and the
        // cell keeps its text.
        QVERIFY_THROWS_EXCEPTION(platform::NilObjectException, ExtendsModule::StampTime(list));
        QCOMPARE(list.Cell(0, 0), QStringLiteral("Call "));
        int textChanges = 0;
        list.CellTextChange = [&](int, int) { ++textChanges; };
        list.EditCell(0, 0);
        const QDateTime now = QDateTime::currentDateTime();
        ExtendsModule::StampTime(list);
        QCOMPARE(textChanges, 1);
        const QString edited = list.ActiveCell()->Text();
        // The stamp follows the five characters of "Call ".
        QVERIFY(isStampOfNow(edited.mid(5), outline::StampKind::Time, "Short Time", now));
        QCOMPARE(list.ActiveCell()->SelStart(), edited.size());
        // The list's cell holds the edited text as well, not only the editor.
        QCOMPARE(list.Cell(0, 0), edited);
        // The stamp of the missing-preference default: the abbreviated date.
        ExtendsModule::StampDate(list);
        QVERIFY(list.ActiveCell()->Text().size() > edited.size());
    }

    void stampCommandActsOnceOnTheFocusedField()
    {
        MenuBarStandIn menus;
        WindowHost window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new SelectAllEditField(&window);
        layout->addWidget(field);
        // The focused field handles the command, so the window never receives it.
        QVERIFY(platform::dispatchMenuCommand("NoteTimeStamp", field));
        QVERIFY(window.handled.isEmpty());
        QVERIFY(!field->Text().isEmpty());
        // Without a focused field the window handles it.
        QVERIFY(platform::dispatchMenuCommand("NoteDateStamp", &window));
        // Dispatched from the window itself, the command reaches the window's handler exactly
        // once.
        QCOMPARE(window.handled, QStringList {"NoteDateStamp"});
        // No one claims this command, so dispatch reports false.
        QVERIFY(!platform::dispatchMenuCommand("FileSaveNote", field));
        // The enabling chain reaches the focused field last.
        menus.disableAll();
        platform::runMenuEnabling(field);
        // After disableAll, running the chain from the field turns Select All back on.
        QVERIFY(menus.enabled("EditSelectAll"));
        for (const char* name : {"NoteTimeStamp", "NoteDateStamp", "EditSelectAll"})
            QVERIFY(platform::findMenuItem(QString::fromLatin1(name)));
    }

    void contextualMenu()
    {
        LBContextualMenu menu;
        QCOMPARE(menu.Row, 0);
        QCOMPARE(menu.Column, 0);
        menu.AddRow("Add Item");
        menu.AddSeparator();
        menu.AddRow("Set Note Title");
        // Separators are listed as "-".
        QCOMPARE(menu.Entries(), (QStringList {"Add Item", "-", "Set Note Title"}));
        QStringList chosen;
        menu.Action = [&](const QString& item) { chosen << item; };
        menu.Chooser = [](const platform::ContextualMenu& m) -> std::optional<QString> {
            return m.Entries().last();
        };
        // The chooser picks the last entry, so Action receives "Set Note Title".
        menu.Open();
        menu.Chooser = [](const platform::ContextualMenu&) -> std::optional<QString> { return std::nullopt; };
        menu.Open();
        // A chooser that returns nullopt causes no Action call, leaving only the first choice.
        QCOMPARE(chosen, QStringList {"Set Note Title"});
        menu.DeleteAllRows();
        QVERIFY(menu.Entries().isEmpty());
    }

    void tabKeysReachTheFieldsHandlerOnce_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("consume");
        QTest::newRow("plain, consumed") << int(Qt::NoModifier) << true;
        QTest::newRow("meta, consumed") << int(Qt::MetaModifier) << true;
        QTest::newRow("ctrl, consumed") << int(Qt::ControlModifier) << true;
        QTest::newRow("plain, left to the field") << int(Qt::NoModifier) << false;
        QTest::newRow("meta, left to the field") << int(Qt::MetaModifier) << false;
    }
    void tabKeysReachTheFieldsHandlerOnce()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, consume);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new SelectAllEditField(&window);
        auto* other = new SelectAllEditField(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        QVERIFY(field->hasFocus());
        QStringList keys;
        // The handler gets Tab as a one-character string, and its return value says whether the
        // key is consumed.
        field->KeyDown = [&](const QString& key) {
            keys << key;
            return consume;
        };
        QTest::keyClick(field, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
        // Whatever the modifier, the field's handler sees the Tab exactly once.
        QCOMPARE(keys, QStringList {QStringLiteral("\t")});
        if (consume) {
            QVERIFY(field->hasFocus());
            // A consumed Tab moves neither the focus nor the text: no tab character is inserted.
            QCOMPARE(field->Text(), QString());
        }
    }
};

QP_TEST_MAIN(TestOutlineClasses)
#include "tst_outlineclasses.moc"
