#pragma once
// A paint device that draws nothing and keeps every text handed to it, as Qt
// hands it on after laying it out: what a widget or a delegate really asks Qt
// to draw, elided or not.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>
#include <QStringList>

class QAbstractItemView;

namespace qptest {

class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(const QSize& size);
    ~TextRecorder() override;

    /// The texts drawn so far, one entry for each run of text Qt drew.
    QStringList texts() const;
    /// Every text drawn so far, joined.
    QString allText() const { return texts().join(QString()); }

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize m_size;
    Engine* m_engine;
};

/// The text a view's delegate hands Qt to draw for one row, painted as
/// `width` pixels wide.
QString PaintedRowText(const QAbstractItemView& view, int row, int width);

}  // namespace qptest
