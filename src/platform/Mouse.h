#pragma once
// The press being handled. A contextual click is a press of the secondary
// button, or of the primary button with the Control (Meta) key held; the
// widgets record each press while they raise its events, so that handlers can
// ask IsCMMClick() about "the press being handled".

#include "platform/Keys.h"

#include <QPoint>
#include <Qt>

#include <optional>

class QMouseEvent;

namespace platform {

/// True for a contextual-menu click.
bool isContextualPress(Qt::MouseButton button, Qt::KeyboardModifiers mods);
bool isContextualPress(const QMouseEvent& event);

/// The press being handled is a contextual click (false outside a press).
bool IsCMMClick();

/// Where a menu opened for the press being handled belongs, in global
/// coordinates, when that is not at the mouse: a contextual click made from
/// the keyboard (the Menu key, Shift+F10) places the menu at the row or place
/// it stands for. Nothing for a press of the mouse and outside a press.
std::optional<QPoint> pressMenuPlace();

/// Records a press (and its modifiers, see platform::keyboard()) for its lifetime.
class PressScope {
public:
    explicit PressScope(const QMouseEvent& event);
    /// For tests and synthetic presses.
    explicit PressScope(bool contextual, Qt::KeyboardModifiers mods = Qt::NoModifier);
    /// A contextual click made from the keyboard; its menu opens at
    /// `menuPlace` (global coordinates).
    PressScope(const QPoint& menuPlace, Qt::KeyboardModifiers mods);
    ~PressScope();
    PressScope(const PressScope&) = delete;
    PressScope& operator=(const PressScope&) = delete;

private:
    bool m_previousContextual;
    std::optional<QPoint> m_previousMenuPlace;
    KeyboardScope m_keys;
};

}  // namespace platform
