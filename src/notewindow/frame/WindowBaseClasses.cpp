/*
 * Implements the two base window classes. ModifiedDotWindowClass only forwards its frame kind.
 * StayOnScreenClass's WinCheck first asks GetMyScreen which screen holds the window, then pulls
 * the window back inside that screen's bounds.
 */
#include "notewindow/frame/WindowBaseClasses.h"

#include "platform/Screens.h"

ModifiedDotWindowClass::ModifiedDotWindowClass(platform::FrameKind frame, QWidget* parent)
    : platform::Window(frame, parent)
{ }

StayOnScreenClass::StayOnScreenClass(platform::FrameKind frame, QWidget* parent)
    : ModifiedDotWindowClass(frame, parent)
{ }

// With one screen or none, n is 0 or less and screen 0 is the answer. The loop runs from the last
// screen down to screen 0, and the comparisons are strict, so a window touching a screen edge is
// not counted as inside that screen.
int StayOnScreenClass::GetMyScreen(const platform::Window& window)
{
    const platform::ScreenList& screens = platform::screens();
    const int n = screens.count() - 1;
    if (n <= 0)
        return 0;
    const int left = window.Left();
    const int top = window.Top();
    const int right = left + window.Width();
    const int bottom = top + window.Height();
    for (int s = n; s >= 0; --s) {
        const QRect b = screens.bounds(s);
        const int sRight = b.x() + b.width();
        const int sBottom = b.y() + b.height();
        if (b.x() < left && right < sRight && b.y() < top && bottom < sBottom)
            return s;
    }
    return 0;
}

void StayOnScreenClass::WinCheck()
{
    const int menuBar = platform::MenuBarHeight();
    const int s = GetMyScreen(*this);
    const QRect b = platform::screens().bounds(s);
    const int sLeft = b.x();
    const int sTop = b.y();
    const int sRight = b.x() + b.width();
    const int sBottom = b.y() + b.height();

    // The top-line check runs last, so it overrides the bottom move. For example, on screen 0 with
    // a 22-pixel menu bar, topLine is 0 + 22 + 22 = 44.
    if (sBottom < Top() + Height())
        setTop(sBottom - Height() - 20);
    if (Left() < sLeft)
        setLeft(sLeft + 20);
    if (sRight < Left())
        setLeft(sRight - Width() - 20);
    const int topLine = sTop + (s == 0 ? menuBar : 0) + 22;
    if (HasAqua() && Top() < topLine)
        setTop(topLine);
}
