#pragma once
// The colour note window: frameless, painted from one note colour, with its
// own header, close box, resize grip, colour menu and shading.

#include "notewindow/frame/DragablePlainBox.h"
#include "notewindow/frame/NewNotePlace.h"
#include "notewindow/frame/NoteWindowClass.h"

#include <QColor>
#include <QList>
#include <QPointer>

#include <functional>

namespace platform {
class StaticText;
class ContextualMenu;
}  // namespace platform

class QuillpadW : public DragablePlainBox, public NoteWindowClass {
    Q_OBJECT
public:
    explicit QuillpadW(QWidget* parent = nullptr, frame::Placing placing = frame::Placing::AsNewNote);
    ~QuillpadW() override;

    // ---- fields of the colour window ----
    QColor MyColor;
    bool AttemptingClose = false;  ///< the drawn close box is pressed
    QString MyColorName;
    bool DrawerOpen = false;             ///< a drawer was open when the note was shaded
    bool DrawerListHighlighted = false;  ///< its list had a selection then

    StayOnScreenClass& window() override { return *this; }
    using NoteWindowClass::control;
    using NoteWindowClass::controlObject;
    using NoteWindowClass::Modified;
    using NoteWindowClass::setModified;
    QString WindowKind() const override { return ColorWindow; }

    // ---- controls of the colour kind ----
    platform::StaticText* TitleST() const;
    platform::PopupArrow* ColorPA() const;
    platform::StaticText* ColorLabelST() const;
    platform::ContextualMenu* ColorMenuCM() const;

    /// Applies the tints of MyColor to the window, the note field and the
    /// colour label, shows MyColorName and repaints the list's rows.
    void PaintBackgrounds();
    void DrawTopHeader(platform::Graphics& g);
    void DrawResizeIcon(platform::Graphics& g);
    /// The modified mark: a dot in the close box while the note is modified.
    void DrawModifiedDot(platform::Graphics& g);

    /// The close box square (one pixel wider than its drawn outline).
    static bool InCloseBox(int x, int y) { return x >= 3 && x <= 12 && y >= 3 && y <= 12; }
    /// The strip at the right end of the header kept for the menu glyph.
    static constexpr int MenuGlyphWidth = 15;
    /// Shows the menu glyph; a plain press on it calls `open` (which pops
    /// the program's menus up). Nothing given removes the glyph.
    void setMenuGlyph(std::function<void()> open);
    bool InMenuGlyph(int x, int y) const { return m_menuGlyph && y < 15 && x >= Width() - MenuGlyphWidth; }

    /// How far the list (first visible row) and the note text (first visible
    /// line) are scrolled. While the note is shaded, its squeezed controls
    /// have lost that: these give where they were when the note was shaded
    /// (or as it was opened shaded), where opening it out puts them back.
    int ListScrollPosition() const;
    int NoteScrollPosition() const;
    /// A note opened shaded: where its list and note text are to be scrolled
    /// when it is opened out.
    void KeepScrollPositionsForOpening(int list, int note);

    // ---- handlers ----
    bool ColorPA_MouseDown(int x, int y);
    void ColorPA_MouseEnter();
    void ColorPA_MouseExit();
    bool ColorLabelST_MouseDown(int x, int y);
    void ColorMenuCM_Action(const QString& item);
    void Event_ResizingCustom();
    void Event_Collapsing();
    void Event_Expanding();

    QColor RowStripeColor(int row) const override;

    // framework window events
    void Event_ControlOpen(platform::Placement& control) override;
    void Event_Open() override;
    void AddMenuHandlers() override;
    void Event_EnableMenuItems() override;
    bool Event_CancelClose(bool appQuitting) override;
    void Event_Close() override;
    void Event_Paint(platform::Graphics& g) override;
    void Event_Activate() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool InReservedHeaderZone(int x, int y) const override { return InMenuGlyph(x, y); }
    // events raised by DragablePlainBox
    bool MouseDown(int x, int y) override;
    void MouseUp(int x, int y) override;
    void Collapsing() override { Event_Collapsing(); }
    void Expanding() override { Event_Expanding(); }
    void ResizingCustom() override { Event_ResizingCustom(); }

private:
    std::function<void()> m_menuGlyph;
    QPointer<QWidget> m_focusBeforeShade;  ///< the control that had the focus when the note was shaded
    QList<QPointer<QWidget>> m_hiddenUnderHeader;  ///< the controls hidden because the note is shaded
    // Where the list and the note text were scrolled to when the note was
    // shaded (-1: not shaded here): a control squeezed under the header
    // forgets how far it was scrolled.
    int m_listScrollBeforeShade = -1;
    int m_noteScrollBeforeShade = -1;
    void OpenColorMenu();
    void KeepControlsOutOfTheHeader();
    void DrawCloseBoxFace(const QColor& color);
};
