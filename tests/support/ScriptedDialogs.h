#pragma once
// The test double of the dialogs: answers come from queues filled by the test,
// and every request is recorded. A dialog asked with an empty queue fails the
// test's expectations by answering Cancel and recording "unanswered".

#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <variant>

namespace qptest {

class ScriptedDialogs : public qp::Dialogs {
public:
    /// What was asked, in order, as readable lines: "message: …", "alert: …",
    /// "open: title", "save: title [name]", "folder: title", "color: title",
    /// "prompt: title", "pagesetup", "print".
    QStringList asked;
    QList<qp::Alert> alerts;   ///< every alert shown, in order
    QStringList messages;      ///< every message box text, in order
    int unanswered = 0;        ///< dialogs asked while their queue was empty

    QQueue<qp::AlertAnswer> alertAnswers;
    QQueue<std::optional<qp::FolderItem>> fileAnswers;   ///< open, save and folder dialogs
    QQueue<std::optional<QColor>> colorAnswers;
    QQueue<std::optional<QString>> textAnswers;
    QQueue<bool> printAnswers;                           ///< page set-up and print

    void message(QWidget* parent, const QString& text) override;
    qp::AlertAnswer alert(QWidget* parent, const qp::Alert& alert) override;
    std::optional<qp::FolderItem> openFile(QWidget* parent, const QString& title,
                                           const qp::FolderItem& startFolder,
                                           const QList<qp::FileFilter>& filters) override;
    std::optional<qp::FolderItem> saveFile(QWidget* parent, const QString& title,
                                           const qp::FolderItem& startFolder,
                                           const QString& suggestedName,
                                           const QList<qp::FileFilter>& filters) override;
    std::optional<qp::FolderItem> chooseFolder(QWidget* parent, const QString& title,
                                               const qp::FolderItem& startFolder) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QString& title,
                                      const QColor& initial) override;
    std::optional<QString> promptText(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    bool pageSetup(QWidget* parent, QPrinter& printer) override;
    bool print(QWidget* parent, QPrinter& printer) override;

    /// Last start folder and filters seen by a file dialog.
    qp::FolderItem lastStartFolder;
    QList<qp::FileFilter> lastFilters;
    QString lastSuggestedName;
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
    std::unique_ptr<qp::Dialogs> m_previous;
};

} // namespace qptest
