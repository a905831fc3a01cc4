#include "notewindow/commands/QuillpadFileMenuItemClass.h"

#include "model/FileTypes.h"
#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"
#include "model/XmlTextElements.h"
#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/OpenDialogFolder.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "platform/Dialogs.h"
#include "platform/text/Text.h"
#include "platform/WindowList.h"

bool QuillpadFileMenuItemClass::Event_Action()
{
    OpenFile();
    return true;
}

void QuillpadFileMenuItemClass::ToXML(pugi::xml_node& node, pugi::xml_document& document, qint32 level) const
{
    XMLmodule::Boolean_ToXML(AutoOpen, node, document, model::kAutoOpen, level, false);
    XMLmodule::String_ToXML(QString::fromLatin1(platform::EncodeBase64(myFileData, 76)), node, document,
                            QStringLiteral("FileData"), level, false);
    XMLmodule::String_ToXML(Name, node, document, QStringLiteral("MenuName"), level, false);
    XMLmodule::String_ToXML(Text, node, document, QStringLiteral("MenuText"), level, false);
    XMLmodule::Boolean_ToXML(WasOpenWhenQuit, node, document, QStringLiteral("WasOpenWhenQuit"), level,
                             false);
}

void QuillpadFileMenuItemClass::FromXML(pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString name = QString::fromUtf8(child.name());
        if (platform::SameText(name, model::kAutoOpen))
            AutoOpen = XMLmodule::Boolean_FromXML(child);
        else if (platform::SameText(name, QStringLiteral("FileData")))
            myFileData = platform::DecodeBase64(XMLmodule::String_FromXML(child).toLatin1());
        else if (platform::SameText(name, QStringLiteral("MenuName")))
            Name = XMLmodule::String_FromXML(child);
        else if (platform::SameText(name, QStringLiteral("MenuText")))
            Text = XMLmodule::String_FromXML(child);
        else if (platform::SameText(name, QStringLiteral("WasOpenWhenQuit")))
            WasOpenWhenQuit = XMLmodule::Boolean_FromXML(child);
    }
}

void QuillpadFileMenuItemClass::SetFileData(const platform::FolderItem& file)
{
    myFileData = file.storedReference();
    NoteFilesModule::CountNoteFilesChange();
    // A record is of the path it was taken at: it says nothing of another.
    if (WayToFile && WayToFile->file().absolutePath() != file.absolutePath())
        WayToFile.reset();
}

platform::FolderItem QuillpadFileMenuItemClass::File() const
{
    return platform::FolderItem::fromStoredReference(myFileData);
}

NoteWindowClass* QuillpadFileMenuItemClass::OpenWindow() const
{
    if (!Checked || !w)
        return nullptr;
    return dynamic_cast<NoteWindowClass*>(w.data());
}

void QuillpadFileMenuItemClass::LinkWindow(NoteWindowClass* window)
{
    w = window ? &window->window() : nullptr;
}

void QuillpadFileMenuItemClass::CountAsOpenAtQuit()
{
    if (XMLPreferences::GetPrefBoolean(model::kOpenFilesFromLastSession, true))
        WasOpenWhenQuit = true;
}

void QuillpadFileMenuItemClass::OpenFile()
{
    const auto self = std::static_pointer_cast<QuillpadFileMenuItemClass>(shared_from_this());
    const platform::FolderItem file = File();
    if (file.isNull() || !file.exists()) {
        MissingFile();
        return;
    }
    if (!ShowOpenWindow())
        XMLmodule::LoadQuillpad(file, self);
}

NoteWindowClass* QuillpadFileMenuItemClass::ShowOpenWindow(platform::Showing showing)
{
    if (NoteWindowClass* open = OpenWindow()) {
        platform::Show(open->window(), showing);
        return open;
    }
    // Checked without a window left (it went without its close event): the
    // note is not open.
    Checked = false;
    return nullptr;
}

void QuillpadFileMenuItemClass::MissingFile()
{
    const auto self = std::static_pointer_cast<QuillpadFileMenuItemClass>(shared_from_this());
    const QString& eol = platform::kLineEnding;
    platform::Alert alert;
    alert.icon = platform::AlertIcon::Caution;
    alert.actionButton = QStringLiteral("Find Missing File...");
    alert.cancelButton = QStringLiteral("Cancel");
    alert.alternateButton = QStringLiteral("Delete From Menu");
    alert.message = QStringLiteral("The File could not be found on the disk!");
    alert.explanation =
        QStringLiteral("Your Quillpads file could not be located... Do you wish to remove the item "
                       "from the menu or locate the file?") +
        eol + eol + QStringLiteral("The file is called: ") + Text +
        (File().isNull() ? QString() : eol + eol + File().shownPath());
    const platform::AlertAnswer answer = platform::dialogs().alert(nullptr, alert);
    if (answer == platform::AlertAnswer::Cancel)
        return;
    if (answer == platform::AlertAnswer::Action) {
        const std::optional<platform::FolderItem> found =
            platform::dialogs().openFile(nullptr, QStringLiteral("Select a Quillpad File..."),
                                         commands::OpenDialogStartFolder(commands::OpenDialogKind::NoteFile),
                                         FileTypes::Filters(QStringLiteral("Quillpads/Document;text")));
        if (!found)
            return;
        commands::RememberOpenDialogChoice(commands::OpenDialogKind::NoteFile, *found);
        if (platform::SameText(found->name().right(6), QStringLiteral(".qpxml")))
            XMLmodule::LoadQuillpad(*found, nullptr);
        else
            platform::dialogs().message(nullptr, XMLmodule::NotANoteFileMessage(*found));
    }
    // The entry goes, unless its own file turned up again meanwhile and is open.
    if (!(File().exists() && OpenWindow()))
        NoteFilesModule::RemoveEntriesOf(self->myFileData);
}
