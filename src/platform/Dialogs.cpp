#include "platform/Dialogs.h"

#include <QDebug>

namespace platform {

namespace {

// Stands in while no dialogs are installed: every dialog answers as if the
// user had cancelled it, and message texts go to the log.
class UnattendedDialogs : public Dialogs {
public:
    /// Keeps the message texts in `record` as well, when one is given.
    explicit UnattendedDialogs(QStringList* record = nullptr) : m_record(record) { }

    void message(QWidget*, const QString& text) override
    {
        // noquote keeps the log from wrapping the text in quotes and escaping its line breaks.
        qWarning().noquote() << text;
        if (m_record)
            m_record->append(text);
    }
    AlertAnswer alert(QWidget*, const Alert& alert) override
    {
        qWarning().noquote() << alert.message << alert.explanation;
        // The alert itself supplies the answer a dismissed alert gets.
        return alert.DismissAnswer();
    }
    std::optional<FolderItem> openFile(QWidget*, const QString&, const FolderItem&,
                                       const QList<FileFilter>&) override
    {
        return std::nullopt;
    }
    std::optional<FolderItem> saveFile(QWidget*, const QString&, const FolderItem&, const QString&,
                                       const QList<FileFilter>&) override
    {
        return std::nullopt;
    }
    std::optional<FolderItem> chooseFolder(QWidget*, const QString&, const FolderItem&) override
    {
        return std::nullopt;
    }
    std::optional<QColor> chooseColor(QWidget*, const QString&, const QColor&) override
    {
        return std::nullopt;
    }
    std::optional<QString> promptText(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    // Page setup and printing answer false, as when the user cancels.
    bool pageSetup(QWidget*, QPrinter&) override { return false; }
    bool print(QWidget*, QPrinter&) override { return false; }

private:
    // Not owned; when it is null, messages only go to the log.
    QStringList* m_record;
};

// Holds message boxes back and asks every other dialog of the dialogs it
// stands in front of.
class HoldingDialogs : public Dialogs {
public:
    // Both are references into the scope that built this object: the dialogs that were in force,
    // and the scope's message list.
    HoldingDialogs(Dialogs& asked, QStringList& held) : m_asked(asked), m_held(held) { }

    void message(QWidget*, const QString& text) override { m_held.append(text); }
    AlertAnswer alert(QWidget* parent, const Alert& alert) override { return m_asked.alert(parent, alert); }
    std::optional<FolderItem> openFile(QWidget* parent, const QString& title, const FolderItem& startFolder,
                                       const QList<FileFilter>& filters) override
    {
        return m_asked.openFile(parent, title, startFolder, filters);
    }
    // The prompted variants are forwarded too, so they are also answered by the wrapped dialogs.
    std::optional<FolderItem> openFileWithPrompt(QWidget* parent, const QString& title,
                                                 const FolderItem& startFolder,
                                                 const QList<FileFilter>& filters,
                                                 const QString& prompt) override
    {
        return m_asked.openFileWithPrompt(parent, title, startFolder, filters, prompt);
    }
    std::optional<FolderItem> saveFile(QWidget* parent, const QString& title, const FolderItem& startFolder,
                                       const QString& suggestedName,
                                       const QList<FileFilter>& filters) override
    {
        return m_asked.saveFile(parent, title, startFolder, suggestedName, filters);
    }
    std::optional<FolderItem> saveFileWithPrompt(QWidget* parent, const QString& title,
                                                 const FolderItem& startFolder, const QString& suggestedName,
                                                 const QList<FileFilter>& filters, const QString& prompt,
                                                 const RefusedFile& refused = {}) override
    {
        return m_asked.saveFileWithPrompt(parent, title, startFolder, suggestedName, filters, prompt,
                                          refused);
    }
    std::optional<FolderItem> chooseFolder(QWidget* parent, const QString& title,
                                           const FolderItem& startFolder) override
    {
        return m_asked.chooseFolder(parent, title, startFolder);
    }
    std::optional<FolderItem> chooseFolderWithPrompt(QWidget* parent, const FolderItem& startFolder,
                                                     const QString& prompt,
                                                     const QString& actionCaption) override
    {
        return m_asked.chooseFolderWithPrompt(parent, startFolder, prompt, actionCaption);
    }
    std::optional<QColor> chooseColor(QWidget* parent, const QString& title, const QColor& initial) override
    {
        return m_asked.chooseColor(parent, title, initial);
    }
    std::optional<QString> promptText(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override
    {
        return m_asked.promptText(parent, title, label, initial);
    }
    bool pageSetup(QWidget* parent, QPrinter& printer) override { return m_asked.pageSetup(parent, printer); }
    bool print(QWidget* parent, QPrinter& printer) override { return m_asked.print(parent, printer); }

private:
    Dialogs& m_asked;
    QStringList& m_held;
};

std::unique_ptr<Dialogs>& installedDialogs()
{
    static std::unique_ptr<Dialogs> instance;
    return instance;
}

}  // namespace

Dialogs& dialogs()
{
    auto& instance = installedDialogs();
    // With nothing installed, every dialog answers as cancelled and messages go to the log.
    if (!instance)
        instance = std::make_unique<UnattendedDialogs>();
    return *instance;
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement)
{
    auto& instance = installedDialogs();
    // The old dialogs are handed back rather than destroyed, so the caller can reinstall them.
    std::unique_ptr<Dialogs> previous = std::move(instance);
    instance = std::move(replacement);
    return previous;
}

UnattendedDialogsScope::UnattendedDialogsScope()
    : m_saved(setDialogs(std::make_unique<UnattendedDialogs>(&m_messages)))
{ }

UnattendedDialogsScope::~UnattendedDialogsScope()
{
    setDialogs(std::move(m_saved));
}

HeldMessagesScope::HeldMessagesScope()
{
    Dialogs& inForce = dialogs();
    // The holder refers to the object just taken from dialogs(); setDialogs moves that same object
    // into m_saved, which keeps it alive for the scope's life.
    m_saved = setDialogs(std::make_unique<HoldingDialogs>(inForce, m_messages));
    // With none installed, dialogs() made the stand-in that is now saved.
}

HeldMessagesScope::~HeldMessagesScope()
{
    // Restoring frees the holder, whose references into this scope would otherwise outlive it.
    setDialogs(std::move(m_saved));
}

}  // namespace platform
