/*
 * Drives the message console through GlobalModule::MsgBox_cb, the global ConsoleMessages queue and
 * the single MsgConsoleW reached through Existing(). Reports queue newest first, and the console
 * shows them one at a time with a counter, Next and Previous buttons, and an OK button that
 * removes the shown report. Each test begins with an empty queue, a fresh preference store, no
 * held modifiers and one fixed 1200 by 800 screen. Cleanup closes any console before it removes
 * the probes it reads. The tests cover the heading format, paging, Alt's OK All, the close box and
 * Escape, stored bounds, the counter's layout, the queue's bound and a failure raised while the
 * console is shown.
 */
#include "TestEnvironment.h"

#include "app/MsgConsoleW.h"
#include "model/XMLPreferences.h"
#include "platform/Application.h"
#include "platform/Failures.h"
#include "platform/Keys.h"
#include "platform/Screens.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The tests use a null result, as in !console(), to mean that no console is open.
MsgConsoleW* console()
{
    return MsgConsoleW::Existing();
}

// isHidden reports a button hidden on purpose even when its window is not visible, so the check
// does not depend on whether the offscreen window counts as shown.
bool shown(const QWidget* button)
{
    return !button->isHidden();
}

// The character format at a position of the console's text.
QTextCharFormat formatAt(int position)
{
    QTextCursor cursor(console()->MessageEF()->document());
    // QTextCursor::charFormat gives the format of the character before the cursor, so the cursor
    // goes one past the position: for position 0 it sits at 1 and returns the format of character
    // 0.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Closes any console and lets its deferred deletion run.
void closeConsole()
{
    if (MsgConsoleW* open = console())
        open->Close();
    // Runs pending deleteLater deletions now, so a closed console is destroyed before cleanup
    // removes the screens and the preference store.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Raises a failure from an event filter while the console is being shown.
class ThrowOnConsoleShow : public QObject {
public:
    // The failure test compares this with 1 to show that the console was shown, and failed, only
    // once.
    int thrown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the console's own Show events throw. Every other event and object passes through
        // untouched.
        if (event->type() == QEvent::Show && qobject_cast<MsgConsoleW*>(watched)) {
            ++thrown;
            // The test expects the application to pass this to its unhandled-failure hook rather
            // than let it leave the event loop.
            throw platform::NilObjectException(QStringLiteral("the console's own failure"));
        }
        // Returning false lets the event carry on to its target.
        return false;
    }
};

}  // namespace

class TestMsgConsole : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Each test gets an empty in-memory store, so bounds stored by one test never place the
        // console in the next.
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        // The queue is global and outlives the console, so it is emptied here to start every
        // counter at "1 of N".
        GlobalModule::ConsoleMessages.clear();
        // With no modifier reported, the OK button reads "OK" and not "OK All".
        platform::setHeldModifiersProbe([] { return platform::Modifiers {}; });
        // The full screen is 1200 by 800, with an available area starting 24 pixels down. The
        // centred tests use the full size: (1200 − 502) / 2 = 349 and (800 − 211) / 2 = 294.
        platform::setScreens(std::make_unique<platform::FixedScreens>(
            QList<platform::FixedScreens::Screen> {{QRect(0, 0, 1200, 800), QRect(0, 24, 1200, 776)}}));
    }

    void cleanup()
    {
        // The console goes first, while the probes its interface timer reads are still installed.
        closeConsole();
        // This also drops the probe lambda of holdingAltOffersOkAll, which captures a local of
        // that test by reference.
        platform::setHeldModifiersProbe(nullptr);
        platform::setScreens(nullptr);
        XMLPreferences::setStore(nullptr);
    }

    void firstReportOpensTheConsoleWithItsHeadingInBold()
    {
        GlobalModule::MsgBox_cb(
            QStringLiteral("Critical Error!!! NIL Exception:\n\nPlease report.\n\nStack: \nf"));
        MsgConsoleW* c = console();
        QVERIFY(c);
        QVERIFY(c->isVisible());
        QVERIFY(c->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(c->Title(), QStringLiteral("Message Console"));
        QCOMPARE(c->size(), QSize(502, 211));
        // No stored bounds: centred on the main screen.
        QCOMPARE(QPoint(c->Left(), c->Top()), QPoint((1200 - 502) / 2, (800 - 211) / 2));
        QCOMPARE(c->NumMessagesST()->Text(), QStringLiteral("1 of 1 Messages"));
        // With a single report there is nowhere to page, so both paging buttons stay hidden.
        QVERIFY(!shown(c->NextB()));
        QVERIFY(!shown(c->PrevB()));
        QCOMPARE(c->OkayB()->text(), QStringLiteral("OK"));
        QCOMPARE(c->MessageEF()->toPlainText(),
                 QStringLiteral("Critical Error!!! NIL Exception:\n\nPlease report.\n\nStack: \nf"));
        QCOMPARE(formatAt(0).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatAt(0).fontPointSize(), 12.0);
        // The heading "Critical Error!!! NIL Exception:" is 32 characters, and its line ending and
        // the empty line make 34. Position 34 is the "P" of "Please", the first character after
        // the heading.
        const int advice = int(QStringLiteral("Critical Error!!! NIL Exception:\n\n").size());
        QCOMPARE(formatAt(advice).fontWeight(), int(QFont::Normal));
        QCOMPARE(formatAt(advice).fontPointSize(), 12.0);

        // OK on the only report empties the queue and closes the console.
        c->OkayB()->click();
        QVERIFY(GlobalModule::ConsoleMessages.isEmpty());
        QVERIFY(!console());
    }

    void headingIsTheTextBeforeTheFirstEmptyLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("boldCharacters");
        // "One line\nand another" is 8 + 1 + 11 = 20 characters. With no empty line, every one of
        // them is bold.
        QTest::newRow("no empty line: all bold") << QStringLiteral("One line\nand another") << 20;
        QTest::newRow("begins with an empty line") << QStringLiteral("\n\nrest") << 1;
        // "Head\n" is 5 characters: the heading keeps its own line ending, but the empty line
        // after it is not bold.
        QTest::newRow("heading line") << QStringLiteral("Head\n\nBody") << 5;
        QTest::newRow("carriage returns count as line endings") << QStringLiteral("Head\r\rBody") << 5;
    }

    void headingIsTheTextBeforeTheFirstEmptyLine()
    {
        QFETCH(QString, message);
        QFETCH(int, boldCharacters);
        GlobalModule::MsgBox_cb(message);
        const QString text = console()->MessageEF()->toPlainText();
        // Every character is checked, so the test fails both on a heading that is too short and on
        // bold running into the body.
        for (int i = 0; i < text.size(); ++i) {
            const bool bold = formatAt(i).fontWeight() == QFont::Bold;
            QVERIFY2(bold == (i < boldCharacters), qPrintable(QStringLiteral("character %1").arg(i)));
        }
    }

    void pagingThroughThreeReports_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("previous");
        // The queue is newest first, so with no clicks the third report shows at 1 of 3, and
        // "next" steps toward older reports.
        QTest::newRow("newest first") << ""
                                      << "1 of 3 Messages"
                                      << "third" << true << false;
        QTest::newRow("next") << "next"
                              << "2 of 3 Messages"
                              << "second" << true << true;
        QTest::newRow("next twice") << "next next"
                                    << "3 of 3 Messages"
                                    << "first" << false << true;
        // Next on the oldest report stays where it is, and its button is hidden there.
        QTest::newRow("next past the oldest") << "next next next"
                                              << "3 of 3 Messages"
                                              << "first" << false << true;
        QTest::newRow("back again") << "next next previous"
                                    << "2 of 3 Messages"
                                    << "second" << true << true;
        // OK removes the shown report and keeps the position, clamped to the new end. On 3 of 3,
        // removing "first" leaves "second" at 2 of 2.
        QTest::newRow("OK on the oldest") << "next next ok"
                                          << "2 of 2 Messages"
                                          << "second" << false << true;
        QTest::newRow("OK on the newest") << "ok"
                                          << "1 of 2 Messages"
                                          << "second" << true << false;
        QTest::newRow("OK in the middle") << "next ok"
                                          << "2 of 2 Messages"
                                          << "first" << false << true;
        // A new report moves the view back to the newest, whatever was showing.
        QTest::newRow("a new report while the oldest shows") << "next next new"
                                                             << "1 of 4 Messages"
                                                             << "fourth" << true << false;
    }

    void pagingThroughThreeReports()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, counter);
        QFETCH(QString, text);
        QFETCH(bool, next);
        QFETCH(bool, previous);
        // The reports are added oldest first, so "third" is the newest and is shown first.
        for (const char* report : {"first", "second", "third"})
            GlobalModule::MsgBox_cb(QString::fromLatin1(report));
        MsgConsoleW* c = console();
        // Any word other than next, previous or ok stands for a new "fourth" report.
        for (const QString& click : clicks.split(u' ', Qt::SkipEmptyParts)) {
            if (click == QLatin1String("next"))
                c->NextB_Action();
            else if (click == QLatin1String("previous"))
                c->PrevB_Action();
            else if (click == QLatin1String("ok"))
                c->OkayB()->click();
            else
                GlobalModule::MsgBox_cb(QStringLiteral("fourth"));
        }
        // The console must be the same object after every step, so OK with reports left, and a new
        // report, both reuse the open window.
        QCOMPARE(console(), c);
        QCOMPARE(c->NumMessagesST()->Text(), counter);
        QCOMPARE(c->MessageEF()->toPlainText(), text);
        QCOMPARE(shown(c->NextB()), next);
        QCOMPARE(shown(c->PrevB()), previous);
    }

    void holdingAltOffersOkAll()
    {
        bool altHeld = false;
        // The probe reads altHeld through the reference at each call, so flipping the variable
        // acts as pressing or releasing the key.
        platform::setHeldModifiersProbe([&] {
            platform::Modifiers held;
            held.option = altHeld;
            return held;
        });
        GlobalModule::MsgBox_cb(QStringLiteral("one"));
        GlobalModule::MsgBox_cb(QStringLiteral("two"));
        MsgConsoleW* c = console();
        // The timer polls every 250 ms, so the 1000 ms waits below allow about four polls for the
        // label to follow the key.
        QCOMPARE(c->InterfaceTimer()->interval(), 250);
        QVERIFY(c->InterfaceTimer()->isActive());
        altHeld = true;
        QTRY_COMPARE_WITH_TIMEOUT(c->OkayB()->text(), QStringLiteral("OK All"), 1000);
        altHeld = false;
        QTRY_COMPARE_WITH_TIMEOUT(c->OkayB()->text(), QStringLiteral("OK"), 1000);
        altHeld = true;
        QTRY_COMPARE_WITH_TIMEOUT(c->OkayB()->text(), QStringLiteral("OK All"), 1000);
        // With Alt held, OK clears both reports at once and closes the console.
        c->OkayB()->click();
        QVERIFY(GlobalModule::ConsoleMessages.isEmpty());
        QVERIFY(!console());
    }

    void closeBoxKeepsTheReports()
    {
        GlobalModule::MsgBox_cb(QStringLiteral("one"));
        GlobalModule::MsgBox_cb(QStringLiteral("two"));
        // QWidget::close stands for the close box. Unlike OK, it removes no report.
        console()->close();
        QVERIFY(!console());
        QCOMPARE(GlobalModule::ConsoleMessages.size(), 2);
        // A new report reopens the console with the kept reports behind it, and shows the new one
        // as 1 of 3.
        GlobalModule::MsgBox_cb(QStringLiteral("three"));
        QVERIFY(console());
        QVERIFY(console()->isVisible());
        QCOMPARE(console()->NumMessagesST()->Text(), QStringLiteral("1 of 3 Messages"));
        QCOMPARE(console()->MessageEF()->toPlainText(), QStringLiteral("three"));
    }

    // Escape, from the message text too, closes the console as its close box
    // does: the reports stay queued and the next report shows them again.
    void escapeClosesLikeTheCloseBox()
    {
        GlobalModule::MsgBox_cb(QStringLiteral("one"));
        GlobalModule::MsgBox_cb(QStringLiteral("two"));
        QPointer<MsgConsoleW> open = console();
        open->activateWindow();
        // The window must be active for the key click below to reach it through the normal focus
        // path.
        QVERIFY(QTest::qWaitForWindowActive(open));
        // Focus is put on the text field to show that Escape closes the console from there too.
        open->MessageEF()->setFocus();
        QTest::keyClick(open->MessageEF(), Qt::Key_Escape);
        // The QPointer only becomes null once the deferred deletion has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!open);
        QVERIFY(!console());
        QCOMPARE(GlobalModule::ConsoleMessages.size(), 2);
        GlobalModule::MsgBox_cb(QStringLiteral("three"));
        QCOMPARE(console()->NumMessagesST()->Text(), QStringLiteral("1 of 3 Messages"));
    }

    void reopensWhereItWasLeft()
    {
        GlobalModule::MsgBox_cb(QStringLiteral("one"));
        // OK stores these bounds when it closes the console, and the next report reopens it there.
        console()->setBounds(100, 120, 502, 211);
        console()->OkayB()->click();
        QVERIFY(!console());
        GlobalModule::MsgBox_cb(QStringLiteral("two"));
        QCOMPARE(QRect(console()->Left(), console()->Top(), console()->Width(), console()->Height()),
                 QRect(100, 120, 502, 211));
        // Stored in the preference store, which reaches its file at quit.
        QVERIFY(XMLPreferences::WritePrefFile());
        // A new store initialised from the written file shows that the bounds reached the file
        // itself, under "MsgConsoleWindow".
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        QCOMPARE(XMLPreferences::store().GetPrefWindow(QStringLiteral("MsgConsoleWindow")),
                 std::optional<QRect>(QRect(100, 120, 502, 211)));
    }

    void aStoredPlaceNoScreenShowsIsNotUsed_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("shown");
        // The centred place is ((1200 − 502) / 2, (800 − 211) / 2) on the 1200 by 800 screen.
        const QRect centred(349, 294, 502, 211);
        QTest::newRow("on the screen") << QRect(100, 120, 502, 211) << QRect(100, 120, 502, 211);
        // At x −300, 202 of the 502 pixels are still on the screen, and that place is kept.
        QTest::newRow("partly off at the left") << QRect(-300, 120, 502, 211) << QRect(-300, 120, 502, 211);
        QTest::newRow("on an unplugged screen at the right") << QRect(1500, 120, 502, 211) << centred;
        QTest::newRow("far above") << QRect(9000, -5000, 502, 211) << centred;
        // At y 790, only 10 pixels of height are on the screen, and the console is centred
        // instead.
        QTest::newRow("below the bottom edge") << QRect(100, 790, 502, 211) << centred;
        // At x −480, only 22 pixels are on the screen, and the console is centred instead.
        QTest::newRow("only its last pixels on the screen") << QRect(-480, 120, 502, 211) << centred;
    }

    void aStoredPlaceNoScreenShowsIsNotUsed()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, shown);
        GlobalModule::MsgBox_cb(QStringLiteral("one"));
        // These bounds are stored when OK closes the console, and the next report opens it at them
        // or at the centred place.
        console()->setBounds(stored.x(), stored.y(), stored.width(), stored.height());
        console()->OkayB()->click();
        QVERIFY(!console());
        GlobalModule::MsgBox_cb(QStringLiteral("two"));
        QCOMPARE(QRect(console()->Left(), console()->Top(), console()->Width(), console()->Height()), shown);
    }

    void theCounterShowsEveryFigure_data()
    {
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("nextClicks");
        QTest::addColumn<QString>("counter");
        QTest::newRow("1 of 1") << 1 << 0 << QStringLiteral("1 of 1 Messages");
        QTest::newRow("11 of 12") << 12 << 10 << QStringLiteral("11 of 12 Messages");
        QTest::newRow("1 of 100") << 100 << 0 << QStringLiteral("1 of 100 Messages");
        QTest::newRow("100 of 100") << 100 << 99 << QStringLiteral("100 of 100 Messages");
    }

    void theCounterShowsEveryFigure()
    {
        QFETCH(int, reports);
        QFETCH(int, nextClicks);
        QFETCH(QString, counter);
        for (int i = 1; i <= reports; ++i)
            GlobalModule::MsgBox_cb(QStringLiteral("report %1").arg(i));
        for (int i = 0; i < nextClicks; ++i)
            console()->NextB()->click();
        const platform::StaticText* label = console()->NumMessagesST();
        QCOMPARE(label->Text(), counter);
        // The widest text, such as "100 of 100 Messages", must fit the label at the font it is
        // drawn with.
        QVERIFY2(QFontMetricsF(label->font()).horizontalAdvance(counter) <= label->contentsRect().width(),
                 "the counter is wider than its label");
        // The label must sit between the Next button and the OK button without overlapping either.
        QVERIFY(label->geometry().left() > console()->NextB()->geometry().right());
        QVERIFY(label->geometry().right() < console()->OkayB()->geometry().left());
        if (reports == 1)
            QCOMPARE(label->font().pointSizeF(), 10.0);
    }

    void theQueueIsBounded()
    {
        // Fifty more reports than the bound are added, so the queue must drop the oldest fifty.
        for (int i = 1; i <= app::kMaxConsoleMessages + 50; ++i)
            GlobalModule::MsgBox_cb(QStringLiteral("report %1").arg(i));
        QCOMPARE(GlobalModule::ConsoleMessages.size(), app::kMaxConsoleMessages);
        // The newest report stays at the front. Reports 1 to 50, the oldest, are the ones dropped,
        // which leaves "report 51" last.
        QCOMPARE(GlobalModule::ConsoleMessages.first(),
                 QStringLiteral("report %1").arg(app::kMaxConsoleMessages + 50));
        QCOMPARE(GlobalModule::ConsoleMessages.last(), QStringLiteral("report 51"));
        QCOMPARE(console()->NumMessagesST()->Text(),
                 QStringLiteral("1 of %1 Messages").arg(app::kMaxConsoleMessages));
    }

    void aFailureWhileReportingIsQueuedNotReportedAgain()
    {
        // The cast relies on main creating a platform::GuardedApplication.
        auto* app = static_cast<platform::GuardedApplication*>(QCoreApplication::instance());
        int reports = 0;
        app->setUnhandledFailureHook([&](const platform::Failure& failure) {
            ++reports;
            // The hook reports the failure through MsgBox_cb again while the console is being
            // shown, which tests reporting from inside a report.
            GlobalModule::MsgBox_cb(QStringLiteral("Critical Error!!!\n\n") + failure.message());
            return true;
        });
        ThrowOnConsoleShow filter;
        app->installEventFilter(&filter);
        GlobalModule::MsgBox_cb(QStringLiteral("the first failure"));
        // The filter is a local and the hook captures locals, so both are removed before the
        // assertions and before the test returns.
        app->removeEventFilter(&filter);
        app->setUnhandledFailureHook(nullptr);

        QCOMPARE(filter.thrown, 1);
        // One throw and one hook call show that the second report was queued on the open console
        // without another Show, and so without another throw.
        QCOMPARE(reports, 1);
        // The console's own failure comes first because it is the newer report.
        QCOMPARE(GlobalModule::ConsoleMessages,
                 QStringList({QStringLiteral("Critical Error!!!\n\nthe console's own failure"),
                              QStringLiteral("the first failure")}));
        QVERIFY(console());
        QCOMPARE(console()->NumMessagesST()->Text(), QStringLiteral("1 of 2 Messages"));
    }
};

int main(int argc, char** argv)
{
    qptest::TemporaryHome home;
    // Defaults to the offscreen platform, so the tests run without a display, unless the caller
    // has chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::GuardedApplication app(argc, argv);
    // A fixed 96 DPI keeps the pixel sizes checked above, such as 502 by 211 and the counter's
    // text width, the same on every machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMsgConsole tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_msgconsole.moc"
