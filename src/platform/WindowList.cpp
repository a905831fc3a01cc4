#include "platform/WindowList.h"

#include "platform/Window.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>

namespace platform {

WindowList& windows()
{
    static WindowList* list = new WindowList;  // lives as long as the program
    return *list;
}

void ShowInFront(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

void ShowWithoutActivating(QWidget& window)
{
    // The attribute asks the window system, as the window shows, not to give
    // it the keyboard; it is put back as it was once the window shows.
    const bool without = window.testAttribute(Qt::WA_ShowWithoutActivating);
    const bool shown = window.isVisible();
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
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
