/*
 * Records the text that QPainter hands on for drawing, through a paint engine that draws nothing.
 * TextRecorder owns its Engine and returns it as its paint engine, and each drawTextItem call
 * appends one run of laid-out text. PaintedRowText has a row's delegate paint into a recorder of
 * the row's size and joins what was recorded.
 */
#include "TextRecorder.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTextItem>

#include <algorithm>

namespace qptest {

class TextRecorder::Engine : public QPaintEngine {
public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) { }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    // item.text() is the text after Qt laid it out, so a row that Qt elided shows its ellipsis
    // here.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

TextRecorder::TextRecorder(const QSize& size) : m_size(size), m_engine(new Engine) { }

TextRecorder::~TextRecorder()
{
    delete m_engine;
}

QStringList TextRecorder::texts() const
{
    return m_engine->texts;
}

QPaintEngine* TextRecorder::paintEngine() const
{
    return m_engine;
}

int TextRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    // Millimetres at 96 dpi, since 254/960 is 25.4/96: a width of 960 px gives 960*254/960 = 254
    // mm, with integer division rounding down.
    case PdmWidthMM: return m_size.width() * 254 / 960;
    case PdmHeightMM: return m_size.height() * 254 / 960;
    case PdmNumColors: return 0;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
    }
}

QString PaintedRowText(const QAbstractItemView& view, int row, int width)
{
    const QModelIndex index = view.model()->index(row, 0);
    // The height is at least 1 px, so a row whose size hint has no height still gets a device to
    // paint on.
    const int height = std::max(1, view.sizeHintForIndex(index).height());
    TextRecorder recorder(QSize(width, height));
    QPainter painter(&recorder);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = QRect(0, 0, width, height);
    view.itemDelegateForIndex(index)->paint(&painter, option, index);
    // Painting must end here, before the recorded text is read.
    painter.end();
    return recorder.allText();
}

}  // namespace qptest
