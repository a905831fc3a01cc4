#pragma once
// The one-line text prompt: a small window-modal dialog with a question, a
// one-line text field (the program's own, so Select All and the stamps act on
// it while it has the focus) and the buttons "Cancel" and "Okay". Callers normally reach it
// through platform::dialogs().promptText(), so tests can answer it from a script.

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class SelectAllEditField;
class QPushButton;

class TextPromptW : public QDialog {
    Q_OBJECT
public:
    explicit TextPromptW(QWidget* parent = nullptr);

    /// "Okay" or "Cancel" once a button answered; empty before.
    QString ButtonPressed;

    QLabel* PromptST() const { return m_prompt; }
    SelectAllEditField* TextEF() const { return m_text; }
    QPushButton* OkayB() const { return m_okay; }
    QPushButton* CancelB() const { return m_cancel; }

    /// Shows the prompt modally over `parent`'s window and returns when a
    /// button (or Escape, or the window manager's close) has hidden it.
    void ShowModalWithin(QWidget* parent);

    /// Asks the question with `initial` preset and wholly selected; the answer,
    /// or nothing when the user cancelled.
    static std::optional<QString> Ask(QWidget* parent, const QString& title, const QString& question,
                                      const QString& initial);

    void reject() override;

private slots:
    void OkayB_Action();
    void CancelB_Action();

private:
    QLabel* m_prompt;
    SelectAllEditField* m_text;
    QPushButton* m_cancel;
    QPushButton* m_okay;
};
