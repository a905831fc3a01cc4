#pragma once
// The application object: the program's start-up and shutdown, its own menu
// commands (bound by item name once, working whichever window is in front),
// its share of the menu enabling, the opening of note files handed to the
// program, and the report of a failure that no handler caught.
//
// The program quits only through Quit(): the Quit command, the small window's
// close box and the tray menu, desktop logout, and (with QuitMode::Unattended)
// a signal. Quit walks the windows front to back with the quit rule; any
// window can stop it. When every window closed, Event_Close writes the colour
// list, the preferences and the note-file list, and the event loop ends.

#include "model/NoteFileRefusal.h"
#include "notewindow/commands/OpeningRequest.h"
#include "platform/BuildInfo.h"
#include "platform/Failures.h"
#include "platform/files/FolderItem.h"
#include "platform/MenuItem.h"
#include "platform/instance/InstanceChannel.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

class MenuBar1;
class QSessionManager;
class QWidget;

namespace app {
class MenuPresenter;
}

class App : public QObject, public platform::MenuHandlerHost {
    Q_OBJECT
public:
    /// How the quit may ask: Interactive asks as the preferences say;
    /// Unattended asks nothing and writes every modified note (as with
    /// "PromptOnQuit" off).
    enum class QuitMode { Interactive, Unattended };

    /// Makes the application object: installs MenuBar1 as the menu bar, binds
    /// the application's menu handlers and shows the menus (bars in note
    /// windows, the tray or the small window). The open event follows when
    /// the event loop starts (Start).
    App();
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    /// The application object, or none before it is made.
    static App* Instance();

    // ---- the version of the program (fixed when it is built) ----
    static constexpr int MajorVersion = platform::BuildInfo::MajorVersion;
    static constexpr int MinorVersion = platform::BuildInfo::MinorVersion;
    static constexpr int BugVersion = platform::BuildInfo::BugVersion;
    /// 0 development, 1 alpha, 2 beta, 3 final.
    static constexpr int StageCode = platform::BuildInfo::StageCode;
    static constexpr int NonReleaseVersion = platform::BuildInfo::NonReleaseVersion;
    static constexpr const char* PackageInfo = platform::BuildInfo::PackageInfo;

    /// Runs the open event (before the event loop starts).
    void Start();
    /// True once the open event has run to its end.
    bool Started() const { return m_started; }

    // ---- events ----
    /// The start-up steps, once.
    void Event_Open();
    /// The shutdown: the colour list, the preference file, the note-file list.
    void Event_Close();
    /// Opens a note file handed to the program.
    void Event_OpenDocument(const platform::FolderItem& item);
    /// Reports a nil-object failure that no handler caught on the message
    /// console; true when it did. Other failures are left alone (false).
    bool Event_UnhandledException(const platform::Failure& error);
    /// The application's share of the menu update.
    void Event_EnableMenuItems();

    // ---- the application's menu commands (all return false) ----
    bool _FileNewNote_Action();
    bool _FileAboutQuillpads_Action();
    bool _EditPreferences_Action();
    bool _InfoAdditionalHotKeys_Action();
    bool _InfoEmailtheDeveloper_Action();
    bool _InfoQuillpadsWebsite_Action();
    bool _FileCheckforNewVersion_Action();
    bool _FilePageSetup_Action();
    bool _InfoQuillpadsMessageBoard_Action();
    bool _ImportNoteImportTextFile_Action();
    bool _NotesOpenAll_Action();
    bool _FileOpenNote_Action();
    bool _NotesRemoveFromMenu_Action();

    // ---- quitting ----
    /// The quit routine. True when the program quits (the event loop is told
    /// to end); false when a window stopped it, a modal dialog is open or a
    /// quit is already running. An interactive quit stops at the first window
    /// that stays open; an unattended one asks every window, so that every
    /// note it can write is written, and keeps for later the report that
    /// names the notes it could not write.
    bool Quit(QuitMode mode = QuitMode::Interactive);
    /// True once a quit has gone through.
    bool HasQuit() const { return m_hasQuit; }
    /// The quit for a signal (SIGTERM, SIGINT, SIGHUP): open dialogs are
    /// dismissed, nothing is asked, every modified note that can be written
    /// is written as the quit rule writes it with "PromptOnQuit" off, and its
    /// window closes. Tried again a few times while a write fails; the program
    /// then stays with the notes it could not write unsaved in their windows
    /// rather than lose them, and names each of them in one message. A later
    /// signal tries again.
    void QuitForSignal();

    /// Brings the front window (or the small window) to the front: a second
    /// launch without files asks for this.
    void BringToFront();

    // ---- note files handed to the program ----
    /// Opens note files given as paths or file:// URLs (the command line, a
    /// second launch). Requests that come during start-up or while a modal
    /// dialog is open wait until it is safe; they are opened in order, a
    /// part of a request a turn of the event loop (setOpeningSlice), and a
    /// note that is open already comes to the front. The files that open no
    /// note are named in one message once no request waits.
    void OpenDocuments(const QStringList& pathsOrUrls);
    /// The same for the paths a later launch handed over: they are kept as
    /// they came, so that they count against what later launches may send
    /// until they have been opened.
    void OpenDocuments(const platform::HandedPaths& paths);
    /// How much of a request one turn of the event loop opens (by default,
    /// paths for 20 ms).
    void setOpeningSlice(const commands::OpeningSlice& slice);

    // ---- MenuHandlerHost ----
    void AddMenuHandler(const QString& itemName, platform::MenuHandlerTable::Handler handler)
    {
        m_handlers.AddMenuHandler(itemName, std::move(handler));
    }
    bool hasMenuHandler(const QString& itemName) const override { return m_handlers.has(itemName); }
    bool invokeMenuHandler(const QString& itemName) override { return m_handlers.invoke(itemName); }
    void enableMenuItems() override { Event_EnableMenuItems(); }

    /// The report of a nil-object failure, as the message console shows it.
    static QString FailureReport(const platform::Failure& error);

    /// A window that a quit could not close: its name and what was said
    /// (held back or logged) while it was asked.
    struct StuckWindow {
        QString name;
        QStringList messages;
    };
    /// The one message of a quit that was stopped: that Quillpads did not
    /// quit, every window that stayed open by its name, each with its
    /// messages indented under it, how to quit without its changes, then the
    /// messages said about no such window. An unattended quit that closed
    /// other notes (`othersClosed`) says that they are saved. Empty when there
    /// is nothing to say.
    static QString StoppedQuitReport(const QList<StuckWindow>& stuck, const QStringList& otherMessages,
                                     QuitMode mode, bool othersClosed);
    /// How a window is named to the user: its title.
    static QString WindowName(const QWidget& window);

private:
    void _ApplicationAddMenuHandlers();
    void openPendingDocuments();
    void commitData(QSessionManager& manager);
    void trySignalQuit();
    /// Shows the report of the last unattended quit that was stopped, once.
    void showUnseenReport();

    std::shared_ptr<MenuBar1> m_menuBar;
    std::unique_ptr<app::MenuPresenter> m_presenter;
    platform::MenuHandlerTable m_handlers;
    /// The requests of files to open that wait, in order, each as it came.
    QList<platform::HandedPaths> m_pendingDocuments;
    /// The request being opened, a part a turn; the requests wait behind it.
    std::unique_ptr<commands::OpeningRequest> m_openingRequest;
    commands::OpeningSlice m_openingSlice;
    bool m_openingPart = false;
    /// The files that opened no note, of the requests opened since the last
    /// message that named such files.
    XMLmodule::RefusedFiles m_refusedDocuments;
    /// The one look, later, at all that waits.
    QTimer m_openPending;
    bool m_started = false;
    bool m_opening = false;
    bool m_hasQuit = false;
    bool m_reportingFailure = false;
    bool m_signalQuitRunning = false;
    int m_signalQuitTries = 0;
    /// The note windows the quits since the last one asked for closed (all
    /// the tries of a signal's quit; else the one quit).
    std::size_t m_notesClosedByQuit = 0;
    QString m_unseenReport;
};
