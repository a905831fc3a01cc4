/*
 * Tests the preferences window PrefW against the XMLPreferences store. The tests cover the
 * defaults on an empty store, the single window, and a save that writes every key to disk at once.
 * They check that Cancel and every other way of closing store nothing, and they exercise each
 * control: radio pairs, folder chooser, path label, spaces count, size and format popups, printing
 * font, margin fields, tab order and hit areas. init removes the preferences file, opens a fresh
 * store, puts ScriptedDialogs (queued answers, recorded questions and messages) in place of the
 * platform dialogs, and installs a ChangeFontSizes hook that counts its calls and records the
 * stored font size at each one. cleanup cancels any open window, waits for it to be deleted,
 * clears the hooks and puts the previous dialogs back.
 */
#include "MenuBarFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/XMLPreferences.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "outline/Stamps.h"
#include "platform/Keys.h"
#include "platform/MenuItem.h"
#include "platform/text/Text.h"
#include "settings/LittleArrows.h"
#include "settings/PathLabel.h"
#include "settings/PrefW.h"
#include "settings/ShellHooks.h"
#include "settings/TabPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QToolButton>

using namespace XMLPreferences;

namespace {

platform::FolderItem prefsFile()
{
    // The file's presence on disk tells whether anything was written, as
    // cancelAndEveryOtherCloseStoreNothing checks.
    return platform::SpecialFolder::Preferences().child(kPreferencesFileName);
}

/// A fresh store bound to the preferences file, as the program opens it.
void reopen()
{
    // Replacing the store drops every value held in memory. Reading after a reopen therefore shows
    // only what reached the file.
    setStore(std::make_unique<Store>());
    InitPrefFile(kPreferencesFileName);
}

bool stored(const QString& key)
{
    // Tells whether the key is present at all, whatever its type, so an absent key is told apart
    // from a stored default.
    return store().prefs()->hasKey(key);
}

/// The preferences window, made afresh.
PrefW* freshWindow()
{
    if (PrefW* open = PrefW::OpenWindow()) {
        open->CancelB_Action();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return PrefW::_implicitInstance();
}

void waitGone()
{
    // Deletion is deferred. QTRY_VERIFY keeps processing events and re-checking until no window is
    // open, and fails only after its timeout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!PrefW::OpenWindow());
}

}  // namespace

class TestPrefW : public QObject {
    Q_OBJECT
    qptest::ScriptedDialogs* m_dialogs = nullptr;
    // Holds the dialogs replaced in init so that cleanup can restore them.
    std::unique_ptr<platform::Dialogs> m_previousDialogs;
    int m_fontChanges = 0;
    // The stored font size read by the hook when it ran; it shows whether the save stored the size
    // before calling the hook.
    qint32 m_sizeSeenByHook = 0;

private slots:
    void init()
    {
        // The file is removed first, so a later exists() check proves whether the test wrote it.
        prefsFile().remove();
        reopen();
        auto dialogs = std::make_unique<qptest::ScriptedDialogs>();
        m_dialogs = dialogs.get();
        // setDialogs hands back the dialogs it replaces, and they are kept in m_previousDialogs.
        m_previousDialogs = platform::setDialogs(std::move(dialogs));
        m_fontChanges = 0;
        settings::ShellHooks hooks;
        // The hook reads the store when it is called rather than when it is installed, so it
        // records the size as stored at that moment.
        hooks.ChangeFontSizes = [this] {
            ++m_fontChanges;
            m_sizeSeenByHook = GetPrefInteger(QStringLiteral("DefaultFontSize"), 10);
        };
        settings::setShellHooks(hooks);
    }

    void cleanup()
    {
        if (PrefW* open = PrefW::OpenWindow())
            open->CancelB_Action();
        waitGone();
        // An empty ShellHooks drops the lambda, which captures this test object.
        settings::setShellHooks({});
        platform::setDialogs(std::move(m_previousDialogs));
    }

    void emptyStoreShowsEveryDefault()
    {
        PrefW* w = PrefW::_implicitInstance();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Title(), QStringLiteral("Quillpads Preferences"));
        QCOMPARE(w->TabPanel1()->Value(), 0);
        QCOMPARE(w->TabPanel1()->tabBar()->tabText(1), QStringLiteral("Saving and Opening Notes"));
        // OkayToSave stays false until Save is used.
        QVERIFY(!w->OkayToSave);
        // General
        QVERIFY(w->SavePromptCB()->isChecked());
        QVERIFY(w->AutoAddCB()->isChecked());
        QVERIFY(w->VersionCheckCB()->isChecked());
        // Saving and Opening Notes
        QVERIFY(w->AutoSaveOnQuitRB()->isChecked());
        QVERIFY(!w->PromptOnQuitRB()->isChecked());
        QVERIFY(w->SaveCurrentNoteRB()->isChecked());
        QVERIFY(!w->SaveAllNotesRB()->isChecked());
        QVERIFY(w->AutoOpenNewNotesCB()->isChecked());
        QVERIFY(w->AutoOpenFromLastSessionCB()->isChecked());
        // With no stored folder, the Documents folder is shown as the default save location.
        QCOMPARE(w->DefaultSavePathST()->text(), platform::SpecialFolder::Documents().absolutePath());
        // Formats
        QVERIFY(w->UseNormalTabsCB()->isChecked());
        QVERIFY(!w->UseSpacesCB()->isChecked());
        QCOMPARE(w->NumSpacesEF()->text(), QStringLiteral("5"));
        QCOMPARE(w->FontSizePM()->currentText(), QStringLiteral("10"));
        QCOMPARE(w->TimeFormatPM()->currentText(), QStringLiteral("Short Time"));
        QCOMPARE(w->DateFormatPM()->currentText(), QStringLiteral("Abbreviated Date"));
        QVERIFY(!w->TimeExampleST()->text().isEmpty());
        QVERIFY(!w->DateExampleST()->text().isEmpty());
        // Printing
        QCOMPARE(w->FontPrintSizePM()->currentText(), QStringLiteral("10"));
        for (SelectAllEditField* field :
             {w->TopMarginEF(), w->BottomMarginEF(), w->LeftMarginEF(), w->RightMarginEF()})
            QCOMPARE(field->Text(), QStringLiteral(".25"));
        // Arial is expected only where it is installed; elsewhere no family is selected and the
        // index is -1.
        if (QFontDatabase::families().contains(QStringLiteral("Arial"), Qt::CaseInsensitive))
            QVERIFY(w->FontNamePM()->currentText().compare(QStringLiteral("Arial"), Qt::CaseInsensitive) ==
                    0);
        else
            QCOMPARE(w->FontNamePM()->currentIndex(), -1);
        // The popup lists every installed font family.
        QCOMPARE(w->FontNamePM()->count(), int(QFontDatabase::families().size()));
        // Reading stored nothing.
        QVERIFY(!stored(QStringLiteral("AutoAdd")));
        // No dialog was asked while the window opened.
        QCOMPARE(m_dialogs->asked, QStringList());
    }

    void oneWindowAtATime()
    {
        PrefW* w = PrefW::_implicitInstance();
        // A checkbox and the shown tab are changed so a second request can be seen to return this
        // window unchanged.
        w->AutoAddCB()->setChecked(false);
        w->TabPanel1()->setValue(2);
        // "Preferences..." again: the same window with the user's edits.
        QCOMPARE(PrefW::_implicitInstance(), w);
        QVERIFY(!w->AutoAddCB()->isChecked());
        w->CancelB_Action();
        waitGone();
        PrefW* again = PrefW::_implicitInstance();
        // After Cancel, the new window reads the store again, so the unsaved unchecking is gone.
        QVERIFY(again->AutoAddCB()->isChecked());
        QCOMPARE(again->TabPanel1()->Value(), 0);  // a new window opens on "General"
    }

    void saveStoresEveryKeyAndWritesTheFile()
    {
        PrefW* w = PrefW::_implicitInstance();
        w->SavePromptCB()->setChecked(false);
        w->VersionCheckCB()->setChecked(false);
        w->PromptOnQuitRB()->setChecked(true);
        w->UseSpacesCB()->setChecked(true);
        // One step up from the default count of 5 gives 6, and the three popups are set by index.
        // Index 2 of the size list gives 12, index 0 of the time forms gives "Long Time", index 2
        // of the date forms gives "Short Date", and index 6 of the print sizes gives 14.
        w->NumSpacesLA_Up();
        w->FontSizePM()->setCurrentIndex(2);
        w->TimeFormatPM()->setCurrentIndex(0);
        w->DateFormatPM()->setCurrentIndex(2);
        w->FontPrintSizePM()->setCurrentIndex(6);
        // A malformed margin is stored exactly as typed.
        w->TopMarginEF()->SetText(QStringLiteral("1..5"));
        w->SaveB_Action();
        QVERIFY(w->OkayToSave);
        waitGone();

        // On disk at once, before any quit.
        reopen();
        // Each read passes the opposite of the expected value as its default, so a key missing
        // from the file fails the comparison.
        QCOMPARE(GetPrefBoolean(QStringLiteral("PromptOnDelete"), true), false);
        QCOMPARE(GetPrefBoolean(QStringLiteral("AutoAdd"), false), true);
        QCOMPARE(GetPrefBoolean(QStringLiteral("VersionChecking"), true), false);
        QCOMPARE(GetPrefBoolean(QStringLiteral("PromptOnQuit"), false), true);
        QCOMPARE(GetPrefBoolean(QStringLiteral("SaveAllNotes"), true), false);
        QCOMPARE(GetPrefBoolean(QStringLiteral("AutoOpen"), false), true);
        QCOMPARE(GetPrefBoolean(QStringLiteral("OpenFilesFromLastSession"), false), true);
        QCOMPARE(GetPrefString(QStringLiteral("TabHandling"), QString()), QStringLiteral("Spaces"));
        QCOMPARE(GetPrefInteger(QStringLiteral("TabHandlingNum"), 0), 6);
        QCOMPARE(GetPrefInteger(QStringLiteral("DefaultFontSize"), 0), 12);
        QCOMPARE(GetPrefString(QStringLiteral("TimeFormat"), QString()), QStringLiteral("Long Time"));
        QCOMPARE(GetPrefString(QStringLiteral("DateFormat"), QString()), QStringLiteral("Short Date"));
        QCOMPARE(GetPrefInteger(QStringLiteral("DefaultFontPrintSize"), 0), 14);
        QCOMPARE(GetPrefString(QStringLiteral("TopMargin"), QString()), QStringLiteral("1..5"));
        QCOMPARE(GetPrefString(QStringLiteral("BottomMargin"), QString()), QStringLiteral(".25"));
        // The printing font is stored even though the test never touched it.
        QVERIFY(stored(QStringLiteral("DefaultPrintingFont")));
        // No folder was chosen: the default save folder stays absent.
        QVERIFY(!stored(QStringLiteral("DefaultSaveLocation")));
        // The note windows were brought to the new size, after it was stored.
        QCOMPARE(m_fontChanges, 1);
        // The hook ran once and read 12, so the new size was stored before the note windows were
        // told to change.
        QCOMPARE(m_sizeSeenByHook, 12);
    }

    void cancelAndEveryOtherCloseStoreNothing_data()
    {
        // how selects the close: 0 Cancel, 1 the window's own close, 2 closing all windows as at
        // quit, and 3 or 4 Escape.
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("window manager") << 1;
        QTest::newRow("quit") << 2;
        // Escape acts as Cancel, from a margin field (whose key filter keeps
        // it out of the text) and from a check box alike.
        QTest::newRow("Escape in a margin field") << 3;
        QTest::newRow("Escape on a check box") << 4;
    }

    void cancelAndEveryOtherCloseStoreNothing()
    {
        QFETCH(int, how);
        // The value is set only in memory. The file-exists check below shows that setting it wrote
        // nothing to disk.
        SetPrefString(QStringLiteral("TopMargin"), QStringLiteral("1"));
        PrefW* w = PrefW::_implicitInstance();
        w->AutoAddCB()->setChecked(false);
        w->TopMarginEF()->SetText(QStringLiteral("2"));
        w->FontSizePM()->setCurrentIndex(4);
        // The queued answer makes the folder chooser return the temp folder, so a folder change is
        // also pending when the window closes.
        m_dialogs->fileAnswers.enqueue(platform::FolderItem(QDir::tempPath()));
        w->ChooseDefaultSaveB_Action();
        if (how == 0)
            w->CancelB_Action();
        else if (how == 1)
            w->close();
        else if (how == 2)
            QApplication::closeAllWindows();
        else
            QTest::keyClick(how == 3 ? static_cast<QWidget*>(w->TopMarginEF()) : w->AutoAddCB(),
                            Qt::Key_Escape);
        waitGone();
        // None of the pending edits is stored: the unchecked box, the chosen folder, the new
        // margin and the new size. The file is not written and the font-size hook is not called.
        QVERIFY(!stored(QStringLiteral("AutoAdd")));
        QVERIFY(!stored(QStringLiteral("DefaultSaveLocation")));
        QCOMPARE(GetPrefString(QStringLiteral("TopMargin"), QString()), QStringLiteral("1"));
        QVERIFY(!prefsFile().exists());
        QCOMPARE(m_fontChanges, 0);
        // The next window shows the stored values again.
        QCOMPARE(PrefW::_implicitInstance()->TopMarginEF()->Text(), QStringLiteral("1"));
    }

    void theTwoRadioPairsAreIndependent()
    {
        PrefW* w = PrefW::_implicitInstance();
        // click() is used instead of setChecked so that the button group's exclusivity applies.
        w->PromptOnQuitRB()->click();
        QVERIFY(w->PromptOnQuitRB()->isChecked());
        QVERIFY(!w->AutoSaveOnQuitRB()->isChecked());
        QVERIFY(w->SaveCurrentNoteRB()->isChecked());  // the other pair stays
        w->SaveAllNotesRB()->click();
        QVERIFY(w->SaveAllNotesRB()->isChecked());
        QVERIFY(!w->SaveCurrentNoteRB()->isChecked());
        QVERIFY(w->PromptOnQuitRB()->isChecked());
        QVERIFY(w->UseNormalTabsCB()->isChecked());  // the tab pair stays too
        w->AutoSaveOnQuitRB()->click();
        // Auto Save on Quit is clicked back on, so PromptOnQuit must be stored false, while the
        // other pair's SaveAllNotes choice is stored true.
        w->SaveB_Action();
        QCOMPARE(GetPrefBoolean(QStringLiteral("PromptOnQuit"), true), false);
        QCOMPARE(GetPrefBoolean(QStringLiteral("SaveAllNotes"), false), true);
    }

    void storedRadioValuesAreShown()
    {
        // Both stored true, so each pair must show its second button on and its first off.
        SetPrefBoolean(QStringLiteral("PromptOnQuit"), true);
        SetPrefBoolean(QStringLiteral("SaveAllNotes"), true);
        PrefW* w = PrefW::_implicitInstance();
        QVERIFY(w->PromptOnQuitRB()->isChecked());
        QVERIFY(!w->AutoSaveOnQuitRB()->isChecked());
        QVERIFY(w->SaveAllNotesRB()->isChecked());
        QVERIFY(!w->SaveCurrentNoteRB()->isChecked());
    }

    void defaultSaveFolder()
    {
        const QString first = QDir::tempPath() + QStringLiteral("/first");
        const QString second = QDir::tempPath() + QStringLiteral("/second");
        PrefW* w = PrefW::_implicitInstance();
        m_dialogs->fileAnswers.enqueue(platform::FolderItem(first));
        w->ChooseDefaultSaveB_Action();
        // The chooser is asked as a folder dialog with this prompt and a "Select" button, starting
        // in Documents.
        QCOMPARE(m_dialogs->asked.last(),
                 QStringLiteral("folder: Select a Default Save Folder for Quillpad Files."));
        QCOMPARE(m_dialogs->lastStartFolder, platform::SpecialFolder::Documents());
        QCOMPARE(m_dialogs->lastPrompt, QStringLiteral("Select a Default Save Folder for Quillpad Files."));
        QCOMPARE(m_dialogs->lastActionCaption, QStringLiteral("Select"));
        QCOMPARE(w->DefaultSavePathST()->text(), first);
        m_dialogs->fileAnswers.enqueue(platform::FolderItem(second));
        w->ChooseDefaultSaveB_Action();
        // Cancelling the dialog changes nothing.
        m_dialogs->fileAnswers.enqueue(std::nullopt);
        // A nullopt answer stands for the user cancelling the chooser, which must leave the second
        // folder shown. The start folder stays Documents even after a folder has been chosen.
        w->ChooseDefaultSaveB_Action();
        QCOMPARE(m_dialogs->lastStartFolder, platform::SpecialFolder::Documents());
        QCOMPARE(w->DefaultSavePathST()->text(), second);
        QVERIFY(!stored(QStringLiteral("DefaultSaveLocation")));  // nothing before Save
        w->SaveB_Action();
        waitGone();
        reopen();
        // The folder is stored as a reference and read back through fromStoredReference after a
        // reopen.
        QCOMPARE(
            platform::FolderItem::fromStoredReference(GetPrefData(QStringLiteral("DefaultSaveLocation"), {}))
                .absolutePath(),
            second);
        QCOMPARE(PrefW::_implicitInstance()->DefaultSavePathST()->text(), second);
    }

    void aStoredFolderThatIsGoneIsShownAndTheWindowWorks()
    {
        const QString gone = QDir::tempPath() + QStringLiteral("/no-such-folder-of-quillpads/notes");
        // A reference to a path that does not exist is stored before the window opens.
        SetPrefData(QStringLiteral("DefaultSaveLocation"), platform::FolderItem(gone).storedReference());
        PrefW* w = PrefW::_implicitInstance();
        // The missing folder's path is still shown.
        QCOMPARE(w->DefaultSavePathST()->text(), gone);
        QVERIFY(w->AutoAddCB()->isChecked());
        w->AutoAddCB()->setChecked(false);
        w->SaveB_Action();
        QCOMPARE(GetPrefBoolean(QStringLiteral("AutoAdd"), true), false);
        QCOMPARE(
            platform::FolderItem::fromStoredReference(GetPrefData(QStringLiteral("DefaultSaveLocation"), {}))
                .absolutePath(),
            gone);
        // Saving keeps the reference to the missing folder and shows no message.
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    void longPathsAreShownWhole()
    {
        PrefW* w = PrefW::_implicitInstance();
        auto* label = qobject_cast<settings::PathLabel*>(w->DefaultSavePathST());
        QVERIFY(label);
        // A path without blanks, longer than one line, is broken anywhere and shown whole.
        const QString deep =
            QDir::tempPath() + QStringLiteral("/Quillpads-notes-of-the-household/groceries-and-errands/2026");
        // The path is made wider than the label, so it must wrap to be shown whole.
        QVERIFY(label->fontMetrics().horizontalAdvance(deep) > label->width());
        m_dialogs->fileAnswers.enqueue(platform::FolderItem(deep));
        w->ChooseDefaultSaveB_Action();
        QCOMPARE(label->text(), deep);
        // ShownText is what the label draws; for this path it is the full text.
        QCOMPARE(label->ShownText(), deep);
        // One too long for the label shows its end, which names the folder.
        const QString deeper =
            deep + QStringLiteral("/a-folder-within-a-folder").repeated(12) + QStringLiteral("/Lists");
        m_dialogs->fileAnswers.enqueue(platform::FolderItem(deeper));
        w->ChooseDefaultSaveB_Action();
        QCOMPARE(label->text(), deeper);
        const QString shown = label->ShownText();
        // The shown text starts with an ellipsis character, followed by the path's tail.
        QVERIFY(shown.startsWith(QChar(0x2026)));
        // mid(1) drops the ellipsis; the rest must be an exact end of the full path, ending in the
        // last folder name.
        QVERIFY(deeper.endsWith(shown.mid(1)));
        QVERIFY(shown.endsWith(QStringLiteral("/Lists")));
        QVERIFY(shown.size() > 40);
    }

    void programKeysInTheWindow()
    {
        // The program's menu bar, as far as this window needs it.
        const qptest::ScopedMenuBar bar {
            qptest::FileMenuWithCloseWindow(),
            qptest::MenuWithItem(QStringLiteral("ItemMenu"), QStringLiteral("Item"),
                                 QStringLiteral("NoteTimeStamp"), QStringLiteral("Time Stamp"),
                                 QStringLiteral("Cmd+Shift+T"))};

        QPointer<PrefW> w = PrefW::_implicitInstance();
        // Page 3 holds the margin fields.
        w->TabPanel1()->setValue(3);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        SelectAllEditField* top = w->TopMarginEF();
        top->setFocus();
        // The field is emptied so that the stamp becomes its whole text.
        top->SetText(QString());
        // The stamp keys reach a margin field.
        const QString before = outline::StampText(outline::StampKind::Time, QStringLiteral("Short Time"),
                                                  QDateTime::currentDateTime());
        // The menu names the shortcut with Cmd, and the test presses Ctrl for it.
        QTest::keyClick(top, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        const QString after = outline::StampText(outline::StampKind::Time, QStringLiteral("Short Time"),
                                                 QDateTime::currentDateTime());
        QVERIFY2(top->Text() == before || top->Text() == after, qPrintable(top->Text()));
        // "Close Window" stays disabled while the preferences window is in front.
        QTest::keyClick(top, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Ctrl+W must leave the window open: with the preferences window in front, Close Window is
        // not enabled.
        QVERIFY(w && w->isVisible());
    }

    // Tab leads from the tabs through the shown page to Cancel and Save,
    // and from there back to the tabs.
    void tabOrderEndsWithTheButtons()
    {
        QPointer<PrefW> w = PrefW::_implicitInstance();
        w->TabPanel1()->setValue(0);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTabBar* tabs = w->TabPanel1()->findChild<QTabBar*>();
        QVERIFY(tabs);
        // Focus is set with the Tab reason before Tab is pressed, and the widget that gets focus
        // next is returned.
        const auto tabFrom = [](QWidget* from) {
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClick(from, Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        // On page 0, SavePromptCB comes first after the tabs and VersionCheckCB last before
        // Cancel.
        QCOMPARE(tabFrom(tabs), static_cast<QWidget*>(w->SavePromptCB()));
        QCOMPARE(tabFrom(w->VersionCheckCB()), static_cast<QWidget*>(w->CancelB()));
        QCOMPARE(tabFrom(w->CancelB()), static_cast<QWidget*>(w->SaveB()));
        QCOMPARE(tabFrom(w->SaveB()), static_cast<QWidget*>(tabs));
        w->TabPanel1()->setValue(3);
        // On page 3, MaxSizeB is the last control before Cancel.
        QCOMPARE(tabFrom(w->MaxSizeB()), static_cast<QWidget*>(w->CancelB()));
    }

    // On every page, each visible button, combo box and line or edit field is probed every 4
    // pixels across and every 2 down, one pixel inside its edges. childAt must give the control
    // itself or one of its children, so no other widget lies over it and takes its clicks.
    void everyControlTakesItsOwnClicks()
    {
        PrefW* w = PrefW::_implicitInstance();
        for (int page = 0; page < w->TabPanel1()->PageCount(); ++page) {
            w->TabPanel1()->setValue(page);
            for (QWidget* child : w->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(child) ||
                    qobject_cast<QComboBox*>(child) || qobject_cast<QLineEdit*>(child) ||
                    qobject_cast<SelectAllEditField*>(child);
                // Line edits inside a spin box are skipped, since the spin box's own parts cover
                // them.
                if (!control || !child->isVisibleTo(w) || child->parentWidget()->inherits("QAbstractSpinBox"))
                    continue;
                const QRect area(child->mapTo(w, QPoint(0, 0)), child->size());
                for (int y = area.top() + 1; y < area.bottom(); y += 2) {
                    for (int x = area.left() + 1; x < area.right(); x += 4) {
                        QWidget* hit = w->childAt(x, y);
                        QVERIFY2(hit == child || child->isAncestorOf(hit),
                                 qPrintable(QStringLiteral("%1 at %2,%3 goes to %4")
                                                .arg(child->objectName())
                                                .arg(x)
                                                .arg(y)
                                                .arg(hit ? hit->objectName() + QLatin1Char(' ') +
                                                             hit->metaObject()->className()
                                                         : QStringLiteral("nothing"))));
                    }
                }
            }
        }
    }

    void tabHandling_data()
    {
        // An invalid QVariant means the key is not written before the window opens.
        QTest::addColumn<QVariant>("storedWord");
        QTest::addColumn<QVariant>("storedCount");
        QTest::addColumn<bool>("normalOn");
        QTest::addColumn<QString>("countShown");
        QTest::addColumn<QString>("savedWord");
        QTest::addColumn<int>("savedCount");
        // Nothing stored shows a normal tab and 5. Lowercase "spaces" and "Tabs" both show Spaces.
        // A count of -4 is raised to 1 and 5000 is cut to 99, and the save stores the word and
        // count as shown.
        QTest::newRow("nothing stored") << QVariant() << QVariant() << true << "5"
                                        << "Tab" << 5;
        QTest::newRow("spaces in lower case") << QVariant("spaces") << QVariant(3) << false << "3"
                                              << "Spaces" << 3;
        QTest::newRow("neither word") << QVariant("Tabs") << QVariant(7) << false << "7"
                                      << "Spaces" << 7;
        QTest::newRow("count below one") << QVariant("Tab") << QVariant(-4) << true << "1"
                                         << "Tab" << 1;
        QTest::newRow("count above the bound") << QVariant("Tab") << QVariant(5000) << true << "99"
                                               << "Tab" << 99;
    }

    void tabHandling()
    {
        QFETCH(QVariant, storedWord);
        QFETCH(QVariant, storedCount);
        if (storedWord.isValid())
            SetPrefString(QStringLiteral("TabHandling"), storedWord.toString());
        if (storedCount.isValid())
            SetPrefInteger(QStringLiteral("TabHandlingNum"), storedCount.toInt());
        PrefW* w = PrefW::_implicitInstance();
        QTEST(w->UseNormalTabsCB()->isChecked(), "normalOn");
        // Exactly one of the two tab choices must be checked.
        QCOMPARE(w->UseSpacesCB()->isChecked(), !w->UseNormalTabsCB()->isChecked());
        QTEST(w->NumSpacesEF()->text(), "countShown");
        w->SaveB_Action();
        QTEST(GetPrefString(QStringLiteral("TabHandling"), QString()), "savedWord");
        QTEST(GetPrefInteger(QStringLiteral("TabHandlingNum"), 0), "savedCount");
    }

    void spacesCountArrows()
    {
        PrefW* w = PrefW::_implicitInstance();
        // The field is read-only to the user; setText still sets it from code.
        QVERIFY(w->NumSpacesEF()->isReadOnly());
        w->NumSpacesLA_Up();
        QCOMPARE(w->NumSpacesEF()->text(), QStringLiteral("6"));
        w->NumSpacesEF()->setText(QStringLiteral("9"));
        w->NumSpacesLA()->upButton()->click();
        // The up arrow button steps like NumSpacesLA_Up, 9 to 10. The count stops at 1 going down
        // and at 99 going up.
        QCOMPARE(w->NumSpacesEF()->text(), QStringLiteral("10"));
        w->NumSpacesEF()->setText(QStringLiteral("1"));
        w->NumSpacesLA()->downButton()->click();
        QCOMPARE(w->NumSpacesEF()->text(), QStringLiteral("1"));
        w->NumSpacesEF()->setText(QStringLiteral("99"));
        w->NumSpacesLA_Up();
        QCOMPARE(w->NumSpacesEF()->text(), QStringLiteral("99"));
        // A count changed while "Use a Normal Tab" is on is stored with "Tab".
        w->NumSpacesEF()->setText(QStringLiteral("12"));
        w->SaveB_Action();
        // The count is stored even while the normal tab is chosen, alongside the word "Tab".
        QCOMPARE(GetPrefString(QStringLiteral("TabHandling"), QString()), QStringLiteral("Tab"));
        QCOMPARE(GetPrefInteger(QStringLiteral("TabHandlingNum"), 0), 12);
    }

    // A person without a mouse reaches the count by Tab and steps it with
    // the Up and Down keys, within the same bounds as the arrows.
    void spacesCountFromTheKeyboard()
    {
        PrefW* w = PrefW::_implicitInstance();
        QLineEdit* count = w->NumSpacesEF();
        QVERIFY(count->focusPolicy() & Qt::TabFocus);
        QVERIFY(count->isReadOnly());
        QCOMPARE(count->text(), QStringLiteral("5"));
        QTest::keyClick(count, Qt::Key_Up);
        QTest::keyClick(count, Qt::Key_Up);
        // Two Up presses from the default of 5 give 7, and one Down press gives 6. Down from 1
        // stays at 1.
        QCOMPARE(count->text(), QStringLiteral("7"));
        QTest::keyClick(count, Qt::Key_Down);
        QCOMPARE(count->text(), QStringLiteral("6"));
        count->setText(QStringLiteral("1"));
        QTest::keyClick(count, Qt::Key_Down);
        QCOMPARE(count->text(), QStringLiteral("1"));
        // Typing still changes nothing: the field stays read-only.
        QTest::keyClicks(count, QStringLiteral("4"));
        QCOMPARE(count->text(), QStringLiteral("1"));
        w->SaveB_Action();
        // The typed "4" was ignored, so the stepped count of 1 is what gets saved.
        QCOMPARE(GetPrefInteger(QStringLiteral("TabHandlingNum"), 0), 1);
    }

    void sizePopups_data()
    {
        QTest::addColumn<int>("storedSize");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownForPrint");
        // A stored 9 is kept by the print popup but shows the default 10 in the screen popup. 12
        // is kept by both, and 16 falls back to 10 in both.
        QTest::newRow("9") << 9 << "10"
                           << "9";
        QTest::newRow("12") << 12 << "12"
                            << "12";
        QTest::newRow("16") << 16 << "10"
                            << "10";
    }

    void sizePopups()
    {
        QFETCH(int, storedSize);
        SetPrefInteger(QStringLiteral("DefaultFontSize"), storedSize);
        SetPrefInteger(QStringLiteral("DefaultFontPrintSize"), storedSize);
        PrefW* w = PrefW::_implicitInstance();
        QTEST(w->FontSizePM()->currentText(), "shown");
        QTEST(w->FontPrintSizePM()->currentText(), "shownForPrint");
        w->SaveB_Action();
        // The save stores the number shown in the popup, so a size shown as a fallback replaces
        // the stored one.
        QCOMPARE(GetPrefInteger(QStringLiteral("DefaultFontSize"), 0),
                 platform::ValInt32(w->FontSizePM()->currentText()));
        // Every save calls the font-size hook once, even when the size shown equals the one
        // stored.
        QCOMPARE(m_fontChanges, 1);
    }

    void timeAndDateForms()
    {
        SetPrefString(QStringLiteral("TimeFormat"), QStringLiteral("long time"));
        SetPrefString(QStringLiteral("DateFormat"), QStringLiteral("Julian Date"));
        PrefW* w = PrefW::_implicitInstance();
        // The stored "long time" matches the "Long Time" item despite its case.
        QCOMPARE(w->TimeFormatPM()->currentText(), QStringLiteral("Long Time"));
        const QString longTime = outline::StampText(outline::StampKind::Time, QStringLiteral("Long Time"),
                                                    QDateTime::currentDateTime());
        // Only the length is compared, since the seconds may change between the window's example
        // and this one.
        QCOMPARE(w->TimeExampleST()->text().size(), longTime.size());
        // A form that no item equals: nothing selected, no example.
        QCOMPARE(w->DateFormatPM()->currentIndex(), -1);
        QCOMPARE(w->DateExampleST()->text(), QString());
        w->DateFormatPM()->setCurrentIndex(1);
        QCOMPARE(w->DateExampleST()->text(),
                 outline::StampText(outline::StampKind::Date, QStringLiteral("Abbreviated Date"),
                                    QDateTime::currentDateTime()));
        w->TimeFormatPM()->setCurrentIndex(1);
        QCOMPARE(w->TimeExampleST()->text(),
                 outline::StampText(outline::StampKind::Time, QStringLiteral("Short Time"),
                                    QDateTime::currentDateTime()));
        // With no date form selected, the save stores an empty string. The "x" default shows that
        // the key exists and holds an empty value.
        w->DateFormatPM()->setCurrentIndex(-1);
        w->SaveB_Action();
        QCOMPARE(GetPrefString(QStringLiteral("TimeFormat"), QString("x")), QStringLiteral("Short Time"));
        QCOMPARE(GetPrefString(QStringLiteral("DateFormat"), QString("x")), QString());
    }

    void printingFont()
    {
        const QStringList families = QFontDatabase::families();
        QVERIFY(!families.isEmpty());
        // The stored name is upper-cased, so matching it to the installed family must ignore case.
        // The save then stores the family's own spelling.
        SetPrefString(QStringLiteral("DefaultPrintingFont"), families.last().toUpper());
        PrefW* w = PrefW::_implicitInstance();
        QCOMPARE(w->FontNamePM()->currentText(), families.last());
        w->SaveB_Action();
        waitGone();
        QCOMPARE(GetPrefString(QStringLiteral("DefaultPrintingFont"), QString()), families.last());

        // A font not installed here is shown by name and kept by a save.
        SetPrefString(QStringLiteral("DefaultPrintingFont"), QStringLiteral("Quillpads Imaginary Sans"));
        w = PrefW::_implicitInstance();
        QCOMPARE(w->FontNamePM()->currentIndex(), -1);
        // A font that is not installed leaves no item selected and shows its name with "(not
        // installed)" as placeholder text.
        QCOMPARE(w->FontNamePM()->placeholderText(),
                 QStringLiteral("Quillpads Imaginary Sans (not installed)"));
        w->SaveB_Action();
        // Saving keeps the name of the font that is not installed.
        QCOMPARE(GetPrefString(QStringLiteral("DefaultPrintingFont"), QString()),
                 QStringLiteral("Quillpads Imaginary Sans"));
    }

    void marginKeyFilter_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("command");
        QTest::addColumn<bool>("dropped");
        // Digits, the point, Backspace, Tab and Delete pass the filter. Letters, space, hyphen,
        // comma, Return, Enter, Escape and Left are dropped. With the command modifier held, the
        // C, V, X, Z and A editing keys pass.
        for (char c = '0'; c <= '9'; ++c)
            QTest::addRow("digit %c", c) << QString(QChar(c)) << false << false;
        QTest::newRow("point") << "." << false << false;
        QTest::newRow("backspace") << platform::keyOf(platform::KeyCode::Backspace) << false << false;
        QTest::newRow("tab") << platform::keyOf(platform::KeyCode::Tab) << false << false;
        QTest::newRow("delete") << platform::keyOf(platform::KeyCode::Delete) << false << false;
        QTest::newRow("letter") << "a" << false << true;
        QTest::newRow("space") << " " << false << true;
        QTest::newRow("hyphen") << "-" << false << true;
        QTest::newRow("comma") << "," << false << true;
        QTest::newRow("return") << platform::keyOf(platform::KeyCode::Return) << false << true;
        QTest::newRow("enter") << platform::keyOf(platform::KeyCode::Enter) << false << true;
        QTest::newRow("escape") << QString(QChar(27)) << false << true;
        QTest::newRow("left arrow") << platform::keyOf(platform::KeyCode::Left) << false << true;
        QTest::newRow("Ctrl+C") << "c" << true << false;
        QTest::newRow("Ctrl+V") << "v" << true << false;
        QTest::newRow("Ctrl+X") << "x" << true << false;
        QTest::newRow("Ctrl+Z") << "z" << true << false;
        QTest::newRow("Ctrl+A") << "a" << true << false;
    }

    void marginKeyFilter()
    {
        QFETCH(QString, key);
        QFETCH(bool, command);
        // MarginKeyDropped takes only the key, so the modifier state is supplied by the
        // KeyboardScope built from mods, which stays alive during the call.
        platform::Modifiers mods;
        mods.command = command;
        platform::KeyboardScope scope(mods);
        QTEST(PrefW::MarginKeyDropped(key), "dropped");
    }

    void marginFieldsThroughRealKeys()
    {
        PrefW* w = PrefW::_implicitInstance();
        w->TabPanel1()->setValue(3);
        w->activateWindow();
        SelectAllEditField* top = w->TopMarginEF();
        top->setFocus();
        top->SetText(QString());
        // The letter, space, hyphen, comma and "x" are dropped, leaving "1.5..". Points are not
        // limited in number.
        QTest::keyClicks(top, QStringLiteral("1a .-5,x.."));
        QCOMPARE(top->Text(), QStringLiteral("1.5.."));  // two points in a row may be typed
        QTest::keyClick(top, Qt::Key_Backspace);
        QCOMPARE(top->Text(), QStringLiteral("1.5."));
        // Ctrl keys keep their editing commands.
        QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selects all four characters.
        QCOMPARE(top->SelLength(), 4);
        QTest::keyClick(top, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1.5."));
        QTest::keyClick(top, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(top->Text(), QString());
        QTest::keyClick(top, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(top->Text(), QStringLiteral("1.5."));
        SelectAllEditField* bottom = w->BottomMarginEF();
        bottom->setFocus();
        bottom->SetText(QString());
        // Pastes what Ctrl+C copied earlier, which Ctrl+X then left on the clipboard.
        QTest::keyClick(bottom, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bottom->Text(), QStringLiteral("1.5."));
        // Tab moves on instead of typing a tab.
        QTest::keyClick(bottom, Qt::Key_Tab);
        QVERIFY(!bottom->Text().contains(u'\t'));
        QVERIFY(!bottom->hasFocus());
        w->SaveB_Action();
        // Both margins are stored exactly as typed, trailing point included.
        QCOMPARE(GetPrefString(QStringLiteral("TopMargin"), QString()), QStringLiteral("1.5."));
        QCOMPARE(GetPrefString(QStringLiteral("BottomMargin"), QString()), QStringLiteral("1.5."));
    }

    void maxPageSizeThenCancelKeepsTheStoredMargins()
    {
        SetPrefString(QStringLiteral("LeftMargin"), QStringLiteral("1"));
        PrefW* w = PrefW::_implicitInstance();
        QCOMPARE(w->LeftMarginEF()->Text(), QStringLiteral("1"));
        // MaxSizeB resets all four margins to .25 only in the window, so the Cancel after it must
        // leave the stored left margin at "1".
        w->MaxSizeB()->click();
        for (SelectAllEditField* field :
             {w->TopMarginEF(), w->BottomMarginEF(), w->LeftMarginEF(), w->RightMarginEF()})
            QCOMPARE(field->Text(), QStringLiteral(".25"));
        w->CancelB_Action();
        QCOMPARE(GetPrefString(QStringLiteral("LeftMargin"), QString()), QStringLiteral("1"));
    }

    void aKeyOfAnotherTypeIsReportedAndKept()
    {
        // A string is stored under a key read as an integer.
        SetPrefString(QStringLiteral("DefaultFontSize"), QStringLiteral("large"));
        PrefW* w = PrefW::_implicitInstance();
        // The popup falls back to 10, and one type message is reported while the window reads the
        // key.
        QCOMPARE(w->FontSizePM()->currentText(), QStringLiteral("10"));
        QCOMPARE(m_dialogs->messages, QStringList {TypeMessage(QStringLiteral("DefaultFontSize"))});
        w->SaveB_Action();
        // Again when the save writes it, and when the note windows read it.
        QCOMPARE(m_dialogs->messages, QStringList(3, TypeMessage(QStringLiteral("DefaultFontSize"))));
        // The save neither converts nor replaces the wrongly typed value, which stays the string
        // "large".
        QCOMPARE(GetPrefString(QStringLiteral("DefaultFontSize"), QString()), QStringLiteral("large"));
    }

    void everyCaptionFits_data()
    {
        QTest::addColumn<int>("pointSize");
        // A size of 0 leaves the desktop font as it is.
        QTest::newRow("the desktop's font") << 0;
        QTest::newRow("a large font") << 15;
    }

    void everyCaptionFits()
    {
        QFETCH(int, pointSize);
        const QFont desktop = QApplication::font();
        if (pointSize > 0) {
            QFont large = desktop;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        // The guard restores the application font even when a check fails and returns early.
        auto restore = qScopeGuard([desktop] { QApplication::setFont(desktop); });
        PrefW* w = PrefW::_implicitInstance();
        for (int page = 0; page < w->TabPanel1()->PageCount(); ++page) {
            w->TabPanel1()->setValue(page);
            for (QWidget* child : w->findChildren<QWidget*>()) {
                if (!child->isVisibleTo(w))
                    continue;
                int needed = 0;
                // Labels that do not wrap, check boxes, radio buttons and push buttons need their
                // size hint width. A group box needs its title width plus 16 pixels.
                if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap())
                    needed = label->sizeHint().width();
                else if (qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child) ||
                         qobject_cast<QPushButton*>(child))
                    needed = child->sizeHint().width();
                else if (auto* box = qobject_cast<QGroupBox*>(child))
                    needed = box->fontMetrics().horizontalAdvance(box->title()) + 16;
                if (needed > child->width())
                    QFAIL(qPrintable(QStringLiteral("%1 needs %2 pixels, has %3")
                                         .arg(child->objectName())
                                         .arg(needed)
                                         .arg(child->width())));
                // One-line controls are tall enough for their text.
                if (needed > 0 || qobject_cast<QComboBox*>(child)) {
                    // Group boxes must be as tall as one text line, and other controls as tall as
                    // their minimum size hint, with 2 pixels of slack.
                    const int tall = qobject_cast<QGroupBox*>(child) ? child->fontMetrics().height()
                                                                     : child->minimumSizeHint().height();
                    QVERIFY2(tall <= child->height() + 2, qPrintable(child->objectName()));
                }
                // Every control lies inside the window.
                const QRect inWindow(child->mapTo(w, QPoint(0, 0)), child->size());
                // Each visible control's rectangle, mapped into the window, must lie entirely
                // within the window.
                QVERIFY2(w->rect().contains(inWindow), qPrintable(child->objectName()));
            }
        }
        const QTabBar* tabs = w->TabPanel1()->tabBar();
        // The tab bar must be no wider than its tab panel.
        QVERIFY(tabs->sizeHint().width() <= w->TabPanel1()->width());
        // The examples fit every moment they can show (every month and weekday).
        const struct {
            QLabel* label;
            outline::StampKind kind;
            QStringList forms;
        } examples[] = {
            {w->TimeExampleST(), outline::StampKind::Time, {"Long Time", "Short Time"}},
            {w->DateExampleST(), outline::StampKind::Date, {"Long Date", "Abbreviated Date", "Short Date"}}};
        for (const auto& example : examples) {
            for (const QString& form : example.forms) {
                // For each form, one day in each of the 12 months and seven days in a row, so
                // every weekday, are rendered at the last second of a day. Each text must fit
                // inside the label's contents.
                for (int month = 1; month <= 12; ++month) {
                    for (int day = 1; day <= 7; ++day) {
                        const QString text = outline::StampText(
                            example.kind, form, QDateTime(QDate(2027, month, day), QTime(23, 59, 59)));
                        QVERIFY2(example.label->fontMetrics().horizontalAdvance(text) <=
                                     example.label->contentsRect().width(),
                                 qPrintable(text));
                    }
                }
            }
        }
    }
};

QP_TEST_MAIN(TestPrefW)
#include "tst_prefw.moc"
