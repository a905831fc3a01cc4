#pragma once
// The metal note window: the standard one over a brushed-metal background.

#include "notewindow/frame/FramedNoteWindow.h"

class MetalQuillpadW : public frame::FramedNoteWindow {
    Q_OBJECT
public:
    explicit MetalQuillpadW(QWidget* parent = nullptr, frame::Placing placing = frame::Placing::AsNewNote);
    QString WindowKind() const override { return MetalWindow; }
};
