#pragma once
// The test double of the dialogs: answers come from queues filled by the test,
// and every request is recorded. A dialog asked with an empty queue fails the
// test's expectations by answering Cancel and recording "unanswered".

#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <variant>

namespace qptest {

class ScriptedDialogs : public platform::Dialogs {
public:
    /// What was asked, in order, as readable lines: "message: …", "alert: …",
    /// "open: title", "save: title [name]" (followed by "replace: name" when
    /// the file chosen is there and the dialog asks, as it does, whether to
    /// replace it: the answer given says yes), "folder: title" ("folder:
    /// prompt" for a folder dialog with a prompt), "color: title",
    /// "prompt: title", "pagesetup", "print".
    QStringList asked;
    QList<platform::Alert> alerts;  ///< every alert shown, in order
    QList<QWidget*> alertParents;   ///< the window each alert stood over (nullptr: none)
    QStringList messages;           ///< every message box text, in order
    int unanswered = 0;             ///< dialogs asked while their queue was empty

    QQueue<platform::AlertAnswer> alertAnswers;
    QQueue<std::optional<platform::FolderItem>> fileAnswers;  ///< open, save and folder dialogs
    QQueue<std::optional<QColor>> colorAnswers;
    QQueue<std::optional<QString>> textAnswers;
    QQueue<bool> printAnswers;  ///< page set-up and print
    /// Runs on the printer of a page set-up or print dialog before it answers,
    /// as the user's choices would (paper, copies, a PDF file to print to).
    std::function<void(QPrinter&)> printerChoices;
    /// Runs while a save dialog is open, before it answers, as whatever the
    /// desktop does meanwhile would (another window coming to the front).
    std::function<void()> whileSaveDialogOpen;
    /// Runs while an alert is open, before it answers, as whatever another
    /// program does meanwhile would (a file changed while a question is open).
    std::function<void(const platform::Alert&)> whileAlertOpen;
    /// Runs while a message box is open, before it is dismissed, as the user
    /// would see the program then (which notes are open, which is in front).
    std::function<void(const QString&)> whileMessageOpen;

    void message(QWidget* parent, const QString& text) override;
    platform::AlertAnswer alert(QWidget* parent, const platform::Alert& alert) override;
    std::optional<platform::FolderItem> openFile(QWidget* parent, const QString& title,
                                                 const platform::FolderItem& startFolder,
                                                 const QList<platform::FileFilter>& filters) override;
    std::optional<platform::FolderItem> openFileWithPrompt(QWidget* parent, const QString& title,
                                                           const platform::FolderItem& startFolder,
                                                           const QList<platform::FileFilter>& filters,
                                                           const QString& prompt) override;
    std::optional<platform::FolderItem> saveFile(QWidget* parent, const QString& title,
                                                 const platform::FolderItem& startFolder,
                                                 const QString& suggestedName,
                                                 const QList<platform::FileFilter>& filters) override;
    std::optional<platform::FolderItem>
    saveFileWithPrompt(QWidget* parent, const QString& title, const platform::FolderItem& startFolder,
                       const QString& suggestedName, const QList<platform::FileFilter>& filters,
                       const QString& prompt, const platform::RefusedFile& refused = {}) override;
    std::optional<platform::FolderItem> chooseFolder(QWidget* parent, const QString& title,
                                                     const platform::FolderItem& startFolder) override;
    std::optional<platform::FolderItem> chooseFolderWithPrompt(QWidget* parent,
                                                               const platform::FolderItem& startFolder,
                                                               const QString& prompt,
                                                               const QString& actionCaption) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QString& title, const QColor& initial) override;
    std::optional<QString> promptText(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    bool pageSetup(QWidget* parent, QPrinter& printer) override;
    bool print(QWidget* parent, QPrinter& printer) override;

    /// Last start folder and filters seen by a file dialog.
    platform::FolderItem lastStartFolder;
    QList<platform::FileFilter> lastFilters;
    QString lastSuggestedName;
    QString lastPrompt;         ///< the prompt text of the last open, save or folder dialog
    QString lastActionCaption;  ///< the choosing button's caption of the last folder dialog
};

/// Installs a ScriptedDialogs for the lifetime of the object and restores the
/// previous dialogs afterwards.
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScriptedDialogs* operator->() { return m_dialogs; }
    ScriptedDialogs& operator*() { return *m_dialogs; }

private:
    ScriptedDialogs* m_dialogs = nullptr;  // owned by the dialogs registry while installed
    std::unique_ptr<platform::Dialogs> m_previous;
};

}  // namespace qptest
