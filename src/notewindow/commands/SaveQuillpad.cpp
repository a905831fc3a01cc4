#include "notewindow/commands/SaveQuillpad.h"

#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/NoteSaving.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "outline/DoubleClickLB.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/ListBoxView.h"
#include "platform/ReportedWrite.h"
#include "platform/Window.h"
#include "platform/WindowList.h"
#include "platform/text/Text.h"

#include <utility>

namespace commands {

QString NoteNotSavedMessage(const QString& why)
{
    const QString& eol = platform::kLineEnding;
    return QStringLiteral("The note could not be saved!") + eol + eol + why;
}

QString FileOfAnotherNoteMessage(const platform::FolderItem& file)
{
    return NoteNotSavedMessage(
        QStringLiteral("The file \"%1\" is the file of another note that is open. Choose another name, or "
                       "close that note first.")
            .arg(file.shownPath()));
}

QString FileOfListedNoteMessage(const platform::FolderItem& file, const QString& title)
{
    // Only a copy is refused here: a note's first file may be a listed one.
    return QStringLiteral(
               "A copy of the note cannot be saved over the file \"%1\" of the note \"%2\" on the Notes "
               "menu: it would replace that note. Choose another name for the copy, or remove that note "
               "from the Notes menu first.")
        .arg(file.shownPath(), title);
}

QString OwnFileCopyMessage(const platform::FolderItem& file)
{
    // The note is not at fault, nor is its file: only the copy is refused.
    return QStringLiteral(
               "A copy of the note cannot be saved over the note's own file \"%1\": use \"Save Note\" "
               "(Ctrl+S) to save the note to its file, or choose another name for the copy.")
        .arg(file.shownPath());
}

QString CopyOntoAnotherNoteMessage(const platform::FolderItem& file)
{
    return QStringLiteral(
               "A copy of the note cannot be saved over the file \"%1\" of another note that is open: it "
               "would replace that note. Choose another name for the copy.")
        .arg(file.shownPath());
}

namespace {

/// Why the window's note, written to the file of `note`, would replace
/// another note: another open note's file (`anotherOpen` says it), or, for a
/// note that has a file of its own, the file of a closed note on the Notes
/// menu.
std::optional<QString> refusalOf(const NoteFilesModule::NoteOfFile& note, const platform::FolderItem& file,
                                 const NoteWindowClass& window, const QString& anotherOpen)
{
    if (note.open)
        return note.open == &window ? std::nullopt : std::optional(anotherOpen);
    // A note with a file of its own writes anywhere else only as a copy,
    // which would take a closed note's place in its file unseen. A note's
    // first file may be one on the Notes menu: the entry becomes the note's.
    if (note.entry && window.myFileMenuItem && note.entry != window.myFileMenuItem)
        return FileOfListedNoteMessage(file, note.entry->Text);
    return std::nullopt;
}

}  // namespace

std::optional<QString> SaveRefusal(const platform::FolderItem& file, const NoteWindowClass& window)
{
    return refusalOf(NoteFilesModule::FindNoteOfFile(file), file, window, FileOfAnotherNoteMessage(file));
}

std::optional<QString> CopyRefusal(const platform::FolderItem& file, const NoteWindowClass& window)
{
    if (IsOwnFile(file, window))
        return OwnFileCopyMessage(file);
    return refusalOf(NoteFilesModule::FindNoteOfFile(file), file, window, CopyOntoAnotherNoteMessage(file));
}

bool RefuseFileOfAnotherNote(const platform::FolderItem& file, const NoteWindowClass& window)
{
    const std::optional<QString> refusal = SaveRefusal(file, window);
    if (refusal)
        platform::dialogs().message(nullptr, *refusal);
    return refusal.has_value();
}

bool IsOwnFile(const platform::FolderItem& file, const NoteWindowClass& window)
{
    // Known as the note-file list knows a file (FindFileOnList), however the
    // path to it is spelled: through a link to a folder on the way, say.
    return window.myFileMenuItem && window.myFileMenuItem->File().sameItem(file);
}

QString NoteTooLargeReason(qint64 size)
{
    return QStringLiteral(
               "The note would make a file of %1, and Quillpads opens note files of at most %2: it "
               "could not open the note again. The note stays open with its changes. Make it smaller "
               "(delete items, shorten their notes, or move some of them into another note) and save "
               "again.")
        .arg(platform::SizeBesideLimitText(size, XMLmodule::kMaxNoteFileBytes),
             platform::ByteSizeText(XMLmodule::kMaxNoteFileBytes));
}

platform::Alert ChangedFileAlert(const platform::FolderItem& file, const QString& title)
{
    platform::Alert alert;
    alert.icon = platform::AlertIcon::Caution;
    alert.message = QStringLiteral("Another program has changed the file of the note \"%1\".").arg(title);
    alert.explanation =
        QStringLiteral(
            "The file \"%1\" has been changed by another program since the note was opened or last "
            "saved. Replace it with the note, and that program's change is lost. Cancel leaves the "
            "file as it is and the note open with its changes; \"Save Note As a Copy...\" can keep "
            "them in another file.")
            .arg(file.shownPath());
    alert.actionButton = QStringLiteral("&Replace");
    alert.cancelButton = QStringLiteral("Cancel");
    alert.defaultAnswer = platform::AlertAnswer::Cancel;
    alert.dismissAnswer = platform::AlertAnswer::Cancel;
    return alert;
}

bool AskToReplaceChangedFile(const platform::FolderItem& file, NoteWindowClass& w)
{
    const QString title = w.ThisList ? w.ThisList->TheTitle : w.window().Title();
    platform::ShowInFront(w.window());
    return platform::dialogs().alert(&w.window(), ChangedFileAlert(file, title)) ==
        platform::AlertAnswer::Action;
}

}  // namespace commands

namespace XMLmodule {

namespace {

/// Tells the user, once a run, what a save that took place says (that it
/// took no turn with other copies of the program): the next saves would
/// only say it again.
void tellOnce(const QString& notice)
{
    static bool told = false;
    if (notice.isEmpty() || std::exchange(told, true))
        return;
    platform::dialogs().message(nullptr, notice);
}

/// After a refused write of the note: asks whether to replace a file another
/// program changed (true when the user says so: `expected` then holds the
/// version agreed to), else says why nothing was written (false).
bool replaceAfter(const platform::WriteRefusal& refusal, const platform::FolderItem& file, NoteWindowClass& w,
                  std::optional<platform::FileWay>& expected, bool existed)
{
    if (refusal.kind == platform::WriteRefusal::Kind::FileChanged && expected &&
        !commands::quitWithoutPrompts()) {
        if (!commands::AskToReplaceChangedFile(file, w))
            return false;
        expected->setVersion(refusal.found);
        return true;
    }
    platform::dialogs().message(
        nullptr, platform::WriteFailureMessage(file, platform::RefusalReason(refusal, expected), existed));
    return false;
}

}  // namespace

bool SaveQuillpad(const platform::FolderItem& givenFile, ToDoListClass* list, NoteWindowClass& w)
{
    platform::NotNil(list, "XMLmodule.SaveQuillpad: the list");
    const platform::FolderItem chosen = givenFile.isNull() ? GetDefaultFolderItem(list->TheTitle) : givenFile;
    if (commands::RefuseFileOfAnotherNote(chosen, w))
        return false;
    // The note's own file, however the path to it was spelled, is written at
    // the path of its entry, where the record of it was taken: only into the
    // folder the note came from, and over nothing but what the note read or
    // wrote there, unless the user agrees to replace what another program
    // put there.
    const bool ownFile = commands::IsOwnFile(chosen, w);
    const platform::FolderItem file = ownFile ? w.myFileMenuItem->File() : chosen;
    std::optional<platform::FileWay> expected;
    if (ownFile)
        expected = w.myFileMenuItem->WayToFile;
    // What a refusal says it left unchanged: the contents of a file there.
    const bool existed = platform::HoldsFileContents(file);

    auto* color = dynamic_cast<QuillpadW*>(&w);
    ToDoListClass& tree = *platform::NotNil(w.ThisList.get(), "XMLmodule.SaveQuillpad: the window's list");
    const bool untitled = platform::SameText(tree.TheTitle, QStringLiteral("Untitled"));
    platform::Window& window = w.window();
    SavedWindowState state;
    // The window part, read in the writer's order once the file may be
    // written; the bytes are written again as they are if the file is asked
    // about once more.
    const auto noteBytes = [&] {
        state.WindowType = WindowKindText(commands::KindOf(w));
        state.HideCompleted = w.HideCompleted;
        if (color)
            state.WindowColor = color->MyColor;
        // A note still titled "Untitled" takes the file's name; the window
        // takes it once the file is written.
        state.NoteTitle = untitled ? GlobalModule::GetFilenameWithoutExtension(file.name()) : tree.TheTitle;
        if (color && window.Height() == DragablePlainBox::HeaderHeight)
            state.OldHeight = color->OldHeight;
        state.WindowHeight = window.Height();
        state.WindowWidth = window.Width();
        state.WindowLeft = window.Left();
        state.WindowTop = window.Top();
        state.WindowSplitterTop = w.layoutOf(QStringLiteral("Splitter1")).Top();
        DoubleClickLB& lb = editing::List(w);
        state.WindowSelectedRow = lb.ListIndex();

        // A cell being edited ends here: its text reaches the tree before the
        // tree is written.
        editing::ClearFocus(w);
        if (platform::ListBoxView* view = w.ToDoLBView())
            view->setFocus();
        if (color) {
            // A shaded note gives where its list and text were scrolled to.
            state.WindowLBScrollPosition = color->ListScrollPosition();
            state.WindowNoteScrollPosition = color->NoteScrollPosition();
        } else {
            state.WindowLBScrollPosition = lb.ScrollPosition();
            state.WindowNoteScrollPosition = w.NoteEF() ? w.NoteEF()->ScrollPosition() : 0;
        }
        return NoteFileBytes(*list, state);
    };

    // The note keeps a record of its own file (a first save's file becomes
    // its own); a copy written elsewhere is not recorded, nor digested.
    const bool recorded = ownFile || !w.myFileMenuItem;
    std::optional<QByteArray> bytes;
    platform::FileWay written;
    for (;;) {
        platform::AtomicFileWriter writer(file, expected);
        std::optional<platform::WriteRefusal> refusal = writer.refusal();
        if (!refusal) {
            if (!bytes) {
                bytes = noteBytes();
                // A file the program would refuse to open is never written:
                // the note would be lost at its next opening.
                if (bytes->size() > kMaxNoteFileBytes) {
                    platform::dialogs().message(
                        nullptr,
                        platform::WriteFailureMessage(file, commands::NoteTooLargeReason(bytes->size()),
                                                      existed));
                    return false;
                }
            }
            refusal = writer.write(*bytes);
            if (!refusal) {
                if (recorded)
                    written = writer.written();
                tellOnce(writer.notice());
                break;
            }
        }
        if (!replaceAfter(*refusal, file, w, expected, existed))
            return false;
    }

    if (untitled) {
        tree.TheTitle = state.NoteTitle;
        window.setTitle(state.NoteTitle);
        if (color && color->TitleST())
            color->TitleST()->setText(state.NoteTitle);
        if (!w.MyMenu)
            w.MyMenu = std::make_shared<ShowWindowClass>();
        w.MyMenu->Initialize(&w);
    }
    // Entered in the note-file list once the file exists; a note taken off
    // the Notes menu while it stayed open is back on it once its own file
    // is written again.
    if (!w.myFileMenuItem)
        NoteFilesModule::AddToFileList(file, &w);
    else if (ownFile)
        NoteFilesModule::ListAgain(w.myFileMenuItem);
    // The record follows the note's own writes: the next save compares with
    // what this one left.
    if (recorded)
        w.myFileMenuItem->WayToFile = std::move(written);
    return true;
}

}  // namespace XMLmodule
