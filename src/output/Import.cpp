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
#include "platform/text/Text.h"

#include <QStringDecoder>

namespace output {

namespace {

// Names longer than this are shortened at the first blank from here on.
constexpr int kLongLine = 45;

// The message of a file that cannot be imported: its name, why, and its
// whole path, so that the user can find it.
QString ImportProblem(const platform::FolderItem& file, const QString& why)
{
    const QString& eol = platform::kLineEnding;
    return QStringLiteral("The file \"%1\" could not be imported.")
               .arg(platform::ShownOnOneLine(file.name())) +
        eol + eol + why + eol + eol + file.shownPath();
}

// Why a file could not be read, as the import says it.
QString ReadProblemText(const platform::FileContent& content)
{
    switch (content.problem.value_or(platform::ReadProblem::Unreadable)) {
    case platform::ReadProblem::Missing: return QStringLiteral("The file does not exist.");
    case platform::ReadProblem::Folder: return QStringLiteral("It is a folder, not a text file.");
    case platform::ReadProblem::NotAFile: return QStringLiteral("It is not a plain file.");
    case platform::ReadProblem::NoPermission: return QStringLiteral("You do not have permission to read it.");
    case platform::ReadProblem::LinkLoop: return QStringLiteral("The path runs in a loop of symbolic links.");
    case platform::ReadProblem::Unreadable: return QStringLiteral("It could not be read.");
    case platform::ReadProblem::TooLarge:
        return QStringLiteral("It is too large. ") +
            platform::TooLargeText(content.size, kMaxImportBytes, QStringLiteral("a text file to import"));
    }
    return QStringLiteral("It could not be read.");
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
    // Read through one descriptor: a pipe or a device is never opened or
    // waited on, and a file too large is refused from its size, unread.
    const platform::FileContent content = file.read(kMaxImportBytes);
    if (content.problem)
        return {std::nullopt, ImportProblem(file, ReadProblemText(content))};
    const QByteArray& bytes = content.bytes;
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
    // The import adds no blank entry row, whatever "AutoAdd" says, and the
    // activation that showing the note brings adds none either.
    w->ShowKeepingRows();
    return w;
}

}  // namespace Import
