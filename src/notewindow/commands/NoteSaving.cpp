#include "notewindow/commands/NoteSaving.h"

#include "model/NoteFile.h"
#include "model/PreferenceKeys.h"
#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/commands/SaveQuillpad.h"
#include "notewindow/commands/SharedPrompts.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/WindowList.h"

#include <QPointer>

namespace commands {

namespace {

bool& withoutPromptsFlag()
{
    static bool flag = false;
    return flag;
}

QString titleOf(const NoteWindowClass& w)
{
    return w.ThisList ? w.ThisList->TheTitle : QString();
}

/// The file a note's first save goes to, chosen in the save dialog. The file
/// of another open note is refused once the dialog has closed (SaveRefusal),
/// so the dialog does not ask first whether to replace it.
std::optional<platform::FolderItem> askForFirstFile(const NoteWindowClass& w)
{
    return GlobalModule::GetSaveAsQuillpadFile(
        titleOf(w), [&w](const platform::FolderItem& file) { return SaveRefusal(file, w).has_value(); });
}

}  // namespace

void setQuitWithoutPrompts(bool withoutPrompts)
{
    withoutPromptsFlag() = withoutPrompts;
}

bool quitWithoutPrompts()
{
    return withoutPromptsFlag();
}

QString DefaultFolderMissingMessage()
{
    return NoteNotSavedMessage(
        QStringLiteral("The default save folder could not be found. Choose a default save folder in the "
                       "preferences, or save the note with Save Note."));
}

bool WriteNote(NoteWindowClass& w, const platform::FolderItem& file)
{
    platform::FolderItem target = file;
    if (target.isNull()) {
        try {
            target = XMLmodule::GetDefaultFolderItem(titleOf(w));
        } catch (const platform::NilObjectException&) {
            platform::dialogs().message(nullptr, DefaultFolderMissingMessage());
            return false;
        }
    }
    if (!XMLmodule::SaveQuillpad(target, w.ThisList.get(), w))
        return false;
    // The file written anew may be another file at its path now.
    NoteFilesModule::CountNoteFilesChange();
    return true;
}

void SaveNote(NoteWindowClass& w, bool saveOthers)
{
    if (w.myFileMenuItem) {
        if (WriteNote(w, w.myFileMenuItem->File()))
            w.setModified(false);
    } else if (const std::optional<platform::FolderItem> file = askForFirstFile(w)) {
        if (WriteNote(w, *file)) {
            w.setModified(false);
            if (w.myFileMenuItem)
                w.myFileMenuItem->Checked = true;
        }
    }
    // The note saved here was saved once, whatever the answer to its
    // questions: the pass writes every other one.
    if (saveOthers && platform::windows().Count() > 0 &&
        XMLPreferences::GetPrefBoolean(model::kSaveAllNotes, false))
        SaveAllModifiedNotes(&w);
}

void SaveAllModifiedNotes(const NoteWindowClass* saved)
{
    // The windows as they are now: a save dialog changes which window is in
    // front, and so the order of the window list, while the pass goes on.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : platform::windows().snapshot())
        windows << window;
    for (const QPointer<QWidget>& window : std::as_const(windows)) {
        auto* note = dynamic_cast<NoteWindowClass*>(window.data());
        if (note && note != saved && note->Modified())
            SaveNote(*note, false);
    }
}

bool _FileSaveNote_Action(NoteWindowClass& w)
{
    SaveNote(w, true);
    return false;
}

bool _FileSaveNoteAs_Action(NoteWindowClass& w)
{
    // Written onto the note's own file, however the path to it is spelled,
    // the copy would be no copy but a save of the note that leaves its
    // modified mark set: it is refused, and "Save Note" is the command for
    // that. Onto another note's file it would replace that note. The save
    // dialog takes those files without asking whether to replace them, so
    // that the refusal is the one answer the user gets.
    const auto refused = [&w](const platform::FolderItem& file) { return CopyRefusal(file, w).has_value(); };
    const std::optional<platform::FolderItem> file = GlobalModule::GetSaveAsQuillpadFile(titleOf(w), refused);
    if (!file)
        return false;
    if (const std::optional<QString> refusal = CopyRefusal(*file, w)) {
        platform::dialogs().message(nullptr, *refusal);
        return false;
    }
    const bool hadFile = w.myFileMenuItem != nullptr;
    // A note that never had a file takes the copy as its file: it is open.
    if (WriteNote(w, *file) && !hadFile && w.myFileMenuItem)
        w.myFileMenuItem->Checked = true;
    return false;
}

namespace {

/// The prompt's answer; anything but "Save" and "Don'tSave" is "Cancel".
QString askToSave(NoteWindowClass& w)
{
    const QString answer = GlobalModule::PromptForSave(titleOf(w), &w.window());
    if (answer == QLatin1String("Save") || answer == QLatin1String("Don'tSave"))
        return answer;
    return QStringLiteral("Cancel");
}

bool closeRule(NoteWindowClass& w)
{
    const std::shared_ptr<QuillpadFileMenuItemClass> entry = w.myFileMenuItem;
    if (w.ChangingWindowType || !w.Modified()) {
        if (entry)
            entry->WasOpenWhenQuit = false;
        return false;
    }
    if (!w.ThisList)
        return false;
    const QString answer = askToSave(w);
    if (answer == QLatin1String("Save")) {
        if (!entry) {
            const std::optional<platform::FolderItem> file = askForFirstFile(w);
            if (!file || !WriteNote(w, *file))
                return true;
        } else if (!WriteNote(w, entry->File())) {
            return true;
        }
        if (w.myFileMenuItem)
            w.myFileMenuItem->WasOpenWhenQuit = false;
        return false;
    }
    return answer != QLatin1String("Don'tSave");
}

bool quitRule(NoteWindowClass& w)
{
    const bool prompt = XMLPreferences::GetPrefBoolean(model::kPromptOnQuit, false) && !quitWithoutPrompts();
    QString answer = QStringLiteral("Save");
    if (prompt && w.Modified())
        answer = askToSave(w);
    if (answer == QLatin1String("Cancel"))
        return true;
    if (w.Modified() && (!prompt || answer == QLatin1String("Save")) && w.ThisList) {
        // No file dialog at quit: a note without a file goes into the default
        // save folder. A write that fails keeps the window and stops the quit.
        const platform::FolderItem file =
            w.myFileMenuItem ? w.myFileMenuItem->File() : platform::FolderItem();
        if (!WriteNote(w, file))
            return true;
    }
    if (w.myFileMenuItem)
        w.myFileMenuItem->CountAsOpenAtQuit();
    return false;
}

}  // namespace

bool Event_CancelClose(NoteWindowClass& w, bool appQuitting)
{
    return appQuitting ? quitRule(w) : closeRule(w);
}

void Event_Close(NoteWindowClass& w)
{
    if (w.ChangingWindowType)
        return;
    if (w.MyMenu)
        w.MyMenu->Close();
    if (w.myFileMenuItem)
        w.myFileMenuItem->Checked = false;
}

}  // namespace commands
