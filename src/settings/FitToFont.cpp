/*
 * Measures how much wider a window's controls must be to hold their captions in the present fonts,
 * then grows the whole layout by that one factor. FitFactor walks every placed control, asks
 * neededWidth for the width its caption needs and keeps the largest ratio of needed to designed
 * width. ScaleLayout then rescales the window, its minimum size and every control rectangle.
 * FitToFont runs the two in that order, so every control must already be placed when it is called.
 */
#include "settings/FitToFont.h"

#include "platform/Window.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace settings {

namespace {

// The factor never exceeds this, however wide a caption is.
constexpr double kMaxFactor = 3.0;

/// The width a control needs to show its caption on one line; 0 when its
/// width does not depend on a caption.
int neededWidth(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // A wrapping label or a picture label has no single-line caption to measure.
        if (label->wordWrap() || !label->pixmap().isNull())
            return 0;
        return label->sizeHint().width();
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->fontMetrics().horizontalAdvance(box->title()) + 24;
    if (qobject_cast<const QAbstractButton*>(widget))
        return widget->sizeHint().width();
    // Any other control counts only through a tab bar that is its direct child, as a tab panel
    // has.
    if (const auto* tabs = widget->findChild<const QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
        return tabs->sizeHint().width() + 8;
    return 0;
}

}  // namespace

int Scaled(int length, double factor)
{
    return int(std::lround(length * factor));
}

double FitFactor(const platform::Window& window)
{
    double factor = 1.0;
    for (int i = 0; i < window.ControlCount(); ++i) {
        const platform::Placement& placed = window.Control(i);
        const QWidget* widget = placed.widget();
        // Controls with no widget or no positive width are skipped, which also keeps the ratio
        // below from dividing by zero.
        if (!widget || placed.Width() <= 0)
            continue;
        const int needed = neededWidth(widget);
        if (needed > 0)
            factor = std::max(factor, double(needed) / placed.Width());
    }
    // Rounds up to the next step of 0.05: a largest ratio of 1.12 gives ceil(22.4) / 20 = 1.15.
    // The tiny subtraction keeps a ratio that already is a step, such as 1.15, from landing on 1.2
    // when its product with 20 comes out a hair above 23.
    factor = std::ceil(factor * 20.0 - 1e-9) / 20.0;
    return std::min(factor, kMaxFactor);
}

void ScaleLayout(platform::Window& window, double factor)
{
    // Factor 1 leaves every rectangle as designed.
    if (factor == 1.0)
        return;
    struct Rect {
        int left, top, width, height;
    };
    // Taken before the window is resized, so each control is scaled from its designed rectangle
    // whatever the resizing does to it.
    std::vector<Rect> rects;
    for (int i = 0; i < window.ControlCount(); ++i) {
        const platform::Placement& p = window.Control(i);
        rects.push_back({p.Left(), p.Top(), p.Width(), p.Height()});
    }
    window.setMinimumBounds(Scaled(window.MinWidth(), factor), Scaled(window.MinHeight(), factor));
    window.setBounds(window.Left(), window.Top(), Scaled(window.Width(), factor),
                     Scaled(window.Height(), factor));
    // Children move with their parents: place parents first (they come
    // first in creation order), then set every rectangle absolutely.
    for (int i = 0; i < window.ControlCount(); ++i) {
        platform::Placement& p = window.Control(i);
        const Rect& r = rects[std::size_t(i)];
        p.setLeft(Scaled(r.left, factor));
        p.setTop(Scaled(r.top, factor));
        p.setWidth(Scaled(r.width, factor));
        p.setHeight(Scaled(r.height, factor));
    }
}

double FitToFont(platform::Window& window)
{
    const double factor = FitFactor(window);
    ScaleLayout(window, factor);
    return factor;
}

}  // namespace settings
