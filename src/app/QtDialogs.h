#pragma once
// The real dialogs of the program, shown with Qt widgets (message texts are
// always plain text). The program installs them at start-up.

#include "platform/Dialogs.h"

class QFontMetrics;

namespace app {

/// A text with each line wider than `width` pixels broken between words
/// into lines that are not, each indented with the blanks of the line it
/// comes from (a quoted name stays whole where it can; a word wider than a
/// line stays whole).
QString BrokenLines(const QString& text, const QFontMetrics& metrics, int width);

/// The real dialogs, shown with Qt widgets.
class QtDialogs : public platform::Dialogs {
public:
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
};

}  // namespace app
