/*
 * Binds Qt's widget events to the program's own handlers. Canvas forwards painting and mouse
 * events to its virtual Event_ methods, while StaticText and PopupArrow forward them to their
 * std::function members. ContextualMenu either builds a QMenu from its rows or lets a test's
 * chooser or hook answer. The answer a press handler gives is stored in m_pressTaken and decides
 * whether the drag and release that follow are delivered. Beep counts every call it makes.
 */
#include "platform/Controls.h"

#include "platform/MenuViews.h"
#include "platform/Mouse.h"
#include "platform/text/Text.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace platform {

// ---------------------------------------------------------------- Canvas

Canvas::Canvas(QWidget* parent) : QWidget(parent)
{
    // Without mouse tracking, moves arrive only while a button is held, so mouseMoveEvent sees
    // only drags.
    setMouseTracking(false);
}

bool Canvas::Active() const
{
    const QWidget* w = window();
    // A window that has never been shown (offscreen tests) counts as active
    // while it is the active window or no window is.
    return w->isActiveWindow() || QApplication::activeWindow() == nullptr;
}

bool Canvas::event(QEvent* event)
{
    // Qt hands the change of the active window down to the child widgets as
    // these two events (a widget's ActivationChange reaches windows only).
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Graphics g(painter, width(), height());
    Event_Paint(g);
}

void Canvas::mousePressEvent(QMouseEvent* event)
{
    PressScope scope(*event);
    const QPoint p = event->position().toPoint();
    m_pressTaken = Event_MouseDown(p.x(), p.y());
    // Accepting the press makes Qt send the moves and the release that follow to this widget; an
    // ignored press goes on to the parent widget.
    event->setAccepted(m_pressTaken);
}

void Canvas::mouseMoveEvent(QMouseEvent* event)
{
    // Moves and releases of a press the handler declined are ignored rather than raised as drags.
    if (!m_pressTaken)
        return event->ignore();
    KeyboardScope keys(event->modifiers());
    const QPoint p = event->position().toPoint();
    Event_MouseDrag(p.x(), p.y());
}

void Canvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressTaken)
        return event->ignore();
    m_pressTaken = false;
    KeyboardScope keys(event->modifiers());
    const QPoint p = event->position().toPoint();
    Event_MouseUp(p.x(), p.y());
}

void Canvas::enterEvent(QEnterEvent*)
{
    Event_MouseEnter();
}

void Canvas::leaveEvent(QEvent*)
{
    Event_MouseExit();
}

// ---------------------------------------------------------------- StaticText

StaticText::StaticText(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextColor(Qt::black);
}

void StaticText::setText(const QString& text)
{
    m_text = text;
    // The label shows the shortened text, while m_text keeps the full text that Text() answers.
    QLabel::setText(ShortenedAtEnd(text));
}

void StaticText::setTextColor(const QColor& color)
{
    m_textColor = color;
    QPalette pal = palette();
    // Setting WindowText in the widget's own palette is what recolors a QLabel's text; the color
    // is also kept for TextColor().
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void StaticText::setTakesMouse(bool takes)
{
    // Being transparent for mouse events is the opposite of taking them: presses reach the widget
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
}

void StaticText::mousePressEvent(QMouseEvent* event)
{
    PressScope scope(*event);
    const QPoint p = event->position().toPoint();
    // With no MouseDown bound, the press is ignored and goes on to the parent.
    const bool taken = MouseDown ? MouseDown(p.x(), p.y()) : false;
    event->setAccepted(taken);
}

// ---------------------------------------------------------------- PopupArrow

PopupArrow::PopupArrow(int facing, QWidget* parent) : QWidget(parent), m_facing(facing)
{
    setAttribute(Qt::WA_Hover, true);
}

void PopupArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The 1.5-pixel inset keeps antialiased edges inside the widget. In a 12x12 widget, r spans
    // 1.5 to 10.5, so an arrow facing right has its tip at (10.5, 6).
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPolygonF tri;
    switch (m_facing) {
    case 0:  // right
        tri << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft();
        break;
    case 1:  // left
        tri << r.topRight() << QPointF(r.left(), r.center().y()) << r.bottomRight();
        break;
    case 2:  // down
        tri << r.topLeft() << r.topRight() << QPointF(r.center().x(), r.bottom());
        break;
    default:  // up
        tri << r.bottomLeft() << r.bottomRight() << QPointF(r.center().x(), r.top());
        break;
    }
    const QColor fill = isEnabled() ? QColor(40, 40, 40) : QColor(160, 160, 160, 160);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(tri);
}

void PopupArrow::mousePressEvent(QMouseEvent* event)
{
    PressScope scope(*event);
    const QPoint p = event->position().toPoint();
    m_pressTaken = MouseDown ? MouseDown(p.x(), p.y()) : false;
    event->setAccepted(m_pressTaken);
}

void PopupArrow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressTaken)
        return event->ignore();
    m_pressTaken = false;
    KeyboardScope keys(event->modifiers());
    const QPoint p = event->position().toPoint();
    if (MouseUp)
        MouseUp(p.x(), p.y());
}

void PopupArrow::enterEvent(QEnterEvent*)
{
    if (MouseEnter)
        MouseEnter();
}

void PopupArrow::leaveEvent(QEvent*)
{
    if (MouseExit)
        MouseExit();
}

void PopupArrow::changeEvent(QEvent* event)
{
    // The fill color depends on isEnabled(), so enabling or disabling the arrow repaints it.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- ContextualMenu

namespace {
ContextualMenu::PopupHook& popupHook()
{
    // A function-local static gives one hook shared by every menu; it is empty until setPopupHook
    // sets it.
    static ContextualMenu::PopupHook hook;
    return hook;
}
}  // namespace

ContextualMenu::ContextualMenu(QObject* parent) : QObject(parent) { }

ContextualMenu::PopupHook ContextualMenu::setPopupHook(PopupHook hook)
{
    PopupHook old = std::move(popupHook());
    popupHook() = std::move(hook);
    return old;
}

int ContextualMenu::itemRowOf(const QString& text) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        // Separators carry the text "-", so they are skipped here; an item added with AddRow("-")
        // can still match.
        if (!m_separators.at(row) && SameText(m_rows.at(row), text))
            return row;
    }
    return -1;
}

void ContextualMenu::Open(QWidget* parent)
{
    int chosen = -1;
    QString text;
    // The real QMenu is used only when no chooser and no hook is set. RowChooser takes precedence
    // over Chooser and the hook, and Chooser over the hook.
    if (RowChooser || (!Chooser && !popupHook())) {
        if (RowChooser) {
            chosen = RowChooser(*this).value_or(-1);
        } else {
            QMenu menu(parent);
            for (int row = 0; row < m_rows.size(); ++row) {
                if (m_separators.at(row))
                    menu.addSeparator();
                else
                    menu.addAction(ShownInMenu(m_rows.at(row)))->setData(row);
            }
            // exec blocks until the menu closes and answers null when nothing was picked; the
            // cursor is the place unless pressMenuPlace gives one.
            if (QAction* picked = menu.exec(pressMenuPlace().value_or(QCursor::pos())))
                chosen = picked->data().toInt();
        }
        // A row out of range or on a separator chooses nothing; for example, RowChooser answering
        // 5 for three rows.
        if (chosen < 0 || chosen >= m_rows.size() || m_separators.at(chosen))
            return;
        text = m_rows.at(chosen);
    } else {
        // A test's chooser answers a text: the first item showing it is the
        // row (none when it shows nowhere); the empty text and a separator's
        // "-" choose nothing.
        text = Chooser ? Chooser(*this).value_or(QString()) : popupHook()(*this);
        chosen = itemRowOf(text);
        // A text that names no item still reaches Action, with ChosenRow() at -1, unless it is
        // "-". With rows Cut and a separator, "Paste" raises Action("Paste"), but "-" returns
        // without it.
        if (text.isEmpty() || (chosen < 0 && text == QLatin1String("-")))
            return;
    }
    if (!Action)
        return;
    // The menu may be deleted by what Action does (its window closes): the
    // chosen row is cleared only while the menu lives.
    QPointer<ContextualMenu> self(this);
    m_chosenRow = chosen;
    Action(text);
    if (self)
        self->m_chosenRow = -1;
}

// ---------------------------------------------------------------- beep, cursors

namespace {
int g_beeps = 0;
}

void Beep()
{
    // Every call is counted for beepCount, whether or not the platform makes a sound.
    ++g_beeps;
    QApplication::beep();
}

int beepCount()
{
    return g_beeps;
}

QCursor ArrowCursor()
{
    return QCursor(Qt::ArrowCursor);
}
QCursor VertSplitterCursor()
{
    // SplitHCursor's arrows point left and right, the way a vertical bar is dragged.
    return QCursor(Qt::SplitHCursor);
}
QCursor HorzSplitterCursor()
{
    return QCursor(Qt::SplitVCursor);
}

}  // namespace platform
