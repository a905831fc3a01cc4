/*
 * Exercises DragablePlainBox, a frameless window, through a Box subclass that logs each hook it
 * receives and answers presses with a settable flag. A fake clock, g_now, installed once in
 * initTestCase, decides which presses pair as a double click. useScreens installs fixed screen
 * layouts that cleanup clears after each test. The tests cover staying on a screen, dragging by
 * the header, shading by double click or Command+Space, and resizing from the corner. They also
 * cover passing other presses to the subclass, which does not see the presses and drags of header
 * and corner gestures.
 */
#include "TestEnvironment.h"
#include "notewindow/frame/DragablePlainBox.h"
#include "platform/Mouse.h"
#include "platform/Screens.h"
#include "platform/Ticks.h"

namespace {

using Screen = platform::FixedScreens::Screen;

/// One 1024 x 768 main screen with a 22-pixel menu bar, and optionally a
/// second 800 x 600 screen to its right.
void useScreens(bool two)
{
    // Each Screen pairs the full rectangle with the usable one. On the main screen the usable area
    // starts at y 22, below the menu bar; on the second screen both rectangles match.
    QList<Screen> list {{QRect(0, 0, 1024, 768), QRect(0, 22, 1024, 746)}};
    if (two)
        list.append({QRect(1024, 0, 800, 600), QRect(1024, 0, 800, 600)});
    platform::setScreens(std::make_unique<platform::FixedScreens>(list));
}

// Starts at 100,100, 250 by 300, with a 150 by 200 minimum. log records each hook with its
// arguments or the size at the call, and answer is what MouseDown returns.
class Box : public DragablePlainBox {
public:
    Box()
    {
        setBounds(100, 100, 250, 300);
        setMinimumBounds(150, 200);
    }
    QStringList log;
    bool answer = true;

protected:
    bool MouseDown(int x, int y) override
    {
        log << QStringLiteral("MouseDown %1,%2").arg(x).arg(y);
        return answer;
    }
    void MouseDrag(int x, int y) override { log << QStringLiteral("MouseDrag %1,%2").arg(x).arg(y); }
    void MouseUp(int x, int y) override { log << QStringLiteral("MouseUp %1,%2").arg(x).arg(y); }
    void Collapsing() override { log << QStringLiteral("Collapsing %1").arg(Height()); }
    void Expanding() override { log << QStringLiteral("Expanding %1").arg(Height()); }
    void ResizingCustom() override
    {
        log << QStringLiteral("ResizingCustom %1x%2").arg(Width()).arg(Height());
    }
};

// The tick value the frame reads. Tests set or advance it before presses so the gap between two
// presses is exact.
qint64 g_now = 1000;

// PressScope marks the press as contextual or not for this call only. The result tells whether the
// press was taken.
bool press(Box& box, int x, int y, bool contextual = false)
{
    platform::PressScope scope(contextual);
    return box.Event_MouseDown(x, y);
}

}  // namespace

class TestWindowFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        platform::setTickSource([] { return g_now; });
    }
    // Clears the fixed screens so no layout leaks into the next test.
    void cleanup() { platform::setScreens(nullptr); }

    // ---- staying on screen ----

    void getMyScreen()
    {
        useScreens(false);
        Box box;
        box.setBounds(5000, 5000, 250, 300);
        QCOMPARE(StayOnScreenClass::GetMyScreen(box), 0);  // one screen: no test at all

        useScreens(true);
        // With two screens, containment is strict. 1100..1350 lies inside screen 1 (1024..1824),
        // while touching its left edge or passing 1824 falls back to 0.
        box.setBounds(1100, 10, 250, 300);
        QCOMPARE(StayOnScreenClass::GetMyScreen(box), 1);
        box.setBounds(1024, 10, 250, 300);  // on the left edge: not contained
        QCOMPARE(StayOnScreenClass::GetMyScreen(box), 0);
        box.setBounds(1700, 10, 250, 300);  // reaches past screen 1's right edge
        QCOMPARE(StayOnScreenClass::GetMyScreen(box), 0);
    }

    void winCheck_data()
    {
        QTest::addColumn<bool>("twoScreens");
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QPoint>("after");
        // A window past the bottom or right is pulled back with a 20-pixel margin: 768 - 173 - 20
        // = 575 and 1024 - 250 - 20 = 754. One off the left goes to 20. A top of 30 on the main
        // screen goes to 44 (22 on the second), as does a window taller than the screen. A window
        // whose left edge is on screen keeps its place.
        QTest::newRow("bottom 5 below") << false << QRect(100, 600, 250, 173) << QPoint(100, 575);
        QTest::newRow("left 10 off") << false << QRect(-10, 100, 250, 300) << QPoint(20, 100);
        QTest::newRow("right edge past, left on screen")
            << false << QRect(824, 100, 250, 300) << QPoint(824, 100);
        QTest::newRow("wholly right") << false << QRect(1100, 100, 250, 300) << QPoint(754, 100);
        QTest::newRow("under the menu bar") << false << QRect(100, 30, 250, 300) << QPoint(100, 44);
        QTest::newRow("top of another screen") << true << QRect(1100, 10, 250, 300) << QPoint(1100, 22);
        // 1700..1950 lies inside neither screen, so it is measured against screen 0 and lands at
        // 754.
        QTest::newRow("past screen 1 measured on screen 0")
            << true << QRect(1700, 100, 250, 300) << QPoint(754, 100);
        QTest::newRow("taller than the screen") << false << QRect(100, 100, 250, 1000) << QPoint(100, 44);
        QTest::newRow("in place") << false << QRect(100, 100, 250, 300) << QPoint(100, 100);
    }
    void winCheck()
    {
        QFETCH(bool, twoScreens);
        QFETCH(QRect, before);
        QFETCH(QPoint, after);
        useScreens(twoScreens);
        Box box;
        box.setBounds(before.x(), before.y(), before.width(), before.height());
        box.WinCheck();
        QCOMPARE(QPoint(box.Left(), box.Top()), after);
        QCOMPARE(QSize(box.Width(), box.Height()), before.size());  // never resized
    }

    void modifiedMarkOnTheFramelessWindow()
    {
        Box box;
        QVERIFY(!box.Modified());
        box.setModified(true);
        QVERIFY(box.Modified());
        box.setModified(false);
        QVERIFY(!box.Modified());
    }

    // ---- header drag, shade and corner resize ----

    void headerDragMovesTheWindow()
    {
        Box box;
        g_now = 1000;
        // 20,5 is in the header, so the 10,7 drag moves the window from 100,100 to 110,107 without
        // reaching the subclass.
        QVERIFY(press(box, 20, 5));
        box.Event_MouseDrag(30, 12);
        QCOMPARE(QPoint(box.Left(), box.Top()), QPoint(110, 107));
        QVERIFY(box.log.isEmpty());
    }

    void headerDragFollowsTheGlobalPointer()
    {
        // Motion events queued before the window moved still carry positions
        // relative to its old place; the drag must follow the pointer itself.
        Box box;
        box.show();
        g_now = 5000;
        QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
        for (const QPoint step : {QPoint(30, 12), QPoint(45, 20), QPoint(50, 22)}) {
            const QPointF global(100 + step.x(), 100 + step.y());
            // Each local position is off by (-40, +3). The expected place comes from the global
            // one: 100 + step minus the press point 20,5.
            const QPointF staleLocal(step.x() - 40, step.y() + 3);
            QMouseEvent move(QEvent::MouseMove, staleLocal, global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&box, &move);
            // The press point (20, 5) stays under the pointer.
            QCOMPARE(QPoint(box.Left(), box.Top()), QPoint(100 + step.x() - 20, 100 + step.y() - 5));
        }
        QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    }

    void pressZones_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("corner");
        // The header band runs to y 15, but 10,5 near its left end goes to the subclass. The
        // corner is the 10 by 10 square from 240,290, so x 239 falls outside it.
        QTest::newRow("close box area") << QPoint(10, 5) << false << false;
        QTest::newRow("header corner 15,15") << QPoint(15, 15) << true << false;
        QTest::newRow("below the header 15,16") << QPoint(15, 16) << false << false;
        QTest::newRow("resize corner") << QPoint(245, 295) << false << true;
        QTest::newRow("corner edge 240,290") << QPoint(240, 290) << false << true;
        QTest::newRow("just outside the corner") << QPoint(239, 295) << false << false;
    }
    void pressZones()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, header);
        QFETCH(bool, corner);
        Box box;
        // Advancing the clock by 1000 with DoubleClickTime 0 keeps this press from pairing with an
        // earlier one.
        g_now += 1000;
        box.DoubleClickTime = 0;
        const bool taken = press(box, point.x(), point.y());
        QCOMPARE(box.MouseInTopHeader, header);
        QCOMPARE(box.ResizeDrag, corner);
        // Header and corner presses are taken with nothing logged. Any other press reaches
        // MouseDown with the same coordinates.
        if (header || corner) {
            QVERIFY(taken);
            QVERIFY(box.log.isEmpty());
        } else {
            QCOMPARE(box.log, QStringList {QStringLiteral("MouseDown %1,%2").arg(point.x()).arg(point.y())});
        }
    }

    void subclassAnswersAPressOutsideTheZones()
    {
        Box box;
        // Outside the zones a press is taken only if MouseDown returns true, and then the drags go
        // to MouseDrag.
        box.answer = false;
        QVERIFY(!press(box, 100, 100));
        box.answer = true;
        QVERIFY(press(box, 100, 100));
        box.Event_MouseDrag(105, 110);
        QCOMPARE(box.log.last(), QStringLiteral("MouseDrag 105,110"));
    }

    void doubleClickShades()
    {
        Box box;
        g_now = 5000;
        QVERIFY(press(box, 50, 5));
        // Presses 30 ticks apart pair up. The window shades to 15 with 300 kept in OldHeight, the
        // second press reports false, and DoubleClickTime resets to 0. Collapsing is logged while
        // the height is still 300.
        g_now += 30;
        QVERIFY(!press(box, 50, 5));  // the second press shades and drags nothing
        QCOMPARE(box.Height(), 15);
        QCOMPARE(box.OldHeight, 300);
        QCOMPARE(box.log, QStringList {"Collapsing 300"});
        QCOMPARE(box.DoubleClickTime, 0);
        // Restore with another quick pair.
        g_now += 100;
        // Expanding is logged with 300, so it runs after the height is restored.
        press(box, 50, 5);
        g_now += 10;
        press(box, 50, 5);
        QCOMPARE(box.Height(), 300);
        QCOMPARE(box.log.last(), QStringLiteral("Expanding 300"));
    }

    void tooSlowForADoubleClick()
    {
        Box box;
        g_now = 9000;
        QVERIFY(press(box, 50, 5));
        // 31 ticks is one past the limit, so nothing shades and DoubleClickTime keeps this press's
        // time to start a new pair.
        g_now += 31;
        QVERIFY(press(box, 50, 5));
        QCOMPARE(box.Height(), 300);
        QCOMPARE(box.DoubleClickTime, qint32(g_now));
    }

    void threeQuickPressesShadeOnce()
    {
        Box box;
        g_now = 20000;
        // The third press, 5 ticks after the shading one, opens a new pair and does not unshade.
        press(box, 50, 5);
        g_now += 5;
        press(box, 50, 5);
        g_now += 5;
        QVERIFY(press(box, 50, 5));  // starts a new pair
        QCOMPARE(box.Height(), 15);
    }

    void commandSpaceToggles()
    {
        Box box;
        // Space with ControlModifier on a shaded window restores OldHeight, or 250 when OldHeight
        // is 0. Space without the modifier, or another key with it, is not handled.
        box.setHeight(15);
        {
            platform::KeyboardScope keys(Qt::ControlModifier);
            QVERIFY(box.Event_KeyDown(QStringLiteral(" ")));
        }
        QCOMPARE(box.Height(), 250);  // OldHeight 0 means 250
        box.OldHeight = 320;
        box.setHeight(15);
        {
            platform::KeyboardScope keys(Qt::ControlModifier);
            QVERIFY(box.Event_KeyDown(QStringLiteral(" ")));
        }
        QCOMPARE(box.Height(), 320);
        QVERIFY(!box.Event_KeyDown(QStringLiteral(" ")));  // no Command
        platform::KeyboardScope keys(Qt::ControlModifier);
        QVERIFY(!box.Event_KeyDown(QStringLiteral("a")));
    }

    void cornerResize_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QSize>("size");
        // 145,95 would give 150 by 100, so the height is held at 200. Likewise 140 would give
        // width 145, held at 150.
        QTest::newRow("held at the minimum") << QPoint(145, 95) << QSize(150, 200);
        QTest::newRow("larger") << QPoint(345, 395) << QSize(350, 400);
        QTest::newRow("width only at its minimum") << QPoint(140, 395) << QSize(150, 400);
    }
    void cornerResize()
    {
        QFETCH(QPoint, to);
        QFETCH(QSize, size);
        Box box;
        // The corner press starts a resize that follows the pointer's travel from 245,295. The
        // top-left stays at 100,100, and ResizingCustom is logged once with the final size.
        QVERIFY(press(box, 245, 295));
        box.Event_MouseDrag(to.x(), to.y());
        QCOMPARE(QSize(box.Width(), box.Height()), size);
        QCOMPARE(QPoint(box.Left(), box.Top()), QPoint(100, 100));
        QCOMPARE(box.log,
                 QStringList {QStringLiteral("ResizingCustom %1x%2").arg(size.width()).arg(size.height())});
    }

    void contextualPressGoesToTheSubclass()
    {
        Box box;
        g_now = 40000;
        // A contextual press skips the frame's own handling. In the header it reaches MouseDown
        // without starting double-click timing, and in the corner it starts no resize.
        QVERIFY(press(box, 50, 5, true));
        QCOMPARE(box.log, QStringList {"MouseDown 50,5"});
        QCOMPARE(box.DoubleClickTime, 0);
        QVERIFY(press(box, 245, 295, true));
        QCOMPARE(box.log.last(), QStringLiteral("MouseDown 245,295"));
        QVERIFY(!box.ResizeDrag);
    }

    void shadedWindowIsNeverResizedFromItsCorner()
    {
        Box box;
        box.setHeight(15);
        g_now += 1000;
        // At height 15, 245,10 falls in both the header band and the corner square; the header
        // wins.
        QVERIFY(press(box, 245, 10));
        QVERIFY(box.MouseInTopHeader);
        QVERIFY(!box.ResizeDrag);
    }

    void headerDragOffEveryScreenComesBack()
    {
        useScreens(false);
        Box box;
        g_now += 1000;
        press(box, 20, 5);
        // The drag moves the window 2980 to the right with no screen check. On MouseUp, a window
        // on no screen comes back to 1024 - 250 - 20, and only MouseUp reaches the subclass.
        box.Event_MouseDrag(3000, 5);
        QCOMPARE(box.Left(), 3080);
        box.Event_MouseUp(3000, 5);
        QCOMPARE(box.Left(), 1024 - 250 - 20);
        QCOMPARE(box.log, QStringList {"MouseUp 3000,5"});
        // Partly visible stays where it was dragged.
        g_now += 1000;
        press(box, 20, 5);
        // A 200-pixel drag leaves the window at 300..550, still on screen, so MouseUp keeps it
        // there.
        box.Event_MouseDrag(220, 5);
        const int left = box.Left();
        box.Event_MouseUp(220, 5);
        QCOMPARE(box.Left(), left);
    }
};

QP_TEST_MAIN(TestWindowFrames)
#include "tst_windowframes.moc"
