/*
 * Puts a QTabBar above a frame it paints itself, and shows or hides the registered controls
 * itself, because they are its direct children rather than stacked pages. Selecting a tab fires
 * currentChanged, which runs showPage. addToPage sets a new control's visibility from whichever
 * page is selected at that moment.
 */
#include "settings/TabPanel.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace settings {

TabPanel::TabPanel(const QStringList& tabs, QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this))
{
    // The paintEvent frame supplies the base line, so the bar draws none.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(false);
    for (const QString& tab : tabs)
        m_tabs->addTab(tab);
    connect(m_tabs, &QTabBar::currentChanged, this, &TabPanel::showPage);
}

int TabPanel::Value() const
{
    return m_tabs->currentIndex();
}

void TabPanel::setValue(int page)
{
    m_tabs->setCurrentIndex(page);
}

int TabPanel::PageCount() const
{
    return m_tabs->count();
}

void TabPanel::addToPage(int page, QWidget* control)
{
    // A control added twice gets two entries, and pageOf reports the first one.
    m_controls.emplace_back(control, page);
    control->setVisible(page == Value());
}

int TabPanel::pageOf(const QWidget* control) const
{
    for (const auto& [widget, page] : m_controls) {
        if (widget == control)
            return page;
    }
    return -1;
}

void TabPanel::showPage(int page)
{
    // Hide the old page first, so the focus never rests on a hidden control.
    for (const auto& [widget, onPage] : m_controls) {
        if (onPage != page)
            widget->hide();
    }
    for (const auto& [widget, onPage] : m_controls) {
        if (onPage == page)
            widget->show();
    }
}

QSize TabPanel::sizeHint() const
{
    const QSize tabs = m_tabs->sizeHint();
    // Leaves 8 pixels of width and 40 of page height around the tabs.
    return {tabs.width() + 8, tabs.height() + 40};
}

void TabPanel::resizeEvent(QResizeEvent*)
{
    const QSize hint = m_tabs->sizeHint();
    // Centres the bar and clips it to the panel. Example: a 300 hint in a 400-wide panel puts it
    // at x = 50.
    const int width = std::min(hint.width(), this->width());
    m_tabs->setGeometry((this->width() - width) / 2, 0, width, hint.height());
}

void TabPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts halfway down the bar, so the tabs sit across its top edge.
    const int top = m_tabs->height() / 2;
    frame.rect = QRect(0, top, width(), height() - top);
    frame.tabBarSize = m_tabs->size();
    frame.tabBarRect = m_tabs->geometry();
    frame.shape = QTabBar::RoundedNorth;
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

}  // namespace settings
