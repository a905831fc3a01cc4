#pragma once
// The print surface of a real printer (or a PDF file): a QPainter on a
// QPrinter set to draw from the paper's corner, with fonts measured on the
// printer's own resolution.

#include "output/PrintSurface.h"

#include <QFont>
#include <QPainter>

class QPrinter;

namespace output {

class PrinterSurface : public PrintSurface {
public:
    /// Starts painting on the printer; Active() tells whether it could.
    explicit PrinterSurface(QPrinter& printer);
    ~PrinterSurface() override;
    PrinterSurface(const PrinterSurface&) = delete;
    PrinterSurface& operator=(const PrinterSurface&) = delete;

    /// Painting started and no page or drawing has failed so far.
    bool Active() const { return m_painter.isActive() && !m_failed; }
    /// Ends the job; false when it or anything before it failed.
    bool Finish();

    double HorizontalResolution() const override;
    double VerticalResolution() const override;
    double PageLeft() const override { return 0; }
    double PageTop() const override { return 0; }
    double PageWidth() const override;
    double PageHeight() const override;

    void SetTextFont(const QString& family) override;
    void SetTextSize(int points) override;
    void SetBold(bool bold) override;
    int TextHeight() const override;
    double StringWidth(const QString& text) const override;
    void DrawString(const QString& text, int x, int y) override;

    void NextPage() override;
    void SetPenWidth(int width) override;
    void DrawRect(int left, int top, int width, int height) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;

private:
    void ApplyFont();

    QPrinter& m_printer;
    QPainter m_painter;
    QFont m_font;
    int m_penWidth = 1;
    bool m_failed = false;
};

}  // namespace output
