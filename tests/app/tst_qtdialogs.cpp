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
        QTest::addColumn<int>("dismissAnswer");  // -1: none given
        QTest::addColumn<bool>("escape");        // else the window manager's close
        QTest::addColumn<int>("expected");
        const int action = int(platform::AlertAnswer::Action);
        const int cancel = int(platform::AlertAnswer::Cancel);
        QTest::newRow("escape, default") << -1 << true << cancel;
        QTest::newRow("close, default") << -1 << false << cancel;
        QTest::newRow("escape answers the action") << action << true << action;
        QTest::newRow("close answers the action") << action << false << action;
    }

    void dismissingAnAlert()
    {
        QFETCH(int, dismissAnswer);
        QFETCH(bool, escape);
        platform::Alert alert = threeButtons();
        if (dismissAnswer >= 0)
            alert.dismissAnswer = platform::AlertAnswer(dismissAnswer);
        whenAlertShows([escape](QMessageBox* box) {
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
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

    void theFolderDialogNamesItsChoosingButtonAndAnswersTheChosenFolder()
    {
        const QString start = QDir::tempPath();
        QString caption;
        QTimer::singleShot(0, [&caption] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            caption = dialog->labelText(QFileDialog::Accept);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<platform::FolderItem> chosen =
            app::QtDialogs().chooseFolderWithCaption(nullptr, QStringLiteral("Select a folder"),
                                                     platform::FolderItem(start), QStringLiteral("Select"));
        QCOMPARE(caption, QStringLiteral("Select"));
        QVERIFY(chosen);
        QCOMPARE(chosen->absolutePath(), QDir(start).absolutePath());

        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QVERIFY(!app::QtDialogs().chooseFolderWithCaption(nullptr, QStringLiteral("Select a folder"),
                                                          platform::FolderItem(start),
                                                          QStringLiteral("Select")));
    }
};

QP_TEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
