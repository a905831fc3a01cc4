#pragma once
// Export of one note into a text file: plain text indented with tabs, an HTML
// list fragment, or BBcode list markup. The export only reads the note.
//
// Every line ends with the platform line ending, the last one included. An
// item's line starts with its marker, "[X] " when it is completed and "[ ] "
// otherwise. With hideCompleted, a completed item's own line and note are left
// out but its sub-items are still written, each by its own state, at its own
// depth. Text goes into the HTML file escaped ("&", "<", ">"), so the page shows
// what the note shows; the files are UTF-8 without a byte-order mark.
//
// The walk is iterative, so a note of any depth exports without exhausting the
// stack; tab indentation grows down to kMaxExportIndent levels and stays there,
// so even a pathologically deep note makes a file of linear size.

#include "platform/files/FolderItem.h"

#include <QString>

class ToDoListClass;
class ToDoNodeClass;

namespace output {

/// The deepest indentation (in tabs) an exported line gets.
inline constexpr int kMaxExportIndent = 100;

enum class ExportFormat { PlainText, HTML, BBcode };

/// The whole file of a note in a format.
QString ExportText(const ToDoListClass& list, bool hideCompleted, ExportFormat format);

/// Asks for a file (starting in the documents folder, named after the note's
/// title) and writes the note into it atomically; a failed write is reported
/// and leaves an existing file as it was. Cancelling writes nothing. The file
/// of a note, however the path to it is spelled, is refused and left as it
/// is: an open note's (the exported one's own included) with
/// NoteFileExportMessage, a closed note's on the Notes menu with
/// ListedNoteExportMessage; the save dialog does not ask first whether to
/// replace it. True when a file was written.
bool ExportNote(const ToDoListClass& list, bool hideCompleted, ExportFormat format);
/// The message refusing an export onto the file of an open note: the
/// exported note's own (`ownNote`) or another's.
QString NoteFileExportMessage(const platform::FolderItem& file, bool ownNote);
/// The message refusing an export onto the file of a closed note on the
/// Notes menu, named by its title there.
QString ListedNoteExportMessage(const platform::FolderItem& file, const QString& title);

}  // namespace output

namespace ExportModule {

/// Plain text: the title line, then each item at its depth in tabs, its note
/// lines one tab deeper.
void SaveAsPlainText(const ToDoListClass& list, bool hideCompleted);
/// HTML: the title line, then the items as nested "<ul>" lists of "<li>" lines.
void SaveAsHTML(const ToDoListClass& list, bool hideCompleted);
/// BBcode: the title line, then the items as nested "[LIST]" blocks of "[*] " lines.
void SaveAsBBcode(const ToDoListClass& list, bool hideCompleted);

/// The plain-text block of a node and its subtree at a level (0 at the top).
QString NodeToString(const ToDoNodeClass& node, int level, bool hideCompleted);
/// The HTML block of a node and its subtree at a level (1 at the top).
QString NodeToHTML(const ToDoNodeClass& node, int level, bool hideCompleted);
/// The BBcode block of a node and its subtree (the level is not used).
QString NodeToBBcode(const ToDoNodeClass& node, int level, bool hideCompleted);
/// `count` tab characters, bounded by output::kMaxExportIndent; empty for 0 or less.
QString TabIndent(int count);

}  // namespace ExportModule
