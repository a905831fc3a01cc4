/*
 * PressScope keeps the press being handled in two file-wide values: it sets them when made and
 * puts the previous values back when destroyed, so scopes nest. IsCMMClick and pressMenuPlace read
 * whatever the innermost live scope set, and they give false and nothing once every scope has
 * ended.
 */
#include "platform/Mouse.h"

#include "platform/Keys.h"

#include <QMouseEvent>

namespace platform {

namespace {
bool g_contextual = false;
std::optional<QPoint> g_menuPlace;
}  // namespace

bool isContextualPress(Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    return button == Qt::RightButton || (button == Qt::LeftButton && mods.testFlag(Qt::MetaModifier));
}

bool isContextualPress(const QMouseEvent& event)
{
    return isContextualPress(event.button(), event.modifiers());
}

bool IsCMMClick()
{
    return g_contextual;
}

std::optional<QPoint> pressMenuPlace()
{
    return g_menuPlace;
}

PressScope::PressScope(const QMouseEvent& event) : PressScope(isContextualPress(event), event.modifiers()) { }

PressScope::PressScope(bool contextual, Qt::KeyboardModifiers mods)
    : m_previousContextual(g_contextual), m_previousMenuPlace(g_menuPlace), m_keys(mods)
{
    g_contextual = contextual;
    // A mouse press has no menu place, so an outer keyboard scope's place is cleared rather than
    // inherited.
    g_menuPlace.reset();
}

PressScope::PressScope(const QPoint& menuPlace, Qt::KeyboardModifiers mods) : PressScope(true, mods)
{
    // This runs after the delegated constructor cleared the place, so only this overload leaves a
    // place set.
    g_menuPlace = menuPlace;
}

PressScope::~PressScope()
{
    g_contextual = m_previousContextual;
    g_menuPlace = m_previousMenuPlace;
}

}  // namespace platform
