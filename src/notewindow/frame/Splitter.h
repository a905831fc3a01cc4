#pragma once
// A bar the user drags to move the boundary between the controls on either
// side of it. Horizontal or vertical by its shape (vertical when narrower
// than tall); it moves itself and grows, shrinks or moves its neighbours on
// the same container, keeping the drag between Minimum and Maximum.

#include "platform/Controls.h"

#include <functional>

namespace platform {
class Placement;
class Window;
}  // namespace platform

class Splitter : public platform::Canvas {
    Q_OBJECT
public:
    explicit Splitter(QWidget* parent = nullptr);

    qint32 Minimum = 0;   ///< least Top (Left for a vertical splitter) a drag gives it
    qint32 Maximum = 0;   ///< least gap a drag keeps to the window's bottom (right) edge
    qint32 mXAnchor = 0;  ///< the press that began the drag, in its own coordinates
    qint32 mYAnchor = 0;
    qint32 InfluenceRange = 0;  ///< largest gap at which a horizontal split still resizes a neighbour
    bool Draw_Points = false;
    bool Draw_Dots = false;
    bool Draw_3_Lines = false;
    bool Draw_2_Lines = false;

    /// Raised once when the splitter opens, after its cursor is set.
    std::function<void()> Open;

    bool IsVertical() const;
    void PickCursor();
    void HorizontalSplit(int delta);
    void VerticalSplit(int delta);
    void DrawHandlePoint(platform::Graphics& g, int x, int y);

    // Canvas events
    void Event_Open() override;
    void Event_Paint(platform::Graphics& g) override;
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_MouseEnter() override;

private:
    platform::Window* ownerWindow() const;
    platform::Placement* me() const;
};
