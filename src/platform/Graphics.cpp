/*
 * Drawing helpers over a QPainter. RGB and Tint clamp each colour component to 0..255. Graphics
 * draws rectangles and lines as FillRect calls in ForeColor, sized by a pen of at least 1x1 pixel.
 * Ovals are the box itself, a border without corners, or a cosmetic ellipse, depending on their
 * size. The constructor turns antialiasing off so that every fill covers whole pixels.
 */
#include "platform/Graphics.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace platform {

QColor RGB(int red, int green, int blue)
{
    // For example RGB(300, -5, 10) gives 255, 0, 10.
    return QColor(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
}

QColor Tint(const QColor& color, int n)
{
    // A negative n darkens the colour. Components clamp on their own, so Tint of white by 20 stays
    // white.
    return RGB(color.red() + n, color.green() + n, color.blue() + n);
}

Graphics::Graphics(QPainter& painter, int width, int height)
    : m_painter(painter), m_width(width), m_height(height)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void Graphics::FillRect(int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    m_painter.fillRect(left, top, width, height, ForeColor);
}

void Graphics::DrawRect(int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // A pen width or height below 1 is treated as 1.
    const int pw = std::max(1, PenWidth);
    const int ph = std::max(1, PenHeight);
    // Each side is cut to the rectangle, so a pen thicker than the rectangle fills it instead of
    // spilling out: a 3-wide rectangle with PenWidth 5 gets 3-wide left and right sides.
    FillRect(left, top, width, std::min(ph, height));                                  // top
    FillRect(left, top + height - std::min(ph, height), width, std::min(ph, height));  // bottom
    FillRect(left, top, std::min(pw, width), height);                                  // left
    FillRect(left + width - std::min(pw, width), top, std::min(pw, width), height);    // right
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    const int pw = std::max(1, PenWidth);
    const int ph = std::max(1, PenHeight);
    if (x1 == x2 || y1 == y2) {
        // Straight lines are filled spans: exact, both ends included.
        FillRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + pw, std::abs(y2 - y1) + ph);
        return;
    }
    // Slanted lines: step along the longer axis, one pen stamp per step.
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i <= steps; ++i) {
        // Adding half of `steps` with the sign of the delta rounds to the nearest pixel both ways,
        // since integer division truncates toward zero. From 0,0 to 4,2: steps is 4, and y at i =
        // 1, 2, 3 is (2+2)/4 = 1, (4+2)/4 = 1, (6+2)/4 = 2.
        const int x = x1 + (dx * i + (dx >= 0 ? steps / 2 : -steps / 2)) / steps;
        const int y = y1 + (dy * i + (dy >= 0 ? steps / 2 : -steps / 2)) / steps;
        FillRect(x, y, pw, ph);
    }
}

void Graphics::DrawOval(int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    if (width <= 2 || height <= 2) {
        // Too small to bend: the whole box.
        FillRect(left, top, width, height);
        return;
    }
    if (width <= 4 && height <= 4) {
        // A tiny oval is its box's border without the corner pixels.
        for (int x = left + 1; x < left + width - 1; ++x) {
            Pixel(x, top, ForeColor);
            Pixel(x, top + height - 1, ForeColor);
        }
        for (int y = top + 1; y < top + height - 1; ++y) {
            Pixel(left, y, ForeColor);
            Pixel(left + width - 1, y, ForeColor);
        }
        return;
    }
    QPen pen(ForeColor);
    pen.setWidth(0);  // cosmetic, one pixel
    // Saved and restored so that this pen and brush don't stay on the shared painter.
    m_painter.save();
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    // A one-pixel outline of an ellipse with width w covers w+1 pixels, so passing width-1 and
    // height-1 keeps it inside left..left+width-1.
    m_painter.drawEllipse(left, top, width - 1, height - 1);
    m_painter.restore();
}

void Graphics::Pixel(int x, int y, const QColor& color)
{
    // Paints with the colour it is given, not ForeColor; DrawOval passes ForeColor.
    m_painter.fillRect(x, y, 1, 1, color);
}

QColor DarkBevelColor()
{
    return QApplication::palette().color(QPalette::Dark);
}

QColor HighlightColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

}  // namespace platform
