#pragma once
// ShowWindowClass: the Window-menu entry of one open note window. It shows
// the window's title and brings the window to the front when chosen. The
// note window keeps its entry in MyMenu; the entry holds the window weakly,
// so an entry whose window has gone does nothing.

#include "platform/MenuItem.h"

#include <QPointer>

class NoteWindowClass;
class QuillpadW;
class NormalQuillpadW;
class MetalQuillpadW;

class ShowWindowClass : public platform::MenuItem {
public:
    /// Entries stay enabled for as long as they are listed.
    ShowWindowClass() { AutoEnable = true; }

    QPointer<QuillpadW> MyColorW;         ///< the bound colour note window, or none
    QPointer<MetalQuillpadW> MyMetalW;    ///< the bound metal note window, or none
    QPointer<NormalQuillpadW> MyNormalW;  ///< the bound standard note window, or none

    /// Shows the first bound window (colour, standard, metal), which brings it
    /// to the front. Always takes the command itself.
    bool Event_Action() override;
    /// Binds the entry to a note window by its kind and takes the window's
    /// title as its text; the two other fields stay as they are.
    void Initialize(NoteWindowClass* window);
    /// Binds the entry to the window that replaces its note window after a
    /// change of kind: that kind's field is set, the two others cleared. The
    /// text stays.
    void ChangeType(NoteWindowClass* window);

    /// The bound window (the first set, in the order of Event_Action), or none.
    NoteWindowClass* Window() const;

    /// Note titles are shown as typed.
    bool TextIsLiteral() const override { return true; }
};
