/*
 * Checks that a TerminationSignals object turns SIGTERM, SIGINT and SIGHUP into its received
 * signal, carrying the signal number and emitted later from the event loop rather than inside the
 * handler. It also checks that a burst of raises is delivered one emission per raise, in order,
 * that the handlers installed before the object are back once it is destroyed, and that a receiver
 * may delete the object while more signals are still pending.
 */
#include "TestEnvironment.h"

#include "platform/TerminationSignals.h"

#include <QSignalSpy>

#include <csignal>

using platform::TerminationSignals;

namespace {
// Written from a C signal handler, so it is a volatile sig_atomic_t, the only object type such a
// handler may portably store to.
volatile std::sig_atomic_t g_earlierHandlerRan = 0;
extern "C" void earlierHandler(int)
{
    g_earlierHandlerRan = 1;
}
}  // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    void eachSignalArrivesOnTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void eachSignalArrivesOnTheEventLoop()
    {
        // One run per row, so each of the three signals is caught by a fresh object.
        QFETCH(int, signalNumber);
        TerminationSignals signals_;
        QSignalSpy spy(&signals_, &TerminationSignals::received);
        ::raise(signalNumber);
        // Nothing is delivered from inside the signal handler itself.
        QCOMPARE(spy.count(), 0);
        // wait() runs the event loop until the emission arrives or 2000 ms pass.
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }

    void aBurstOfSignalsIsDeliveredWhole()
    {
        TerminationSignals signals_;
        QSignalSpy spy(&signals_, &TerminationSignals::received);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ::raise(SIGTERM);
        // QTRY_COMPARE keeps spinning the event loop, so three emissions show no two raises of the
        // same signal were merged; index 1 being SIGINT shows their order is kept.
        QTRY_COMPARE(spy.count(), 3);
        QCOMPARE(spy.at(1).first().toInt(), int(SIGINT));
    }

    void theEarlierHandlersComeBackAfterwards()
    {
        struct sigaction earlier = {};
        earlier.sa_handler = earlierHandler;
        sigemptyset(&earlier.sa_mask);
        struct sigaction saved = {};
        ::sigaction(SIGHUP, &earlier, &saved);
        {
            TerminationSignals signals_;
            QSignalSpy spy(&signals_, &TerminationSignals::received);
            ::raise(SIGHUP);
            QVERIFY(spy.wait(2000));
            // While the catcher exists, the earlier handler must not be chained to.
            QCOMPARE(g_earlierHandlerRan, 0);
        }
        ::raise(SIGHUP);
        // ::raise runs the restored handler before returning, so the flag is set at once.
        QCOMPARE(g_earlierHandlerRan, 1);
        ::sigaction(SIGHUP, &saved, nullptr);
    }

    void aReceiverMayEndTheCatcher()
    {
        auto* catcher = new TerminationSignals;
        int received = 0;
        connect(catcher, &TerminationSignals::received, this, [&] {
            ++received;
            // Deleting here, with a second SIGTERM still pending, must not lead to a later
            // emission on the freed object.
            delete catcher;
        });
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        QTRY_COMPARE(received, 1);
        // Gives the pending second signal time to be delivered if it wrongly were.
        QTest::qWait(50);
        QCOMPARE(received, 1);
    }
};

QP_TEST_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
