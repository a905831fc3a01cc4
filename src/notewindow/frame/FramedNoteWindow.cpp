/*
 * Builds the frame the standard and metal note windows share: a 250 by 300 window placed as a new
 * note or at the origin, with the shared controls and main contextual menu, whose framework events
 * go on to the shared handlers and services.
 */
#include "notewindow/frame/FramedNoteWindow.h"

#include "notewindow/frame/NewNotePlace.h"

namespace frame {

FramedNoteWindow::FramedNoteWindow(platform::FrameKind frame, QWidget* parent, Placing placing)
    : StayOnScreenClass(frame, parent)
{
    const QPoint place = placing == Placing::AsNewNote ? NewNotePlace(QSize(250, 300)) : QPoint();
    setBounds(place.x(), place.y(), 250, 300);
    setMinimumBounds(150, 200);
    setMaximumSize(32000, 32000);
    setTitle(QStringLiteral("Untitled"));
    setHasBackColor(false);
    setBackColor(Qt::white);

    CreateSharedControls({0, 187, 100, 175, 210, 225, false});
    CreateMainCM();
}

QColor FramedNoteWindow::RowStripeColor(int row) const
{
    // Rows alternate: even rows light grey, odd rows white, so row 0 is grey and row 1 white.
    return row % 2 == 0 ? QColor(235, 235, 235) : QColor(255, 255, 255);
}

void FramedNoteWindow::Event_ControlOpen(platform::Placement& control)
{
    OpenControl(control.name());
}

void FramedNoteWindow::Event_Open()
{
    ApplyDefaultFontSize();
}

void FramedNoteWindow::AddMenuHandlers()
{
    handlers().Window_AddMenuHandlers(*this);
}

void FramedNoteWindow::Event_EnableMenuItems()
{
    handlers().Window_EnableMenuItems(*this);
}

bool FramedNoteWindow::Event_CancelClose(bool appQuitting)
{
    return services().CancelClose(*this, appQuitting);
}

void FramedNoteWindow::Event_Close()
{
    services().Close(*this);
    // The drawer is moved out of MyDrawer first, so the member is already empty while the drawer
    // closes.
    if (MyDrawer) {
        std::shared_ptr<frame::CompletedItemsDrawer> drawer = std::move(MyDrawer);
        drawer->Close();
    }
}

bool FramedNoteWindow::Event_MouseDown(int x, int y)
{
    return handlers().Window_MouseDown(*this, x, y);
}

void FramedNoteWindow::Event_Activate()
{
    handlers().Window_Activate(*this);
}

void FramedNoteWindow::Event_Resizing()
{
    HoldSplitterAtBound(15);
}

}  // namespace frame
