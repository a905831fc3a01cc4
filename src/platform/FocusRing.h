#pragma once
// A focus ring around a control: while the keyboard focus is in the control
// (or in one of its children, such as a list's cell editor), a ring in the
// palette's highlight colour is drawn along its edge, over its own frame.
//
// Qt's styles draw such a ring for line edits but not for item views, so a
// list that should show where the focus is gets one of these. The ring is a
// child of the control that covers it, lets every mouse event through and
// paints only its outline.

#include <QPointer>
#include <QWidget>

namespace platform {

class FocusRing : public QWidget {
    Q_OBJECT
public:
    /// Puts a ring on `control`; the control owns it.
    static FocusRing* attach(QWidget* control);

    /// Width of the ring in pixels.
    static constexpr int Width = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget* control);
    void follow();

    QPointer<QWidget> m_control;
};

}  // namespace platform
