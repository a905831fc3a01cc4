/*
 * Builds the metal note window with title, close and minimise buttons but no maximise button, then
 * opens it.
 */
#include "notewindow/frame/MetalQuillpadW.h"

MetalQuillpadW::MetalQuillpadW(QWidget* parent, frame::Placing placing)
    : FramedNoteWindow(platform::FrameKind::Metal, parent, placing)
{
    // The metal frame has no zoom box.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) &
                   ~Qt::WindowMaximizeButtonHint);
    Open();
}
