#pragma once
// What the standard and the metal note windows share: a normal system frame
// (the metal one over a brushed-metal background), the same controls and
// layout, and the same handlers.

#include "notewindow/frame/NewNotePlace.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/WindowBaseClasses.h"

namespace frame {

/// What the standard and the metal window share; not a window kind itself.
class FramedNoteWindow : public StayOnScreenClass, public NoteWindowClass {
    Q_OBJECT
public:
    StayOnScreenClass& window() override { return *this; }
    using NoteWindowClass::control;
    using NoteWindowClass::controlObject;
    using NoteWindowClass::Modified;
    using NoteWindowClass::setModified;

    QColor RowStripeColor(int row) const override;

    void Event_ControlOpen(platform::Placement& control) override;
    void Event_Open() override;
    void AddMenuHandlers() override;
    void Event_EnableMenuItems() override;
    bool Event_CancelClose(bool appQuitting) override;
    void Event_Close() override;
    bool Event_MouseDown(int x, int y) override;
    void Event_Activate() override;
    /// The user resizes the window: the splitter is held at its bound.
    void Event_Resizing() override;

protected:
    FramedNoteWindow(platform::FrameKind frame, QWidget* parent, Placing placing);
};

}  // namespace frame
