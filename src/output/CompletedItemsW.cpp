#include "output/CompletedItemsW.h"

#include "model/ToDoListClass.h"
#include "notewindow/commands/NoteViewCommands.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/MetalQuillpadW.h"
#include "notewindow/frame/NormalQuillpadW.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/Keys.h"
#include "platform/ListBoxView.h"
#include "platform/Screens.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

QFont SystemFont(int points)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    return font;
}

// The buttons' labels are the program's own texts; where the desktop's font
// is wider than the layout allows, the label is set smaller, never cut.
void FitLabel(QPushButton& button, int width)
{
    constexpr int kPadding = 12;  // the frame and margins around a button's label
    QFont font = button.font();
    while (QFontMetrics(font).horizontalAdvance(button.text()) + kPadding > width && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    button.setFont(font);
}

// Removes every subtree that is completed throughout: top-level nodes from
// the note's list, deeper ones through the list engine. True when anything
// was removed.
bool DeleteAllCompletedItems(ToDoListClass& tree)
{
    bool removed = false;
    NodeList kept;
    kept.reserve(tree.TheList.size());
    for (ToDoNodeClass* node : tree.TheList) {
        if (GlobalModule::IsCompleted(node)) {
            removed = true;
            continue;
        }
        if (GlobalModule::DeleteAllCompleted(node))
            removed = true;
        kept.push_back(node);
    }
    tree.TheList = std::move(kept);
    return removed;
}

}  // namespace

// ---------------------------------------------------------------- making and opening

CompletedItemsW::CompletedItemsW(NoteWindowClass& parent)
    : platform::Window(platform::FrameKind::Document, &parent.window())
{
    // A tool window of its note: it stays with it, and the note's shortcuts
    // keep working while the drawer is the active window.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setTitle(QStringLiteral("Completed Items"));
    setMinimumBounds(kMinWidth, kMinHeight);
    setMaximumSize(32000, 32000);
    setBounds(parent.window().Left(), parent.window().Top(), kWidth, kHeight);

    if (auto* color = dynamic_cast<QuillpadW*>(&parent))
        MyParentColorW = color;
    else if (auto* metal = dynamic_cast<MetalQuillpadW*>(&parent))
        MyParentMetalW = metal;
    else if (auto* normal = dynamic_cast<NormalQuillpadW*>(&parent))
        MyParentNormalW = normal;

    CreateControls();
    parent.window().installEventFilter(this);
    Open();
}

CompletedItemsW::~CompletedItemsW() = default;

std::shared_ptr<CompletedItemsW> CompletedItemsW::Create(NoteWindowClass& parent)
{
    auto* drawer = new CompletedItemsW(parent);
    // The drawer is a child window of its note and may go with it; the last
    // holder lets go of it only while it is still there.
    return std::shared_ptr<CompletedItemsW>(drawer,
                                            [guard = QPointer<CompletedItemsW>(drawer)](CompletedItemsW*) {
                                                if (guard) {
                                                    guard->hide();
                                                    guard->deleteLater();
                                                }
                                            });
}

std::shared_ptr<CompletedItemsW> CompletedItemsW::OpenForParent(NoteWindowClass& parent)
{
    if (!commands::OpenCompletedItemsDrawer(parent))
        return nullptr;
    return std::dynamic_pointer_cast<CompletedItemsW>(parent.MyDrawer);
}

NoteWindowClass* CompletedItemsW::Parent() const
{
    // Asked of the Qt parent, so that the answer is none while the note
    // window is being destroyed (and closes its child windows).
    return dynamic_cast<NoteWindowClass*>(parentWidget());
}

void CompletedItemsW::CreateControls()
{
    auto list = std::make_unique<DoubleClickLB>(4);
    DoubleClickLB& lb = *list;
    lb.Hierarchical(true);
    lb.ColumnWidths(QStringLiteral(",0,0,0"));
    lb.DefaultRowHeight(20);
    lb.EnableDragReorder(false);
    auto* view = new platform::ListBoxView(std::move(list));
    view->setFont(SystemFont(10));
    view->setFrameShape(QFrame::StyledPanel);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addControl(QStringLiteral("ToDoLB"), view, 5, 32, 250, 314, {true, true, true, true});
    lb.Change = [this] { ToDoLB_Change(); };
    lb.CellAction = [this](int row, int column) { ToDoLB_CellAction(row, column); };
    lb.CollapseRow = [this](int row) { ToDoLB_CollapseRow(row); };
    lb.ExpandRow = [this](int row) { ToDoLB_ExpandRow(row); };
    lb.KeyDown = [this](const QString& key) { return ToDoLB_KeyDown(key); };
    lb.Open = [this] { ToDoLB_Open(); };
    lb.CellBackgroundPaint = [this](QPainter& painter, const QRect& cell, int row, int column) {
        painter.save();
        painter.translate(cell.topLeft());
        platform::Graphics g(painter, cell.width(), cell.height());
        ToDoLB_CellBackgroundPaint(g, row, column);
        painter.restore();
        return true;
    };

    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setFont(SystemFont(10));
    close->setAutoDefault(false);
    addControl(QStringLiteral("CloseB"), close, 5, 7, 69, 18, {true, true, false, false});
    FitLabel(*close, 69);
    connect(close, &QPushButton::clicked, this, [this] { CloseB_Action(); });

    auto* deleteAll = new QPushButton(QStringLiteral("Delete All Completed Items"));
    deleteAll->setFont(SystemFont(10));
    deleteAll->setAutoDefault(false);
    addControl(QStringLiteral("PushButton1"), deleteAll, 86, 7, 169, 18, {false, true, true, false});
    FitLabel(*deleteAll, 169);
    connect(deleteAll, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

DoubleClickLB* CompletedItemsW::ToDoLB() const
{
    platform::ListBoxView* view = ToDoLBView();
    return view ? view->listAs<DoubleClickLB>() : nullptr;
}

platform::ListBoxView* CompletedItemsW::ToDoLBView() const
{
    return qobject_cast<platform::ListBoxView*>(control(QStringLiteral("ToDoLB")));
}

QPushButton* CompletedItemsW::CloseB() const
{
    return qobject_cast<QPushButton*>(control(QStringLiteral("CloseB")));
}

QPushButton* CompletedItemsW::PushButton1() const
{
    return qobject_cast<QPushButton*>(control(QStringLiteral("PushButton1")));
}

// ---------------------------------------------------------------- place and size

void CompletedItemsW::ResizeMe()
{
    const platform::Window& parent = platform::NotNil(Parent(), "parent")->window();
    if (MyParentColorW) {
        m_drawerTop = 30;
        m_drawerHeight = parent.Height() - 60 + parent.Top();
    } else {
        m_drawerTop = 25;
        m_drawerHeight = int(std::floor(parent.Height() - 37.5));
    }
    if (isVisible())
        Glue();
}

void CompletedItemsW::Glue(bool followingParent)
{
    NoteWindowClass* owner = Parent();
    if (!owner || m_gluing)
        return;
    const platform::Window& parent = owner->window();
    const QRect parentFrame = parent.frameGeometry();
    // The drawer's own frame, known once the window manager framed it.
    const int frameLeft = geometry().x() - frameGeometry().x();
    const int frameRight = frameGeometry().right() - geometry().right();
    const int width = platform::Window::Width();
    const auto leftOn = [&](frame::DrawerEdge edge) {
        return edge == frame::DrawerEdge::Right ? parentFrame.right() + 1 + frameLeft
                                                : parentFrame.left() - frameRight - width;
    };
    // A drawer that its note's move or resize would push off the screens goes
    // over to the note's other edge, when the screens have room for it there.
    // (It opens on the edge that its opener chose.)
    const auto fits = [&](int left) {
        const int frameX = left - frameLeft;
        const int frameWidth = frameLeft + width + frameRight;
        for (int i = 0; i < platform::screens().count(); ++i) {
            const QRect room = platform::screens().availableBounds(i);
            if (frameX >= room.left() && frameX + frameWidth <= room.right() + 1)
                return true;
        }
        return false;
    };
    const frame::DrawerEdge other =
        m_edge == frame::DrawerEdge::Right ? frame::DrawerEdge::Left : frame::DrawerEdge::Right;
    if (followingParent && !fits(leftOn(m_edge)) && fits(leftOn(other)))
        m_edge = other;
    const int left = leftOn(m_edge);
    // The length as ResizeMe set it, held within the parent's edge.
    const int bottomGap = MyParentColorW ? 30 : 12;
    const int length =
        std::max(kMinHeight, std::min(m_drawerHeight, parent.Height() - m_drawerTop - bottomGap));
    m_gluing = true;
    setBounds(left, parent.Top() + m_drawerTop, width, length);
    m_gluing = false;
}

void CompletedItemsW::ShowWithin(NoteWindowClass&, frame::DrawerEdge edge)
{
    m_edge = edge;
    Glue();
    show();
}

void CompletedItemsW::Close()
{
    close();
}

bool CompletedItemsW::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        Glue(true);
    return platform::Window::eventFilter(watched, event);
}

void CompletedItemsW::showEvent(QShowEvent* event)
{
    platform::Window::showEvent(event);
    Glue();
}

void CompletedItemsW::Event_Resizing()
{
    // The user sets the drawer's width and length; it stays on its edge.
    if (m_gluing)
        return;
    m_drawerHeight = Height();
    Glue();
}

void CompletedItemsW::Event_ControlOpen(platform::Placement& control)
{
    if (control.name() == QLatin1String("ToDoLB"))
        if (DoubleClickLB* lb = ToDoLB())
            lb->Event_Open();
}

void CompletedItemsW::Event_Close()
{
    // Closed by its button, by its note or by the window manager: the note
    // forgets it.
    NoteWindowClass* owner = Parent();
    if (owner && owner->MyDrawer.get() == this) {
        std::shared_ptr<frame::CompletedItemsDrawer> self = std::move(owner->MyDrawer);
        owner->MyDrawer = nullptr;
    }
}

// ---------------------------------------------------------------- the lists

void CompletedItemsW::UpdateMyList()
{
    NoteWindowClass* owner = platform::NotNil(Parent(), "parent");
    DoubleClickLB& lb = *platform::NotNil(ToDoLB(), "ToDoLB");
    const int scroll = lb.ScrollPosition();
    UpdatingFromMaster = true;
    try {
        GlobalModule::PutCompletedDataInList(lb, owner->ThisList.get());
    } catch (...) {
        UpdatingFromMaster = false;
        throw;
    }
    UpdatingFromMaster = false;
    // The user keeps their place in a long list.
    if (lb.ListCount() > 0)
        lb.ScrollPosition(std::min(scroll, lb.ListCount() - 1));
}

void CompletedItemsW::UpdateParentList()
{
    editing::RefreshList(*platform::NotNil(Parent(), "parent"));
}

bool CompletedItemsW::DeleteDrawerEntry(DoubleClickLB& list, int row)
{
    return GlobalModule::DeleteEntry(list, row, platform::NotNil(Parent(), "parent")->ThisList.get());
}

void CompletedItemsW::TreeChanged()
{
    NoteWindowClass* owner = platform::NotNil(Parent(), "parent");
    if (CurrentNodePointer && !(owner->ThisList && owner->ThisList->Contains(CurrentNodePointer)))
        CurrentNodePointer = nullptr;
    editing::ForgetRemovedCurrentItem(*owner);
}

bool CompletedItemsW::ListHasSelection() const
{
    const DoubleClickLB* lb = ToDoLB();
    return lb && lb->ListIndex() != -1;
}

void CompletedItemsW::HighlightSelectedNote(ToDoNodeClass* node)
{
    GlobalModule::HighlightSelectedNote(*platform::NotNil(ToDoLB(), "ToDoLB"), node);
}

void CompletedItemsW::FocusList()
{
    activateWindow();
    platform::NotNil(ToDoLB(), "ToDoLB")->SetFocus();
}

void CompletedItemsW::ClearSelection()
{
    CurrentNodePointer = nullptr;
    if (DoubleClickLB* lb = ToDoLB())
        lb->ListIndex(-1);
}

// ---------------------------------------------------------------- handlers

void CompletedItemsW::ToDoLB_Open()
{
    ToDoLB()->ColumnType(0, platform::ListBox::TypeCheckBox);
}

void CompletedItemsW::ToDoLB_Change()
{
    DoubleClickLB& lb = *ToDoLB();
    const int row = lb.ListIndex();
    if (row == -1)
        return;
    NoteWindowClass& owner = *platform::NotNil(Parent(), "parent");
    ToDoNodeClass* node = GlobalModule::NodeOfRow(lb, row);
    CurrentNodePointer = node;
    // The note's own list gives up its selection; its note field edits the
    // drawer's item from now on.
    owner.OpeningFromFile = true;
    editing::List(owner).ListIndex(-1);
    editing::ShowCurrentItem(owner, node);
    owner.OpeningFromFile = false;
}

void CompletedItemsW::ToDoLB_CellAction(int row, int)
{
    if (UpdatingFromMaster)
        return;
    NoteWindowClass& owner = *platform::NotNil(Parent(), "parent");
    GlobalModule::UpdateItemCheckBox(*ToDoLB(), row, owner.ThisList.get());
    Refresh();
    UpdateParentList();
    UpdateMyList();
    owner.setModified(true);
}

void CompletedItemsW::ToDoLB_ExpandRow(int row)
{
    GlobalModule::PutCompletedDataFromExpandedRow(*ToDoLB(), row,
                                                  platform::NotNil(Parent(), "parent")->ThisList.get());
}

void CompletedItemsW::ToDoLB_CollapseRow(int row)
{
    // The branch is closed in the note too, as opening it here opens it there.
    if (NoteWindowClass* owner = Parent())
        GlobalModule::UnExpandData(*ToDoLB(), row, owner->ThisList.get());
}

bool CompletedItemsW::ToDoLB_KeyDown(const QString& key)
{
    DoubleClickLB& lb = *ToDoLB();
    // Space ticks or unticks the selected row as a click on its check box
    // does, so the drawer's items can be checked without a mouse.
    if (key == platform::keyOf(platform::KeyCode::Space) && lb.ListIndex() != -1 &&
        !platform::keyboard().command) {
        lb.UserToggledCheck(lb.ListIndex(), 0);
        FocusList();
        return true;
    }
    if ((key != platform::keyOf(platform::KeyCode::Backspace) &&
         key != platform::keyOf(platform::KeyCode::Delete)) ||
        lb.ListIndex() == -1)
        return false;
    NoteWindowClass& owner = *platform::NotNil(Parent(), "parent");
    const int sel = lb.ListIndex();
    if (DeleteDrawerEntry(lb, sel)) {
        TreeChanged();
        UpdateMyList();
        UpdateParentList();
        owner.setModified(true);
        const int n = lb.ListCount();
        if (sel <= n - 2)
            lb.ListIndex(sel);
        else if (n > 1)
            lb.ListIndex(std::min(sel - 1, n - 1));
        else
            lb.ListIndex(-1);
        FocusList();
    }
    return true;
}

bool CompletedItemsW::ToDoLB_CellBackgroundPaint(platform::Graphics& g, int row, int)
{
    const DoubleClickLB* lb = ToDoLB();
    if (lb && lb->Selected(row))
        g.ForeColor = platform::HighlightColor();
    else
        g.ForeColor = row % 2 == 0 ? platform::RGB(235, 235, 235) : platform::RGB(255, 255, 255);
    g.FillRect(0, 0, g.Width(), g.Height());
    return false;
}

void CompletedItemsW::CloseB_Action()
{
    close();
}

void CompletedItemsW::PushButton1_Action()
{
    platform::Alert confirm;
    confirm.icon = platform::AlertIcon::Caution;
    confirm.message = QStringLiteral("Delete ALL Completed Items?");
    confirm.explanation =
        QStringLiteral("This action will delete all items that are completed! This cannot be undone.");
    confirm.actionButton = QStringLiteral("Delete");
    confirm.cancelButton = QStringLiteral("Cancel");
    confirm.alternateButton.clear();
    if (platform::dialogs().alert(this, confirm) != platform::AlertAnswer::Action)
        return;
    NoteWindowClass* owner = Parent();
    if (!owner)
        return;
    const bool removed = DeleteAllCompletedItems(*platform::NotNil(owner->ThisList.get(), "ThisList"));
    // A current item that left the note leaves the note field empty; one that
    // stays keeps its note.
    TreeChanged();
    UpdateMyList();
    UpdateParentList();
    // Only a note that lost items has changes to save.
    if (removed)
        owner->setModified(true);
}
