/*
 * Builds the fixed-size prompt dialog, records which button answered in ButtonPressed and runs it
 * modally. Ask is the one-call path: it sets the title and question, presets the initial text
 * wholly selected, calls ShowModalWithin and returns the field's text only when ButtonPressed is
 * "Okay". Escape and the window manager's close go through reject to the Cancel path.
 */
#include "app/TextPromptW.h"

#include "notewindow/frame/SelectAllEditField.h"
#include "platform/text/Text.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>

#include <optional>

TextPromptW::TextPromptW(QWidget* parent)
    : QDialog(parent),
      m_prompt(new QLabel(QStringLiteral("Enter the text:"), this)),
      m_text(new SelectAllEditField(this, false)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_okay(new QPushButton(QStringLiteral("Okay"), this))
{
    setWindowTitle(QStringLiteral("Text Prompt"));
    // The geometry below is laid out in fixed pixels for this 284 by 81 size, with 10-pixel
    // margins each side of the 264-wide label and field, so changing one means moving the others.
    setFixedSize(284, 81);
    setSizeGripEnabled(false);

    QFont small = font();
    small.setPointSize(10);

    m_prompt->setObjectName(QStringLiteral("PromptST"));
    m_prompt->setGeometry(10, 1, 264, 20);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setFont(small);

    m_text->setObjectName(QStringLiteral("TextEF"));
    m_text->setGeometry(10, 21, 264, 22);
    m_text->document()->setDefaultTextOption(QTextOption(Qt::AlignCenter));
    m_text->setFont(small);

    m_cancel->setObjectName(QStringLiteral("CancelB"));
    m_cancel->setGeometry(67, 50, 69, 20);
    // Okay is the default button, so Return answers Okay; Cancel has autoDefault off so it never
    // takes that role when it has the focus.
    m_cancel->setAutoDefault(false);

    m_okay->setObjectName(QStringLiteral("OkayB"));
    m_okay->setGeometry(148, 50, 69, 20);
    m_okay->setDefault(true);

    connect(m_okay, &QPushButton::clicked, this, &TextPromptW::OkayB_Action);
    connect(m_cancel, &QPushButton::clicked, this, &TextPromptW::CancelB_Action);

    m_text->setFocus();
}

void TextPromptW::OkayB_Action()
{
    ButtonPressed = QStringLiteral("Okay");
    accept();
}

void TextPromptW::CancelB_Action()
{
    ButtonPressed = QStringLiteral("Cancel");
    // Calls the base reject directly, because the overridden reject calls this slot and calling
    // reject() here would loop forever.
    QDialog::reject();
}

void TextPromptW::reject()
{
    // Escape and the window manager's close answer like the Cancel button.
    CancelB_Action();
}

void TextPromptW::ShowModalWithin(QWidget* parent)
{
    // Reparents to the caller's top-level window only when it is not already the parent, keeping
    // the current flags, so the window-modal dialog attaches to that window.
    if (parent && parent->window() != parentWidget())
        setParent(parent->window(), windowFlags());
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_text->setFocus();
    exec();
}

std::optional<QString> TextPromptW::Ask(QWidget* parent, const QString& title, const QString& question,
                                        const QString& initial)
{
    TextPromptW prompt(parent ? parent->window() : nullptr);
    if (!title.isEmpty())
        prompt.setWindowTitle(title);
    prompt.PromptST()->setText(question);
    prompt.TextEF()->FillText(initial);
    prompt.TextEF()->SetSelStart(0);
    prompt.TextEF()->SetSelLength(static_cast<int>(initial.size()));
    prompt.ShowModalWithin(parent);
    // Compared without regard to case; a prompt closed any other way leaves "Cancel", which gives
    // nullopt.
    if (platform::SameText(prompt.ButtonPressed, QStringLiteral("Okay")))
        return prompt.TextEF()->Text();
    return std::nullopt;
}
