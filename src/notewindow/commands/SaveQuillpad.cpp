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

bool RefuseFileBecomeLink(const platform::FolderItem& file, const NoteWindowClass& window)
{
    if (!IsOwnFile(file, window) || !window.myFileMenuItem->FileBecameLink())
        return false;
    platform::dialogs().message(nullptr, platform::WriteFailureMessage(file, FileBecameLinkReason()));
    return true;
}

}  // namespace commands

namespace XMLmodule {

bool SaveQuillpad(const platform::FolderItem& givenFile, ToDoListClass* list, NoteWindowClass& w)
{
    platform::NotNil(list, "XMLmodule.SaveQuillpad: the list");
    const platform::FolderItem file = givenFile.isNull() ? GetDefaultFolderItem(list->TheTitle) : givenFile;
    if (commands::RefuseFileOfAnotherNote(file, w) || commands::RefuseFileBecomeLink(file, w))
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

    if (!WriteNoteFile(file, *list, state))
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
