#include "app/QtDialogs.h"

#include "app/TextPromptW.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace app {

using platform::Alert;
using platform::AlertAnswer;
using platform::AlertIcon;
using platform::FileFilter;
using platform::FolderItem;

namespace {

QString filterText(const QList<FileFilter>& filters)
{
    QStringList parts;
    for (const FileFilter& filter : filters)
        parts << QStringLiteral("%1 (%2)").arg(filter.name, filter.patterns.join(u' '));
    return parts.join(QStringLiteral(";;"));
}

QMessageBox::Icon messageIcon(AlertIcon icon)
{
    switch (icon) {
    case AlertIcon::None: return QMessageBox::NoIcon;
    case AlertIcon::Note: return QMessageBox::Information;
    case AlertIcon::Caution: return QMessageBox::Warning;
    case AlertIcon::Stop: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

/// How wide, in average characters, a message keeps the lines it indents.
constexpr int kIndentedColumns = 72;

/// The save dialog of Qt's widgets. It asks whether to replace a file that
/// is there when the user chooses it (in accept()), for every file but those
/// the program refuses: it takes those without the question, and the program
/// says why it refuses them once the dialog has closed.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& title, platform::RefusedFile refused)
        : QFileDialog(parent, title), m_refused(std::move(refused))
    { }

protected:
    void accept() override
    {
        // The file as the dialog takes it, with the default suffix added to a
        // name typed without one; the choice may differ at every try.
        const QStringList chosen = selectedFiles();
        setOption(DontConfirmOverwrite,
                  m_refused && !chosen.isEmpty() && m_refused(FolderItem(chosen.constFirst())));
        QFileDialog::accept();
    }

private:
    platform::RefusedFile m_refused;
};

}  // namespace

QString BrokenLines(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        qsizetype depth = 0;
        while (depth < line.size() && line[depth] == u' ')
            ++depth;
        if (depth == line.size() || metrics.horizontalAdvance(line) <= width) {
            lines << line;
            continue;
        }
        const QString indent = line.left(depth);
        const auto indented = [&indent](QStringView part) { return indent + part.toString(); };
        QStringView rest = QStringView(line).sliced(depth);
        while (metrics.horizontalAdvance(indented(rest)) > width) {
            // Broken at the last blank where the line is narrow enough,
            // outside quotes where there is one, so that a quoted path or
            // name stays whole; failing that, at the first blank (a word
            // wider than a line stays whole). The blank at a break goes.
            qsizetype fitOutside = -1;
            qsizetype fitAny = -1;
            qsizetype firstBlank = -1;
            bool quoted = false;
            for (qsizetype i = 0; i < rest.size(); ++i) {
                if (rest[i] == u'"')
                    quoted = !quoted;
                if (rest[i] != u' ' || i == 0)
                    continue;
                if (firstBlank < 0)
                    firstBlank = i;
                if (metrics.horizontalAdvance(indented(rest.first(i))) > width)
                    break;
                fitAny = i;
                if (!quoted)
                    fitOutside = i;
            }
            const qsizetype cut = fitOutside > 0 ? fitOutside : (fitAny > 0 ? fitAny : firstBlank);
            if (cut <= 0)
                break;
            lines << indented(rest.first(cut));
            rest = rest.sliced(cut + 1);
        }
        lines << indented(rest);
    }
    return lines.join(u'\n');
}

void QtDialogs::message(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    // Lines indented under a heading (the reasons under a note's name when
    // a quit stops) would lose their indent where the box wraps them: a
    // message that has such a line wider than the box keeps is broken into
    // lines here, each indented as the line it comes from, and the box is
    // made as wide as they are.
    const QFontMetrics metrics(box.font());
    const int width = metrics.averageCharWidth() * kIndentedColumns;
    const QStringList lines = text.split(u'\n');
    const bool wideIndentedLine = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.startsWith(u' ') && metrics.horizontalAdvance(line) > width;
    });
    const QString shown = wideIndentedLine ? BrokenLines(text, metrics, width) : text;
    box.setText(shown);
    if (wideIndentedLine)
        for (QLabel* label : box.findChildren<QLabel*>())
            if (label->text() == shown)
                label->setMinimumWidth(width);
    // Messages name files and reasons: their text can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

AlertAnswer QtDialogs::alert(QWidget* parent, const Alert& alert)
{
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(messageIcon(alert.icon));
    box.setText(alert.message);
    box.setInformativeText(alert.explanation);
    // Qt shows the informative text as rich text with live links whatever the
    // box's text format; texts of the program (and of the update server) are
    // plain text only.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    QPushButton* action = box.addButton(
        alert.actionButton.isEmpty() ? QStringLiteral("OK") : alert.actionButton, QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    QPushButton* alternate = nullptr;
    if (!alert.cancelButton.isEmpty())
        cancel = box.addButton(alert.cancelButton, QMessageBox::RejectRole);
    if (!alert.alternateButton.isEmpty())
        alternate = box.addButton(alert.alternateButton, QMessageBox::DestructiveRole);
    // An alert without a cancel button that is still dismissed as cancelled:
    // a hidden cancel button stands for Escape and the close box.
    if (!cancel && alert.DismissAnswer() == AlertAnswer::Cancel) {
        cancel = box.addButton(QString(), QMessageBox::RejectRole);
        cancel->hide();
    }
    QPushButton* byDefault = action;
    if (alert.defaultAnswer == AlertAnswer::Cancel && cancel && !cancel->isHidden())
        byDefault = cancel;
    else if (alert.defaultAnswer == AlertAnswer::Alternate && alternate)
        byDefault = alternate;
    box.setDefaultButton(byDefault);
    // Escape and the window manager's close press the button of the alert's
    // dismissal answer.
    QAbstractButton* dismiss = action;
    if (alert.DismissAnswer() == AlertAnswer::Cancel && cancel)
        dismiss = cancel;
    else if (alert.DismissAnswer() == AlertAnswer::Alternate && alternate)
        dismiss = alternate;
    box.setEscapeButton(dismiss);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        clicked = dismiss;
    if (clicked == alternate)
        return AlertAnswer::Alternate;
    if (clicked == cancel)
        return AlertAnswer::Cancel;
    return AlertAnswer::Action;
}

std::optional<FolderItem> QtDialogs::openFile(QWidget* parent, const QString& title,
                                              const FolderItem& startFolder, const QList<FileFilter>& filters)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, title, startFolder.absolutePath(), filterText(filters));
    if (path.isEmpty())
        return std::nullopt;
    return FolderItem(path);
}

std::optional<FolderItem> QtDialogs::openFileWithPrompt(QWidget* parent, const QString& title,
                                                        const FolderItem& startFolder,
                                                        const QList<FileFilter>& filters,
                                                        const QString& prompt)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!startFolder.isNull())
        dialog.setDirectory(startFolder.absolutePath());
    if (!filters.isEmpty())
        dialog.setNameFilter(filterText(filters));
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::FileName, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FolderItem(dialog.selectedFiles().constFirst());
}

std::optional<FolderItem> QtDialogs::saveFile(QWidget* parent, const QString& title,
                                              const FolderItem& startFolder, const QString& suggestedName,
                                              const QList<FileFilter>& filters)
{
    return saveFileWithPrompt(parent, title, startFolder, suggestedName, filters, QString());
}

std::optional<FolderItem>
QtDialogs::saveFileWithPrompt(QWidget* parent, const QString& title, const FolderItem& startFolder,
                              const QString& suggestedName, const QList<FileFilter>& filters,
                              const QString& prompt, const platform::RefusedFile& refused)
{
    SaveDialog dialog(parent, title, refused);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!startFolder.isNull())
        dialog.setDirectory(startFolder.absolutePath());
    dialog.selectFile(suggestedName);
    if (!filters.isEmpty())
        dialog.setNameFilter(filterText(filters));
    // A name typed without the suggested name's extension gets it, and the
    // dialog asks before replacing the file of that full name.
    const QString suffix = QFileInfo(suggestedName).suffix();
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::FileName, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FolderItem(dialog.selectedFiles().constFirst());
}

std::optional<FolderItem> QtDialogs::chooseFolder(QWidget* parent, const QString& title,
                                                  const FolderItem& startFolder)
{
    const QString path = QFileDialog::getExistingDirectory(parent, title, startFolder.absolutePath());
    if (path.isEmpty())
        return std::nullopt;
    return FolderItem(path);
}

std::optional<FolderItem> QtDialogs::chooseFolderWithPrompt(QWidget* parent, const FolderItem& startFolder,
                                                            const QString& prompt,
                                                            const QString& actionCaption)
{
    // No title of its own: the dialog names itself.
    QFileDialog dialog(parent, QString(), startFolder.absolutePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The prompt stands where the dialog names its text field, as in the save
    // dialog. The desktop's own dialog, where one is in use, keeps its own
    // labels.
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::FileName, prompt);
    if (!actionCaption.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, actionCaption);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FolderItem(dialog.selectedFiles().constFirst());
}

std::optional<QColor> QtDialogs::chooseColor(QWidget* parent, const QString& title, const QColor& initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent, title);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtDialogs::promptText(QWidget* parent, const QString& title, const QString& label,
                                             const QString& initial)
{
    return TextPromptW::Ask(parent, title, label, initial);
}

bool QtDialogs::pageSetup(QWidget* parent, QPrinter& printer)
{
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::print(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace app
