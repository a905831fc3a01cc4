#include "platform/Mouse.h"

#include "platform/Keys.h"

#include <QMouseEvent>

namespace platform {

namespace {
bool g_contextual = false;
}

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

PressScope::PressScope(const QMouseEvent& event) : PressScope(isContextualPress(event), event.modifiers()) { }

PressScope::PressScope(bool contextual, Qt::KeyboardModifiers mods)
    : m_previousContextual(g_contextual), m_keys(mods)
{
    g_contextual = contextual;
}

PressScope::~PressScope()
{
    g_contextual = m_previousContextual;
}

}  // namespace platform
