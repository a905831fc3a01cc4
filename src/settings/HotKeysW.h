#pragma once
// The list of the program's keyboard shortcuts: a read-only window with one
// table of sixteen fixed rows, four section headings each followed by its
// shortcuts, every shortcut with the keys in force on this desktop and what
// it does. Its width is fixed, its height can change. There is one at most:
// _implicitInstance() finds the open one or makes a new one.

#include "platform/MenuItem.h"
#include "platform/Window.h"

#include <QString>

#include <vector>

class QPainter;
class QTableWidget;

namespace settings {

/// One row of the hot-key list: its marker ("BoldReversed" for a section
/// heading, "1" or "2" for a shortcut and its background), its keys (or the
/// heading) and its action (empty for a heading).
struct HotKeyRow {
    QString marker;
    QString keys;
    QString action;
};

/// The rows, from the top.
const std::vector<HotKeyRow>& HotKeyRows();

}  // namespace settings

class HotKeysW : public platform::Window {
    Q_OBJECT
public:
    /// The open hot-key list, or a new one (shown).
    static HotKeysW* _implicitInstance();
    /// The open hot-key list, or none.
    static HotKeysW* OpenWindow();
    /// Shows the window and brings it to the front.
    void Show();

    QTableWidget* ListBox1() const;

    // ---- handlers ----
    void ListBox1_Open();
    /// Sets the font and colour of a cell's text; answers false (the list
    /// then draws the text with them).
    bool ListBox1_CellTextPaint(QPainter& g, int row, int column);
    /// Paints a cell's background; answers false.
    bool ListBox1_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);
    bool _FileCloseWindow_Action();
    /// Enables "Close Window".
    void Event_EnableMenuItems() override;

    // Menu handlers: the list answers "Close Window".
    bool hasMenuHandler(const QString& itemName) const override;
    bool invokeMenuHandler(const QString& itemName) override;

    /// The keys column starts this far in from its left edge.
    int KeysOffset() const { return m_keysOffset; }

protected:
    /// Escape closes the list, as its close box does.
    bool escapePressed() override;

private:
    HotKeysW();
    QString markerOf(int row) const;

    int m_keysOffset = 0;
};
