// The main editing paths driven by real key and mouse events on shown note
// windows of every kind: the events travel through the list view, its cell
// editor, the note field and the arrows to the editing handlers.

#include "TestEnvironment.h"

#include "EditingFixtures.h"

#include "notewindow/frame/LBContextualMenu.h"
#include "platform/Controls.h"
#include "platform/ListBoxView.h"

#include <QLineEdit>

using namespace editingtest;

class TestEditingEvents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpEditingTests(); }
    void init() { ResetEditingPreferences(); }

    void kinds_data() { KindsData(); }

    // Click a row, type its note, indent it with Alt+Right, check it with Space.
    void selectTypeIndentCheck_data() { kinds_data(); }
    void selectTypeIndentCheck()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));

        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        QCOMPARE(s.list.ListIndex(), 1);
        QCOMPARE(s.w->CurrentNodePointer, s.tree->TheList[1]);
        QVERIFY(s.w->IndentArrow()->isEnabled());

        QTest::mouseClick(s.w->NoteEF()->viewport(), Qt::LeftButton);
        QTest::keyClicks(s.w->NoteEF(), QStringLiteral("bread"));
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("bread"));
        QVERIFY(s.w->Modified());

        s.view()->setFocus();
        QTest::keyClick(s.view(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("+A(B)"));
        QCOMPARE(RowsText(s.list), QStringLiteral("A|.B|NEW"));
        QCOMPARE(s.list.ListIndex(), 1);

        QTest::keyClick(s.view(), Qt::Key_Space);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("+A(B!)"));
        QCOMPARE(RowsText(s.list), QStringLiteral("A|.B*|NEW"));

        QTest::keyClick(s.view(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("+A,B!"));
        QCOMPARE(s.list.ListIndex(), 1);

        // Tab passes the focus from the list to the note field.
        QTest::keyClick(s.view(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.w->NoteEF());
        QTest::keyClicks(s.w->NoteEF(), QStringLiteral(" and butter"));
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("bread and butter"));
    }

    // Type a new item into the blank entry row, Tab to its note, type the note.
    void typeANewItemAndItsNote_data() { kinds_data(); }
    void typeANewItemAndItsNote()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A"));
        s.tree->TheList[0]->ThisItem->Note = QStringLiteral("alpha");
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));

        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        QCOMPARE(s.w->NoteEF()->Text(), QStringLiteral("alpha"));
        // A double-click is its press, then the double-click event.
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        QTest::mouseDClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        QVERIFY(s.view()->editorWidget());
        QTest::keyClicks(s.view()->editorWidget(), QStringLiteral("Milk"));
        QVERIFY(s.w->Modified());
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Tab);

        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,Milk"));
        QCOMPARE(RowsText(s.list), QStringLiteral("A|Milk|NEW"));
        QVERIFY(!s.list.IsEditing());
        QCOMPARE(QApplication::focusWidget(), s.w->NoteEF());
        QCOMPARE(s.w->NoteEF()->Text(), QString());
        QTest::keyClicks(s.w->NoteEF(), QStringLiteral("two litres"));
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("two litres"));
        QCOMPARE(s.tree->TheList[0]->ThisItem->Note, QStringLiteral("alpha"));
    }

    // A name typed into the blank entry row and left by a click on another
    // row (the list keeps the focus) becomes an item, and a new blank entry
    // row follows at once when "AutoAdd" is on: the next item can be typed
    // straight away. Not while the program fills the list.
    void clickingAwayFromTheBlankEntryRowAddsTheNext_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("autoAdd");
        QTest::addColumn<bool>("programFill");
        QTest::addColumn<QString>("wantRows");
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: AutoAdd on", qPrintable(kind)) << kind << true << false << "A|B|NEW";
            QTest::addRow("%s: AutoAdd off", qPrintable(kind)) << kind << false << false << "A|B";
            QTest::addRow("%s: program fill", qPrintable(kind)) << kind << true << true << "A|B";
        }
    }

    void clickingAwayFromTheBlankEntryRowAddsTheNext()
    {
        QFETCH(QString, kind);
        QFETCH(bool, autoAdd);
        QFETCH(bool, programFill);
        QFETCH(QString, wantRows);

        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        SetAutoAdd(autoAdd);
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        QTest::mouseDClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        QVERIFY(s.view()->editorWidget());
        QTest::keyClicks(s.view()->editorWidget(), QStringLiteral("B"));

        s.w->OpeningFromFile = programFill;
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        s.w->OpeningFromFile = false;
        QVERIFY(!s.list.IsEditing());
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,B"));
        QCOMPARE(RowsText(s.list), wantRows);
        QCOMPARE(s.list.ListIndex(), 0);
    }

    // Return opens a name; Shift+Return inserts after it; Return leaves.
    void renameAndInsertWithKeys_data() { kinds_data(); }
    void renameAndInsertWithKeys()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        s.view()->setFocus();
        QTest::keyClick(s.view(), Qt::Key_Return);
        QVERIFY(s.view()->editorWidget());
        QCOMPARE(s.view()->editorWidget()->selectedText(), QStringLiteral("A"));
        QTest::keyClicks(s.view()->editorWidget(), QStringLiteral("Eggs"));
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("Eggs,**New**,B"));
        QVERIFY(s.view()->editorWidget());
        QCOMPARE(s.view()->editorWidget()->text(), QStringLiteral("**New**"));
        QCOMPARE(s.view()->editorWidget()->selectedText(), QStringLiteral("**New**"));
        QTest::keyClicks(s.view()->editorWidget(), QStringLiteral("Flour"));
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Return);
        QVERIFY(!s.list.IsEditing());
        QCOMPARE(TreeText(*s.tree), QStringLiteral("Eggs,Flour,B"));
        QCOMPARE(RowsText(s.list), QStringLiteral("Eggs|Flour|B|NEW"));

        // Meta (the Control key) with a letter beeps in the editor.
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        QTest::keyClick(s.view(), Qt::Key_Return);
        QVERIFY(s.view()->editorWidget());
        const int beeps = platform::beepCount();
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_X, Qt::MetaModifier);
        QCOMPARE(platform::beepCount(), beeps + 1);
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Escape);
    }

    // Delete with the key; move with Alt+Up.
    void deleteAndMove_data() { kinds_data(); }
    void deleteAndMove()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B,C"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 2));
        s.view()->setFocus();
        QTest::keyClick(s.view(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,C,B"));
        QCOMPARE(s.list.ListIndex(), 1);
        QTest::keyClick(s.view(), Qt::Key_Delete);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,B"));
        QCOMPARE(s.list.ListIndex(), 1);
        QCOMPARE(s.w->CurrentNodePointer, s.tree->TheList[1]);
    }

    // A click on a check box checks the item; dragging a row moves its item.
    void checkAndDrag_data() { kinds_data(); }
    void checkAndDrag()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B,C"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, s.view()->checkBoxRect(1).center());
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,B!,C"));
        QVERIFY(s.w->Modified());
        s.w->setModified(false);

        QTest::mousePress(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 2));
        QCOMPARE(s.list.ListIndex(), 2);
        for (int y = RowPoint(*s.view(), 2).y(); y >= 2; y -= 4)
            QTest::mouseMove(s.view()->viewport(), QPoint(40, y));
        QTest::mouseRelease(s.view()->viewport(), Qt::LeftButton, {}, QPoint(40, 2));
        QCOMPARE(TreeText(*s.tree), QStringLiteral("C,A,B!"));
        QCOMPARE(RowsText(s.list), QStringLiteral("C|A|B*|NEW"));
        QCOMPARE(s.list.ListIndex(), 0);
        QVERIFY(s.w->Modified());
    }

    // A row dragged below the blank entry row, into the empty part of the
    // list, goes to the end of the list, before the blank entry row; the last
    // item dragged there stays where it is.
    void dragBelowTheRows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("wantTree");
        QTest::addColumn<QString>("wantRows");
        QTest::addColumn<bool>("wantModified");
        for (const QString& kind : Kinds()) {
            QTest::addRow("%s: first item", qPrintable(kind)) << kind << "A,B,C" << 0 << "B,C,A"
                                                              << "B|C|A|NEW" << true;
            QTest::addRow("%s: past an open folder", qPrintable(kind))
                << kind << "A,+B(B1,B2)" << 0 << "+B(B1,B2),A"
                << "B|.B1|.B2|A|NEW" << true;
            QTest::addRow("%s: the last item", qPrintable(kind)) << kind << "A,B,C" << 2 << "A,B,C"
                                                                 << "A|B|C|NEW" << false;
        }
    }
    void dragBelowTheRows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        QFETCH(int, row);
        NoteUnderTest s = ShowWindow(kind, tree);
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        const QPoint start = RowPoint(*s.view(), row);
        const int below = s.view()->rowRect(s.list.ListCount()).bottom() + 20;
        QVERIFY(below < s.view()->viewport()->height());
        QTest::mousePress(s.view()->viewport(), Qt::LeftButton, {}, start);
        QCOMPARE(s.list.ListIndex(), row);
        for (int y = start.y(); y <= below; y += 4)
            QTest::mouseMove(s.view()->viewport(), QPoint(start.x(), y));
        QTest::mouseRelease(s.view()->viewport(), Qt::LeftButton, {}, QPoint(start.x(), below));
        QTEST(TreeText(*s.tree), "wantTree");
        QTEST(RowsText(s.list), "wantRows");
        QTEST(s.w->Modified(), "wantModified");
    }

    // The arrows act on a left click released inside them.
    void arrowClicks_data() { kinds_data(); }
    void arrowClicks()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        QTest::mouseClick(s.w->IndentArrow(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(TreeText(*s.tree), QStringLiteral("+A(B)"));
        QCOMPARE(s.list.ListIndex(), 1);
        QVERIFY(s.w->UnindentArrow()->isEnabled());
        QTest::mouseClick(s.w->UnindentArrow(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(TreeText(*s.tree), QStringLiteral("+A,B"));
        QCOMPARE(s.list.ListIndex(), 1);
        // Pressed inside, released outside: nothing.
        QTest::mousePress(s.w->IndentArrow(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(s.w->IndentArrow(), Qt::LeftButton, {}, QPoint(30, 5));
        QCOMPARE(TreeText(*s.tree), QStringLiteral("+A,B"));
    }

    // A right click on a row opens the full menu for that row.
    void contextualClicks_data() { kinds_data(); }
    void contextualClicks()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QStringList seen;
        QString choice;
        s.w->MainCM()->Chooser = [&](const platform::ContextualMenu& menu) -> std::optional<QString> {
            seen << menu.Entries().join(u'|');
            return choice.isEmpty() ? std::nullopt : std::optional<QString>(choice);
        };
        // The window's background, below the note field: the short menu.
        QWidget& window = s.w->window();
        QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(window.width() / 2, window.height() - 3));
        QCOMPARE(seen.value(0), QStringLiteral("Add Item|-|Set Note Title"));
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() / 2, window.height() - 3));
        QCOMPARE(seen.size(), 1);
        seen.clear();

        choice = QStringLiteral("Add Sub-Item");
        QTest::mouseClick(s.view()->viewport(), Qt::RightButton, {}, RowPoint(*s.view(), 0));
        QCOMPARE(seen.value(0),
                 QStringLiteral("Add Item|Add Sub-Item|Add Unindented Item|Delete|-|Set Note Title"));
        QCOMPARE(TreeText(*s.tree), QStringLiteral("+A(**New**),B"));
        QVERIFY(s.view()->editorWidget());
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Return);

        choice.clear();
        QTest::mouseClick(s.view()->viewport(), Qt::RightButton, {},
                          RowPoint(*s.view(), s.list.ListCount() - 1));
        QCOMPARE(seen.value(1), QStringLiteral("Set Note Title"));
        const int below = s.list.ListCount() * s.list.DefaultRowHeight() + 10;
        if (below < s.view()->viewport()->height()) {
            QTest::mouseClick(s.view()->viewport(), Qt::RightButton, {}, QPoint(20, below));
            QCOMPARE(seen.value(2), QStringLiteral("Add Item|-|Set Note Title"));
        }
        // A plain click opens nothing.
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        QCOMPARE(seen.size(), below < s.view()->viewport()->height() ? 3 : 2);
    }

    // In a large font the rows are taller: a right click low on the last
    // row is still a click on that row, not below the rows.
    void contextualClickLowOnATallRow()
    {
        XMLPreferences::SetPrefInteger(QStringLiteral("DefaultFontSize"), 24);
        NoteUnderTest s = ShowWindow(NoteWindowClass::NormalWindow, QStringLiteral("A,B"));
        XMLPreferences::SetPrefInteger(QStringLiteral("DefaultFontSize"), 10);
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QStringList seen;
        s.w->MainCM()->Chooser = [&](const platform::ContextualMenu& menu) -> std::optional<QString> {
            seen << menu.Entries().join(u'|');
            return std::nullopt;
        };
        const QRect last = s.view()->rowRect(1);
        QVERIFY(last.bottom() > s.list.ListCount() * s.list.DefaultRowHeight());
        QTest::mouseClick(s.view()->viewport(), Qt::RightButton, {},
                          QPoint(last.center().x(), last.bottom() - 1));
        QCOMPARE(seen, QStringList {"Add Item|Add Sub-Item|Add Unindented Item|Delete|-|Set Note Title"});
    }

    // The note field's own keys: Ctrl+Tab inserts a tab, Meta with a key beeps.
    void noteFieldKeys_data() { kinds_data(); }
    void noteFieldKeys()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        s.w->NoteEF()->setFocus();
        QTest::keyClicks(s.w->NoteEF(), QStringLiteral("a"));
        QTest::keyClick(s.w->NoteEF(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(s.w->NoteEF(), QStringLiteral("b"));
        QCOMPARE(s.tree->TheList[0]->ThisItem->Note, QStringLiteral("a\tb"));
        const int beeps = platform::beepCount();
        QTest::keyClick(s.w->NoteEF(), Qt::Key_Z, Qt::MetaModifier);
        QCOMPARE(platform::beepCount(), beeps + 1);
        QCOMPARE(s.tree->TheList[0]->ThisItem->Note, QStringLiteral("a\tb"));
        // A plain Tab is not typed into the note.
        QTest::keyClick(s.w->NoteEF(), Qt::Key_Tab);
        QCOMPARE(s.tree->TheList[0]->ThisItem->Note, QStringLiteral("a\tb"));
    }

    // Undo in the note field steps only through the user's own edits of the
    // current item: the program's fill with another item's note is no edit.
    void undoStaysWithTheCurrentItem_data() { kinds_data(); }
    void undoStaysWithTheCurrentItem()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B"));
        s.tree->TheList[0]->ThisItem->Note = QStringLiteral("alpha");
        s.tree->TheList[1]->ThisItem->Note = QStringLiteral("beta");
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        SelectAllEditField* field = s.w->NoteEF();
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->Text(), QStringLiteral("beta"));
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("beta"));
        QCOMPARE(s.tree->TheList[0]->ThisItem->Note, QStringLiteral("alpha"));
        QVERIFY(!s.w->Modified());

        // The user's own typing is undone and redone, and no further back.
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("!"));
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("beta!"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("beta"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("beta!"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->Text(), QStringLiteral("beta"));
        QCOMPARE(s.tree->TheList[1]->ThisItem->Note, QStringLiteral("beta"));
        QCOMPARE(s.tree->TheList[0]->ThisItem->Note, QStringLiteral("alpha"));

        // The same in the list's cell editor: undo goes back to the name the
        // row had when its editing began, never to another row's name.
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        s.view()->setFocus();
        QTest::keyClick(s.view(), Qt::Key_Return);
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Return);
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        QTest::keyClick(s.view(), Qt::Key_Return);
        QLineEdit* editor = s.view()->editorWidget();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("B"));
        QTest::keyClicks(editor, QStringLiteral("Bread"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("B"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,B"));
    }

    // While a name is edited every key belongs to the cell editor: the keys
    // its handler leaves alone never reach the list's own key handler.
    void keysInTheCellEditorStayThere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const QString& kind : Kinds()) {
            const auto add = [&](const char* name, Qt::Key key, Qt::KeyboardModifiers mods) {
                QTest::addRow("%s: %s", qPrintable(kind), name) << kind << int(key) << int(mods.toInt());
            };
            add("Alt+Left", Qt::Key_Left, Qt::AltModifier);
            add("Alt+Right", Qt::Key_Right, Qt::AltModifier);
            add("Up", Qt::Key_Up, Qt::NoModifier);
            add("Down", Qt::Key_Down, Qt::NoModifier);
            add("PageUp", Qt::Key_PageUp, Qt::NoModifier);
            add("PageDown", Qt::Key_PageDown, Qt::NoModifier);
            add("Ctrl+Right", Qt::Key_Right, Qt::ControlModifier);
            add("Ctrl+Left", Qt::Key_Left, Qt::ControlModifier);
            add("Backspace", Qt::Key_Backspace, Qt::NoModifier);
            add("Space", Qt::Key_Space, Qt::NoModifier);
        }
    }
    void keysInTheCellEditorStayThere()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,+B(B1,B2),C"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 3));
        s.view()->setFocus();
        QTest::keyClick(s.view(), Qt::Key_Return);
        QLineEdit* editor = s.view()->editorWidget();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers::fromInt(modifiers));
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,+B(B1,B2),C"));
        QCOMPARE(s.list.ListIndex(), 3);
        QVERIFY(s.list.IsEditing());
        QCOMPARE(s.list.ActiveCell()->Row(), 3);
        QCOMPARE(s.view()->editorWidget(), editor);
        QVERIFY(editor->hasFocus());
        QVERIFY(!s.w->Modified() || key == Qt::Key_Backspace || key == Qt::Key_Space);
    }

    // Up and Down without Alt and Enter reach the editor: the cell editor's
    // handler sees them and leaves them to the editor, never to the list.
    void editorKeysReachTheEditor_data() { kinds_data(); }
    void editorKeysReachTheEditor()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B,C"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        s.view()->setFocus();
        QTest::keyClick(s.view(), Qt::Key_Return);
        QLineEdit* editor = s.view()->editorWidget();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral("x"));
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
            QTest::keyClick(editor, key);
            QCOMPARE(s.list.ListIndex(), 1);
            QCOMPARE(EditorText(s.list), QStringLiteral("1:Bx"));
        }
        // Enter ends the editing in the editor's own way: the name is kept.
        QTest::keyClick(editor, Qt::Key_Enter);
        QVERIFY(!s.list.IsEditing());
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,Bx,C"));
        QCOMPARE(s.list.ListIndex(), 1);
    }

    // Escape leaves the editor and puts back the name the row had when the
    // editing began; nothing else changes, the modified mark included.
    void escapePutsTheNameBack_data() { kinds_data(); }
    void escapePutsTheNameBack()
    {
        QFETCH(QString, kind);
        NoteUnderTest s = ShowWindow(kind, QStringLiteral("A,B"));
        QVERIFY(QTest::qWaitForWindowActive(&s.w->window()));
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 1));
        s.view()->setFocus();
        QTest::keyClick(s.view(), Qt::Key_Return);
        QVERIFY(s.view()->editorWidget());
        QTest::keyClicks(s.view()->editorWidget(), QStringLiteral("Bread"));
        QVERIFY(s.w->Modified());
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Escape);
        QVERIFY(!s.list.IsEditing());
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,B"));
        QCOMPARE(RowsText(s.list), QStringLiteral("A|B|NEW"));
        QCOMPARE(s.list.ListIndex(), 1);
        QVERIFY(!s.w->Modified());
        QTRY_VERIFY(s.view()->hasFocus());

        // Typed into the blank entry row and escaped: no new item.
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 2));
        QTest::mouseDClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 2));
        QVERIFY(s.view()->editorWidget());
        QTest::keyClicks(s.view()->editorWidget(), QStringLiteral("Milk"));
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Escape);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,B"));
        QCOMPARE(RowsText(s.list), QStringLiteral("A|B|NEW"));
        QVERIFY(!s.w->Modified());

        // A window already marked keeps its mark.
        s.w->setModified(true);
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, RowPoint(*s.view(), 0));
        QTest::keyClick(s.view(), Qt::Key_Return);
        QTest::keyClicks(s.view()->editorWidget(), QStringLiteral("Apples"));
        QTest::keyClick(s.view()->editorWidget(), Qt::Key_Escape);
        QCOMPARE(TreeText(*s.tree), QStringLiteral("A,B"));
        QVERIFY(s.w->Modified());
    }
};

QP_TEST_MAIN(TestEditingEvents)
#include "tst_editingevents.moc"
