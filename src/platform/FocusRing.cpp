/*
 * Keeps a ring over a control while the focus is inside it. attach() makes the ring a child of the
 * control. The constructor installs the ring as the control's event filter, which resizes and
 * raises it. follow() runs once at the start and again on every focus change in the application,
 * so the ring shows or hides itself.
 */
#include "platform/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace platform {

FocusRing* FocusRing::attach(QWidget* control)
{
    return new FocusRing(control);
}

FocusRing::FocusRing(QWidget* control) : QWidget(control), m_control(control)
{
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FocusRing::follow);
    setGeometry(control->rect());
    // Runs at once so that a control that already holds the focus shows its ring without waiting
    // for the next focus change.
    follow();
}

void FocusRing::follow()
{
    const QWidget* focus = QApplication::focusWidget();
    // A control that is already gone (the QPointer is null) counts as not holding the focus, so
    // the ring hides.
    const bool inside = m_control && focus && (focus == m_control || m_control->isAncestorOf(focus));
    if (inside) {
        setGeometry(m_control->rect());
        // Raised above any child widgets so they don't cover the outline.
        raise();
    }
    setVisible(inside);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Resize: setGeometry(m_control->rect()); break;
        case QEvent::ChildAdded:
            // A child added later (a cell editor) would otherwise cover the ring.
            if (isVisible())
                raise();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    QPen pen(colour, Width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen strokes half inside and half outside its path, so the rectangle is inset by half the
    // width to keep the whole stroke inside the widget: with Width 2 on a 100x30 ring the path
    // runs from 1,1 to 99,29.
    const qreal half = Width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 2, 2);
}

}  // namespace platform
