/*
 * Stands in for the platform dialogs in tests. Each dialog adds a readable line to asked, keeps
 * the arguments a test may check in the last* fields, and runs the hook the test set for it, if
 * any. It then takes its answer from the matching queue. Open, save and folder dialogs all read
 * from fileAnswers, and page set-up and print both read from printAnswers, so a test must queue
 * their answers in the order the dialogs come up. ScopedScriptedDialogs puts one instance in the
 * dialogs registry for a scope and puts back the previous dialogs afterwards.
 */
#include "ScriptedDialogs.h"

namespace qptest {

namespace {
// Dequeues the next scripted answer. When the queue is empty, it adds one to unanswered and
// returns the fallback instead. For example, an alert asked with no queued answer returns that
// alert's DismissAnswer(), and unanswered goes from 0 to 1.
template <typename T> T take(QQueue<T>& queue, int& unanswered, T fallback)
{
    if (queue.isEmpty()) {
        ++unanswered;
        return fallback;
    }
    return queue.dequeue();
}
}  // namespace

void ScriptedDialogs::message(QWidget*, const QString& text)
{
    asked << QStringLiteral("message: ") + text;
    messages << text;
    // The hook runs with the text, as if the box were still up; a message has no answer to take.
    if (whileMessageOpen)
        whileMessageOpen(text);
}

platform::AlertAnswer ScriptedDialogs::alert(QWidget* parent, const platform::Alert& alert)
{
    asked << QStringLiteral("alert: ") + alert.message;
    alerts << alert;
    // Appended next to alerts, so the same index gives an alert and its parent.
    alertParents << parent;
    // The hook runs before the answer is dequeued, so a hook can still queue the answer to this
    // very alert.
    if (whileAlertOpen)
        whileAlertOpen(alert);
    return take(alertAnswers, unanswered, alert.DismissAnswer());
}

std::optional<platform::FolderItem> ScriptedDialogs::openFile(QWidget*, const QString& title,
                                                              const platform::FolderItem& startFolder,
                                                              const QList<platform::FileFilter>& filters)
{
    asked << QStringLiteral("open: ") + title;
    lastStartFolder = startFolder;
    lastFilters = filters;
    // Cleared so a plain open never reports a prompt left from an earlier dialog;
    // openFileWithPrompt sets it again after this returns.
    lastPrompt.clear();
    return take(fileAnswers, unanswered, std::optional<platform::FolderItem>());
}

std::optional<platform::FolderItem>
ScriptedDialogs::openFileWithPrompt(QWidget* parent, const QString& title,
                                    const platform::FolderItem& startFolder,
                                    const QList<platform::FileFilter>& filters, const QString& prompt)
{
    // openFile clears lastPrompt, so the prompt must be stored after this call, not before.
    const std::optional<platform::FolderItem> answer = openFile(parent, title, startFolder, filters);
    lastPrompt = prompt;
    return answer;
}

std::optional<platform::FolderItem> ScriptedDialogs::saveFile(QWidget* parent, const QString& title,
                                                              const platform::FolderItem& startFolder,
                                                              const QString& suggestedName,
                                                              const QList<platform::FileFilter>& filters)
{
    // A plain save is a prompted save with an empty prompt and no refused-file check.
    return saveFileWithPrompt(parent, title, startFolder, suggestedName, filters, QString());
}

std::optional<platform::FolderItem>
ScriptedDialogs::saveFileWithPrompt(QWidget*, const QString& title, const platform::FolderItem& startFolder,
                                    const QString& suggestedName, const QList<platform::FileFilter>& filters,
                                    const QString& prompt, const platform::RefusedFile& refused)
{
    asked << QStringLiteral("save: %1 [%2]").arg(title, suggestedName);
    lastStartFolder = startFolder;
    lastFilters = filters;
    lastSuggestedName = suggestedName;
    lastPrompt = prompt;
    // The hook runs before the answer is dequeued, like the alert hook.
    if (whileSaveDialogOpen)
        whileSaveDialogOpen();
    const std::optional<platform::FolderItem> answer =
        take(fileAnswers, unanswered, std::optional<platform::FolderItem>());
    // The dialog asks before it takes a file that is there (a folder it
    // opens instead), unless the program refuses that file; the answer given
    // is the user's "yes".
    if (answer && answer->exists() && !answer->isFolder() && !(refused && refused(*answer)))
        asked << QStringLiteral("replace: ") + answer->name();
    return answer;
}

std::optional<platform::FolderItem> ScriptedDialogs::chooseFolder(QWidget*, const QString& title,
                                                                  const platform::FolderItem& startFolder)
{
    asked << QStringLiteral("folder: ") + title;
    lastStartFolder = startFolder;
    lastPrompt.clear();
    // The prompted folder dialog sets lastPrompt and lastActionCaption again after this call; a
    // plain one leaves both empty.
    lastActionCaption.clear();
    return take(fileAnswers, unanswered, std::optional<platform::FolderItem>());
}

std::optional<platform::FolderItem>
ScriptedDialogs::chooseFolderWithPrompt(QWidget* parent, const platform::FolderItem& startFolder,
                                        const QString& prompt, const QString& actionCaption)
{
    // The prompt is passed as the title, so asked records "folder: <prompt>".
    const std::optional<platform::FolderItem> answer = chooseFolder(parent, prompt, startFolder);
    lastPrompt = prompt;
    lastActionCaption = actionCaption;
    return answer;
}

std::optional<QColor> ScriptedDialogs::chooseColor(QWidget*, const QString& title, const QColor&)
{
    asked << QStringLiteral("color: ") + title;
    return take(colorAnswers, unanswered, std::optional<QColor>());
}

std::optional<QString> ScriptedDialogs::promptText(QWidget*, const QString& title, const QString&,
                                                   const QString&)
{
    asked << QStringLiteral("prompt: ") + title;
    return take(textAnswers, unanswered, std::optional<QString>());
}

bool ScriptedDialogs::pageSetup(QWidget*, QPrinter& printer)
{
    asked << QStringLiteral("pagesetup");
    // The printer is changed even when the answer then taken is false, the cancel fallback.
    if (printerChoices)
        printerChoices(printer);
    return take(printAnswers, unanswered, false);
}

bool ScriptedDialogs::print(QWidget*, QPrinter& printer)
{
    asked << QStringLiteral("print");
    if (printerChoices)
        printerChoices(printer);
    return take(printAnswers, unanswered, false);
}

ScopedScriptedDialogs::ScopedScriptedDialogs()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The raw pointer is kept before ownership moves to the registry, so the test can still reach
    // the instance through operator->.
    m_dialogs = dialogs.get();
    // setDialogs hands back the dialogs that were installed before, and they are kept until the
    // destructor.
    m_previous = platform::setDialogs(std::move(dialogs));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs()
{
    platform::setDialogs(std::move(m_previous));
}

}  // namespace qptest
