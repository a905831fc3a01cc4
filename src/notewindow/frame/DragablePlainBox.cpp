/*
 * Routes a frameless window's mouse and key events: a header press starts a move or, soon after
 * another header press, toggles shading; a corner press starts a resize; other presses reach the
 * subclass. MouseInTopHeader and ResizeDrag, set at each press, decide what drag and release do.
 */
#include "notewindow/frame/DragablePlainBox.h"

#include "platform/Keys.h"
#include "platform/Mouse.h"
#include "platform/Screens.h"
#include "platform/Ticks.h"

DragablePlainBox::DragablePlainBox(QWidget* parent) : StayOnScreenClass(platform::FrameKind::PlainBox, parent)
{ }

// OldHeight is saved after Collapsing, so a 300-high window shades to 15 and comes back at 300.
void DragablePlainBox::ToggleShade()
{
    if (Height() == HeaderHeight) {
        setHeight(OpenHeight());
        Expanding();
    } else {
        Collapsing();
        OldHeight = Height();
        setHeight(HeaderHeight);
    }
}

bool DragablePlainBox::Event_MouseDown(int x, int y)
{
    if (platform::IsCMMClick())
        return MouseDown(x, y);

    if (InHeader(x, y) && !InReservedHeaderZone(x, y)) {
        MouseInTopHeader = true;
        ResizeDrag = false;
        const qint64 now = platform::Ticks();
        // A second header press within 31 ticks toggles shading and resets the timer, so a third
        // press starts a new pair.
        if (DoubleClickTime != 0 && now - DoubleClickTime < DoubleClickTicks) {
            DoubleClickTime = 0;
            ToggleShade();
            return false;
        }
        DoubleClickTime = qint32(now);
        Xstart = x;
        Ystart = y;
        return true;
    }

    if (InResizeCorner(x, y)) {
        MouseInTopHeader = false;
        ResizeDrag = true;
        Xstart = x;
        Ystart = y;
        WidthStart = Width();
        HeightStart = Height();
        return true;
    }

    MouseInTopHeader = false;
    ResizeDrag = false;
    return MouseDown(x, y);
}

void DragablePlainBox::Event_MouseDrag(int x, int y)
{
    if (MouseInTopHeader) {
        setBounds(Left() + x - Xstart, Top() + y - Ystart, Width(), Height());
    } else if (ResizeDrag) {
        int width = WidthStart + x - Xstart;
        int height = HeightStart + y - Ystart;
        // A corner dragged past the minimum gives MinWidth() or MinHeight() instead of a smaller
        // or negative size.
        if (width <= MinWidth())
            width = MinWidth();
        if (height <= MinHeight())
            height = MinHeight();
        setBounds(Left(), Top(), width, height);
        ResizingCustom();
    } else {
        MouseDrag(x, y);
    }
}

void DragablePlainBox::Event_MouseUp(int x, int y)
{
    if (MouseInTopHeader) {
        const QRect bounds(Left(), Top(), Width(), Height());
        const platform::ScreenList& screens = platform::screens();
        bool visible = false;
        // Stops at the first screen the bounds touch; WinCheck runs only when none does.
        for (int s = 0; s < screens.count() && !visible; ++s)
            visible = screens.bounds(s).intersects(bounds);
        if (!visible && screens.count() > 0)
            WinCheck();
    }
    MouseUp(x, y);
}

bool DragablePlainBox::Event_KeyDown(const QString& key)
{
    // Command+Space toggles shading and reports the key as handled.
    if (key == platform::keyOf(platform::KeyCode::Space) && platform::keyboard().command) {
        ToggleShade();
        return true;
    }
    return false;
}
