#pragma once
// The editor of the program's named colours (ColorModule::myColorList),
// opened from a colour note's "Customize Colors" as a window-modal dialog on
// that note. Every change is made at once in the shared list: a double-click
// on a swatch recolours its entry, editing a name renames it, "New" appends a
// colour, "Delete" removes the selected one (never the last), "Finished"
// closes. Row i shows entry i.
//
// The note may be closed while the editor is up (the program quits): the
// editor then closes with it, keeping every change made so far.

#include "platform/Window.h"

class DoubleClickLB;
class QPushButton;
class QToolButton;

namespace platform {
class ListBoxView;
}

class CustomColorW : public platform::Window {
    Q_OBJECT
public:
    CustomColorW();

    /// Makes a new editor and shows it modally within the window of
    /// `parent` (the colour note); returns when the editor has closed.
    static void EditWithin(QWidget* parent);

    /// Shows the editor modally within the window of `parent`; returns when
    /// the editor has closed (by "Finished", or with its parent).
    void ShowModalWithin(QWidget* parent);

    // ---- controls ----
    DoubleClickLB* ColorListLB() const;
    platform::ListBoxView* ColorListView() const;
    QPushButton* FinishedB() const;
    QToolButton* NewColorB() const;
    QToolButton* DeleteColorB() const;

    // ---- handlers ----
    void ColorListLB_DoubleClick(int row, int column);
    void ColorListLB_CellTextChange(int row, int column);
    /// Paints column 0's swatch (and the grid of both columns); true when painted.
    bool ColorListLB_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);
    void FinishedB_Action();
    void NewColorB_Action();
    void DeleteColorB_Action();

    /// Fills the list from the colour list, one row per entry.
    void PutColorList();

    void Event_Open() override;
    void Event_Activate() override;
    /// Return and Enter that no control took press "Finished", the default
    /// button.
    bool Event_KeyDown(const QString& key) override;
    void Event_Close() override;

protected:
    /// Escape, once no name is being typed, presses "Finished": the editor has
    /// nothing to cancel, every change is made at once.
    bool escapePressed() override;

signals:
    /// The editor has closed.
    void Closed();

private:
    /// The rows still show the colour list, name for name.
    bool RowsMatchList() const;
};
