/*
 * Stores the last clicked cell and keeps HasFocus in step with cell focus. The owner's callbacks
 * are raised only when they are set. Stamp menu items are enabled while a cell editor has the
 * focus.
 */
#include "outline/DoubleClickLB.h"

#include "platform/MenuItem.h"

DoubleClickLB::DoubleClickLB(int columnCount) : platform::ListBox(columnCount)
{
    // Column 1 holds each node's Index, and RowOfIndex uses it as the key to find rows.
    if (columnCount > 1)
        KeyColumn(1);
}

bool DoubleClickLB::Event_CellClick(int row, int column, int x, int y)
{
    CellClickedRow = row;
    CellClickedColumn = column;
    return CellClick ? CellClick(row, column, x, y) : false;
}

void DoubleClickLB::Event_DoubleClick(int, int)
{
    // The click event ignores its own arguments and reports the cell recorded by the last
    // Event_CellClick.
    if (DoubleClick)
        DoubleClick(CellClickedRow, CellClickedColumn);
}

void DoubleClickLB::Event_CellGotFocus(int row, int column)
{
    HasFocus = true;
    if (CellGotFocus)
        CellGotFocus(row, column);
}

void DoubleClickLB::Event_CellLostFocus(int row, int column)
{
    HasFocus = false;
    if (CellLostFocus)
        CellLostFocus(row, column);
}

void DoubleClickLB::Event_EnableMenuItems()
{
    if (!HasFocus)
        return;
    for (const char* name : {"NoteTimeStamp", "NoteDateStamp"}) {
        if (platform::MenuItem* item = platform::findMenuItem(QString::fromLatin1(name)))
            item->Enable();
    }
}
