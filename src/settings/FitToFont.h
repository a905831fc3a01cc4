#pragma once
// The program's own windows give their controls the pixel rectangles they
// were designed with for a small 10-point system font. This desktop's fonts
// are larger, so such a window is laid out again, every rectangle and the
// window's size grown by one factor: the least factor at which every caption
// fits its control. The window keeps its proportions and no text is clipped.

namespace platform {
class Window;
}

namespace settings {

/// The factor (1 or more, in steps of 0.05) at which every one-line caption
/// of the window's buttons, check boxes, radio buttons, labels, group boxes
/// and tab bars fits its control.
double FitFactor(const platform::Window& window);

/// Multiplies the window's size, its minimum size and every control's
/// rectangle by the factor (edge locks are kept).
void ScaleLayout(platform::Window& window, double factor);

/// ScaleLayout by FitFactor; returns the factor.
double FitToFont(platform::Window& window);

/// A length of the design scaled by the factor, in whole pixels.
int Scaled(int length, double factor);

}  // namespace settings
