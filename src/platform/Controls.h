#pragma once
// The small controls of the program's windows: a drawing canvas, static
// texts, the small pop-up arrow and the contextual menu filled at run time,
// plus the beep and the cursors.
//
// A control's events are raised synchronously to the handler bound to them
// (the std::function members); an unbound event does nothing and answers
// false. Mouse positions are in the control's own coordinates.

#include "platform/Graphics.h"

#include <QCursor>
#include <QLabel>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {

/// A control that draws itself; subclasses override the Event_ handlers.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    /// Runs once when its window opens (see Window::Open).
    virtual void Event_Open() { }
    virtual void Event_Paint(Graphics&) { }
    /// True takes the press: the drags and the release follow.
    virtual bool Event_MouseDown(int, int) { return false; }
    virtual void Event_MouseDrag(int, int) { }
    virtual void Event_MouseUp(int, int) { }
    virtual void Event_MouseEnter() { }
    virtual void Event_MouseExit() { }

    /// The window it sits on is the active window.
    bool Active() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    /// Paints again when its window becomes active or inactive, since what
    /// it draws may depend on Active().
    bool event(QEvent*) override;

private:
    bool m_pressTaken = false;
};

/// A one-line text label. By default it takes presses (MouseDown); with
/// setTakesMouse(false) presses go through to what lies under it.
///
/// Text() is the text as it was set; the label shows it shortened at its end
/// when very long (ShortenedAtEnd), so that a text of any length costs no
/// more to draw and measure than one as wide as the screen.
class StaticText : public QLabel {
    Q_OBJECT
public:
    explicit StaticText(QWidget* parent = nullptr);

    QString Text() const { return m_text; }
    void setText(const QString& text);
    QColor TextColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    void setTakesMouse(bool takes);

    std::function<bool(int, int)> MouseDown;

protected:
    void mousePressEvent(QMouseEvent*) override;

private:
    QString m_text;
    QColor m_textColor = Qt::black;
};

/// The small triangular arrow button. Facing: 0 right, 1 left, 2 down, 3 up.
class PopupArrow : public QWidget {
    Q_OBJECT
public:
    explicit PopupArrow(int facing, QWidget* parent = nullptr);

    int Facing() const { return m_facing; }

    std::function<bool(int, int)> MouseDown;
    std::function<void(int, int)> MouseUp;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;

private:
    int m_facing;
    bool m_pressTaken = false;
};

/// A pop-up menu filled at run time. Rows are items or separators; the chosen
/// row comes back through Action with its text, and ChosenRow() tells which
/// row it was while Action runs (two rows may show the same text).
class ContextualMenu : public QObject {
    Q_OBJECT
public:
    explicit ContextualMenu(QObject* parent = nullptr);

    void DeleteAllRows()
    {
        m_rows.clear();
        m_separators.clear();
    }
    /// An item showing `text`, whatever the text (also "-").
    void AddRow(const QString& text)
    {
        m_rows.append(text);
        m_separators.append(false);
    }
    void AddSeparator()
    {
        m_rows.append(QStringLiteral("-"));
        m_separators.append(true);
    }
    /// The rows in order; separators are "-".
    const QStringList& Rows() const { return m_rows; }
    const QStringList& Entries() const { return m_rows; }
    bool IsSeparator(int row) const { return m_separators.value(row, false); }

    /// Pops the menu up at the mouse (over `parent` when given), or where a
    /// contextual click made from the keyboard places it (pressMenuPlace()),
    /// and, when a row is chosen, raises Action with its text before it returns.
    void Open(QWidget* parent = nullptr);

    std::function<void(const QString&)> Action;
    /// The row being answered while Action runs; -1 at any other time.
    int ChosenRow() const { return m_chosenRow; }

    /// Replaces the pop-up of this one menu (tests): answers the text of the
    /// row to choose, or nothing. The row is the first item showing that
    /// text, letter case aside (ChosenRow() is -1 when none does). Takes
    /// precedence over the global hook.
    std::function<std::optional<QString>(const ContextualMenu&)> Chooser;
    /// The same by position: answers the row to choose, or nothing. Takes
    /// precedence over Chooser.
    std::function<std::optional<int>(const ContextualMenu&)> RowChooser;

    /// Replaces the pop-up (tests): the hook sees the menu and answers the
    /// chosen row's text, or an empty text for none. Nothing given restores
    /// the real pop-up. Returns the old hook.
    using PopupHook = std::function<QString(const ContextualMenu&)>;
    static PopupHook setPopupHook(PopupHook hook);

private:
    /// The first item showing the text (letter case aside), or -1.
    int itemRowOf(const QString& text) const;

    QStringList m_rows;
    QList<bool> m_separators;
    int m_chosenRow = -1;
};

/// The system beep. beepCount() counts them (tests).
void Beep();
int beepCount();

/// The cursors: the standard arrow and the two splitter cursors.
QCursor ArrowCursor();
QCursor VertSplitterCursor();  ///< over a vertical splitter bar (drags left/right)
QCursor HorzSplitterCursor();  ///< over a horizontal splitter bar (drags up/down)

}  // namespace platform
