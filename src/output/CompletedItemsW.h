#pragma once
// CompletedItemsW: the completed-items drawer of one note window, its parent.
//
// A tool window glued to the parent's left or right edge that follows the
// parent's moves and resizes and closes with it. Its list shows the parts of
// the parent's own tree that hold completed items (no copy of the data): a row
// selected here puts its item's note in the parent's note field, its check
// box completes or reopens the item, Backspace or Delete removes it, and
// "Delete All Completed Items" removes every completed subtree. Each change
// goes into the tree, marks the note modified, and refills both lists.
//
// The drawer is a child window of its parent: keys it does not use itself,
// menu commands and their shortcuts act on the parent's note.

#include "notewindow/frame/NoteWindowServices.h"
#include "platform/Window.h"

#include <QPointer>

#include <memory>

class DoubleClickLB;
class MetalQuillpadW;
class NormalQuillpadW;
class NoteWindowClass;
class QPushButton;
class QuillpadW;
class ToDoNodeClass;

namespace platform {
class ListBoxView;
}

class CompletedItemsW : public platform::Window, public frame::CompletedItemsDrawer {
    Q_OBJECT
public:
    /// The width and height it is made with, and its least size.
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 352;
    static constexpr int kMinWidth = 260;
    static constexpr int kMinHeight = 64;

    /// Makes a new drawer for the note window, its parent field set, not yet
    /// shown; the note window does not hold it yet.
    static std::shared_ptr<CompletedItemsW> Create(NoteWindowClass& parent);
    /// Opens a new drawer for the note window the way the note window's
    /// commands do (commands::OpenCompletedItemsDrawer, which makes it with
    /// Create): the window holds it in MyDrawer (an open one is closed
    /// first), it takes its length from the window, opens on the edge with
    /// room and is filled. None when the program has no drawers installed.
    static std::shared_ptr<CompletedItemsW> OpenForParent(NoteWindowClass& parent);

    ~CompletedItemsW() override;

    // ---- fields ----
    ToDoNodeClass* CurrentNodePointer = nullptr;  ///< the node of the row selected last
    bool UpdatingFromMaster = false;              ///< the list is being refilled
    QPointer<QuillpadW> MyParentColorW;
    QPointer<NormalQuillpadW> MyParentNormalW;
    QPointer<MetalQuillpadW> MyParentMetalW;

    /// The parent (the one note window of the parent fields); none once it is
    /// being destroyed.
    NoteWindowClass* Parent() const;

    // ---- controls ----
    DoubleClickLB* ToDoLB() const;
    platform::ListBoxView* ToDoLBView() const;
    QPushButton* CloseB() const;
    QPushButton* PushButton1() const;

    // ---- place along the parent's edge ----
    /// Its offset from the parent's top and its length, as ResizeMe set them.
    int DrawerTop() const { return m_drawerTop; }
    int DrawerHeight() const { return m_drawerHeight; }
    frame::DrawerEdge Edge() const { return m_edge; }

    // ---- frame::CompletedItemsDrawer ----
    void ResizeMe() override;
    void UpdateMyList() override;
    void ShowWithin(NoteWindowClass& owner, frame::DrawerEdge edge) override;
    void Close() override;
    int Width() const override { return platform::Window::Width(); }
    bool ListHasSelection() const override;
    void HighlightSelectedNote(ToDoNodeClass* node) override;
    void FocusList() override;
    void Refresh() override { platform::Window::Refresh(); }
    void ClearSelection() override;

    // ---- operations ----
    /// Rebuilds the parent's list from the tree, its blank entry row included.
    void UpdateParentList();
    /// Removes the row's item with its subtree from the parent's tree (asking
    /// first when "PromptOnDelete" is on); true when it was removed.
    bool DeleteDrawerEntry(DoubleClickLB& list, int row);

    // ---- handlers ----
    void ToDoLB_Change();
    void ToDoLB_CellAction(int row, int column);
    void ToDoLB_CollapseRow(int row);
    void ToDoLB_ExpandRow(int row);
    bool ToDoLB_KeyDown(const QString& key);
    void ToDoLB_Open();
    bool ToDoLB_CellBackgroundPaint(platform::Graphics& g, int row, int column);
    void CloseB_Action();
    /// "Delete All Completed Items": asks, then removes every subtree that is
    /// completed throughout from the parent's note.
    void PushButton1_Action();

    // ---- window events ----
    void Event_ControlOpen(platform::Placement& control) override;
    void Event_Close() override;
    void Event_Resizing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit CompletedItemsW(NoteWindowClass& parent);
    void CreateControls();
    /// Places the drawer against its parent's edge; after a move of the parent
    /// (`followingParent`), on the other edge when only that one has room.
    void Glue(bool followingParent = false);
    /// After a change of the tree made here: the parent forgets a current
    /// item that left the note and is marked modified.
    void TreeChanged();

    int m_drawerTop = 0;
    int m_drawerHeight = kHeight;
    frame::DrawerEdge m_edge = frame::DrawerEdge::Right;
    bool m_gluing = false;
};
