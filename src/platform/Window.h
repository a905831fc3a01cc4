#pragma once
// The program's window base: logical geometry, the title with the modified
// mark, the frame kinds, controls looked up by name with edge locks, and the
// window events raised synchronously to virtual Event_ handlers.
//
// Geometry is kept by the window itself, not read back from Qt: Left and Top
// are the content area's global position, Width and Height its size, and each
// control has a logical rectangle in window coordinates. A change of the
// window's size moves and stretches the controls by their edge locks before
// the setter returns. Control sizes may go negative (a shaded note drives its
// list's height below zero); only what is handed to Qt is clamped at zero, so
// un-shading restores every control exactly.
//
// The frameless window never gets a Qt minimum size; its minimum is kept in
// MinWidth/MinHeight for the code that resizes it.

#include "platform/Graphics.h"
#include "platform/MenuItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

enum class FrameKind {
    Document,  ///< a normal frame
    Metal,     ///< a normal frame over a painted brushed-metal background
    PlainBox,  ///< no frame at all: the window draws its own
};

/// Edges of a control kept at their distance from the same edge of the window.
struct Locks {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

class Window;

/// The logical rectangle of one control, in window coordinates.
class Placement {
public:
    const QString& name() const { return m_name; }
    QWidget* widget() const { return m_widget; }
    /// The control it is a child of (it moves with it), or none on the window.
    Placement* parent() const { return m_parent; }
    Window& window() const { return *m_window; }
    Locks locks;

    int Left() const { return m_rect.x(); }
    int Top() const { return m_rect.y(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    /// Moving a control moves its children with it.
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);

    bool Visible() const;
    void setVisible(bool visible);

private:
    friend class Window;
    Placement(Window* window, QString name, QWidget* widget, Placement* parent, int left, int top, int width,
              int height, Locks locks);
    void moveBy(int dx, int dy);  // this control and its children
    void apply();                 // hands the clamped rectangle to Qt

    Window* m_window;
    QString m_name;
    QPointer<QWidget> m_widget;
    Placement* m_parent;
    QPoint m_rect;  // left, top
    int m_width;
    int m_height;
};

class Window : public QWidget, public MenuHandlerHost {
    Q_OBJECT
public:
    explicit Window(FrameKind frame, QWidget* parent = nullptr);
    ~Window() override;

    FrameKind frameKind() const { return m_frame; }

    // ---- geometry (content area, global coordinates) ----
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void setLeft(int left) { setBounds(left, m_top, m_width, m_height); }
    void setTop(int top) { setBounds(m_left, top, m_width, m_height); }
    void setWidth(int width) { setBounds(m_left, m_top, width, m_height); }
    void setHeight(int height) { setBounds(m_left, m_top, m_width, height); }
    /// Moves and sizes the window; a size change lays the controls out by
    /// their locks before it returns. Sizes below 1 are taken as 1.
    void setBounds(int left, int top, int width, int height);

    int MinWidth() const { return m_minWidth; }
    int MinHeight() const { return m_minHeight; }
    /// The least size; framed windows pass it on to Qt, the frameless one keeps it for its own code.
    void setMinimumBounds(int width, int height);

    // ---- title and modified mark ----
    /// The title as the program set it ("[*]" typed by the user is kept as text).
    QString Title() const { return m_title; }
    void setTitle(const QString& title);
    bool isModifiedMark() const { return isWindowModified(); }
    void setModifiedMark(bool modified) { setWindowModified(modified); }

    // ---- background ----
    bool HasBackColor() const { return m_hasBackColor; }
    void setHasBackColor(bool has);
    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor& color);

    // ---- controls ----
    /// Registers a positioned control (the window or `parent` becomes its Qt
    /// parent) with its rectangle in window coordinates.
    Placement& addControl(const QString& name, QWidget* widget, int left, int top, int width, int height,
                          Locks locks, Placement* parent = nullptr);
    /// Registers a control without a rectangle (a contextual menu); the window owns it.
    void addControlObject(const QString& name, QObject* object);

    QWidget* control(const QString& name) const;
    QObject* controlObject(const QString& name) const;
    Placement* placement(const QString& name) const;
    Placement* placementOf(const QWidget* widget) const;
    /// Positioned controls in creation order.
    int ControlCount() const { return int(m_controls.size()); }
    Placement& Control(int index) const { return *m_controls.at(std::size_t(index)); }

    /// A widget placed on the window above the content (a menu bar); the
    /// content area, and with it Top and Height, begins below it.
    void setTopBar(QWidget* bar);
    int contentInset() const { return m_inset; }

    // ---- life ----
    /// Finishes construction: opens the controls (a Canvas's Event_Open, then
    /// Event_ControlOpen), then runs the window's Event_Open. The most derived
    /// class calls it at the end of its constructor.
    void Open();
    /// Closes through Event_CancelClose(false); answers true when the window closed.
    /// (Requests from the desktop are held back by Qt while a modal dialog
    /// blocks the window.)
    bool Close();
    /// Closes because the program quits: Event_CancelClose(true) decides, then
    /// Event_Close runs and the window closes without being asked again. False
    /// (the window stays open) when the event answered true or while a
    /// window-modal dialog is open on the window.
    bool CloseForQuit();
    /// A window-modal dialog of this window is open.
    bool hasModalDialog() const;

    // ---- menu handlers bound by item name ----
    /// Binds a handler of this window to a menu item name.
    void AddMenuHandler(const QString& itemName, MenuHandlerTable::Handler handler)
    {
        m_menuHandlers.AddMenuHandler(itemName, std::move(handler));
    }
    bool hasMenuHandler(const QString& itemName) const override { return m_menuHandlers.has(itemName); }
    bool invokeMenuHandler(const QString& itemName) override { return m_menuHandlers.invoke(itemName); }
    void enableMenuItems() override { Event_EnableMenuItems(); }
    /// Repaints the whole window soon.
    void Refresh() { update(); }
    /// Draws at once, outside the paint handler: `draw` paints over the
    /// window's next repaint, which happens before this returns.
    void DrawNow(const std::function<void(Graphics&)>& draw);

    // ---- events: override to handle (framework order and meaning) ----
    /// Raised first when the window opens: bind the window's menu handlers here.
    virtual void AddMenuHandlers() { }
    /// The window's share of the menu update while it is the front window.
    virtual void Event_EnableMenuItems() { }
    /// Each positioned control opens, in creation order, before the window.
    virtual void Event_ControlOpen(Placement& /*control*/) { }
    virtual void Event_Open() { }
    /// True keeps the window open.
    virtual bool Event_CancelClose(bool /*appQuitting*/) { return false; }
    virtual void Event_Close() { }
    /// Paints over the background, under the controls.
    virtual void Event_Paint(Graphics&) { }
    /// A press on the window outside its controls; true takes the press.
    virtual bool Event_MouseDown(int /*x*/, int /*y*/) { return false; }
    virtual void Event_MouseDrag(int /*x*/, int /*y*/) { }
    virtual void Event_MouseUp(int /*x*/, int /*y*/) { }
    /// A key no control consumed; true consumes it.
    virtual bool Event_KeyDown(const QString& /*key*/) { return false; }
    virtual void Event_Activate() { }
    /// The user resized a framed window (live, at each step).
    virtual void Event_Resizing() { }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void changeEvent(QEvent*) override;

    /// Paints the frame's background (white, the back colour or brushed metal).
    virtual void paintBackground(QPainter& painter);

    /// Escape (without modifiers) that no control took: a window with a
    /// Cancel or Close button gives it that button's meaning and answers
    /// true. By default Escape goes on as any other key.
    virtual bool escapePressed() { return false; }

private:
    friend class Placement;
    void layoutByLocks(int dw, int dh);
    void applyGeometryToQt();
    QPoint contentPoint(const QPointF& widgetPos) const;

    FrameKind m_frame;
    int m_left = 0;
    int m_top = 0;
    int m_width = 100;
    int m_height = 100;
    int m_minWidth = 0;
    int m_minHeight = 0;
    int m_inset = 0;
    QString m_title;
    bool m_hasBackColor = false;
    QColor m_backColor = Qt::white;
    bool m_pressTaken = false;
    bool m_settingGeometry = false;
    bool m_closing = false;
    bool m_closeDecided = false;  // the quit let it close: do not ask again
    MenuHandlerTable m_menuHandlers;
    QPointer<QWidget> m_topBar;
    std::vector<std::unique_ptr<Placement>> m_controls;
    std::vector<std::pair<QString, QPointer<QObject>>> m_objects;
    std::function<void(Graphics&)> m_drawNow;
};

/// The title as Qt gets it: the user's "[*]" doubled so it shows as text,
/// and the modified-mark placeholder appended.
QString titleWithModifiedPlaceholder(const QString& title);

}  // namespace platform
