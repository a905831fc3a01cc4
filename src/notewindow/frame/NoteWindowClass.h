#pragma once
// NoteWindowClass: what the three note window kinds share.
//
// The colour note window (QuillpadW), the standard one (NormalQuillpadW) and
// the metal one (MetalQuillpadW) have different base classes (only the colour
// window is frameless) but the same fields, the same controls under the same
// names and the same editing handlers. This class carries the shared part; each
// window class derives from its window base and from NoteWindowClass. Code that
// serves any kind of note window works through it.

#include "model/NoteFile.h"
#include "notewindow/frame/NoteWindowHandlers.h"
#include "notewindow/frame/NoteWindowServices.h"
#include "notewindow/frame/WindowBaseClasses.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ToDoListClass;
class ToDoNodeClass;
class DoubleClickLB;
class SelectAllEditField;
class LBContextualMenu;
class Splitter;
class QPainter;
class QRect;
class ShowWindowClass;
class QuillpadFileMenuItemClass;
class QWidget;

namespace platform {
class Window;
class Graphics;
class ListBoxView;
class PopupArrow;
class Placement;
}  // namespace platform

class NoteWindowClass {
public:
    /// The list and the note field take "DefaultFontSize": when the note
    /// opens and when the preference changes. A size of 0 or less is passed
    /// over.
    void ApplyDefaultFontSize();
    /// The window kinds, as the preference "WindowType" and note files name them.
    static inline const QString ColorWindow = XMLmodule::WindowKindText(model::NoteWindowKind::Color);
    static inline const QString NormalWindow = XMLmodule::WindowKindText(model::NoteWindowKind::Normal);
    static inline const QString MetalWindow = XMLmodule::WindowKindText(model::NoteWindowKind::Metal);

    virtual ~NoteWindowClass();

    // ---- the shared fields ----
    std::shared_ptr<ToDoListClass> ThisList;                    ///< the note shown
    ToDoNodeClass* CurrentNodePointer = nullptr;                ///< the item whose note the note field edits
    bool OpeningFromFile = false;                               ///< the program itself fills the controls
    bool ChangingWindowType = false;                            ///< being replaced by another kind
    std::shared_ptr<ShowWindowClass> MyMenu;                    ///< entry in the Window menu
    bool HideCompleted = false;                                 ///< completed items left out of the list
    std::shared_ptr<frame::CompletedItemsDrawer> MyDrawer;      ///< the open completed-items drawer
    std::shared_ptr<QuillpadFileMenuItemClass> myFileMenuItem;  ///< entry in the Notes menu

    /// The window itself.
    virtual StayOnScreenClass& window() = 0;
    const StayOnScreenClass& window() const { return const_cast<NoteWindowClass*>(this)->window(); }
    /// "ColorWindow", "NormalWindow" or "MetalWindow".
    virtual QString WindowKind() const = 0;

    /// The control with this name ("ToDoLB", "NoteEF", "Splitter1", ...), or none.
    QWidget* control(const QString& name) const;
    template <typename T> T* controlAs(const QString& name) const
    {
        return dynamic_cast<T*>(controlObject(name));
    }
    /// Also finds controls without a rectangle (the contextual menus).
    QObject* controlObject(const QString& name) const;

    /// Shows the window in front, as a note made from a text file is shown:
    /// the activation this brings adds no blank entry row, so that the note
    /// shows the rows it was made with until it is activated again.
    void ShowKeepingRows();
    /// Whether the activation under way is the one a ShowKeepingRows()
    /// brought; true once.
    bool TakeActivationKeepingRows();

    /// The window's modified mark.
    bool Modified() const;
    void setModified(bool value);

    /// The editing handlers; a do-nothing set until some are installed.
    frame::NoteWindowHandlers& handlers() const { return *m_handlers; }
    void setHandlers(std::unique_ptr<frame::NoteWindowHandlers> handlers);

    /// Makes the handlers every new note window starts with, so that the
    /// events raised while the window is created (the list's Open) reach them
    /// too. The application installs it once; nothing given means none.
    using HandlersFactory = std::function<std::unique_ptr<frame::NoteWindowHandlers>()>;
    static HandlersFactory setHandlersFactory(HandlersFactory factory);

    /// The services of the rest of the program (close rules, drawer, colour editor).
    frame::NoteWindowServices& services() const { return frame::NoteWindowServices::current(); }

    // ---- the shared controls ----
    DoubleClickLB* ToDoLB() const;
    platform::ListBoxView* ToDoLBView() const;
    SelectAllEditField* NoteEF() const;
    Splitter* Splitter1() const;
    platform::PopupArrow* UnindentArrow() const;
    platform::PopupArrow* IndentArrow() const;
    LBContextualMenu* MainCM() const;
    platform::Placement& layoutOf(const QString& name) const;

    // ---- shared handlers ----
    /// The splitter's working values: Maximum 85, Minimum 100, InfluenceRange 2, dots.
    void Splitter1_Open();
    /// The row background of the list: the highlight colour for the selected
    /// row, else the kind's stripe colour. Answers false.
    bool ToDoLB_CellBackgroundPaint(platform::Graphics& g, int row, int column);
    /// The stripe colour of an unselected row.
    virtual QColor RowStripeColor(int row) const = 0;

protected:
    NoteWindowClass();

    /// Creates "ToDoLB", "NoteEF", "Splitter1", "UnindentArrow" and
    /// "IndentArrow" at the given list top (0, or 15 under the colour
    /// window's header) and binds their events.
    struct SharedLayout {
        int listTop;         // 15 colour, 0 others
        int noteTop;         // 202 / 187
        int noteHeight;      // 84 / 100
        int splitterTop;     // 190 / 175
        int unindentLeft;    // 205 / 210
        int indentLeft;      // 220 / 225
        bool arrowsEnabled;  // colour yes, others no
    };
    void CreateSharedControls(const SharedLayout& layout);
    /// Creates "MainCM" and binds its action.
    void CreateMainCM();
    /// Raises ToDoLB's Open when the window opens its controls.
    void OpenControl(const QString& name);
    /// The resize rule: holds the splitter at ToDoLB's Top + Maximum + extra
    /// and lays the list and the note field out from there.
    void HoldSplitterAtBound(int extra);

private:
    std::unique_ptr<frame::NoteWindowHandlers> m_handlers;
    bool m_activationKeepsRows = false;  ///< set by ShowKeepingRows() until its activation
};
