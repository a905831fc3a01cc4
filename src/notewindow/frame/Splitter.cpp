/*
 * A canvas that works as a draggable divider inside a platform::Window. Its orientation comes from
 * its own shape: a bar narrower than it is tall is vertical and moves sideways. A press stores the
 * anchor point. Each drag turns the offset from that anchor into a delta and limits it, so the bar
 * stays at least Minimum from the near edge of the window and Maximum from the far edge. The bar
 * then moves, and the neighbouring controls are stretched or shrunk by the same amount. Painting
 * draws one of four handle styles, centred.
 */
#include "notewindow/frame/Splitter.h"

#include "platform/Window.h"

Splitter::Splitter(QWidget* parent) : platform::Canvas(parent) { }

platform::Window* Splitter::ownerWindow() const
{
    // window() is the top-level widget; the result is null when that widget is not a
    // platform::Window.
    return qobject_cast<platform::Window*>(window());
}

platform::Placement* Splitter::me() const
{
    platform::Window* w = ownerWindow();
    return w ? w->placementOf(this) : nullptr;
}

bool Splitter::IsVertical() const
{
    // For example, a 4x200 bar is vertical and a 200x4 bar is horizontal. A square counts as
    // horizontal. With no placement, the widget's own size decides.
    if (const platform::Placement* p = me())
        return p->Width() < p->Height();
    return width() < height();
}

void Splitter::PickCursor()
{
    // The cursor is picked again on open and on each mouse entry, because resizing can change the
    // bar's shape.
    setCursor(IsVertical() ? platform::VertSplitterCursor() : platform::HorzSplitterCursor());
}

void Splitter::Event_Open()
{
    PickCursor();
    if (Open)
        Open();
}

void Splitter::Event_MouseEnter()
{
    PickCursor();
}

bool Splitter::Event_MouseDown(int x, int y)
{
    mXAnchor = x;
    mYAnchor = y;
    return true;
}

void Splitter::Event_MouseDrag(int x, int y)
{
    platform::Placement* p = me();
    platform::Window* w = ownerWindow();
    if (!p || !w)
        return;
    if (IsVertical()) {
        int delta = x - mXAnchor;
        // For example, with Left 50, Minimum 40 and delta -20, 30 < 40, so the delta becomes -10
        // and the bar stops at 40.
        if (p->Left() + delta < Minimum)
            delta = Minimum - p->Left();
        // For example, with window width 400, Maximum 60, Left 300, Width 5 and delta 100, 405 >
        // 340, so the delta becomes 35. If both limits apply, this one wins.
        if (p->Left() + p->Width() + delta > w->Width() - Maximum)
            delta = w->Width() - Maximum - p->Left() - p->Width();
        VerticalSplit(delta);
    } else {
        int delta = y - mYAnchor;
        if (p->Top() + delta < Minimum)
            delta = Minimum - p->Top();
        if (p->Top() + p->Height() + delta > w->Height() - Maximum)
            delta = w->Height() - Maximum - p->Top() - p->Height();
        HorizontalSplit(delta);
    }
}

void Splitter::HorizontalSplit(int delta)
{
    platform::Placement* p = me();
    platform::Window* w = ownerWindow();
    if (!p || !w || delta == 0)
        return;
    const int left = p->Left();
    const int top = p->Top();
    const int width = p->Width();
    const int height = p->Height();
    // Only controls with the same parent are affected, and only those lying inside the bar's
    // horizontal span and within InfluenceRange of its top or bottom edge.
    for (int i = 0; i < w->ControlCount(); ++i) {
        platform::Placement& c = w->Control(i);
        if (&c == p)
            continue;
        if (c.Left() < left || c.Left() + c.Width() > left + width)
            continue;
        if (c.parent() != p->parent())
            continue;
        // For example, with top 100, height 5 and range 10, a control below counts if its top is
        // at most 115: 112 counts, 120 does not.
        const bool near = c.Top() < top ? top <= c.Top() + c.Height() + InfluenceRange
                                        : c.Top() <= top + height + InfluenceRange;
        if (!near)
            continue;
        if (c.Top() > top) {
            // A control below the bar keeps its bottom edge fixed while its top follows the bar. A
            // control above it grows or shrinks at the bottom.
            c.setHeight(c.Height() - delta);
            c.setTop(c.Top() + delta);
        } else {
            c.setHeight(c.Height() + delta);
        }
    }
    // The bar moves last; the loop works from the saved top, so the neighbours are measured
    // against the old position.
    p->setTop(top + delta);
}

void Splitter::VerticalSplit(int delta)
{
    platform::Placement* p = me();
    platform::Window* w = ownerWindow();
    if (!p || !w || delta == 0)
        return;
    const int left = p->Left();
    const int top = p->Top();
    const int height = p->Height();
    for (int i = 0; i < w->ControlCount(); ++i) {
        platform::Placement& c = w->Control(i);
        if (&c == p || c.parent() != p->parent())
            continue;
        // There is no InfluenceRange test here: every sibling whose vertical extent lies within
        // the bar's is resized, at any distance.
        if (c.Top() < top || c.Top() + c.Height() > top + height)
            continue;
        if (c.Left() > left) {
            c.setWidth(c.Width() - delta);
            c.setLeft(c.Left() + delta);
        } else {
            c.setWidth(c.Width() + delta);
        }
    }
    p->setLeft(left + delta);
}

void Splitter::DrawHandlePoint(platform::Graphics& g, int x, int y)
{
    g.Pixel(x, y, QColor(0x33, 0x33, 0x33));
    g.Pixel(x + 1, y + 1, Qt::white);
}

void Splitter::Event_Paint(platform::Graphics& g)
{
    // In an inactive window, or while disabled, the bar is left blank.
    if (!Active() || !isEnabled())
        return;
    const int cx = g.Width() / 2;
    const int cy = g.Height() / 2;
    const QColor dark = platform::DarkBevelColor();
    const QColor white = Qt::white;
    const bool vertical = IsVertical();
    static constexpr int kDotOffsets[] = {0, -5, 5, -10, 10};

    // The style flags are checked in this order, and only the first one that is set is drawn.
    if (Draw_Points) {
        for (int k : {0, 4, 8, -4, -8}) {
            if (vertical)
                DrawHandlePoint(g, cx, cy + k);
            else
                DrawHandlePoint(g, cx + k, cy);
        }
    } else if (Draw_Dots) {
        // White 3-pixel dots go down first, then dark 2-pixel dots at the same corners on top,
        // leaving a white edge at the right and bottom.
        for (const auto& [color, size] : {std::pair {white, 3}, std::pair {dark, 2}}) {
            g.ForeColor = color;
            for (int k : kDotOffsets) {
                if (vertical)
                    g.DrawOval(cx - 1, cy + k, size, size);
                else
                    g.DrawOval(cx + k, cy - 1, size, size);
            }
        }
    } else if (Draw_3_Lines) {
        g.ForeColor = dark;
        // Dark lines are drawn at -4, -1 and 2, each with a white line one pixel to the right or
        // below. The white lines are also shifted one pixel along their length.
        for (int d : {-1, 2, -4}) {
            if (vertical)
                g.DrawLine(cx + d, cy - 10, cx + d, cy + 10);
            else
                g.DrawLine(cx - 10, cy + d, cx + 10, cy + d);
        }
        g.ForeColor = white;
        for (int d : {0, 3, -3}) {
            if (vertical)
                g.DrawLine(cx + d, cy - 9, cx + d, cy + 11);
            else
                g.DrawLine(cx - 9, cy + d, cx + 11, cy + d);
        }
    } else if (Draw_2_Lines) {
        g.ForeColor = dark;
        // Dark lines at -2 and 2 each get a white line drawn just after them, at -1 and 3.
        for (int d : {-2, 2}) {
            if (vertical)
                g.DrawLine(cx + d, cy - 10, cx + d, cy + 10);
            else
                g.DrawLine(cx - 10, cy + d, cx + 10, cy + d);
        }
        g.ForeColor = white;
        for (int d : {-1, 3}) {
            if (vertical)
                g.DrawLine(cx + d, cy - 10, cx + d, cy + 10);
            else
                g.DrawLine(cx - 10, cy + d, cx + 10, cy + d);
        }
    }
}
