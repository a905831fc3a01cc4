#pragma once
// The note-file list: every note file the program knows, as Notes-menu
// entries sorted by their text, and its file "Quillpads File List.qppref" in
// the user's preferences folder. The entries are the dynamic part of the
// Notes menu (after its first separator).

#include "platform/files/FileIdentity.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class NoteWindowClass;
class QuillpadFileMenuItemClass;

namespace platform {
class MenuItem;
}

namespace NoteFilesModule {

using Entry = std::shared_ptr<QuillpadFileMenuItemClass>;

/// The note-file list, in the order of the Notes menu. Whoever changes it
/// rebuilds the Notes menu (UpdateMenu), which counts the change.
extern std::vector<Entry> FileList;

/// The count of changes to the note files the program knows: to FileList
/// (counted as the Notes menu is rebuilt or an entry is put in), to an
/// entry's text or the file it names, and note files written (a file written
/// anew may be another file at the same path). KnownFiles compares it.
quint64 NoteFilesRevision();
/// Counts such a change.
void CountNoteFilesChange();

/// The name of the list file in the preferences folder.
inline const QString kFileListName = QStringLiteral("Quillpads File List.qppref");
/// The largest list file the program reads: an entry takes a few hundred
/// bytes, so this holds some hundred thousand notes.
inline constexpr qint64 kMaxFileListBytes = qint64(64) * 1024 * 1024;

/// The menu "NotesMenu" of the menu bar, or none.
platform::MenuItem* NotesMenu();
/// Sorts FileList by text, without regard to case; equal texts keep their order.
void Sort();
/// Rebuilds the entries of the Notes menu from FileList, and counts a
/// change to it (CountNoteFilesChange).
void UpdateMenu();
/// The number of fixed items of the Notes menu: up to and including its
/// first separator (all items when it has none).
int CountStaticItems();

/// Finds or makes the entry of the file, links it with a note window (text
/// and name from the window's title), sets AutoOpen from the preference
/// "AutoOpen" (default true), WasOpenWhenQuit false and the file's reference,
/// then sorts and rebuilds the Notes menu. Checked is left to the caller.
Entry AddToFileList(const platform::FolderItem& file, NoteWindowClass* window);
/// AddToFileList for a file that the caller knows no entry holds (KnownFiles
/// found none): the new entry goes into FileList and the Notes menu at its
/// sorted place, as sorting would put it, without a look at the files of
/// the others, and without moving them while FileList is sorted.
Entry AddNewFileToList(const platform::FolderItem& file, NoteWindowClass* window);
/// The first entry whose note file is the file (entries whose reference
/// resolves to nothing are skipped); none when no entry holds it. Files are
/// told apart by platform::FileIdentity.
Entry FindFileOnList(const platform::FolderItem& file);
Entry FindFileOnList(const platform::FileIdentity& file);

/// The note whose file a file is.
struct NoteOfFile {
    /// The open note whose own file it is (on the Notes menu or taken off
    /// it while the note stayed open); none when no open note has it.
    NoteWindowClass* open = nullptr;
    /// The open note's own entry, else the first entry of FileList whose
    /// note file it is (a closed note on the Notes menu); none for neither.
    Entry entry;
};
/// The note whose file `file` is, however the path to it is spelled (files
/// told apart by platform::FileIdentity): an open note first, else a note
/// on the Notes menu. What a write onto a chosen file would replace.
NoteOfFile FindNoteOfFile(const platform::FolderItem& file);

/// The note files the program knows, each looked at once: the entries of
/// FileList, then those of open notes taken off it (Remove From Menu). For
/// many files held against them at once (the files handed to the program),
/// where FindFileOnList would look at the file of every entry again for
/// each.
class KnownFiles {
public:
    /// Looks at the file of every entry once.
    KnownFiles();

    /// No entry to find.
    bool isEmpty() const { return m_entries.isEmpty(); }
    /// The entry of the file: the first entry of FileList whose note file
    /// it is (as FindFileOnList finds it), else the entry of an open note
    /// taken off FileList whose note file it is; none. Whoever changed the
    /// files since they were looked at, an entry is found by its file as it
    /// is now: a note file another program replaced meanwhile (a new file
    /// renamed over its name) is still its entry's, found at its place, and
    /// an entry whose file no longer is the file is not taken for it (a
    /// freed inode number given to a new file).
    Entry find(const platform::FileIdentity& file) const;
    /// The same for the file of an item, which is looked at (once) only
    /// when there is an entry to find.
    Entry find(const platform::FolderItem& file) const;

    /// Takes in the entry just made for a note file that no entry held
    /// (AddNewFileToList): find() gives it for the file from now on. The
    /// other entries are not looked at again.
    void add(const platform::FolderItem& file, const Entry& entry);
    /// Takes the changes made since the files were looked at as known: they
    /// are the caller's own, and find() already answers for them (a note
    /// opened through its entry, an entry put back on FileList, a new entry
    /// taken in with add()). Call it before the event loop turns, while no
    /// one else can have changed anything; update() then sees only the
    /// changes made by others after it.
    void takeOwnChanges();

    /// Looks at the files of the entries again when the note files the
    /// program knows or its windows have changed since they were looked at
    /// (NoteFilesRevision, platform::WindowList::revision): an entry put in,
    /// taken out or given another file, a note file written, a note opened
    /// or closed. Cheap while nothing changed, however many notes there are;
    /// what other programs did to the files meanwhile is told by find().
    void update();

private:
    bool changed() const;
    void lookAtEntries();

    quint64 m_revision = 0;         ///< NoteFilesRevision() as the files were looked at
    quint64 m_windowsRevision = 0;  ///< the window list's revision then
    platform::FileIdentityMap<Entry> m_entries;
    /// What the looks at the files have learnt of their disks and folders.
    mutable platform::FileLookup m_lookup;
};
/// Puts back an entry that was taken off FileList while its note stayed
/// open (Remove From Menu), sorted into the Notes menu; an entry on the list
/// stays as it is, and the Notes menu is built again when it lacks the entry
/// (a note that failed as its entry went in left it on the list alone).
void ListAgain(const Entry& entry);
/// Takes out of FileList every entry whose reference equals `reference`,
/// then rebuilds the Notes menu.
void RemoveEntriesOf(const QByteArray& reference);

/// A note file that was moved to another place: it is `to` now.
struct MovedFile {
    platform::FolderItem from;
    platform::FolderItem to;
};
/// Every entry that names a moved file (on FileList, or of an open note)
/// names its new place instead and keeps its other fields; an open note goes
/// on with the file at the new place. Entries left naming one file are
/// merged, and the Notes menu is rebuilt. A file is known by its folder and
/// its name, so an entry still finds it once nothing is left at the old
/// place. True when an entry changed.
bool FollowMovedFiles(const QList<MovedFile>& moves);

// ---- the list file ----

/// The list file in the preferences folder.
platform::FolderItem FileListFile();

/// What reading the list file at start-up found.
enum class ListFileState {
    NotRead,     ///< not read yet: the list must not be written (it would replace the real one)
    Missing,     ///< there was none: the first-run set-up builds the list
    Read,        ///< read into FileList
    SetAside,    ///< unreadable; kept aside under a new name, the list starts empty
    Unwritable,  ///< unreadable and could not be kept aside: it is never replaced
};
/// The state of the list file since the last read.
ListFileState ListState();

/// Reads the list file into FileList (appending entries, merging entries of
/// one file, then Sort and UpdateMenu). A file that cannot be read, that is
/// larger than kMaxFileListBytes (refused unread) or that is no note-file
/// list, is kept aside (".bad" appended) and the user is told. Gives the new
/// state.
ListFileState ReadFileList();
/// The reading step on the bytes of a list file: parses, appends one entry
/// per "QuillpadFileInfo", merges entries of one file, sorts, rebuilds the
/// menu. Throws platform::XmlException when the text is not well-formed XML
/// or its root element is not the list's "Root" (letters in any case).
void ReadFileListBytes(const QByteArray& bytes);
/// The bytes of the list file for FileList.
QByteArray FileListBytes();
/// Writes the list file atomically, but only when the list was read or none
/// existed; a failed write is reported. True when written.
bool SaveFileList();
/// Forgets the state of the list file and empties FileList (for tests and a
/// fresh start).
void ResetFileList(ListFileState state = ListFileState::NotRead);

// ---- note files in a folder ----

/// The note title stored in a note file: the text of the first child named
/// "NoteTitle" (in any case) of the root element, or empty (no file, a
/// folder, a file that does not exist, no title or an empty one). The file is
/// mended first when it holds characters XML forbids. Throws
/// platform::XmlException for a file that is not well-formed XML and
/// platform::NilObjectException for a file that cannot be read.
QString ReadNoteTitle(const platform::FolderItem& file);
/// The note title stored in a note file ("NoteTitle"), or empty (no file, a
/// file that does not exist, no title). A file that is not well-formed XML
/// or cannot be read is reported, copied into the folder "Error" of the old
/// note-file folder, and gives empty.
QString GetTitleofNote(const platform::FolderItem& file);
/// The number of items in the folder whose names do not begin with ".".
int CountDataFiles(const platform::FolderItem& folder);

}  // namespace NoteFilesModule
