/*
 * Opens the delete-from-notes-menu window over three note entries and a Notes menu built fresh in
 * init, then checks what changed in the note list, the menu, the note files and the trash. Each
 * test gets the window from Instance and ticks rows either from code through check or with a real
 * click or key. It then presses a button or key and calls settle before asking Existing whether
 * the window has gone. The helpers read NoteFilesModule::FileList, the shared list the window
 * edits. cleanup closes any window still open, empties that list and the menu bar, and deletes the
 * scripted dialogs whose messages list the tests compare.
 */
#include "ListRowChecks.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "app/DeleteFromNotesMenuW.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "platform/FocusRing.h"
#include "platform/Graphics.h"
#include "platform/ListBox.h"
#include "platform/ListBoxView.h"
#include "platform/MenuItem.h"
#include "platform/files/Trash.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

using platform::FolderItem;

using qptest::MakeFile;

namespace {

// Builds an entry whose Name is its text plus "MenuItem", ties it to the file and appends it to
// FileList. The order of calls is therefore the order of the window's rows.
NoteFilesModule::Entry addEntry(const QString& text, const FolderItem& file)
{
    auto entry = std::make_shared<QuillpadFileMenuItemClass>();
    entry->Text = text;
    entry->Name = text + QStringLiteral("MenuItem");
    entry->SetFileData(file);
    NoteFilesModule::FileList.push_back(entry);
    return entry;
}

// Texts of FileList in list order, for comparing what is left after Okay or Cancel.
QStringList listTexts()
{
    QStringList texts;
    for (const auto& entry : NoteFilesModule::FileList)
        texts << entry->Text;
    return texts;
}

QStringList notesMenuTexts()
{
    QStringList texts;
    platform::MenuItem* menu = NoteFilesModule::NotesMenu();
    // Starts past the items NoteFilesModule counts as static, so only note entries are read and
    // the result can be compared directly with listTexts.
    for (int i = NoteFilesModule::CountStaticItems(); i < menu->Count(); ++i)
        texts << menu->Item(i)->Text;
    return texts;
}

DeleteFromNotesMenuW* window()
{
    // Unlike Instance, this does not make a window: the tests compare it with null to see that
    // Okay, Cancel or Escape closed the window.
    return DeleteFromNotesMenuW::Existing();
}

void check(int row)
{
    // Ticks row's check box in column 0 from code, without going through the view.
    window()->DeleteListLB().CellCheck(row, 0, true);
}

void settle()
{
    // Carries out pending deferred deletes now, so a window closed by a button is really gone
    // before the test asks Existing or reads the lists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class TestDeleteFromNotesMenu : public QObject {
    Q_OBJECT
    QTemporaryDir m_notes;
    // Made in init and deleted at the end of cleanup, so each test function has its own scripted
    // dialogs and an empty messages list.
    qptest::ScopedScriptedDialogs* m_dialogs = nullptr;

private slots:
    void init()
    {
        m_dialogs = new qptest::ScopedScriptedDialogs;
        // Empties the trash under XDG_DATA_HOME, so the free-name and empty-trash checks start
        // from a known state.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash")).removeRecursively();
        auto bar = std::make_shared<platform::MenuItem>(QStringLiteral("MenuBar1"), QString());
        auto notes =
            std::make_shared<platform::MenuItem>(QStringLiteral("NotesMenu"), QStringLiteral("Notes"));
        notes->Append(
            std::make_shared<platform::MenuItem>(QStringLiteral("NotesOpenAll"), QStringLiteral("Open All")));
        notes->Append(
            std::make_shared<platform::MenuItem>(QStringLiteral("NotesSeparator"), QStringLiteral("-")));
        bar->Append(notes);
        // Installs this bar so that NotesMenu and UpdateMenu work on the menus built here.
        platform::setMenuBar(bar);
        NoteFilesModule::FileList.clear();
        addEntry(QStringLiteral("Groceries"), MakeFile(m_notes.path(), QStringLiteral("Groceries.qpxml")));
        addEntry(QStringLiteral("Plans & Ideas"), MakeFile(m_notes.path(), QStringLiteral("Plans.qpxml")));
        // A .txt note beside the two .qpxml notes; the trash test expects it there as
        // Week001.qpxml.
        addEntry(QStringLiteral("Week"), MakeFile(m_notes.path(), QStringLiteral("Week.1.txt")));
        // Builds the Notes menu entries from FileList; notesMenuTexts reads them back.
        NoteFilesModule::UpdateMenu();
    }

    void cleanup()
    {
        // Closes a window a test left open, so the next test's Instance does not find it.
        if (window())
            window()->Close();
        settle();
        NoteFilesModule::FileList.clear();
        platform::setMenuBar(nullptr);
        delete m_dialogs;
    }

    void theWindowListsEveryEntryUnchecked()
    {
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Title(), QStringLiteral("Delete From Note List"));
        // Starts at its minimum size, and the maximum width allows only 100 more pixels across.
        QCOMPARE(QSize(w->Width(), w->Height()), QSize(298, 350));
        QCOMPARE(w->minimumSize(), QSize(298, 350));
        QCOMPARE(w->maximumWidth(), 398);
        // No close box: the window is left only through Okay, Cancel or Escape.
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(w->StaticText1()->text(),
                 QStringLiteral("Place a check next to each item\nyou wish to remove from the menu:"));
        QCOMPARE(w->MoveToTrashCB()->text(), QStringLiteral("Move Selected Item(s) to the Trash"));
        QVERIFY(!w->MoveToTrashCB()->isChecked());
        QCOMPARE(w->OkayB()->text(), QStringLiteral("Okay"));
        QVERIFY(!w->OkayB()->isDefault());
        QCOMPARE(w->CancelB()->text(), QStringLiteral("Cancel"));

        platform::ListBox& list = w->DeleteListLB();
        QCOMPARE(list.ListCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(list.Cell(row, 0), NoteFilesModule::FileList[std::size_t(row)]->Text);
            // Each row's tag points at its entry object, which lets Okay find the entries even
            // after the list has changed (see anEntryThatLeftTheListMeanwhileIsPassedOver).
            QCOMPARE(list.CellTag(row, 0).Object(),
                     static_cast<void*>(NoteFilesModule::FileList[std::size_t(row)].get()));
            QVERIFY(!list.CellCheck(row, 0));
        }
        QCOMPARE(list.ColumnType(0), platform::ListBox::TypeCheckBox);
    }

    void rowsAreStriped()
    {
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        // Selects row 2 so that its background shows the highlight instead of its stripe.
        w->DeleteListLB().ListIndex(2);
        QImage image(10, 16, QImage::Format_RGB32);
        const auto colourOf = [&](int row) {
            image.fill(Qt::black);
            QPainter painter(&image);
            // Paints one cell's background over a black 10×16 image; the centre pixel then shows
            // the colour actually drawn.
            w->DeleteListLB_CellBackgroundPaint(painter, image.rect(), row, 0);
            painter.end();
            return QColor(image.pixel(5, 8));
        };
        // Row 0 is grey 235 and row 1 is white, so the stripes alternate. Row 2, which would be
        // grey, is selected and shows the highlight colour.
        QCOMPARE(colourOf(0), QColor(235, 235, 235));
        QCOMPARE(colourOf(1), QColor(255, 255, 255));
        QCOMPARE(colourOf(2), platform::HighlightColor());
    }

    // The list's rows are 16 pixels high in its own font (the system font at
    // 10 points) and grow with a larger one, so that a whole line shows.
    void rowsFollowTheFont_data()
    {
        QTest::addColumn<int>("points");
        for (const int points : {9, 10, 14, 18, 24})
            QTest::addRow("%d pt", points) << points;
    }
    void rowsFollowTheFont()
    {
        QFETCH(int, points);
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        // 16 is the row height expected at the list's own font; the helper compares it with the
        // height at the given point size.
        qptest::VerifyRowsFollowTheFont(*w->DeleteListView(), w->DeleteListLB(), 16, points);
    }

    void okayWithNothingCheckedChangesNothing()
    {
        DeleteFromNotesMenuW::Instance()->OkayB()->click();
        settle();
        // With nothing ticked, Okay still closes the window but leaves both the list and the menu
        // as they were.
        QVERIFY(!window());
        QCOMPARE(listTexts(), QStringList({"Groceries", "Plans & Ideas", "Week"}));
        QCOMPARE(notesMenuTexts(), listTexts());
    }

    void checkedEntriesLeaveTheMenuAndTheirFilesStay()
    {
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        // One check box by a real click, one from code.
        platform::ListBoxView* view = w->DeleteListView();
        // Brings the view's layout up to date, so checkBoxRect gives the box where the click will
        // land.
        view->syncLayout();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->checkBoxRect(0).center());
        QVERIFY(w->DeleteListLB().CellCheck(0, 0));
        check(2);
        w->OkayB()->click();
        settle();
        QVERIFY(!window());
        // Rows 0 and 2 leave both the list and the menu. Their files stay because the trash box is
        // unticked, and no message is shown.
        QCOMPARE(listTexts(), QStringList {"Plans & Ideas"});
        QCOMPARE(notesMenuTexts(), QStringList {"Plans & Ideas"});
        QVERIFY(QFile::exists(m_notes.filePath(QStringLiteral("Groceries.qpxml"))));
        QVERIFY(QFile::exists(m_notes.filePath(QStringLiteral("Week.1.txt"))));
        QVERIFY((*m_dialogs)->messages.isEmpty());
    }

    void spaceTicksTheSelectedRow()
    {
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        platform::ListBoxView* view = w->DeleteListView();
        // With no row selected at first, two Down presses end on row 1.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(w->DeleteListLB().ListIndex(), 1);
        // Space toggles the selected row's tick only. The third press below ticks row 1 again, so
        // Okay removes "Plans & Ideas".
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(w->DeleteListLB().CellCheck(1, 0));
        QVERIFY(!w->DeleteListLB().CellCheck(0, 0));
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(!w->DeleteListLB().CellCheck(1, 0));
        QTest::keyClick(view, Qt::Key_Space);
        w->OkayB()->click();
        settle();
        QCOMPARE(listTexts(), QStringList({"Groceries", "Week"}));
    }

    void tabWalksTheControlsTopToBottom()
    {
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        // Focus and Tab keys need the window active, so the test waits for activation before going
        // on.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->DeleteListView()->setFocus();
        QTRY_VERIFY(w->DeleteListView()->hasFocus());
        // From the list, Tab goes to the trash box, Cancel and Okay, then wraps round to the list.
        const QList<QWidget*> order {w->MoveToTrashCB(), w->CancelB(), w->OkayB(), w->DeleteListView()};
        // The list shows a focus ring round its heading and rows while it has the focus.
        auto* ring = w->findChild<platform::FocusRing*>();
        QVERIFY(ring);
        QVERIFY(ring->isVisible());
        QVERIFY(ring->parentWidget()->isAncestorOf(w->DeleteListView()));
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
            // The ring shows only while the list view itself has the focus.
            QCOMPARE(ring->isVisible(), next == w->DeleteListView());
        }
    }

    void filesGoToTheTrashUnderAFreeName()
    {
        const FolderItem trash = platform::TrashFolder();
        // Fills the trash beforehand with names the moved files would take, so the window must
        // pick free ones.
        MakeFile(trash.absolutePath(), QStringLiteral("Groceries.qpxml"));
        MakeFile(trash.absolutePath(), QStringLiteral("Groceries001.qpxml"));
        MakeFile(trash.absolutePath(), QStringLiteral("Week.1.txt"));

        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        check(0);
        check(2);
        w->MoveToTrashCB()->setChecked(true);
        w->OkayB()->click();
        settle();
        QCOMPARE(listTexts(), QStringList {"Plans & Ideas"});
        QVERIFY(!QFile::exists(m_notes.filePath(QStringLiteral("Groceries.qpxml"))));
        QVERIFY(!QFile::exists(m_notes.filePath(QStringLiteral("Week.1.txt"))));
        // Groceries.qpxml and Groceries001.qpxml are taken, so the file goes in as
        // Groceries002.qpxml. Week.1.txt arrives as Week001.qpxml.
        QVERIFY(trash.child(QStringLiteral("Groceries002.qpxml")).exists());
        QVERIFY(trash.child(QStringLiteral("Week001.qpxml")).exists());
        // The unticked row's file is not touched.
        QVERIFY(QFile::exists(m_notes.filePath(QStringLiteral("Plans.qpxml"))));
        QVERIFY((*m_dialogs)->messages.isEmpty());
    }

    void aMissingFileIsReportedAndItsEntryStillLeaves()
    {
        // Deletes the file before the window opens, so the move to the trash finds nothing to
        // move.
        QFile::remove(m_notes.filePath(QStringLiteral("Plans.qpxml")));
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        check(1);
        w->MoveToTrashCB()->setChecked(true);
        w->OkayB()->click();
        settle();
        // The entry still leaves the list even though its file could not be moved.
        QCOMPARE(listTexts(), QStringList({"Groceries", "Week"}));
        QCOMPARE(
            (*m_dialogs)->messages,
            QStringList {"The File: Plans & Ideas does not exist!\n\nThe file may be been moved, or has "
                         "already been deleted.  It could not be moved to the trash.  However, it has been "
                         "removed from the menu.\n\n" +
                         m_notes.filePath(QStringLiteral("Plans.qpxml"))});
    }

    void aFailedMoveIsReportedAndTheFileStays()
    {
        // The trash's info folder is a plain file: no move can be recorded.
        const FolderItem trash = platform::TrashFolder();
        QDir().mkpath(trash.parent().absolutePath());
        // A plain file named info where the trash expects a folder.
        MakeFile(trash.parent().absolutePath(), QStringLiteral("info"));

        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        check(0);
        w->MoveToTrashCB()->setChecked(true);
        w->OkayB()->click();
        settle();
        // Unlike a missing file, a failed move keeps the entry in the list as well as its file.
        QCOMPARE(listTexts(), QStringList({"Plans & Ideas", "Week"}));
        QVERIFY(QFile::exists(m_notes.filePath(QStringLiteral("Groceries.qpxml"))));
        QCOMPARE((*m_dialogs)->messages.size(), 1);
        QVERIFY((*m_dialogs)
                    ->messages.first()
                    .startsWith(QStringLiteral("The File: Groceries could not be moved to the trash!\n\n")));
        QVERIFY(!(*m_dialogs)->messages.first().contains(QStringLiteral("moved.")));
        QVERIFY((*m_dialogs)->messages.first().endsWith(
            QStringLiteral("\n\n") + m_notes.filePath(QStringLiteral("Groceries.qpxml"))));
    }

    void cancelAndEscapeChangeNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelAndEscapeChangeNothing()
    {
        QFETCH(bool, escape);
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        check(0);
        check(1);
        w->MoveToTrashCB()->setChecked(true);
        // Escape goes to the list view, which has the focus; both paths must close the window
        // without acting on the ticks or the trash box.
        if (escape)
            QTest::keyClick(w->DeleteListView(), Qt::Key_Escape);
        else
            w->CancelB()->click();
        settle();
        QVERIFY(!window());
        QCOMPARE(listTexts(), QStringList({"Groceries", "Plans & Ideas", "Week"}));
        QVERIFY(QFile::exists(m_notes.filePath(QStringLiteral("Groceries.qpxml"))));
        // Either the trash folder was never made, or it holds nothing.
        QVERIFY(!platform::TrashFolder().exists() || platform::TrashFolder().children().isEmpty());
    }

    void aSecondCommandFindsTheSameWindow()
    {
        DeleteFromNotesMenuW* first = DeleteFromNotesMenuW::Instance();
        check(1);
        // While the window is open, Instance returns it with its ticks kept.
        QCOMPARE(DeleteFromNotesMenuW::Instance(), first);
        QVERIFY(first->DeleteListLB().CellCheck(1, 0));
        first->CancelB()->click();
        // After closing, the next command makes a fresh window.
        DeleteFromNotesMenuW* second = DeleteFromNotesMenuW::Instance();
        QVERIFY(second != first);
        QVERIFY(!second->DeleteListLB().CellCheck(1, 0));
    }

    void anEntryThatLeftTheListMeanwhileIsPassedOver()
    {
        DeleteFromNotesMenuW* w = DeleteFromNotesMenuW::Instance();
        check(0);
        check(1);
        // The Groceries entry leaves the list while the window is open, and
        // a new entry takes its place.
        NoteFilesModule::FileList.erase(NoteFilesModule::FileList.begin());
        addEntry(QStringLiteral("Garden"), MakeFile(m_notes.path(), QStringLiteral("Garden.qpxml")));
        w->MoveToTrashCB()->setChecked(true);
        w->OkayB()->click();
        settle();
        // The ticked Groceries row no longer matches an entry, so its file stays. The ticked Plans
        // row is removed and its file is trashed, and the new Garden entry is not touched.
        QCOMPARE(listTexts(), QStringList({"Week", "Garden"}));
        QVERIFY(QFile::exists(m_notes.filePath(QStringLiteral("Groceries.qpxml"))));
        QVERIFY(!QFile::exists(m_notes.filePath(QStringLiteral("Plans.qpxml"))));
    }
};

QP_TEST_MAIN(TestDeleteFromNotesMenu)
#include "tst_deletefromnotesmenu.moc"
