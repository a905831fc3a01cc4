/*
 * Turns a note's item tree into plain text, HTML or BBcode and writes it to a file the user picks.
 * Writer walks the tree with an explicit stack, writing each kept item's lines and opening
 * sub-item lists only when they receive something. ExportText adds the title line and the
 * outermost list around the top-level items, while NodeBlock writes one subtree without that outer
 * wrapper. ExportNote picks the save dialog's texts, refuses a chosen file that belongs to an open
 * note or a Notes menu entry, and only then builds and writes the text.
 */
#include "output/ExportModule.h"

#include "model/ToDoListClass.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/files/FileNames.h"
#include "platform/ReportedWrite.h"
#include "platform/text/Text.h"

#include <vector>

namespace output {

namespace {

const QString& eol()
{
    return platform::kLineEnding;
}

QString Marker(const ToDoItemClass& item)
{
    return item.Completed ? QStringLiteral("[X] ") : QStringLiteral("[ ] ");
}

QString EscapeHtml(const QString& text)
{
    // toHtmlEscaped also turns double quotes into &quot;, and these are put back, so only &, < and
    // > stay escaped; the tags written here carry no attributes.
    return text.toHtmlEscaped().replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

bool Written(const ToDoItemClass& item, bool hideCompleted)
{
    // With hideCompleted off every item is written; with it on only items not completed. Each
    // sub-item is decided by its own state, not its parent's.
    return !hideCompleted || !item.Completed;
}

const ToDoItemClass& ItemOf(const ToDoNodeClass* node)
{
    // Both the node and its item pass through platform::NotNil, each with a name for its report.
    return *platform::NotNil(platform::NotNil(node, "node")->ThisItem, "ThisItem");
}

// One format: how an item's own lines look and how a list of sub-items is
// wrapped (nothing for plain text).
class Writer {
public:
    Writer(ExportFormat format, bool hideCompleted, QString& out)
        : m_format(format), m_hideCompleted(hideCompleted), m_out(out)
    { }

    // The blocks of the nodes in [first, first + count) at `level`, in order:
    // each written item's lines, then its sub-items' blocks (wrapped in a
    // nested list when any of them writes something).
    void Blocks(const ToDoNodeClass* const* first, std::size_t count, int level)
    {
        // One level of the walk: a run of sibling nodes, the index of the next one to visit, and
        // whether their list wrapper is already in the output.
        struct Frame {
            const ToDoNodeClass* const* items;
            std::size_t count;
            std::size_t next;
            int level;    // the level of these items
            bool opened;  // their wrapper was written
        };
        std::vector<Frame> stack;
        // The given nodes form the root frame, marked opened, so no wrapper is written or closed
        // around them here; ExportText writes its own outer list.
        stack.push_back({first, count, 0, level, true});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.count) {
                // A finished nested frame closes its list at its parent item's level only if that
                // list was opened, so a subtree with nothing written leaves no empty list.
                if (stack.size() > 1 && top.opened)
                    CloseList(top.level - 1);
                stack.pop_back();
                continue;
            }
            // `next` is advanced before any push, because push_back may move the vector and `top`
            // is not used after it.
            const ToDoNodeClass* node = top.items[top.next++];
            const ToDoItemClass& item = ItemOf(node);
            const int itemLevel = top.level;
            if (Written(item, m_hideCompleted)) {
                // Example with hideCompleted: completed item A at level 0 with an open child B. A
                // writes nothing, but its child frame is pushed unopened, and B's turn opens that
                // list at level 0 first, so B sits in a nested list with no A line above it.
                OpenPendingLists(stack);
                ItemLines(item, itemLevel);
            }
            // Children are pushed on top and visited before the parent's next sibling, which gives
            // depth-first document order.
            if (!node->Children.empty())
                stack.push_back({node->Children.data(), node->Children.size(), 0, itemLevel + 1, false});
        }
    }

    void OpenList(int level)
    {
        // The list tag for items at level + 1: HTML indents it by `level` tabs, BBcode ignores the
        // level, and plain text writes nothing.
        switch (m_format) {
        case ExportFormat::PlainText: return;
        case ExportFormat::HTML:
            m_out += ExportModule::TabIndent(level) + QStringLiteral("<ul>") + eol();
            return;
        case ExportFormat::BBcode: m_out += QStringLiteral("[LIST]") + eol(); return;
        }
    }

    void CloseList(int level)
    {
        switch (m_format) {
        case ExportFormat::PlainText: return;
        case ExportFormat::HTML:
            m_out += ExportModule::TabIndent(level) + QStringLiteral("</ul>") + eol();
            return;
        case ExportFormat::BBcode: m_out += QStringLiteral("[/LIST]") + eol(); return;
        }
    }

private:
    // A nested list is opened only once something is written into it; the
    // lists still unopened lie at the top of the stack, below an opened one.
    template <typename Stack> void OpenPendingLists(Stack& stack)
    {
        // Scans down from the top past the unopened frames and stops at the first opened one (at
        // worst the root), then opens them outermost first so the tags nest.
        std::size_t firstPending = stack.size();
        while (firstPending > 0 && !stack[firstPending - 1].opened)
            --firstPending;
        for (std::size_t i = firstPending; i < stack.size(); ++i) {
            // A frame's items sit at its level, so its list tag goes one tab less, in line with
            // the parent item's line.
            OpenList(stack[i].level - 1);
            stack[i].opened = true;
        }
    }

    void ItemLines(const ToDoItemClass& item, int level)
    {
        switch (m_format) {
        case ExportFormat::PlainText: {
            m_out += ExportModule::TabIndent(level) + Marker(item) + item.Name + eol();
            if (!item.Note.isEmpty()) {
                const QString indent = ExportModule::TabIndent(level + 1);
                QString note = item.Note;
                // Each line break in the note gains the deeper indent, so every note line starts
                // one tab deeper than the item; at level 1, a two-line note gives two lines that
                // each start with two tabs.
                note.replace(eol(), eol() + indent);
                m_out += indent + note + eol();
            }
            return;
        }
        case ExportFormat::HTML: {
            // An item and its note stay on one <li> line; the note's line endings become <br>.
            m_out += ExportModule::TabIndent(level) + QStringLiteral("<li>") + Marker(item) +
                EscapeHtml(item.Name);
            if (!item.Note.isEmpty())
                m_out += QStringLiteral("<br>") +
                    platform::ReplaceLineEndings(EscapeHtml(item.Note), QStringLiteral("<br>"));
            m_out += QStringLiteral("</li>") + eol();
            return;
        }
        case ExportFormat::BBcode: {
            // BBcode items are not indented; the note follows on its own lines, with its line
            // endings turned into the platform's.
            m_out += QStringLiteral("[*] ") + Marker(item) + item.Name + eol();
            if (!item.Note.isEmpty())
                m_out += platform::ReplaceLineEndings(item.Note, eol()) + eol();
            return;
        }
        }
    }

    ExportFormat m_format;
    bool m_hideCompleted;
    QString& m_out;
};

int StartLevel(ExportFormat format)
{
    // HTML items start at level 1 because ExportText's outer <ul> sits at level 0; the other
    // formats start at 0.
    return format == ExportFormat::HTML ? 1 : 0;
}

QString NodeBlock(const ToDoNodeClass& node, int level, bool hideCompleted, ExportFormat format)
{
    QString out;
    // The single node is passed as a one-element array; no outer list wraps it, only its nested
    // sub-item lists.
    const ToDoNodeClass* first = &node;
    Writer(format, hideCompleted, out).Blocks(&first, 1, level);
    return out;
}

struct FormatTexts {
    QString title;
    QString prompt;
    QString suffix;
    platform::FileFilter filter;
};

FormatTexts TextsOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::HTML:
        return {QStringLiteral("Save as a HTML Plain Text File"),
                QStringLiteral("Enter a filename for this Quillpad HTML"),
                QStringLiteral(".html"),
                {QStringLiteral("HTML Files"), {QStringLiteral("*.html"), QStringLiteral("*.htm")}}};
    case ExportFormat::BBcode:
        return {QStringLiteral("Save as a BBcode Plain Text File"),
                QStringLiteral("Enter a filename for this Quillpad BBcode"),
                QStringLiteral(".txt"),
                {QStringLiteral("Text Files"), {QStringLiteral("*.txt")}}};
    // PlainText, and any value outside the enum, get the plain-text texts below.
    case ExportFormat::PlainText: break;
    }
    return {QStringLiteral("Save as a Plain Text File"),
            QStringLiteral("Enter a filename for this Quillpad Text"),
            QStringLiteral(".txt"),
            {QStringLiteral("Text Files"), {QStringLiteral("*.txt")}}};
}

}  // namespace

QString ExportText(const ToDoListClass& list, bool hideCompleted, ExportFormat format)
{
    QString out;
    // Only the HTML title is escaped; the other formats write the title as it is.
    out += (format == ExportFormat::HTML ? EscapeHtml(list.TheTitle) : list.TheTitle) + eol();
    Writer writer(format, hideCompleted, out);
    // The outermost list around the top-level items: <ul> for HTML, [LIST] for BBcode, nothing for
    // plain text. It is written even when every item is hidden.
    writer.OpenList(0);
    writer.Blocks(list.TheList.data(), list.TheList.size(), StartLevel(format));
    writer.CloseList(0);
    return out;
}

QString NoteFileExportMessage(const platform::FolderItem& file, bool ownNote)
{
    const QString whose = ownNote
        ? QStringLiteral("is the file of this note: the export would replace the note")
        : QStringLiteral("is the file of another note that is open: the export would replace that note");
    return QStringLiteral("The note could not be exported!") + eol() + eol() +
        QStringLiteral("The file \"%1\" %2. Choose another name.").arg(file.shownPath(), whose);
}

QString ListedNoteExportMessage(const platform::FolderItem& file, const QString& title)
{
    return QStringLiteral("The note could not be exported!") + eol() + eol() +
        QStringLiteral(
            "The file \"%1\" is the file of the note \"%2\" on the Notes menu: the export would replace "
            "that note. Choose another name.")
            .arg(file.shownPath(), title);
}

bool ExportNote(const ToDoListClass& list, bool hideCompleted, ExportFormat format)
{
    const FormatTexts texts = TextsOf(format);
    // An export is no note: written over a note's file (an open note's, or
    // a closed one's on the Notes menu) it would take the note's place
    // unseen, and the note would be lost at its next opening. The save
    // dialog does not ask whether to replace such a file: it is refused.
    const auto noteFile = [](const platform::FolderItem& chosen) {
        // The same test is handed to the save dialog as a predicate on the chosen file.
        const NoteFilesModule::NoteOfFile note = NoteFilesModule::FindNoteOfFile(chosen);
        return note.open || note.entry;
    };
    const std::optional<platform::FolderItem> file = platform::dialogs().saveFileWithPrompt(
        nullptr, texts.title, platform::SpecialFolder::Documents(),
        platform::FileNameFromTitle(list.TheTitle, texts.suffix), {texts.filter}, texts.prompt, noteFile);
    if (!file)
        return false;
    // The choice is checked again here, which also tells an open note from a menu entry so that
    // each gets its own message.
    const NoteFilesModule::NoteOfFile note = NoteFilesModule::FindNoteOfFile(*file);
    if (note.open) {
        platform::dialogs().message(nullptr,
                                    NoteFileExportMessage(*file, note.open->ThisList.get() == &list));
        return false;
    }
    if (note.entry) {
        platform::dialogs().message(nullptr, ListedNoteExportMessage(*file, note.entry->Text));
        return false;
    }
    // The text is written as UTF-8, and WriteFileOrReport's result becomes the export's result.
    return platform::WriteFileOrReport(*file, ExportText(list, hideCompleted, format).toUtf8());
}

}  // namespace output

namespace ExportModule {

void SaveAsPlainText(const ToDoListClass& list, bool hideCompleted)
{
    // These entries drop ExportNote's result.
    output::ExportNote(list, hideCompleted, output::ExportFormat::PlainText);
}

void SaveAsHTML(const ToDoListClass& list, bool hideCompleted)
{
    output::ExportNote(list, hideCompleted, output::ExportFormat::HTML);
}

void SaveAsBBcode(const ToDoListClass& list, bool hideCompleted)
{
    output::ExportNote(list, hideCompleted, output::ExportFormat::BBcode);
}

QString NodeToString(const ToDoNodeClass& node, int level, bool hideCompleted)
{
    return output::NodeBlock(node, level, hideCompleted, output::ExportFormat::PlainText);
}

QString NodeToHTML(const ToDoNodeClass& node, int level, bool hideCompleted)
{
    return output::NodeBlock(node, level, hideCompleted, output::ExportFormat::HTML);
}

QString NodeToBBcode(const ToDoNodeClass& node, int level, bool hideCompleted)
{
    return output::NodeBlock(node, level, hideCompleted, output::ExportFormat::BBcode);
}

QString TabIndent(int count)
{
    // Counts are clamped: 150 gives 100 tabs (kMaxExportIndent), and 0 or -1 gives an empty
    // string.
    return count <= 0 ? QString() : QString(qMin(count, output::kMaxExportIndent), u'\t');
}

}  // namespace ExportModule
