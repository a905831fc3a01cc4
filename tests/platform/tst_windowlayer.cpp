/*
 * Exercises the window layer the program builds over Qt widgets: key and modifier translation,
 * contextual-press detection, replaceable tick and screen sources, colour tints, the Graphics
 * drawing calls, window titles and frames, control placement with edge locks, and delivery of
 * mouse, key, close and resize events. RecordingWindow overrides each event hook to append one
 * line to its log, so most tests drive a real widget through QTest and then compare the log or the
 * rendered pixels. Global hooks (tick source, screens, menu popup, restore request, keyboard and
 * press scopes) are swapped in and put back within the same test so later tests see the defaults.
 */
#include "TestEnvironment.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Keys.h"
#include "platform/MenuViews.h"
#include "platform/Mouse.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"
#include "platform/Ticks.h"
#include "platform/Window.h"
#include "platform/WindowList.h"
#include "platform/WindowManager.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

using namespace platform;

namespace {

/// A window that records the events it is given.
class RecordingWindow : public Window {
public:
    // The default frame is PlainBox, which frameKinds shows to be frameless.
    explicit RecordingWindow(FrameKind frame = FrameKind::PlainBox) : Window(frame) { }
    // Every overridden hook adds exactly one entry, so tests compare whole lists to catch extra or
    // missing events.
    QStringList log;
    // Returned from Event_MouseDown; when false, the press is declined and no drag or release is
    // reported for it.
    bool takePress = true;
    // Returned from Event_CancelClose; true vetoes the close.
    bool keepOpen = false;
    bool Event_MouseDown(int x, int y) override
    {
        // The " cm" suffix records whether IsCMMClick() reports the press as contextual while the
        // hook runs.
        log << QStringLiteral("down %1,%2%3")
                   .arg(x)
                   .arg(y)
                   .arg(IsCMMClick() ? QStringLiteral(" cm") : QString());
        return takePress;
    }
    void Event_MouseDrag(int x, int y) override { log << QStringLiteral("drag %1,%2").arg(x).arg(y); }
    void Event_MouseUp(int x, int y) override { log << QStringLiteral("up %1,%2").arg(x).arg(y); }
    bool Event_KeyDown(const QString& key) override
    {
        // Logs the UTF-16 code of the key's first character and " cmd" when the command modifier
        // is current during the event.
        log << QStringLiteral("key %1%2")
                   .arg(int(key.at(0).unicode()))
                   .arg(keyboard().command ? QStringLiteral(" cmd") : QString());
        return true;
    }
    bool Event_CancelClose(bool quitting) override
    {
        log << QStringLiteral("cancelclose %1").arg(quitting);
        return keepOpen;
    }
    void Event_Close() override { log << QStringLiteral("close"); }
    void Event_Resizing() override { log << QStringLiteral("resizing"); }
};

QImage render(QWidget& w)
{
    // grab() paints the widget offscreen; converting to RGB32 drops alpha so pixel colours compare
    // exactly with opaque QColors.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestWindowLayer : public QObject {
    Q_OBJECT
private slots:
    void keyStrings_data()
    {
        // Each row gives a Qt key, the text Qt reports with it, the modifiers, and the single
        // character code keyString must produce.
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("expected");
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << 0 << 8;
        QTest::newRow("tab") << int(Qt::Key_Tab) << "\t" << 0 << 9;
        // Backtab, which Qt reports for Shift+Tab with no text, still maps to tab, 9.
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << "" << int(Qt::ShiftModifier) << 9;
        QTest::newRow("return") << int(Qt::Key_Return) << "\r" << 0 << 13;
        // Keypad Enter maps to 3, distinct from Return's 13.
        QTest::newRow("enter") << int(Qt::Key_Enter) << "\r" << int(Qt::KeypadModifier) << 3;
        // The arrow keys map to 28, 29, 30 and 31 for left, right, up and down.
        QTest::newRow("left") << int(Qt::Key_Left) << "" << 0 << 28;
        QTest::newRow("right") << int(Qt::Key_Right) << "" << 0 << 29;
        QTest::newRow("up") << int(Qt::Key_Up) << "" << 0 << 30;
        QTest::newRow("down") << int(Qt::Key_Down) << "" << 0 << 31;
        QTest::newRow("space") << int(Qt::Key_Space) << " " << 0 << 32;
        // Control+Space carries no text in Qt but must still give a space.
        QTest::newRow("ctrl space") << int(Qt::Key_Space) << "" << int(Qt::ControlModifier) << 32;
        QTest::newRow("delete") << int(Qt::Key_Delete) << "\x7f" << 0 << 127;
        // With Control held Qt's text is a control code, so keyString takes the letter from the
        // key instead: lowercase, or uppercase when Shift is also held.
        QTest::newRow("ctrl a gives the letter")
            << int(Qt::Key_A) << "\x01" << int(Qt::ControlModifier) << int('a');
        QTest::newRow("ctrl shift n")
            << int(Qt::Key_N) << "\x0e" << int(Qt::ControlModifier | Qt::ShiftModifier) << int('N');
        QTest::newRow("plain x") << int(Qt::Key_X) << "x" << 0 << int('x');
        QTest::newRow("digit") << int(Qt::Key_7) << "7" << 0 << int('7');
    }
    void keyStrings()
    {
        QFETCH(int, qtKey);
        QFETCH(QString, text);
        QFETCH(int, mods);
        QFETCH(int, expected);
        const QString key = keyString(qtKey, text, Qt::KeyboardModifiers(mods));
        QCOMPARE(key.size(), 1);
        QCOMPARE(int(key.at(0).unicode()), expected);
    }

    void loneModifierGivesNoKey()
    {
        // A press of a modifier key alone yields an empty string, so no key event is raised.
        QVERIFY(keyString(Qt::Key_Control, QString(), Qt::ControlModifier).isEmpty());
    }

    void modifierNames()
    {
        // Qt's Control, Alt and Meta become command, option and control; Shift stays clear when
        // not given.
        const Modifiers m = Modifiers::fromQt(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        QVERIFY(m.command && m.option && m.control && !m.shift);
        // Outside any event or scope the current keyboard state is empty; KeyboardScope sets it
        // only for its own lifetime.
        QCOMPARE(keyboard(), Modifiers {});
        {
            KeyboardScope scope(Qt::AltModifier);
            QVERIFY(keyboard().option);
            QVERIFY(!keyboard().command);
        }
        QCOMPARE(keyboard(), Modifiers {});
    }

    void contextualPress()
    {
        // A right-button press, or a left press with Meta (the control modifier here), is
        // contextual; Control+left is not, since Control means command.
        QVERIFY(isContextualPress(Qt::RightButton, Qt::NoModifier));
        QVERIFY(isContextualPress(Qt::LeftButton, Qt::MetaModifier));
        QVERIFY(!isContextualPress(Qt::LeftButton, Qt::ControlModifier));
        QVERIFY(!IsCMMClick());
        {
            // PressScope makes IsCMMClick() true only until the scope ends.
            PressScope scope(true);
            QVERIFY(IsCMMClick());
        }
        QVERIFY(!IsCMMClick());
    }

    void ticksAreInjectable()
    {
        // setTickSource hands back the previous source so it can be restored before the real clock
        // is checked.
        TickSource old = setTickSource([] { return qint64(1234); });
        QCOMPARE(Ticks(), qint64(1234));
        setTickSource(std::move(old));
        const qint64 a = Ticks();
        QVERIFY(a > 0);
        QTest::qWait(50);
        const qint64 b = Ticks();
        // At three ticks per 50 ms, two is the minimum accepted, leaving slack for timer
        // coarseness.
        QVERIFY(b >= a + 2);  // 50 ms is three ticks
    }

    void screensAndMenuBar()
    {
        // Each FixedScreens entry gives a screen's full bounds and then its available area; the
        // first screen's available area starts 22 pixels down, the height MenuBarHeight must
        // report.
        auto old = setScreens(std::make_unique<FixedScreens>(
            QList<FixedScreens::Screen> {{QRect(0, 0, 1024, 768), QRect(0, 22, 1024, 746)},
                                         {QRect(1024, 0, 800, 600), QRect(1024, 0, 800, 600)}}));
        QCOMPARE(screens().count(), 2);
        QCOMPARE(screens().bounds(1), QRect(1024, 0, 800, 600));
        QCOMPARE(MenuBarHeight(), 22);
        // Passing nullptr returns to the real screens, of which there is always at least one.
        setScreens(nullptr);
        QVERIFY(screens().count() >= 1);
    }

    void tints_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<int>("n");
        QTest::addColumn<QColor>("expected");
        // Tint adds n to each channel and clamps to 0..255: 140 + 150 caps at 255, 120 - 120 is 0,
        // and for the first default 228 + 40 = 268 caps at 255 while 94 - 100 floors at 0.
        QTest::newRow("+40") << QColor(120, 130, 140) << 40 << QColor(160, 170, 180);
        QTest::newRow("+150 above 255") << QColor(120, 130, 140) << 150 << QColor(255, 255, 255);
        QTest::newRow("-120") << QColor(120, 130, 140) << -120 << QColor(0, 10, 20);
        QTest::newRow("first default +40") << QColor(255, 228, 94) << 40 << QColor(255, 255, 134);
        QTest::newRow("first default -100") << QColor(255, 228, 94) << -100 << QColor(155, 128, 0);
    }
    void tints()
    {
        QFETCH(QColor, base);
        QFETCH(int, n);
        QFETCH(QColor, expected);
        QCOMPARE(Tint(base, n), expected);
    }

    void drawingCalls()
    {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // Graphics draws through the given painter onto a target 20 by 20 pixels in size.
            Graphics g(painter, 20, 20);
            g.ForeColor = Qt::black;
            // DrawRect outlines width by height pixels starting at x, y, so 3 with 9 covers pixels
            // 3 to 11 and 12 stays white.
            g.DrawRect(3, 3, 9, 9);  // pixels 3..11
            g.ForeColor = Qt::red;
            g.DrawLine(0, 14, 19, 14);  // both ends
            g.ForeColor = Qt::blue;
            // FillRect covers 4 to 10, just inside the outline, so pixel 11 keeps the black
            // border.
            g.FillRect(4, 4, 7, 7);  // pixels 4..10
        }
        QCOMPARE(QColor(image.pixel(3, 3)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(11, 11)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(12, 12)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(0, 14)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(19, 14)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(4, 4)), QColor(Qt::blue));
        QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::blue));
        QCOMPARE(QColor(image.pixel(11, 10)), QColor(Qt::black));
    }

    void titleEscapesTheUsersPlaceholder()
    {
        // Each "[*]" the user typed is doubled, which Qt shows as literal text, and one more "[*]"
        // is appended for Qt's own modified mark.
        QCOMPARE(titleWithModifiedPlaceholder(QStringLiteral("Shop")), QStringLiteral("Shop[*]"));
        QCOMPARE(titleWithModifiedPlaceholder(QStringLiteral("a [*] b")), QStringLiteral("a [*][*] b[*]"));

        auto* w = new RecordingWindow(FrameKind::Document);
        w->setTitle(QStringLiteral("list [*]"));
        // Title() returns the user's text without the escaping.
        QCOMPARE(w->Title(), QStringLiteral("list [*]"));
        w->setModifiedMark(true);
        QVERIFY(w->isModifiedMark());
        w->show();
        QVERIFY(w->windowHandle());
        // Qt shows the typed "[*]" as text and the mark as "*".
        QCOMPARE(w->windowHandle()->title(), QStringLiteral("list [*]*"));
        w->setModifiedMark(false);
        QCOMPARE(w->windowHandle()->title(), QStringLiteral("list [*]"));
        delete w;
    }

    // A very long title is kept whole; the window manager is handed its
    // start, marked as cut short.
    void longTitleIsHandedOnCutShort()
    {
        // 50,000 characters, far more than kLongestShownLine.
        const QString title = QStringLiteral("list ") + QString(50'000, QLatin1Char('x'));
        RecordingWindow w(FrameKind::Document);
        w.setTitle(title);
        QCOMPARE(w.Title(), title);
        w.show();
        QVERIFY(w.windowHandle());
        const QString shown = w.windowHandle()->title();
        // The window keeps the whole title, but the window system sees at most kLongestShownLine
        // characters ending in an ellipsis, U+2026.
        QVERIFY2(shown.size() <= kLongestShownLine, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.startsWith(QStringLiteral("list xxx")));
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }

    void geometryIsLogicalAndLocksApply()
    {
        RecordingWindow w;
        w.setBounds(40, 50, 250, 300);
        auto* list = new QWidget;
        auto* field = new QWidget;
        auto* bar = new QWidget;
        auto* knob = new QWidget;
        // Locks are left, top, right, bottom: true pins that edge's distance to the matching
        // window edge, so the list stretches both ways while the field, bar and knob move with the
        // bottom.
        Placement& pl = w.addControl("list", list, 0, 15, 250, 175, {true, true, true, true});
        Placement& pf = w.addControl("field", field, 0, 202, 250, 84, {true, false, true, true});
        Placement& pb = w.addControl("bar", bar, 0, 190, 250, 12, {true, false, true, true});
        // The knob is given window coordinates and the bar as parent; its widget geometry is
        // relative to the bar, so top 192 becomes y 2.
        Placement& pk = w.addControl("knob", knob, 205, 192, 10, 10, {false, false, true, true}, &pb);
        QCOMPARE(w.control("field"), field);
        QCOMPARE(w.placement("knob"), &pk);
        QCOMPARE(knob->parentWidget(), bar);
        QCOMPARE(knob->geometry(), QRect(205, 2, 10, 10));

        // Shade to 15 pixels: sizes go negative, Qt gets zero.
        w.setHeight(15);
        QCOMPARE(w.Height(), 15);
        QCOMPARE(w.height(), 15);
        QCOMPARE(pl.Height(), -110);
        QCOMPARE(list->height(), 0);
        QCOMPARE(pf.Top(), -83);
        QCOMPARE(pb.Top(), -95);
        QCOMPARE(pk.Top(), -93);
        QCOMPARE(pf.Height(), 84);
        // And back: everything exactly where it was.
        w.setHeight(300);
        QCOMPARE(pl.Height(), 175);
        QCOMPARE(list->geometry(), QRect(0, 15, 250, 175));
        QCOMPARE(pf.Top(), 202);
        QCOMPARE(pb.Top(), 190);
        QCOMPARE(pk.Top(), 192);

        // Growing the width stretches left+right locks and moves right-only locks.
        w.setWidth(300);
        QCOMPARE(pl.Width(), 300);
        QCOMPARE(pk.Left(), 255);
        QCOMPARE(knob->geometry().x(), 255);

        // Moving a control by code moves its children.
        pb.setTop(150);
        QCOMPARE(pk.Top(), 152);
        QCOMPARE(knob->geometry().y(), 2);
        QCOMPARE(w.ControlCount(), 4);
        QVERIFY(w.log.isEmpty());  // a size change by code raises no resizing event
    }

    void userResizeOfFramedWindowRaisesResizing()
    {
        RecordingWindow w(FrameKind::Document);
        w.setBounds(10, 10, 250, 300);
        auto* list = new QWidget;
        Placement& pl = w.addControl("list", list, 0, 0, 250, 175, {true, true, true, true});
        w.show();
        // A resize that does not come through the Window's own setters counts as the user's,
        // raises Event_Resizing, and still applies the locks: 175 + 20 = 195.
        w.resize(260, 320);  // as the window manager would
        QCOMPARE(w.Width(), 260);
        QCOMPARE(w.Height(), 320);
        QCOMPARE(pl.Height(), 195);
        QCOMPARE(w.log, QStringList {"resizing"});
    }

    void frameKinds()
    {
        RecordingWindow plain(FrameKind::PlainBox);
        // PlainBox windows are frameless.
        QVERIFY(plain.windowFlags().testFlag(Qt::FramelessWindowHint));
        plain.setMinimumBounds(150, 200);
        // setMinimumBounds leaves Qt's minimum at zero for a frameless window, which is what lets
        // it shade to 15 pixels.
        QCOMPARE(plain.minimumSize(), QSize(0, 0));  // our code keeps the frameless minimum
        plain.setHeight(15);
        QCOMPARE(plain.height(), 15);
        RecordingWindow doc(FrameKind::Document);
        QVERIFY(!doc.windowFlags().testFlag(Qt::FramelessWindowHint));
        doc.setMinimumBounds(150, 200);
        // A framed Document window passes its minimum on to Qt.
        QCOMPARE(doc.minimumSize(), QSize(150, 200));

        RecordingWindow metal(FrameKind::Metal);
        metal.setBounds(0, 0, 100, 100);
        const QImage img = render(metal);
        const QColor c = img.pixelColor(50, 50);
        // The Metal frame paints a grey background, with equal channels between 150 and 240.
        QVERIFY(c.red() == c.green() && c.green() == c.blue());  // grey metal
        QVERIFY(c.red() > 150 && c.red() < 240);
        RecordingWindow white(FrameKind::Document);
        white.setBounds(0, 0, 100, 100);
        // A Document window paints white until a back colour is switched on with setHasBackColor.
        QCOMPARE(render(white).pixelColor(50, 50), QColor(Qt::white));
        white.setHasBackColor(true);
        white.setBackColor(QColor(10, 20, 30));
        QCOMPARE(render(white).pixelColor(50, 50), QColor(10, 20, 30));
    }

    void pressesDragsAndReleasesReachTheWindow()
    {
        RecordingWindow w;
        w.setBounds(0, 0, 200, 200);
        w.show();
        // Coordinates in the log are the press and release points, here in widget pixels.
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
        QTest::mouseMove(&w, QPoint(30, 12));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(30, 12));
        QCOMPARE(w.log.first(), QStringLiteral("down 20,5"));
        QCOMPARE(w.log.last(), QStringLiteral("up 30,12"));
        w.log.clear();
        QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(7, 8));
        // A right-button press is reported as a press marked contextual.
        QCOMPARE(w.log, QStringList {"down 7,8 cm"});
        w.log.clear();
        w.takePress = false;
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
        QCOMPARE(w.log, QStringList {"down 7,8"});  // no release for a press not taken
    }

    void keysReachTheWindowWithTheirModifiers()
    {
        RecordingWindow w;
        w.show();
        // Control+Space arrives as a space with command set, the Control-to-command mapping in
        // effect during a real key event.
        QTest::keyClick(&w, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(w.log, QStringList {"key 32 cmd"});
    }

    void closeAsksFirst()
    {
        // QPointer clears itself when the window is deleted, so the test can see the deferred
        // deletion happen.
        QPointer<RecordingWindow> w = new RecordingWindow;
        w->show();
        w->keepOpen = true;
        // Close() asks Event_CancelClose first and returns false when it vetoes; the argument 0
        // means no quit is under way.
        QVERIFY(!w->Close());
        QVERIFY(w);
        QCOMPARE(w->log, QStringList {"cancelclose 0"});
        w->keepOpen = false;
        QVERIFY(w->Close());
        // The second Close() asks again and, once allowed, raises Event_Close.
        QCOMPARE(w->log, (QStringList {"cancelclose 0", "cancelclose 0", "close"}));
        // The closed window is deleted through deleteLater, so posted DeferredDelete events are
        // flushed before checking it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }

    void drawNowPaintsOnceOverTheNextRepaint()
    {
        RecordingWindow w;
        w.setBounds(0, 0, 40, 40);
        // DrawNow paints its drawing once over the next repaint only, so a second render shows
        // plain white.
        w.DrawNow([](Graphics& g) {
            g.ForeColor = Qt::green;
            g.FillRect(4, 4, 7, 7);
        });
        QCOMPARE(render(w).pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(render(w).pixelColor(5, 5), QColor(Qt::white));
    }

    void contextualMenu()
    {
        ContextualMenu menu;
        QString chosen;
        QStringList seen;
        menu.Action = [&](const QString& item) { chosen = item; };
        // The popup hook replaces showing a real menu: it gets the rows, with separators as "-",
        // returns the chosen text, and setPopupHook returns the previous hook for restoring.
        auto old = ContextualMenu::setPopupHook([&](const ContextualMenu& m) {
            seen = m.Rows();
            return QStringLiteral("Two");
        });
        menu.AddRow("One");
        menu.AddSeparator();
        menu.AddRow("Two");
        menu.Open();
        QCOMPARE(seen, (QStringList {"One", "-", "Two"}));
        QCOMPARE(chosen, QStringLiteral("Two"));
        chosen.clear();
        ContextualMenu::setPopupHook([](const ContextualMenu&) { return QStringLiteral("-"); });
        menu.Open();
        // The hook answering "-" picks the separator, so Action does not run.
        QVERIFY(chosen.isEmpty());  // a separator cannot be chosen
        menu.DeleteAllRows();
        QVERIFY(menu.Rows().isEmpty());
        ContextualMenu::setPopupHook(std::move(old));
    }

    void contextualMenuRowsAreChosenByPlace()
    {
        // Rows named like a separator or like another row stay items of their own.
        ContextualMenu menu;
        QList<std::pair<int, QString>> chosen;
        menu.Action = [&](const QString& item) { chosen << std::pair {menu.ChosenRow(), item}; };
        menu.AddRow("-");
        menu.AddRow("Same");
        menu.AddSeparator();
        menu.AddRow("Same");
        QVERIFY(!menu.IsSeparator(0));
        QVERIFY(menu.IsSeparator(2));
        // RowChooser picks by index, so duplicate names and a row named "-" stay distinct items;
        // index 2 is the separator and chooses nothing.
        menu.RowChooser = [](const ContextualMenu&) { return std::optional<int>(3); };
        menu.Open();
        menu.RowChooser = [](const ContextualMenu&) { return std::optional<int>(0); };
        menu.Open();
        menu.RowChooser = [](const ContextualMenu&) { return std::optional<int>(2); };  // the separator
        menu.Open();
        menu.RowChooser = nullptr;
        // With RowChooser cleared, Chooser picks by text, which resolves to the first row with
        // that text, row 1.
        menu.Chooser = [](const ContextualMenu&) {
            return std::optional<QString>("Same");
        };  // the first item
        menu.Open();
        // Three calls of Action: row 3, row 0 (an item named "-"), and row 1 from Chooser; the
        // separator choice added nothing.
        QCOMPARE(chosen, (QList<std::pair<int, QString>> {{3, "Same"}, {0, "-"}, {1, "Same"}}));
        QCOMPARE(menu.ChosenRow(), -1);  // only while Action runs
    }

    void staticTextCanLetPressesThrough()
    {
        RecordingWindow w;
        w.setBounds(0, 0, 200, 100);
        // The window takes ownership through addControl, so the label is not deleted here.
        auto* label = new StaticText;
        label->setText("Title");
        w.addControl("TitleST", label, 0, 0, 200, 15, {true, true, true, false});
        // With setTakesMouse(false) the label is invisible to hit testing: the press goes to the
        // window and childAt finds no child.
        label->setTakesMouse(false);
        w.show();
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 5));
        QCOMPARE(w.log, QStringList {"down 50,5"});
        QCOMPARE(w.childAt(50, 5), nullptr);
        QCOMPARE(label->Text(), QStringLiteral("Title"));
        label->setTextColor(QColor(1, 2, 3));
        QCOMPARE(label->TextColor(), QColor(1, 2, 3));
    }

    // A label keeps the text it is given, however long, and shows its start.
    void staticTextShowsTheStartOfALongText()
    {
        StaticText label;
        const QString text = QString(50'000, QLatin1Char('x')) + QStringLiteral("end");
        label.setText(text);
        QCOMPARE(label.Text(), text);
        // Text() keeps the whole string while the QLabel's own text() is cut to kLongestShownLine
        // and ends in an ellipsis.
        QVERIFY(label.text().size() <= kLongestShownLine);
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        label.setText(QStringLiteral("Short"));
        QCOMPARE(label.Text(), QStringLiteral("Short"));
        QCOMPARE(label.text(), QStringLiteral("Short"));
    }

    // A contextual menu shows a very long row shortened, as the menus do, and
    // answers the whole text of the row chosen.
    void contextualMenuShowsALongRowShortened()
    {
        // A shown, exposed window gives the popup somewhere to open.
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString longRow = QString(100'000, QLatin1Char('x')) + QStringLiteral("end");
        ContextualMenu menu;
        menu.AddRow(QStringLiteral("Short"));
        menu.AddRow(longRow);
        QString chosen;
        menu.Action = [&](const QString& item) { chosen = item; };
        QStringList shown;
        // Open() blocks while the popup runs, so a 10 ms timer looks for the active popup, records
        // each row's text, selects the second row and presses Return to close it.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            poll.stop();
            for (const QAction* action : popup->actions())
                shown << action->text();
            popup->setActiveAction(popup->actions().at(1));
            QTest::keyClick(popup, Qt::Key_Return);
        });
        poll.start(10);
        menu.Open(&window);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0), QStringLiteral("Short"));
        // The long row is shown through ShownInMenu: under 100 characters yet keeping its end,
        // while Action still receives the full text.
        QCOMPARE(shown.at(1), ShownInMenu(longRow));
        QVERIFY(shown.at(1).size() < 100);
        QVERIFY(shown.at(1).endsWith(QStringLiteral("end")));
        QCOMPARE(chosen, longRow);
    }

    void popupArrowEvents()
    {
        RecordingWindow w;
        w.setBounds(0, 0, 100, 100);
        // The 3 given here is what Facing() reports.
        auto* arrow = new PopupArrow(3);
        w.addControl("ColorPA", arrow, 4, 80, 10, 10, {true, false, false, true});
        QStringList log;
        arrow->MouseDown = [&](int x, int y) {
            log << QStringLiteral("down %1,%2").arg(x).arg(y);
            return true;
        };
        arrow->MouseUp = [&](int x, int y) { log << QStringLiteral("up %1,%2").arg(x).arg(y); };
        w.show();
        // The click is sent to the arrow itself, so its handlers get coordinates local to the
        // arrow and the window logs nothing.
        QTest::mouseClick(arrow, Qt::LeftButton, Qt::NoModifier, QPoint(2, 3));
        QCOMPARE(log, (QStringList {"down 2,3", "up 2,3"}));
        QVERIFY(w.log.isEmpty());
        QCOMPARE(arrow->Facing(), 3);
    }

    // A minimised window shown without taking the keyboard is left to the
    // window manager to bring back, when it can be asked: the program does
    // not map it again (which window managers take for the user's choice).
    // The windows it was asked for and left minimised come back once the
    // keyboard may move; one that came back and was minimised again stays
    // minimised. Where no window manager can be asked, the window comes back
    // at once. In every case the window comes to the front of the list.
    void aMinimisedWindowIsLeftToTheWindowManager_data()
    {
        // asked is what the restore request answers, answered whether the window manager then
        // brings the window back, and minimisedAgain whether the user minimises it once more
        // before the keyboard may move.
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("minimisedAgain");
        QTest::addColumn<bool>("minimisedWhenShown");
        QTest::addColumn<bool>("minimisedAtTheEnd");
        QTest::newRow("the window manager brings it back") << true << true << false << true << false;
        QTest::newRow("the window manager leaves it") << true << false << false << true << false;
        QTest::newRow("back, then minimised again") << true << true << true << true << true;
        // With no window manager to ask, the window is unminimised at once.
        QTest::newRow("no window manager to ask") << false << false << false << false << false;
    }
    void aMinimisedWindowIsLeftToTheWindowManager()
    {
        QFETCH(bool, asked);
        QFETCH(bool, answered);
        QFETCH(bool, minimisedAgain);
        QFETCH(bool, minimisedWhenShown);
        QFETCH(bool, minimisedAtTheEnd);
        // The scope guard puts the real restore request back even if a check fails.
        const auto realRequest = qScopeGuard([] { windows().setRestoreRequest(AskToRestoreWithoutActivating); });
        QList<QWidget*> requests;
        windows().setRestoreRequest([&](QWidget& window) {
            if (asked)
                requests << &window;
            return asked;
        });
        RecordingWindow window, other;
        window.show();
        other.show();
        window.setWindowState(Qt::WindowMinimized);
        QVERIFY(window.isMinimized());
        // A minimised window is not counted as the front window.
        QCOMPARE(windows().Front(), &other);

        // Shown without taking the keyboard, the window stays minimised when the window manager
        // was asked, yet is moved to the front of the list either way.
        ShowWithoutActivating(window);
        QCOMPARE(window.isMinimized(), minimisedWhenShown);
        QCOMPARE(requests, asked ? QList<QWidget*> {&window} : QList<QWidget*> {});
        QCOMPARE(windows().Front(), &window);
        // The window manager's answer: the window back, as the window system
        // reports it.
        if (answered)
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        if (minimisedAgain)
            window.setWindowState(Qt::WindowMinimized);
        // Only windows asked about that are still minimised having never come back are restored;
        // one that came back and was minimised again is left alone.
        windows().restoreLeftMinimised();
        QCOMPARE(window.isMinimized(), minimisedAtTheEnd);
        QVERIFY(window.isVisible());
    }

    void beepCounts()
    {
        // beepCount tallies Beep calls, so the check compares against the count before rather than
        // an absolute value.
        const int before = beepCount();
        Beep();
        QCOMPARE(beepCount(), before + 1);
    }
};

QP_TEST_MAIN(TestWindowLayer)
#include "tst_windowlayer.moc"
