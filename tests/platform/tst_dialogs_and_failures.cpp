/*
 * Checks the dialogs the tests script in place of a user, the unattended scope that logs what it
 * would have shown, the data the failure classes carry, and how WriteFileOrReport words a failed
 * save. Before the slots run, main makes a temporary home and sets the offscreen platform. It puts
 * SIGXFSZ back to its default and then builds the GuardedApplication. It sends an event that
 * throws and returns 1 unless the guard hands that failure to the hook. Because the signal is
 * reset before the application is made, the file size test can tell that the application itself
 * ignores SIGXFSZ.
 */
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "platform/Application.h"
#include "platform/files/FolderItem.h"
#include "platform/ReportedWrite.h"

#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace platform;

namespace {
// Throws NilObjectException when it receives a QEvent::User event and passes every other event to
// QObject, so main can make a handler throw inside the event dispatch.
class Thrower : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw NilObjectException(QStringLiteral("boom"));
        return QObject::event(event);
    }
};
}  // namespace

// Its slots run only after main has checked the guard, so every test runs under a
// GuardedApplication that ignores SIGXFSZ.
class TestDialogsAndFailures : public QObject {
    Q_OBJECT
private slots:
    void scriptedDialogsAnswerFromQueues()
    {
        qptest::ScopedScriptedDialogs script;
        // Only one answer is queued: the first alert takes it, and the second finds the queue
        // empty.
        script->alertAnswers.enqueue(AlertAnswer::Alternate);
        Alert question;
        question.message = QStringLiteral("Save?");
        question.cancelButton = QStringLiteral("Cancel");
        QCOMPARE(dialogs().alert(nullptr, question), AlertAnswer::Alternate);
        // An unanswered alert with a cancel button answers Cancel.
        QCOMPARE(dialogs().alert(nullptr, question), AlertAnswer::Cancel);
        // Counts the one alert that found no queued answer; the answered one does not count.
        QCOMPARE(script->unanswered, 1);
        dialogs().message(nullptr, QStringLiteral("Hello"));
        // asked records every question in order, each prefixed with its kind, and that includes
        // the unanswered alert.
        QCOMPARE(script->asked,
                 QStringList({QStringLiteral("alert: Save?"), QStringLiteral("alert: Save?"),
                              QStringLiteral("message: Hello")}));
    }

    void scopedDialogsRestoresPrevious()
    {
        // Keeps the address of the dialogs in force before the scope, to compare with the one
        // after it.
        Dialogs* before = &dialogs();
        {
            qptest::ScopedScriptedDialogs script;
            QVERIFY(&dialogs() != before);
        }
        // Leaving the scope puts back the very same object, not just an equal one.
        QCOMPARE(&dialogs(), before);
    }

    // While nobody answers, messages go to the log and are kept, so that
    // they can be shown once someone is there; the dialogs come back after.
    void unattendedDialogsKeepTheMessagesTheyLogged()
    {
        qptest::ScopedScriptedDialogs script;
        {
            // While this scope lives, dialogs go to the log as warnings instead of to the script.
            UnattendedDialogsScope unattended;
            // ignoreMessage makes the test fail unless this exact warning is logged, and it keeps
            // the warning out of the output.
            QTest::ignoreMessage(QtWarningMsg, "The disk is full.");
            dialogs().message(nullptr, QStringLiteral("The disk is full."));
            Alert question;
            question.message = QStringLiteral("Save?");
            question.cancelButton = QStringLiteral("Cancel");
            // The alert is logged as "Save? ", with a trailing space, and the expected text has to
            // match it exactly.
            QTest::ignoreMessage(QtWarningMsg, "Save? ");
            // No one answers while unattended, so an alert with a cancel button gets Cancel.
            QCOMPARE(dialogs().alert(nullptr, question), AlertAnswer::Cancel);
            // Only the message is kept for later; the alert is logged but not kept.
            QCOMPARE(unattended.loggedMessages(), QStringList {"The disk is full."});
        }
        // Nothing reached the script while the unattended scope was in force.
        QVERIFY(script->asked.isEmpty());
        dialogs().message(nullptr, QStringLiteral("Back"));
        // Once that scope is gone, messages reach the script again.
        QCOMPARE(script->messages, QStringList {"Back"});
    }

    void failureClassesCarryTheirData()
    {
        const XmlException xml(QStringLiteral("bad"), 12, QStringLiteral("ToDoItem"));
        QCOMPARE(xml.line(), 12);
        QCOMPARE(xml.node(), QStringLiteral("ToDoItem"));
        QCOMPARE(xml.className(), QStringLiteral("XmlException"));
        int value = 1;
        // NotNil hands back the very pointer it was given when that pointer is not null.
        QCOMPARE(NotNil(&value), &value);
        int* none = nullptr;
        QVERIFY_THROWS_EXCEPTION(NilObjectException, NotNil(none));
    }

    void aSaveBeyondTheFileSizeLimitIsReported()
    {
        // The application ignores the signal that would end the program.
        struct sigaction current { };
        // A null new action reads the current disposition and changes nothing.
        sigaction(SIGXFSZ, nullptr, &current);
        // main set the default, so SIG_IGN here must come from GuardedApplication. Without it,
        // writing past RLIMIT_FSIZE would end the process with SIGXFSZ, and the write would not
        // just fail with EFBIG.
        QVERIFY(current.sa_handler == SIG_IGN);

        const FolderItem file = SpecialFolder::Home().child(QStringLiteral("big.qpxml"));
        // The old contents read back after the failed save show that a false result here means
        // this write worked.
        QVERIFY(!file.writeAllAtomically("old contents"));
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered, to 1000 bytes, so the 5000-byte write goes past it and
        // the old limit can still be set back.
        small.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &small);
        qptest::ScopedScriptedDialogs script;
        const bool written = WriteFileOrReport(file, QByteArray(5000, 'x'));
        // The limit is set back right after the write, before any check that could return early
        // and leave it in place for later tests.
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(!written);
        QCOMPARE(script->messages.size(), 1);
        QVERIFY(
            script->messages[0].startsWith("The file \"" + file.absolutePath() + "\" could not be written."));
        // The atomic write left the 12 bytes that were there before.
        QCOMPARE(*file.readAll(qptest::kReadLimit), QByteArray("old contents"));
        QVERIFY(script->messages[0].endsWith(QStringLiteral("Its previous contents were left unchanged.")));
    }

    // A first save that fails never speaks of contents kept: there was no
    // file, and none is left behind.
    void aFailedFirstSaveSaysNoFileWasMade()
    {
        // The folder "gone" is never made, so the write has nowhere to put the file.
        const FolderItem folder = SpecialFolder::Home().child(QStringLiteral("gone"));
        const FolderItem file = folder.child(QStringLiteral("Plan.qpxml"));
        qptest::ScopedScriptedDialogs script;
        QVERIFY(!WriteFileOrReport(file, QByteArray("contents")));
        QCOMPARE(script->messages.size(), 1);
        const QString& message = script->messages[0];
        QVERIFY(message.startsWith("The file \"" + file.absolutePath() + "\" could not be written."));
        QVERIFY(!message.contains(QStringLiteral("previous contents")));
        QVERIFY(message.endsWith(QStringLiteral("The file was not made: nothing was written.")));
        QVERIFY(!file.exists());
        // The failed save did not create the folder either.
        QVERIFY(!folder.exists());
    }
};

// The guard needs a GuardedApplication, so this test has a main of its own.
int main(int argc, char** argv)
{
    qptest::TemporaryHome home;
    // The offscreen platform lets the application start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The file size test checks that the application sets this to SIG_IGN, so it must not start
    // out ignored.
    std::signal(SIGXFSZ, SIG_DFL);  // as a new process has it
    GuardedApplication app(argc, argv);

    // A failure thrown inside an event handler reaches the hook, not the loop.
    QString seen;
    // Records the class name and message joined by a colon, and returns true.
    app.setUnhandledFailureHook([&](const Failure& failure) {
        seen = failure.className() + u':' + failure.message();
        return true;
    });
    Thrower thrower;
    QEvent event(QEvent::User);
    // sendEvent goes through QCoreApplication::notify, where the guard catches what Thrower
    // throws.
    QCoreApplication::sendEvent(&thrower, &event);
    // Ends with 1 before any slot runs if the hook saw nothing or saw another failure.
    if (seen != QStringLiteral("NilObjectException:boom")) {
        qCritical("notify guard did not hand the failure to the hook");
        return 1;
    }

    TestDialogsAndFailures tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_dialogs_and_failures.moc"
