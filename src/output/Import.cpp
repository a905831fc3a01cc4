#include "output/Import.h"

#include "model/NoteFile.h"
#include "model/PreferenceKeys.h"
#include "model/TextDecoding.h"
#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "outline/GlobalModule.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace output {

namespace {

// Names longer than this are shortened at the first blank from here on.
constexpr int kLongLine = 45;

QString ImportProblem(const platform::FolderItem& file, const QString& why)
{
    return QStringLiteral("The file \"%1\" could not be imported.").arg(file.name()) + platform::kLineEnding +
        platform::kLineEnding + why;
}

QString Decode(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    // Bytes that are not UTF-8 are read as Latin-1; a byte-order mark in
    // front of them is still no part of the text.
    return QString::fromLatin1(view);
}

// The text of bytes that begin with a UTF-16 byte-order mark, the mark
// dropped; a NUL character in place of bytes that are no UTF-16 (a lone
// surrogate, half a character at the end). Nothing for bytes without the mark.
std::optional<QString> DecodeUtf16(const QByteArray& bytes)
{
    model::WideEncoding encoding;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = {2, false};
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = {2, true};
    else
        return std::nullopt;
    model::WideDecoding decoded = model::DecodeWide(QByteArrayView(bytes).sliced(2), encoding);
    if (!decoded.exact())
        return QString(QChar(u'\0'));
    return std::move(decoded.text);
}

// Appends an item for one line by the long-line rule.
void AddLineItem(ToDoListClass& tree, const QString& line, qint32 index)
{
    ToDoNodeClass* node = tree.NewNode();
    ToDoItemClass& item = *node->ThisItem;
    // Positions count characters, a surrogate pair as one.
    qsizetype cut = -1;  // the end of the first blank at character 45 or later
    int characters = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate())
            ++i;
        ++characters;
        if (cut < 0 && characters >= kLongLine && line[i] == u' ')
            cut = i + 1;
    }
    if (characters > kLongLine && cut >= 0) {
        item.Name = line.left(cut) + QStringLiteral(" ...");
        item.Note = line;
    } else {
        item.Name = line;
    }
    node->Index = index;
    tree.TheList.push_back(node);
}

}  // namespace

ImportedText ReadImportText(const platform::FolderItem& file)
{
    const QFileInfo info(file.absolutePath());
    if (file.isNull() || !info.exists())
        return {std::nullopt, ImportProblem(file, QStringLiteral("The file does not exist."))};
    if (info.isDir())
        return {std::nullopt, ImportProblem(file, QStringLiteral("It is a folder, not a text file."))};
    // Pipes and devices are never opened: reading one may never end.
    if (!info.isFile())
        return {std::nullopt, ImportProblem(file, QStringLiteral("It is not a plain file."))};
    if (info.size() > kMaxImportBytes)
        return {std::nullopt,
                ImportProblem(
                    file, QStringLiteral("It is larger than %1 MB.").arg(kMaxImportBytes / (1024 * 1024)))};
    QFile in(file.absolutePath());
    if (!in.open(QIODevice::ReadOnly))
        return {std::nullopt, ImportProblem(file, in.errorString())};
    const QByteArray bytes = in.read(kMaxImportBytes + 1);
    if (in.error() != QFileDevice::NoError)
        return {std::nullopt, ImportProblem(file, in.errorString())};
    if (bytes.size() > kMaxImportBytes)
        return {std::nullopt,
                ImportProblem(
                    file, QStringLiteral("It is larger than %1 MB.").arg(kMaxImportBytes / (1024 * 1024)))};
    const QString binary = QStringLiteral("It is not a text file: it holds binary data.");
    // Text saved as "Unicode" on Windows is UTF-16 behind its byte-order mark,
    // and every other byte of it is NUL.
    if (std::optional<QString> text = DecodeUtf16(bytes)) {
        if (text->contains(QChar(u'\0')))
            return {std::nullopt, ImportProblem(file, binary)};
        return {std::move(*text), QString()};
    }
    if (bytes.contains('\0'))
        return {std::nullopt, ImportProblem(file, binary)};
    return {Decode(bytes), QString()};
}

std::shared_ptr<ToDoListClass> NoteFromText(const QString& text)
{
    auto tree = std::make_shared<ToDoListClass>();
    tree->Constructor();
    qint32 index = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        const bool end = i == size;
        if (!end && text[i] != u'\n' && text[i] != u'\r')
            continue;
        if (i > start)
            AddLineItem(*tree, text.mid(start, i - start), ++index);
        if (!end && text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return tree;
}

}  // namespace output

namespace Import {

NoteWindowClass* ImportTextFile(const platform::FolderItem& file)
{
    const output::ImportedText read = output::ReadImportText(file);
    if (!read.text) {
        platform::dialogs().message(nullptr, read.problem);
        return nullptr;
    }
    std::shared_ptr<ToDoListClass> tree = output::NoteFromText(*read.text);

    // A kind the program does not know makes the colour note.
    const model::NoteWindowKind kind =
        XMLmodule::WindowKindFromText(
            XMLPreferences::GetPrefString(model::kWindowType, NoteWindowClass::ColorWindow))
            .value_or(model::NoteWindowKind::Color);
    NoteWindowClass* w = commands::MakeNoteWindow(kind);
    const QString name = file.name();
    w->ThisList = tree;
    tree->TheTitle = name;
    w->window().setTitle(name);
    if (auto* color = dynamic_cast<QuillpadW*>(w))
        color->TitleST()->setText(name);
    commands::AddWindowMenuEntry(*w);
    {
        const editing::ProgramFill fill(*w);
        GlobalModule::PutDataListInListBox(*w->ToDoLB(), tree.get(), false);
    }
    w->window().show();
    w->window().raise();
    w->window().activateWindow();
    return w;
}

}  // namespace Import
