#pragma once
// The note file: one note's tree and the state of the window that showed it,
// stored as XML (".qpxml"). The pure parts live here: building the document
// from a tree and the saved window state, its bytes, and reading bytes or a
// file back into a tree and the saved window state. Creating, filling and
// reading the note window around them belongs to the note window's code.

#include "model/NoteFileRefusal.h"
#include "model/ToDoListClass.h"
#include "model/WellFormedXml.h"
#include "model/XmlDictionary.h"
#include "platform/Failures.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <optional>

namespace model {
/// The three kinds of note window.
enum class NoteWindowKind { Color, Normal, Metal };
}  // namespace model

namespace XMLmodule {

/// The word of a window kind in note files and preferences ("ColorWindow", ...).
QString WindowKindText(model::NoteWindowKind kind);
/// The kind a word names, letters compared regardless of case; none for any other text.
std::optional<model::NoteWindowKind> WindowKindFromText(QStringView text);

/// The values a note file holds besides the tree: what its window showed.
/// A reader starts from these defaults and replaces each value it finds.
struct SavedWindowState {
    QString WindowType;                    ///< "ColorWindow", "NormalWindow" or "MetalWindow"
    bool HideCompleted = false;            ///< completed subtrees left out of the list
    QColor WindowColor = QColor(0, 0, 0);  ///< the colour note's colour; black otherwise
    QString NoteTitle;                     ///< the note's title, unchanged
    qint32 OldHeight = 0;                  ///< a shaded colour note's height to restore, else 0
    qint32 WindowHeight = 0;
    qint32 WindowWidth = 0;
    qint32 WindowLeft = 0;
    qint32 WindowTop = 0;
    qint32 WindowSplitterTop = 0;         ///< top of the splitter in window coordinates
    qint32 WindowSelectedRow = 0;         ///< selected list row, -1 for none
    qint32 WindowLBScrollPosition = 0;    ///< first visible list row
    qint32 WindowNoteScrollPosition = 0;  ///< first visible line of the note text
};

/// What a readable note file of a known window kind gives.
struct NoteFileContent {
    model::NoteWindowKind kind = model::NoteWindowKind::Color;
    /// The note's tree, numbered 0..n-1 in pre-order. Its title is still the
    /// new tree's "Untitled"; the stored title is state.NoteTitle.
    std::shared_ptr<ToDoListClass> tree;
    SavedWindowState state;
    /// The record of the file as it was read (or as its repair wrote it),
    /// which the note's saves are judged against; set by ReadNoteFile.
    std::optional<platform::FileWay> record;
};

/// The deepest level whose indentation grows: deeper lines keep the indentation
/// of this level, so a very deep note makes a file of linear size. The same
/// bound as the XML dictionary's.
inline constexpr qint32 kMaxIndentLevel = XMLDictionary::kMaxIndentLevel;

/// Inserts before `node` a text node of a line ending and five blanks per level
/// (none at level 0 or below) and, when `closing`, appends the same text as the
/// node's last child, so its end tag starts a line at the same indentation.
/// Throws NilObjectException when the node has no parent.
void IndentXMLNode(pugi::xml_node node, qint32 level, bool closing);

// --- Writing ---------------------------------------------------------------

/// Builds the note document from the tree's top-level nodes and the window
/// state (the title written is state.NoteTitle). Replaces what `doc` held.
void BuildNoteDocument(const ToDoListClass& list, const SavedWindowState& state, pugi::xml_document& doc);
/// The bytes of a document as the note file stores them (UTF-8, with the XML
/// declaration, nothing added or dropped; a carriage return in text is
/// written as "&#13;" so that it reads back as itself).
QByteArray DocumentBytes(const pugi::xml_document& doc);
/// BuildNoteDocument followed by DocumentBytes.
QByteArray NoteFileBytes(const ToDoListClass& list, const SavedWindowState& state);

/// A file that does not exist yet in the default save folder (the preference
/// "DefaultSaveLocation", the Documents folder by default), named after the
/// title: "<title>.qpxml", else "<title up to its first dot>001.qpxml", 002, ...
/// (a name a symbolic link stands at is taken, whether it leads anywhere or not)
/// Throws NilObjectException when the folder cannot be found.
platform::FolderItem GetDefaultFolderItem(const QString& title);
/// The same choice of name in a given folder.
platform::FolderItem DefaultFolderItemIn(const platform::FolderItem& folder, const QString& title);

// --- Reading ---------------------------------------------------------------

/// Reads the bytes of a note file (UTF-8, or any encoding model::XmlAsUtf8
/// reads). Nothing when the window kind is missing or unknown (the opener
/// names such a file as no note). Throws platform::XmlException when the
/// bytes are not well-formed XML and platform::NilObjectException when a file
/// of a known kind holds no "QuillpadList".
std::optional<NoteFileContent> ReadNoteDocument(const QByteArray& bytes);

/// The largest note file the program reads: a note of 100,000 items takes
/// about 10 MB. A larger file (a disk image or a log given a note's name) is
/// refused from its size before it is read.
inline constexpr qint64 kMaxNoteFileBytes = qint64(256) * 1024 * 1024;

/// What reading a note file came to: the note, or why the file gives none.
struct NoteFileRead {
    std::optional<NoteFileContent> content;
    std::optional<RefusedFile> refused;  ///< set exactly when there is no content
};

/// Reads a note file, as every opening of a note does: the file is read
/// through one descriptor (platform::FolderItem::read), the characters XML
/// forbids are removed (the file is rewritten and the user told only when
/// what is left is a note of a known kind: no other file is ever written),
/// and the document is read. A file larger than kMaxNoteFileBytes is refused
/// from its size, unread. A file that cannot be read, is not well-formed,
/// is no note of a known kind or is a damaged note comes back refused with
/// the reason; a failure of another class passes on.
NoteFileRead ReadNoteFile(const platform::FolderItem& file);

// --- Repair of characters XML forbids ---------------------------------------

/// Removes every character 1..31 other than tab, line feed and carriage
/// return. Works on bytes: such bytes never occur inside a multi-byte UTF-8
/// sequence, and everything else, invalid UTF-8 included, stays as it was. A
/// text in UTF-16 or UTF-32 (model::DecodeWideXml tells) loses the code units
/// of those characters and nothing else, its byte order mark kept; one that
/// does not decode exactly is left as it is (its reader refuses it). True
/// when something was removed.
bool RemoveInvalidXmlCharacters(QByteArray& text);

/// Mends a file in place: when it holds such characters and is well-formed
/// XML without them, rewrites it without them and tells the user once. A file
/// that cannot be read, or that is still not XML, is left alone; a failed
/// rewrite is reported and leaves the file as it was.
void RepairInvalidXML(const platform::FolderItem& file);

/// The message shown after a repair.
QString RepairMessage(const platform::FolderItem& file);

}  // namespace XMLmodule

namespace GlobalModule {

/// The name without its last "."-separated part, leading dots dropped; the
/// whole name when that leaves nothing ("Project.notes.qpxml" gives
/// "Project.notes", ".hidden.qpxml" gives "hidden", "Plan" and ".qpxml" stay).
QString GetFilenameWithoutExtension(const QString& name);

}  // namespace GlobalModule
