#include "app/App.h"

#include "app/MenuBar1.h"
#include "app/MenuPresenter.h"
#include "app/MsgConsoleW.h"
#include "app/NoteFilesStartup.h"
#include "app/NoteWindowMaking.h"
#include "app/ShellHooks.h"
#include "model/ColorListClass.h"
#include "model/FileTypes.h"
#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"
#include "notewindow/commands/CommandHooks.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/OpenDialogFolder.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/commands/SaveFileLocation.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "platform/BuildInfo.h"
#include "platform/DesktopHandOff.h"
#include "platform/Dialogs.h"
#include "platform/text/Text.h"
#include "platform/Window.h"
#include "platform/WindowList.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <utility>

namespace {

App* g_app = nullptr;

// How long an open request waits before it looks again whether it is safe.
constexpr int kOpenRetryMs = 200;
// How often the quit for a signal is tried before the program stays.
constexpr int kSignalQuitTries = 5;

const QString& EOL = platform::kLineEnding;

}  // namespace

App::App()
{
    Q_ASSERT(!g_app);
    g_app = this;
    // _NewAppInstance: the menu bar, made with its six menus.
    m_menuBar = MenuBar1::Instance();
    platform::setMenuBar(m_menuBar);
    platform::setApplicationMenuHost(this);
    _ApplicationAddMenuHandlers();
    m_presenter = std::make_unique<app::MenuPresenter>(m_menuBar);
    // Notes already open (none at start-up) carry the menus as well.
    for (QWidget* window : platform::windows().snapshot())
        if (auto* programWindow = qobject_cast<platform::Window*>(window))
            m_presenter->dress(programWindow);

    m_openPending.setSingleShot(true);
    connect(&m_openPending, &QTimer::timeout, this, &App::openPendingDocuments);

    if (auto* guiApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        guiApp->setQuitOnLastWindowClosed(false);
        connect(guiApp, &QGuiApplication::commitDataRequest, this, &App::commitData, Qt::DirectConnection);
    }
}

App::~App()
{
    platform::setApplicationMenuHost(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

App* App::Instance()
{
    return g_app;
}

void App::Start()
{
    // Runs before the event loop starts: the splash and the notes are on the
    // screen before Qt sets up what it does on entering the loop (its
    // accessibility bridge connects to the session bus there, which may
    // have to be started first).
    if (!m_started && !m_opening)
        Event_Open();
}

void App::_ApplicationAddMenuHandlers()
{
    const auto bind = [this](const char* name, bool (App::*handler)()) {
        AddMenuHandler(QString::fromLatin1(name), [this, handler] { return (this->*handler)(); });
    };
    bind("FileNewNote", &App::_FileNewNote_Action);
    bind("FileAboutQuillpads", &App::_FileAboutQuillpads_Action);
    bind("EditPreferences", &App::_EditPreferences_Action);
    bind("InfoAdditionalHotKeys", &App::_InfoAdditionalHotKeys_Action);
    bind("InfoEmailtheDeveloper", &App::_InfoEmailtheDeveloper_Action);
    bind("InfoQuillpadsWebsite", &App::_InfoQuillpadsWebsite_Action);
    bind("FileCheckforNewVersion", &App::_FileCheckforNewVersion_Action);
    bind("FilePageSetup", &App::_FilePageSetup_Action);
    bind("InfoQuillpadsMessageBoard", &App::_InfoQuillpadsMessageBoard_Action);
    bind("ImportNoteImportTextFile", &App::_ImportNoteImportTextFile_Action);
    bind("NotesOpenAll", &App::_NotesOpenAll_Action);
    bind("FileOpenNote", &App::_FileOpenNote_Action);
    bind("NotesRemoveFromMenu", &App::_NotesRemoveFromMenu_Action);
}

// ---------------------------------------------------------------- open and close

void App::Event_Open()
{
    m_opening = true;
    const app::ShellHooks& hooks = app::shellHooks();
    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    XMLPreferences::GetPrefColorList(model::kMainColorList);
    GlobalModule::SaveFileLocation =
        platform::SpecialFolder::Preferences().child(QStringLiteral("QuillpadsFiles"));
    QList<NoteFilesModule::MovedFile> moved;
    if (hooks.Import.MoveOldFilesToNewLocation)
        moved = hooks.Import.MoveOldFilesToNewLocation();
    if (hooks.SplashW.ShowSplash)
        hooks.SplashW.ShowSplash();
    // The events waiting now (the splash's first paint) run once.
    QCoreApplication::processEvents();
    NoteFilesModule::OpenFileList();
    // The list names the moved notes at their new places, and says so on
    // disk at once: the old files it named are in the trash now.
    if (NoteFilesModule::FollowMovedFiles(moved))
        NoteFilesModule::SaveFileList();
    NoteFilesModule::OpenTheFiles(false);
    // The request goes out as soon as the event loop has put the notes on
    // the screen: setting up the network (and its TLS library) does not
    // hold up their first paint.
    if (XMLPreferences::GetPrefBoolean(model::kVersionChecking, true) && hooks.VersionCheckSocket)
        QTimer::singleShot(0, this, [check = hooks.VersionCheckSocket] { check(false); });
    m_opening = false;
    m_started = true;
    m_presenter->updateSmallWindow();
    openPendingDocuments();
}

void App::Event_Close()
{
    XMLPreferences::SetPrefColorList(model::kMainColorList);
    XMLPreferences::WritePrefFile();
    NoteFilesModule::SaveFileList();
}

void App::Event_OpenDocument(const platform::FolderItem& item)
{
    commands::OpenNoteFiles({item});
}

QString App::FailureReport(const platform::Failure& error)
{
    QStringList lines {
        QStringLiteral("Critical Error!!! NIL Exception:"), QString(),
        QStringLiteral("Please take note what was happening when this error occured and report this "
                       "error message to the developer!"),
        QString(), QStringLiteral("Stack: ")};
    lines << error.Stack();
    return lines.join(EOL);
}

bool App::Event_UnhandledException(const platform::Failure& error)
{
    if (!dynamic_cast<const platform::NilObjectException*>(&error))
        return false;
    // A failure raised while the last one is being reported is not reported
    // again (the console queues it and keeps showing the one on screen).
    if (m_reportingFailure)
        return true;
    m_reportingFailure = true;
    GlobalModule::MsgBox_cb(FailureReport(error));
    m_reportingFailure = false;
    return true;
}

void App::Event_EnableMenuItems()
{
    const app::ShellHooks& hooks = app::shellHooks();
    const auto enable = [](const char* name, bool on = true) {
        if (platform::MenuItem* item = platform::findMenuItem(QString::fromLatin1(name)))
            item->Enabled = on;
    };
    platform::MenuItem* notes = NoteFilesModule::NotesMenu();
    if (notes && NoteFilesModule::CountStaticItems() < notes->Count()) {
        enable("NotesOpenAll");
        if (!NoteFilesModule::FileList.empty())
            enable("NotesRemoveFromMenu");
    }
    enable("FileOpenNote");

    // The commands whose services are not in the program stay disabled.
    if (!hooks.RemoveFromMenuW)
        enable("NotesRemoveFromMenu", false);
    if (!hooks.Import.ImportTextFile)
        enable("ImportNoteImportTextFile", false);
    if (!hooks.PrintingModule.DoPageSetup)
        enable("FilePageSetup", false);
    if (!hooks.SplashW.ShowAbout)
        enable("FileAboutQuillpads", false);
    if (!hooks.VersionCheckSocket)
        enable("FileCheckforNewVersion", false);
    if (!hooks.PrefW)
        enable("EditPreferences", false);
    if (!hooks.HotKeysW)
        enable("InfoAdditionalHotKeys", false);
    if (!commands::hooks().CompletedItemsW.NewCompletedItemsW)
        enable("NoteShowCompletedItemsWindow", false);
    // The front note names its own drawer's state and its own Auto Open flag
    // after this; with no note in front there is no drawer to hide and no
    // note to mark.
    if (platform::MenuItem* drawerItem =
            platform::findMenuItem(QStringLiteral("NoteShowCompletedItemsWindow")))
        drawerItem->Text = QStringLiteral("Show Completed Items Window");
    if (platform::MenuItem* autoOpen = platform::findMenuItem(QStringLiteral("FileAutoOpenThisNote")))
        autoOpen->Checked = false;
}

// ---------------------------------------------------------------- menu commands

bool App::_FileNewNote_Action()
{
    GlobalModule::MakeNewNote();
    return false;
}

bool App::_FileOpenNote_Action()
{
    const std::optional<platform::FolderItem> file =
        platform::dialogs().openFile(nullptr, QStringLiteral("Select a Quillpad File..."),
                                     commands::OpenDialogStartFolder(commands::OpenDialogKind::NoteFile),
                                     FileTypes::Filters(QStringLiteral("Quillpads/Document;text")));
    if (!file)
        return false;
    commands::RememberOpenDialogChoice(commands::OpenDialogKind::NoteFile, *file);
    if (platform::SameText(file->name().right(6), QStringLiteral(".qpxml"))) {
        Event_OpenDocument(*file);
    } else {
        platform::dialogs().message(nullptr, XMLmodule::NotANoteFileMessage(*file));
    }
    return false;
}

bool App::_ImportNoteImportTextFile_Action()
{
    const auto& import = app::shellHooks().Import.ImportTextFile;
    if (!import)
        return false;
    // Plain text is not marked by its name here: a list saved as "todo" or
    // "notes.md" is a text file too, so every file can be chosen as well.
    QList<platform::FileFilter> filters = FileTypes::Filters(QStringLiteral("text"));
    filters << platform::FileFilter {QStringLiteral("All Files"), {QStringLiteral("*")}};
    const std::optional<platform::FolderItem> file = platform::dialogs().openFileWithPrompt(
        nullptr, QStringLiteral("Select a text file"),
        commands::OpenDialogStartFolder(commands::OpenDialogKind::TextFile), filters,
        QStringLiteral("Please select a file"));
    if (!file)
        return false;
    commands::RememberOpenDialogChoice(commands::OpenDialogKind::TextFile, *file);
    import(*file);
    return false;
}

bool App::_NotesOpenAll_Action()
{
    NoteFilesModule::OpenTheFiles(true);
    return false;
}

bool App::_NotesRemoveFromMenu_Action()
{
    if (const auto& show = app::shellHooks().RemoveFromMenuW)
        show();
    return false;
}

bool App::_FilePageSetup_Action()
{
    if (const auto& pageSetup = app::shellHooks().PrintingModule.DoPageSetup)
        pageSetup();
    return false;
}

bool App::_FileAboutQuillpads_Action()
{
    if (const auto& about = app::shellHooks().SplashW.ShowAbout)
        about();
    return false;
}

bool App::_EditPreferences_Action()
{
    if (const auto& show = app::shellHooks().PrefW)
        show();
    return false;
}

bool App::_InfoAdditionalHotKeys_Action()
{
    if (const auto& show = app::shellHooks().HotKeysW)
        show();
    return false;
}

bool App::_FileCheckforNewVersion_Action()
{
    if (const auto& check = app::shellHooks().VersionCheckSocket)
        check(true);
    return false;
}

bool App::_InfoQuillpadsWebsite_Action()
{
    platform::OpenOnDesktop(QUrl(QString::fromUtf8(platform::BuildInfo::WebsiteUrl)),
                            QStringLiteral("The Quillpads website could not be opened!"));
    return false;
}

bool App::_InfoQuillpadsMessageBoard_Action()
{
    platform::OpenOnDesktop(QUrl(QString::fromUtf8(platform::BuildInfo::MessageBoardUrl)),
                            QStringLiteral("The Quillpads message board could not be opened!"));
    return false;
}

bool App::_InfoEmailtheDeveloper_Action()
{
    platform::OpenOnDesktop(
        QUrl(QStringLiteral("mailto:") + QString::fromUtf8(platform::BuildInfo::SupportMail)),
        QStringLiteral("No e-mail to the developer could be started!"));
    return false;
}

// ---------------------------------------------------------------- quitting

bool App::Quit(QuitMode mode)
{
    if (m_hasQuit)
        return true;
    if (!m_signalQuitRunning)
        m_notesClosedByQuit = 0;
    // Nobody answers an unattended quit: a message it meets (a note that
    // cannot be written, a preference of the wrong type) goes to the log
    // rather than hold the quit up in a window. A quit the user answers
    // asks its questions, and holds its messages back for one message that
    // says why it stopped.
    std::optional<platform::UnattendedDialogsScope> unattended;
    std::optional<platform::HeldMessagesScope> held;
    if (mode == QuitMode::Unattended)
        unattended.emplace();
    else
        held.emplace();
    // What has been said so far, while the scope that keeps it lives.
    const auto said = [&]() -> const QStringList& {
        return unattended ? unattended->loggedMessages() : held->heldMessages();
    };
    // What was said while each window was asked, for the windows that
    // stayed open and for the rest; and whether any note closed.
    QList<StuckWindow> stuck;
    QStringList otherMessages;
    qsizetype seen = 0;
    const std::size_t notesBefore = commands::OpenNoteWindows().size();
    std::size_t notesKept = 0;
    const auto step = [&](QWidget* stayedOpen) {
        const QStringList messages = said().mid(seen);
        seen = said().size();
        if (stayedOpen) {
            stuck << StuckWindow {WindowName(*stayedOpen), messages};
            if (dynamic_cast<NoteWindowClass*>(stayedOpen))
                ++notesKept;
        } else {
            otherMessages << messages;
        }
    };
    commands::setQuitWithoutPrompts(mode == QuitMode::Unattended);
    m_presenter->setSuspended(true);
    // A quit the user answers ends at the first note that stays open; one
    // nobody answers goes on past a note it cannot write and writes every
    // other note it can.
    const bool closed = platform::windows().closeAllForQuit(
        unattended ? platform::WindowList::QuitWalk::AskEvery : platform::WindowList::QuitWalk::StopAtFirst,
        step);
    commands::setQuitWithoutPrompts(false);
    if (held) {
        otherMessages << said().mid(seen);
        held.reset();
    }
    if (!closed) {
        if (unattended) {
            // Nobody may be there to read why the quit stopped: the session
            // can end first. What a finished quit writes is written now,
            // with the notes the quit closed and those it kept counted as
            // open, so that the next start reopens them as after a finished
            // quit; the user closed none of them.
            for (const auto& entry : NoteFilesModule::FileList)
                if (entry->OpenWindow())
                    entry->CountAsOpenAtQuit();
            Event_Close();
            otherMessages << unattended->loggedMessages().mid(seen);
        } else {
            // The notes that closed before the user stopped the quit are
            // closed now, as if the user had closed them: they do not reopen
            // at the next start.
            for (const auto& entry : NoteFilesModule::FileList)
                if (!entry->OpenWindow())
                    entry->WasOpenWhenQuit = false;
        }
        m_presenter->setSuspended(false);
        m_presenter->updateSmallWindow();
        otherMessages.removeDuplicates();
        // A note the user kept open by cancelling needs no word; one that
        // could not be written does.
        stuck.removeIf([](const StuckWindow& window) { return window.messages.isEmpty(); });
        // A signal's quit is tried a few times: the notes an earlier try
        // closed count as well.
        m_notesClosedByQuit += notesBefore - notesKept;
        const QString report = StoppedQuitReport(stuck, otherMessages, mode, m_notesClosedByQuit > 0);
        // What stopped an unattended quit was only logged; it waits to be
        // shown once someone is there.
        if (unattended)
            m_unseenReport = report;
        else if (!report.isEmpty())
            platform::dialogs().message(nullptr, report);
        return false;
    }
    // The quit goes on: what was said on the way is shown all the same.
    if (!unattended)
        for (const QString& message : std::as_const(otherMessages))
            platform::dialogs().message(nullptr, message);
    Event_Close();
    m_hasQuit = true;
    QCoreApplication::exit(0);
    return true;
}

void App::QuitForSignal()
{
    // A signal that comes while the tries of an earlier one go on adds none.
    if (m_hasQuit || m_signalQuitRunning)
        return;
    m_signalQuitRunning = true;
    m_signalQuitTries = 0;
    m_notesClosedByQuit = 0;
    trySignalQuit();
}

void App::trySignalQuit()
{
    if (m_hasQuit) {
        m_signalQuitRunning = false;
        return;
    }
    // A signal cannot be answered: dialogs that are open are dismissed as
    // cancelled, and the quit asks nothing once they are gone.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(0, this, &App::trySignalQuit);
        return;
    }
    if (Quit(QuitMode::Unattended))
        return;
    // A note that cannot be written keeps its window: after a few tries the
    // program stays rather than lose it, and names every such note in one
    // message, once the unattended quit is over. A later signal tries again
    // (and closes that message).
    if (++m_signalQuitTries < kSignalQuitTries) {
        QTimer::singleShot(kOpenRetryMs, this, &App::trySignalQuit);
        return;
    }
    m_signalQuitRunning = false;
    QTimer::singleShot(0, this, &App::showUnseenReport);
}

void App::showUnseenReport()
{
    const QString report = std::exchange(m_unseenReport, {});
    if (!report.isEmpty() && !m_hasQuit)
        platform::dialogs().message(nullptr, report);
}

QString App::WindowName(const QWidget& window)
{
    if (const auto* programWindow = qobject_cast<const platform::Window*>(&window))
        return programWindow->Title();
    return window.windowTitle();
}

QString App::StoppedQuitReport(const QList<StuckWindow>& stuck, const QStringList& otherMessages,
                               QuitMode mode, bool othersClosed)
{
    if (stuck.isEmpty() && otherMessages.isEmpty())
        return {};
    QStringList paragraphs;
    if (!stuck.isEmpty()) {
        const bool one = stuck.size() == 1;
        paragraphs << (one ? QStringLiteral("A note could not be written, so Quillpads did not quit!")
                           : QStringLiteral("%1 notes could not be written, so Quillpads did not quit!")
                                 .arg(stuck.size()));
        // An unattended quit went on to every other note, where there were
        // others; one the user answers stopped at the first it could not
        // write.
        const QString others = mode == QuitMode::Unattended && othersClosed
            ? QStringLiteral("Every other note is saved. ")
            : QString();
        paragraphs << others +
                (one ? QStringLiteral("This one stays open with its changes:")
                     : QStringLiteral("These stay open with their changes:"));
        // Each note by its title, with what was said about it, indented.
        for (const StuckWindow& window : stuck) {
            QString block = QLatin1Char('"') + window.name + QLatin1Char('"');
            for (const QString& message : window.messages)
                for (const QString& line : message.split(EOL, Qt::SkipEmptyParts))
                    block += EOL + QStringLiteral("    ") + line;
            paragraphs << block;
        }
        paragraphs << (one ? QStringLiteral("To quit without its changes, close the note, choose \"Don't "
                                            "Save\", and quit again.")
                           : QStringLiteral("To quit without their changes, close these notes, choose "
                                            "\"Don't Save\" for each, and quit again."));
    }
    paragraphs << otherMessages;
    return paragraphs.join(EOL + EOL);
}

void App::BringToFront()
{
    QWidget* front = platform::windows().Front();
    if (!front)
        front = m_presenter->smallWindow();
    if (!front || m_hasQuit)
        return;
    platform::ShowInFront(*front);
}

void App::commitData(QSessionManager& manager)
{
    // Desktop logout: the same quit, asking only when the session allows it.
    const QuitMode mode = manager.allowsInteraction() ? QuitMode::Interactive : QuitMode::Unattended;
    if (!Quit(mode)) {
        manager.cancel();
        // The logout goes on without the program; what kept it is shown once
        // the session manager has its answer.
        if (mode == QuitMode::Unattended)
            QTimer::singleShot(0, this, &App::showUnseenReport);
    } else if (mode == QuitMode::Interactive) {
        manager.release();
    }
}

// ---------------------------------------------------------------- note files handed over

void App::OpenDocuments(const QStringList& pathsOrUrls)
{
    OpenDocuments(std::make_shared<const QStringList>(pathsOrUrls));
}

void App::OpenDocuments(const platform::HandedPaths& paths)
{
    if (!paths || paths->isEmpty())
        return;
    m_pendingDocuments << paths;
    if (!m_openPending.isActive())
        m_openPending.start(0);
}

void App::setOpeningSlice(const commands::OpeningSlice& slice)
{
    m_openingSlice = slice;
}

void App::openPendingDocuments()
{
    if ((!m_openingRequest && m_pendingDocuments.isEmpty()) || m_hasQuit)
        return;
    // During start-up, and while a modal dialog runs inside some command,
    // the requests wait: one look again for all of them. So does the rest
    // of a request while a part of it is being opened (a note that opens
    // may turn the event loop).
    if (!m_started || m_openingPart || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        m_openPending.start(kOpenRetryMs);
        return;
    }
    // A part of a request a turn, so that the program answers while a large
    // request is opened, and between requests however many wait; requests
    // that come meanwhile wait behind it. The request's paths go once its
    // files are open.
    if (!m_openingRequest)
        m_openingRequest = std::make_unique<commands::OpeningRequest>(m_pendingDocuments.takeFirst());
    m_openingPart = true;
    const bool done = m_openingRequest->openSome(m_openingSlice, m_refusedDocuments);
    m_openingPart = false;
    if (done)
        m_openingRequest.reset();
    if (m_openingRequest || !m_pendingDocuments.isEmpty()) {
        m_openPending.start(0);
        return;
    }
    // The files that opened no note are named together in one message,
    // however many there are. Requests that come meanwhile (while the
    // message is open) wait for the next look.
    commands::ReportRefusedFiles(std::exchange(m_refusedDocuments, {}));
}
