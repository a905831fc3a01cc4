#pragma once
// NoteWindowClass: what the three note window kinds share.
//
// The colour note window (QuillpadW), the standard one (NormalQuillpadW) and
// the metal one (MetalQuillpadW) have different base classes (only the colour
// window is frameless) but the same fields, the same controls under the same
// names and the same editing handlers. This class carries the shared part; each
// window class derives from its window base and from NoteWindowClass. Code that
// serves any kind of note window works through it.

#include "notewindow/frame/NoteWindowHandlers.h"
#include "notewindow/frame/NoteWindowServices.h"

#include <QObject>
#include <QString>

#include <memory>

class ToDoListClass;
class ToDoNodeClass;
class ShowWindowClass;
class QuillpadFileMenuItemClass;
class StayOnScreenClass;
class QWidget;

namespace qp {
class Window;
}

class NoteWindowClass {
public:
    /// The window kinds, as the preference "WindowType" and note files name them.
    static inline const QString ColorWindow = QStringLiteral("ColorWindow");
    static inline const QString NormalWindow = QStringLiteral("NormalWindow");
    static inline const QString MetalWindow = QStringLiteral("MetalWindow");

    virtual ~NoteWindowClass();

    // ---- the shared fields ----
    std::shared_ptr<ToDoListClass> ThisList;       ///< the note shown
    ToDoNodeClass* CurrentNodePointer = nullptr;   ///< the item whose note the note field edits
    bool OpeningFromFile = false;                  ///< the program itself fills the controls
    bool ChangingWindowType = false;               ///< being replaced by another kind
    std::shared_ptr<ShowWindowClass> MyMenu;       ///< entry in the Window menu
    bool HideCompleted = false;                    ///< completed items left out of the list
    std::shared_ptr<CompletedItemsDrawer> MyDrawer;  ///< the open completed-items drawer
    std::shared_ptr<QuillpadFileMenuItemClass> myFileMenuItem;  ///< entry in the Notes menu

    /// The window itself.
    virtual StayOnScreenClass& window() = 0;
    const StayOnScreenClass& window() const { return const_cast<NoteWindowClass*>(this)->window(); }
    /// "ColorWindow", "NormalWindow" or "MetalWindow".
    virtual QString WindowKind() const = 0;

    /// The control with this name ("ToDoLB", "NoteEF", "Splitter1", ...), or none.
    QWidget* control(const QString& name) const;
    template <typename T>
    T* controlAs(const QString& name) const { return dynamic_cast<T*>(controlObject(name)); }
    /// Also finds controls without a rectangle (the contextual menus).
    QObject* controlObject(const QString& name) const;

    /// The window's modified mark.
    bool Modified() const;
    void setModified(bool value);

    /// The editing handlers; a do-nothing set until some are installed.
    NoteWindowHandlers& handlers() const { return *m_handlers; }
    void setHandlers(std::unique_ptr<NoteWindowHandlers> handlers);

    /// The services of the rest of the program (close rules, drawer, colour editor).
    NoteWindowServices& services() const { return NoteWindowServices::current(); }

protected:
    NoteWindowClass();

private:
    std::unique_ptr<NoteWindowHandlers> m_handlers;
};
