/*
 * Qt Test suite for the about box SplashW and its text helpers VersionText and InfoText. Each test
 * gets the one box through a static entry point (_implicitInstance, ShowSplash or ShowAbout). It
 * then checks the box's texts, layout, placement, icon drawing, self-closing timer, z-order
 * behaviour and each way of closing it. A closed box is detected by a QPointer turning null once
 * deferred deletions have been delivered. cleanup closes any open box, flushes deletions and
 * clears the injected screens and menu-item lookup, so every test starts with no box and the
 * default platform hooks.
 */
#include "MenuBarFixture.h"
#include "TestEnvironment.h"

#include "platform/BuildInfo.h"
#include "platform/MenuItem.h"
#include "platform/ProgramIcon.h"
#include "platform/Screens.h"
#include "settings/SplashW.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {

// Delivers pending deleteLater requests now, so a box that scheduled its own deletion on close is
// gone before the next QPointer check instead of at some later event-loop turn.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts how often the watched window is raised.
class RaiseCounter : public QObject {
public:
    // Number of ZOrderChange events seen since the test last reset it to zero.
    int raised = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The bool adds 0 or 1. Returning false lets every event continue to the watched window
        // unchanged.
        raised += event->type() == QEvent::ZOrderChange;
        return false;
    }
};

}  // namespace

class TestSplash : public QObject {
    Q_OBJECT

private slots:
    // Order matters: closing first, then flushing deferred deletes, destroys the box before the
    // next test asks for one. Resetting the hooks undoes the fake screens and menu lookup that
    // single tests install.
    void cleanup()
    {
        if (SplashW* w = SplashW::OpenWindow())
            w->close();
        settle();
        platform::setScreens(nullptr);
        platform::setMenuItemLookup(nullptr);
    }

    // Stages 0 to 3 map to a word. Any other stage, including -1, gives an empty word, which
    // leaves two spaces between the version and the build number.
    void versionText_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("text");
        QTest::newRow("development") << 0 << "Version: 3.2.1 Development 7";
        QTest::newRow("alpha") << 1 << "Version: 3.2.1 Alpha 7";
        QTest::newRow("beta") << 2 << "Version: 3.2.1 Beta 7";
        QTest::newRow("final") << 3 << "Version: 3.2.1 Build 7";
        QTest::newRow("other") << 4 << "Version: 3.2.1  7";
        QTest::newRow("negative") << -1 << "Version: 3.2.1  7";
    }

    void versionText()
    {
        QFETCH(int, stage);
        QTEST(settings::VersionText(3, 2, 1, stage, 7), "text");
    }

    // Each comma followed by a space becomes a line break with the space dropped. A comma with no
    // space after it, as in "a,b", is kept.
    void infoText()
    {
        QCOMPARE(settings::InfoText(QStringLiteral("Quillpads 1.0, notes, on your desktop")),
                 QStringLiteral("Quillpads 1.0\nnotes\non your desktop"));
        QCOMPARE(settings::InfoText(QStringLiteral("a,b")), QStringLiteral("a,b"));
    }

    void theBoxShowsTheBuild()
    {
        // _implicitInstance returns the box already shown, so isVisible can be checked at once.
        SplashW* w = SplashW::_implicitInstance();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Title(), QStringLiteral("About Quillpads"));
        QCOMPARE(w->TitleST()->text(), QStringLiteral("Quillpads"));
        using platform::BuildInfo;
        QCOMPARE(w->VersionST()->text(),
                 settings::VersionText(BuildInfo::MajorVersion, BuildInfo::MinorVersion,
                                       BuildInfo::BugVersion, BuildInfo::StageCode,
                                       BuildInfo::NonReleaseVersion));
        QCOMPARE(w->InfoST()->text(), settings::InfoText(QString::fromUtf8(BuildInfo::PackageInfo)));
        // Beyond exact texts, each label must be wide enough for its size hint. The wrapping info
        // label is checked by height, since its width is fixed and its text wraps.
        QVERIFY(w->windowFlags().testFlag(Qt::Tool));
        // Every text fits its label.
        for (QLabel* label : {w->TitleST(), w->VersionST()})
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        QVERIFY(w->InfoST()->heightForWidth(w->InfoST()->width()) <= w->InfoST()->height());
        QVERIFY(w->PushButton1()->sizeHint().width() <= w->PushButton1()->width());
    }

    // Two screens are installed. The first has a 24-pixel strip taken from its available area; the
    // second lies to its right.
    void placedAboveTheMiddleOfTheMainScreen()
    {
        platform::setScreens(std::make_unique<platform::FixedScreens>(
            QList<platform::FixedScreens::Screen> {{QRect(0, 0, 1024, 768), QRect(0, 24, 1024, 744)},
                                                   {QRect(1024, 0, 800, 600), QRect(1024, 0, 800, 600)}}));
        SplashW* w = SplashW::_implicitInstance();
        // Centred across, 50 pixels higher than centred (half pixels dropped).
        QCOMPARE(w->Left(), int(std::floor(1024 / 2.0 - w->Width() / 2.0)));
        QCOMPARE(w->Top(), int(std::floor(768 / 2.0 - w->Height() / 2.0 - 50)));
    }

    void theIconIsDrawnAtTheTopLeft()
    {
        SplashW* w = SplashW::_implicitInstance();
        // The icon canvas is found by object name, so renaming Canvas1 breaks this lookup.
        QWidget* canvas = w->findChild<QWidget*>(QStringLiteral("Canvas1"));
        QVERIFY(canvas);
        QCOMPARE(canvas->size(), QSize(128, 128));
        // The canvas shows the program icon in its own size, nothing else.
        QImage expected(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        // The expected image is the window colour with the icon painted at 0,0 in its own size,
        // matching what the canvas should render.
        expected.fill(canvas->palette().color(QPalette::Window));
        {
            QPainter painter(&expected);
            painter.drawPixmap(0, 0, QPDicon());
        }
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int differing = 0;
        // Every fourth pixel in each direction is sampled, which is 32 x 32 = 1024 points.
        for (int y = 0; y < 128; y += 4)
            for (int x = 0; x < 128; x += 4)
                differing += shown.pixelColor(x, y) != expected.pixelColor(x, y);
        QCOMPARE(differing, 0);
        // A null icon would make the expected image a plain fill, letting a blank canvas pass.
        // This check rules that case out.
        QVERIFY(!QPDicon().isNull());
    }

    void theSplashClosesItself()
    {
        QPointer<SplashW> w = SplashW::ShowSplash();
        // ShowSplash arms the single-shot Timer1 with kSplashMilliseconds. The wait allows up to
        // 4000 ms for the box to destroy itself.
        QVERIFY(w->Timer1()->isActive());
        QVERIFY(w->Timer1()->isSingleShot());
        QCOMPARE(w->Timer1()->interval(), SplashW::kSplashMilliseconds);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 4000);
    }

    void aboutWhileTheSplashIsUpKeepsIt()
    {
        QPointer<SplashW> splash = SplashW::ShowSplash();
        // ShowAbout during a splash reuses the same box and stops its timer, so the box stays up
        // instead of closing itself.
        SplashW* about = SplashW::ShowAbout();
        QCOMPARE(about, splash.data());
        QVERIFY(!about->Timer1()->isActive());
        QCOMPARE(SplashW::ShowAbout(), about);  // twice: still one
        int boxes = 0;
        // Counts only visible SplashW top-level windows, proving a second ShowAbout opened no
        // other box.
        for (QWidget* top : QApplication::topLevelWidgets())
            boxes += qobject_cast<SplashW*>(top) && top->isVisible();
        QCOMPARE(boxes, 1);
    }

    void theSplashStaysInFrontOfWindowsShownAfterIt()
    {
        QPointer<SplashW> splash = SplashW::ShowSplash();
        RaiseCounter counter;
        // The filter sees every z-order change of the splash, so raises caused by the box itself
        // are counted.
        splash->installEventFilter(&counter);

        // A note reopened by start-up comes up after the splash.
        QWidget note;
        note.resize(250, 300);
        note.show();
        // Showing an ordinary window afterwards must make the splash raise itself at least once.
        QTRY_VERIFY(counter.raised > 0);

        // A modal alert of the start-up is not covered.
        counter.raised = 0;
        QDialog alert;
        alert.setModal(true);
        alert.show();
        // Two event rounds give any raise triggered by the dialog's show a chance to arrive before
        // counting.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(counter.raised, 0);
        alert.close();

        // The about box, once the About command has kept it, lets windows
        // come in front of it.
        SplashW::ShowAbout();
        counter.raised = 0;
        QWidget later;
        later.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(counter.raised, 0);
    }

    void closedEarlyThenAboutMakesAFreshBox()
    {
        QPointer<SplashW> splash = SplashW::ShowSplash();
        // Clicking the close button before the timer fires closes the box and, after settle,
        // deletes it.
        splash->PushButton1()->click();
        settle();
        QVERIFY(!splash);
        // With the old box gone, ShowAbout builds a new one, and that box has no self-closing
        // timer running.
        SplashW* about = SplashW::ShowAbout();
        QVERIFY(about->isVisible());
        QVERIFY(!about->Timer1()->isActive());
    }

    void theCloseButtonTakesEveryClick()
    {
        // The information text reaches down over the button; clicks on any
        // part of the button reach the button.
        QPointer<SplashW> w = SplashW::ShowAbout();
        QPushButton* close = w->PushButton1();
        // The button's rectangle in the box's coordinates, used both for the overlap check and for
        // the sampled hit tests.
        const QRect button(close->mapTo(w.data(), QPoint(0, 0)), close->size());
        QVERIFY(QRect(w->InfoST()->mapTo(w.data(), QPoint(0, 0)), w->InfoST()->size()).intersects(button));
        // Samples every second row and every third column. Each point must hit the button or one
        // of its children, never the info label lying over it.
        for (int y = button.top(); y <= button.bottom(); y += 2) {
            for (int x = button.left(); x <= button.right(); x += 3) {
                QWidget* hit = w->childAt(x, y);
                QVERIFY2(hit == close || close->isAncestorOf(hit),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        // A real click on the button's upper part, routed as the desktop routes it.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          button.center() - QPoint(0, button.height() / 4));
        // The point sits a quarter of the button's height above its centre, inside the area the
        // info label also covers.
        settle();
        QVERIFY(!w);
    }

    void ctrlWClosesTheBox()
    {
        // A File menu with a Close Window item is installed for this test only, so Ctrl+W has a
        // command to trigger.
        const qptest::ScopedMenuBar bar {qptest::FileMenuWithCloseWindow()};
        QPointer<SplashW> w = SplashW::ShowAbout();
        w->activateWindow();
        // The shortcut reaches the box only while it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        settle();
        QVERIFY(!w);
    }

    // Escape closes the box, from its button too; with a modifier held it
    // is left alone.
    void escapeClosesTheBox()
    {
        QPointer<SplashW> w = SplashW::ShowAbout();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Escape with Shift held is sent to the button and must leave the box open.
        QTest::keyClick(w->PushButton1(), Qt::Key_Escape, Qt::ShiftModifier);
        settle();
        QVERIFY(w && w->isVisible());
        QTest::keyClick(w->PushButton1(), Qt::Key_Escape);
        settle();
        QVERIFY(!w);
    }

    void closeWindowCommand()
    {
        platform::MenuItem closeWindow(QStringLiteral("FileCloseWindow"), QStringLiteral("Close Window"));
        // The lookup answers only the name FileCloseWindow, returning the local item. Every other
        // name gets nullptr.
        platform::setMenuItemLookup([&closeWindow](const QString& name) {
            return name == closeWindow.Name ? &closeWindow : nullptr;
        });
        QPointer<SplashW> w = SplashW::ShowAbout();
        // Menu enabling, run from the box's button, must enable Close Window. Dispatching the
        // command from there must then close and delete the box.
        platform::runMenuEnabling(w->PushButton1());
        QVERIFY(closeWindow.Enabled);
        QVERIFY(platform::dispatchMenuCommand(QStringLiteral("FileCloseWindow"), w->PushButton1()));
        settle();
        QVERIFY(!w);
    }
};

QP_TEST_MAIN(TestSplash)
#include "tst_splash.moc"
