/*
 * Builds the about box by hand from labels, a Close button, an icon canvas and a single-shot
 * timer, each registered under a name that the accessors look up again. Construction fills the
 * version and package texts from the build information, fits the window to the desktop's fonts,
 * then starts the timer. While the timer runs, the box filters every application event so that
 * windows shown later do not cover the splash. The timer, Close, Escape and Close Window all end
 * in Close(); the About command instead stops both the timer and the filter through
 * SetTimerMode(0). One guarded pointer, shared by _implicitInstance and OpenWindow, holds the
 * single instance.
 */
#include "settings/SplashW.h"

#include "platform/BuildInfo.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/ProgramIcon.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"
#include "settings/FitToFont.h"
#include "settings/ProgramShortcuts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {

// One name serves enabling, handler lookup and dispatch, so the three always agree.
const QString kFileCloseWindow = QStringLiteral("FileCloseWindow");

// QPointer clears itself when the window is destroyed, so a destroyed box is replaced rather than
// reused.
QPointer<SplashW>& instance()
{
    static QPointer<SplashW> window;
    return window;
}

/// The canvas of the icon: its paint event goes to the about box.
class IconCanvas : public platform::Canvas {
public:
    // NoFocus keeps Tab and the keyboard off the icon.
    explicit IconCanvas(SplashW& owner) : m_owner(owner) { setFocusPolicy(Qt::NoFocus); }
    void Event_Paint(platform::Graphics& g) override { m_owner.Canvas1_Paint(g); }

private:
    SplashW& m_owner;
};

// Plain text keeps package information from being read as rich text. Black text stays readable
// whatever the palette says.
QLabel* label(const QString& text, bool multiline)
{
    auto* st = new QLabel(text);
    st->setTextFormat(Qt::PlainText);
    st->setWordWrap(multiline);
    st->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The information text reaches down over the "Close" button: clicks go
    // through the texts to whatever lies below them.
    st->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = st->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    st->setPalette(palette);
    return st;
}

}  // namespace

namespace settings {

// Any code outside 0..3 gives an empty word.
QString StageWord(int stageCode)
{
    switch (stageCode) {
    case 0: return QStringLiteral("Development");
    case 1: return QStringLiteral("Alpha");
    case 2: return QStringLiteral("Beta");
    case 3: return QStringLiteral("Build");
    default: return {};
    }
}

// Example: 1, 2, 3, stage 2, build 5 gives "Version: 1.2.3 Beta 5". An unknown stage leaves two
// spaces before the build.
QString VersionText(int major, int minor, int bug, int stageCode, int build)
{
    return QStringLiteral("Version: ") + platform::Str(qint64(major)) + u'.' + platform::Str(qint64(minor)) +
        u'.' + platform::Str(qint64(bug)) + u' ' + StageWord(stageCode) + u' ' + platform::Str(qint64(build));
}

// Works on a copy, because replace edits in place. Example: "a, b" becomes "a", a line ending,
// then "b".
QString InfoText(const QString& packageInfo)
{
    return QString(packageInfo).replace(QStringLiteral(", "), platform::kLineEnding);
}

}  // namespace settings

// ---------------------------------------------------------------- the one window

SplashW* SplashW::_implicitInstance()
{
    QPointer<SplashW>& window = instance();
    if (!window)
        window = new SplashW;
    return window;
}

SplashW* SplashW::OpenWindow()
{
    return instance();
}

// repaint() and one pass of the event loop get the splash drawn now, before start-up goes on
// without returning to the event loop.
SplashW* SplashW::ShowSplash()
{
    SplashW* splash = _implicitInstance();
    splash->Show();
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}

SplashW* SplashW::ShowAbout()
{
    SplashW* about = _implicitInstance();
    // Stops the timer and removes the event filter, so the box stays until closed and no longer
    // pushes itself in front of new windows.
    about->SetTimerMode(0);
    about->Show();
    return about;
}

void SplashW::Show()
{
    show();
    raise();
    activateWindow();
}

SplashW::SplashW() : platform::Window(platform::FrameKind::Document)
{
    // A floating window without close box, not resizable.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The starting size is fixed here. FitToFont may scale it below, and Event_Open later centres
    // the window.
    setTitle(QStringLiteral("About Quillpads"));
    setBounds(0, 0, 357, 163);

    QLabel* title = label(QStringLiteral("Quillpads"), true);
    QFont titleFont = title->font();
    // The title is drawn 1.6 times the label's normal point size, and bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    addControl(QStringLiteral("TitleST"), title, 182, 19, 150, 20, {});
    addControl(QStringLiteral("VersionST"), label(QStringLiteral("Version:"), false), 182, 46, 150, 20, {});

    // The timer is single shot. It is only started further down, after Open(), so its 2000 ms
    // count from the end of construction.
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setInterval(kSplashMilliseconds);
    addControlObject(QStringLiteral("Timer1"), timer);
    connect(timer, &QTimer::timeout, this, &SplashW::Timer1_Action);

    auto* close = new QPushButton(QStringLiteral("Close"));
    // Not auto-default, so keyboard focus does not make the button the window's default.
    close->setAutoDefault(false);
    addControl(QStringLiteral("PushButton1"), close, 263, 122, 69, 20, {});
    connect(close, &QPushButton::clicked, this, &SplashW::PushButton1_Action);
    addControl(QStringLiteral("InfoST"), label(QStringLiteral("Info"), true), 182, 78, 150, 55, {});
    addControl(QStringLiteral("Canvas1"), new IconCanvas(*this), 20, 19, 128, 128, {});

    // The labels are filled before the window is fitted to the desktop's
    // fonts, so that the version text is measured too.
    VersionST_Open();
    InfoST_Open();
    // FitToFont scales the placements. A factor of exactly 1.0 means nothing changed, so the
    // canvas is left alone.
    const double factor = settings::FitToFont(*this);
    // The icon keeps its own size; the texts move right of it.
    if (factor != 1.0) {
        platform::Placement* canvas = placement(QStringLiteral("Canvas1"));
        canvas->setWidth(128);
        canvas->setHeight(128);
    }
    // Fixed only after fitting, so the fitted size is the one locked in.
    setFixedSize(Width(), Height());
    // The shortcuts let Ctrl+W reach _FileCloseWindow_Action through invokeMenuHandler.
    settings::InstallProgramShortcuts(*this);
    Open();
    timer->start();
    // Start-up goes on with the splash on screen and shows the notes of the
    // last session: each of them would cover the splash.
    qApp->installEventFilter(this);
    show();
}

bool SplashW::eventFilter(QObject* watched, QEvent* event)
{
    // Only Show events of other objects matter. The filter never consumes an event; each one is
    // passed on below.
    if (event->type() == QEvent::Show && watched != this) {
        // qobject_cast gives null for non-widgets, which the check below skips.
        const auto* shown = qobject_cast<QWidget*>(watched);
        // A modal window (an alert of the start-up) stays in front.
        if (shown && shown->isWindow() && !shown->isModal() && !QApplication::activeModalWidget() &&
            Timer1()->isActive())
            QTimer::singleShot(0, this, [this] {
                // The raise is deferred until the new window has finished showing. The timer is
                // checked again because the box may have timed out or been switched to About in
                // the meantime.
                if (Timer1()->isActive())
                    raise();
            });
    }
    return platform::Window::eventFilter(watched, event);
}

QLabel* SplashW::TitleST() const
{
    return qobject_cast<QLabel*>(control(QStringLiteral("TitleST")));
}
QLabel* SplashW::VersionST() const
{
    return qobject_cast<QLabel*>(control(QStringLiteral("VersionST")));
}
QLabel* SplashW::InfoST() const
{
    return qobject_cast<QLabel*>(control(QStringLiteral("InfoST")));
}
QPushButton* SplashW::PushButton1() const
{
    return qobject_cast<QPushButton*>(control(QStringLiteral("PushButton1")));
}
QTimer* SplashW::Timer1() const
{
    return qobject_cast<QTimer*>(controlObject(QStringLiteral("Timer1")));
}

// Any nonzero mode restarts the full 2000 ms and reinstalls the filter.
void SplashW::SetTimerMode(int mode)
{
    if (mode == 0) {
        Timer1()->stop();
        qApp->removeEventFilter(this);
    } else {
        Timer1()->start();
        qApp->installEventFilter(this);
    }
}

// ---------------------------------------------------------------- handlers

void SplashW::Event_Open()
{
    // Centred horizontally on the main screen, 50 pixels above its middle.
    const QRect screen =
        platform::screens().count() > 0 ? platform::screens().bounds(0) : QRect(0, 0, 1024, 768);
    // Example: a 1920x1080 screen at the origin with a 357x163 box gives left floor(781.5) = 781.
    const int left = screen.x() + int(std::floor(screen.width() / 2.0 - Width() / 2.0));
    // With the same example, top is floor(540 - 81.5 - 50) = 408.
    const int top = screen.y() + int(std::floor(screen.height() / 2.0 - Height() / 2.0 - 50));
    setBounds(left, top, Width(), Height());
}

void SplashW::VersionST_Open()
{
    using platform::BuildInfo;
    VersionST()->setText(settings::VersionText(BuildInfo::MajorVersion, BuildInfo::MinorVersion,
                                               BuildInfo::BugVersion, BuildInfo::StageCode,
                                               BuildInfo::NonReleaseVersion));
}

void SplashW::InfoST_Open()
{
    InfoST()->setText(settings::InfoText(QString::fromUtf8(platform::BuildInfo::PackageInfo)));
}

void SplashW::Timer1_Action()
{
    Close();
}

void SplashW::PushButton1_Action()
{
    Close();
}

// Closes through the button's handler and answers true.
bool SplashW::escapePressed()
{
    PushButton1_Action();
    return true;
}

// invokeMenuHandler returns this false as its own result.
bool SplashW::_FileCloseWindow_Action()
{
    Close();
    return false;
}

void SplashW::Canvas1_Paint(platform::Graphics& g)
{
    // Draws the pixmap at the canvas's top-left corner, unscaled; the canvas is kept at 128x128
    // after fitting.
    g.painter().drawPixmap(0, 0, QPDicon());
}

void SplashW::Event_EnableMenuItems()
{
    // When no such menu item exists, nothing is enabled.
    if (platform::MenuItem* item = platform::findMenuItem(kFileCloseWindow))
        item->Enable();
}

bool SplashW::hasMenuHandler(const QString& itemName) const
{
    return itemName == kFileCloseWindow;
}

// Every other item name goes unanswered, with false.
bool SplashW::invokeMenuHandler(const QString& itemName)
{
    if (itemName == kFileCloseWindow)
        return _FileCloseWindow_Action();
    return false;
}
