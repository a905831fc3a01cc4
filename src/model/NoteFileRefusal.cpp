/*
 * Maps each way a note file fails to open to a Refusal and builds the messages the user is shown.
 * Read problems from platform::FileContent, and parse or nil-object failures caught while reading,
 * each become a RefusedFile. RefusedFiles collects them, keeping the first kMaxNamedFiles but
 * counting all of them. RefusedFilesMessage then gives a lone file the reader's own message when
 * it has one, or otherwise a heading with the reason and path; several files get a counted list.
 * The message helpers can also be called on their own.
 */
#include "model/NoteFileRefusal.h"

#include "model/NoteFile.h"
#include "platform/text/Text.h"

#include <utility>

namespace XMLmodule {

namespace {

// Maps each platform read problem to the Refusal of the same name, one to one.
Refusal refusalOf(platform::ReadProblem problem)
{
    switch (problem) {
    case platform::ReadProblem::Missing: return Refusal::Missing;
    case platform::ReadProblem::Folder: return Refusal::Folder;
    case platform::ReadProblem::NotAFile: return Refusal::NotAFile;
    case platform::ReadProblem::NoPermission: return Refusal::NoPermission;
    case platform::ReadProblem::LinkLoop: return Refusal::LinkLoop;
    case platform::ReadProblem::Unreadable: return Refusal::Unreadable;
    case platform::ReadProblem::TooLarge: return Refusal::TooLarge;
    }
    // Reached only for a value no case names, such as an integer cast to the enum; it falls back
    // to Unreadable.
    return Refusal::Unreadable;
}

/// The message of a file refused alone, where the reader has one of its own.
QString ownMessage(const RefusedFile& refused)
{
    // Only a NotWellFormed refusal that carries the parser's report, and a Failed refusal, have a
    // message of their own. Every other reason returns empty, so the caller builds the generic
    // heading instead.
    if (refused.why == Refusal::NotWellFormed && refused.parseFailure)
        return ParseFailureMessage(*refused.parseFailure, refused.file);
    if (refused.why == Refusal::Failed)
        return NilObjectMessage(refused.file);
    return {};
}

/// The reason of a file in a message that names several.
QString reasonInList(const RefusedFile& refused)
{
    QString reason = RefusalText(refused.why);
    if (refused.why == Refusal::NotWellFormed && refused.parseFailure) {
        reason += u' ' + platform::ShownOnOneLine(refused.parseFailure->message()) +
            QStringLiteral(", line %1.").arg(refused.parseFailure->line());
    } else if (refused.why == Refusal::TooLarge) {
        reason +=
            u' ' + platform::TooLargeText(refused.size, kMaxNoteFileBytes, QStringLiteral("a note file"));
    } else if (refused.why == Refusal::Error && !refused.failure.isEmpty()) {
        reason += u' ' + platform::ShownOnOneLine(refused.failure);
    }
    return reason;
}

}  // namespace

RefusedFile RefusalOf(const platform::FolderItem& file, const platform::FileContent& content)
{
    // A content with no problem set is treated as Unreadable. The size is kept so that a TooLarge
    // refusal can show it against kMaxNoteFileBytes.
    RefusedFile refused {file,
                         refusalOf(content.problem.value_or(platform::ReadProblem::Unreadable)),
                         std::nullopt,
                         {}};
    refused.size = content.size;
    return refused;
}

std::optional<RefusedFile> RefusalOf(const platform::FolderItem& file, const platform::Failure& failure)
{
    // Chooses by the failure's dynamic class and copies the parser's report so the message can
    // quote it later. A failure of any other class gives nothing, which the caller passes on.
    if (const auto* parse = dynamic_cast<const platform::XmlException*>(&failure))
        return RefusedFile {file, Refusal::NotWellFormed, *parse, {}};
    if (dynamic_cast<const platform::NilObjectException*>(&failure))
        return RefusedFile {file, Refusal::Failed, std::nullopt, {}};
    return std::nullopt;
}

QString RefusalText(Refusal why)
{
    switch (why) {
    case Refusal::Missing: return QStringLiteral("The file does not exist.");
    case Refusal::Folder: return QStringLiteral("It is a folder.");
    case Refusal::NotAFile: return QStringLiteral("It is not a regular file (a pipe or a device).");
    case Refusal::NoPermission: return QStringLiteral("You do not have permission to read it.");
    case Refusal::LinkLoop: return QStringLiteral("The path runs in a loop of symbolic links.");
    case Refusal::Unreadable: return QStringLiteral("It could not be read.");
    case Refusal::TooLarge: return QStringLiteral("It is too large to be a note.");
    case Refusal::NotANote: return QStringLiteral("It is not a note Quillpads can open.");
    case Refusal::NotWellFormed: return QStringLiteral("It is not well-formed XML.");
    case Refusal::Failed: return QStringLiteral("It is a damaged note file.");
    case Refusal::Error: return QStringLiteral("Quillpads failed while opening it:");
    }
    return {};
}

RefusedFiles::RefusedFiles(std::initializer_list<RefusedFile> files)
{
    for (const RefusedFile& file : files)
        add(file);
}

void RefusedFiles::add(RefusedFile file)
{
    // Only the first kMaxNamedFiles are stored, but m_count counts every add. With 13 files added,
    // named() holds 10 and count() is 13.
    if (m_named.size() < kMaxNamedFiles)
        m_named << std::move(file);
    ++m_count;
}

QString RefusedFilesMessage(const RefusedFiles& refused)
{
    const QString& eol = platform::kLineEnding;
    if (refused.isEmpty())
        return {};
    const QList<RefusedFile>& named = refused.named();
    // named() is never empty here, because the first add is always stored while kMaxNamedFiles is
    // above zero.
    if (refused.count() == 1) {
        const RefusedFile& only = named.front();
        if (const QString own = ownMessage(only); !own.isEmpty())
            return own;
        return QStringLiteral("The note could not be opened.") + eol + eol + reasonInList(only) + eol + eol +
            only.file.shownPath();
    }
    QString text = QStringLiteral("%1 notes could not be opened.").arg(refused.count()) + eol;
    for (const RefusedFile& file : named)
        text += eol + file.file.shownPath() + QStringLiteral(": ") + reasonInList(file);
    // With 13 files added and 10 named, this appends "And 3 more."
    if (refused.count() > named.size())
        text += eol + eol + QStringLiteral("And %1 more.").arg(refused.count() - named.size());
    return text;
}

QString ParseFailureMessage(const platform::XmlException& failure, const platform::FolderItem& file)
{
    const QString& eol = platform::kLineEnding;
    // Puts the line number on a line of its own, then the parser's node text, then the file name
    // with its control characters shown as codes, and the full path last.
    return failure.message() + eol + eol + platform::Str(qint64(failure.line())) + eol + failure.node() + eol +
        QStringLiteral("File: ") + platform::ShownOnOneLine(file.name()) + eol + eol +
        QStringLiteral("Please report this error to the developer, and take note of the file that is causing "
                       "the error. ") +
        QStringLiteral("You may need to send the file so that the error can be found. (This file was not "
                       "loaded because of the error!)") +
        eol + eol + file.shownPath();
}

QString NilObjectMessage()
{
    // Fixed text. The overload taking a file appends that file's path to it.
    return QStringLiteral("Critical Error!!! Nil Exception: XMLmodule.LoadQuillpad") + platform::kLineEnding +
        platform::kLineEnding + QStringLiteral("Please report this error to the developer!");
}

QString NilObjectMessage(const platform::FolderItem& file)
{
    const QString& eol = platform::kLineEnding;
    return NilObjectMessage() + eol + eol + file.shownPath();
}

QString NotANoteFileMessage(const platform::FolderItem& file)
{
    const QString& eol = platform::kLineEnding;
    return QStringLiteral("Error") + eol + eol +
        QStringLiteral("This does not appear to be a Quillpads File.  If you are certain this is a Quillpads "
                       "file make sure it has the correct extension: .qpxml") +
        eol + eol + file.shownPath();
}

}  // namespace XMLmodule
