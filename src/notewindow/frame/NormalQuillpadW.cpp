#include "notewindow/frame/NormalQuillpadW.h"

#include "platform/Screens.h"

FramedNoteWindow::FramedNoteWindow(qp::FrameKind frame, QWidget* parent) : StayOnScreenClass(frame, parent)
{
    const QRect avail = qp::screens().count() > 0 ? qp::screens().availableBounds(0) : QRect(0, 0, 800, 600);
    setBounds(avail.x() + 60, avail.y() + 60, 250, 300);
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
    return row % 2 == 0 ? QColor(235, 235, 235) : QColor(255, 255, 255);
}

void FramedNoteWindow::Event_ControlOpen(qp::Placement& control) { OpenControl(control.name()); }

void FramedNoteWindow::Event_Open() { ApplyDefaultFontSize(); }

bool FramedNoteWindow::Event_CancelClose(bool appQuitting) { return services().CancelClose(*this, appQuitting); }

void FramedNoteWindow::Event_Close()
{
    services().Close(*this);
    if (MyDrawer) {
        std::shared_ptr<CompletedItemsDrawer> drawer = std::move(MyDrawer);
        drawer->Close();
    }
}

bool FramedNoteWindow::Event_MouseDown(int x, int y) { return handlers().Window_MouseDown(*this, x, y); }

void FramedNoteWindow::Event_Activate() { handlers().Window_Activate(*this); }

void FramedNoteWindow::Event_Resizing() { HoldSplitterAtBound(15); }

NormalQuillpadW::NormalQuillpadW(QWidget* parent) : FramedNoteWindow(qp::FrameKind::Document, parent)
{
    Open();
}

MetalQuillpadW::MetalQuillpadW(QWidget* parent) : FramedNoteWindow(qp::FrameKind::Metal, parent)
{
    // The metal frame has no zoom box.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                    Qt::WindowMinimizeButtonHint) &
                   ~Qt::WindowMaximizeButtonHint);
    Open();
}
