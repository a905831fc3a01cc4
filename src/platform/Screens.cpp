/*
 * Supplies the screen list that the rest of the program reads: by default one built on Qt's live
 * screens, primary first; setScreens can swap it. The list is held in a function-local static made
 * on first use.
 */
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {

class DesktopScreens : public ScreenList {
public:
    int count() const override { return int(ordered().size()); }
    QRect bounds(int index) const override
    {
        const auto list = ordered();
        // The list is fetched afresh on each call, so screens added or removed since are seen; an
        // index out of range gives an empty rectangle.
        return index >= 0 && index < list.size() ? list[index]->geometry() : QRect();
    }
    QRect availableBounds(int index) const override
    {
        const auto list = ordered();
        return index >= 0 && index < list.size() ? list[index]->availableGeometry() : QRect();
    }

private:
    static QList<QScreen*> ordered()
    {
        QList<QScreen*> list;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            list.append(primary);
        for (QScreen* s : QGuiApplication::screens())
            if (s != primary)
                list.append(s);
        return list;
    }
};

std::unique_ptr<ScreenList>& current()
{
    static std::unique_ptr<ScreenList> s = std::make_unique<DesktopScreens>();
    return s;
}

}  // namespace

const ScreenList& screens()
{
    return *current();
}

std::unique_ptr<ScreenList> setScreens(std::unique_ptr<ScreenList> replacement)
{
    std::unique_ptr<ScreenList> old = std::move(current());
    // Passing null restores the desktop's list, so current() never holds null afterwards.
    current() = replacement ? std::move(replacement) : std::make_unique<DesktopScreens>();
    return old;
}

int MenuBarHeight()
{
    const ScreenList& s = screens();
    if (s.count() == 0)
        return 0;
    // For example, a main screen whose top is 0 and whose available area starts at 28 gives 28;
    // the result is never below 0.
    return std::max(0, s.availableBounds(0).top() - s.bounds(0).top());
}

}  // namespace platform
