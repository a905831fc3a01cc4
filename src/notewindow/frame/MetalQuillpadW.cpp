#include "notewindow/frame/MetalQuillpadW.h"

MetalQuillpadW::MetalQuillpadW(QWidget* parent) : FramedNoteWindow(platform::FrameKind::Metal, parent)
{
    // The metal frame has no zoom box.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) &
                   ~Qt::WindowMaximizeButtonHint);
    Open();
}
