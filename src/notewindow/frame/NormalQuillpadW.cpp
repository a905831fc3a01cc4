#include "notewindow/frame/NormalQuillpadW.h"

NormalQuillpadW::NormalQuillpadW(QWidget* parent) : FramedNoteWindow(platform::FrameKind::Document, parent)
{
    Open();
}
