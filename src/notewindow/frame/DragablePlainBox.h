#pragma once
// The base of a window without a system frame: a press on its 15-pixel
// header drags it, a quick second press on the header (or Command+Space)
// shades it to the header and back, and a press in its bottom-right corner
// resizes it. Presses and drags it does not take are raised to the subclass.

#include "notewindow/frame/WindowBaseClasses.h"

class DragablePlainBox : public StayOnScreenClass {
    Q_OBJECT
public:
    explicit DragablePlainBox(QWidget* parent = nullptr);

    static constexpr int HeaderHeight = 15;  ///< the height of a shaded window
    static constexpr int DefaultOpenHeight = 250;
    static constexpr int DoubleClickTicks = 31;  ///< a second press sooner than this shades

    qint32 Xstart = 0;
    qint32 Ystart = 0;
    qint32 DoubleClickTime = 0;  ///< ticks of a header press that may start a double-click; 0 when none
    qint32 OldWidth = 0;         ///< kept for stored notes; not used
    qint32 OldHeight = 0;        ///< the height to restore; 0 means 250
    bool MouseInTopHeader = false;
    bool ResizeDrag = false;
    qint32 WidthStart = 0;
    qint32 HeightStart = 0;

    /// Shades the window to its header, or restores it.
    void ToggleShade();
    bool IsShaded() const { return Height() == HeaderHeight; }
    /// The height the window has when it is not shaded: the one it had before
    /// shading, else DefaultOpenHeight.
    int OpenHeight() const { return OldHeight == 0 ? DefaultOpenHeight : OldHeight; }

    /// The header band and the resize corner, in window coordinates. A
    /// shaded window is its header alone and has no resize corner: its right
    /// end belongs to the header (and the menu glyph there).
    bool InHeader(int x, int y) const { return y < 16 && x > 14; }
    bool InResizeCorner(int x, int y) const
    {
        return !IsShaded() && x >= Width() - 10 && x <= Width() && y >= Height() - 10 && y <= Height();
    }

    // The framework's events, handled here.
    bool Event_MouseDown(int x, int y) final;
    void Event_MouseDrag(int x, int y) final;
    /// Ends a press; a header drag that left the window on no screen at all
    /// brings it back (WinCheck). Then raised to the subclass as MouseUp.
    void Event_MouseUp(int x, int y) final;
    bool Event_KeyDown(const QString& key) override;

protected:
    /// A zone of the header kept for something else (the menu glyph): presses
    /// there neither drag nor shade; they reach MouseDown.
    virtual bool InReservedHeaderZone(int /*x*/, int /*y*/) const { return false; }

    // Events raised to the subclass; unhandled ones do nothing and answer false.
    /// A contextual press anywhere, or a press outside the header and corner.
    virtual bool MouseDown(int /*x*/, int /*y*/) { return false; }
    /// A drag of a press that began outside the header and corner.
    virtual void MouseDrag(int /*x*/, int /*y*/) { }
    /// The release of any press the window took.
    virtual void MouseUp(int /*x*/, int /*y*/) { }
    /// Just before shading, at the full height.
    virtual void Collapsing() { }
    /// Just after the height came back.
    virtual void Expanding() { }
    /// After each step of a corner resize.
    virtual void ResizingCustom() { }
};
