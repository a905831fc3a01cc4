#pragma once
// The two window classes under every note window: the modified mark, and
// keeping a window on its screen.

#include "platform/Window.h"

/// A window whose Modified property is the window's own modified mark
/// (shown in the title bar where there is one; kept also on the frameless window).
class ModifiedDotWindowClass : public platform::Window {
    Q_OBJECT
public:
    explicit ModifiedDotWindowClass(platform::FrameKind frame, QWidget* parent = nullptr);

    /// Sets or clears the mark; a frameless window that draws the mark
    /// itself repaints.
    void setModified(bool value)
    {
        if (value == isModifiedMark())
            return;
        setModifiedMark(value);
        if (frameKind() == platform::FrameKind::PlainBox)
            update();
    }
    bool Modified() const { return isModifiedMark(); }
};

/// Adds WinCheck: moves the window back onto its screen when it lies partly
/// or wholly off it, or above the top line (menu bar plus 22 pixels).
class StayOnScreenClass : public ModifiedDotWindowClass {
    Q_OBJECT
public:
    explicit StayOnScreenClass(platform::FrameKind frame, QWidget* parent = nullptr);

    void WinCheck();

    /// The index of the screen that strictly contains the window; 0 when
    /// there is one screen or none contains it.
    static int GetMyScreen(const platform::Window& window);
    static bool HasAqua() { return true; }
};
