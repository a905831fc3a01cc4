/*
 * Builds the standard note window on a document frame, then opens it.
 */
#include "notewindow/frame/NormalQuillpadW.h"

NormalQuillpadW::NormalQuillpadW(QWidget* parent, frame::Placing placing)
    : FramedNoteWindow(platform::FrameKind::Document, parent, placing)
{
    Open();
}
