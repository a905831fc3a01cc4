#include "app/MsgConsoleW.h"

#include "model/XMLPreferences.h"
#include "platform/Keys.h"
#include "platform/ProgramIcon.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <exception>

namespace GlobalModule {

QStringList ConsoleMessages;

namespace {
// True while MsgBox_cb shows a report: a failure raised meanwhile is only queued.
bool g_reporting = false;
}  // namespace

void MsgBox_cb(const QString& message)
{
    ConsoleMessages.prepend(message);
    while (ConsoleMessages.size() > app::kMaxConsoleMessages)
        ConsoleMessages.removeLast();
    if (g_reporting)
        return;
    g_reporting = true;
    try {
        MsgConsoleW::Instance()->ShowWindow();
    } catch (const std::exception& failure) {
        // The console itself failed: say so where it can still be read, and
        // never hand this failure back to the failure report.
        qWarning("Quillpads: the message console could not show a report: %s", failure.what());
    }
    g_reporting = false;
}

}  // namespace GlobalModule

namespace app {

void ConsoleIconCanvas::Event_Paint(platform::Graphics& g)
{
    // The picture carries its own mask (its alpha channel).
    const QPixmap& icon = QPDicon();
    g.painter().setRenderHint(QPainter::SmoothPixmapTransform, true);
    g.painter().drawPixmap(QRect(0, 0, g.Width(), g.Height()), icon, icon.rect());
}

}  // namespace app

QPointer<MsgConsoleW> MsgConsoleW::s_console;

MsgConsoleW* MsgConsoleW::Instance()
{
    if (!s_console) {
        s_console = new MsgConsoleW;
        s_console->Open();
        s_console->show();
    }
    return s_console;
}

MsgConsoleW* MsgConsoleW::Existing()
{
    return s_console;
}

MsgConsoleW::MsgConsoleW()
    : platform::Window(platform::FrameKind::Document),
      m_canvas(new app::ConsoleIconCanvas),
      m_message(new QTextEdit),
      m_prev(new QPushButton),
      m_next(new QPushButton),
      m_count(new platform::StaticText),
      m_okay(new QPushButton),
      m_timer(new QTimer(this))
{
    // The floating frame: a tool window above the notes, with a close box
    // and a minimise box, not resizable.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setTitle(QStringLiteral("Message Console"));
    // The plain grey of a dialog behind the controls.
    setBackColor(palette().color(QPalette::Window));
    setHasBackColor(true);

    constexpr int width = 502;
    constexpr int height = 211;
    const QRect screen = platform::screens().bounds(0);
    setBounds(screen.left() + (screen.width() - width) / 2, screen.top() + (screen.height() - height) / 2,
              width, height);
    setFixedSize(width, height);

    QFont small = font();
    small.setPointSize(10);

    addControl(QStringLiteral("Canvas1"), m_canvas, 20, 15, 64, 64, {});

    m_message->setReadOnly(true);
    m_message->setUndoRedoEnabled(false);
    m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_message->setLineWrapMode(QTextEdit::WidgetWidth);
    addControl(QStringLiteral("MessageEF"), m_message, 96, 15, 386, 145, {});

    m_prev->setText(QStringLiteral("Previous"));
    m_prev->setAutoDefault(false);
    addControl(QStringLiteral("PrevB"), m_prev, 96, 172, 80, 20, {});
    m_prev->hide();

    m_next->setText(QStringLiteral("Next"));
    m_next->setAutoDefault(false);
    addControl(QStringLiteral("NextB"), m_next, 190, 172, 80, 20, {});
    m_next->hide();

    m_count->setText(QStringLiteral("X Messages"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_count->setFont(small);
    m_count->setTextFormat(Qt::PlainText);
    // The counter takes the room between Next and OK: a count of two digits
    // ("11 of 12 Messages") is wider than the 108 pixels from 282 on.
    addControl(QStringLiteral("NumMessagesST"), m_count, 274, 172, 124, 20, {});

    m_okay->setText(QStringLiteral("OK"));
    m_okay->setAutoDefault(false);
    m_okay->setDefault(false);
    addControl(QStringLiteral("OkayB"), m_okay, 402, 172, 80, 20, {});

    connect(m_okay, &QPushButton::clicked, this, &MsgConsoleW::OkayB_Action);
    connect(m_next, &QPushButton::clicked, this, &MsgConsoleW::NextB_Action);
    connect(m_prev, &QPushButton::clicked, this, &MsgConsoleW::PrevB_Action);

    m_timer->setObjectName(QStringLiteral("InterfaceTimer"));
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &MsgConsoleW::InterfaceTimer_Action);
    m_timer->start();
}

void MsgConsoleW::Event_Open()
{
    const QRect centred(Left(), Top(), Width(), Height());
    XMLPreferences::GetPrefWindow(QStringLiteral("MsgConsoleWindow"), this);
    // A stored place that no screen shows any more (the console was left on a
    // screen that has been unplugged, or the file was edited by hand) would
    // keep the console, and the reports, out of reach: it stays centred then.
    // The strip below the title bar must lie on a screen, wide enough to
    // take hold of.
    const QRect strip(Left(), Top(), Width(), 20);
    const platform::ScreenList& screens = platform::screens();
    bool reachable = screens.count() == 0;
    for (int s = 0; s < screens.count() && !reachable; ++s) {
        const QRect onScreen = strip & screens.bounds(s);
        reachable = onScreen.width() >= 40 && onScreen.height() == strip.height();
    }
    if (!reachable)
        setBounds(centred.left(), centred.top(), centred.width(), centred.height());
}

void MsgConsoleW::Event_Close()
{
    XMLPreferences::SetPrefWindow(QStringLiteral("MsgConsoleWindow"), this);
    // The window is deleted soon; a report that arrives before then opens a new console.
    if (s_console == this)
        s_console = nullptr;
}

bool MsgConsoleW::escapePressed()
{
    Close();
    return true;
}

void MsgConsoleW::ShowWindow()
{
    const QStringList& queue = GlobalModule::ConsoleMessages;
    if (queue.size() > 1)
        m_next->show();
    if (!queue.isEmpty()) {
        myMessagePointer = 0;
        m_prev->hide();
        ShowMessage(queue.first());
    }
}

void MsgConsoleW::ShowMessage(const QString& message)
{
    m_message->clear();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(12);
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setFontPointSize(12);

    // The heading is everything before the first empty line, with the first
    // line ending of the pair.
    const QString text = platform::ReplaceLineEndings(message);
    const qsizetype emptyLine = text.indexOf(QStringLiteral("\n\n"));
    QTextCursor cursor(m_message->document());
    if (emptyLine < 0) {
        cursor.insertText(text, bold);
    } else {
        cursor.insertText(text.left(emptyLine + 1), bold);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(emptyLine + 1), plain);
    }
    m_message->moveCursor(QTextCursor::Start);
    m_message->ensureCursorVisible();

    m_count->setText(QStringLiteral("%1 of %2 Messages")
                         .arg(myMessagePointer + 1)
                         .arg(GlobalModule::ConsoleMessages.size()));
    fitCounterText();
}

void MsgConsoleW::fitCounterText()
{
    // 10 points while the text fits; a longer count ("100 of 100 Messages")
    // is set smaller rather than losing its first figures.
    QFont font = m_count->font();
    font.setPointSizeF(10);
    const int room = m_count->contentsRect().width();
    while (font.pointSizeF() > 6 && QFontMetricsF(font).horizontalAdvance(m_count->text()) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    m_count->setFont(font);
}

void MsgConsoleW::applyPagingRule()
{
    const qint32 last = qint32(GlobalModule::ConsoleMessages.size()) - 1;
    m_next->setVisible(myMessagePointer < last);
    m_prev->setVisible(myMessagePointer > 0);
}

void MsgConsoleW::OkayB_Action()
{
    QStringList& queue = GlobalModule::ConsoleMessages;
    if (platform::SameText(m_okay->text(), QStringLiteral("OK All"))) {
        queue.clear();
        Close();
        return;
    }
    if (myMessagePointer >= 0 && myMessagePointer < queue.size())
        queue.removeAt(myMessagePointer);
    if (queue.isEmpty()) {
        Close();
        return;
    }
    if (myMessagePointer > queue.size() - 1)
        myMessagePointer = qint32(queue.size()) - 1;
    ShowMessage(queue.at(myMessagePointer));
    applyPagingRule();
}

void MsgConsoleW::NextB_Action()
{
    const QStringList& queue = GlobalModule::ConsoleMessages;
    const qint32 last = qint32(queue.size()) - 1;
    if (myMessagePointer < last) {
        ++myMessagePointer;
        ShowMessage(queue.at(myMessagePointer));
    } else {
        m_next->hide();
    }
    if (myMessagePointer == last)
        m_next->hide();
    m_prev->setVisible(myMessagePointer > 0);
}

void MsgConsoleW::PrevB_Action()
{
    const QStringList& queue = GlobalModule::ConsoleMessages;
    if (myMessagePointer > 0) {
        --myMessagePointer;
        ShowMessage(queue.at(myMessagePointer));
    }
    if (myMessagePointer == 0)
        m_prev->hide();
    m_next->setVisible(myMessagePointer < qint32(queue.size()) - 1);
}

void MsgConsoleW::InterfaceTimer_Action()
{
    m_okay->setText(platform::heldModifiers().option ? QStringLiteral("OK All") : QStringLiteral("OK"));
}
