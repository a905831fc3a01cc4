#pragma once
// What a note window asks of the parts of the program that are built around
// it: the close rules and save prompt, the completed-items drawer and the
// colour-list editor. The application installs one NoteWindowServices object
// at start-up (NoteWindowServices::setCurrent); until then, and in tests that
// install none, closing a window simply closes it, no drawer opens and the
// colour editor is not shown.

#include <memory>

class NoteWindowClass;
class QuillpadW;
class ToDoNodeClass;

namespace frame {

/// The edge of its owner a completed-items drawer is attached to.
enum class DrawerEdge { Left, Right };

/// The edge a drawer of the given width opens on: the right edge while the
/// owner's right edge, the drawer and 20 pixels more stay within the main
/// screen's available width (only the main screen is looked at), else the
/// left edge.
DrawerEdge DrawerEdgeFor(const NoteWindowClass& owner, int drawerWidth);

/// The completed-items drawer of one note window, as the window uses it.
class CompletedItemsDrawer {
public:
    virtual ~CompletedItemsDrawer() = default;
    /// Takes its top and height from the owner's geometry.
    virtual void ResizeMe() = 0;
    /// Fills its list again with the completed parts of the owner's tree;
    /// afterwards its list has no selected row.
    virtual void UpdateMyList() = 0;
    /// Attaches it to the given edge of its owner and shows it.
    virtual void ShowWithin(NoteWindowClass& owner, DrawerEdge edge) = 0;
    /// Closes the drawer window.
    virtual void Close() = 0;
    /// Its width in pixels (260 in its layout).
    virtual int Width() const = 0;
    /// The drawer is on screen.
    virtual bool Visible() const { return true; }
    /// Its list "ToDoLB" has a selected row.
    virtual bool ListHasSelection() const = 0;
    /// Selects, in its list when that has no selection, the row of the node.
    virtual void HighlightSelectedNote(ToDoNodeClass* node) = 0;
    /// Gives its list the keyboard focus.
    virtual void FocusList() = 0;
    /// Repaints the drawer in full.
    virtual void Refresh() = 0;
    /// Forgets its current item and leaves its list without a selected row
    /// (the owner's list took the selection).
    virtual void ClearSelection() { }
};

class NoteWindowServices {
public:
    virtual ~NoteWindowServices() = default;

    /// Runs before a window closes, also for its Close operation; true keeps
    /// the window open. The default closes.
    virtual bool CancelClose(NoteWindowClass& /*window*/, bool /*appQuitting*/) { return false; }
    /// The window is closing (after CancelClose let it go).
    virtual void Close(NoteWindowClass& /*window*/) { }
    /// Opens a new completed-items drawer on the window the way the note
    /// window's command does (held in MyDrawer, its length taken from the
    /// window, on the edge with room, filled); false when drawers are not
    /// available.
    virtual bool OpenDrawer(NoteWindowClass& /*owner*/) { return false; }
    /// Shows the colour-list editor modally within the window; returns when
    /// the editor has closed.
    virtual void ShowCustomColors(QuillpadW& /*window*/) { }

    /// The services in force (a do-nothing instance until one is installed).
    static NoteWindowServices& current();
    /// Installs the services (nothing given restores the defaults); returns the old ones.
    static std::shared_ptr<NoteWindowServices> setCurrent(std::shared_ptr<NoteWindowServices> services);
};

}  // namespace frame
