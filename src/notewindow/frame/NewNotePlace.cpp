#include "notewindow/frame/NewNotePlace.h"

#include "platform/Screens.h"
#include "platform/Window.h"
#include "platform/WindowList.h"

#include <QRect>

#include <vector>

namespace frame {

namespace {

constexpr int kInset = 60;
constexpr int kStep = 20;

}  // namespace

QPoint NewNotePlace(const QSize& size)
{
    const QRect free =
        platform::screens().count() > 0 ? platform::screens().availableBounds(0) : QRect(0, 0, 800, 600);
    const QPoint first = free.topLeft() + QPoint(kInset, kInset);
    const auto placeAt = [&](int step) { return first + QPoint(kStep, kStep) * step; };
    // The places a new window may take: the first, then each a step down and
    // to the right of the one before while the window stays in the free area
    // (bounded: the free area holds only so many steps).
    int last = 0;
    while (free.contains(QRect(placeAt(last + 1), size)))
        ++last;
    // One walk over the windows marks the places where a shown one stands.
    std::vector<bool> taken(std::size_t(last) + 1, false);
    for (const QWidget* widget : platform::windows().snapshot()) {
        const auto* window = qobject_cast<const platform::Window*>(widget);
        if (!window || !window->isVisible())
            continue;
        const QPoint offset = QPoint(window->Left(), window->Top()) - first;
        if (offset.x() == offset.y() && offset.x() >= 0 && offset.x() % kStep == 0 &&
            offset.x() / kStep <= last)
            taken[std::size_t(offset.x() / kStep)] = true;
    }
    for (int step = 0; step <= last; ++step)
        if (!taken[std::size_t(step)])
            return placeAt(step);
    // Every place is taken: the first again.
    return first;
}

}  // namespace frame
