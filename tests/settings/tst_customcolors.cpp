/*
 * Tests the custom colour editor both opened on its own and reached from a note's colour menu,
 * checking that its list, swatches, buttons and keys keep the shared ColorModule::myColorList and
 * the list box in step. Each test starts from a fresh preference store and the default colour
 * list, with colour prompts answered by ScriptedDialogs and the note's "Customize Colors" routed
 * through EditorServices. EditorServices queues a zero-delay callback before calling
 * CustomColorW::EditWithin, so the test's whileOpen hook runs inside the editor's loop once it is
 * shown. EditWithin only returns after that hook has closed the editor, so every hook ends by
 * pressing "Finished" or otherwise closing it.
 */
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include "model/ColorListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/frame/NoteWindowServices.h"
#include "notewindow/frame/QuillpadW.h"
#include "outline/DoubleClickLB.h"
#include "platform/Controls.h"
#include "platform/ListBoxView.h"
#include "settings/CustomColorW.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Names of the global colour list in order, for comparing against the rows the editor shows.
QStringList names()
{
    QStringList result;
    for (const ColorListClass& entry : ColorModule::myColorList)
        result << entry.TheColorName;
    return result;
}

// Reads column 1 of each row, the name column; column 0 holds the swatch and has no text.
QStringList rows(DoubleClickLB* lb)
{
    QStringList result;
    for (int row = 0; row < lb->ListCount(); ++row)
        result << lb->Cell(row, 1);
    return result;
}

/// The colour services the application installs: the note's "Customize
/// Colors" opens the editor on it.
class EditorServices : public frame::NoteWindowServices {
public:
    // Hook run once the editor is found visible; it must close the editor, or EditWithin never
    // returns.
    std::function<void(CustomColorW&)> whileOpen;
    // The single-shot timer is queued before EditWithin, so it fires from inside the editor's loop
    // after the editor has been shown; the QPointer turns a deleted note into a failed QVERIFY
    // instead of a dangling pointer.
    void ShowCustomColors(QuillpadW& window) override
    {
        QTimer::singleShot(0, [this, note = QPointer<QuillpadW>(&window)] {
            CustomColorW* editor = note ? note->findChild<CustomColorW*>() : nullptr;
            QVERIFY(editor);
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->windowModality(), Qt::WindowModal);
            if (whileOpen)
                whileOpen(*editor);
        });
        CustomColorW::EditWithin(&window);
    }
};

}  // namespace

// Each test either builds a standalone editor through openEditor or drives one through a note's
// colour menu, with the dialogs and services that init installs.
class TestCustomColors : public QObject {
    Q_OBJECT
    qptest::ScriptedDialogs* m_dialogs = nullptr;
    // Whatever dialogs object setDialogs replaced, handed back in cleanup so other tests see the
    // original.
    std::unique_ptr<platform::Dialogs> m_previousDialogs;
    // Shared with NoteWindowServices::setCurrent; tests set whileOpen on it before opening the
    // colour menu.
    std::shared_ptr<EditorServices> m_services;

    // Delete-on-close is turned off so closing the editor cannot destroy the object the returned
    // unique_ptr still owns.
    std::unique_ptr<CustomColorW> openEditor()
    {
        auto editor = std::make_unique<CustomColorW>();
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        editor->show();
        return editor;
    }

private slots:
    // Runs before every test, so each one starts from the same seven default colours and an empty
    // record of prompts.
    void init()
    {
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        ColorModule::MakeDefaultColorList();
        auto dialogs = std::make_unique<qptest::ScriptedDialogs>();
        m_dialogs = dialogs.get();
        m_previousDialogs = platform::setDialogs(std::move(dialogs));
        m_services = std::make_shared<EditorServices>();
        frame::NoteWindowServices::setCurrent(m_services);
    }

    // Undoes init in reverse; flushing deferred deletes destroys windows closed with deleteLater
    // before the next test's init.
    void cleanup()
    {
        frame::NoteWindowServices::setCurrent(nullptr);
        platform::setDialogs(std::move(m_previousDialogs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A fresh editor shows every colour by name with no selection, "Finished" as the default
    // button, and the add and delete buttons never take focus.
    void theWindowAndItsList()
    {
        auto editor = openEditor();
        QCOMPARE(editor->Title(), QStringLiteral("Custom Colors"));
        DoubleClickLB* lb = editor->ColorListLB();
        QCOMPARE(rows(lb), names());
        QCOMPARE(lb->Cell(0, 0), QString());
        QCOMPARE(lb->ListIndex(), -1);
        QVERIFY(editor->FinishedB()->isDefault());
        QCOMPARE(editor->NewColorB()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(editor->DeleteColorB()->focusPolicy(), Qt::NoFocus);
    }

    // The third entry differs from the first only in case, so its swatch is painted with the first
    // entry's green rather than its own blue: a name is matched without regard to case.
    void swatchesShowTheFirstEntryOfTheirName()
    {
        ColorModule::myColorList = {{QColor(10, 200, 30), "Moss"},
                                    {QColor(250, 0, 0), "Red"},
                                    {QColor(0, 0, 250), "moss"}};
        auto editor = openEditor();
        platform::ListBoxView* view = editor->ColorListView();
        view->syncLayout();
        // Samples the middle of column 0 at the middle of each row; rows are DefaultRowHeight
        // apart, so row 2's centre is at 2 * height + height / 2.
        const QImage image = view->viewport()->grab().toImage();
        const int height = editor->ColorListLB()->DefaultRowHeight();
        const int x = editor->ColorListLB()->ColumnWidthFor(0, view->viewport()->width()) / 2;
        QCOMPARE(image.pixelColor(x, height / 2), QColor(10, 200, 30));
        QCOMPARE(image.pixelColor(x, height + height / 2), QColor(250, 0, 0));
        QCOMPARE(image.pixelColor(x, 2 * height + height / 2), QColor(10, 200, 30));  // "moss" is "Moss"
        QVERIFY(image.pixelColor(1, 1) != QColor(10, 200, 30));  // a border stays unpainted
    }

    // The first prompt answers a colour and the second cancels; a double-click on the swatch cell
    // of row 2 asks "Select a Color" and writes the answer into entry 2.
    void recolouringBySwatch()
    {
        auto editor = openEditor();
        DoubleClickLB* lb = editor->ColorListLB();
        m_dialogs->colorAnswers << std::optional<QColor>(QColor(1, 2, 3)) << std::nullopt;
        lb->Event_CellClick(2, 0, 1, 1);
        lb->Event_DoubleClick(2, 0);
        QCOMPARE(m_dialogs->asked, QStringList {"color: Select a Color"});
        QCOMPARE(ColorModule::myColorList[2].TheColor, QColor(1, 2, 3));
        lb->Event_DoubleClick(2, 0);  // cancelled: nothing changes
        QCOMPARE(ColorModule::myColorList[2].TheColor, QColor(1, 2, 3));
        QCOMPARE(rows(lb), names());
    }

    // Double-clicking the name cell opens an inline editor whose text writes through to the entry
    // on every change, before EndEdit.
    void renamingByNameCell()
    {
        auto editor = openEditor();
        DoubleClickLB* lb = editor->ColorListLB();
        lb->Event_CellClick(1, 1, 1, 1);
        lb->Event_DoubleClick(1, 1);
        QVERIFY(lb->ActiveCell());
        lb->ActiveCell()->SetText(QStringLiteral("Tang"));
        QCOMPARE(ColorModule::myColorList[1].TheColorName, QStringLiteral("Tang"));  // as the user types
        lb->ActiveCell()->SetText(QString());
        QCOMPARE(ColorModule::myColorList[1].TheColorName, QString());  // an empty name is accepted
        lb->EndEdit();
        QCOMPARE(lb->Cell(1, 1), QString());
    }

    // Deleting the selected last row leaves six entries; a double-click then reported at (-1, -1)
    // must open no colour prompt.
    void aDoubleClickOnAGoneRowDoesNothing()
    {
        auto editor = openEditor();
        DoubleClickLB* lb = editor->ColorListLB();
        lb->Event_CellClick(6, 0, 1, 1);
        lb->ListIndex(6);
        editor->DeleteColorB_Action();
        lb->Event_DoubleClick(-1, -1);  // the clicked cell's row is gone
        QVERIFY(m_dialogs->asked.isEmpty());
        QCOMPARE(ColorModule::myColorList.size(), std::size_t(6));
    }

    // Three answers queued: two colours, then a cancel for the third "New Color".
    void newColours()
    {
        auto editor = openEditor();
        DoubleClickLB* lb = editor->ColorListLB();
        m_dialogs->colorAnswers << std::optional<QColor>(QColor(9, 9, 9))
                                << std::optional<QColor>(QColor(8, 8, 8)) << std::nullopt;
        editor->NewColorB_Action();
        QCOMPARE(m_dialogs->asked.last(), QStringLiteral("color: Select a New Color"));
        QCOMPARE(ColorModule::myColorList.back().TheColorName, QStringLiteral("New Color 1"));
        QCOMPARE(ColorModule::myColorList.back().TheColor, QColor(9, 9, 9));
        // Opened for renaming, the whole name selected.
        QVERIFY(lb->ActiveCell());
        // The new entry lands after the seven defaults, at row 7, and all 11 characters of "New
        // Color 1" are selected so typing replaces them.
        QCOMPARE(lb->ActiveCell()->Row(), 7);
        QCOMPARE(lb->ActiveCell()->SelStart(), 0);
        QCOMPARE(lb->ActiveCell()->SelLength(), 11);
        // A renamed new colour still counts toward the numbering, so the next one is "New Color
        // 2".
        lb->ActiveCell()->SetText(QStringLiteral("my new colOR choice"));  // still counts
        lb->EndEdit();
        editor->NewColorB_Action();
        QCOMPARE(ColorModule::myColorList.back().TheColorName, QStringLiteral("New Color 2"));
        editor->NewColorB_Action();  // cancelled
        // Seven defaults plus two added; the cancelled third added nothing.
        QCOMPARE(ColorModule::myColorList.size(), std::size_t(9));
        QCOMPARE(rows(lb), names());
    }

    // Delete does nothing without a selection, removes the selected row otherwise, and refuses to
    // remove the only remaining colour.
    void deleting()
    {
        auto editor = openEditor();
        DoubleClickLB* lb = editor->ColorListLB();
        editor->DeleteColorB_Action();  // nothing selected
        QCOMPARE(ColorModule::myColorList.size(), std::size_t(7));
        lb->ListIndex(1);
        editor->DeleteColorB_Action();
        QCOMPARE(names(), (QStringList {"Yellow", "Red", "Purple", "Blue", "Green", "Gray"}));
        QCOMPARE(rows(lb), names());
        // Shrinks the list behind the editor's back; PutColorList reloads the rows from it before
        // selecting row 0.
        ColorModule::myColorList.resize(1);
        editor->PutColorList();
        lb->ListIndex(0);
        editor->DeleteColorB_Action();  // the last colour stays
        QCOMPARE(names(), QStringList {"Yellow"});
    }

    // The editor opens at its minimum size; growing it by 100 by 50 stretches the list both ways,
    // moves "New" down only, moves "Delete" down and right, and moves "Finished" down while
    // widening it by 100.
    void resizing()
    {
        auto editor = openEditor();
        const int width = editor->Width();
        const int height = editor->Height();
        QCOMPARE(editor->MinWidth(), width);
        QCOMPARE(editor->MinHeight(), height);
        const QRect list = editor->ColorListView()->geometry();
        const QRect add = editor->NewColorB()->geometry();
        const QRect remove = editor->DeleteColorB()->geometry();
        const QRect finished = editor->FinishedB()->geometry();
        editor->setBounds(editor->Left(), editor->Top(), width + 100, height + 50);
        QCOMPARE(editor->ColorListView()->geometry(), list.adjusted(0, 0, 100, 50));
        QCOMPARE(editor->NewColorB()->geometry(), add.translated(0, 50));
        QCOMPARE(editor->DeleteColorB()->geometry(), remove.translated(100, 50));
        QCOMPARE(editor->FinishedB()->geometry(), finished.adjusted(0, 50, 100, 50));
    }

    // Another change to the shared list, made while this editor is open, appears in its rows once
    // Event_Activate runs.
    void anotherEditorsChangesAreShownBeforeActing()
    {
        auto editor = openEditor();
        ColorModule::myColorList.erase(ColorModule::myColorList.begin());
        editor->Event_Activate();
        QCOMPARE(rows(editor->ColorListLB()), names());
    }

    // ---------------------------------------------------------------- from a colour note

    void customizeColorsEditsWithinTheNote()
    {
        // Picks Yellow first, then opens the editor from the menu's last row; the hook recolours
        // entry 0 while the editor is open and presses "Finished".
        auto* note = new QuillpadW;
        note->show();
        QPointer<QuillpadW> alive(note);
        ColorModule::myColorList[0].TheColor = QColor(200, 200, 0);
        note->ColorMenuCM()->RowChooser = [](const platform::ContextualMenu&) {
            return std::optional<int>(0);
        };
        note->ColorPA_MouseDown(1, 1);
        QCOMPARE(note->MyColorName, QStringLiteral("Yellow"));
        // Cleared so the later check shows that taking the entry's new colour does not mark the
        // note modified.
        note->setModified(false);
        m_services->whileOpen = [](CustomColorW& editor) {
            ColorModule::myColorList[0].TheColor = QColor(1, 100, 1);
            editor.FinishedB()->click();
        };
        note->ColorMenuCM()->RowChooser = [](const platform::ContextualMenu& menu) {
            return std::optional<int>(int(menu.Rows().size()) - 1);
        };
        note->ColorPA_MouseDown(1, 1);
        QVERIFY(alive);
        QCOMPARE(note->MyColor, QColor(1, 100, 1));  // the note takes its entry's new colour
        QVERIFY(!note->Modified());
        QVERIFY(!note->findChild<CustomColorW*>() || !note->findChild<CustomColorW*>()->isVisible());
        note->close();
    }

    // Return while a name is typed commits it and keeps the editor; Return in the list then closes
    // the editor.
    void returnPressesFinished()
    {
        auto* note = new QuillpadW;
        note->show();
        bool renamedAndStillOpen = false;
        bool closedByReturn = false;
        m_services->whileOpen = [&](CustomColorW& editor) {
            QPointer<CustomColorW> alive(&editor);
            DoubleClickLB* lb = editor.ColorListLB();
            // Return while a name is typed ends the typing, not the editor.
            lb->EditCell(0, 1);
            // Selects the whole current name so the typed "Lemon" replaces it rather than
            // appending.
            if (platform::ListCellEditor* active = lb->ActiveCell()) {
                active->SetSelStart(0);
                active->SetSelLength(int(active->Text().size()));
            }
            if (auto* cell = editor.ColorListView()->findChild<QLineEdit*>(); cell && cell->isVisible()) {
                QTest::keyClicks(cell, QStringLiteral("Lemon"));
                QTest::keyClick(cell, Qt::Key_Return);
                renamedAndStillOpen =
                    alive && alive->isVisible() && names().first() == QLatin1String("Lemon");
            }
            // Return in the list presses "Finished".
            if (alive) {
                QTest::keyClick(editor.ColorListView(), Qt::Key_Return);
                closedByReturn = !alive || !alive->isVisible();
            }
            // Falls back to "Finished" if Return failed to close the editor, so EditWithin still
            // returns and the flags report the failure.
            if (alive && alive->isVisible())
                alive->FinishedB()->click();  // never leave the test waiting
        };
        note->ColorMenuCM()->RowChooser = [](const platform::ContextualMenu& menu) {
            return std::optional<int>(int(menu.Rows().size()) - 1);
        };
        note->ColorPA_MouseDown(1, 1);
        QVERIFY(renamedAndStillOpen);
        QVERIFY(closedByReturn);
        note->close();
    }

    // Escape while a name is typed drops the typing, in the row and in the
    // colour list alike, and keeps the editor;
    // Escape in the list then closes the editor as "Finished" does.
    void escapeDropsTheTypingThenPressesFinished()
    {
        // Here the name is not selected, so typing appends: the first entry reads before + "Lemon"
        // until Escape restores it.
        auto* note = new QuillpadW;
        note->show();
        const QString before = names().first();
        bool typingDroppedAndStillOpen = false;
        bool closedByEscape = false;
        m_services->whileOpen = [&](CustomColorW& editor) {
            QPointer<CustomColorW> alive(&editor);
            DoubleClickLB* lb = editor.ColorListLB();
            lb->EditCell(0, 1);
            if (auto* cell = editor.ColorListView()->findChild<QLineEdit*>(); cell && cell->isVisible()) {
                QTest::keyClicks(cell, QStringLiteral("Lemon"));
                QCOMPARE(names().first(), before + "Lemon");  // renamed as it is typed
                QTest::keyClick(cell, Qt::Key_Escape);
                // The row and the entry both have their old name again.
                typingDroppedAndStillOpen = alive && alive->isVisible() && !lb->IsEditing() &&
                    names().first() == before && lb->Cell(0, 1) == before;
            }
            if (alive) {
                QTest::keyClick(editor.ColorListView(), Qt::Key_Escape);
                closedByEscape = !alive || !alive->isVisible();
            }
            if (alive && alive->isVisible())
                alive->FinishedB()->click();  // never leave the test waiting
        };
        note->ColorMenuCM()->RowChooser = [](const platform::ContextualMenu& menu) {
            return std::optional<int>(int(menu.Rows().size()) - 1);
        };
        note->ColorPA_MouseDown(1, 1);
        QVERIFY(typingDroppedAndStillOpen);
        QVERIFY(closedByEscape);
        note->close();
    }

    // The hook adds a colour and then closes the note while the editor is still open; the colour
    // must survive, and the note and any editor must be gone afterwards.
    void theEditorSurvivesItsNoteClosing()
    {
        auto* note = new QuillpadW;
        note->show();
        QPointer<QuillpadW> alive(note);
        m_services->whileOpen = [note](CustomColorW& editor) {
            editor.NewColorB_Action();
            note->Close();  // the program quits, say
        };
        m_dialogs->colorAnswers << std::optional<QColor>(QColor(5, 6, 7));
        note->ColorMenuCM()->RowChooser = [](const platform::ContextualMenu& menu) {
            return std::optional<int>(int(menu.Rows().size()) - 1);
        };
        note->ColorPA_MouseDown(1, 1);  // returns once the editor is gone
        // Flushes the note's deferred deletion so the QPointer can show it was destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
        QCOMPARE(ColorModule::myColorList.back().TheColorName, QStringLiteral("New Color 1"));  // kept
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<CustomColorW*>(w) || !w->isVisible());
    }

    // Colours named like the menu's own rows: the menu lists the three colours, a separator and
    // "Customize Colors", so rows 0 and 1 are colours and row 4 alone opens the editor.
    void coloursNamedLikeTheMenusOwnRowsAreColours()
    {
        ColorModule::myColorList = {{QColor(1, 1, 1), "Customize Colors"},
                                    {QColor(2, 2, 2), "-"},
                                    {QColor(3, 3, 3), "Plain"}};
        auto* note = new QuillpadW;
        note->show();
        platform::ContextualMenu* menu = note->ColorMenuCM();
        QStringList seen;
        int editors = 0;
        m_services->whileOpen = [&editors](CustomColorW& editor) {
            ++editors;
            editor.FinishedB()->click();
        };
        // Row 4 opens the editor, which the hook closes at once; the note keeps the colour "-"
        // chosen at row 1.
        for (int row : {0, 1, 4}) {
            menu->RowChooser = [row, &seen](const platform::ContextualMenu& m) {
                seen = m.Rows();
                return std::optional<int>(row);
            };
            note->ColorPA_MouseDown(1, 1);
            if (row == 0) {
                QCOMPARE(note->MyColorName, QStringLiteral("Customize Colors"));
                QCOMPARE(note->MyColor, QColor(1, 1, 1));
                QVERIFY(!menu->IsSeparator(1));  // the colour "-" is an item, not a line
                QVERIFY(menu->IsSeparator(3));
            } else if (row == 1) {
                QCOMPARE(note->MyColorName, QStringLiteral("-"));
                QCOMPARE(note->MyColor, QColor(2, 2, 2));
            }
        }
        QCOMPARE(seen, (QStringList {"Customize Colors", "-", "Plain", "-", "Customize Colors"}));
        QCOMPARE(editors, 1);  // only the menu's own last row opened the editor
        QCOMPARE(note->MyColorName, QStringLiteral("-"));
        note->close();
    }
};

QP_TEST_MAIN(TestCustomColors)
#include "tst_customcolors.moc"
