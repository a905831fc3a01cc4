/*
 * Places a program's controls in a window by content coordinates, which leave out an optional top
 * bar, and keeps them in step with Qt's geometry. A Placement stores its control's left and top
 * within the content and pushes them to its widget through apply(), relative to its parent control
 * or, for a control without one, moved down by the top bar's height. Window keeps its own content
 * bounds, and applyGeometryToQt() turns them into Qt's geometry. Resizes and moves made by the
 * user or the window manager come back through the events, and a change of size is spread over the
 * controls by their locks. Qt's paint, mouse, key, close and activation events become the Event_
 * handlers, and a close asks Event_CancelClose and runs Event_Close once before the window leaves
 * the window list.
 */
#include "platform/Window.h"

#include "platform/Controls.h"
#include "platform/Keys.h"
#include "platform/Mouse.h"
#include "platform/text/Text.h"
#include "platform/WindowList.h"

#include <QApplication>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform {

QString titleWithModifiedPlaceholder(const QString& title)
{
    // Qt shows "[*][*]" as a literal "[*]" and the last lone "[*]" as the mark.
    QString escaped = title;
    // Each literal "[*]" in the title is doubled and one mark is added at the end, so "a[*]b"
    // becomes "a[*][*]b[*]". Only the added mark shows the modified state.
    escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return escaped + QStringLiteral("[*]");
}

// ---------------------------------------------------------------- Placement

Placement::Placement(Window* window, QString name, QWidget* widget, Placement* parent, int left, int top,
                     int width, int height, Locks lockSettings)
    : locks(lockSettings),
      m_window(window),
      m_name(std::move(name)),
      m_widget(widget),
      m_parent(parent),
      m_rect(left, top),
      m_width(width),
      m_height(height)
{ }

void Placement::setLeft(int left)
{
    // Setting a coordinate is a move by the difference, so that child controls move along with it.
    moveBy(left - Left(), 0);
}

void Placement::setTop(int top)
{
    moveBy(0, top - Top());
}

void Placement::setWidth(int width)
{
    m_width = width;
    apply();
}

void Placement::setHeight(int height)
{
    m_height = height;
    apply();
}

bool Placement::Visible() const
{
    return m_widget && !m_widget->isHidden();
}

void Placement::setVisible(bool visible)
{
    if (m_widget)
        m_widget->setVisible(visible);
}

void Placement::moveBy(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    // Coordinates are absolute within the window's content, not relative to the parent, so each
    // descendant's stored point is shifted by the same amount.
    m_rect += QPoint(dx, dy);
    apply();
    // Children travel with their parent control.
    for (int i = 0; i < m_window->ControlCount(); ++i) {
        Placement& other = m_window->Control(i);
        // Walks the whole parent chain, so grandchildren move too. The break stops a control from
        // being shifted twice.
        for (Placement* p = other.parent(); p; p = p->parent()) {
            if (p == this) {
                other.m_rect += QPoint(dx, dy);
                other.apply();
                break;
            }
        }
    }
}

void Placement::apply()
{
    if (!m_widget)
        return;
    // A child's widget sits inside its parent's widget, so it is placed relative to the parent's
    // point. A control without a parent is placed in the window widget, where the content starts
    // inset pixels down: a control at Top 10 under a 24-pixel bar gets widget y 34.
    QPoint origin =
        m_parent ? QPoint(m_parent->Left(), m_parent->Top()) : QPoint(0, -m_window->contentInset());
    // Negative sizes are clamped to zero, because locks can shrink a control past nothing when the
    // window shrinks.
    m_widget->setGeometry(Left() - origin.x(), Top() - origin.y(), std::max(0, m_width),
                          std::max(0, m_height));
}

// ---------------------------------------------------------------- Window

Window::Window(FrameKind frame, QWidget* parent) : QWidget(parent, Qt::Window), m_frame(frame)
{
    if (frame == FrameKind::PlainBox)
        setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_DeleteOnClose, true);
    setAutoFillBackground(false);
    setWindowTitle(titleWithModifiedPlaceholder(QString()));
    applyGeometryToQt();
    windows().add(this);
}

Window::~Window() = default;

void Window::setBounds(int left, int top, int width, int height)
{
    // The stored size is clamped first, so the deltas below measure from the clamped values.
    width = std::max(1, width);
    height = std::max(1, height);
    const int dw = width - m_width;
    const int dh = height - m_height;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    // Controls move only when the size changes: a plain move keeps every placement as it was.
    if (dw != 0 || dh != 0)
        layoutByLocks(dw, dh);
    // Qt's geometry is derived from the content bounds here, and resizeEvent and moveEvent leave
    // it alone while this runs.
    applyGeometryToQt();
}

void Window::setMinimumBounds(int width, int height)
{
    m_minWidth = width;
    m_minHeight = height;
    // The minimum includes the top bar, because Qt's height counts it and m_minHeight does not.
    if (m_frame != FrameKind::PlainBox)
        setMinimumSize(width, height + m_inset);
}

void Window::setTitle(const QString& title)
{
    m_title = title;
    // The window manager draws the title on one line: a very long one is
    // handed on cut short.
    setWindowTitle(titleWithModifiedPlaceholder(ShortenedAtEnd(title)));
}

void Window::setHasBackColor(bool has)
{
    m_hasBackColor = has;
    update();
}

void Window::setBackColor(const QColor& color)
{
    m_backColor = color;
    update();
}

Placement& Window::addControl(const QString& name, QWidget* widget, int left, int top, int width, int height,
                              Locks locks, Placement* parent)
{
    // Widgets are parented to the parent control's widget when there is one, which matches
    // apply()'s relative placement.
    widget->setParent(parent && parent->widget() ? parent->widget() : this);
    // A press a control leaves alone stays with it, as on the desktop the
    // program was designed for; it never falls through to the window.
    widget->setAttribute(Qt::WA_NoMousePropagation, true);
    widget->setObjectName(name);
    m_controls.push_back(std::unique_ptr<Placement>(
        new Placement(this, name, widget, parent, left, top, width, height, locks)));
    Placement& placed = *m_controls.back();
    // The widget is placed before it is shown, so it never appears at a stale position.
    placed.apply();
    widget->show();
    return placed;
}

void Window::addControlObject(const QString& name, QObject* object)
{
    object->setParent(this);
    object->setObjectName(name);
    m_objects.emplace_back(name, object);
}

QWidget* Window::control(const QString& name) const
{
    const Placement* p = placement(name);
    return p ? p->widget() : nullptr;
}

QObject* Window::controlObject(const QString& name) const
{
    // Widget controls are looked up first, so a widget hides a plain object of the same name.
    if (QWidget* w = control(name))
        return w;
    for (const auto& [n, object] : m_objects)
        if (n == name)
            return object;
    return nullptr;
}

Placement* Window::placement(const QString& name) const
{
    for (const auto& p : m_controls)
        if (p->name() == name)
            return p.get();
    return nullptr;
}

Placement* Window::placementOf(const QWidget* widget) const
{
    for (const auto& p : m_controls)
        if (p->widget() == widget)
            return p.get();
    return nullptr;
}

void Window::setTopBar(QWidget* bar)
{
    // The old bar is only hidden. It is not deleted or reparented here.
    if (m_topBar)
        m_topBar->hide();
    m_topBar = bar;
    m_inset = 0;
    if (bar) {
        bar->setParent(this);
        // The inset is the bar's preferred height, and every content coordinate is offset by it.
        m_inset = std::max(0, bar->sizeHint().height());
        bar->setGeometry(0, 0, m_width, m_inset);
        bar->show();
    }
    if (m_frame != FrameKind::PlainBox && (m_minWidth || m_minHeight))
        setMinimumSize(m_minWidth, m_minHeight + m_inset);
    // Every control is placed again, because a control without a parent is offset by the new
    // inset.
    for (const auto& p : m_controls)
        p->apply();
    // The Qt window grows upward by the inset (its top becomes m_top minus inset), so the content
    // stays where it was on the screen.
    applyGeometryToQt();
}

void Window::Open()
{
    AddMenuHandlers();
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        Placement& p = *m_controls[i];
        // Canvases get their own open event before the per-control event, and the window's
        // Event_Open comes after every control has had its events.
        if (auto* canvas = qobject_cast<Canvas*>(p.widget()))
            canvas->Event_Open();
        Event_ControlOpen(p);
    }
    Event_Open();
    windows().announceOpened(this);
}

bool Window::Close()
{
    QPointer<Window> self(this);
    // Deleting on close can destroy this object inside close(), so the guarded pointer decides the
    // result. A window that is gone counts as closed.
    const bool closed = close();
    return closed || !self;
}

bool Window::CloseForQuit()
{
    // m_closeDecided means the close was already asked and approved, so it is not asked again.
    if (m_closeDecided)
        return true;  // closed already (a drawer closes with its note)
    if (hasModalDialog() || m_closing)
        return false;
    QPointer<Window> self(this);
    // The handler may destroy the window while it is asked, and then it counts as closed.
    if (Event_CancelClose(true))
        return false;
    if (!self)
        return true;
    m_closing = true;
    Event_Close();
    m_closing = false;
    // Setting this before close() lets closeEvent accept without asking Event_CancelClose a second
    // time.
    m_closeDecided = true;
    const bool closed = close();
    return closed || !self;
}

bool Window::hasModalDialog() const
{
    // A dialog of this window is a window among its descendants: only they
    // are looked at, not every widget of the program, so that a quit that
    // asks each of many notes stays linear in them.
    const QList<QWidget*> descendants = findChildren<QWidget*>();
    return std::any_of(descendants.cbegin(), descendants.cend(), [](const QWidget* widget) {
        return widget->isWindow() && widget->isVisible() && widget->isModal();
    });
}

void Window::DrawNow(const std::function<void(Graphics&)>& draw)
{
    // The drawing runs once, in the repaint that follows, on top of what Event_Paint draws.
    m_drawNow = draw;
    repaint();
}

void Window::layoutByLocks(int dw, int dh)
{
    for (const auto& p : m_controls) {
        const Locks& l = p->locks;
        if (l.left && l.right)
            p->m_width += dw;
        else if (l.right)
            p->m_rect.rx() += dw;
        if (l.top && l.bottom)
            p->m_height += dh;
        else if (l.bottom)
            p->m_rect.ry() += dh;
    }
    for (const auto& p : m_controls)
        p->apply();
}

void Window::applyGeometryToQt()
{
    m_settingGeometry = true;
    setGeometry(m_left, m_top - m_inset, m_width, m_height + m_inset);
    if (m_topBar)
        m_topBar->setGeometry(0, 0, m_width, m_inset);
    m_settingGeometry = false;
}

QPoint Window::contentPoint(const QPointF& widgetPos) const
{
    const QPoint p = widgetPos.toPoint();
    return {p.x(), p.y() - m_inset};
}

void Window::paintBackground(QPainter& painter)
{
    const QRect all = rect();
    if (m_frame == FrameKind::Metal) {
        // Brushed metal: a soft vertical gradient with fine horizontal streaks.
        QLinearGradient gradient(0, 0, 0, all.height());
        gradient.setColorAt(0.0, QColor(214, 214, 214));
        gradient.setColorAt(0.5, QColor(192, 192, 192));
        gradient.setColorAt(1.0, QColor(172, 172, 172));
        painter.fillRect(all, gradient);
        // A fixed seed gives the same streaks on every paint.
        quint32 seed = 0x9e3779b9u;
        for (int y = 0; y < all.height(); ++y) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits of the seed give -8..7. A positive shade lightens with an alpha of
            // up to 42, and a negative one darkens with an alpha of up to 32.
            const int shade = int(seed >> 28) - 8;  // -8..7
            painter.fillRect(0, y, all.width(), 1,
                             shade >= 0 ? QColor(255, 255, 255, shade * 6) : QColor(0, 0, 0, -shade * 4));
        }
        return;
    }
    painter.fillRect(all, m_hasBackColor ? m_backColor : QColor(Qt::white));
}

void Window::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    // Handlers draw in content coordinates: the origin is moved below the top bar.
    painter.translate(0, m_inset);
    Graphics g(painter, m_width, m_height);
    Event_Paint(g);
    if (m_drawNow) {
        // The stored function is taken out and cleared before it is called, so it runs only once.
        const auto draw = std::move(m_drawNow);
        m_drawNow = nullptr;
        Graphics once(painter, m_width, m_height);
        draw(once);
    }
}

void Window::mousePressEvent(QMouseEvent* event)
{
    PressScope scope(*event);
    const QPoint p = contentPoint(event->position());
    // Drags and releases are reported only after a press the handler took. The press is accepted
    // or ignored to match.
    m_pressTaken = Event_MouseDown(p.x(), p.y());
    event->setAccepted(m_pressTaken);
}

void Window::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressTaken || event->buttons() == Qt::NoButton)
        return event->ignore();
    KeyboardScope keys(event->modifiers());
    // Measured from the global position against the window's own Left and
    // Top: a handler that moves the window while it is dragged (the colour
    // note's header) must not see motion still queued from the old position
    // as relative to the new one.
    const QPoint global = event->globalPosition().toPoint();
    // m_top is the content's top, so this gives content coordinates below the top bar.
    Event_MouseDrag(global.x() - m_left, global.y() - m_top);
}

void Window::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressTaken)
        return event->ignore();
    m_pressTaken = false;
    KeyboardScope keys(event->modifiers());
    const QPoint p = contentPoint(event->position());
    Event_MouseUp(p.x(), p.y());
}

void Window::keyPressEvent(QKeyEvent* event)
{
    // Escape without modifiers goes first to escapePressed(), and only falls through when that
    // does not consume it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escapePressed())
        return;
    const QString key = keyString(*event);
    // keyString() gives no name for this key, so Qt's default handling gets it.
    if (key.isEmpty())
        return QWidget::keyPressEvent(event);
    KeyboardScope keys(event->modifiers());
    // A key the handler refuses is ignored, so it can go on to the parent.
    if (!Event_KeyDown(key))
        event->ignore();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes caused by applyGeometryToQt() are skipped. A deferred one that arrives later matches
    // the stored size and returns just below.
    if (m_settingGeometry)
        return;
    const int width = this->width();
    // Qt's height includes the top bar, and the stored content height does not.
    const int height = this->height() - m_inset;
    if (width == m_width && height == m_height)
        return;
    // The user or the window manager resized the window.
    const int dw = width - m_width;
    const int dh = height - m_height;
    m_width = width;
    m_height = height;
    if (m_topBar)
        m_topBar->setGeometry(0, 0, m_width, m_inset);
    layoutByLocks(dw, dh);
    Event_Resizing();
}

void Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_settingGeometry)
        return;
    m_left = geometry().x();
    // The inset is added back because m_top is the top of the content, below the bar.
    m_top = geometry().y() + m_inset;
}

void Window::closeEvent(QCloseEvent* event)
{
    // An approved close, from CloseForQuit or an earlier pass, only leaves the window list.
    if (m_closeDecided) {
        windows().remove(this);
        event->accept();
        return;
    }
    // (A close box pressed while a modal dialog blocks the window never
    // arrives here: Qt holds such requests back.)
    if (m_closing || Event_CancelClose(false)) {
        event->ignore();
        return;
    }
    m_closing = true;
    Event_Close();
    m_closing = false;
    m_closeDecided = true;
    windows().remove(this);
    event->accept();
}

void Window::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
}

}  // namespace platform
