#include "TestEnvironment.h"

#include "app/QtDialogs.h"
#include "platform/Dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` on the alert once it is shown modally.
void whenAlertShows(std::function<void(QMessageBox*)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        answer(box);
    });
}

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

class TestQtDialogs : public QObject {
    Q_OBJECT

private slots:
    void alertTextsArePlainTextWithoutLinks()
    {
        platform::Alert alert = threeButtons();
        alert.message = QStringLiteral("<b>bold</b>");
        alert.explanation = QStringLiteral("<a href=\"https://evil.example/\">click</a> <img src=x>");
        QStringList shown;
        whenAlertShows([&shown](QMessageBox* box) {
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text().isEmpty())
                    continue;
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QVERIFY(!label->openExternalLinks());
                shown << label->text();
            }
            box->buttons().first()->click();
        });
        app::QtDialogs().alert(nullptr, alert);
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
            text->setFocus();
            QTest::keySequence(text, QKeySequence::SelectAll);
            QTest::keySequence(text, QKeySequence::Copy);
            copied = QGuiApplication::clipboard()->text();
            QVERIFY(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
        app::QtDialogs().message(nullptr, QStringLiteral("/home/a.qpxml"));
        QCOMPARE(copied, QStringLiteral("/home/a.qpxml"));
    }

    void dismissingAnAlert_data()
    {
        QTest::addColumn<bool>("cancelButton");  // else the alert has none
        QTest::addColumn<int>("dismissAnswer");  // -1: none given
        QTest::addColumn<bool>("escape");        // else the window manager's close
        QTest::addColumn<int>("expected");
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
        if (!cancelButton)
            alert.cancelButton.clear();
        if (dismissAnswer >= 0)
            alert.dismissAnswer = platform::AlertAnswer(dismissAnswer);
        QStringList shownButtons;
        whenAlertShows([escape, &shownButtons](QMessageBox* box) {
            for (const QAbstractButton* button : box->buttons()) {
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
        whenAlertShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        QTEST(int(app::QtDialogs().alert(nullptr, alert)), "expected");
    }

    void buttonsAnswerAsNamed()
    {
        platform::Alert alert = threeButtons();
        for (const auto& [caption, answer] :
             {std::pair {QStringLiteral("Okay"), platform::AlertAnswer::Action},
              std::pair {QStringLiteral("Download"), platform::AlertAnswer::Cancel},
              std::pair {QStringLiteral("Do Not Check For Updates"), platform::AlertAnswer::Alternate}}) {
            whenAlertShows([caption = caption](QMessageBox* box) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == caption)
                        button->click();
                }
            });
            QCOMPARE(app::QtDialogs().alert(nullptr, alert), answer);
        }
    }

    // The folder dialog shows its prompt in the dialog, not as its title,
    // names its choosing button and answers the chosen folder.
    void theFolderDialogShowsItsPromptAndNamesItsChoosingButton()
    {
        const QString start = QDir::tempPath();
        const QString prompt = QStringLiteral("Select a Default Save Folder for Quillpad Files.");
        QString caption;
        QString title;
        QStringList shownLabels;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            caption = dialog->labelText(QFileDialog::Accept);
            title = dialog->windowTitle();
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->isVisible())
                    shownLabels << label->text();
            }
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<platform::FolderItem> chosen = app::QtDialogs().chooseFolderWithPrompt(
            nullptr, platform::FolderItem(start), prompt, QStringLiteral("Select"));
        QCOMPARE(caption, QStringLiteral("Select"));
        QVERIFY2(shownLabels.contains(prompt), qPrintable(shownLabels.join(u'|')));
        QVERIFY(!title.contains(prompt));
        QVERIFY(chosen);
        QCOMPARE(chosen->absolutePath(), QDir(start).absolutePath());

        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QVERIFY(!app::QtDialogs().chooseFolderWithPrompt(nullptr, platform::FolderItem(start), prompt,
                                                         QStringLiteral("Select")));
    }
};

QP_TEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
