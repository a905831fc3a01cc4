#pragma once
// The message console: a small floating window that shows the program's
// failure reports one at a time, newest first, with buttons to page through
// them and to dismiss them. Reports enter its queue only through
// GlobalModule::MsgBox_cb.

#include "platform/Controls.h"
#include "platform/Window.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QPushButton;
class QTextEdit;
class QTimer;

namespace GlobalModule {

/// The queued reports, newest at index 0. Holds at most app::kMaxConsoleMessages.
extern QStringList ConsoleMessages;

/// Queues a report and shows it on the console, opening the console when it
/// is closed. A failure raised while the console shows a report does not
/// report itself again: it is queued, and the report being shown stays on
/// the screen.
void MsgBox_cb(const QString& message);

}  // namespace GlobalModule

namespace app {

/// The queue keeps this many reports; beyond it the oldest one is dropped.
inline constexpr int kMaxConsoleMessages = 100;

/// The picture of the program's icon, scaled to the control.
class ConsoleIconCanvas : public platform::Canvas {
    Q_OBJECT
public:
    using platform::Canvas::Canvas;
    void Event_Paint(platform::Graphics& g) override;
};

}  // namespace app

class MsgConsoleW : public platform::Window {
    Q_OBJECT
public:
    /// The open console; made and shown when none is open.
    static MsgConsoleW* Instance();
    /// The open console, or none.
    static MsgConsoleW* Existing();

    /// Index in GlobalModule::ConsoleMessages of the report shown.
    qint32 myMessagePointer = 0;

    /// Shows the newest report and sets the paging buttons.
    void ShowWindow();
    /// Puts one report into the text field (the part before its first empty
    /// line in bold) and updates the counter; myMessagePointer stays.
    void ShowMessage(const QString& message);

    app::ConsoleIconCanvas* Canvas1() const { return m_canvas; }
    QTextEdit* MessageEF() const { return m_message; }
    QPushButton* PrevB() const { return m_prev; }
    QPushButton* NextB() const { return m_next; }
    platform::StaticText* NumMessagesST() const { return m_count; }
    QPushButton* OkayB() const { return m_okay; }
    QTimer* InterfaceTimer() const { return m_timer; }

    // Handlers, public so that tests can raise them as the controls do.
    void OkayB_Action();
    void NextB_Action();
    void PrevB_Action();
    /// Shows "OK All" on the OK button while Alt (the Option key) is held, else "OK".
    void InterfaceTimer_Action();

protected:
    void Event_Open() override;
    void Event_Close() override;
    /// Escape closes the console, as its close box does: the messages stay queued.
    bool escapePressed() override;

private:
    MsgConsoleW();
    /// Next is shown while an older report exists, Previous while a newer one does.
    void applyPagingRule();
    /// Gives the counter a smaller type when its text is wider than the label.
    void fitCounterText();

    app::ConsoleIconCanvas* m_canvas;
    QTextEdit* m_message;
    QPushButton* m_prev;
    QPushButton* m_next;
    platform::StaticText* m_count;
    QPushButton* m_okay;
    QTimer* m_timer;

    static QPointer<MsgConsoleW> s_console;
};
