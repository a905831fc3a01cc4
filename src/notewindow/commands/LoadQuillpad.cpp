#include "notewindow/commands/LoadQuillpad.h"

#include "model/ColorListClass.h"
#include "model/ToDoListClass.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/OpeningRequest.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/editing/EditingSteps.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/QuillpadW.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "notewindow/frame/Splitter.h"
#include "outline/DoubleClickLB.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/ListBoxView.h"
#include "platform/text/Text.h"
#include "platform/Window.h"
#include "platform/WindowList.h"

#include <algorithm>

namespace commands {

namespace {

// The sizes of a new note window and the least sizes of every kind.
constexpr int kNewWidth = 250;
constexpr int kNewHeight = 300;
constexpr int kLeastWidth = 150;
constexpr int kLeastHeight = 200;
constexpr int kMostSize = 32000;
// Places further off than this from the origin lie off every screen; they
// are brought near first, so that the window's own check can move them on.
constexpr int kFarAway = 100000;
// The splitter's own height and the note field's gap to the bottom edge.
constexpr int kSplitterHeight = 12;
// Where a new note's splitter stands below the list's top.
constexpr int kNewListHeight = 175;
constexpr int kBottomGap = 14;

int listTopOf(model::NoteWindowKind kind)
{
    return kind == model::NoteWindowKind::Color ? DragablePlainBox::HeaderHeight : 0;
}

}  // namespace

XMLmodule::SavedWindowState SaneWindowState(XMLmodule::SavedWindowState state, model::NoteWindowKind kind)
{
    const bool color = kind == model::NoteWindowKind::Color;
    const bool shaded = color && state.WindowHeight == DragablePlainBox::HeaderHeight;

    const auto size = [](qint32 value, int newSize, int least) {
        if (value <= 0)
            return newSize;
        return std::clamp<int>(value, least, kMostSize);
    };
    state.WindowWidth = size(state.WindowWidth, kNewWidth, kLeastWidth);
    if (!shaded)
        state.WindowHeight = size(state.WindowHeight, kNewHeight, kLeastHeight);
    if (color) {
        // 0 means "the height of a new note" when the note is un-shaded.
        state.OldHeight =
            state.OldHeight <= 0 ? 0 : std::clamp<int>(state.OldHeight, kLeastHeight, kMostSize);
    }
    state.WindowLeft = std::clamp<int>(state.WindowLeft, -kFarAway, kFarAway);
    state.WindowTop = std::clamp<int>(state.WindowTop, -kFarAway, kFarAway);

    // The splitter lies between the list's top and the least note field,
    // measured in the window as it is un-shaded. A shaded note's file holds
    // the splitter's top in the shaded window, where the splitter, kept at
    // its distance from the bottom edge, went up with that edge; it is
    // brought in within the window opened out and stored back as it was.
    const int height = shaded ? (state.OldHeight > 0 ? state.OldHeight : kNewWidth) : state.WindowHeight;
    const int shadedBy = shaded ? height - DragablePlainBox::HeaderHeight : 0;
    const int listTop = listTopOf(kind);
    // An open note's splitter at 0 is one the file does not give (the
    // program never writes it there, above the least its drag allows): it
    // stands where a new note's does, rather than leave the list no height.
    if (!shaded && state.WindowSplitterTop == 0)
        state.WindowSplitterTop = listTop + kNewListHeight;
    const int lowest = std::max(listTop, height - kSplitterHeight - kBottomGap);
    state.WindowSplitterTop =
        qint32(std::clamp<qint64>(qint64(state.WindowSplitterTop) + shadedBy, listTop, lowest) - shadedBy);

    state.WindowLBScrollPosition = std::max<qint32>(0, state.WindowLBScrollPosition);
    state.WindowNoteScrollPosition = std::max<qint32>(0, state.WindowNoteScrollPosition);
    if (state.WindowSelectedRow < -1)
        state.WindowSelectedRow = -1;
    return state;
}

namespace {

/// The restoration's steps on a window of any kind, in the order the colour
/// note takes them; the differences of the standard and metal kinds are
/// marked where they fall.
void restoreInto(NoteWindowClass& w, const XMLmodule::NoteFileContent& content,
                 const XMLmodule::SavedWindowState& saved, platform::Showing showing)
{
    auto* color = dynamic_cast<QuillpadW*>(&w);
    platform::Window& window = w.window();
    DoubleClickLB& lb = editing::List(w);
    const int S = saved.WindowSplitterTop;

    w.OpeningFromFile = true;
    w.HideCompleted = saved.HideCompleted;
    w.ThisList = content.tree;
    // The rows and the blank entry row reach the list's views as one change:
    // a row added after the rebuild would make them lay out every row again.
    editing::RefreshList(w);
    if (color) {
        color->MyColor = saved.WindowColor;
        color->MyColorName.clear();
        for (const ColorListClass& entry : ColorModule::myColorList) {
            if (entry.TheColor.rgb() == saved.WindowColor.rgb()) {
                color->MyColorName = entry.TheColorName;
                break;
            }
        }
    }
    w.ThisList->TheTitle = saved.NoteTitle;
    if (color && color->TitleST())
        color->TitleST()->setText(saved.NoteTitle);
    window.setTitle(saved.NoteTitle);
    if (color)
        color->OldHeight = saved.OldHeight;
    window.setHeight(saved.WindowHeight);
    if (color && window.Height() == DragablePlainBox::HeaderHeight) {
        color->ColorLabelST()->setVisible(false);
        color->ColorPA()->setVisible(false);
    }
    window.setWidth(saved.WindowWidth);
    window.setLeft(saved.WindowLeft);
    window.setTop(saved.WindowTop);
    platform::Show(window, showing);

    const int listTop = color ? DragablePlainBox::HeaderHeight : 0;
    platform::Placement& split = w.layoutOf(QStringLiteral("Splitter1"));
    platform::Placement& list = w.layoutOf(QStringLiteral("ToDoLB"));
    platform::Placement& note = w.layoutOf(QStringLiteral("NoteEF"));
    split.setTop(S);
    list.setHeight(S - listTop);
    note.setTop(list.Height() + split.Height() + listTop);
    note.setHeight(window.Height() - (list.Height() + split.Height() + listTop) - 14);

    if (platform::ListBoxView* view = w.ToDoLBView())
        view->setFocus();

    // A saved row the list no longer has (saved on the blank entry row,
    // then "AutoAdd" turned off) selects nothing.
    const int row = saved.WindowSelectedRow < lb.ListCount() ? saved.WindowSelectedRow : -1;
    if (color) {
        lb.ListIndex(row);
        lb.ScrollPosition(saved.WindowLBScrollPosition);
    } else {
        lb.ScrollPosition(saved.WindowLBScrollPosition);
        lb.ListIndex(row);
    }
    if (SelectAllEditField* field = w.NoteEF())
        field->ScrollPosition(saved.WindowNoteScrollPosition);
    if (color) {
        // A shaded note scrolls them when it is opened out.
        color->KeepScrollPositionsForOpening(saved.WindowLBScrollPosition, saved.WindowNoteScrollPosition);
        color->PaintBackgrounds();
        window.Refresh();
    }
    w.window().WinCheck();
    w.OpeningFromFile = false;
}

}  // namespace

NoteWindowClass* RestoreNoteWindow(const XMLmodule::NoteFileContent& content,
                                   const platform::FolderItem& file,
                                   const std::shared_ptr<QuillpadFileMenuItemClass>& entry,
                                   platform::Showing showing)
{
    const XMLmodule::SavedWindowState saved = SaneWindowState(content.state, content.kind);
    // It goes where the file says (restoreInto): no new note's place is
    // looked for, a walk over every open window.
    NoteWindowClass* w = MakeNoteWindow(content.kind, frame::Placing::ByCaller);
    QPointer<platform::Window> window(&w->window());
    try {
        restoreInto(*w, content, saved, showing);
        AddWindowMenuEntry(*w);
        if (entry) {
            w->myFileMenuItem = entry;
            entry->Checked = true;
            entry->LinkWindow(w);
        } else {
            NoteFilesModule::AddNewFileToList(file, w);
            w->myFileMenuItem->Checked = true;
        }
        w->myFileMenuItem->WayToFile = content.record;
        w->setModified(false);
    } catch (...) {
        // The half-built window goes without a trace; the failure is the
        // reader's to report.
        if (window) {
            w->OpeningFromFile = false;
            if (w->MyMenu)
                w->MyMenu->Close();
            if (w->myFileMenuItem && w->myFileMenuItem->w == window) {
                w->myFileMenuItem->Checked = false;
                w->myFileMenuItem->w = nullptr;
            }
            window->hide();
            platform::windows().remove(window);
            window->deleteLater();
        }
        throw;
    }
    return w;
}

// ---------------------------------------------------------------- files that open no note

namespace {

/// Opens a file that no open window shows: the reader, then the window. A
/// failure of the reader's classes while the window is made comes back as a
/// refusal with the reader's own message, like one of the reading.
OpenOutcome readIntoWindow(const platform::FolderItem& file,
                           const std::shared_ptr<QuillpadFileMenuItemClass>& entry,
                           platform::Showing showing = platform::Showing::InFront)
{
    OpenOutcome outcome;
    XMLmodule::NoteFileRead read = XMLmodule::ReadNoteFile(file);
    if (read.refused) {
        outcome.refused = std::move(read.refused);
        return outcome;
    }
    try {
        outcome.window = RestoreNoteWindow(*read.content, file, entry, showing);
    } catch (const platform::Failure& failure) {
        outcome.refused = XMLmodule::RefusalOf(file, failure);
        if (!outcome.refused)
            throw;
    }
    return outcome;
}

}  // namespace

void ReportRefusedFiles(const XMLmodule::RefusedFiles& refused)
{
    if (!refused.isEmpty())
        platform::dialogs().message(nullptr, XMLmodule::RefusedFilesMessage(refused));
}

namespace {

/// Opens a file handed to the program (one without an entry) whose entry,
/// as the program knows the notes, is `listed` (none: no entry holds it): a
/// note that is open comes to the front. Its window is shown as `showing`
/// says.
OpenOutcome openKnownFile(const platform::FolderItem& file, const NoteFilesModule::Entry& listed,
                          platform::Showing showing)
{
    if (!listed)
        return readIntoWindow(file, nullptr, showing);
    // A note taken off the Notes menu while it stayed open: opened again, it
    // goes back on the list and its window comes to the front, rather than a
    // second window on the same file. An entry on the list stays as it is.
    NoteFilesModule::ListAgain(listed);
    // Opened through its entry: an open note comes to the front; a closed
    // one is read from the path its entry names, however the path handed
    // over spells it, so that the record of the file goes with the entry.
    OpenOutcome outcome;
    outcome.window = listed->ShowOpenWindow(showing);
    return outcome.window ? outcome : readIntoWindow(listed->File(), listed, showing);
}

/// The outcome of `open` on the file; a failure while the file opens is the
/// file's alone: it comes back as the file's refusal.
template <typename Open> OpenOutcome guarded(const platform::FolderItem& file, Open&& open)
{
    try {
        return open();
    } catch (const std::exception& failure) {
        OpenOutcome outcome;
        outcome.refused = XMLmodule::RefusedFile {file, XMLmodule::Refusal::Error, std::nullopt,
                                                  QString::fromUtf8(failure.what())};
        return outcome;
    }
}

}  // namespace

OpenOutcome OpenNoteFile(const platform::FolderItem& file,
                         const std::shared_ptr<QuillpadFileMenuItemClass>& entry)
{
    // A failure while one file opens is that file's alone: it is named like
    // a refused file, and the files opened with it still open.
    return guarded(file, [&] {
        if (file.isNull())
            return OpenOutcome();
        if (entry)
            return readIntoWindow(file, entry);
        return openKnownFile(file, NoteFilesModule::KnownFiles().find(file), platform::Showing::InFront);
    });
}

OpenOutcome OpenHandedNoteFile(const platform::FolderItem& file, NoteFilesModule::KnownFiles& known,
                               platform::Showing showing)
{
    if (file.isNull())
        return {};
    NoteFilesModule::Entry listed;
    const quint64 before = NoteFilesModule::NoteFilesRevision();
    OpenOutcome outcome = guarded(file, [&] {
        listed = known.find(file);
        return openKnownFile(file, listed, showing);
    });
    // A note that opened without an entry has a new one: it is known by its
    // file from now on, as the file is once the note has read it. The other
    // notes are not looked at again.
    if (outcome.window && !listed && outcome.window->myFileMenuItem)
        known.add(outcome.window->myFileMenuItem->File(), outcome.window->myFileMenuItem);
    // A note that failed halfway may have left an entry behind: the notes
    // are looked at again then.
    if (!outcome.window && NoteFilesModule::NoteFilesRevision() != before)
        known.update();
    return outcome;
}

void OpenNoteFiles(const QList<platform::FolderItem>& files)
{
    QStringList paths;
    paths.reserve(files.size());
    for (const platform::FolderItem& file : files)
        paths << file.absolutePath();
    XMLmodule::RefusedFiles refused;
    OpeningRequest(std::make_shared<const QStringList>(std::move(paths)))
        .openSome(OpeningSlice::whole(), refused);
    ReportRefusedFiles(refused);
}

}  // namespace commands

namespace XMLmodule {

NoteWindowClass* LoadQuillpad(const platform::FolderItem& file,
                              const std::shared_ptr<QuillpadFileMenuItemClass>& entry)
{
    const commands::OpenOutcome outcome = commands::OpenNoteFile(file, entry);
    if (outcome.refused)
        commands::ReportRefusedFiles({*outcome.refused});
    return outcome.window;
}

}  // namespace XMLmodule
