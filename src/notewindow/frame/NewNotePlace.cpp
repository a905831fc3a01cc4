#include "notewindow/frame/NewNotePlace.h"

#include "platform/Screens.h"
#include "platform/Window.h"
#include "platform/WindowList.h"

#include <QRect>

namespace frame {

namespace {

constexpr int kInset = 60;
constexpr int kStep = 20;

bool aShownWindowStandsAt(const QPoint& place)
{
    const QList<QWidget*> open = platform::windows().snapshot();
    for (const QWidget* widget : open) {
        const auto* window = qobject_cast<const platform::Window*>(widget);
        if (window && window->isVisible() && QPoint(window->Left(), window->Top()) == place)
            return true;
    }
    return false;
}

}  // namespace

QPoint NewNotePlace(const QSize& size)
{
    const QRect free =
        platform::screens().count() > 0 ? platform::screens().availableBounds(0) : QRect(0, 0, 800, 600);
    const QPoint first = free.topLeft() + QPoint(kInset, kInset);
    QPoint place = first;
    // Bounded: the free area holds only so many steps.
    while (aShownWindowStandsAt(place)) {
        place += QPoint(kStep, kStep);
        if (!free.contains(QRect(place, size)))
            return first;
    }
    return place;
}

}  // namespace frame
