/*
 * Drives a Splitter placed in a platform::Window through mouse drags, direct split calls, cursor
 * choice and painting, then checks where the surrounding controls end up. Rig builds the usual
 * layout: a list, a 12-high splitter and a field. Its drag sends one press and one drag, so each
 * call is a fresh gesture. The split tests show that only controls in the same parent and inside
 * the splitter's span follow a horizontal split, and only when they are close enough.
 * paintSplitter paints onto a marker red, so any pixel still red was not drawn.
 */
#include "TestEnvironment.h"
#include "notewindow/frame/Splitter.h"
#include "platform/Window.h"

#include <QPainter>

namespace {

/// A bare window with a list above a splitter and a field below it, as in a
/// standard note window (300 high).
struct Rig {
    platform::Window window {platform::FrameKind::PlainBox};
    Splitter* splitter = new Splitter;
    platform::Placement* list = nullptr;
    platform::Placement* split = nullptr;
    platform::Placement* field = nullptr;
    platform::Placement* arrow = nullptr;

    // At the default 300, the field spans 187 to 287 because its height is height - 200. The arrow
    // is given split as its container, so it moves with the splitter.
    explicit Rig(int height = 300)
    {
        window.setBounds(0, 0, 250, height);
        list = &window.addControl("ToDoLB", new QWidget, 0, 0, 250, 175, {true, true, true, true});
        field =
            &window.addControl("NoteEF", new QWidget, 0, 187, 250, height - 200, {true, false, true, true});
        split = &window.addControl("Splitter1", splitter, 0, 175, 250, 12, {true, false, true, true});
        arrow = &window.addControl("IndentArrow", new QWidget, 225, 177, 10, 10, {false, false, true, true},
                                   split);
        // Minimum is the lowest Top the splitter may reach. Maximum is the gap kept between the
        // splitter's bottom and the window's bottom.
        splitter->Minimum = 100;
        splitter->Maximum = 85;
        splitter->InfluenceRange = 2;
        splitter->Draw_Dots = true;
    }

    // The splitter moves by toY - fromY, counted from where it stands when the press happens.
    void drag(int fromY, int toY)
    {
        QVERIFY(splitter->Event_MouseDown(5, fromY));
        splitter->Event_MouseDrag(5, toY);
    }
};

// Pre-fills with (200, 0, 0) so the grip tests can tell untouched pixels from painted ones.
QImage paintSplitter(Splitter& s, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    QPainter painter(&image);
    platform::Graphics g(painter, w, h);
    s.Event_Paint(g);
    return image;
}

}  // namespace

class TestSplitter : public QObject {
    Q_OBJECT
private slots:
    void dragMovesTheBoundary()
    {
        Rig rig;
        // The splitter moves from 175 to 195 and the list grows by 20. The field's top follows
        // while its bottom stays at 287, so its height drops from 100 to 80.
        rig.drag(3, 23);  // 20 down
        QCOMPARE(rig.split->Top(), 195);
        QCOMPARE(rig.list->Height(), 195);
        QCOMPARE(rig.field->Top(), 207);
        QCOMPARE(rig.field->Height(), 80);
        QCOMPARE(rig.field->Top() + rig.field->Height(), 287);  // bottom edge stays
        QCOMPARE(rig.arrow->Top(), 197);                        // travels with the splitter
        QCOMPARE(rig.arrow->Height(), 10);
    }

    void dragStopsAtTheBounds()
    {
        Rig rig;
        // A drag far up stops at Minimum, 100. A drag far down stops with the splitter's bottom at
        // 300 - 85 = 215, which puts its Top at 203.
        rig.drag(3, -500);
        QCOMPARE(rig.split->Top(), 100);
        QCOMPARE(rig.list->Height(), 100);
        Rig down;
        down.drag(3, 500);
        QCOMPARE(down.split->Top() + down.split->Height(), 300 - 85);
    }

    void bottomBoundWinsInALowWindow()
    {
        // At 180 high the two bounds clash. The bottom bound wins: the splitter's bottom sits at
        // 95 and its Top at 83, above Minimum.
        Rig rig(180);  // lower than 100 + 12 + 85
        rig.drag(3, 3);
        rig.drag(3, -40);
        QCOMPARE(rig.split->Top() + rig.split->Height(), 180 - 85);
        QVERIFY(rig.split->Top() < 100);
    }

    void noMovementChangesNothing()
    {
        Rig rig;
        // A press and drag at the same y leaves every placement as Rig built it.
        rig.drag(4, 4);
        QCOMPARE(rig.split->Top(), 175);
        QCOMPARE(rig.list->Height(), 175);
        QCOMPARE(rig.field->Top(), 187);
    }

    void influenceRangeAndSpan()
    {
        platform::Window window {platform::FrameKind::PlainBox};
        window.setBounds(0, 0, 250, 300);
        auto* s = new Splitter;
        s->InfluenceRange = 2;
        // With InfluenceRange 2, a split of 10 grows near to 83, since its bottom is 2 above the
        // splitter's top. It leaves far alone, 3 away. same starts at the splitter's top and grows
        // from 5 to 15 while its Top stays.
        platform::Placement& far =
            window.addControl("far", new QWidget, 0, 100, 250, 72, {});  // bottom 172: 3 away
        platform::Placement& near =
            window.addControl("near", new QWidget, 10, 100, 100, 73, {});  // bottom 173: 2 away
        platform::Placement& same = window.addControl("same", new QWidget, 0, 175, 50, 5, {});  // same Top
        // wide reaches one pixel past the splitter's 250-pixel span and inOther has another
        // parent, so neither moves with the split.
        platform::Placement& wide =
            window.addControl("wide", new QWidget, 0, 187, 251, 50, {});  // one pixel too wide
        platform::Placement& split = window.addControl("split", s, 0, 175, 250, 12, {});
        platform::Placement& other = window.addControl("other", new QWidget, 0, 0, 250, 300, {});
        platform::Placement& inOther = window.addControl("inOther", new QWidget, 0, 187, 250, 50, {}, &other);
        s->HorizontalSplit(10);
        QCOMPARE(far.Height(), 72);
        QCOMPARE(near.Height(), 83);
        QCOMPARE(same.Height(), 15);
        QCOMPARE(same.Top(), 175);
        QCOMPARE(wide.Top(), 187);
        QCOMPARE(inOther.Top(), 187);
        QCOMPARE(split.Top(), 185);
        // The splitter is wider than tall, so it is horizontal, and its Top becomes 175 + 10.
        QVERIFY(!s->IsVertical());
    }

    void verticalSplitReachesAnyDistance()
    {
        platform::Window window {platform::FrameKind::PlainBox};
        window.setBounds(0, 0, 400, 300);
        auto* s = new Splitter;
        // left's edge is 150 pixels from the splitter and right's is 92 away, yet both follow a
        // split of -20. left narrows to 30; right moves to 280 and widens to 120.
        platform::Placement& left = window.addControl("left", new QWidget, 0, 10, 50, 100, {});
        platform::Placement& right = window.addControl("right", new QWidget, 300, 10, 100, 100, {});
        platform::Placement& split = window.addControl("split", s, 200, 0, 8, 300, {});
        QVERIFY(s->IsVertical());
        s->VerticalSplit(-20);
        QCOMPARE(left.Width(), 30);
        QCOMPARE(right.Left(), 280);
        QCOMPARE(right.Width(), 120);
        QCOMPARE(split.Left(), 180);
    }

    void cursors()
    {
        platform::Window window {platform::FrameKind::PlainBox};
        window.setBounds(0, 0, 400, 300);
        auto* square = new Splitter;
        // A square splitter counts as horizontal. Opening the window fires the Open handler and
        // gives it the vertical-resize cursor, while the 8 by 100 one gets the horizontal-resize
        // cursor from PickCursor.
        window.addControl("sq", square, 0, 0, 20, 20, {});
        QVERIFY(!square->IsVertical());
        QStringList opened;
        square->Open = [&] { opened << "open"; };
        window.Open();
        QCOMPARE(square->cursor().shape(), Qt::SplitVCursor);  // horizontal splitter
        QCOMPARE(opened, QStringList {"open"});
        auto* tall = new Splitter;
        window.addControl("tall", tall, 0, 0, 8, 100, {});
        tall->PickCursor();
        QCOMPARE(tall->cursor().shape(), Qt::SplitHCursor);
    }

    void dotGripAtTheDefaultSize()
    {
        Rig rig;
        const QImage img = paintSplitter(*rig.splitter, 250, 12);
        const QColor dark = platform::DarkBevelColor();
        // Five dots 5 pixels apart are centred on 125, the middle of the 250-pixel width.
        for (int x : {115, 120, 125, 130, 135}) {
            QCOMPARE(img.pixel(x, 5), dark.rgb());                  // the dark 2x2 circle's corner
            QCOMPARE(img.pixelColor(x + 2, 6), QColor(Qt::white));  // the white 3x3 outline shows beside it
        }
        QCOMPARE(img.pixelColor(100, 6), QColor(200, 0, 0));  // nothing else drawn
    }

    void gripStyles()
    {
        Rig rig;
        rig.splitter->Draw_Dots = false;
        QImage none = paintSplitter(*rig.splitter, 250, 12);
        QCOMPARE(none.pixelColor(125, 6), QColor(200, 0, 0));

        // Points take precedence over 2_Lines. They are drawn in 0x333333 with white one pixel
        // down and right, and row 4, where a line would go, stays red.
        rig.splitter->Draw_Points = true;
        rig.splitter->Draw_2_Lines = true;  // only the first style counts
        QImage points = paintSplitter(*rig.splitter, 250, 12);
        QCOMPARE(points.pixelColor(125, 6), QColor(0x33, 0x33, 0x33));
        QCOMPARE(points.pixelColor(126, 7), QColor(Qt::white));
        QCOMPARE(points.pixelColor(133, 6), QColor(0x33, 0x33, 0x33));
        QCOMPARE(points.pixelColor(125, 4), QColor(200, 0, 0));  // no lines

        // With only 2_Lines, dark pixels appear at rows 4 and 8 with white between them at row 5.
        rig.splitter->Draw_Points = false;
        QImage lines = paintSplitter(*rig.splitter, 250, 12);
        QCOMPARE(lines.pixel(115, 4), platform::DarkBevelColor().rgb());
        QCOMPARE(lines.pixel(135, 8), platform::DarkBevelColor().rgb());
        QCOMPARE(lines.pixelColor(125, 5), QColor(Qt::white));

        // Disabled, the splitter paints no grip, so the line pixel at 115,4 stays red.
        rig.splitter->setEnabled(false);
        QImage disabled = paintSplitter(*rig.splitter, 250, 12);
        QCOMPARE(disabled.pixelColor(115, 4), QColor(200, 0, 0));
    }
};

QP_TEST_MAIN(TestSplitter)
#include "tst_splitter.moc"
