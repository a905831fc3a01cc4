#include "notewindow/commands/NoteFilesModule.h"

#include "model/NoteFile.h"
#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"
#include "model/XmlDictionary.h"
#include "notewindow/commands/NoteWindows.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/commands/SaveFileLocation.h"
#include "notewindow/commands/SharedPrompts.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/MenuItem.h"
#include "platform/ReportedWrite.h"
#include "platform/text/Text.h"
#include "platform/WindowList.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

namespace NoteFilesModule {

std::vector<Entry> FileList;

namespace {

ListFileState& listState()
{
    static ListFileState state = ListFileState::NotRead;
    return state;
}

quint64& noteFilesRevision()
{
    static quint64 revision = 0;
    return revision;
}

const QString& EOL = platform::kLineEnding;

/// The root element of the list file.
constexpr char kListRoot[] = "Root";

/// The message of a list file that cannot be read; `why` (when there is one)
/// and the file's path follow the heading.
QString unreadableListMessage(const platform::FolderItem& file, const QString& why,
                              const std::optional<platform::FolderItem>& kept)
{
    QString text = QStringLiteral("The list of your notes could not be read!") + EOL + EOL;
    if (!why.isEmpty())
        text += why + EOL + file.shownPath() + EOL + EOL;
    if (kept) {
        text += QStringLiteral("The file was kept as \"%1\". The Notes menu starts empty; your note files "
                               "are not changed, and you can open them with Open Note.")
                    .arg(kept->shownPath());
    } else {
        text += QStringLiteral("The file \"%1\" could not be renamed, so it will not be replaced. The Notes "
                               "menu starts empty and will not be saved.")
                    .arg(file.shownPath());
    }
    return text;
}

/// Where a file is, or was: its folder's canonical path (the folder's own
/// path when it is gone) and its name. Unlike the file's identity, it stays
/// the same once the file itself has gone from its folder.
QString placeKey(const platform::FolderItem& file)
{
    const QString folder = file.parent().absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return (canonical.isEmpty() ? folder : canonical) + QLatin1Char('/') + file.name();
}

/// Merges entries that stand for one file: the first keeps its place and
/// takes the others' flags.
void mergeEntriesOfOneFile()
{
    // Each entry's file is looked at once.
    platform::FileLookup lookup;
    platform::FileIdentityMap<Entry> firstOfFile;
    std::vector<Entry> merged;
    merged.reserve(FileList.size());
    for (Entry& entry : FileList) {
        const platform::FolderItem file = entry->File();
        if (file.isNull()) {
            merged.push_back(std::move(entry));
            continue;
        }
        const platform::FileIdentity identity(file, lookup);
        if (const Entry* first = firstOfFile.find(identity)) {
            (*first)->AutoOpen = (*first)->AutoOpen || entry->AutoOpen;
            (*first)->WasOpenWhenQuit = (*first)->WasOpenWhenQuit || entry->WasOpenWhenQuit;
            continue;
        }
        firstOfFile.insert(identity, entry);
        merged.push_back(std::move(entry));
    }
    FileList = std::move(merged);
}

}  // namespace

quint64 NoteFilesRevision()
{
    return noteFilesRevision();
}

void CountNoteFilesChange()
{
    ++noteFilesRevision();
}

platform::MenuItem* NotesMenu()
{
    platform::MenuItem* bar = platform::menuBar();
    return bar ? bar->Child(QStringLiteral("NotesMenu")) : nullptr;
}

namespace {

/// The order of FileList and the Notes menu: by text, without regard to case.
bool textBefore(const Entry& a, const Entry& b)
{
    return QString::compare(a->Text, b->Text, Qt::CaseInsensitive) < 0;
}

}  // namespace

void Sort()
{
    std::stable_sort(FileList.begin(), FileList.end(), textBefore);
}

int CountStaticItems()
{
    platform::MenuItem* menu = NotesMenu();
    if (!menu)
        return 0;
    for (int i = 0; i < menu->Count(); ++i)
        if (menu->Item(i)->isSeparator())
            return i + 1;
    return menu->Count();
}

void UpdateMenu()
{
    CountNoteFilesChange();
    platform::MenuItem* menu = NotesMenu();
    if (!menu)
        return;
    // Taken out from the end: each removal from the front would move all
    // the entries behind it.
    const int s = CountStaticItems();
    for (int i = menu->Count() - 1; i >= s; --i)
        menu->Remove(i);
    for (const Entry& entry : FileList)
        menu->Append(entry);
}

namespace {

/// Whether the Notes menu's entries are those of FileList, in its order.
bool menuShowsFileList(const platform::MenuItem& menu, int staticItems)
{
    if (menu.Count() - staticItems != int(FileList.size()))
        return false;
    for (std::size_t i = 0; i < FileList.size(); ++i)
        if (menu.Item(staticItems + int(i)) != FileList[i].get())
            return false;
    return true;
}

/// The NoteFilesRevision at which FileList was last left sorted and shown
/// as it is in the Notes menu (by putInSorted).
quint64& orderKnownAt()
{
    static quint64 revision = ~quint64(0);
    return revision;
}

/// How FileList and the Notes menu stand: sorted, and shown as they are.
struct ListOrder {
    bool sorted = false;
    bool shown = false;
};

/// How FileList and the Notes menu stand now: known at once while nothing
/// changed them since an entry was put in at its place (putInSorted leaves
/// them in order), else looked at.
ListOrder listOrder()
{
    if (orderKnownAt() == NoteFilesRevision())
        return {true, true};
    platform::MenuItem* menu = NotesMenu();
    return {std::is_sorted(FileList.begin(), FileList.end(), textBefore),
            menu && menuShowsFileList(*menu, CountStaticItems())};
}

/// Puts an entry that FileList does not hold into it and into the Notes
/// menu, where appending it and sorting would put it: after the entries of
/// an equal text. `order` is how they stood before (listOrder()). While
/// FileList is sorted and the menu shows it, the entry goes in at its place
/// and no other moves; a list left unsorted (a note given a new title) is
/// sorted whole, a menu that does not show the list is built again.
void putInSorted(const Entry& entry, ListOrder order)
{
    platform::MenuItem* menu = NotesMenu();
    if (!order.sorted) {
        FileList.push_back(entry);
        Sort();
        UpdateMenu();
    } else {
        const auto place =
            FileList.insert(std::upper_bound(FileList.begin(), FileList.end(), entry, textBefore), entry);
        if (order.shown && menu) {
            menu->Insert(CountStaticItems() + int(place - FileList.begin()), entry);
            CountNoteFilesChange();
        } else {
            UpdateMenu();
        }
    }
    orderKnownAt() = NoteFilesRevision();
}

/// Sets the entry's fields for the file and the window that shows it, as
/// AddToFileList does.
void takeFile(const Entry& entry, const platform::FolderItem& file, NoteWindowClass* window)
{
    if (window) {
        const QString title = window->window().Title();
        entry->Text = title;
        entry->Name = title + QStringLiteral("MenuItem");
        window->myFileMenuItem = entry;
        entry->LinkWindow(window);
    }
    entry->AutoOpen = XMLPreferences::GetPrefBoolean(model::kAutoOpen, true);
    entry->WasOpenWhenQuit = false;
    entry->SetFileData(file);
}

}  // namespace

Entry AddToFileList(const platform::FolderItem& file, NoteWindowClass* window)
{
    Entry entry = FindFileOnList(file);
    if (!entry)
        return AddNewFileToList(file, window);
    // The entry's text may change with the window's title.
    takeFile(entry, file, window);
    Sort();
    UpdateMenu();
    return entry;
}

Entry AddNewFileToList(const platform::FolderItem& file, NoteWindowClass* window)
{
    const ListOrder order = listOrder();
    const Entry entry = std::make_shared<QuillpadFileMenuItemClass>();
    takeFile(entry, file, window);
    putInSorted(entry, order);
    return entry;
}

namespace {

/// The first entry of FileList whose note file is `file`, each entry's file
/// looked at with `lookup`.
Entry findOnList(const platform::FileIdentity& file, platform::FileLookup& lookup)
{
    if (file.isNull())
        return nullptr;
    for (const Entry& entry : FileList) {
        const platform::FolderItem listed = entry->File();
        if (!listed.isNull() && platform::FileIdentity(listed, lookup).sameFile(file))
            return entry;
    }
    return nullptr;
}

}  // namespace

Entry FindFileOnList(const platform::FolderItem& file)
{
    platform::FileLookup lookup;
    return findOnList(platform::FileIdentity(file, lookup), lookup);
}

Entry FindFileOnList(const platform::FileIdentity& file)
{
    platform::FileLookup lookup;
    return findOnList(file, lookup);
}

NoteOfFile FindNoteOfFile(const platform::FolderItem& file)
{
    if (file.isNull())
        return {};
    // The file is looked at once, each note's own file once (as
    // FolderItem::sameItem would look at both for every note), what is
    // learnt of their disks and folders on the way kept for all of them.
    platform::FileLookup lookup;
    const platform::FileIdentity wanted(file, lookup);
    for (NoteWindowClass* open : commands::OpenNoteWindows()) {
        const Entry& own = open->myFileMenuItem;
        if (own && own->OpenWindow() == open && platform::FileIdentity(own->File(), lookup).sameFile(wanted))
            return {open, own};
    }
    return {nullptr, findOnList(wanted, lookup)};
}

// ---------------------------------------------------------------- the files the program knows

KnownFiles::KnownFiles()
{
    lookAtEntries();
}

Entry KnownFiles::find(const platform::FileIdentity& file) const
{
    // The files were looked at a while ago: another program may have
    // replaced one since (a file written anew and renamed over its name
    // takes another inode, and a freed inode number may be given to another
    // new file). An entry found is taken once its file, as it is now, is
    // still the file; one replaced meanwhile is still found at its place.
    const Entry* entry = m_entries.find(file, [&](const Entry& candidate) {
        const platform::FolderItem own = candidate->File();
        return own.absolutePath() == file.path() || platform::FileIdentity(own, m_lookup).sameFile(file);
    });
    return entry ? *entry : nullptr;
}

Entry KnownFiles::find(const platform::FolderItem& file) const
{
    return m_entries.isEmpty() ? nullptr : find(platform::FileIdentity(file, m_lookup));
}

void KnownFiles::add(const platform::FolderItem& file, const Entry& entry)
{
    m_entries.insert(platform::FileIdentity(file, m_lookup), entry);
}

void KnownFiles::takeOwnChanges()
{
    m_revision = NoteFilesRevision();
    m_windowsRevision = platform::windows().revision();
}

void KnownFiles::update()
{
    if (changed())
        lookAtEntries();
}

bool KnownFiles::changed() const
{
    return m_revision != NoteFilesRevision() || m_windowsRevision != platform::windows().revision();
}

void KnownFiles::lookAtEntries()
{
    takeOwnChanges();
    m_entries = {};
    QSet<const QuillpadFileMenuItemClass*> listed;
    for (const Entry& entry : FileList) {
        listed.insert(entry.get());
        if (const platform::FolderItem file = entry->File(); !file.isNull())
            m_entries.insert(platform::FileIdentity(file, m_lookup), entry);
    }
    // The open notes taken off FileList come after: an entry of FileList is
    // found first.
    for (NoteWindowClass* window : commands::OpenNoteWindows()) {
        const Entry& own = window->myFileMenuItem;
        if (own && own->OpenWindow() == window && !listed.contains(own.get()))
            if (const platform::FolderItem file = own->File(); !file.isNull())
                m_entries.insert(platform::FileIdentity(file, m_lookup), own);
    }
}

void ListAgain(const Entry& entry)
{
    if (!entry)
        return;
    if (std::find(FileList.begin(), FileList.end(), entry) == FileList.end())
        putInSorted(entry, listOrder());
    else if (platform::MenuItem* menu = NotesMenu(); menu && entry->Parent() != menu)
        UpdateMenu();
}

void RemoveEntriesOf(const QByteArray& reference)
{
    std::erase_if(FileList, [&](const Entry& entry) { return entry->myFileData == reference; });
    UpdateMenu();
}

bool FollowMovedFiles(const QList<MovedFile>& moves)
{
    if (moves.isEmpty())
        return false;
    QHash<QString, platform::FolderItem> newPlaces;
    for (const MovedFile& move : moves)
        newPlaces.insert(placeKey(move.from), move.to);

    // The entries of open notes taken off the Notes menu follow as well.
    std::vector<Entry> entries = FileList;
    for (NoteWindowClass* window : commands::OpenNoteWindows())
        if (window->myFileMenuItem &&
            std::find(entries.begin(), entries.end(), window->myFileMenuItem) == entries.end())
            entries.push_back(window->myFileMenuItem);

    bool changed = false;
    for (const Entry& entry : entries) {
        const platform::FolderItem file = entry->File();
        if (file.isNull())
            continue;
        const auto moved = newPlaces.constFind(placeKey(file));
        if (moved == newPlaces.cend())
            continue;
        // The program moved the file itself: its contents are still those
        // the note read or wrote, now at the new place. (The entry drops a
        // record of another path as it takes the new one: taken first.)
        const std::optional<platform::FileWay> record = std::exchange(entry->WayToFile, std::nullopt);
        entry->SetFileData(*moved);
        if (record)
            entry->WayToFile = platform::FileWay::to(*moved, record->version());
        changed = true;
    }
    if (changed) {
        mergeEntriesOfOneFile();
        UpdateMenu();
    }
    return changed;
}

// ---------------------------------------------------------------- the list file

platform::FolderItem FileListFile()
{
    const platform::FolderItem folder = platform::SpecialFolder::Preferences();
    return folder.isNull() ? platform::FolderItem() : folder.child(kFileListName);
}

ListFileState ListState()
{
    return listState();
}

void ResetFileList(ListFileState state)
{
    FileList.clear();
    UpdateMenu();
    listState() = state;
}

void ReadFileListBytes(const QByteArray& bytes)
{
    pugi::xml_document doc;
    // Whitespace-only text (the writer's layout) is dropped.
    const QByteArray utf8 = model::ParseXmlDocument(doc, bytes, pugi::parse_default);
    // Any other root (a web page, a note file saved under this name) makes
    // the file no list of this program's: it is refused like a broken one,
    // never read as an empty list and replaced.
    const pugi::xml_node root = doc.document_element();
    const QString rootName = QString::fromLatin1(kListRoot);
    if (!platform::SameText(QString::fromUtf8(root.name()), rootName))
        throw model::ParseException(
            utf8,
            model::XmlFault {QStringLiteral("The root element is not \"%1\"").arg(rootName),
                             std::max<std::ptrdiff_t>(0, root.offset_debug() - 1)});
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element ||
            !platform::SameText(QString::fromUtf8(child.name()), QStringLiteral("QuillpadFileInfo")))
            continue;
        auto entry = std::make_shared<QuillpadFileMenuItemClass>();
        entry->FromXML(child);
        FileList.push_back(std::move(entry));
    }
    mergeEntriesOfOneFile();
    Sort();
    UpdateMenu();
}

ListFileState ReadFileList()
{
    const platform::FolderItem file = FileListFile();
    if (file.isNull()) {
        GlobalModule::NilFileWarning();
        return listState() = ListFileState::Unwritable;
    }
    if (!file.exists())
        return listState() = ListFileState::Missing;
    const platform::FileContent content = file.read(kMaxFileListBytes);
    if (!content.problem) {
        const std::vector<Entry> before = FileList;
        try {
            ReadFileListBytes(content.bytes);
            return listState() = ListFileState::Read;
        } catch (const platform::XmlException&) {
            FileList = before;
            UpdateMenu();
        }
    }
    // A list far too large is kept aside as well: it may be the user's list
    // gone wrong, and must not be replaced unseen.
    const QString why = content.problem == platform::ReadProblem::TooLarge
        ? platform::TooLargeText(content.size, kMaxFileListBytes, QStringLiteral("the list of your notes"))
        : QString();
    const std::optional<platform::FolderItem> kept = file.setAside();
    platform::dialogs().message(nullptr, unreadableListMessage(file, why, kept));
    return listState() = kept ? ListFileState::SetAside : ListFileState::Unwritable;
}

QByteArray FileListBytes()
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kListRoot);
    for (const Entry& entry : FileList) {
        pugi::xml_node info = root.append_child("QuillpadFileInfo");
        entry->ToXML(info, doc, 1);
        XMLDictionary::IndentNode(info, 1, true);
    }
    XMLDictionary::IndentNode(root, 0, true);
    return XMLmodule::DocumentBytes(doc);
}

bool SaveFileList()
{
    switch (listState()) {
    case ListFileState::NotRead:
    case ListFileState::Unwritable: return false;
    case ListFileState::Missing:
    case ListFileState::Read:
    case ListFileState::SetAside: break;
    }
    const platform::FolderItem file = FileListFile();
    if (file.isNull()) {
        GlobalModule::NilFileWarning();
        return false;
    }
    if (!file.parent().exists())
        file.parent().createFolder();
    return platform::WriteFileOrReport(file, FileListBytes());
}

// ---------------------------------------------------------------- note files in a folder

namespace {

/// Copies a note file that cannot be read into the folder "Error" of the
/// old note-file folder, never over an earlier copy.
void keepErrorCopy(const platform::FolderItem& file)
{
    if (GlobalModule::SaveFileLocation.isNull())
        return;
    const platform::FolderItem errors = GlobalModule::SaveFileLocation.child(QStringLiteral("Error"));
    if (!errors.exists() && !errors.createFolder())
        return;
    platform::FolderItem target = errors.child(file.name());
    for (int n = 2; target.exists() && n < 1000; ++n)
        target = errors.child(file.name() + QLatin1Char(' ') + QString::number(n));
    if (!target.exists())
        QFile::copy(file.absolutePath(), target.absolutePath());
}

}  // namespace

QString ReadNoteTitle(const platform::FolderItem& file)
{
    if (file.isNull() || !file.exists() || file.isFolder())
        return {};
    XMLmodule::RepairInvalidXML(file);
    const std::optional<QByteArray> bytes = file.readAll(XMLmodule::kMaxNoteFileBytes);
    if (!bytes)
        throw platform::NilObjectException(
            QStringLiteral("the note file %1 cannot be read").arg(file.shownPath()));
    pugi::xml_document doc;
    model::ParseXmlDocument(doc, *bytes, pugi::parse_default);
    for (pugi::xml_node child = doc.document_element().first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element &&
            platform::SameText(QString::fromUtf8(child.name()), QStringLiteral("NoteTitle"))) {
            const pugi::xml_node text = child.first_child();
            return text ? QString::fromUtf8(text.value()) : QString();
        }
    }
    return {};
}

QString GetTitleofNote(const platform::FolderItem& file)
{
    try {
        return ReadNoteTitle(file);
    } catch (const platform::XmlException& failure) {
        platform::dialogs().message(nullptr, XMLmodule::ParseFailureMessage(failure, file));
    } catch (const platform::NilObjectException& failure) {
        platform::dialogs().message(
            nullptr,
            XMLmodule::ParseFailureMessage(platform::XmlException(failure.message(), 0, QString()), file));
    }
    keepErrorCopy(file);
    return {};
}

int CountDataFiles(const platform::FolderItem& folder)
{
    const QList<platform::FolderItem> items = folder.children();
    return int(std::count_if(items.begin(), items.end(), [](const platform::FolderItem& item) {
        return !item.name().startsWith(QLatin1Char('.'));
    }));
}

}  // namespace NoteFilesModule
