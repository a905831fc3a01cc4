#pragma once
// A static text that shows a file-system path on several lines: the path is
// broken anywhere (a path has few blanks to break at), and a path too long
// for the label shows its end, after "…", which names the folder itself. The
// text stays the whole path; a tool tip shows it whole too.

#include <QLabel>

namespace settings {

class PathLabel : public QLabel {
    Q_OBJECT
public:
    explicit PathLabel(const QString& text, QWidget* parent = nullptr);

    /// The text as it is drawn in the label's present size.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// True when the text, broken anywhere, fits the label's height.
    bool fits(const QString& text) const;
};

}  // namespace settings
