/*
 * Builds two auto-repeating tool buttons that never take the focus and forwards their clicks to Up
 * and Down, doing nothing while a callback is unset; each resize stacks them as the top and bottom
 * halves.
 */
#include "settings/LittleArrows.h"

#include <QToolButton>

namespace settings {

namespace {
QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
}  // namespace

LittleArrows::LittleArrows(QWidget* parent)
    : QWidget(parent), m_up(arrowButton(Qt::UpArrow, this)), m_down(arrowButton(Qt::DownArrow, this))
{
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (Up)
            Up();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (Down)
            Down();
    });
}

void LittleArrows::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 23 gives 11 above and 12 below.
    m_down->setGeometry(0, half, width(), height() - half);
}

}  // namespace settings
