/*
 * A modal window for editing the program's shared list of custom colours in
 * ColorModule::myColorList. Each row shows a swatch in column 0 and the entry's editable name in
 * column 1, with New, Delete and Finished buttons below. Every edit writes straight into the
 * shared list. PutColorList rebuilds the rows from it, and row i is taken to be entry i, so the
 * handlers re-check isEntry and Event_Activate rebuilds when rows and entries drift apart.
 * ShowModalWithin runs a local event loop until the window closes or is destroyed, and Return,
 * Enter and Escape all press Finished, which only closes.
 */
#include "settings/CustomColorW.h"

#include "model/ColorListClass.h"
#include "outline/DoubleClickLB.h"
#include "platform/Dialogs.h"
#include "platform/FocusRing.h"
#include "platform/Graphics.h"
#include "platform/Keys.h"
#include "platform/ListBoxView.h"
#include "settings/FitToFont.h"

#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// The base of generated names; NewColorB_Action counts the names that contain it to number the
// next one.
const QString kNewColor = QStringLiteral("New Color");

bool isEntry(int row)
{
    // Row indices from the list are checked against the shared list, which can change while this
    // editor is open.
    return row >= 0 && std::size_t(row) < ColorModule::myColorList.size();
}

/// A bevel button: a plain button that never takes the focus.
QToolButton* bevelButton(const QString& caption)
{
    auto* button = new QToolButton;
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

CustomColorW::CustomColorW() : platform::Window(platform::FrameKind::Document)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setTitle(QStringLiteral("Custom Colors"));
    setBounds(0, 0, 194, 190);
    setMinimumBounds(194, 190);

    auto list = std::make_unique<DoubleClickLB>(2);
    DoubleClickLB* lb = list.get();
    lb->Hierarchical(false);
    lb->ColumnWidths(QStringLiteral("25%"));
    lb->EnableDragReorder(false);
    auto* view = new platform::ListBoxView(std::move(list));
    platform::FocusRing::attach(view);
    addControl(QStringLiteral("ColorListLB"), view, 5, 4, 185, 150, {true, true, true, true});
    lb->DoubleClick = [this](int row, int column) { ColorListLB_DoubleClick(row, column); };
    lb->CellTextChange = [this](int row, int column) { ColorListLB_CellTextChange(row, column); };
    // Escape gives the cell back the name it had when the typing began; the
    // entry, renamed as the name was typed, follows the cell again.
    lb->CellEditCancelled = [this](int row, int column) { ColorListLB_CellTextChange(row, column); };
    lb->CellBackgroundPaint = [this](QPainter& g, const QRect& cell, int row, int column) {
        return ColorListLB_CellBackgroundPaint(g, cell, row, column);
    };

    auto* finished = new QPushButton(QStringLiteral("Finished"));
    finished->setDefault(true);
    addControl(QStringLiteral("FinishedB"), finished, 63, 162, 69, 20, {true, false, true, true});
    connect(finished, &QPushButton::clicked, this, &CustomColorW::FinishedB_Action);
    auto* add = bevelButton(QStringLiteral("New"));
    addControl(QStringLiteral("NewColorB"), add, 5, 162, 50, 20, {true, false, false, true});
    connect(add, &QToolButton::clicked, this, &CustomColorW::NewColorB_Action);
    auto* remove = bevelButton(QStringLiteral("Delete"));
    addControl(QStringLiteral("DeleteColorB"), remove, 140, 162, 50, 20, {false, false, true, true});
    connect(remove, &QToolButton::clicked, this, &CustomColorW::DeleteColorB_Action);

    const double factor = settings::FitToFont(*this);
    // The row height is the larger of 16 scaled by the font factor and the font's line height plus
    // 4 pixels.
    lb->DefaultRowHeight(std::max(settings::Scaled(16, factor), view->fontMetrics().height() + 4));
    Open();
}

void CustomColorW::EditWithin(QWidget* parent)
{
    // The pointer is not used after ShowModalWithin, because the editor may already be destroyed
    // by then.
    auto* editor = new CustomColorW;
    editor->ShowModalWithin(parent);
}

void CustomColorW::ShowModalWithin(QWidget* parent)
{
    // Without a parent the window is application-modal at its own bounds. With one, it is
    // reparented to that top-level window, centred across it and placed 20 pixels below its top.
    QWidget* owner = parent ? parent->window() : nullptr;
    if (owner) {
        // A child of the note: window-modal on it, and gone with it.
        setParent(owner, windowFlags());
        const QRect area = owner->geometry();
        setBounds(area.x() + (area.width() - Width()) / 2, area.y() + 20, Width(), Height());
    }
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &CustomColorW::Closed, &loop, &QEventLoop::quit);
    // Either signal ends the loop: Closed on a normal close, and destroyed when the owner takes
    // the editor down with it.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    // This editor may be gone by now (its note was closed): nothing of it is
    // touched after the loop.
}

DoubleClickLB* CustomColorW::ColorListLB() const
{
    platform::ListBoxView* view = ColorListView();
    return view ? view->listAs<DoubleClickLB>() : nullptr;
}

platform::ListBoxView* CustomColorW::ColorListView() const
{
    return qobject_cast<platform::ListBoxView*>(control(QStringLiteral("ColorListLB")));
}

QPushButton* CustomColorW::FinishedB() const
{
    return qobject_cast<QPushButton*>(control(QStringLiteral("FinishedB")));
}
QToolButton* CustomColorW::NewColorB() const
{
    return qobject_cast<QToolButton*>(control(QStringLiteral("NewColorB")));
}
QToolButton* CustomColorW::DeleteColorB() const
{
    return qobject_cast<QToolButton*>(control(QStringLiteral("DeleteColorB")));
}

// ---------------------------------------------------------------- events

void CustomColorW::Event_Open()
{
    PutColorList();
}

void CustomColorW::Event_Activate()
{
    // Another editor may have changed the list meanwhile: row i must show entry i.
    if (!RowsMatchList())
        PutColorList();
}

bool CustomColorW::Event_KeyDown(const QString& key)
{
    // Only Return and Enter are handled, and only while Finished is enabled; every other key
    // returns false.
    if (key != platform::keyOf(platform::KeyCode::Return) && key != platform::keyOf(platform::KeyCode::Enter))
        return false;
    QPushButton* finished = FinishedB();
    if (!finished || !finished->isEnabled())
        return false;
    finished->click();
    return true;
}

bool CustomColorW::escapePressed()
{
    if (QPushButton* finished = FinishedB(); finished && finished->isEnabled())
        finished->click();
    // Escape is always reported as handled, even when Finished is disabled.
    return true;
}

void CustomColorW::Event_Close()
{
    // This is the signal that ends ShowModalWithin's loop.
    emit Closed();
}

bool CustomColorW::RowsMatchList() const
{
    const DoubleClickLB* lb = ColorListLB();
    // The count is compared first, then each row's name against the entry at the same index.
    // Colours are not compared, because the swatch looks its colour up at paint time.
    if (std::size_t(lb->ListCount()) != ColorModule::myColorList.size())
        return false;
    for (int row = 0; row < lb->ListCount(); ++row) {
        if (lb->Cell(row, 1) != ColorModule::myColorList[std::size_t(row)].TheColorName)
            return false;
    }
    return true;
}

void CustomColorW::PutColorList()
{
    DoubleClickLB* lb = ColorListLB();
    // Rebuilt from scratch, with column 0 left empty for the swatch and column 1 holding the name,
    // so row i is entry i.
    lb->DeleteAllRows();
    for (const ColorListClass& entry : ColorModule::myColorList) {
        lb->AddRow(QString());
        lb->Cell(lb->LastIndex(), 1, entry.TheColorName);
    }
}

bool CustomColorW::ColorListLB_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column)
{
    const DoubleClickLB* lb = ColorListLB();
    const QPalette& palette = ColorListView()->palette();
    // Every cell is painted here, with the highlight for selected rows and the base colour
    // otherwise, before any swatch.
    g.fillRect(cell, lb->Selected(row) ? palette.highlight() : palette.base());
    if (column == 0 && row < lb->ListCount()) {
        // The swatch: the colour of the first entry of the row's name, inside
        // a 2-pixel border; a name without an entry gets none.
        const int index = ColorModule::IndexOfName(lb->Cell(row, 1));
        if (index >= 0) {
            platform::Graphics graphics(g, cell.width(), cell.height());
            graphics.ForeColor = ColorModule::myColorList[std::size_t(index)].TheColor;
            graphics.FillRect(2, 2, cell.width() - 4, cell.height() - 4);
        }
    }
    // The grid: a line under every cell and right of every column.
    g.setPen(palette.mid().color());
    g.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    g.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    return true;
}

// ---------------------------------------------------------------- editing the list

void CustomColorW::ColorListLB_DoubleClick(int row, int column)
{
    DoubleClickLB* lb = ColorListLB();
    // The cell clicked last may be gone (a deleted row, the empty area).
    if (!isEntry(row) || row >= lb->ListCount())
        return;
    // A double click on the name starts editing it; a double click on the swatch opens a colour
    // chooser.
    if (column == 1) {
        lb->EditCell(row, 1);
        return;
    }
    if (column != 0)
        return;
    ColorListClass& entry = ColorModule::myColorList[std::size_t(row)];
    const std::optional<QColor> chosen =
        platform::dialogs().chooseColor(this, QStringLiteral("Select a Color"), entry.TheColor);
    // The chooser runs its own loop, during which the list may change, so the row is checked again
    // before writing.
    if (!chosen || !isEntry(row))
        return;
    // Only red, green and blue are passed on from the chosen colour.
    ColorModule::myColorList[std::size_t(row)].TheColor =
        platform::RGB(chosen->red(), chosen->green(), chosen->blue());
    PutColorList();
}

void CustomColorW::ColorListLB_CellTextChange(int row, int column)
{
    // Runs for every change while typing and on cancel, so the entry's name always matches the
    // cell's text.
    if (column != 1 || !isEntry(row))
        return;
    ColorModule::myColorList[std::size_t(row)].TheColorName = ColorListLB()->Cell(row, 1);
}

void CustomColorW::NewColorB_Action()
{
    const std::optional<QColor> chosen =
        platform::dialogs().chooseColor(this, QStringLiteral("Select a New Color"), platform::RGB(0, 0, 200));
    if (!chosen)
        return;
    // Counts names containing "New Color" anywhere, ignoring case: with "New Color 1" and "my new
    // color" present, the next name is "New Color 3".
    int count = 0;
    for (const ColorListClass& entry : ColorModule::myColorList) {
        if (entry.TheColorName.contains(kNewColor, Qt::CaseInsensitive))
            ++count;
    }
    ColorListClass entry;
    entry.TheColor = platform::RGB(chosen->red(), chosen->green(), chosen->blue());
    entry.TheColorName = kNewColor + u' ' + QString::number(count + 1);
    ColorModule::myColorList.push_back(entry);
    PutColorList();

    DoubleClickLB* lb = ColorListLB();
    // The new last row goes straight into editing with its whole name selected, so typing replaces
    // the generated name.
    lb->EditCell(lb->ListCount() - 1, 1);
    if (platform::ListCellEditor* editor = lb->ActiveCell()) {
        editor->SetSelStart(0);
        editor->SetSelLength(int(editor->Text().size()));
    }
}

void CustomColorW::DeleteColorB_Action()
{
    DoubleClickLB* lb = ColorListLB();
    const int row = lb->ListIndex();
    // Deletion needs a selected row and always leaves at least one entry. The entry and the row
    // are removed at the same index, which keeps row i as entry i without a rebuild.
    if (row == -1 || lb->ListCount() <= 1 || !isEntry(row) || ColorModule::myColorList.size() <= 1)
        return;
    ColorModule::myColorList.erase(ColorModule::myColorList.begin() + row);
    lb->RemoveRow(row);
}

void CustomColorW::FinishedB_Action()
{
    // Closing is all that is needed, because every edit is already in the shared list.
    Close();
}
