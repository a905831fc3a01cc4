#pragma once
// Every alert, message box, file dialog, colour picker and prompt the program
// shows goes through this interface, so tests can answer them from a script.

#include "platform/files/FolderItem.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class QPrinter;

namespace platform {

enum class AlertIcon { None, Note, Caution, Stop };

enum class AlertAnswer { Action, Cancel, Alternate };

/// An alert with up to three buttons: the action button (default), the cancel
/// button and an alternate button. Empty button texts mean "no such button";
/// an alert without any button text shows a single "OK".
struct Alert {
    QString message;      ///< the bold heading line
    QString explanation;  ///< the smaller text under it
    QString actionButton = QStringLiteral("OK");
    QString cancelButton;
    QString alternateButton;
    AlertIcon icon = AlertIcon::Caution;
    /// What Escape and the window manager's close answer; Cancel may be given
    /// also for an alert that shows no cancel button. Nothing: Cancel when the
    /// alert has a cancel button, else Action.
    std::optional<AlertAnswer> dismissAnswer;
    /// The answer of Return: its button is the default one. Nothing: Action.
    std::optional<AlertAnswer> defaultAnswer;

    /// The answer of Escape and the window manager's close.
    AlertAnswer DismissAnswer() const
    {
        if (dismissAnswer)
            return *dismissAnswer;
        return cancelButton.isEmpty() ? AlertAnswer::Action : AlertAnswer::Cancel;
    }
};

/// Whether a file chosen in a save dialog is one the program refuses (see
/// Dialogs::saveFileWithPrompt).
using RefusedFile = std::function<bool(const FolderItem&)>;

/// A file-type filter of an open or save dialog.
struct FileFilter {
    QString name;          ///< e.g. "Quillpad Files"
    QStringList patterns;  ///< e.g. {"*.qpxml"}
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    /// A plain modal message box with one OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    /// A modal alert; a window-manager close or Escape answers the alert's
    /// DismissAnswer() (Cancel, or Action when it has no cancel button).
    virtual AlertAnswer alert(QWidget* parent, const Alert& alert) = 0;

    virtual std::optional<FolderItem> openFile(QWidget* parent, const QString& title,
                                               const FolderItem& startFolder,
                                               const QList<FileFilter>& filters) = 0;
    /// An open dialog that also shows a prompt text; by default the prompt is
    /// left out.
    virtual std::optional<FolderItem> openFileWithPrompt(QWidget* parent, const QString& title,
                                                         const FolderItem& startFolder,
                                                         const QList<FileFilter>& filters,
                                                         const QString& prompt)
    {
        Q_UNUSED(prompt);
        return openFile(parent, title, startFolder, filters);
    }
    virtual std::optional<FolderItem> saveFile(QWidget* parent, const QString& title,
                                               const FolderItem& startFolder, const QString& suggestedName,
                                               const QList<FileFilter>& filters) = 0;
    /// A save dialog that also shows a prompt text; by default the prompt is
    /// left out.
    ///
    /// A save dialog asks before it takes a file that is there, whether to
    /// replace it. A file for which `refused` holds is taken without that
    /// question: the program refuses it once the dialog has closed, with a
    /// message that says why, and a "yes" to replacing it would only be
    /// answered with that refusal. (A desktop's own dialog, where the
    /// platform gives one, asks on its own all the same.)
    virtual std::optional<FolderItem>
    saveFileWithPrompt(QWidget* parent, const QString& title, const FolderItem& startFolder,
                       const QString& suggestedName, const QList<FileFilter>& filters, const QString& prompt,
                       const RefusedFile& refused = {})
    {
        Q_UNUSED(prompt);
        Q_UNUSED(refused);
        return saveFile(parent, title, startFolder, suggestedName, filters);
    }
    virtual std::optional<FolderItem> chooseFolder(QWidget* parent, const QString& title,
                                                   const FolderItem& startFolder) = 0;
    /// A folder dialog that shows a prompt text in the dialog (its title is
    /// the dialog's own) and whose choosing button reads `actionCaption`; by
    /// default the prompt stands in the title and the caption is left out.
    virtual std::optional<FolderItem> chooseFolderWithPrompt(QWidget* parent, const FolderItem& startFolder,
                                                             const QString& prompt,
                                                             const QString& actionCaption)
    {
        Q_UNUSED(actionCaption);
        return chooseFolder(parent, prompt, startFolder);
    }
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QString& title,
                                              const QColor& initial) = 0;
    /// A one-line text prompt; nothing when cancelled.
    virtual std::optional<QString> promptText(QWidget* parent, const QString& title, const QString& label,
                                              const QString& initial) = 0;
    /// The page set-up dialog; false when cancelled.
    virtual bool pageSetup(QWidget* parent, QPrinter& printer) = 0;
    /// The print dialog; false when cancelled.
    virtual bool print(QWidget* parent, QPrinter& printer) = 0;
};

/// The dialogs in force. The program installs its Qt dialogs at start-up and
/// tests install the scripted double; with none installed every dialog
/// answers as if cancelled (and a message is only logged).
Dialogs& dialogs();
/// Installs a dialogs implementation (tests install the scripted double);
/// returns the one it replaces. Passing nothing restores the default.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement);

/// While it lives nobody is there to answer (a quit for a signal, a logout
/// that allows no questions): every dialog answers as if cancelled and message
/// texts go to the log. The dialogs in force before come back when it ends.
class UnattendedDialogsScope {
public:
    UnattendedDialogsScope();
    ~UnattendedDialogsScope();
    UnattendedDialogsScope(const UnattendedDialogsScope&) = delete;
    UnattendedDialogsScope& operator=(const UnattendedDialogsScope&) = delete;

    /// The message texts logged while it lived, in order, so that what
    /// nobody saw can be shown once someone is there again.
    const QStringList& loggedMessages() const { return m_messages; }

private:
    QStringList m_messages;
    std::unique_ptr<Dialogs> m_saved;
};

/// While it lives, message boxes are held back (their texts kept, in order)
/// and every other dialog is asked as before: a quit the user answers keeps
/// what went wrong for one message once it has stopped. The dialogs in force
/// before come back when it ends.
class HeldMessagesScope {
public:
    HeldMessagesScope();
    ~HeldMessagesScope();
    HeldMessagesScope(const HeldMessagesScope&) = delete;
    HeldMessagesScope& operator=(const HeldMessagesScope&) = delete;

    /// The message texts held back while it lived, in order.
    const QStringList& heldMessages() const { return m_messages; }

private:
    QStringList m_messages;
    std::unique_ptr<Dialogs> m_saved;
};

}  // namespace platform
