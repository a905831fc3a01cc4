#include "TestEnvironment.h"
#include "TextRecorder.h"
#include "model/ColorListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/frame/LBContextualMenu.h"
#include "notewindow/frame/MetalQuillpadW.h"
#include "notewindow/frame/NormalQuillpadW.h"
#include "notewindow/frame/QuillpadW.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/Splitter.h"
#include "outline/DoubleClickLB.h"
#include "platform/Controls.h"
#include "platform/ListBoxView.h"
#include "platform/Mouse.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"

#include <QPainter>
#include <QScrollBar>

namespace {

QStringList g_events;

/// Editing handlers that record what reaches them.
class RecordingHandlers : public frame::NoteWindowHandlers {
public:
    bool takeWindowPress = false;
    void ToDoLB_Open(NoteWindowClass& w) override { g_events << "ToDoLB_Open " + w.WindowKind(); }
    void ToDoLB_Change(NoteWindowClass&) override { g_events << "ToDoLB_Change"; }
    bool ToDoLB_KeyDown(NoteWindowClass&, const QString& key) override
    {
        g_events << QStringLiteral("ToDoLB_KeyDown %1").arg(int(key.at(0).unicode()));
        return false;
    }
    void NoteEF_TextChange(NoteWindowClass&) override { g_events << "NoteEF_TextChange"; }
    bool IndentArrow_MouseDown(NoteWindowClass&, int x, int y) override
    {
        g_events << QStringLiteral("IndentArrow_MouseDown %1,%2").arg(x).arg(y);
        return true;
    }
    void IndentArrow_MouseUp(NoteWindowClass&, int x, int y) override
    {
        g_events << QStringLiteral("IndentArrow_MouseUp %1,%2").arg(x).arg(y);
    }
    void MainCM_Action(NoteWindowClass&, const QString& item) override
    {
        g_events << "MainCM_Action " + item;
    }
    bool Window_MouseDown(NoteWindowClass&, int x, int y) override
    {
        g_events << QStringLiteral("Window_MouseDown %1,%2%3")
                        .arg(x)
                        .arg(y)
                        .arg(platform::IsCMMClick() ? " cm" : "");
        return takeWindowPress;
    }
    void Window_Activate(NoteWindowClass&) override { g_events << "Window_Activate"; }
};

class FakeDrawer : public frame::CompletedItemsDrawer {
public:
    bool hasSelection = false;
    void ResizeMe() override { g_events << "drawer ResizeMe"; }
    void UpdateMyList() override { g_events << "drawer UpdateMyList"; }
    void ShowWithin(NoteWindowClass&, frame::DrawerEdge edge) override
    {
        g_events << (edge == frame::DrawerEdge::Left ? "drawer ShowWithin left" : "drawer ShowWithin right");
    }
    void Close() override { g_events << "drawer Close"; }
    int Width() const override { return 260; }
    bool ListHasSelection() const override { return hasSelection; }
    void HighlightSelectedNote(ToDoNodeClass*) override { g_events << "drawer HighlightSelectedNote"; }
    void FocusList() override { g_events << "drawer FocusList"; }
    void Refresh() override { }
};

class FakeServices : public frame::NoteWindowServices {
public:
    bool keepOpen = false;
    QColor editorRecolours;  // the editor gives "Orange" this colour
    bool CancelClose(NoteWindowClass&, bool quitting) override
    {
        g_events << QStringLiteral("CancelClose %1").arg(quitting);
        return keepOpen;
    }
    void Close(NoteWindowClass&) override { g_events << "Close"; }
    bool OpenDrawer(NoteWindowClass& owner) override
    {
        g_events << "OpenDrawer";
        owner.MyDrawer = std::make_shared<FakeDrawer>();
        return true;
    }
    void ShowCustomColors(QuillpadW&) override
    {
        g_events << "ShowCustomColors";
        if (editorRecolours.isValid())
            ColorModule::myColorList[1].TheColor = editorRecolours;
    }
};

const std::vector<ColorListClass> kColors {{QColor(90, 100, 110), "Slate"},
                                           {QColor(255, 170, 80), "Orange"},
                                           {QColor(255, 120, 120), "Red"},
                                           {QColor(1, 2, 3), "orange"}};

std::unique_ptr<NoteWindowClass> makeWindow(const QString& kind)
{
    if (kind == NoteWindowClass::ColorWindow)
        return std::make_unique<QuillpadW>();
    if (kind == NoteWindowClass::NormalWindow)
        return std::make_unique<NormalQuillpadW>();
    return std::make_unique<MetalQuillpadW>();
}

QRect rectOf(NoteWindowClass& w, const QString& name)
{
    platform::Placement& p = w.layoutOf(name);
    return {p.Left(), p.Top(), p.Width(), p.Height()};
}

QImage grabbed(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void pressWindow(platform::Window& w, int x, int y, bool contextual = false)
{
    platform::PressScope scope(contextual);
    w.Event_MouseDown(x, y);
}

}  // namespace

class TestNoteWindows : public QObject {
    Q_OBJECT
    std::shared_ptr<FakeServices> m_services;

private slots:
    void init()
    {
        g_events.clear();
        XMLPreferences::setStore(std::make_unique<XMLPreferences::Store>());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
        ColorModule::myColorList = kColors;
        m_services = std::make_shared<FakeServices>();
        frame::NoteWindowServices::setCurrent(m_services);
        NoteWindowClass::setHandlersFactory([] { return std::make_unique<RecordingHandlers>(); });
        platform::setScreens(std::make_unique<platform::FixedScreens>(
            QList<platform::FixedScreens::Screen> {{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)}}));
    }
    void cleanup()
    {
        NoteWindowClass::setHandlersFactory(nullptr);
        frame::NoteWindowServices::setCurrent(nullptr);
        platform::setScreens(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- classes, records and controls ----

    void layouts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        const QString c = NoteWindowClass::ColorWindow;
        QTest::newRow("colour list") << c << "ToDoLB" << QRect(0, 15, 250, 175);
        QTest::newRow("colour note") << c << "NoteEF" << QRect(0, 202, 250, 84);
        QTest::newRow("colour splitter") << c << "Splitter1" << QRect(0, 190, 250, 12);
        QTest::newRow("colour unindent") << c << "UnindentArrow" << QRect(205, 192, 10, 10);
        QTest::newRow("colour indent") << c << "IndentArrow" << QRect(220, 192, 10, 10);
        QTest::newRow("colour arrow") << c << "ColorPA" << QRect(4, 289, 10, 10);
        QTest::newRow("colour label") << c << "ColorLabelST" << QRect(15, 283, 200, 20);
        QTest::newRow("colour title") << c << "TitleST" << QRect(0, 0, 250, 15);
        for (const QString& k : {NoteWindowClass::NormalWindow, NoteWindowClass::MetalWindow}) {
            const QByteArray p = k.toLatin1();
            QTest::newRow(p + " list") << k << "ToDoLB" << QRect(0, 0, 250, 175);
            QTest::newRow(p + " note") << k << "NoteEF" << QRect(0, 187, 250, 100);
            QTest::newRow(p + " splitter") << k << "Splitter1" << QRect(0, 175, 250, 12);
            QTest::newRow(p + " unindent") << k << "UnindentArrow" << QRect(210, 177, 10, 10);
            QTest::newRow(p + " indent") << k << "IndentArrow" << QRect(225, 177, 10, 10);
        }
    }
    void layouts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        auto w = makeWindow(kind);
        QCOMPARE(rectOf(*w, name), rect);
        QCOMPARE(w->WindowKind(), kind);
        QCOMPARE(w->window().Width(), 250);
        QCOMPARE(w->window().Height(), 300);
        QCOMPARE(w->window().Title(), QStringLiteral("Untitled"));
        QCOMPARE(w->window().MinWidth(), 150);
        QCOMPARE(w->window().MinHeight(), 200);
    }

    void controlsAndOpening_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("colour") << NoteWindowClass::ColorWindow;
        QTest::newRow("standard") << NoteWindowClass::NormalWindow;
        QTest::newRow("metal") << NoteWindowClass::MetalWindow;
    }
    void controlsAndOpening()
    {
        QFETCH(QString, kind);
        auto w = makeWindow(kind);
        const bool colour = kind == NoteWindowClass::ColorWindow;
        QVERIFY(w->ToDoLB());
        QVERIFY(w->NoteEF());
        QVERIFY(w->MainCM());
        QCOMPARE(w->control("UnindentArrow")->parentWidget(), w->control("Splitter1"));
        QCOMPARE(w->UnindentArrow()->isEnabled(), colour);
        QCOMPARE(w->IndentArrow()->isEnabled(), colour);
        QCOMPARE(w->UnindentArrow()->Facing(), 1);
        QCOMPARE(w->IndentArrow()->Facing(), 0);
        QCOMPARE(w->controlObject("ColorMenuCM") != nullptr, colour);
        QCOMPARE(w->control("TitleST") != nullptr, colour);
        Splitter* s = w->Splitter1();
        QCOMPARE(s->Minimum, 100);
        QCOMPARE(s->Maximum, 85);
        QCOMPARE(s->InfluenceRange, 2);
        QVERIFY(s->Draw_Dots);
        QCOMPARE(s->focusPolicy(), Qt::NoFocus);
        QCOMPARE(g_events, QStringList {"ToDoLB_Open " + kind});
        QCOMPARE(w->ToDoLB()->DefaultRowHeight(), 20);
        QCOMPARE(w->ToDoLBView()->font().pointSize(), 10);
        QVERIFY(!w->window().windowFlags().testFlag(Qt::FramelessWindowHint) || colour);
        QCOMPARE(w->window().frameKind(),
                 colour                                     ? platform::FrameKind::PlainBox
                     : kind == NoteWindowClass::MetalWindow ? platform::FrameKind::Metal
                                                            : platform::FrameKind::Document);
        QVERIFY(!w->Modified());
        QVERIFY(!w->ThisList);
        QVERIFY(!w->CurrentNodePointer);
    }

    void newNotesOpenBesideEachOtherNotOnTop()
    {
        // Notes of any kind, each shown before the next is made.
        std::vector<std::unique_ptr<NoteWindowClass>> notes;
        const QStringList kinds {NoteWindowClass::ColorWindow, NoteWindowClass::NormalWindow,
                                 NoteWindowClass::MetalWindow};
        QList<QPoint> places;
        for (int i = 0; i < 3; ++i) {
            notes.push_back(makeWindow(kinds[i]));
            platform::Window& w = notes.back()->window();
            places << QPoint(w.Left(), w.Top());
            w.show();
        }
        QCOMPARE(places, (QList<QPoint> {{60, 60}, {80, 80}, {100, 100}}));

        // A place left free is taken again first.
        notes[0]->window().hide();
        auto again = makeWindow(NoteWindowClass::ColorWindow);
        QCOMPARE(QPoint(again->window().Left(), again->window().Top()), QPoint(60, 60));

        // Where the next step would leave the free area, the first place is used.
        platform::setScreens(std::make_unique<platform::FixedScreens>(
            QList<platform::FixedScreens::Screen> {{QRect(0, 0, 340, 400), QRect(0, 0, 340, 400)}}));
        notes[0]->window().show();
        auto crowded = makeWindow(NoteWindowClass::NormalWindow);
        QCOMPARE(QPoint(crowded->window().Left(), crowded->window().Top()), QPoint(60, 60));
    }

    // The list and the note field take "Default Font Size"; the list's rows
    // are 20 pixels high at the default size and grow with a larger one, so
    // that a whole line shows, descenders included.
    void defaultFontSize_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("points");
        for (const QString& kind :
             {NoteWindowClass::ColorWindow, NoteWindowClass::NormalWindow, NoteWindowClass::MetalWindow}) {
            for (const int points : {9, 10, 12, 14, 18, 24})
                QTest::addRow("%s, %d pt", qPrintable(kind), points) << kind << points;
        }
    }
    void defaultFontSize()
    {
        QFETCH(QString, kind);
        QFETCH(int, points);
        XMLPreferences::SetPrefInteger("DefaultFontSize", points);
        auto w = makeWindow(kind);
        QCOMPARE(w->ToDoLBView()->font().pointSize(), points);
        QCOMPARE(w->NoteEF()->font().pointSize(), points);

        const QFontMetrics metrics(w->ToDoLBView()->font());
        const int height = w->ToDoLB()->RowHeight();
        if (points <= 10)
            QCOMPARE(height, 20);
        else
            QVERIFY(height > 20);
        QVERIFY(height >= metrics.ascent() + metrics.descent());
        w->ToDoLB()->AddRow("gjpqy");
        w->ToDoLB()->AddRow("Qgy");
        w->ToDoLBView()->syncLayout();
        QCOMPARE(w->ToDoLBView()->visualRect(w->ToDoLBView()->model()->index(1, 0)).height(), height);
    }

    void colourFromTheLastColourSelected()
    {
        QuillpadW fresh;
        QCOMPARE(fresh.MyColor, QColor(90, 100, 110));
        QCOMPARE(fresh.MyColorName, QStringLiteral("Slate"));
        QCOMPARE(fresh.ColorLabelST()->Text(), QStringLiteral("Slate"));
        QVERIFY(fresh.HasBackColor());
        QCOMPARE(fresh.BackColor(), QColor(130, 140, 150));
        // A new note has no current item, so its note field starts disabled;
        // the tint is that of the field editing an item's note.
        QVERIFY(!fresh.NoteEF()->isEnabled());
        fresh.NoteEF()->setEnabled(true);
        QCOMPARE(fresh.NoteEF()->palette().color(QPalette::Base), QColor(240, 250, 255));
        QCOMPARE(fresh.ColorLabelST()->TextColor(), QColor(0, 0, 0));
        XMLPreferences::SetPrefInteger("LastColorSelected", 2);
        QCOMPARE(QuillpadW().MyColorName, QStringLiteral("Red"));
        XMLPreferences::SetPrefInteger("LastColorSelected", 9);  // past the end
        QCOMPARE(QuillpadW().MyColorName, QStringLiteral("Slate"));
        XMLPreferences::SetPrefInteger("LastColorSelected", -1);
        QCOMPARE(QuillpadW().MyColorName, QStringLiteral("Slate"));
    }

    void seamRaisesControlEvents()
    {
        QuillpadW w;
        g_events.clear();
        w.ToDoLB()->AddRow("one");
        w.ToDoLB()->ListIndex(0);
        QCOMPARE(g_events, QStringList {"ToDoLB_Change"});
        g_events.clear();
        w.NoteEF()->SetText("hello");
        QCOMPARE(g_events, QStringList {"NoteEF_TextChange"});
        g_events.clear();
        w.show();
        QTest::mouseClick(w.IndentArrow(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
        QCOMPARE(g_events, (QStringList {"IndentArrow_MouseDown 3,4", "IndentArrow_MouseUp 3,4"}));
        g_events.clear();
        w.MainCM()->Action("Delete");
        QCOMPARE(g_events, QStringList {"MainCM_Action Delete"});
        g_events.clear();
        w.ToDoLB()->Event_KeyDown(platform::keyOf(platform::KeyCode::Up));
        QCOMPARE(g_events, QStringList {"ToDoLB_KeyDown 30"});
    }

    void setHandlersReplacesThem()
    {
        NormalQuillpadW w;
        w.setHandlers(nullptr);  // the do-nothing set
        g_events.clear();
        w.ToDoLB()->AddRow("one");
        w.ToDoLB()->ListIndex(0);
        QVERIFY(g_events.isEmpty());
        w.setHandlers(std::make_unique<RecordingHandlers>());
        w.ToDoLB()->ListIndex(-1);
        QCOMPARE(g_events, QStringList {"ToDoLB_Change"});
    }

    // ---- resizing and rows ----

    void resizeHoldsTheSplitter_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("colour") << NoteWindowClass::ColorWindow;
        QTest::newRow("standard") << NoteWindowClass::NormalWindow;
        QTest::newRow("metal") << NoteWindowClass::MetalWindow;
    }
    void resizeHoldsTheSplitter()
    {
        QFETCH(QString, kind);
        auto w = makeWindow(kind);
        platform::Window& win = w->window();
        const bool colour = kind == NoteWindowClass::ColorWindow;
        auto resize = [&](int height) {
            win.setHeight(height);
            if (colour)
                static_cast<QuillpadW&>(*w).Event_ResizingCustom();
            else
                static_cast<frame::FramedNoteWindow&>(*w).Event_Resizing();
        };
        const int listTop = colour ? 15 : 0;
        const int splitTop = colour ? 190 : 175;
        // Exactly at the bound: the locks placed everything.
        resize(300 - (splitTop - 100));
        QCOMPARE(w->layoutOf("Splitter1").Top(), 100);
        const QRect noteAtBound = rectOf(*w, "NoteEF");
        // One pixel more and the splitter would be at 99: it is held at 100.
        resize(win.Height() - 1);
        QCOMPARE(w->layoutOf("Splitter1").Top(), 100);
        QCOMPARE(w->layoutOf("ToDoLB").Height(), 100 - listTop);
        QCOMPARE(w->layoutOf("NoteEF").Top(), 112);
        QCOMPARE(w->layoutOf("NoteEF").Top() + w->layoutOf("NoteEF").Height(), win.Height() - 14);
        QCOMPARE(w->layoutOf("IndentArrow").Top(), 102);
        QVERIFY(noteAtBound.height() != w->layoutOf("NoteEF").Height() || colour);
        // At the least height the note field is 74 high.
        resize(200);
        QCOMPARE(w->layoutOf("NoteEF").Height(), 74);
        // Growing moves the splitter down and keeps the note field's height.
        resize(260);
        QCOMPARE(w->layoutOf("NoteEF").Height(), 74);
        QCOMPARE(w->layoutOf("Splitter1").Top(), 160);
        QCOMPARE(w->layoutOf("ToDoLB").Height(), 160 - listTop);
    }

    void rowStripes()
    {
        QuillpadW colour;
        QCOMPARE(colour.RowStripeColor(0), QColor(190, 200, 210));
        QCOMPARE(colour.RowStripeColor(1), QColor(240, 250, 255));
        QCOMPARE(colour.RowStripeColor(4), QColor(190, 200, 210));
        NormalQuillpadW normal;
        QCOMPARE(normal.RowStripeColor(0), QColor(235, 235, 235));
        QCOMPARE(normal.RowStripeColor(1), QColor(255, 255, 255));

        normal.ToDoLB()->AddRow("a");
        normal.ToDoLB()->AddRow("b");
        normal.ToDoLB()->ListIndex(1);
        QImage cell(30, 20, QImage::Format_RGB32);
        QPainter painter(&cell);
        platform::Graphics g(painter, 30, 20);
        QVERIFY(!normal.ToDoLB_CellBackgroundPaint(g, 1, 0));
        QCOMPARE(cell.pixel(29, 19), platform::HighlightColor().rgb());
        QVERIFY(!normal.ToDoLB_CellBackgroundPaint(g, 0, 2));
        QCOMPARE(cell.pixelColor(0, 0), QColor(235, 235, 235));
    }

    // ---- painting of the colour window ----

    void colourWindowPixels()
    {
        QuillpadW w;
        w.ToDoLB()->AddRow("first");
        w.ToDoLB()->AddRow("second");
        w.NoteEF()->setEnabled(true);  // editing an item's note
        const QImage img = grabbed(w);
        QCOMPARE(img.pixelColor(30, 7), QColor(90, 100, 110));   // header fill
        QCOMPARE(img.pixelColor(30, 14), QColor(0, 0, 10));      // header bottom line
        QCOMPARE(img.pixelColor(30, 0), QColor(190, 200, 210));  // header top line
        QCOMPARE(img.pixelColor(3, 3), QColor(0, 0, 10));        // close box outline
        QCOMPARE(img.pixelColor(11, 11), QColor(0, 0, 10));
        QCOMPARE(img.pixelColor(7, 7), QColor(190, 200, 210));      // close box face
        QCOMPARE(img.pixelColor(12, 7), QColor(90, 100, 110));      // outside the box
        QCOMPARE(img.pixelColor(240, 290), QColor(130, 140, 150));  // window background
        QCOMPARE(img.pixelColor(247, 295), QColor(90, 100, 110));   // grip, upright bar
        QCOMPARE(img.pixelColor(243, 297), QColor(90, 100, 110));   // grip, lying bar
        QCOMPARE(img.pixelColor(248, 298), QColor(90, 100, 110));   // its corner
        QCOMPARE(img.pixelColor(249, 299), QColor(130, 140, 150));  // last column and row stay background
        QCOMPARE(img.pixelColor(245, 295), QColor(130, 140, 150));
        // Row stripes under the header: row 0 at +100, row 1 at +150.
        QCOMPARE(img.pixelColor(200, 15 + 10), QColor(190, 200, 210));
        QCOMPARE(img.pixelColor(200, 15 + 30), QColor(240, 250, 255));
        // The note field takes +150.
        QCOMPARE(img.pixelColor(100, 240), QColor(240, 250, 255));
    }

    // A title too long for the header is cut short between the close box and
    // the menu glyph: neither end of the header shows any of its text, the
    // middle does, and the title itself stays whole.
    void longTitleLeavesTheCloseBoxAndTheGlyphClear()
    {
        QuillpadW w;
        w.setMenuGlyph([] {});
        const QString title = QStringLiteral("A title far too long to fit into the header of a small note");
        w.TitleST()->setText(title);
        const QImage img = grabbed(w);
        const QList<QColor> header {QColor(90, 100, 110), QColor(0, 0, 10), QColor(190, 200, 210)};
        int foreign = 0;
        for (int y = 1; y < 14; ++y) {
            for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
                for (int at : {x, w.Width() - 1 - x}) {
                    if (!header.contains(img.pixelColor(at, y)))
                        ++foreign;
                }
            }
        }
        QCOMPARE(foreign, 0);
        QSet<QRgb> middle;
        for (int x = 16; x < w.Width() - 16; ++x)
            middle.insert(img.pixel(x, 7));
        QVERIFY(middle.size() > 4);  // text shows there
        QCOMPARE(w.TitleST()->Text(), title);
    }

    // The header lays out and elides only the start of a very long title,
    // marked as cut short, however wide the header: it costs the same to
    // paint as a short title. The title itself stays whole.
    void veryLongTitleIsPaintedFromItsStart()
    {
        QuillpadW w;
        const QString title = QStringLiteral("Long ") + QString(50'000, QLatin1Char('x'));
        w.TitleST()->setText(title);
        // A header far wider than the whole title would need.
        w.TitleST()->resize(1'000'000, 15);
        qptest::TextRecorder recorder(w.TitleST()->size());
        w.TitleST()->render(&recorder);
        const QString shown = recorder.allText();
        QVERIFY2(shown.size() <= platform::kLongestShownLine, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.startsWith(QStringLiteral("Long xxx")));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QCOMPARE(w.TitleST()->Text(), title);
    }

    // A disabled note field looks disabled in every kind, so that the user
    // sees why typing does nothing; enabled it shows as before.
    void disabledNoteFieldLooksDisabled_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString& kind :
             {NoteWindowClass::ColorWindow, NoteWindowClass::NormalWindow, NoteWindowClass::MetalWindow})
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void disabledNoteFieldLooksDisabled()
    {
        QFETCH(QString, kind);
        auto w = makeWindow(kind);
        SelectAllEditField* field = w->NoteEF();
        field->SetText(QStringLiteral("Some note text"));
        field->setEnabled(true);
        const QImage enabled = grabbed(*field);
        field->setEnabled(false);
        const QImage disabled = grabbed(*field);
        const QPalette& pal = field->palette();
        QVERIFY(pal.color(QPalette::Disabled, QPalette::Text) != pal.color(QPalette::Active, QPalette::Text));
        QVERIFY(enabled != disabled);
        // The text itself is drawn in the disabled colour.
        const QColor disabledText = pal.color(QPalette::Disabled, QPalette::Text);
        bool found = false;
        for (int y = 0; y < disabled.height() && !found; ++y) {
            for (int x = 0; x < disabled.width() && !found; ++x)
                found = disabled.pixelColor(x, y) == disabledText;
        }
        QVERIFY(found);
    }

    void shadedWindowShowsOnlyItsHeader()
    {
        QuillpadW w;
        w.NoteEF()->setEnabled(true);  // editing an item's note
        w.ToggleShade();
        QCOMPARE(w.Height(), 15);
        const QImage img = grabbed(w);
        QCOMPARE(img.height(), 15);
        QCOMPARE(img.pixelColor(247, 9), QColor(90, 100, 110));  // the grip lies in the header, unseen
        QCOMPARE(img.pixelColor(120, 7).rgb() != QColor(130, 140, 150).rgb(), true);
        // The controls pushed up over the header by their locks do not show
        // there: the note field's bottom edge would otherwise cover the top line.
        for (int x : {30, 120, 240})
            QCOMPARE(img.pixelColor(x, 0), QColor(190, 200, 210));
        QCOMPARE(img.pixelColor(30, 1), QColor(90, 100, 110));
        // Restored, every control shows again where it was.
        w.ToggleShade();
        const QImage back = grabbed(w);
        QCOMPARE(back.pixelColor(30, 0), QColor(190, 200, 210));
        QCOMPARE(back.pixelColor(100, 240), QColor(240, 250, 255));  // the note field
        QCOMPARE(back.pixelColor(200, 25),
                 w.ToDoLBView()->palette().color(QPalette::Base));  // the empty list
    }

    // ---- the close box and where presses go ----

    void closeBoxPressAndRelease()
    {
        QPointer<QuillpadW> w = new QuillpadW;
        pressWindow(*w, 5, 5);
        QVERIFY(w->AttemptingClose);
        QCOMPARE(grabbed(*w).pixelColor(7, 7), QColor(140, 150, 160));  // pressed face, drawn at once
        QCOMPARE(grabbed(*w).pixelColor(7, 7), QColor(190, 200, 210));  // a repaint shows it unpressed
        QVERIFY(g_events.filter("Window_MouseDown").isEmpty());
        w->Event_MouseUp(6, 6);
        QVERIFY(!w->AttemptingClose);
        QCOMPARE(g_events.mid(g_events.size() - 2), (QStringList {"CancelClose 0", "Close"}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }

    void closeBoxReleaseOutsideKeepsTheWindow()
    {
        QuillpadW w;
        pressWindow(w, 12, 12);  // the square reaches one pixel past the outline
        QVERIFY(w.AttemptingClose);
        w.Event_MouseUp(30, 30);
        QVERIFY(!w.AttemptingClose);
        QVERIFY(g_events.filter("CancelClose").isEmpty());
        w.Event_MouseUp(5, 5);  // a later release does nothing
        QVERIFY(g_events.filter("CancelClose").isEmpty());
    }

    void closeCancelledKeepsTheWindowOpen()
    {
        m_services->keepOpen = true;
        QPointer<QuillpadW> w = new QuillpadW;
        w->setModified(true);
        pressWindow(*w, 5, 5);
        w->Event_MouseUp(5, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w);
        QVERIFY(!w->AttemptingClose);
        // The face outside the modified dot in the middle of the box.
        QCOMPARE(grabbed(*w).pixelColor(5, 5), QColor(190, 200, 210));
        QVERIFY(g_events.contains("CancelClose 0"));
        QVERIFY(!g_events.contains("Close"));
        delete w;
    }

    void modifiedMarkShowsAsADotInTheCloseBox()
    {
        QuillpadW w;
        QCOMPARE(grabbed(w).pixelColor(7, 7), QColor(190, 200, 210));  // the plain face
        w.setModified(true);
        QCOMPARE(grabbed(w).pixelColor(7, 7), QColor(0, 0, 10));  // the dot, in the outline's colour
        QCOMPARE(grabbed(w).pixelColor(5, 5), QColor(190, 200, 210));
        w.setModified(false);
        QCOMPARE(grabbed(w).pixelColor(7, 7), QColor(190, 200, 210));
    }

    void pressRouting_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("contextual");
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("toHandlers");
        QTest::newRow("contextual in the close box") << QPoint(4, 4) << true << true << false;
        QTest::newRow("contextual on the header") << QPoint(100, 5) << true << false << true;
        QTest::newRow("contextual in the corner") << QPoint(245, 295) << true << false << true;
        QTest::newRow("plain left of the header outside the box") << QPoint(13, 13) << false << false << true;
        QTest::newRow("plain on the header drags") << QPoint(100, 5) << false << false << false;
        QTest::newRow("plain in the corner resizes") << QPoint(245, 295) << false << false << false;
        QTest::newRow("plain on the background") << QPoint(230, 292) << false << false << true;
    }
    void pressRouting()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, contextual);
        QFETCH(bool, closeBox);
        QFETCH(bool, toHandlers);
        QuillpadW w;
        g_events.clear();
        pressWindow(w, point.x(), point.y(), contextual);
        QCOMPARE(w.AttemptingClose, closeBox);
        QCOMPARE(g_events.filter("Window_MouseDown").size(), toHandlers ? 1 : 0);
        if (toHandlers && contextual)
            QVERIFY(g_events.last().endsWith(" cm"));
    }

    void menuGlyphTakesTheRightEndOfTheHeader()
    {
        QuillpadW w;
        int opened = 0;
        pressWindow(w, 240, 5);
        QVERIFY(w.MouseInTopHeader);  // no glyph: the header drags there
        w.setMenuGlyph([&] { ++opened; });
        w.MouseInTopHeader = false;
        pressWindow(w, 240, 5);
        QCOMPARE(opened, 1);
        QVERIFY(!w.MouseInTopHeader);
        QCOMPARE(w.Height(), 300);
        w.DoubleClickTime = 0;
        pressWindow(w, 234, 5);  // left of the glyph: the header again
        QVERIFY(w.MouseInTopHeader);
        QCOMPARE(w.Height(), 300);
        QCOMPARE(grabbed(w).pixelColor(242, 7), QColor(0, 0, 10));
        g_events.clear();
        pressWindow(w, 240, 5, true);  // a contextual click goes its usual way
        QCOMPARE(opened, 1);
        QCOMPARE(g_events.filter("Window_MouseDown").size(), 1);
    }

    void aShadedNoteOpensItsMenuFromTheGlyphAndIsNotResized()
    {
        QuillpadW w;
        int opened = 0;
        w.setMenuGlyph([&] { ++opened; });
        w.ToggleShade();
        QVERIFY(w.IsShaded());
        pressWindow(w, 242, 7);  // the glyph, inside what was the resize corner's reach
        QCOMPARE(opened, 1);
        QVERIFY(!w.ResizeDrag);
        QVERIFY(w.IsShaded());
        w.DoubleClickTime = 0;
        pressWindow(w, 200, 7);  // the rest of the header still drags
        QVERIFY(w.MouseInTopHeader);
        QVERIFY(!w.ResizeDrag);
    }

    void framedWindowsPassBackgroundPresses()
    {
        MetalQuillpadW w;
        g_events.clear();
        pressWindow(w, 100, 292, true);
        QCOMPARE(g_events, QStringList {"Window_MouseDown 100,292 cm"});
    }

    // ---- colour menu and label ----

    void colourMenuRows()
    {
        QuillpadW w;
        QStringList rows;
        auto old = platform::ContextualMenu::setPopupHook([&](const platform::ContextualMenu& m) {
            rows = m.Rows();
            return QString();
        });
        QVERIFY(w.ColorPA_MouseDown(1, 1));
        QCOMPARE(rows, (QStringList {"Slate", "Orange", "Red", "orange", "-", "Customize Colors"}));
        rows.clear();
        {
            platform::PressScope contextual(true);
            QVERIFY(w.ColorPA_MouseDown(1, 1));  // the arrow opens it on a contextual click too
            QVERIFY(!rows.isEmpty());
            rows.clear();
            QVERIFY(!w.ColorLabelST_MouseDown(1, 1));  // the label does not
            QVERIFY(rows.isEmpty());
        }
        QVERIFY(w.ColorLabelST_MouseDown(1, 1));
        QVERIFY(!rows.isEmpty());
        platform::ContextualMenu::setPopupHook(std::move(old));
    }

    void choosingAColour()
    {
        QuillpadW w;
        w.ColorMenuCM_Action("ORANGE");  // case is ignored; the first match wins
        QCOMPARE(w.MyColor, QColor(255, 170, 80));
        QCOMPARE(w.MyColorName, QStringLiteral("Orange"));
        QCOMPARE(XMLPreferences::GetPrefInteger("LastColorSelected", 0), 1);
        QVERIFY(w.Modified());
        QCOMPARE(w.ColorLabelST()->Text(), QStringLiteral("Orange"));
        QCOMPARE(w.BackColor(), QColor(255, 210, 120));
        QCOMPARE(QuillpadW().MyColorName, QStringLiteral("Orange"));  // the next note opens in it
        w.setModified(false);
        w.ColorMenuCM_Action("Plaid");
        QCOMPARE(w.MyColorName, QStringLiteral("Orange"));
        QVERIFY(!w.Modified());
    }

    void customizeColors()
    {
        QuillpadW w;
        w.ColorMenuCM_Action("Orange");
        w.setModified(false);
        m_services->editorRecolours = QColor(200, 100, 50);
        w.ColorMenuCM_Action("customize colors");
        QVERIFY(g_events.contains("ShowCustomColors"));
        QCOMPARE(w.MyColor, QColor(200, 100, 50));
        QCOMPARE(w.MyColorName, QStringLiteral("Orange"));
        QVERIFY(!w.Modified());
        QCOMPARE(w.BackColor(), QColor(240, 140, 90));
    }

    void hoverText()
    {
        QuillpadW w;
        w.ColorPA_MouseEnter();
        QCOMPARE(w.ColorLabelST()->Text(), QStringLiteral("Slate (Change Color)"));
        w.ColorPA_MouseEnter();
        QCOMPARE(w.ColorLabelST()->Text(), QStringLiteral("Slate (Change Color) (Change Color)"));
        w.ColorPA_MouseExit();
        QCOMPARE(w.ColorLabelST()->Text(), QStringLiteral("Slate"));
        w.ColorPA_MouseEnter();
        w.ColorMenuCM_Action("Red");  // the new name replaces the hover text
        QCOMPARE(w.ColorLabelST()->Text(), QStringLiteral("Red"));
        w.ColorPA_MouseExit();
        QCOMPARE(w.ColorLabelST()->Text(), QStringLiteral("Red"));
    }

    void commandSpaceFromTheFocusedControlsShades()
    {
        QuillpadW w;
        w.show();
        QApplication::setActiveWindow(&w);
        w.NoteEF()->setFocus();
        QTest::keyClick(w.NoteEF(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(w.Height(), 15);
        QVERIFY(!w.NoteEF()->Text().contains(' '));
        w.ToDoLBView()->setFocus();
        QTest::keyClick(w.ToDoLBView(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(w.Height(), 300);
    }

    // Keys typed on a shaded note reach none of its hidden controls: the
    // note field's text stays as it was, and no control can take the focus
    // until the note opens again, when the control that had it gets it back.
    void keysOnAShadedNoteChangeNothingUnseen()
    {
        QuillpadW w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.NoteEF()->setEnabled(true);  // editing an item's note
        w.NoteEF()->SetText(QStringLiteral("keep"));
        w.NoteEF()->setFocus();
        QCOMPARE(QApplication::focusWidget(), w.NoteEF());

        QTest::keyClick(w.NoteEF(), Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(w.IsShaded());
        QVERIFY(!w.NoteEF()->isVisible());
        QVERIFY(!w.ToDoLBView()->isVisible());
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(&w, QStringLiteral("xyz"));
        QTest::keyClick(&w, Qt::Key_Tab);
        QTest::keyClick(&w, Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), nullptr);
        w.ToDoLBView()->setFocus();  // as a note read from its file does
        QVERIFY(!w.ToDoLBView()->hasFocus());
        QCOMPARE(w.NoteEF()->Text(), QStringLiteral("keep"));

        QTest::keyClick(&w, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(!w.IsShaded());
        QVERIFY(w.NoteEF()->isVisible());
        QVERIFY(w.ToDoLBView()->isVisible());
        QCOMPARE(QApplication::focusWidget(), w.NoteEF());
        QCOMPARE(w.NoteEF()->Text(), QStringLiteral("keep"));
    }

    // ---- shading with the drawer ----

    void shadingRoundTripWithoutADrawer()
    {
        QuillpadW w;
        w.ToggleShade();
        QVERIFY(w.ColorLabelST()->isHidden());
        QVERIFY(w.ColorPA()->isHidden());
        QVERIFY(w.Modified());
        QCOMPARE(w.OldHeight, 300);
        QCOMPARE(w.layoutOf("ToDoLB").Height(), -110);
        w.setModified(false);
        w.ToggleShade();
        QCOMPARE(w.Height(), 300);
        QVERIFY(!w.ColorLabelST()->isHidden());
        QVERIFY(!w.ColorPA()->isHidden());
        QVERIFY(w.Modified());
        QCOMPARE(rectOf(w, "ToDoLB"), QRect(0, 15, 250, 175));
        QCOMPARE(rectOf(w, "NoteEF"), QRect(0, 202, 250, 84));
        QCOMPARE(rectOf(w, "Splitter1"), QRect(0, 190, 250, 12));
        QVERIFY(g_events.filter("drawer").isEmpty());
        QVERIFY(!g_events.contains("OpenDrawer"));
    }

    // A long list scrolled down and a long note text scrolled down are where
    // they were after the note has been shaded and opened again.
    void shadingKeepsTheScrollPositions()
    {
        QuillpadW w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DoubleClickLB* list = w.ToDoLB();
        for (int i = 0; i < 60; ++i)
            list->AddRow(QStringLiteral("Item %1").arg(i));
        QString text;
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("Line %1\n").arg(i);
        w.NoteEF()->SetText(text);
        QCoreApplication::processEvents();
        list->ScrollPosition(25);
        w.NoteEF()->ScrollPosition(30);
        QCoreApplication::processEvents();
        QCOMPARE(list->ScrollPosition(), 25);
        QCOMPARE(w.NoteEF()->ScrollPosition(), 30);

        w.ToggleShade();
        QCoreApplication::processEvents();
        QCOMPARE(w.ListScrollPosition(), 25);  // what a save of the shaded note writes
        QCOMPARE(w.NoteScrollPosition(), 30);
        w.ToggleShade();
        QCoreApplication::processEvents();
        QCOMPARE(w.ListScrollPosition(), 25);
        QCOMPARE(w.NoteScrollPosition(), 30);
        QCOMPARE(list->ScrollPosition(), 25);
        QCOMPARE(w.ToDoLBView()->verticalScrollBar()->value(), 25);
        QCOMPARE(w.NoteEF()->ScrollPosition(), 30);
    }

    void shadingClosesAndReopensTheDrawer()
    {
        QuillpadW w;
        w.setBounds(100, 100, 250, 300);
        auto drawer = std::make_shared<FakeDrawer>();
        drawer->hasSelection = true;
        w.MyDrawer = drawer;
        g_events.clear();
        w.ToggleShade();
        QVERIFY(!w.MyDrawer);
        QVERIFY(w.DrawerOpen);
        QVERIFY(w.DrawerListHighlighted);
        QCOMPARE(g_events, QStringList {"drawer Close"});
        g_events.clear();
        w.ToggleShade();
        QCOMPARE(g_events, (QStringList {"OpenDrawer", "drawer HighlightSelectedNote", "drawer FocusList"}));
        QVERIFY(w.MyDrawer);
        QVERIFY(!w.DrawerOpen);
        QVERIFY(!w.DrawerListHighlighted);
    }

    void drawerSide_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("494 fits on the right") << 494 << true;
        QTest::newRow("495 goes left") << 495 << false;
    }
    void drawerSide()
    {
        QFETCH(int, left);
        QFETCH(bool, right);
        QuillpadW w;
        w.setBounds(left, 100, 250, 300);
        QCOMPARE(frame::DrawerEdgeFor(w, 260) == frame::DrawerEdge::Right, right);
        // Unshading opens the drawer again, with no selection to restore.
        w.MyDrawer = std::make_shared<FakeDrawer>();
        w.ToggleShade();
        g_events.clear();
        w.ToggleShade();
        QCOMPARE(g_events, QStringList {"OpenDrawer"});
    }

    void drawerOpenedWhileShadedStays()
    {
        QuillpadW w;
        w.MyDrawer = std::make_shared<FakeDrawer>();
        w.ToggleShade();
        auto opened = std::make_shared<FakeDrawer>();
        w.MyDrawer = opened;
        g_events.clear();
        w.ToggleShade();
        QCOMPARE(w.MyDrawer, std::shared_ptr<frame::CompletedItemsDrawer>(opened));
        QVERIFY(!g_events.contains("OpenDrawer"));
        QVERIFY(!w.DrawerOpen);
    }
};

QP_TEST_MAIN(TestNoteWindows)
#include "tst_notewindows.moc"
