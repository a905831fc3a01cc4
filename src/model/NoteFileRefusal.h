#pragma once
// Why a file handed to the program opens no note, and the one message that
// names such files: every way a note file is opened (the command line, a
// second launch, Open Note, the Notes menu, the start-up) reports through it.

#include "platform/Failures.h"
#include "platform/files/FolderItem.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

namespace XMLmodule {

/// Why a file opens no note.
enum class Refusal {
    Missing,        ///< nothing is there
    Folder,         ///< a folder
    NotAFile,       ///< a pipe, a device or a socket
    NoPermission,   ///< the user may not read it
    LinkLoop,       ///< its symbolic links lead round in a loop
    Unreadable,     ///< the system could not read it
    TooLarge,       ///< far larger than any note (above kMaxNoteFileBytes, NoteFile.h)
    NotANote,       ///< its window kind is missing or none of the three
    NotWellFormed,  ///< it is not well-formed XML
    Failed,         ///< a note file that failed while it opened (one without its list)
    Error,          ///< the program failed while it opened the file
};

/// A file that opened no note, and why.
struct RefusedFile {
    platform::FolderItem file;
    Refusal why = Refusal::NotANote;
    /// The parser's report on a file that is not well-formed XML.
    std::optional<platform::XmlException> parseFailure;
    /// What failed, for Refusal::Error.
    QString failure;
    /// The file's size, for Refusal::TooLarge.
    qint64 size = 0;
};

/// The refusal of a file that could not be read (`content.problem` is set).
RefusedFile RefusalOf(const platform::FolderItem& file, const platform::FileContent& content);
/// The refusal of a failure raised while a note file was read or its window
/// made: a parse failure gives NotWellFormed, a nil-object failure Failed.
/// Nothing for a failure of any other class, which is not the reader's.
std::optional<RefusedFile> RefusalOf(const platform::FolderItem& file, const platform::Failure& failure);

/// How many refused files one message names before it only counts the rest.
inline constexpr int kMaxNamedFiles = 10;

/// Files that opened no note, as far as the one message that names them
/// needs them: the first kMaxNamedFiles, and how many there are in all. It
/// holds no more however many are added.
class RefusedFiles {
public:
    RefusedFiles() = default;
    RefusedFiles(std::initializer_list<RefusedFile> files);

    void add(RefusedFile file);
    /// How many were added.
    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    /// The first of them, as many as the message names.
    const QList<RefusedFile>& named() const { return m_named; }

private:
    QList<RefusedFile> m_named;
    qsizetype m_count = 0;
};

/// The sentence that says why a file opens no note ("The file does not exist.").
QString RefusalText(Refusal why);
/// The message naming refused files. One file: the reader's own message
/// (the parser's report, the failure of a damaged note) where it has one,
/// else the heading "The note could not be opened.", the reason and the
/// file's path. Several: how many, then each path with its reason (with the
/// parser's reason and line for a file that is not well-formed XML, the size
/// and the limit for one too large), the
/// first few only ("And 3 more."), so that a long list of files cannot fill
/// the screen. Empty for none. Paths and names show their control
/// characters as codes (platform::ShownOnOneLine).
QString RefusedFilesMessage(const RefusedFiles& refused);

/// The message of a note file that is not well-formed XML: the parser's
/// report, the file's name, and last its whole path, so that the user can
/// find the file.
QString ParseFailureMessage(const platform::XmlException& failure, const platform::FolderItem& file);
/// The message of a nil-object failure while a note file is opened.
QString NilObjectMessage();
/// The nil-object message of a note file that failed while it opened,
/// followed by the file's path.
QString NilObjectMessage(const platform::FolderItem& file);
/// The message for a file the open dialog offered that is not named as a
/// note file (a ".txt" file), with its path.
QString NotANoteFileMessage(const platform::FolderItem& file);

}  // namespace XMLmodule
