#pragma once
// The about box, which is also the start-up splash: a small floating window
// with the program's title, its version, its package information and its
// icon. It closes itself 2000 ms after it was made unless the About command
// switched its timer off; "Close" and "Close Window" (Ctrl+W) close it too.
// There is one at most: _implicitInstance() finds the open one or makes a
// new one, which shows itself at once.

#include "platform/MenuItem.h"
#include "platform/Window.h"

class QLabel;
class QPushButton;
class QTimer;

namespace platform {
class Canvas;
class Graphics;
}  // namespace platform

class SplashW : public platform::Window {
    Q_OBJECT
public:
    /// The open about box, or a new one (shown, its timer running).
    static SplashW* _implicitInstance();
    /// The open about box, or none.
    static SplashW* OpenWindow();

    /// Start-up: the about box shown as the splash, painted at once, with the
    /// event loop run once; it closes itself when its timer ends.
    static SplashW* ShowSplash();
    /// The About command: the about box (the splash still on screen, or a
    /// new one) with its timer off, brought to the front.
    static SplashW* ShowAbout();

    /// Shows the window and brings it to the front.
    void Show();

    // ---- controls ----
    QLabel* TitleST() const;
    QLabel* VersionST() const;
    QLabel* InfoST() const;
    QPushButton* PushButton1() const;
    QTimer* Timer1() const;
    /// The timer's mode: 0 off, 1 single shot (as made).
    void SetTimerMode(int mode);

    // ---- handlers ----
    void VersionST_Open();
    void InfoST_Open();
    void Timer1_Action();
    void PushButton1_Action();
    void Canvas1_Paint(platform::Graphics& g);
    bool _FileCloseWindow_Action();

    void Event_Open() override;
    /// Enables "Close Window".
    void Event_EnableMenuItems() override;

    // Menu handlers: the about box answers "Close Window".
    bool hasMenuHandler(const QString& itemName) const override;
    bool invokeMenuHandler(const QString& itemName) override;

    /// The timer's period.
    static constexpr int kSplashMilliseconds = 2000;

protected:
    /// Escape closes the box, as "Close" does.
    bool escapePressed() override;
    /// While it is the splash, the box stays in front of the windows that
    /// start-up opens after it (the notes reopened from the last session).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SplashW();
};

namespace settings {

/// "Version: " + major.minor.bug + " " + the stage word + " " + build.
QString VersionText(int major, int minor, int bug, int stageCode, int build);
/// The word of a stage code: "Development", "Alpha", "Beta", "Build", or empty.
QString StageWord(int stageCode);
/// The package information with each ", " starting a new line.
QString InfoText(const QString& packageInfo);

}  // namespace settings
