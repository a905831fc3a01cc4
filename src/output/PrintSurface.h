#pragma once
// The printed page as the printing code draws on it: the paper's size and
// resolution, the text font, text measured and drawn one line at a time, page
// breaks, and the outlines and lines of the check boxes. The printer
// implements it over QPainter (PrinterSurface); tests record what is drawn.

#include <QString>

namespace output {

class PrintSurface {
public:
    virtual ~PrintSurface() = default;

    // ---- the paper, in the surface's units ----
    /// Units per inch across and down.
    virtual double HorizontalResolution() const = 0;
    virtual double VerticalResolution() const = 0;
    /// Where the paper's left and top edges lie (0 when the surface starts at
    /// the paper's corner), and the paper's size.
    virtual double PageLeft() const = 0;
    virtual double PageTop() const = 0;
    virtual double PageWidth() const = 0;
    virtual double PageHeight() const = 0;

    // ---- text ----
    virtual void SetTextFont(const QString& family) = 0;
    virtual void SetTextSize(int points) = 0;
    virtual void SetBold(bool bold) = 0;
    /// The height of a line of text in the current font, whole units.
    virtual int TextHeight() const = 0;
    /// The width of a text in the current font.
    virtual double StringWidth(const QString& text) const = 0;
    /// Draws one line of text starting at x with its baseline at y; never wraps.
    virtual void DrawString(const QString& text, int x, int y) = 0;

    // ---- pages and lines ----
    /// Ends the current page and starts the next.
    virtual void NextPage() = 0;
    virtual void SetPenWidth(int width) = 0;
    /// The outline of the rectangle, drawn inside it.
    virtual void DrawRect(int left, int top, int width, int height) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
};

}  // namespace output
