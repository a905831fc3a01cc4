#include "platform/WindowList.h"

#include "platform/Window.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>

#include <utility>

namespace platform {

WindowList& windows()
{
    static WindowList* list = new WindowList;  // lives as long as the program
    return *list;
}

namespace {

/// Brings the window back from the minimised state, as the window system
/// brings one back that the user chose; a maximised window stays maximised.
void unminimise(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

}  // namespace

void ShowInFront(QWidget& window)
{
    unminimise(window);
    window.show();
    window.raise();
    window.activateWindow();
}

void ShowWithoutActivating(QWidget& window)
{
    const bool shown = window.isVisible();
    // A minimised window that the program maps again is activated by the
    // window manager, as one the user chose: the window manager is asked to
    // bring it back instead, which it does without activating it.
    if (shown && window.isMinimized() && windows().askToRestore(window)) {
        windows().bringToFront(&window);
        return;
    }
    // The attribute asks the window system, as the window shows, not to give
    // it the keyboard; it is put back as it was once the window shows.
    const bool without = window.testAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    unminimise(window);
    window.show();
    window.setAttribute(Qt::WA_ShowWithoutActivating, without);
    // A window that shows now comes to the front of the list as it shows;
    // one that showed already, here.
    if (shown)
        windows().bringToFront(&window);
}

void Show(QWidget& window, Showing showing)
{
    if (showing == Showing::InFront)
        ShowInFront(window);
    else
        ShowWithoutActivating(window);
}

void WindowList::prune() const
{
    auto& list = const_cast<QList<QPointer<QWidget>>&>(m_windows);
    list.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
}

int WindowList::Count() const
{
    prune();
    return int(m_windows.size());
}

QWidget* WindowList::At(int index) const
{
    prune();
    return index >= 0 && index < m_windows.size() ? m_windows.at(index).data() : nullptr;
}

QWidget* WindowList::Front() const
{
    return At(0);
}

bool WindowList::contains(const QWidget* window) const
{
    for (const auto& w : m_windows)
        if (w.data() == window)
            return true;
    return false;
}

QList<QWidget*> WindowList::snapshot() const
{
    prune();
    QList<QWidget*> result;
    for (const auto& w : m_windows)
        result << w.data();
    return result;
}

void WindowList::add(QWidget* window)
{
    if (!window || contains(window))
        return;
    m_windows.append(window);
    ++m_revision;
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this] {
        ++m_revision;
        prune();
        emit changed();
    });
    emit changed();
}

void WindowList::remove(QWidget* window)
{
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i).data() == window) {
            m_windows.removeAt(i);
            ++m_revision;
            window->removeEventFilter(this);
            emit changed();
            return;
        }
    }
}

bool WindowList::askToRestore(QWidget& window)
{
    if (!m_restoreRequest(window))
        return false;
    if (!m_restoring.contains(&window))
        m_restoring.append(&window);
    return true;
}

void WindowList::restoreLeftMinimised()
{
    for (const QPointer<QWidget>& window : std::exchange(m_restoring, {}))
        if (window)
            unminimise(*window);
}

void WindowList::bringToFront(QWidget* window)
{
    prune();
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i).data() == window) {
            if (i != 0) {
                m_windows.move(i, 0);
                emit changed();
            }
            return;
        }
    }
}

bool WindowList::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) && watched->isWidgetType())
        bringToFront(static_cast<QWidget*>(watched));
    // A window the window manager was asked to bring back has come back.
    if (event->type() == QEvent::WindowStateChange && !m_restoring.isEmpty() && watched->isWidgetType() &&
        !static_cast<QWidget*>(watched)->isMinimized())
        m_restoring.removeAll(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

bool WindowList::closeAllForQuit(QuitWalk walk, const QuitStep& step)
{
    // A modal dialog runs inside some handler: closing windows under it
    // would pull them away from that handler. The quit waits for it.
    if (m_quitting || QApplication::activeModalWidget())
        return false;
    // Reset however the walk ends, a failure thrown by a window's close
    // included: a walk left marked as running would refuse every later quit.
    const QScopedValueRollback<bool> walking(m_quitting, true);
    bool closedAll = true;
    for (const QPointer<QWidget>& window : QList<QPointer<QWidget>>(m_windows)) {
        if (!window)
            continue;
        const bool closed = [&] {
            if (auto* programWindow = qobject_cast<Window*>(window.data()))
                return programWindow->CloseForQuit();
            return window->close();
        }();
        if (step)
            step(closed ? nullptr : window.data());
        if (!closed) {
            closedAll = false;
            if (walk == QuitWalk::StopAtFirst)
                break;
        }
    }
    return closedAll;
}

}  // namespace platform
