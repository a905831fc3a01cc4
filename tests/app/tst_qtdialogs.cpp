/*
 * Tests the Qt dialogs behind the platform dialog calls, and the line breaking that long messages
 * get. Each dialog call blocks in its own modal event loop until it is answered. So every test
 * first queues a zero-delay timer, and the timer's callback runs inside that loop. The callback
 * finds the active modal widget, records what it shows and then answers or closes it, which lets
 * the blocking call return. The recorded values are checked only after the call returns, and the
 * answer is checked against the expected one.
 */
#include "TestEnvironment.h"

#include "app/QtDialogs.h"
#include "platform/Dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs `answer` on the alert once it is shown modally.
void whenAlertShows(std::function<void(QMessageBox*)> answer)
{
    // A zero-delay timer fires at the next pass of whichever event loop is running, which here is
    // the dialog's modal loop, so this must be called before the dialog call. `answer` is copied
    // in because this function returns long before the timer fires.
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // QVERIFY only returns from the lambda, so a failure here is recorded but the dialog call
        // is not answered by `answer`.
        QVERIFY(box);
        answer(box);
    });
}

// Each caption differs from the role it fills: "Download" is the cancel button. This lets tests
// tell a button's text apart from the answer it gives.
platform::Alert threeButtons()
{
    platform::Alert alert;
    alert.message = QStringLiteral("A newer version of Quillpads exists!");
    alert.actionButton = QStringLiteral("Okay");
    alert.cancelButton = QStringLiteral("Download");
    alert.alternateButton = QStringLiteral("Do Not Check For Updates");
    return alert;
}

}  // namespace

// Each private slot is one test, and each one reaches the blocking dialogs through the timer
// callbacks described above.
class TestQtDialogs : public QObject {
    Q_OBJECT

private slots:
    // The message and explanation are given markup; every label showing text must be plain text
    // that opens no links, and the raw markup must appear word for word.
    void alertTextsArePlainTextWithoutLinks()
    {
        platform::Alert alert = threeButtons();
        alert.message = QStringLiteral("<b>bold</b>");
        alert.explanation = QStringLiteral("<a href=\"https://evil.example/\">click</a> <img src=x>");
        QStringList shown;
        whenAlertShows([&shown](QMessageBox* box) {
            for (QLabel* label : box->findChildren<QLabel*>()) {
                // Labels with no text are skipped, so only labels that show the alert's strings
                // are checked.
                if (label->text().isEmpty())
                    continue;
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QVERIFY(!label->openExternalLinks());
                shown << label->text();
            }
            // Any button ends the alert; which answer it gives does not matter to this test.
            box->buttons().first()->click();
        });
        app::QtDialogs().alert(nullptr, alert);
        // Finding the exact markup string proves the text was neither rendered nor escaped.
        QVERIFY(shown.contains(QStringLiteral("<a href=\"https://evil.example/\">click</a> <img src=x>")));
        QVERIFY(shown.contains(QStringLiteral("<b>bold</b>")));
    }

    // A message names files: its text can be selected and copied, and Return
    // still answers it.
    void aMessagesTextCanBeCopied()
    {
        QString copied;
        whenAlertShows([&copied](QMessageBox* box) {
            QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
            QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
            QLabel* text = nullptr;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text() == QStringLiteral("/home/a.qpxml"))
                    text = label;
            QVERIFY(text);
            // Selecting and copying through key sequences checks keyboard selection in practice,
            // not just the flags checked above.
            text->setFocus();
            QTest::keySequence(text, QKeySequence::SelectAll);
            QTest::keySequence(text, QKeySequence::Copy);
            copied = QGuiApplication::clipboard()->text();
            // Return is expected to answer the box through its default button, so one must be set.
            QVERIFY(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
        app::QtDialogs().message(nullptr, QStringLiteral("/home/a.qpxml"));
        QCOMPARE(copied, QStringLiteral("/home/a.qpxml"));
    }

    // A long line indented under a heading keeps its indent on every line it
    // takes in the box: it is broken between words, each part indented, and
    // the box is wide enough to break none of them again.
    void indentedLinesKeepTheirIndentWhenBroken()
    {
        // The message is a heading, a blank line, a quoted heading, the reason indented by four
        // spaces, a blank line, then the tail with no indent. So the reason starts at index 3 of
        // the shown lines.
        const QString reason = QStringLiteral(
            "The folder \"/home/someone/Documents/notes\" on the way to this file has been moved or "
            "removed since the note was opened or last saved. Quillpads does not make it again: the note "
            "stays open with its changes.");
        const QString tail = QStringLiteral(
            "To quit without its changes, close the note, choose \"Don't Save\", and quit again; the note "
            "keeps its changes until then.");
        const QString text = QStringLiteral("A note could not be written, so Quillpads did not quit!\n\n"
                                            "\"Stuck\"\n    ") +
            reason + QStringLiteral("\n\n") + tail;
        QStringList shownLines;
        bool fits = true;
        whenAlertShows([&](QMessageBox* box) {
            for (QLabel* label : box->findChildren<QLabel*>()) {
                // Only the label that shows the message is checked, found by its first words.
                if (!label->text().startsWith(QStringLiteral("A note could not")))
                    continue;
                shownLines = label->text().split(u'\n');
                const QFontMetrics metrics(label->font());
                for (const QString& line : std::as_const(shownLines))
                    fits = fits && metrics.horizontalAdvance(line) <= label->contentsRect().width();
            }
            box->buttons().first()->click();
        });
        app::QtDialogs().message(nullptr, text);
        // The unbroken text already has six lines, so this checks that the structure survived.
        QVERIFY(shownLines.size() > 5);
        QVERIFY(fits);
        // The first empty line at or after index 3 ends the reason, and gap > 3 means the reason
        // has at least one line.
        const qsizetype gap = shownLines.indexOf(QString(), 3);
        QVERIFY(gap > 3);
        const QStringList reasonLines = shownLines.mid(3, gap - 3);
        // The line under no heading is broken too, and nothing is cut off.
        QCOMPARE(shownLines.mid(gap + 1).join(u' '), tail);
        QString joined;
        for (const QString& line : reasonLines) {
            // Each reason line starts with exactly four spaces: the fifth character must not be a
            // space.
            QVERIFY2(line.startsWith(QStringLiteral("    ")) && line[4] != u' ', qPrintable(line));
            // Removing the indent and joining with single spaces must rebuild the reason word for
            // word.
            joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + line.mid(4);
        }
        QCOMPARE(joined, reason);
        QCOMPARE(shownLines.mid(0, 3),
                 (QStringList {"A note could not be written, so Quillpads did not quit!", "", "\"Stuck\""}));
    }

    void brokenLinesKeepWordsAndQuotedNamesWhole()
    {
        // The application font is used so that measured widths match the ones the breaking is
        // judged by.
        const QFontMetrics metrics(QApplication::font());
        const int width = metrics.averageCharWidth() * 20;
        const QString longPlain(200, u'x');
        // The indented run of 100 y's is wider than 20 average characters. It stays whole, and "z"
        // moves to a new line with the same indent.
        const QString longWord = QStringLiteral("    ") + QString(100, u'y') + QStringLiteral(" z");
        // 200 x's contain no blank, so the line stays whole; blank lines and the short indented
        // line pass through unchanged.
        QCOMPARE(app::BrokenLines(longPlain + "\n\n  short", metrics, width), longPlain + "\n\n  short");
        // The width holds "aaaa bbbb c" but not "aaaa bbbb cccc", so each line takes two words:
        // three lines of two.
        QCOMPARE(app::BrokenLines(QStringLiteral("aaaa bbbb cccc dddd eeee ffff"), metrics,
                                  metrics.horizontalAdvance(QStringLiteral("aaaa bbbb c"))),
                 QStringLiteral("aaaa bbbb\ncccc dddd\neeee ffff"));
        // A word wider than the line stays whole.
        QCOMPARE(app::BrokenLines(longWord, metrics, width),
                 QStringLiteral("    ") + QString(100, u'y') + QStringLiteral("\n    z"));
        // A quoted name is not broken where a blank outside the quotes will do.
        QCOMPARE(app::BrokenLines(QStringLiteral("    The file \"a b c d\" could not be written."), metrics,
                                  metrics.horizontalAdvance(QStringLiteral("    The file \"a b c"))),
                 QStringLiteral("    The file\n    \"a b c d\"\n    could not be\n    written."));
    }

    // With a cancel button, dismissing answers Cancel; without one it answers Action. A given
    // dismissAnswer overrides either default, for Escape and for closing alike.
    void dismissingAnAlert_data()
    {
        QTest::addColumn<bool>("cancelButton");  // else the alert has none
        QTest::addColumn<int>("dismissAnswer");  // -1: none given
        QTest::addColumn<bool>("escape");        // else the window manager's close
        QTest::addColumn<int>("expected");
        // Answers are stored as ints so that -1 can mark "not given".
        const int action = int(platform::AlertAnswer::Action);
        const int cancel = int(platform::AlertAnswer::Cancel);
        QTest::newRow("escape, default") << true << -1 << true << cancel;
        QTest::newRow("close, default") << true << -1 << false << cancel;
        QTest::newRow("escape answers the action") << true << action << true << action;
        QTest::newRow("close answers the action") << true << action << false << action;
        QTest::newRow("escape, no cancel button, default") << false << -1 << true << action;
        QTest::newRow("escape, no cancel button, answers cancel") << false << cancel << true << cancel;
        QTest::newRow("close, no cancel button, answers cancel") << false << cancel << false << cancel;
    }

    void dismissingAnAlert()
    {
        QFETCH(bool, cancelButton);
        QFETCH(int, dismissAnswer);
        QFETCH(bool, escape);
        platform::Alert alert = threeButtons();
        // Clearing the caption leaves the alert with no cancel button.
        if (!cancelButton)
            alert.cancelButton.clear();
        if (dismissAnswer >= 0)
            alert.dismissAnswer = platform::AlertAnswer(dismissAnswer);
        QStringList shownButtons;
        whenAlertShows([escape, &shownButtons](QMessageBox* box) {
            for (const QAbstractButton* button : box->buttons()) {
                // Only visible buttons count, so a button kept in the box but hidden is not
                // treated as shown.
                if (button->isVisible())
                    shownButtons << button->text();
            }
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        QTEST(int(app::QtDialogs().alert(nullptr, alert)), "expected");
        // Only the alert's own buttons are shown.
        QStringList wantButtons {alert.actionButton, alert.alternateButton};
        if (cancelButton)
            wantButtons << alert.cancelButton;
        // Button order is not under test, so both lists are sorted before comparing.
        shownButtons.sort();
        wantButtons.sort();
        QCOMPARE(shownButtons, wantButtons);
    }

    // Return presses the default button: the action's unless the alert names
    // another (a question whose safe answer is Cancel).
    void returnAnswersTheDefault_data()
    {
        QTest::addColumn<int>("defaultAnswer");  // -1: none given
        QTest::addColumn<int>("expected");
        QTest::newRow("none given") << -1 << int(platform::AlertAnswer::Action);
        QTest::newRow("cancel") << int(platform::AlertAnswer::Cancel) << int(platform::AlertAnswer::Cancel);
        QTest::newRow("alternate") << int(platform::AlertAnswer::Alternate)
                                   << int(platform::AlertAnswer::Alternate);
    }
    void returnAnswersTheDefault()
    {
        QFETCH(int, defaultAnswer);
        platform::Alert alert = threeButtons();
        if (defaultAnswer >= 0)
            alert.defaultAnswer = platform::AlertAnswer(defaultAnswer);
        // Pressing Return alone answers, so the result shows which button was the default.
        whenAlertShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        QTEST(int(app::QtDialogs().alert(nullptr, alert)), "expected");
    }

    void buttonsAnswerAsNamed()
    {
        platform::Alert alert = threeButtons();
        // Each caption must give its own answer: "Download" gives Cancel although it does not read
        // as one.
        for (const auto& [caption, answer] :
             {std::pair {QStringLiteral("Okay"), platform::AlertAnswer::Action},
              std::pair {QStringLiteral("Download"), platform::AlertAnswer::Cancel},
              std::pair {QStringLiteral("Do Not Check For Updates"), platform::AlertAnswer::Alternate}}) {
            // Structured bindings can't be captured before C++20, so the caption is copied into an
            // init-capture.
            whenAlertShows([caption = caption](QMessageBox* box) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == caption)
                        button->click();
                }
            });
            // The same alert is shown three times; each pass queues its own timer before its call.
            QCOMPARE(app::QtDialogs().alert(nullptr, alert), answer);
        }
    }

    // The folder dialog shows its prompt in the dialog, not as its title,
    // names its choosing button and answers the chosen folder.
    void theFolderDialogShowsItsPromptAndNamesItsChoosingButton()
    {
        // The dialog starts in the temp folder; accepting it without picking anything must answer
        // that folder.
        const QString start = QDir::tempPath();
        const QString prompt = QStringLiteral("Select a Default Save Folder for Quillpad Files.");
        QString caption;
        QString title;
        QStringList shownLabels;
        // Captures by reference are fine here because the call below blocks until this callback
        // has answered the dialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            caption = dialog->labelText(QFileDialog::Accept);
            title = dialog->windowTitle();
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->isVisible())
                    shownLabels << label->text();
            }
            // Calling the accept slot by name closes the dialog with its current folder as the
            // choice.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<platform::FolderItem> chosen = app::QtDialogs().chooseFolderWithPrompt(
            nullptr, platform::FolderItem(start), prompt, QStringLiteral("Select"));
        QCOMPARE(caption, QStringLiteral("Select"));
        QVERIFY2(shownLabels.contains(prompt), qPrintable(shownLabels.join(u'|')));
        QVERIFY(!title.contains(prompt));
        QVERIFY(chosen);
        QCOMPARE(chosen->absolutePath(), QDir(start).absolutePath());

        // Closing instead of accepting must answer no folder.
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QVERIFY(!app::QtDialogs().chooseFolderWithPrompt(nullptr, platform::FolderItem(start), prompt,
                                                         QStringLiteral("Select")));
    }

    // The save dialog asks before it takes a file that is there, whether to
    // replace it, but not about a file the program refuses (with a message
    // of its own once the dialog has closed): the name typed is judged as
    // the dialog takes it, with the suggested name's extension added.
    void theSaveDialogAsksToReplaceAllButARefusedFile_data()
    {
        // typed is the name entered; refusedName is empty when no file is refused; asks tells
        // whether the replace question must appear.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusedName");
        QTest::addColumn<bool>("asks");
        QTest::newRow("the refused file") << "Shop.qpxml"
                                          << "Shop.qpxml" << false;
        // "Shop" gets the suggested name's extension before it is judged, so it is still the
        // refused file.
        QTest::newRow("the refused file, typed without its extension") << "Shop"
                                                                       << "Shop.qpxml" << false;
        QTest::newRow("another file, with a file refused") << "Tools.qpxml"
                                                           << "Shop.qpxml" << true;
        QTest::newRow("a file, with none refused") << "Shop.qpxml"
                                                   << "" << true;
    }
    void theSaveDialogAsksToReplaceAllButARefusedFile()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusedName);
        QFETCH(bool, asks);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QDir dir(folder.path());
        // Both files exist, so every typed name in the data names a file that is already there.
        for (const char* name : {"Shop.qpxml", "Tools.qpxml"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("<QuillpadData/>") > 0);
        }
        // Left empty when no file is refused.
        platform::RefusedFile refused;
        if (!refusedName.isEmpty()) {
            const QString refusedPath = dir.filePath(refusedName);
            refused = [refusedPath](const platform::FolderItem& file) {
                return file.absolutePath() == refusedPath;
            };
        }
        // What the dialog asked once the name was chosen, answered "Yes";
        // shared, as the look may come once the dialog has closed.
        auto questions = std::make_shared<QStringList>();
        auto looked = std::make_shared<bool>(false);
        // The inner timer is queued before accept. If the dialog asks, the timer fires in the
        // question's modal loop; if not, it fires only after the dialog has closed.
        QTimer::singleShot(0, [typed, questions, looked] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectFile(typed);
            QTimer::singleShot(0, [questions, looked] {
                *looked = true;
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    *questions << box->text();
                    // Answering Yes lets the dialog take the existing file.
                    box->button(QMessageBox::Yes)->click();
                }
            });
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<platform::FolderItem> chosen = app::QtDialogs().saveFileWithPrompt(
            nullptr, QStringLiteral("Save Your Note"), platform::FolderItem(folder.path()),
            QStringLiteral("Shop.qpxml"), {}, QStringLiteral("Enter a name for your Quillpad file."),
            refused);
        // With no question, the inner timer runs only once the save call has returned, so the
        // event loop is spun until it has looked.
        QTRY_VERIFY(*looked);
        // For example, "Shop" becomes "Shop.qpxml", while "Tools.qpxml" stays as typed.
        const QString taken =
            typed.endsWith(QStringLiteral(".qpxml")) ? typed : typed + QStringLiteral(".qpxml");
        QCOMPARE(*questions,
                 asks ? QStringList {taken + QStringLiteral(" already exists.\nDo you want to replace it?")}
                      : QStringList());
        // A refused file is still answered as chosen; only the replace question is skipped.
        QVERIFY(chosen);
        QCOMPARE(chosen->absolutePath(), dir.filePath(taken));
    }
};

QP_TEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
