#include "notewindow/frame/QuillpadW.h"

#include "model/ColorListClass.h"
#include "model/PreferenceKeys.h"
#include "notewindow/frame/NewNotePlace.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/Splitter.h"
#include "outline/DoubleClickLB.h"
#include "platform/Controls.h"
#include "platform/ListBoxView.h"
#include "platform/Mouse.h"
#include "platform/text/Text.h"

#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>

namespace {

const QString kCustomizeColors = QStringLiteral("Customize Colors");
const QString kChangeColorHint = QStringLiteral(" (Change Color)");

/// The note's title across the header. A title too long for the header is
/// cut short with an ellipsis between the close box and the menu glyph, so
/// that it never covers either of them; the text itself stays whole.
class HeaderTitle : public platform::StaticText {
public:
    /// The width kept clear at each end: the close box, the menu glyph.
    static constexpr int kClearEnd = QuillpadW::MenuGlyphWidth + 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const QRect band = contentsRect().adjusted(kClearEnd, 0, -kClearEnd, 0);
        if (band.width() <= 0)
            return;
        // The label's own text: a very long title is already cut short
        // there, so eliding it costs the same for a title of any length.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, band.width());
        p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
};

}  // namespace

QuillpadW::QuillpadW(QWidget* parent, frame::Placing placing) : DragablePlainBox(parent)
{
    // The window record.
    const QPoint place =
        placing == frame::Placing::AsNewNote ? frame::NewNotePlace(QSize(250, 300)) : QPoint();
    setBounds(place.x(), place.y(), 250, 300);
    setMinimumBounds(150, 200);
    setTitle(QStringLiteral("Untitled"));
    setHasBackColor(false);
    setBackColor(Qt::white);

    // The controls, in creation order.
    CreateSharedControls({15, 202, 84, 190, 205, 220, true});

    auto* colorMenu = new platform::ContextualMenu;
    addControlObject(QStringLiteral("ColorMenuCM"), colorMenu);
    colorMenu->Action = [this](const QString& item) { ColorMenuCM_Action(item); };

    auto* colorArrow = new platform::PopupArrow(3);
    addControl(QStringLiteral("ColorPA"), colorArrow, 4, 289, 10, 10, {true, false, false, true});
    colorArrow->MouseDown = [this](int x, int y) { return ColorPA_MouseDown(x, y); };
    colorArrow->MouseExit = [this] { ColorPA_MouseExit(); };
    colorArrow->MouseEnter = [this] { ColorPA_MouseEnter(); };

    auto* label = new platform::StaticText;
    label->setText(QStringLiteral("Label:"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addControl(QStringLiteral("ColorLabelST"), label, 15, 283, 200, 20, {true, false, true, true});
    label->MouseDown = [this](int x, int y) { return ColorLabelST_MouseDown(x, y); };

    CreateMainCM();

    platform::StaticText* title = new HeaderTitle;
    title->setText(QStringLiteral("Untitled"));
    title->setAlignment(Qt::AlignCenter);
    title->setTakesMouse(false);
    addControl(QStringLiteral("TitleST"), title, 0, 0, 250, 15, {true, true, true, false});

    for (platform::StaticText* text : {label, title}) {
        QFont font = text->font();
        font.setPointSize(10);
        text->setFont(font);
    }

    Open();
}

QuillpadW::~QuillpadW() = default;

platform::StaticText* QuillpadW::TitleST() const
{
    return qobject_cast<platform::StaticText*>(control(QStringLiteral("TitleST")));
}

platform::PopupArrow* QuillpadW::ColorPA() const
{
    return qobject_cast<platform::PopupArrow*>(control(QStringLiteral("ColorPA")));
}

platform::StaticText* QuillpadW::ColorLabelST() const
{
    return qobject_cast<platform::StaticText*>(control(QStringLiteral("ColorLabelST")));
}

platform::ContextualMenu* QuillpadW::ColorMenuCM() const
{
    return qobject_cast<platform::ContextualMenu*>(controlObject(QStringLiteral("ColorMenuCM")));
}

// ---------------------------------------------------------------- opening

void QuillpadW::Event_ControlOpen(platform::Placement& control)
{
    OpenControl(control.name());
}

void QuillpadW::Event_Open()
{
    // The colour list may have been shortened since the index was stored:
    // an index past its end gives the first entry.
    const ColorListClass entry = ColorModule::EntryAtOrFirst(model::LastColorSelected());
    MyColor = entry.TheColor;
    MyColorName = entry.TheColorName;
    ApplyDefaultFontSize();
    setHasBackColor(true);
    PaintBackgrounds();
}

void QuillpadW::AddMenuHandlers()
{
    handlers().Window_AddMenuHandlers(*this);
}

void QuillpadW::Event_EnableMenuItems()
{
    handlers().Window_EnableMenuItems(*this);
}

bool QuillpadW::Event_CancelClose(bool appQuitting)
{
    return services().CancelClose(*this, appQuitting);
}

void QuillpadW::Event_Close()
{
    services().Close(*this);
    if (MyDrawer) {
        std::shared_ptr<frame::CompletedItemsDrawer> drawer = std::move(MyDrawer);
        drawer->Close();
    }
}

void QuillpadW::Event_Activate()
{
    handlers().Window_Activate(*this);
}

// ---------------------------------------------------------------- painting

void QuillpadW::PaintBackgrounds()
{
    setBackColor(platform::Tint(MyColor, 40));
    if (SelectAllEditField* note = NoteEF()) {
        QPalette pal = note->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::Base, platform::Tint(MyColor, 150));
            pal.setColor(group, QPalette::Text, Qt::black);
        }
        // Disabled (no current item), the field sinks into the window's
        // background and its text fades halfway from black to it.
        const QColor sunk = platform::Tint(MyColor, 40);
        pal.setColor(QPalette::Disabled, QPalette::Base, sunk);
        pal.setColor(QPalette::Disabled, QPalette::Text,
                     QColor(sunk.red() / 2, sunk.green() / 2, sunk.blue() / 2));
        note->setPalette(pal);
    }
    if (platform::StaticText* label = ColorLabelST()) {
        label->setTextColor(platform::Tint(MyColor, -120));
        label->setText(MyColorName);
    }
    platform::Placement& list = layoutOf(QStringLiteral("ToDoLB"));
    list.setHeight(list.Height() - 5);
    list.setHeight(list.Height() + 5);
    if (platform::ListBoxView* view = ToDoLBView())
        view->viewport()->update();
    Refresh();
}

void QuillpadW::Event_Paint(platform::Graphics& g)
{
    DrawTopHeader(g);
    DrawResizeIcon(g);
    if (m_menuGlyph) {
        // Three short bars at the right end of the header.
        g.ForeColor = platform::Tint(MyColor, -100);
        for (int y : {4, 7, 10})
            g.FillRect(Width() - 12, y, 8, 1);
    }
}

void QuillpadW::setMenuGlyph(std::function<void()> open)
{
    m_menuGlyph = std::move(open);
    Refresh();
}

void QuillpadW::DrawTopHeader(platform::Graphics& g)
{
    const int w = Width();
    g.PenWidth = 1;
    g.PenHeight = 1;
    g.ForeColor = MyColor;
    g.FillRect(0, 0, w, 15);
    g.ForeColor = platform::Tint(MyColor, -100);
    g.DrawLine(0, 14, w, 14);
    g.DrawRect(3, 3, 9, 9);
    g.ForeColor = platform::Tint(MyColor, 100);
    g.DrawLine(0, 0, w, 0);
    g.FillRect(4, 4, 7, 7);
    DrawModifiedDot(g);
}

void QuillpadW::DrawModifiedDot(platform::Graphics& g)
{
    // The window has no title bar to carry the modified mark: a dot in the
    // close box shows it.
    if (!Modified())
        return;
    g.ForeColor = platform::Tint(MyColor, -100);
    g.FillRect(6, 6, 3, 3);
}

void QuillpadW::DrawResizeIcon(platform::Graphics& g)
{
    const int w = Width();
    const int h = Height();
    g.PenWidth = 1;
    g.PenHeight = 1;
    g.ForeColor = MyColor;
    g.FillRect(w - 3, h - 8, 2, 7);
    g.FillRect(w - 8, h - 3, 7, 2);
}

void QuillpadW::resizeEvent(QResizeEvent* event)
{
    DragablePlainBox::resizeEvent(event);
    KeepControlsOutOfTheHeader();
}

void QuillpadW::KeepControlsOutOfTheHeader()
{
    // The controls keep their places by their locks, so shading the window
    // pushes the note field, the splitter and the list up over the header
    // (the note field's bottom edge ends on the header's top line). Only the
    // title is meant to lie there: clip every other control to the part of it
    // below the header.
    //
    // A control wholly under the header (the note is shaded) is hidden as
    // well: it can neither keep nor take the keyboard focus, so keys typed on
    // a shaded note change no text and delete no item out of sight. The
    // focus it had comes back when the note opens again.
    bool shown = false;
    for (int i = 0; i < ControlCount(); ++i) {
        platform::Placement& placed = Control(i);
        QWidget* widget = placed.widget();
        if (!widget || placed.parent() || placed.name() == QLatin1String("TitleST"))
            continue;
        const int hidden = HeaderHeight - widget->y();
        const bool wholly = hidden >= widget->height();
        if (hidden <= 0) {
            widget->clearMask();
        } else if (wholly) {
            widget->setMask(QRegion(-1, -1, 1, 1));  // nothing of it shows
        } else {
            widget->setMask(QRegion(0, hidden, widget->width(), widget->height() - hidden));
        }
        if (wholly && !widget->isHidden()) {
            QWidget* focused = focusWidget();
            if (focused && (focused == widget || widget->isAncestorOf(focused))) {
                m_focusBeforeShade = focused;
                focused->clearFocus();
            }
            m_hiddenUnderHeader << widget;
            widget->hide();
        } else if (!wholly && m_hiddenUnderHeader.removeAll(widget) > 0) {
            widget->show();
            shown = true;
        }
    }
    if (shown && m_focusBeforeShade && m_focusBeforeShade->isVisible()) {
        m_focusBeforeShade->setFocus(Qt::OtherFocusReason);
        m_focusBeforeShade = nullptr;
    }
}

void QuillpadW::DrawCloseBoxFace(const QColor& color)
{
    DrawNow([this, color](platform::Graphics& g) {
        g.PenWidth = 1;
        g.PenHeight = 1;
        g.ForeColor = color;
        g.FillRect(4, 4, 7, 7);
        DrawModifiedDot(g);
    });
}

QColor QuillpadW::RowStripeColor(int row) const
{
    return platform::Tint(MyColor, row % 2 == 0 ? 100 : 150);
}

// ---------------------------------------------------------------- presses

bool QuillpadW::MouseDown(int x, int y)
{
    if (InCloseBox(x, y)) {
        AttemptingClose = true;
        DrawCloseBoxFace(platform::Tint(MyColor, 50));
        return true;
    }
    if (InMenuGlyph(x, y) && !platform::IsCMMClick()) {
        m_menuGlyph();
        return false;
    }
    return handlers().Window_MouseDown(*this, x, y);
}

void QuillpadW::MouseUp(int x, int y)
{
    if (!AttemptingClose)
        return;
    DrawCloseBoxFace(platform::Tint(MyColor, 100));
    AttemptingClose = false;
    if (InCloseBox(x, y))
        Close();
}

// ---------------------------------------------------------------- colour menu

void QuillpadW::OpenColorMenu()
{
    platform::ContextualMenu* menu = ColorMenuCM();
    menu->DeleteAllRows();
    for (const ColorListClass& entry : ColorModule::myColorList)
        menu->AddRow(entry.TheColorName);
    menu->AddSeparator();
    menu->AddRow(kCustomizeColors);
    menu->Open();
}

bool QuillpadW::ColorPA_MouseDown(int, int)
{
    OpenColorMenu();
    return true;
}

bool QuillpadW::ColorLabelST_MouseDown(int, int)
{
    if (platform::IsCMMClick())
        return false;
    OpenColorMenu();
    return true;
}

void QuillpadW::ColorMenuCM_Action(const QString& item)
{
    // Chosen from the menu, the row says which entry it was: a colour may be
    // named "Customize Colors" too. Called with a text alone, the text decides.
    const platform::ContextualMenu* menu = ColorMenuCM();
    const int row = menu ? menu->ChosenRow() : -1;
    const bool customize = row >= 0
        ? row == int(menu->Rows().size()) - 1 && row >= int(ColorModule::myColorList.size())
        : platform::SameText(item, kCustomizeColors);
    if (customize) {
        // The window may be closed while the editor is up (the program
        // quits): then there is nothing left to recolour.
        QPointer<QuillpadW> self(this);
        services().ShowCustomColors(*this);
        if (!self)
            return;
        const int index = ColorModule::IndexOfName(MyColorName);
        if (index >= 0) {
            MyColor = ColorModule::myColorList[std::size_t(index)].TheColor;
            PaintBackgrounds();
        }
        return;
    }
    const int index = ColorModule::IndexOfName(item);
    if (index < 0)
        return;
    const ColorListClass& entry = ColorModule::myColorList[std::size_t(index)];
    MyColor = entry.TheColor;
    MyColorName = entry.TheColorName;
    XMLPreferences::SetPrefInteger(model::kLastColorSelected, index);
    PaintBackgrounds();
    setModified(true);
}

void QuillpadW::ColorPA_MouseEnter()
{
    platform::StaticText* label = ColorLabelST();
    label->setText(label->Text() + kChangeColorHint);
}

void QuillpadW::ColorPA_MouseExit()
{
    platform::StaticText* label = ColorLabelST();
    label->setText(label->Text().left(MyColorName.length()));
}

// ---------------------------------------------------------------- resizing and shading

int QuillpadW::ListScrollPosition() const
{
    if (IsShaded() && m_listScrollBeforeShade >= 0)
        return m_listScrollBeforeShade;
    const DoubleClickLB* lb = ToDoLB();
    return lb ? lb->ScrollPosition() : 0;
}

int QuillpadW::NoteScrollPosition() const
{
    if (IsShaded() && m_noteScrollBeforeShade >= 0)
        return m_noteScrollBeforeShade;
    const SelectAllEditField* note = NoteEF();
    return note ? note->ScrollPosition() : 0;
}

void QuillpadW::KeepScrollPositionsForOpening(int list, int note)
{
    if (!IsShaded())
        return;
    m_listScrollBeforeShade = std::max(0, list);
    m_noteScrollBeforeShade = std::max(0, note);
}

void QuillpadW::Event_ResizingCustom()
{
    HoldSplitterAtBound(0);
}

void QuillpadW::Event_Collapsing()
{
    if (DoubleClickLB* lb = ToDoLB())
        m_listScrollBeforeShade = lb->ScrollPosition();
    if (SelectAllEditField* note = NoteEF())
        m_noteScrollBeforeShade = note->ScrollPosition();
    ColorLabelST()->hide();
    ColorPA()->hide();
    setModified(true);
    if (MyDrawer) {
        DrawerOpen = true;
        if (MyDrawer->ListHasSelection())
            DrawerListHighlighted = true;
        std::shared_ptr<frame::CompletedItemsDrawer> drawer = std::move(MyDrawer);
        MyDrawer = nullptr;
        drawer->Close();
    }
}

void QuillpadW::Event_Expanding()
{
    ColorLabelST()->show();
    ColorPA()->show();
    show();

    platform::Placement& list = layoutOf(QStringLiteral("ToDoLB"));
    platform::Placement& split = layoutOf(QStringLiteral("Splitter1"));
    platform::Placement& note = layoutOf(QStringLiteral("NoteEF"));
    list.setHeight(split.Top() - 15);
    note.setTop(list.Height() + split.Height() + 15);
    note.setHeight(Height() - (list.Height() + split.Height() + 15) - 14);

    if (DoubleClickLB* lb = ToDoLB()) {
        const int scroll = m_listScrollBeforeShade >= 0 ? m_listScrollBeforeShade : lb->ScrollPosition();
        lb->ScrollPosition(0);
        lb->ScrollPosition(scroll);
    }
    if (SelectAllEditField* note = NoteEF(); note && m_noteScrollBeforeShade >= 0)
        note->ScrollPosition(m_noteScrollBeforeShade);
    m_listScrollBeforeShade = -1;
    m_noteScrollBeforeShade = -1;
    setModified(true);

    if (DrawerOpen) {
        if (!MyDrawer && services().OpenDrawer(*this)) {
            if (DrawerListHighlighted && MyDrawer) {
                MyDrawer->HighlightSelectedNote(CurrentNodePointer);
                MyDrawer->FocusList();
            }
            Refresh();
        }
        DrawerOpen = false;
        DrawerListHighlighted = false;
    }
}
