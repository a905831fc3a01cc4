/*
 * Draws its path with breaks allowed anywhere and, when that is too tall, swaps in the longest
 * tail that fits after an ellipsis. fits and paintEvent use the same text option, so what is
 * measured is what is drawn; the label's own text never changes.
 */
#include "settings/PathLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace settings {

namespace {

QTextOption wrapAnywhere()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

PathLabel::PathLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool PathLabel::fits(const QString& text) const
{
    QTextLayout layout(text, font());
    layout.setTextOption(wrapAnywhere());
    const QRect area = contentsRect();
    qreal height = 0;
    layout.beginLayout();
    // Each line gets the full contents width; the sum of their heights is compared with the
    // contents height.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        height += line.height();
    }
    layout.endLayout();
    return height <= area.height();
}

QString PathLabel::ShownText() const
{
    const QString whole = text();
    if (fits(whole))
        return whole;
    // The longest end of the path that fits after the ellipsis.
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0;
    qsizetype high = whole.size();
    // Binary search over the tail length: low is the longest length known to fit, or 0, and
    // rounding middle up makes every step shrink the range. When no tail fits, the result is the
    // ellipsis alone.
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(ellipsis + whole.right(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return ellipsis + whole.right(low);
}

bool PathLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Every tool-tip request shows the whole path.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void PathLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRectF(contentsRect()), ShownText(), wrapAnywhere());
}

}  // namespace settings
