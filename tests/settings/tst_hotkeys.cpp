/*
 * Tests the hot-keys window and the rows it shows from settings::HotKeyRows(). The tests check the
 * rows' count, order and markers, and that each shortcut row names keys that the list, cell and
 * note key bindings really map to the expected actions. They also check that the window opens only
 * once, keeps a fixed width, fits and colours its text, and closes by Ctrl+W, Escape or the
 * close-window menu command. strokesOf turns a row's keys text into KeyStrokes so each row can be
 * fed straight to editing::ListKeyBinding and the other bindings. init gives every test a fresh
 * preference store, and cleanup closes any open window, flushes deferred deletes and clears the
 * menu item lookup so no state carries into the next test.
 */
#include "MenuBarFixture.h"
#include "TestEnvironment.h"

#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/editing/EditingHandlers.h"
#include "notewindow/editing/KeyBindings.h"
#include "notewindow/frame/QuillpadW.h"
#include "platform/Graphics.h"
#include "platform/Keys.h"
#include "platform/ListBoxView.h"
#include "platform/MenuItem.h"
#include "settings/HotKeysW.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>

using editing::KeyStroke;
using platform::KeyCode::Down;
using platform::KeyCode::Left;
using platform::KeyCode::Return;
using platform::KeyCode::Right;
using platform::KeyCode::Space;
using platform::KeyCode::Tab;
using platform::KeyCode::Up;

namespace {

/// The keys of a row ("Ctrl + Alt + Left/Right Arrow Keys") as key strokes.
QList<KeyStroke> strokesOf(const QString& keys)
{
    // The modifiers gather over every part and are given to every stroke. For example, "Ctrl + Alt
    // + Left/Right Arrow Keys" sets command and option, then yields two strokes, Left and Right,
    // each carrying both modifiers.
    platform::Modifiers mods;
    QList<int> codes;
    // The separator is " + " with its spaces. A part that does not match a known name, including
    // one joined by a bare "+", reaches qFatal and ends the test run.
    for (const QString& part : keys.split(QStringLiteral(" + "))) {
        // "Ctrl" maps to the command modifier and "Alt" to the option modifier, so the table's
        // names are checked against the platform's Modifiers fields.
        if (part == QLatin1String("Ctrl"))
            mods.command = true;
        else if (part == QLatin1String("Alt"))
            mods.option = true;
        else if (part == QLatin1String("Shift"))
            mods.shift = true;
        else if (part == QLatin1String("Return"))
            codes << Return;
        else if (part == QLatin1String("Space"))
            codes << Space;
        else if (part == QLatin1String("Tab"))
            codes << Tab;
        else if (part == QLatin1String("Left/Right Arrow Keys"))
            codes << Left << Right;
        else if (part == QLatin1String("Up/Down Arrow Keys"))
            codes << Up << Down;
        else
            qFatal("unknown key name");
    }
    // Strokes are built only after every part has been read, so a modifier named after a key still
    // applies to that key.
    QList<KeyStroke> strokes;
    for (int code : codes)
        strokes << KeyStroke(code, mods);
    return strokes;
}

// Returns the action text of a table row. The row index is converted for vector::at, which throws
// on an index past the 16 rows.
QString rowAction(int row)
{
    return settings::HotKeyRows().at(std::size_t(row)).action;
}

}  // namespace

class TestHotKeys : public QObject {
    Q_OBJECT

private slots:
    // A new empty store is bound to the preferences file, so values written by an earlier test are
    // not seen by this one.
    void init()
    {
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    }

    // The window's close only schedules its deletion. Flushing DeferredDelete events destroys it
    // before the next test, and resetting the lookup drops closeWindowCommand's lambda, which
    // captures a local MenuItem.
    void cleanup()
    {
        if (HotKeysW* w = HotKeysW::OpenWindow())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setMenuItemLookup(nullptr);
    }

    // Rows marked "BoldReversed" are section headings: their keys text holds the heading title and
    // their action is empty. The other rows are marked "1" and "2", alternating from "1" after
    // each heading.
    void theSixteenRows()
    {
        const std::vector<settings::HotKeyRow>& rows = settings::HotKeyRows();
        QCOMPARE(rows.size(), std::size_t(16));
        QStringList headings;
        QStringList markers;
        for (const settings::HotKeyRow& row : rows) {
            markers << row.marker;
            if (row.marker == QLatin1String("BoldReversed")) {
                headings << row.keys;
                QVERIFY(row.action.isEmpty());
            }
        }
        QCOMPARE(headings,
                 (QStringList {"Creating New Items", "Manipulating Items", "Editing Notes",
                               "Manipulating Windows"}));
        // The joined markers pin the exact order. Headings sit at rows 0, 6, 12 and 14, followed
        // by sections of five, five, one and one shortcut rows.
        QCOMPARE(markers.join(u','),
                 QStringLiteral("BoldReversed,1,2,1,2,1,BoldReversed,1,2,1,2,1,BoldReversed,1,"
                                "BoldReversed,1"));
        // The keys are named as they are pressed here.
        for (const settings::HotKeyRow& row : rows) {
            QVERIFY(!row.keys.contains(QStringLiteral("Apple")));
            QVERIFY(!row.keys.contains(QStringLiteral("Option")));
        }
    }

    // Each case pairs a table row with the ListKeyAction expected for each of its strokes and the
    // CellKeyAction expected while a name is typed. Headings (rows 0, 6, 12, 14) are left out, and
    // rows 13 and 15 are covered by theNoteAndWindowShortcutsWork.
    void everyShortcutRowIsARealBinding_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("listActions");  // the list's action per stroke, -1: not a list key
        QTest::addColumn<QList<int>>("cellActions");  // the same while a name is being typed
        using L = editing::ListKeyAction;
        using C = editing::CellKeyAction;
        QTest::newRow("Shift + Return")
            << 1 << QList<int> {int(L::NewItemAfter)} << QList<int> {int(C::NewItemAfter)};
        QTest::newRow("Alt + Return")
            << 2 << QList<int> {int(L::NewLastSubItem)} << QList<int> {int(C::NewLastSubItem)};
        QTest::newRow("Alt + Shift + Return")
            << 3 << QList<int> {int(L::NewUnindentedItem)} << QList<int> {int(C::NewUnindentedItem)};
        QTest::newRow("Ctrl + Alt + Return")
            << 4 << QList<int> {int(L::NewFirstSubItem)} << QList<int> {int(C::NewFirstSubItem)};
        QTest::newRow("Ctrl + Alt + Shift + Return")
            << 5 << QList<int> {int(L::NewTopItem)} << QList<int> {int(C::NewTopItem)};
        // An empty cell list means only the list binding is compared for this row.
        QTest::newRow("Alt + Left/Right")
            << 7 << QList<int> {int(L::Unindent), int(L::Indent)} << QList<int> {};
        QTest::newRow("Alt + Up/Down") << 8 << QList<int> {int(L::MoveUp), int(L::MoveDown)}
                                       << QList<int> {int(C::MoveUp), int(C::MoveDown)};
        QTest::newRow("Ctrl + Left/Right")
            << 9 << QList<int> {int(L::Collapse), int(L::Expand)} << QList<int> {};
        QTest::newRow("Space") << 10 << QList<int> {int(L::ToggleCheck)} << QList<int> {};
        QTest::newRow("Return") << 11 << QList<int> {int(L::OpenName)} << QList<int> {};
    }

    // The stroke count must equal the number of expected list actions, so a row naming an arrow
    // pair must give exactly two bindings, in the order Left then Right or Up then Down.
    void everyShortcutRowIsARealBinding()
    {
        QFETCH(int, row);
        QFETCH(QList<int>, listActions);
        QFETCH(QList<int>, cellActions);
        const QList<KeyStroke> strokes = strokesOf(settings::HotKeyRows().at(std::size_t(row)).keys);
        QCOMPARE(strokes.size(), listActions.size());
        for (int i = 0; i < strokes.size(); ++i) {
            QCOMPARE(int(editing::ListKeyBinding(strokes[i])), listActions[i]);
            // Rows whose cell list is empty skip the cell comparison, which avoids indexing an
            // empty list.
            if (!cellActions.isEmpty())
                QCOMPARE(int(editing::CellKeyBinding(strokes[i])), cellActions[i]);
        }
        // Every shortcut row must also carry a description in its action column.
        QVERIFY(!rowAction(row).isEmpty());
    }

    void theNoteAndWindowShortcutsWork()
    {
        // "Ctrl + Tab" inserts a tab in a note's text.
        const QList<KeyStroke> tab = strokesOf(settings::HotKeyRows().at(13).keys);
        // Only the first stroke is checked, since "Ctrl + Tab" yields a single stroke.
        QCOMPARE(editing::NoteFieldKeyBinding(tab.first()), editing::NoteKeyAction::InsertTab);

        // "Ctrl + Space" shades a colour note, pressed in its list.
        NoteWindowClass::setHandlersFactory([] { return std::make_unique<editing::EditingHandlers>(); });
        QuillpadW note;
        // The window lives on the stack, so deletion on close is turned off to keep a close from
        // deleting it.
        note.setAttribute(Qt::WA_DeleteOnClose, false);
        // The window gets a list of its own, whose Constructor runs before the window is shown.
        note.ThisList = std::make_shared<ToDoListClass>();
        note.ThisList->Constructor();
        note.show();
        note.activateWindow();
        // Waiting for activation lets the key click below reach the focused list view.
        QVERIFY(QTest::qWaitForWindowActive(&note));
        note.ToDoLBView()->setFocus();
        // Row 15's keys must include Ctrl, so the Ctrl+Space click below matches what the table
        // tells the user.
        QVERIFY(strokesOf(settings::HotKeyRows().at(15).keys).first().mods.command);
        QTest::keyClick(note.ToDoLBView(), Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(note.IsShaded());
        NoteWindowClass::setHandlersFactory(nullptr);
    }

    void oneWindowFixedInWidth()
    {
        // _implicitInstance opens the window when none is open and returns the open one otherwise,
        // which the second call checks.
        HotKeysW* w = HotKeysW::_implicitInstance();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Title(), QStringLiteral("Useful Hotkeys in Quillpads"));
        QCOMPARE(HotKeysW::_implicitInstance(), w);
        // Equal minimum and maximum widths mean the user can change only the window's height.
        QCOMPARE(w->minimumWidth(), w->maximumWidth());
        QVERIFY(w->Width() >= 540);
        QVERIFY(w->MinHeight() >= 64);
        QVERIFY(w->MinHeight() < w->Height());
        QTableWidget* list = w->ListBox1();
        QCOMPARE(list->rowCount(), 16);
        // Column 0 holds each row's marker, read by everyTextFits, and it stays hidden.
        QVERIFY(list->isColumnHidden(0));
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Taller and shorter: the list follows the window's height.
        const int listHeight = list->height();
        // Growing the window by 40 pixels must grow the list by exactly 40 pixels.
        w->setHeight(w->Height() + 40);
        QCOMPARE(list->height(), listHeight + 40);
        w->close();
        // The close is deferred, so DeferredDelete events are flushed before checking that no
        // window remains open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!HotKeysW::OpenWindow());
    }

    // Column 1 holds the keys and column 2 the action. Heading rows are measured in a bold font at
    // 1.2 times the list's size. The keys text plus KeysOffset must fit in column 1, and the
    // action text plus 4 pixels must fit in the viewport width left beside it.
    void everyTextFits()
    {
        HotKeysW* w = HotKeysW::_implicitInstance();
        QTableWidget* list = w->ListBox1();
        QFont heading = list->font();
        heading.setBold(true);
        heading.setPointSizeF(heading.pointSizeF() * 1.2);
        for (int row = 0; row < list->rowCount(); ++row) {
            const bool isHeading = list->item(row, 0)->text() == QLatin1String("BoldReversed");
            const QFontMetrics keys(isHeading ? heading : list->font());
            QVERIFY2(keys.horizontalAdvance(list->item(row, 1)->text()) + w->KeysOffset() <
                         list->columnWidth(1),
                     qPrintable(list->item(row, 1)->text()));
            QVERIFY2(QFontMetrics(list->font()).horizontalAdvance(list->item(row, 2)->text()) + 4 <
                         list->viewport()->width() - list->columnWidth(1),
                     qPrintable(list->item(row, 2)->text()));
            // Each row must be at least as tall as a line of the font its keys are measured in.
            QVERIFY(list->rowHeight(row) >= keys.height());
        }
    }

    void rowColours()
    {
        HotKeysW* w = HotKeysW::_implicitInstance();
        QTableWidget* list = w->ListBox1();
        // Samples one pixel 3 pixels inside the cell's right edge and 2 pixels below its top. The
        // viewport is grabbed anew on every call, so the selection change below shows up.
        auto pixel = [list](int row, int column) {
            const QRect cell = list->visualRect(list->model()->index(row, column));
            return list->viewport()->grab().toImage().pixelColor(cell.right() - 3, cell.top() + 2);
        };
        QCOMPARE(pixel(0, 2), QColor(0, 0, 0));        // a heading is a black band
        QCOMPARE(pixel(1, 2), QColor(255, 255, 255));  // "1" rows are white
        QCOMPARE(pixel(2, 2), QColor(235, 235, 235));  // "2" rows light grey
        // Once selected, both visible columns of a heading row must take the platform highlight
        // instead of the black band.
        list->selectRow(0);
        QCOMPARE(pixel(0, 2), platform::HighlightColor());
        QCOMPARE(pixel(0, 1), platform::HighlightColor());
    }

    void ctrlWClosesTheList()
    {
        // The scoped menu bar supplies the File menu's Close Window item for Ctrl+W. The QPointer
        // becomes null once the window has been deleted.
        const qptest::ScopedMenuBar bar {qptest::FileMenuWithCloseWindow()};
        QPointer<HotKeysW> w = HotKeysW::_implicitInstance();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->ListBox1()->setFocus();
        QTest::keyClick(w->ListBox1(), Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }

    // Escape closes the list as its close box does, from its table too; with a
    // modifier held it is left alone.
    void escapeClosesTheList()
    {
        QPointer<HotKeysW> w = HotKeysW::_implicitInstance();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->ListBox1()->setFocus();
        // A current cell is set so the table holds focus with a cell current, as it would after
        // the user moves in it.
        w->ListBox1()->setCurrentCell(3, 1);
        // Escape with Shift held must leave the window open and visible.
        QTest::keyClick(w->ListBox1(), Qt::Key_Escape, Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w && w->isVisible());
        QTest::keyClick(w->ListBox1(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }

    void closeWindowCommand()
    {
        // The lookup returns this local item only for its own name, so menu enabling and dispatch
        // see a Close Window item without a real menu bar.
        platform::MenuItem closeWindow(QStringLiteral("FileCloseWindow"), QStringLiteral("Close Window"));
        platform::setMenuItemLookup([&closeWindow](const QString& name) {
            return name == closeWindow.Name ? &closeWindow : nullptr;
        });
        QPointer<HotKeysW> w = HotKeysW::_implicitInstance();
        // Menu enabling is run from the list, so the hot-keys window must enable Close Window
        // while it is frontmost.
        platform::runMenuEnabling(w->ListBox1());
        QVERIFY(closeWindow.Enabled);
        // Dispatch must report the command as handled, and the window must then be deleted once
        // deferred deletes are flushed.
        QVERIFY(platform::dispatchMenuCommand(QStringLiteral("FileCloseWindow"), w->ListBox1()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }
};

QP_TEST_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
