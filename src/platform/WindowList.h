#pragma once
// The program's open windows in activation order, front first: the list the
// menu enabling, the Window menu's check marks, the save-all pass, the quit
// and the change of font sizes walk.
//
// Every platform::Window enters the list when it is made; other top-level
// widgets of the program may be added. A window comes to the front when it is
// shown and when it becomes the active window, and leaves the list when it
// closes or is destroyed.

#include "platform/WindowManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {

class Window;

class WindowList : public QObject {
    Q_OBJECT
public:
    /// The number of open windows.
    int Count() const;
    /// The window at a place counted from the front (0); nullptr outside.
    QWidget* At(int index) const;
    /// The front window, or nullptr.
    QWidget* Front() const;
    bool contains(const QWidget* window) const;
    /// The open windows, front first.
    QList<QWidget*> snapshot() const;
    /// A count that changes whenever a window enters or leaves the list (not
    /// when one comes to the front).
    quint64 revision() const { return m_revision; }

    /// Enters a window (at the back; it comes to the front when shown).
    void add(QWidget* window);
    void remove(QWidget* window);
    void bringToFront(QWidget* window);

    /// What the quit's walk does at a window that stays open.
    enum class QuitWalk {
        StopAtFirst,  ///< the walk ends there: the windows behind it stay open
        AskEvery,     ///< the walk goes on: every window is asked
    };
    /// Told of each window once the walk has asked it: the window when it
    /// stayed open, nullptr when it closed.
    using QuitStep = std::function<void(QWidget* stayedOpen)>;

    /// The quit's walk over the windows, front to back: each window is asked
    /// whether it may close with the quitting flag (a platform::Window by its
    /// Event_CancelClose(true), then it runs Event_Close and closes without
    /// asking again; any other widget by its close()). True when every window
    /// closed; false when one stayed open, and then, with StopAtFirst, the
    /// windows behind it were not asked. Also false, asking no window, while a
    /// modal dialog is open or while a walk is already running.
    bool closeAllForQuit(QuitWalk walk = QuitWalk::StopAtFirst, const QuitStep& step = {});

    /// How ShowWithoutActivating brings a minimised window back: a request
    /// that leaves the window manager to bring it back without activating it
    /// (AskToRestoreWithoutActivating); true when the request was made. Tests
    /// put their own.
    using RestoreRequest = std::function<bool(QWidget& window)>;
    void setRestoreRequest(RestoreRequest request) { m_restoreRequest = std::move(request); }
    /// Asks, as the restore request does, that the minimised window come
    /// back without being activated; true when asked. Until the window has
    /// come back, it is among those restoreLeftMinimised brings back.
    bool askToRestore(QWidget& window);
    /// Brings back from the minimised state the windows that askToRestore
    /// asked for and that stayed minimised since (a window manager that does
    /// not answer the request), as ShowInFront brings a window back but
    /// neither raised nor made active; the window manager may still activate
    /// them. A window that came back and was minimised again stays so.
    void restoreLeftMinimised();

    /// Raised by a platform::Window when it has opened (its controls and its
    /// Event_Open have run): the program can dress it (menus, shortcuts).
    void announceOpened(Window* window) { emit windowOpened(window); }

signals:
    void windowOpened(platform::Window* window);
    /// The list changed: a window entered, left or came to the front.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> m_windows;
    /// The windows askToRestore asked for that have not come back yet.
    QList<QPointer<QWidget>> m_restoring;
    RestoreRequest m_restoreRequest = AskToRestoreWithoutActivating;
    quint64 m_revision = 0;
    bool m_quitting = false;
    void prune() const;
};

/// The program's one window list.
WindowList& windows();

/// Brings a window the user asked for to the front: shown, back from the
/// minimised state (a maximised window stays maximised), raised and active.
void ShowInFront(QWidget& window);
/// Shows a window without taking the keyboard from the window that has it:
/// shown and back from the minimised state, neither raised nor made active
/// (the window manager stacks it as it stacks such windows), and put in
/// front of the window list, as showing it puts a window there. A minimised
/// window is brought back by the window manager, asked to
/// (WindowList::askToRestore), a moment later; where no window manager can be
/// asked, at once.
void ShowWithoutActivating(QWidget& window);

/// How a window that the program opens or brings up for the user is shown.
enum class Showing {
    InFront,            ///< ShowInFront: the keyboard goes to it
    WithoutActivating,  ///< ShowWithoutActivating: the keyboard stays where it is
};
/// Shows the window as `showing` says.
void Show(QWidget& window, Showing showing);

}  // namespace platform
