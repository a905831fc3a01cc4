/*
 * Paints on a QPrinter through one QPainter begun in the constructor. Every drawing call is
 * skipped while the painter is not active, so a job that could not start draws nothing and Finish
 * returns false. A page break that fails is remembered in m_failed, which Active and Finish
 * report. The font and pen width are kept in members, so a setter called while inactive still
 * changes what is measured.
 */
#include "output/PrinterSurface.h"

#include <QFontMetricsF>
#include <QPen>
#include <QPrinter>

#include <cmath>

namespace output {

PrinterSurface::PrinterSurface(QPrinter& printer) : m_printer(printer)
{
    // Coordinates start at the paper's corner; the margins are the program's own.
    m_printer.setFullPage(true);
    // When begin fails, neither font nor pen is applied, and Active stays false.
    if (m_painter.begin(&m_printer)) {
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        ApplyFont();
        SetPenWidth(1);
    }
}

PrinterSurface::~PrinterSurface()
{
    // Ends a job that Finish did not end, so the painter never outlives the printer.
    if (m_painter.isActive())
        m_painter.end();
}

bool PrinterSurface::Finish()
{
    if (!m_painter.isActive())
        return false;
    // end is called even after a failed page so the job is closed; the earlier failure still makes
    // the result false.
    const bool ended = m_painter.end();
    return ended && !m_failed;
}

double PrinterSurface::HorizontalResolution() const
{
    return m_printer.logicalDpiX();
}

double PrinterSurface::VerticalResolution() const
{
    return m_printer.logicalDpiY();
}

double PrinterSurface::PageWidth() const
{
    return m_printer.width();
}

double PrinterSurface::PageHeight() const
{
    return m_printer.height();
}

void PrinterSurface::SetTextFont(const QString& family)
{
    m_font.setFamily(family);
    ApplyFont();
}

void PrinterSurface::SetTextSize(int points)
{
    // A size of zero or below becomes 1 point.
    m_font.setPointSize(points > 0 ? points : 1);
    ApplyFont();
}

void PrinterSurface::SetBold(bool bold)
{
    m_font.setBold(bold);
    ApplyFont();
}

void PrinterSurface::ApplyFont()
{
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

// Rounded up to whole units, so lines never overlap: a spacing of 49.2 gives 50.
int PrinterSurface::TextHeight() const
{
    // Measured on the printer, whose resolution is far above the screen's.
    return int(std::ceil(QFontMetricsF(m_font, &m_printer).lineSpacing()));
}

double PrinterSurface::StringWidth(const QString& text) const
{
    return QFontMetricsF(m_font, &m_printer).horizontalAdvance(text);
}

void PrinterSurface::DrawString(const QString& text, int x, int y)
{
    if (m_painter.isActive())
        m_painter.drawText(QPointF(x, y), text);
}

void PrinterSurface::NextPage()
{
    if (!m_printer.newPage())
        m_failed = true;
}

void PrinterSurface::SetPenWidth(int width)
{
    // A width of zero or below becomes 1, the value DrawRect also uses.
    m_penWidth = width > 0 ? width : 1;
    if (m_painter.isActive())
        m_painter.setPen(QPen(Qt::black, m_penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

void PrinterSurface::DrawRect(int left, int top, int width, int height)
{
    if (!m_painter.isActive())
        return;
    // The pen runs inside the rectangle, as a one-unit outline does.
    const double half = m_penWidth / 2.0;
    // For pen width 3, left 10 and width 20, the path runs from 11.5 with width 17, so the stroke
    // covers 10 to 30.
    m_painter.drawRect(QRectF(left + half, top + half, width - m_penWidth, height - m_penWidth));
}

void PrinterSurface::DrawLine(int x1, int y1, int x2, int y2)
{
    if (m_painter.isActive())
        m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

}  // namespace output
