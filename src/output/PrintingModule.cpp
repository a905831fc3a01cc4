#include "output/PrintingModule.h"

#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "outline/CompletionCache.h"
#include "output/PrinterSetupText.h"
#include "output/PrinterSurface.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/files/FileNames.h"
#include "platform/text/Text.h"

#include <QPrinter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace output {

namespace {

double MarginInches(const QString& key)
{
    return platform::Val(XMLPreferences::GetPrefString(key, QStringLiteral(".25")));
}

// A length given in points, in the surface's units across.
int Points(const PrintSurface& g, double points)
{
    return int(std::lround(points * g.HorizontalResolution() / 72.0));
}

// The room one level of indentation takes: a line's height and 5 points.
int IndentStep(const PrintSurface& g, int th)
{
    return th + Points(g, 5);
}

// Everything one print shares: the surface, the cursor and the completion
// answers of the tree.
class ItemPrinter {
public:
    ItemPrinter(PrintSurface& g, PrintCursor& cursor, bool hideCompleted)
        : m_g(g), m_cursor(cursor), m_hideCompleted(hideCompleted), m_th(g.TextHeight())
    { }

    // The items in [first, first + count) at `level`, each followed by its
    // sub-items, in tree order; iterative, so a note of any depth prints.
    void Items(const ToDoNodeClass* const* first, std::size_t count, int level)
    {
        struct Frame {
            const ToDoNodeClass* const* items;
            std::size_t count;
            std::size_t next;
            int level;
        };
        std::vector<Frame> stack {{first, count, 0, level}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.count) {
                stack.pop_back();
                continue;
            }
            const ToDoNodeClass* node = platform::NotNil(top.items[top.next++], "node");
            const int itemLevel = top.level;
            if (m_hideCompleted && m_completion.IsCompleted(node))
                continue;
            Item(*node, itemLevel);
            if (!node->Children.empty())
                stack.push_back({node->Children.data(), node->Children.size(), 0, itemLevel + 1});
        }
    }

private:
    void Item(const ToDoNodeClass& node, int level)
    {
        const ToDoItemClass& item = *platform::NotNil(node.ThisItem, "ThisItem");
        const PrintableArea area = PrintableRect(m_g);
        const int step = IndentStep(m_g, m_th);

        QString text = item.Name;
        if (!item.Note.isEmpty())
            text += platform::kLineEnding + item.Note;
        const double available = double(area.width) - double(step) * level;
        QStringList lines;
        for (const QString& line : text.split(platform::kLineEnding))
            lines += WrapLine(line, available, [this](const QString& s) { return m_g.StringWidth(s); });

        StartPageIfDue();
        PrintingModule::DrawCheckBox(m_g, area.left + step * (level - 1),
                                     area.top + m_th * (m_cursor.line - 1), item.Completed);
        const int linesPerPage = m_th > 0 ? area.height / m_th : 0;
        for (const QString& line : lines) {
            StartPageIfDue();
            m_g.DrawString(line, area.left + step * level, area.top + m_th * m_cursor.line);
            if (m_cursor.line < linesPerPage) {
                ++m_cursor.line;
            } else {
                m_cursor.line = 1;
                m_cursor.pageBreakDue = true;
            }
        }
    }

    void StartPageIfDue()
    {
        if (!m_cursor.pageBreakDue)
            return;
        m_g.NextPage();
        m_cursor.pageBreakDue = false;
    }

    PrintSurface& m_g;
    PrintCursor& m_cursor;
    bool m_hideCompleted;
    int m_th;
    outline::CompletionCache m_completion;
};

// The grapheme boundaries of a text: where it may be cut without splitting a character.
std::vector<qsizetype> CharacterBoundaries(const QString& text)
{
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    return bounds;
}

}  // namespace

PrintableArea PrintableRect(const PrintSurface& g)
{
    const double l = MarginInches(model::kLeftMargin);
    const double r = MarginInches(model::kRightMargin);
    const double t = MarginInches(model::kTopMargin);
    const double b = MarginInches(model::kBottomMargin);
    const double h = g.HorizontalResolution();
    const double v = g.VerticalResolution();
    PrintableArea area;
    area.left = platform::ToInt32(l * h + g.PageLeft());
    area.top = platform::ToInt32(t * v + g.PageTop());
    area.width = platform::ToInt32(g.PageWidth() - (l * h + r * h));
    area.height = platform::ToInt32(g.PageHeight() - (t * v + b * v));
    return area;
}

QStringList WrapLine(const QString& line, double available,
                     const std::function<double(const QString&)>& width)
{
    QStringList pieces;
    if (line.isEmpty() || width(line) < available)
        return {line};
    const std::vector<qsizetype> bounds = CharacterBoundaries(line);
    const std::size_t last = bounds.size() - 1;  // the end of the line
    qsizetype start = 0;
    std::size_t firstBound = 0;  // the first boundary after `start`
    while (start < line.size()) {
        while (firstBound < bounds.size() && bounds[firstBound] <= start)
            ++firstBound;
        auto fits = [&](std::size_t j) { return width(line.mid(start, bounds[j] - start)) < available; };
        // The first boundary whose beginning is too wide. Beginnings twice as
        // long each time are measured until one is, so that a piece costs
        // about its own length to find, not the length of the rest of the
        // line: a very long line is wrapped in a time that grows with its
        // length, not with its square.
        std::size_t lo = firstBound;  // every boundary before lo fits
        std::size_t hi = last + 1;    // too wide; last + 1: none found yet
        for (std::size_t step = 16;; step *= 2) {
            const std::size_t probe = std::min(lo + step - 1, last);
            if (!fits(probe)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
            if (probe == last)
                break;
        }
        if (hi > last)
            break;  // the rest of the line fits
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (fits(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        // The examined characters: the longest beginning narrower than the
        // room, or the first character alone.
        const std::size_t examined = lo > firstBound ? lo - 1 : firstBound;
        // Cut after the last blank or tab among them, else after them.
        qsizetype end = bounds[examined];
        for (std::size_t j = examined + 1; j-- > firstBound;) {
            if (PrintingModule::IsWhiteSpace(line[bounds[j] - 1])) {
                end = bounds[j];
                break;
            }
        }
        pieces << line.mid(start, end - start);
        start = end;
    }
    if (start < line.size())
        pieces << line.mid(start);
    return pieces;
}

void PrintPages(const ToDoListClass& list, bool hideCompleted, PrintSurface& g, int copies)
{
    g.SetTextFont(XMLPreferences::GetPrefString(model::kDefaultPrintingFont, QStringLiteral("Arial")));
    g.SetTextSize(XMLPreferences::GetPrefInteger(model::kDefaultFontPrintSize, 10));
    const int th = g.TextHeight();
    for (int copy = 1; copy <= copies; ++copy) {
        if (copy > 1)
            g.NextPage();
        PrintCursor cursor;
        const PrintableArea area = PrintableRect(g);
        g.SetBold(true);
        // The title is one line that runs off the page when too long: only
        // its start is laid out, however long it is.
        g.DrawString(platform::ShortenedAtEnd(list.TheTitle), area.left, area.top + th);
        g.SetBold(false);
        ItemPrinter(g, cursor, hideCompleted).Items(list.TheList.data(), list.TheList.size(), 1);
    }
}

QString PrintFailureMessage()
{
    return QStringLiteral("An Error occured while trying to print.") + platform::kLineEnding +
        platform::kLineEnding + QStringLiteral("Please choose Page Setup before you try and print.");
}

}  // namespace output

namespace PrintingModule {

void DoPageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    const QString stored = XMLPreferences::GetPrefString(model::kPrinterSetup, QString());
    if (!stored.isEmpty())
        output::ApplySetupString(printer, stored);
    if (platform::dialogs().pageSetup(nullptr, printer))
        XMLPreferences::SetPrefString(model::kPrinterSetup, output::SetupString(printer));
}

void PrintNote(const ToDoListClass& list, bool hideCompleted)
{
    if (XMLPreferences::GetPrefString(model::kPrinterSetup, QString()).isEmpty())
        DoPageSetup();
    const QString setup = XMLPreferences::GetPrefString(model::kPrinterSetup, QString());
    if (setup.isEmpty())
        return;

    QPrinter printer(QPrinter::HighResolution);
    output::ApplySetupString(printer, setup);
    // The job's name in the print queue, and the name the print dialog
    // offers for a PDF file.
    printer.setDocName(platform::FileNameFromTitle(list.TheTitle, QString()));
    if (!platform::dialogs().print(nullptr, printer))
        return;

    // The print system makes the copies when it can; otherwise each copy is
    // printed here, and the job itself is of one copy.
    int copies = 1;
    if (!printer.supportsMultipleCopies()) {
        copies = std::max(1, printer.copyCount());
        printer.setCopyCount(1);
    }
    output::PrinterSurface surface(printer);
    bool printed = surface.Active();
    if (printed) {
        output::PrintPages(list, hideCompleted, surface, copies);
        printed = surface.Finish();
    }
    if (!printed)
        platform::dialogs().message(nullptr, output::PrintFailureMessage());
}

void PrintNodeMac(const ToDoNodeClass& node, output::PrintSurface& g, int level, output::PrintCursor& cursor,
                  bool hideCompleted)
{
    const ToDoNodeClass* first = &node;
    output::ItemPrinter(g, cursor, hideCompleted).Items(&first, 1, level);
}

void DrawCheckBox(output::PrintSurface& g, int x, int y, bool ticked)
{
    const int th = g.TextHeight();
    const auto pt = [&g](double points) { return output::Points(g, points); };
    g.SetPenWidth(int(std::ceil(th / 16.0)));
    g.DrawRect(x + pt(4), y + pt(4), th - pt(4), th - pt(4));
    if (!ticked)
        return;
    g.SetPenWidth(int(std::ceil(th / 12.0)));
    const int m = platform::ToInt32(x + th / 2.0 + pt(2));
    g.DrawLine(x + pt(6), y + pt(6), m, y + th - pt(3));
    g.DrawLine(m, y + th - pt(3), x + th - pt(2), y + pt(1));
}

bool IsWhiteSpace(QChar c)
{
    return c == u'\t' || c == u' ' || QString(c) == platform::kLineEnding;
}

}  // namespace PrintingModule
