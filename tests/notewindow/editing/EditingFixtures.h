#pragma once
// The shared fixture of the editing tests: notes written as short texts, note
// windows of each kind with the editing handlers showing such a note, the
// preferences the handlers read, modifier keys written as letters, a drawer
// that counts what it is asked, and readable pictures of the tree, the rows
// and the editor.
//
// A tree text lists items in order, sub-items in parentheses, separated by
// commas: "A(A1,A2),B". A leading '+' marks an expanded item, a trailing '!'
// a completed one: "+A(A1!),B". Indexes are given in that order from 0.
//
// A rows text lists the rows joined by '|': each row is its name after one
// '.' per level below the top, a trailing '*' when its check box is set, and
// "NEW" for the blank entry row: "A|.A1|B|NEW".

#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/editing/EditingHandlers.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/MetalQuillpadW.h"
#include "notewindow/frame/NormalQuillpadW.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/NoteWindowServices.h"
#include "notewindow/frame/QuillpadW.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/Keys.h"
#include "platform/ListBoxView.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

namespace editingtest {

inline std::shared_ptr<ToDoListClass> MakeTree(const QString& text)
{
    auto tree = std::make_shared<ToDoListClass>();
    tree->Constructor();
    qint32 next = 0;
    std::vector<ToDoNodeClass*> parents {nullptr};
    ToDoNodeClass* last = nullptr;
    QString name;
    bool expanded = false;
    auto flush = [&] {
        if (name.isEmpty() && !expanded)
            return;
        bool completed = false;
        if (name.endsWith(u'!')) {
            completed = true;
            name.chop(1);
        }
        ToDoNodeClass* node = tree->NewNode();
        node->ThisItem->Name = name;
        node->ThisItem->Completed = completed;
        node->Index = next++;
        node->Expanded = expanded;
        node->MyParent = parents.back();
        tree->SiblingsOf(node).push_back(node);
        last = node;
        name.clear();
        expanded = false;
    };
    for (const QChar c : text) {
        if (c == u'+' && name.isEmpty())
            expanded = true;
        else if (c == u',')
            flush();
        else if (c == u'(') {
            flush();
            parents.push_back(last);
        } else if (c == u')') {
            flush();
            parents.pop_back();
        } else
            name += c;
    }
    flush();
    return tree;
}

inline QString TreeText(const NodeList& list)
{
    QStringList parts;
    for (const ToDoNodeClass* node : list) {
        QString part = (node->Expanded ? QStringLiteral("+") : QString()) + node->ThisItem->Name +
            (node->ThisItem->Completed ? QStringLiteral("!") : QString());
        if (!node->Children.empty())
            part += u'(' + TreeText(node->Children) + u')';
        parts << part;
    }
    return parts.join(u',');
}

inline QString TreeText(const ToDoListClass& tree)
{
    return TreeText(tree.TheList);
}

inline QString RowsText(const DoubleClickLB& list)
{
    QStringList rows;
    for (int row = 0; row < list.ListCount(); ++row) {
        if (GlobalModule::IsBlankEntryRow(list, row)) {
            rows << QStringLiteral("NEW");
            continue;
        }
        QString text = QString(list.RowDepth(row), u'.') + list.Cell(row, 0);
        if (list.CellCheck(row, 0))
            text += u'*';
        rows << text;
    }
    return rows.join(u'|');
}

/// Opens the preference store of the test's temporary home (each test
/// process has its own), so windows and handlers read their defaults, and
/// gives every note window made from now on the editing handlers.
inline void SetUpEditingTests()
{
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    NoteWindowClass::setHandlersFactory([] { return std::make_unique<editing::EditingHandlers>(); });
}

inline void SetAutoAdd(bool on)
{
    XMLPreferences::SetPrefBoolean(QStringLiteral("AutoAdd"), on);
}
inline void SetPromptOnDelete(bool on)
{
    XMLPreferences::SetPrefBoolean(QStringLiteral("PromptOnDelete"), on);
}
inline void SetTabHandling(const QString& handling, qint32 spaces)
{
    XMLPreferences::SetPrefString(QStringLiteral("TabHandling"), handling);
    XMLPreferences::SetPrefInteger(QStringLiteral("TabHandlingNum"), spaces);
}

/// The preferences every editing test starts from: the blank entry row on,
/// deletions without a question, a tab character for Option+Tab.
inline void ResetEditingPreferences()
{
    SetAutoAdd(true);
    SetPromptOnDelete(false);
    SetTabHandling(QStringLiteral("Tab"), 5);
}

/// Modifier keys written as letters: "S" Shift, "O" Option, "C" Command,
/// "K" Control ("SOC" is Shift+Option+Command).
inline platform::Modifiers Mods(const QString& letters)
{
    platform::Modifiers held;
    held.shift = letters.contains(u'S');
    held.option = letters.contains(u'O');
    held.command = letters.contains(u'C');
    held.control = letters.contains(u'K');
    return held;
}

/// Makes a note window of the given kind ("ColorWindow", "NormalWindow",
/// "MetalWindow"); it gets the editing handlers from the factory.
inline std::unique_ptr<NoteWindowClass> MakeWindow(const QString& kind)
{
    std::unique_ptr<NoteWindowClass> w;
    if (kind == NoteWindowClass::ColorWindow)
        w = std::make_unique<QuillpadW>();
    else if (kind == NoteWindowClass::MetalWindow)
        w = std::make_unique<MetalQuillpadW>();
    else
        w = std::make_unique<NormalQuillpadW>();
    Q_ASSERT(dynamic_cast<editing::EditingHandlers*>(&w->handlers()));
    return w;
}

/// Gives the window a note as the program does when it opens one: the rows
/// are filled while OpeningFromFile is set, the blank entry row added when
/// "AutoAdd" is on, nothing selected and the modified mark clear.
inline void ShowNote(NoteWindowClass& w, std::shared_ptr<ToDoListClass> tree, bool hideCompleted = false)
{
    w.ThisList = std::move(tree);
    w.HideCompleted = hideCompleted;
    w.OpeningFromFile = true;
    editing::RefreshList(w);
    w.OpeningFromFile = false;
    w.setModified(false);
}

/// The row being edited and the editor's text ("2:Milk"), or "-".
inline QString EditorText(const DoubleClickLB& list)
{
    if (!list.ActiveCell())
        return QStringLiteral("-");
    return QString::number(list.ActiveCell()->Row()) + u':' + list.ActiveCell()->Text();
}

/// The selected part of the editor's text, or "-" when no cell is edited.
inline QString EditorSelection(const DoubleClickLB& list)
{
    const platform::ListCellEditor* e = list.ActiveCell();
    if (!e)
        return QStringLiteral("-");
    return e->Text().mid(e->SelStart(), e->SelLength());
}

inline const QStringList& Kinds()
{
    static const QStringList kinds {NoteWindowClass::ColorWindow, NoteWindowClass::NormalWindow,
                                    NoteWindowClass::MetalWindow};
    return kinds;
}

/// A data table with one column "kind" and a row for each window kind.
inline void KindsData()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : Kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

/// A note window with the note it shows and its list. Taken apart where it
/// is made: `auto [w, tree, list] = OpenNote(kind, "A,B");`.
struct NoteUnderTest {
    std::unique_ptr<NoteWindowClass> w;
    std::shared_ptr<ToDoListClass> tree;
    DoubleClickLB& list;

    platform::ListBoxView* view() const { return w->ToDoLBView(); }
};

/// A note window of the given kind showing the note of a tree text, as
/// ShowNote leaves it (nothing selected, not modified); not on screen.
inline NoteUnderTest OpenNote(const QString& kind, const QString& treeText, bool hideCompleted = false)
{
    auto w = MakeWindow(kind);
    auto tree = MakeTree(treeText);
    ShowNote(*w, tree, hideCompleted);
    DoubleClickLB& list = *w->ToDoLB();
    return NoteUnderTest {std::move(w), std::move(tree), list};
}

/// The same note window shown on screen and activated, for real key and
/// mouse events.
inline NoteUnderTest ShowWindow(const QString& kind, const QString& treeText)
{
    NoteUnderTest n = OpenNote(kind, treeText);
    n.w->window().show();
    n.w->window().activateWindow();
    return n;
}

/// The middle of a row's cell, in the view's viewport.
inline QPoint RowPoint(const platform::ListBoxView& view, int row)
{
    const QRect r = view.rowRect(row);
    return QPoint(r.left() + r.width() / 2, r.center().y());
}

/// A completed-items drawer that counts what its note window asks of it.
class CountingDrawer : public frame::CompletedItemsDrawer {
public:
    int refills = 0;
    int refreshes = 0;
    int clears = 0;
    void ResizeMe() override { }
    void UpdateMyList() override { ++refills; }
    void ShowWithin(NoteWindowClass&, frame::DrawerEdge) override { }
    void Close() override { }
    int Width() const override { return 260; }
    bool ListHasSelection() const override { return false; }
    void HighlightSelectedNote(ToDoNodeClass*) override { }
    void FocusList() override { }
    void Refresh() override { ++refreshes; }
    void ClearSelection() override { ++clears; }
};

/// Gives the window a counting drawer and returns it.
inline std::shared_ptr<CountingDrawer> AttachCountingDrawer(NoteWindowClass& w)
{
    auto drawer = std::make_shared<CountingDrawer>();
    w.MyDrawer = drawer;
    return drawer;
}

}  // namespace editingtest
