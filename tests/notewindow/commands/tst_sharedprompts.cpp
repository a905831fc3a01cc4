// The shared save prompt and save dialog.

#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/XMLPreferences.h"
#include "notewindow/commands/SharedPrompts.h"

using platform::AlertAnswer;
using platform::FolderItem;

// Drives GlobalModule's save prompt and Save As dialog through scripted dialogs: each test queues
// the answers first, then checks the returned value and what the dialogs recorded.
class TestSharedPrompts : public QObject {
    Q_OBJECT

    std::unique_ptr<qptest::ScopedScriptedDialogs> m_dialogs;
    // The first dereference goes through the unique_ptr, the second through the scoped object. It
    // is only valid between init and cleanup, while m_dialogs holds an object.
    qptest::ScriptedDialogs& dialogs() { return **m_dialogs; }

private slots:
    // Opened once before any test, because GetSaveAsQuillpadFile reads the DefaultSaveLocation
    // preference from this store.
    void initTestCase() { XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName); }
    // A fresh scripted-dialog scope for each test and each data row, so queued answers and
    // recorded alerts never carry over from one row to the next.
    void init() { m_dialogs = std::make_unique<qptest::ScopedScriptedDialogs>(); }
    void cleanup() { m_dialogs.reset(); }

    void promptForSave_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("Save") << "Groceries" << int(AlertAnswer::Action) << "Save"
                              << "Do you want to save changes to Groceries before closing?";
        QTest::newRow("Don't Save") << "Groceries" << int(AlertAnswer::Alternate) << "Don'tSave"
                                    << "Do you want to save changes to Groceries before closing?";
        // The title is placed into the message as it is, so an empty title leaves two spaces
        // between "to" and "before".
        QTest::newRow("Cancel, empty title") << "" << int(AlertAnswer::Cancel) << "Cancel"
                                             << "Do you want to save changes to  before closing?";
    }
    void promptForSave()
    {
        QFETCH(QString, title);
        QFETCH(int, answer);
        QFETCH(QString, result);
        QFETCH(QString, message);
        // The answer must be queued before the call, because the prompt takes it from the queue.
        // The returned word for Alternate is "Don'tSave", with no space.
        dialogs().alertAnswers.enqueue(AlertAnswer(answer));
        QCOMPARE(GlobalModule::PromptForSave(title), result);
        // Only the first recorded alert is checked, and this test expects the prompt to record
        // one.
        const platform::Alert& alert = dialogs().alerts.first();
        QCOMPARE(alert.message, message);
        QCOMPARE(
            alert.explanation,
            QStringLiteral("This file has been modified.  If you don't save, your changes will be lost."));
        QCOMPARE(alert.actionButton, QStringLiteral("&Save"));
        QCOMPARE(alert.alternateButton, QStringLiteral("&Don't Save"));
        // Only checked for being non-empty, so any Cancel label passes.
        QVERIFY(!alert.cancelButton.isEmpty());
        QCOMPARE(alert.icon, platform::AlertIcon::Caution);
    }

    // The suggested name is the title with "/" turned into "-" and ".qpxml" added, even when the
    // title already ends in it; an empty title becomes "Untitled". The chosen name gets ".qpxml"
    // appended unless it already ends in it in any letter case. For example, "List.txt" becomes
    // "List.txt.qpxml", while "List.QPXML" is kept.
    void theSaveDialog_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "Groceries"
                               << "Groceries.qpxml"
                               << "Groceries.qpxml"
                               << "Groceries.qpxml";
        QTest::newRow("extension added") << "Groceries"
                                         << "Groceries.qpxml"
                                         << "List"
                                         << "List.qpxml";
        QTest::newRow("another extension") << "Groceries"
                                           << "Groceries.qpxml"
                                           << "List.txt"
                                           << "List.txt.qpxml";
        QTest::newRow("extension in any case") << "Groceries"
                                               << "Groceries.qpxml"
                                               << "List.QPXML"
                                               << "List.QPXML";
        QTest::newRow("title ending in the extension") << "Plan.qpxml"
                                                       << "Plan.qpxml.qpxml"
                                                       << "x.qpxml"
                                                       << "x.qpxml";
        QTest::newRow("slash in the title") << "A/B"
                                            << "A-B.qpxml"
                                            << "x.qpxml"
                                            << "x.qpxml";
        QTest::newRow("empty title") << ""
                                     << "Untitled.qpxml"
                                     << "x.qpxml"
                                     << "x.qpxml";
    }
    void theSaveDialog()
    {
        QFETCH(QString, title);
        QFETCH(QString, suggested);
        QFETCH(QString, chosen);
        QFETCH(QString, result);
        const FolderItem documents = platform::SpecialFolder::Documents();
        dialogs().fileAnswers.enqueue(documents.child(chosen));
        const std::optional<FolderItem> file = GlobalModule::GetSaveAsQuillpadFile(title);
        // Exactly one dialog is asked, recorded as "save:", its title, and the suggested name in
        // brackets.
        QCOMPARE(dialogs().asked, QStringList {QStringLiteral("save: Save Your Note [%1]").arg(suggested)});
        QCOMPARE(dialogs().lastPrompt, QStringLiteral("Enter a name for your Quillpad file."));
        QVERIFY(dialogs().lastFilters.isEmpty());
        // This holds whatever order the tests run in, because the last test sets the preference
        // back to Documents.
        QCOMPARE(dialogs().lastStartFolder, documents);  // no default save folder stored
        QVERIFY(file);
        QCOMPARE(*file, documents.child(result));
    }

    // The dialog asks before it replaces the name as typed; the name with the
    // extension added is asked about here.
    void anExistingFileOfTheFullerNameIsReplacedOnlyWhenTheUserSaysSo_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("Replace") << int(AlertAnswer::Action) << true;
        QTest::newRow("Cancel") << int(AlertAnswer::Cancel) << false;
    }
    // The dialog returns "My.List" without the extension. The function appends ".qpxml", finds the
    // file written here, and asks with its own alert. Action returns that file; Cancel returns no
    // file.
    void anExistingFileOfTheFullerNameIsReplacedOnlyWhenTheUserSaysSo()
    {
        QFETCH(int, answer);
        QFETCH(bool, chosen);
        QTemporaryDir folder;
        const FolderItem existing = FolderItem(folder.path()).child("My.List.qpxml");
        // writeAllAtomically returns an error value that is false when the write succeeds.
        QVERIFY(!existing.writeAllAtomically("<QuillpadData/>"));  // no error
        dialogs().fileAnswers.enqueue(FolderItem(folder.path()).child("My.List"));
        dialogs().alertAnswers.enqueue(AlertAnswer(answer));
        const std::optional<FolderItem> file = GlobalModule::GetSaveAsQuillpadFile(QStringLiteral("A"));
        QCOMPARE(dialogs().alerts.size(), 1);
        QCOMPARE(dialogs().alerts.first().message,
                 QStringLiteral("A file named \"My.List.qpxml\" already exists. Do you want to replace it?"));
        QCOMPARE(dialogs().alerts.first().actionButton, QStringLiteral("Replace"));
        QCOMPARE(bool(file), chosen);
        if (chosen)
            QCOMPARE(*file, existing);

        // A name that had its extension was asked about by the dialog itself.
        dialogs().fileAnswers.enqueue(existing);
        QCOMPARE(GlobalModule::GetSaveAsQuillpadFile(QStringLiteral("A")),
                 std::optional<FolderItem>(existing));
        QCOMPARE(dialogs().alerts.size(), 1);
    }

    // The stored folder becomes the dialog's start folder. A dialog answer of nullopt makes
    // GetSaveAsQuillpadFile return no file.
    void theSaveDialogStartsInTheDefaultSaveFolderAndCanBeCancelled()
    {
        QTemporaryDir folder;
        XMLPreferences::SetPrefData(QStringLiteral("DefaultSaveLocation"),
                                    FolderItem(folder.path()).storedReference());
        dialogs().fileAnswers.enqueue(std::nullopt);
        QVERIFY(!GlobalModule::GetSaveAsQuillpadFile(QStringLiteral("A")));
        QCOMPARE(dialogs().lastStartFolder, FolderItem(folder.path()));
        // A stored folder that is gone does not stop the dialog.
        XMLPreferences::SetPrefData(QStringLiteral("DefaultSaveLocation"),
                                    FolderItem(folder.path() + "/gone").storedReference());
        dialogs().fileAnswers.enqueue(std::nullopt);
        QVERIFY(!GlobalModule::GetSaveAsQuillpadFile(QStringLiteral("A")));
        // Two entries show that the dialog was still shown when the stored folder does not exist.
        QCOMPARE(dialogs().asked.size(), 2);
        // Restores Documents as the stored folder, which theSaveDialog expects as its start
        // folder.
        XMLPreferences::SetPrefData(QStringLiteral("DefaultSaveLocation"),
                                    platform::SpecialFolder::Documents().storedReference());
    }
};

QP_TEST_MAIN(TestSharedPrompts)
#include "tst_sharedprompts.moc"
