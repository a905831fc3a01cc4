#pragma once
// The small up and down arrow buttons beside a number: two stacked arrow
// buttons that raise Up and Down (repeating while held).

#include <QWidget>

#include <functional>

class QToolButton;

namespace settings {

class LittleArrows : public QWidget {
    Q_OBJECT
public:
    explicit LittleArrows(QWidget* parent = nullptr);

    std::function<void()> Up;
    std::function<void()> Down;

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

}  // namespace settings
