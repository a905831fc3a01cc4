/*
 * Builds and runs the single hot-key list window. HotKeyRows holds the fixed rows; the constructor
 * loads them into a three-column table whose hidden first column keeps each row's marker, widens
 * the design by a factor computed from the widest keys and action text, fixes the width, centres
 * the window and shows it. HotKeyDelegate paints each cell by calling the window's background and
 * text paint handlers, which read the marker back from column 0 to choose colours and fonts. The
 * window lives in a guarded pointer, and both "Close Window" and Escape close it.
 */
#include "settings/HotKeysW.h"

#include "platform/Graphics.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"
#include "settings/FitToFont.h"
#include "settings/ProgramShortcuts.h"

#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace settings {

// Built once, on the first call; every later call returns the same rows.
const std::vector<HotKeyRow>& HotKeyRows()
{
    // The keys as they are in force here: Ctrl where the program's own
    // desktop has the Command key, Alt for Option.
    static const std::vector<HotKeyRow> rows {
        {QStringLiteral("BoldReversed"), QStringLiteral("Creating New Items"), QString()},
        {QStringLiteral("1"), QStringLiteral("Shift + Return"),
         QStringLiteral("Add a new item on the same level below the currently selected item.")},
        {QStringLiteral("2"), QStringLiteral("Alt + Return"),
         QStringLiteral("Add a new item INDENTED below the currently selected item.")},
        {QStringLiteral("1"), QStringLiteral("Alt + Shift + Return"),
         QStringLiteral("Add a new item UNINDENTED from the currently selected item.")},
        {QStringLiteral("2"), QStringLiteral("Ctrl + Alt + Return"),
         QStringLiteral("Add a new item INDENTED as the FIRST SUB-ITEM.")},
        {QStringLiteral("1"), QStringLiteral("Ctrl + Alt + Shift + Return"),
         QStringLiteral("Add a new item at the very top of the list.")},
        {QStringLiteral("BoldReversed"), QStringLiteral("Manipulating Items"), QString()},
        {QStringLiteral("1"), QStringLiteral("Alt + Left/Right Arrow Keys"),
         QStringLiteral("Indent and Unindent item")},
        {QStringLiteral("2"), QStringLiteral("Alt + Up/Down Arrow Keys"),
         QStringLiteral("Move item Up and Down")},
        {QStringLiteral("1"), QStringLiteral("Ctrl + Left/Right Arrow Keys"),
         QStringLiteral("Expand and Collapse item")},
        {QStringLiteral("2"), QStringLiteral("Space"), QStringLiteral("Check and Uncheck item")},
        {QStringLiteral("1"), QStringLiteral("Return"), QStringLiteral("Edit the title of the item")},
        {QStringLiteral("BoldReversed"), QStringLiteral("Editing Notes"), QString()},
        {QStringLiteral("1"), QStringLiteral("Ctrl + Tab"),
         QStringLiteral("Add a tab in a note. (Set tab in preferences)")},
        {QStringLiteral("BoldReversed"), QStringLiteral("Manipulating Windows"), QString()},
        {QStringLiteral("1"), QStringLiteral("Ctrl + Space"), QStringLiteral("Collapse a color window")},
    };
    return rows;
}

}  // namespace settings

namespace {

const QString kFileCloseWindow = QStringLiteral("FileCloseWindow");
const QString kHeading = QStringLiteral("BoldReversed");
// The share of the window's width that the keys column takes.
constexpr int kKeysPercent = 35;

// The guarded pointer goes null by itself when the window is deleted, so a deleted list is made
// afresh on the next request.
QPointer<HotKeysW>& instance()
{
    static QPointer<HotKeysW> window;
    return window;
}

// Heading rows use the list font in bold at 1.2 times its point size: a 10-point list font gives
// 12-point headings.
QFont headingFont(const QFont& listFont)
{
    QFont font = listFont;
    font.setBold(true);
    font.setPointSizeF(listFont.pointSizeF() * 1.2);
    return font;
}

/// Paints the cells through the window's two paint handlers, as the list
/// of the program's own desktop does: background first, then the text in
/// the font and colour the text handler leaves set.
class HotKeyDelegate : public QStyledItemDelegate {
public:
    // The window is the delegate's parent, so the delegate is deleted with it.
    explicit HotKeyDelegate(HotKeysW& owner) : QStyledItemDelegate(&owner), m_owner(owner) { }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const int column = index.column();
        const QRect cell = option.rect;
        painter->save();
        // The background handler works in cell coordinates: the painter is moved to the cell's
        // corner and the handler gets a rectangle at 0, 0.
        painter->translate(cell.topLeft());
        m_owner.ListBox1_CellBackgroundPaint(*painter, QRect(0, 0, cell.width(), cell.height()), row, column);
        painter->restore();

        painter->save();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->setFont(option.font);
        // Black text, or the highlight text colour on a selected row; the text handler may then
        // replace both for a heading.
        painter->setPen(selected ? option.palette.highlightedText().color() : QColor(Qt::black));
        m_owner.ListBox1_CellTextPaint(*painter, row, column);
        // Keys start KeysOffset in from the cell's edge, actions 4 pixels in.
        const int indent = column == 1 ? m_owner.KeysOffset() : 4;
        const QRect textRect = cell.adjusted(indent, 0, -2, 0);
        const QString text = index.data().toString();
        // The text is drawn on one line and cut with an ellipsis at the right when the cell is too
        // narrow, never wrapped.
        painter->drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
        painter->restore();
    }

private:
    HotKeysW& m_owner;
};

}  // namespace

HotKeysW* HotKeysW::_implicitInstance()
{
    QPointer<HotKeysW>& window = instance();
    // Makes a window only when none exists; the constructor shows the new one.
    if (!window)
        window = new HotKeysW;
    return window;
}

HotKeysW* HotKeysW::OpenWindow()
{
    // Null when no list is open; never makes one.
    return instance();
}

void HotKeysW::Show()
{
    show();
    raise();
    activateWindow();
}

HotKeysW::HotKeysW() : platform::Window(platform::FrameKind::Document)
{
    // Close and minimise buttons, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setTitle(QStringLiteral("Useful Hotkeys in Quillpads"));
    // The design size; it is scaled below once the fonts are measured.
    setBounds(0, 0, 540, 286);
    setMinimumBounds(540, 64);

    const std::vector<settings::HotKeyRow>& rows = settings::HotKeyRows();
    // One row per entry of HotKeyRows, with columns marker, keys and action.
    auto* list = new QTableWidget(int(rows.size()), 3);
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->setShowGrid(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows can be selected, one at a time, but never edited.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setDragEnabled(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The marker column stays in the model for markerOf but is never shown.
    list->setColumnHidden(0, true);
    // The action column takes whatever width the keys column leaves.
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->setItemDelegate(new HotKeyDelegate(*this));
    for (int row = 0; row < int(rows.size()); ++row) {
        const settings::HotKeyRow& r = rows[std::size_t(row)];
        list->setItem(row, 0, new QTableWidgetItem(r.marker));
        list->setItem(row, 1, new QTableWidgetItem(r.keys));
        list->setItem(row, 2, new QTableWidgetItem(r.action));
    }
    addControl(QStringLiteral("ListBox1"), list, 0, 0, 541, 272, {true, true, true, true});

    // Wide enough that the longest keys fit their 35 % and the longest
    // action the rest, in this desktop's fonts.
    const QFontMetrics plain(list->font());
    const QFontMetrics heading(headingFont(list->font()));
    int keys = 0;
    int actions = 0;
    for (const settings::HotKeyRow& r : rows) {
        // Heading text is measured in the heading font, since it is drawn larger.
        keys = std::max(keys, (r.marker == kHeading ? heading : plain).horizontalAdvance(r.keys));
        actions = std::max(actions, plain.horizontalAdvance(r.action));
    }
    // 540 × 35 / 100 = 189 design pixels for the keys, leaving 351 for the actions.
    const double keysWidth = 540.0 * kKeysPercent / 100.0;
    // The factor at which the widest keys, with 16 pixels to spare, fit 189 pixels and the widest
    // action, with 28 to spare, fits 351. An action 380 pixels wide gives (380 + 28) / 351 ≈
    // 1.162; when both already fit, the factor stays 1.
    double factor = std::max({1.0, (keys + 8 + 8) / keysWidth, (actions + 8 + 20) / (540.0 - keysWidth)});
    // Rounded up to a step of 0.05: 1.162 becomes ceil(23.25) / 20 = 1.2.
    factor = std::ceil(factor * 20.0) / 20.0;
    settings::ScaleLayout(*this, factor);
    // The keys indent grows with the layout: 8 at factor 1.2 is round(9.6) = 10.
    m_keysOffset = settings::Scaled(8, factor);
    // Tall enough for the scaled design height and for a heading line with 2 pixels to spare;
    // default and minimum are both set to it and the rows are fixed, so every row gets this
    // height.
    const int rowHeight = std::max(settings::Scaled(16, factor), heading.height() + 2);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->verticalHeader()->setMinimumSectionSize(rowHeight);

    // The width is fixed, the height free.
    setMinimumWidth(Width());
    // Set after ScaleLayout, so the locked width is the scaled one; the height keeps its scaled
    // minimum.
    setMaximumWidth(Width());
    // Centred on the first screen, or on a 1024 × 768 area when no screen is reported.
    const QRect screen =
        platform::screens().count() > 0 ? platform::screens().bounds(0) : QRect(0, 0, 1024, 768);
    setBounds(screen.x() + (screen.width() - Width()) / 2, screen.y() + (screen.height() - Height()) / 2,
              Width(), Height());
    settings::InstallProgramShortcuts(*this);
    Open();
    // Runs after scaling, so the keys column is sized from the final width.
    ListBox1_Open();
    show();
}

QTableWidget* HotKeysW::ListBox1() const
{
    return qobject_cast<QTableWidget*>(control(QStringLiteral("ListBox1")));
}

QString HotKeysW::markerOf(int row) const
{
    const QTableWidgetItem* item = ListBox1()->item(row, 0);
    // Empty for a row with no marker item, which the paint handlers treat as no known marker.
    return item ? item->text() : QString();
}

void HotKeysW::ListBox1_Open()
{
    // Column 0 holds the row markers and is never seen; the keys take 35 %.
    QTableWidget* list = ListBox1();
    // Integer arithmetic: a 648-pixel window gives 648 × 35 / 100 = 226 pixels for the keys.
    list->setColumnWidth(1, Width() * kKeysPercent / 100);
}

bool HotKeysW::ListBox1_CellTextPaint(QPainter& g, int row, int column)
{
    // Only the keys cell of a heading row changes; headings have no action text.
    if (column == 1 && platform::SameText(markerOf(row), kHeading)) {
        g.setFont(headingFont(ListBox1()->font()));
        g.setPen(Qt::white);
    }
    return false;
}

bool HotKeysW::ListBox1_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column)
{
    QTableWidget* list = ListBox1();
    if (row >= list->rowCount() || column >= list->columnCount())
        return false;
    const QString marker = markerOf(row);
    bool border = false;
    QColor color;
    // A selected row shows the highlight colour over any marker colour.
    if (list->selectionModel()->isRowSelected(row, QModelIndex())) {
        color = platform::HighlightColor();
    } else if (platform::SameText(marker, QStringLiteral("2"))) {
        color = platform::RGB(235, 235, 235);
        border = column == 1;
    } else if (platform::SameText(marker, QStringLiteral("1"))) {
        color = platform::RGB(255, 255, 255);
        border = column == 1;
    } else if (platform::SameText(marker, kHeading)) {
        color = platform::RGB(0, 0, 0);
    }
    if (color.isValid())
        g.fillRect(cell, color);
    if (border) {
        // A thin dotted line separates the keys from the action.
        g.setPen(QPen(platform::RGB(160, 160, 160), 1, Qt::DotLine));
        // Drawn at the right edge of the keys cell only, so it falls between keys and action.
        g.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    }
    return false;
}

bool HotKeysW::escapePressed()
{
    Close();
    return true;
}

bool HotKeysW::_FileCloseWindow_Action()
{
    Close();
    return false;
}

void HotKeysW::Event_EnableMenuItems()
{
    // Does nothing when the menu item is not found.
    if (platform::MenuItem* item = platform::findMenuItem(kFileCloseWindow))
        item->Enable();
}

bool HotKeysW::hasMenuHandler(const QString& itemName) const
{
    return itemName == kFileCloseWindow;
}

bool HotKeysW::invokeMenuHandler(const QString& itemName)
{
    // Any other item name is not handled here and answers false.
    if (itemName == kFileCloseWindow)
        return _FileCloseWindow_Action();
    return false;
}
