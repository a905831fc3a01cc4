/*
 * Turns a printer's page set-up into the key=value text kept in the preference, and back.
 * SetupString always writes the same three lines. ApplySetupString reads any lines in any order,
 * passes over lines without '=' and unknown keys, and changes only what a value names and the
 * printer can take. PageSizeOfKey turns a stored page-size key back into a size.
 */
#include "output/PrinterSetupText.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace output {

namespace {

const QString kPrinter = QStringLiteral("printer");
const QString kPageSize = QStringLiteral("pagesize");
const QString kOrientation = QStringLiteral("orientation");

std::optional<QPageSize> PageSizeOfKey(const QString& key)
{
    // Every page-size id up to LastPageSize is tried except Custom, whose key names no fixed size.
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto sizeId = QPageSize::PageSizeId(id);
        if (sizeId != QPageSize::Custom && QPageSize::key(sizeId) == key)
            return QPageSize(sizeId);
    }
    // A custom size's key carries its size in points: "Custom.595x842".
    static const QRegularExpression custom(QStringLiteral("^Custom\\.(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = custom.match(key);
    if (match.hasMatch()) {
        const QSize points(match.captured(1).toInt(), match.captured(2).toInt());
        // Each side must be 1 to 100000 points: "Custom.0x842" is refused, as is a number too
        // large for toInt, which then gives 0.
        if (points.width() > 0 && points.height() > 0 && points.width() <= 100000 &&
            points.height() <= 100000)
            return QPageSize(points, QString(), QPageSize::ExactMatch);
    }
    return std::nullopt;
}

}  // namespace

QString SetupString(const QPrinter& printer)
{
    const QPageLayout layout = printer.pageLayout();
    QStringList lines;
    lines << kPrinter + u'=' + printer.printerName();
    lines << kPageSize + u'=' + layout.pageSize().key();
    lines << kOrientation + u'=' +
            (layout.orientation() == QPageLayout::Landscape ? QStringLiteral("landscape")
                                                            : QStringLiteral("portrait"));
    // Lines are joined by LF alone, matching the split in ApplySetupString.
    return lines.join(u'\n');
}

void ApplySetupString(QPrinter& printer, const QString& setup)
{
    for (const QString& line : setup.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Only the key is trimmed here. The printer name is compared untrimmed, while the page
        // size and orientation values are trimmed where they are read.
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if (key == kPrinter) {
            // Only a printer that is there now; otherwise the default stays.
            if (!value.isEmpty() && QPrinterInfo::availablePrinterNames().contains(value))
                printer.setPrinterName(value);
        } else if (key == kPageSize) {
            if (const std::optional<QPageSize> size = PageSizeOfKey(value.trimmed()))
                printer.setPageSize(*size);
        } else if (key == kOrientation) {
            const QString word = value.trimmed();
            // Any other word leaves the printer's orientation as it is.
            if (word == QLatin1String("landscape"))
                printer.setPageOrientation(QPageLayout::Landscape);
            else if (word == QLatin1String("portrait"))
                printer.setPageOrientation(QPageLayout::Portrait);
        }
    }
}

}  // namespace output
