#pragma once
// A tab panel: a row of tabs over a framed page area. Controls are placed on
// the panel (as its children, in window coordinates through the window's
// placements) and belong to one page each; only the selected page's controls
// show.

#include <QStringList>
#include <QWidget>

#include <vector>

class QTabBar;

namespace settings {

class TabPanel : public QWidget {
    Q_OBJECT
public:
    explicit TabPanel(const QStringList& tabs, QWidget* parent = nullptr);

    /// The selected page, from 0.
    int Value() const;
    void setValue(int page);
    int PageCount() const;
    QTabBar* tabBar() const { return m_tabs; }

    /// Puts a control (a child of the panel) on a page.
    void addToPage(int page, QWidget* control);
    /// The page a control is on, or -1.
    int pageOf(const QWidget* control) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage(int page);

    QTabBar* m_tabs;
    std::vector<std::pair<QWidget*, int>> m_controls;
};

}  // namespace settings
