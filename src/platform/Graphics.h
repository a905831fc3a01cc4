#pragma once
// A drawing surface with the drawing calls the program's painting code uses:
// a fore colour, a pen of PenWidth x PenHeight pixels, filled and outlined
// rectangles, lines with both ends drawn, oval outlines and single pixels.
// Coordinates are whole pixels; nothing is antialiased.

#include <QColor>

class QPainter;

namespace platform {

/// A colour from red, green and blue sums; each component is limited to 0..255.
QColor RGB(int red, int green, int blue);
/// The colour with n added to each of its components (limited to 0..255).
QColor Tint(const QColor& color, int n);

class Graphics {
public:
    /// Draws with `painter` on a surface of the given size.
    Graphics(QPainter& painter, int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    QColor ForeColor = Qt::black;
    int PenWidth = 1;
    int PenHeight = 1;

    /// Fills left..left+width-1, top..top+height-1.
    void FillRect(int left, int top, int width, int height);
    /// A one-pen outline of the rectangle left, top, width, height.
    void DrawRect(int left, int top, int width, int height);
    /// A line from (x1, y1) to (x2, y2), both ends drawn.
    void DrawLine(int x1, int y1, int x2, int y2);
    /// The outline of the oval inside the box left, top, width, height.
    void DrawOval(int left, int top, int width, int height);
    /// Sets one pixel to ForeColor.
    void Pixel(int x, int y, const QColor& color);

    QPainter& painter() { return m_painter; }

private:
    QPainter& m_painter;
    int m_width;
    int m_height;
};

/// The system's dark bevel colour (the shadow side of embossed lines).
QColor DarkBevelColor();
/// The system highlight colour of selected rows.
QColor HighlightColor();

}  // namespace platform
