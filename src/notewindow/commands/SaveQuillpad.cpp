#include "notewindow/commands/SaveQuillpad.h"

#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "notewindow/commands/NoteFilesModule.h"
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
#include "platform/Text.h"

namespace commands {

QString FileOfAnotherNoteMessage(const platform::FolderItem& file)
{
    const QString& eol = platform::kLineEnding;
    return QStringLiteral("The note could not be saved!") + eol + eol +
        QStringLiteral(
            "The file \"%1\" is the file of another note that is open. Choose another name, or close "
            "that note first.")
            .arg(file.shownPath());
}

bool RefuseFileOfAnotherNote(const platform::FolderItem& file, const NoteWindowClass& window)
{
    const NoteFilesModule::Entry entry = NoteFilesModule::FindFileOnList(file);
    const NoteWindowClass* other = entry ? entry->OpenWindow() : nullptr;
    if (!other || other == &window)
        return false;
    platform::dialogs().message(nullptr, FileOfAnotherNoteMessage(file));
    return true;
}

bool IsOwnFile(const platform::FolderItem& file, const NoteWindowClass& window)
{
    return window.myFileMenuItem && window.myFileMenuItem->File().absolutePath() == file.absolutePath();
}

QString FileBecameLinkReason()
{
    return QStringLiteral(
        "It has been replaced by a symbolic link, or its link leads elsewhere now, since the note was opened "
        "or last saved, and Quillpads does not write a note through such a link: it could lead to any other "
        "file. The note stays open with its changes. Put the note's own file back, or remove the link and "
        "save again.");
}

QString WayChangedReason(const platform::WayChange& change)
{
    using Kind = platform::WayChange::Kind;
    QString what;
    switch (change.kind) {
    case Kind::Gone:
        what = QStringLiteral("The folder \"%1\" on the way to this file has been moved or removed since the "
                              "note was opened or last saved.")
                   .arg(platform::ShownOnOneLine(change.then.path));
        break;
    case Kind::BecameLink:
        what =
            QStringLiteral("The folder \"%1\" on the way to this file has been replaced by a symbolic link "
                           "to \"%2\" since the note was opened or last saved.")
                .arg(platform::ShownOnOneLine(change.then.path), platform::ShownOnOneLine(change.now.leadsTo));
        break;
    case Kind::LeadsElsewhere:
        what =
            QStringLiteral("The symbolic link \"%1\" on the way to this file leads to \"%2\" now; it led to "
                           "\"%3\" when the note was opened or last saved.")
                .arg(platform::ShownOnOneLine(change.then.path), platform::ShownOnOneLine(change.now.leadsTo),
                     platform::ShownOnOneLine(change.then.leadsTo));
        break;
    case Kind::Replaced:
        what =
            QStringLiteral("The folder \"%1\" on the way to this file has been moved or replaced since the "
                           "note was opened or last saved: what stands at that path now is not the folder "
                           "the note came from.")
                .arg(platform::ShownOnOneLine(change.then.path));
        break;
    }
    return what +
        QStringLiteral(" Quillpads does not write a note into a folder it did not come from: it could hold "
                       "another note's file. The note stays open with its changes. Put the folder back as it "
                       "was and save again, or keep the note with \"Save Note As a Copy...\".");
}

std::optional<QString> OwnFileChangedReason(const platform::FolderItem& file, const NoteWindowClass& window)
{
    if (!IsOwnFile(file, window))
        return std::nullopt;
    const QuillpadFileMenuItemClass& entry = *window.myFileMenuItem;
    // The folders first, from the top down: a folder that leads elsewhere
    // makes whatever is found below it another file.
    if (const std::optional<platform::WayChange> change = entry.WayChanged())
        return WayChangedReason(*change);
    if (entry.FileBecameLink())
        return FileBecameLinkReason();
    return std::nullopt;
}

bool RefuseChangedOwnFile(const platform::FolderItem& file, const NoteWindowClass& window)
{
    const std::optional<QString> reason = OwnFileChangedReason(file, window);
    if (!reason)
        return false;
    platform::dialogs().message(nullptr, platform::WriteFailureMessage(file, *reason));
    return true;
}

}  // namespace commands

namespace XMLmodule {

bool SaveQuillpad(const platform::FolderItem& givenFile, ToDoListClass* list, NoteWindowClass& w)
{
    platform::NotNil(list, "XMLmodule.SaveQuillpad: the list");
    const platform::FolderItem file = givenFile.isNull() ? GetDefaultFolderItem(list->TheTitle) : givenFile;
    if (commands::RefuseFileOfAnotherNote(file, w) || commands::RefuseChangedOwnFile(file, w))
        return false;

    // The window part: read in the writer's order.
    SavedWindowState state;
    state.WindowType = WindowKindText(commands::KindOf(w));
    state.HideCompleted = w.HideCompleted;
    auto* color = dynamic_cast<QuillpadW*>(&w);
    if (color)
        state.WindowColor = color->MyColor;

    // A note still titled "Untitled" takes the file's name; the window takes
    // it once the file is written.
    ToDoListClass& tree = *platform::NotNil(w.ThisList.get(), "XMLmodule.SaveQuillpad: the window's list");
    const bool untitled = platform::SameText(tree.TheTitle, QStringLiteral("Untitled"));
    state.NoteTitle = untitled ? GlobalModule::GetFilenameWithoutExtension(file.name()) : tree.TheTitle;

    platform::Window& window = w.window();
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

    // Looked at again right before the written file takes the old one's
    // place, so that little time is left for a folder to be swapped between
    // the look and the write.
    if (!WriteNoteFile(file, *list, state, [&] { return commands::OwnFileChangedReason(file, w); }))
        return false;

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
    else if (w.myFileMenuItem->File().sameItem(file))
        NoteFilesModule::ListAgain(w.myFileMenuItem);
    if (commands::IsOwnFile(file, w))
        w.myFileMenuItem->RememberFileForm();
    return true;
}

}  // namespace XMLmodule
