#pragma once
// Printing one note: its title in bold, then every item in tree order with a
// drawn check box, indented one step per level, name and note text wrapped at
// white space to the printable width, with a page break whenever a page is
// full. The page set-up is kept between runs in the preference "PrinterSetup".
//
// Lengths are in the print surface's units; the few fixed offsets of the
// check box and the indentation step are points (1/72 inch), scaled to the
// surface's resolution, so a printout looks the same on every printer.

#include <QString>
#include <QStringList>

#include <functional>

class ToDoListClass;
class ToDoNodeClass;

namespace output {

class PrintSurface;

/// Where the next line of text goes: its number on the current page, from 1,
/// and whether the page is full, so that the next line starts a new page. A
/// page break is made only when something follows it, so no page is empty.
struct PrintCursor {
    int line = 2;
    bool pageBreakDue = false;
};

/// The printable rectangle of the surface, from the margin preferences
/// ("LeftMargin", "RightMargin", "TopMargin", "BottomMargin", inches as text,
/// ".25" by default).
struct PrintableArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
PrintableArea PrintableRect(const PrintSurface& g);

/// The pieces a line of text is printed in, at most `available` wide each: a
/// line narrower than that stays whole; a longer one is cut after the last
/// blank or tab that fits, and a word wider than the line is cut where it no
/// longer fits, never inside a character (a piece holds at least one).
QStringList WrapLine(const QString& line, double available,
                     const std::function<double(const QString&)>& width);

/// Prints `copies` copies of the note on the surface, each starting on a new
/// page with its title.
void PrintPages(const ToDoListClass& list, bool hideCompleted, PrintSurface& g, int copies);

/// The message shown when printing fails.
QString PrintFailureMessage();

}  // namespace output

namespace PrintingModule {

/// Shows the page set-up dialog, starting from the stored set-up, and stores
/// the confirmed set-up under "PrinterSetup".
void DoPageSetup();
/// Prints the note (asking for the page set-up first when none is stored),
/// leaving out completed subtrees with hideCompleted. Cancelling a dialog
/// prints nothing and shows nothing; a print that fails is reported.
void PrintNote(const ToDoListClass& list, bool hideCompleted);
/// Prints one item at a level (1 at the top), then its sub-items one level
/// deeper, moving the cursor down and starting new pages as needed. With
/// hideCompleted, an item completed throughout is left out with its subtree.
void PrintNodeMac(const ToDoNodeClass& node, output::PrintSurface& g, int level, output::PrintCursor& cursor,
                  bool hideCompleted);
/// Draws the check box of an item whose box column starts at x and whose line
/// starts at y, with a tick when `ticked`.
void DrawCheckBox(output::PrintSurface& g, int x, int y, bool ticked);
/// A tab, a blank or the platform line ending.
bool IsWhiteSpace(QChar c);

}  // namespace PrintingModule
