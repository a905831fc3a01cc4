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
        qWarning().noquote() << text;
        if (m_record)
            m_record->append(text);
    }
    AlertAnswer alert(QWidget*, const Alert& alert) override
    {
        qWarning().noquote() << alert.message << alert.explanation;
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
    bool pageSetup(QWidget*, QPrinter&) override { return false; }
    bool print(QWidget*, QPrinter&) override { return false; }

private:
    QStringList* m_record;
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
    if (!instance)
        instance = std::make_unique<UnattendedDialogs>();
    return *instance;
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement)
{
    auto& instance = installedDialogs();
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

}  // namespace platform
