#pragma once
// Checks shared by the tests of the program's lists (notes, the completed-items
// drawer, Remove From Menu).

#include "platform/ListBox.h"
#include "platform/ListBoxView.h"

#include <QFontMetrics>
#include <QTest>

namespace qptest {

/// Gives the view a font of `points` and checks the list's rows: the height
/// of its layout (`layoutHeight`) in its own font of 10 points, and taller
/// with a larger font, so that a whole line shows. Its second row must stand
/// where the view shows it. Call QTest::currentTestFailed() after it.
inline void VerifyRowsFollowTheFont(platform::ListBoxView& view, platform::ListBox& list, int layoutHeight,
                                    int points)
{
    QCOMPARE(view.font().pointSize(), 10);
    QCOMPARE(list.RowHeight(), layoutHeight);
    QFont font = view.font();
    font.setPointSize(points);
    view.setFont(font);
    const QFontMetrics metrics(font);
    const int height = list.RowHeight();
    if (points <= 10)
        QCOMPARE(height, layoutHeight);
    else
        QVERIFY(height > layoutHeight);
    QVERIFY(height >= metrics.ascent() + metrics.descent());
    view.syncLayout();
    QCOMPARE(view.visualRect(view.model()->index(1, 0)).height(), height);
}

}  // namespace qptest
