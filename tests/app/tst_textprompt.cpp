/*
 * Tests the text prompt dialog: its fixed layout and look, the menu commands its answer field
 * handles, and every way of answering it. whenPromptShows queues a zero-time timer before the
 * modal call, so the callback runs inside the prompt's modal loop and drives it through Answer.
 * The same data rows feed two tests. answers shows a TextPromptW directly through ShowModalWithin
 * and reads ButtonPressed and the field afterwards. askThroughTheDialogs goes through
 * app::QtDialogs::promptText and checks the optional it returns.
 */
#include "TestEnvironment.h"

#include "app/QtDialogs.h"
#include "app/TextPromptW.h"
#include "platform/Dialogs.h"

#include "notewindow/frame/SelectAllEditField.h"
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `answer` on the prompt once it is shown modally.
static void whenPromptShows(std::function<void(TextPromptW*)> answer)
{
    // The zero-time timer fires only once an event loop runs, and that loop is the prompt's modal
    // one. So this must be called before the call that shows the prompt.
    QTimer::singleShot(0, [answer] {
        auto* prompt = qobject_cast<TextPromptW*>(QApplication::activeModalWidget());
        // A failed check here only leaves the lambda, and answer never runs; in answers, the later
        // check of ran also reports it.
        QVERIFY(prompt);
        answer(prompt);
    });
}

// Types `typed` into the shown prompt, then answers it the way `how` names:
// "return", "escape", "okay", "cancel", "close" or "erase" (Backspace, Return).
static void Answer(TextPromptW* shown, const QString& how, const QString& typed)
{
    // An empty typed string types nothing, so the preset text stays selected and unchanged.
    if (!typed.isEmpty())
        QTest::keyClicks(shown->TextEF(), typed);
    if (how == QLatin1String("return"))
        QTest::keyClick(shown->TextEF(), Qt::Key_Return);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(shown->TextEF(), Qt::Key_Escape);
    else if (how == QLatin1String("okay"))
        QTest::mouseClick(shown->OkayB(), Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(shown->CancelB(), Qt::LeftButton);
    else if (how == QLatin1String("close"))
        shown->close();
    else if (how == QLatin1String("erase")) {
        // Backspace deletes the whole selected preset, so Return then accepts an empty field.
        QTest::keyClick(shown->TextEF(), Qt::Key_Backspace);
        QTest::keyClick(shown->TextEF(), Qt::Key_Return);
    }
}

class TestTextPrompt : public QObject {
    Q_OBJECT
private slots:
    void layoutOfANewPrompt()
    {
        TextPromptW prompt;
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Text Prompt"));
        QCOMPARE(prompt.size(), QSize(284, 81));
        // ButtonPressed stays empty until the prompt is answered; the answers test shows it
        // becomes "Okay" or "Cancel".
        QCOMPARE(prompt.ButtonPressed, QString());
        QCOMPARE(prompt.PromptST()->text(), QStringLiteral("Enter the text:"));
        QCOMPARE(prompt.PromptST()->geometry(), QRect(10, 1, 264, 20));
        QCOMPARE(prompt.TextEF()->geometry(), QRect(10, 21, 264, 22));
        QCOMPARE(prompt.TextEF()->Text(), QString());
        QCOMPARE(prompt.CancelB()->geometry(), QRect(67, 50, 69, 20));
        QCOMPARE(prompt.OkayB()->geometry(), QRect(148, 50, 69, 20));
        QCOMPARE(prompt.CancelB()->text(), QStringLiteral("Cancel"));
        QCOMPARE(prompt.OkayB()->text(), QStringLiteral("Okay"));
        QVERIFY(prompt.OkayB()->isDefault());
        // The field and the label must carry these object names, because findChild looks them up
        // by name.
        QCOMPARE(prompt.findChild<SelectAllEditField*>(QStringLiteral("TextEF")), prompt.TextEF());
        QVERIFY(!prompt.TextEF()->Multiline());
        QCOMPARE(prompt.findChild<QLabel*>(QStringLiteral("PromptST")), prompt.PromptST());
    }

    // Question and answer are centred in the 10-point system font; Escape
    // belongs to Cancel, Return to Okay.
    void lookOfThePrompt()
    {
        TextPromptW prompt;
        QCOMPARE(prompt.PromptST()->font().pointSize(), 10);
        QCOMPARE(prompt.TextEF()->font().pointSize(), 10);
        QCOMPARE(prompt.PromptST()->alignment(), Qt::AlignCenter);
        QCOMPARE(prompt.TextEF()->document()->defaultTextOption().alignment(), Qt::AlignCenter);
        QVERIFY(!prompt.TextEF()->isReadOnly());
        QVERIFY(!prompt.CancelB()->isDefault());
    }

    // While the answer field has the focus, Select All and the two stamps act on it.
    void theFieldTakesSelectAllAndTheStamps()
    {
        TextPromptW prompt;
        for (const char* item : {"EditSelectAll", "NoteTimeStamp", "NoteDateStamp"})
            QVERIFY2(prompt.TextEF()->hasMenuHandler(QString::fromLatin1(item)), item);
        prompt.TextEF()->SetText(QStringLiteral("Groceries"));
        prompt.TextEF()->invokeMenuHandler(QStringLiteral("EditSelectAll"));
        QCOMPARE(prompt.TextEF()->textCursor().selectedText(), QStringLiteral("Groceries"));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("buttonPressed");

        // When nothing is typed, the selected preset "Groceries" is the answer.
        QTest::newRow("Return keeps the preset text") << "return"
                                                      << "" << true << "Groceries"
                                                      << "Okay";
        // Typing "Chores" over the fully selected preset replaces it, so the answer is "Chores"
        // alone.
        QTest::newRow("typing replaces the selected preset") << "return"
                                                             << "Chores" << true << "Chores"
                                                             << "Okay";
        QTest::newRow("Okay button") << "okay"
                                     << "Chores" << true << "Chores"
                                     << "Okay";
        // In the cancelling rows answered is false, so the answer column is never compared.
        QTest::newRow("Escape cancels") << "escape"
                                        << "Chores" << false << ""
                                        << "Cancel";
        QTest::newRow("Cancel button") << "cancel"
                                       << "Chores" << false << ""
                                       << "Cancel";
        // Closing the window counts as Cancel in ButtonPressed.
        QTest::newRow("window close cancels") << "close"
                                              << "Chores" << false << ""
                                              << "Cancel";
        QTest::newRow("empty answer is accepted") << "erase"
                                                  << "" << true << ""
                                                  << "Okay";
    }

    void answers()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(QString, buttonPressed);

        QWidget owner;
        owner.resize(250, 300);
        owner.show();

        // The prompt has owner as its parent, and the shown prompt must be window-modal to it.
        TextPromptW prompt(&owner);
        prompt.PromptST()->setText(QStringLiteral("Enter the title of this note:"));
        prompt.TextEF()->SetText(QStringLiteral("Groceries"));
        // Start 0 and length 9 select all nine letters of "Groceries", so any typing replaces the
        // preset instead of adding to it.
        prompt.TextEF()->SetSelStart(0);
        prompt.TextEF()->SetSelLength(9);
        bool ran = false;
        whenPromptShows([&](TextPromptW* shown) {
            ran = true;
            QCOMPARE(shown, &prompt);
            QCOMPARE(shown->windowModality(), Qt::WindowModal);
            // The prompt must be the active window before the focus check, or focusWidget would
            // not yet be the field.
            QVERIFY(QTest::qWaitForWindowActive(shown));
            QCOMPARE(QApplication::focusWidget(), shown->TextEF());
            QCOMPARE(shown->TextEF()->textCursor().selectedText(), QStringLiteral("Groceries"));
            Answer(shown, how, typed);
        });
        // Returns only after Answer has closed the prompt. The object still exists, so its button
        // and text can be read below.
        prompt.ShowModalWithin(&owner);
        QVERIFY(ran);
        QVERIFY(!prompt.isVisible());
        QCOMPARE(prompt.ButtonPressed, buttonPressed);
        // A cancelled prompt keeps whatever was typed, so its text is checked only for answered
        // rows.
        if (answered)
            QCOMPARE(prompt.TextEF()->Text(), answer);
    }

    // Reuses the answers rows; the buttonPressed column is left unfetched here.
    void askThroughTheDialogs_data() { answers_data(); }

    void askThroughTheDialogs()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(bool, answered);
        QFETCH(QString, answer);

        QWidget owner;
        owner.show();
        whenPromptShows([&](TextPromptW* shown) {
            QCOMPARE(shown->windowTitle(), QStringLiteral("Text Prompt"));
            QCOMPARE(shown->PromptST()->text(), QStringLiteral("Enter the title of this note:"));
            QCOMPARE(shown->TextEF()->Text(), QStringLiteral("Groceries"));
            QCOMPARE(shown->TextEF()->textCursor().selectedText(), QStringLiteral("Groceries"));
            QCOMPARE(shown->parentWidget(), &owner);
            Answer(shown, how, typed);
        });
        // promptText returns no value on Cancel, Escape or close, and a value on Okay, even an
        // empty one.
        app::QtDialogs real;
        const std::optional<QString> result =
            real.promptText(&owner, QStringLiteral("Text Prompt"),
                            QStringLiteral("Enter the title of this note:"), QStringLiteral("Groceries"));
        QCOMPARE(result.has_value(), answered);
        if (answered)
            QCOMPARE(*result, answer);
        // The dialog must not outlive the call as a child of owner.
        QVERIFY(owner.findChildren<TextPromptW*>().isEmpty());  // closed and gone
    }
};

QP_TEST_MAIN(TestTextPrompt)
#include "tst_textprompt.moc"
