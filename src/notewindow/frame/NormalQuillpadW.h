/*
 * The standard note window: a framed note window that answers NormalWindow as its kind.
 */
#pragma once
// The standard note window.

#include "notewindow/frame/FramedNoteWindow.h"

class NormalQuillpadW : public frame::FramedNoteWindow {
    Q_OBJECT
public:
    explicit NormalQuillpadW(QWidget* parent = nullptr, frame::Placing placing = frame::Placing::AsNewNote);
    QString WindowKind() const override { return NormalWindow; }
};
