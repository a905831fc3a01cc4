#pragma once
// The screens: index 0 is the main (primary) screen, the others follow in
// the order Qt lists them. Bounds are global coordinates. Tests install a
// fixed set of screens.

#include <QList>
#include <QRect>

#include <memory>

namespace platform {

class ScreenList {
public:
    virtual ~ScreenList() = default;
    virtual int count() const = 0;
    /// The whole screen.
    virtual QRect bounds(int index) const = 0;
    /// The part not taken by panels and the menu bar.
    virtual QRect availableBounds(int index) const = 0;
};

/// Fixed screens for tests: each entry gives the full and the available bounds.
class FixedScreens : public ScreenList {
public:
    struct Screen {
        QRect bounds;
        QRect available;
    };
    explicit FixedScreens(QList<Screen> screens) : m_screens(std::move(screens)) { }
    int count() const override { return int(m_screens.size()); }
    QRect bounds(int index) const override { return m_screens.value(index).bounds; }
    QRect availableBounds(int index) const override { return m_screens.value(index).available; }

private:
    QList<Screen> m_screens;
};

/// The screens in force: the desktop's unless a test installed others.
const ScreenList& screens();
/// Installs screens (nothing given restores the desktop's); returns the old ones.
std::unique_ptr<ScreenList> setScreens(std::unique_ptr<ScreenList> replacement);

/// The height of the menu bar: the top inset of the main screen's available area.
int MenuBarHeight();

}  // namespace platform
