/*
 * Implements the part the note window kinds share: it finds controls on the window by name, builds
 * the shared list, note field, splitter, arrows and contextual menu, and passes their events to
 * the installed handlers object. Each window gets its handlers from a process-wide factory when it
 * is constructed, or a do-nothing set when the factory is empty or yields nothing; setHandlers can
 * swap them later. A window kind calls CreateSharedControls and CreateMainCM while it builds
 * itself, and OpenControl then raises the list's Open. Layout work (splitter values, resize rule,
 * font size) is done here directly rather than through the handlers.
 */
#include "notewindow/frame/NoteWindowClass.h"

#include "model/PreferenceKeys.h"
#include "notewindow/frame/LBContextualMenu.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/Splitter.h"
#include "notewindow/frame/WindowBaseClasses.h"
#include "outline/DoubleClickLB.h"
#include "platform/Controls.h"
#include "platform/ListBoxView.h"
#include "platform/WindowList.h"

#include <QApplication>
#include <QPainter>

#include <utility>

namespace {
// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; it stays empty until setHandlersFactory installs one.
NoteWindowClass::HandlersFactory& handlersFactory()
{
    static NoteWindowClass::HandlersFactory factory;
    return factory;
}
}  // namespace

NoteWindowClass::NoteWindowClass()
{
    // An empty factory is skipped, and a factory that returns null also falls through to the
    // do-nothing set, so m_handlers is never null and handlers() can dereference it.
    if (handlersFactory())
        m_handlers = handlersFactory()();
    if (!m_handlers)
        m_handlers = std::make_unique<frame::NoteWindowHandlers>();
}

// Hands back the previous factory so a caller can put it back later; only windows constructed
// after the call are affected.
NoteWindowClass::HandlersFactory NoteWindowClass::setHandlersFactory(HandlersFactory factory)
{
    HandlersFactory old = std::move(handlersFactory());
    handlersFactory() = std::move(factory);
    return old;
}

NoteWindowClass::~NoteWindowClass() = default;

QWidget* NoteWindowClass::control(const QString& name) const
{
    return window().control(name);
}

QObject* NoteWindowClass::controlObject(const QString& name) const
{
    return window().controlObject(name);
}

// The flag is set before the window is brought forward, so the activation this causes already
// finds it true.
void NoteWindowClass::ShowKeepingRows()
{
    m_activationKeepsRows = true;
    platform::ShowInFront(window());
}

bool NoteWindowClass::TakeActivationKeepingRows()
{
    // std::exchange answers the current value and clears it in one step: the first call after
    // ShowKeepingRows answers true, every later one false until the next ShowKeepingRows.
    return std::exchange(m_activationKeepsRows, false);
}

bool NoteWindowClass::Modified() const
{
    return window().Modified();
}

void NoteWindowClass::setModified(bool value)
{
    window().setModified(value);
}

void NoteWindowClass::setHandlers(std::unique_ptr<frame::NoteWindowHandlers> handlers)
{
    // A null argument restores the do-nothing set, keeping handlers() always dereferenceable.
    m_handlers = handlers ? std::move(handlers) : std::make_unique<frame::NoteWindowHandlers>();
}

DoubleClickLB* NoteWindowClass::ToDoLB() const
{
    platform::ListBoxView* view = ToDoLBView();
    return view ? view->listAs<DoubleClickLB>() : nullptr;
}

platform::ListBoxView* NoteWindowClass::ToDoLBView() const
{
    // qobject_cast answers null both when no control has this name and when it has another type.
    return qobject_cast<platform::ListBoxView*>(control(QStringLiteral("ToDoLB")));
}

SelectAllEditField* NoteWindowClass::NoteEF() const
{
    return qobject_cast<SelectAllEditField*>(control(QStringLiteral("NoteEF")));
}

Splitter* NoteWindowClass::Splitter1() const
{
    return qobject_cast<Splitter*>(control(QStringLiteral("Splitter1")));
}

platform::PopupArrow* NoteWindowClass::UnindentArrow() const
{
    return qobject_cast<platform::PopupArrow*>(control(QStringLiteral("UnindentArrow")));
}

platform::PopupArrow* NoteWindowClass::IndentArrow() const
{
    return qobject_cast<platform::PopupArrow*>(control(QStringLiteral("IndentArrow")));
}

LBContextualMenu* NoteWindowClass::MainCM() const
{
    // The menu has no rectangle, so it is looked up with controlObject rather than control.
    return qobject_cast<LBContextualMenu*>(controlObject(QStringLiteral("MainCM")));
}

platform::Placement& NoteWindowClass::layoutOf(const QString& name) const
{
    platform::Placement* p = window().placement(name);
    // Callers must pass a name added with addControl; the assert checks this only in debug builds.
    Q_ASSERT(p);
    return *p;
}

namespace {
// The application font at the given point size, with bold and italic cleared so that the list and
// the note field start plain.
QFont systemFont(int points)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    font.setBold(false);
    font.setItalic(false);
    return font;
}
}  // namespace

void NoteWindowClass::CreateSharedControls(const SharedLayout& l)
{
    platform::Window& w = window();

    // "ToDoLB": the to-do list.
    auto list = std::make_unique<DoubleClickLB>(4);
    // A reference is kept because the unique_ptr is moved into the view below; the object itself
    // does not move, so lb stays usable after that.
    DoubleClickLB& lb = *list;
    lb.Hierarchical(true);
    lb.ColumnWidths(QStringLiteral(",0,0,0"));
    lb.DefaultRowHeight(20);
    lb.EnableDragReorder(true);
    auto* view = new platform::ListBoxView(std::move(list));
    view->setFont(systemFont(10));
    view->setFrameShape(QFrame::StyledPanel);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    w.addControl(QStringLiteral("ToDoLB"), view, 0, l.listTop, 250, 175, {true, true, true, true});
    // Each lambda calls handlers() when the event fires instead of holding the handlers object, so
    // a later setHandlers reaches events raised from then on without rebinding.
    lb.CellTextChange = [this](int r, int c) { handlers().ToDoLB_CellTextChange(*this, r, c); };
    // Mouse-down answers pass straight back to the list: true means the handler took the press.
    lb.MouseDown = [this](int x, int y) { return handlers().ToDoLB_MouseDown(*this, x, y); };
    lb.DragReorderRows = [this](int r, int other) {
        return handlers().ToDoLB_DragReorderRows(*this, r, other);
    };
    lb.Change = [this] { handlers().ToDoLB_Change(*this); };
    lb.CellAction = [this](int r, int c) { handlers().ToDoLB_CellAction(*this, r, c); };
    lb.CollapseRow = [this](int r) { handlers().ToDoLB_CollapseRow(*this, r); };
    lb.DoubleClick = [this](int r, int c) { handlers().ToDoLB_DoubleClick(*this, r, c); };
    lb.ExpandRow = [this](int r) { handlers().ToDoLB_ExpandRow(*this, r); };
    lb.CellLostFocus = [this](int r, int c) { handlers().ToDoLB_CellLostFocus(*this, r, c); };
    lb.CellEditCancelled = [this](int r, int c) { handlers().ToDoLB_CellEditCancelled(*this, r, c); };
    lb.CellClick = [this](int r, int c, int x, int y) {
        return handlers().ToDoLB_CellClick(*this, r, c, x, y);
    };
    lb.CellKeyDown = [this](int r, int c, const QString& key) {
        return handlers().ToDoLB_CellKeyDown(*this, r, c, key);
    };
    lb.KeyDown = [this](const QString& key) { return handlers().ToDoLB_KeyDown(*this, key); };
    lb.LostFocus = [this] { handlers().ToDoLB_LostFocus(*this); };
    lb.Open = [this] { handlers().ToDoLB_Open(*this); };
    // The painter is moved to the cell's top-left so the handler draws in cell coordinates from
    // 0,0 over cell width by height; save and restore keep that shift from reaching the next cell.
    lb.CellBackgroundPaint = [this](QPainter& painter, const QRect& cell, int row, int column) {
        painter.save();
        painter.translate(cell.topLeft());
        platform::Graphics g(painter, cell.width(), cell.height());
        ToDoLB_CellBackgroundPaint(g, row, column);
        painter.restore();
        // The handler has filled the whole cell; the view must not paint its
        // default background over it.
        return true;
    };

    // "NoteEF": the note text of the current item.
    auto* note = new SelectAllEditField(nullptr, true);
    note->setFont(systemFont(10));
    note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    note->setTabChangesFocus(true);
    note->setFrameShape(QFrame::StyledPanel);
    // Unlike the list, this field is added with its second lock off.
    w.addControl(QStringLiteral("NoteEF"), note, 0, l.noteTop, 250, l.noteHeight, {true, false, true, true});
    // No item is current yet: the field takes typing only once it edits an
    // item's note, or what is typed into it would belong to nothing.
    note->setEnabled(false);
    note->TextChange = [this] { handlers().NoteEF_TextChange(*this); };
    note->KeyDown = [this](const QString& key) { return handlers().NoteEF_KeyDown(*this, key); };

    // "Splitter1" with the two arrows on it.
    auto* splitter = new Splitter;
    splitter->setFocusPolicy(Qt::NoFocus);
    // The placement is kept because both arrows are added with it as their parent placement.
    platform::Placement& split = w.addControl(QStringLiteral("Splitter1"), splitter, 0, l.splitterTop, 250,
                                              12, {true, false, true, true});
    // The splitter's Open goes to this class, not to the handlers: splitter values are a frame
    // duty.
    splitter->Open = [this] { Splitter1_Open(); };

    auto* unindent = new platform::PopupArrow(1);
    w.addControl(QStringLiteral("UnindentArrow"), unindent, l.unindentLeft, l.splitterTop + 2, 10, 10,
                 {false, false, true, true}, &split);
    // The arrows take input only when the layout asks for it; by SharedLayout's notes that is the
    // colour window alone.
    unindent->setEnabled(l.arrowsEnabled);
    unindent->MouseUp = [this](int x, int y) { handlers().UnindentArrow_MouseUp(*this, x, y); };
    unindent->MouseDown = [this](int x, int y) { return handlers().UnindentArrow_MouseDown(*this, x, y); };
    unindent->MouseEnter = [this] { handlers().UnindentArrow_MouseEnter(*this); };

    auto* indent = new platform::PopupArrow(0);
    w.addControl(QStringLiteral("IndentArrow"), indent, l.indentLeft, l.splitterTop + 2, 10, 10,
                 {false, false, true, true}, &split);
    indent->setEnabled(l.arrowsEnabled);
    indent->MouseUp = [this](int x, int y) { handlers().IndentArrow_MouseUp(*this, x, y); };
    indent->MouseDown = [this](int x, int y) { return handlers().IndentArrow_MouseDown(*this, x, y); };
    indent->MouseEnter = [this] { handlers().IndentArrow_MouseEnter(*this); };
}

void NoteWindowClass::CreateMainCM()
{
    auto* menu = new LBContextualMenu;
    window().addControlObject(QStringLiteral("MainCM"), menu);
    menu->Action = [this](const QString& item) { handlers().MainCM_Action(*this, item); };
}

void NoteWindowClass::OpenControl(const QString& name)
{
    if (name == QLatin1String("ToDoLB"))
        if (DoubleClickLB* lb = ToDoLB())
            lb->Event_Open();
}

void NoteWindowClass::Splitter1_Open()
{
    // No null check: this runs from the splitter's own Open, so the control exists.
    Splitter* s = Splitter1();
    s->Maximum = 85;
    s->Minimum = 100;
    s->InfluenceRange = 2;
    s->Draw_Dots = true;
}

// With size 12 and the list at 10, both the list and the note field get 12. When the list already
// shows the size, the method returns before touching the note field.
void NoteWindowClass::ApplyDefaultFontSize()
{
    const qint32 size = model::DefaultFontSize();
    platform::ListBoxView* view = ToDoLBView();
    if (size <= 0 || !view || view->font().pointSize() == size)
        return;
    QFont listFont = view->font();
    listFont.setPointSize(size);
    view->setFont(listFont);
    if (SelectAllEditField* field = NoteEF()) {
        QFont noteFont = field->font();
        noteFont.setPointSize(size);
        // The field's document takes the widget's font as its default: the
        // text shows in the new size with its caret and undo history intact.
        field->setFont(noteFont);
    }
}

// Example with Maximum 85, list top 15, extra 0: bound is 100. A splitter top of 90 moves to 100,
// the list height becomes 85, the note field top becomes 100 plus the splitter's 12 = 112, and on
// a 300-high window the note height is 300 - 112 - 14 = 174. A splitter already at 100 or lower
// leaves everything as it is.
void NoteWindowClass::HoldSplitterAtBound(int extra)
{
    platform::Placement& list = layoutOf(QStringLiteral("ToDoLB"));
    platform::Placement& split = layoutOf(QStringLiteral("Splitter1"));
    platform::Placement& note = layoutOf(QStringLiteral("NoteEF"));
    const int bound = Splitter1()->Maximum + list.Top() + extra;
    if (split.Top() >= bound)
        return;
    split.setTop(bound);
    list.setHeight(bound - list.Top());
    note.setTop(bound + split.Height());
    note.setHeight(window().Height() - (bound + split.Height()) - 14);
}

// With no list, every row takes its stripe colour. The fill covers the whole cell because the
// caller has shifted the painter to it; the false answered here is not what the list sees, since
// the lambda answers true.
bool NoteWindowClass::ToDoLB_CellBackgroundPaint(platform::Graphics& g, int row, int /*column*/)
{
    const DoubleClickLB* lb = ToDoLB();
    g.ForeColor = lb && lb->Selected(row) ? platform::HighlightColor() : RowStripeColor(row);
    g.FillRect(0, 0, g.Width(), g.Height());
    return false;
}
