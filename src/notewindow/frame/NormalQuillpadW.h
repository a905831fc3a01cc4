#pragma once
// The standard and the metal note windows: a normal system frame (the metal
// one over a brushed-metal background), the same controls and layout, and
// the same handlers.

#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/WindowBaseClasses.h"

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

    void Event_ControlOpen(qp::Placement& control) override;
    void Event_Open() override;
    bool Event_CancelClose(bool appQuitting) override;
    void Event_Close() override;
    bool Event_MouseDown(int x, int y) override;
    void Event_Activate() override;
    /// The user resizes the window: the splitter is held at its bound.
    void Event_Resizing() override;

protected:
    FramedNoteWindow(qp::FrameKind frame, QWidget* parent);
};

class NormalQuillpadW : public FramedNoteWindow {
    Q_OBJECT
public:
    explicit NormalQuillpadW(QWidget* parent = nullptr);
    QString WindowKind() const override { return NormalWindow; }
};

class MetalQuillpadW : public FramedNoteWindow {
    Q_OBJECT
public:
    explicit MetalQuillpadW(QWidget* parent = nullptr);
    QString WindowKind() const override { return MetalWindow; }
};
