#pragma once
// Bringing the notes of the note-file list back at start-up: reading the
// list (or, on the first run, building it from the note files of the default
// save folder), and opening the notes that are due.

namespace NoteFilesModule {

/// Reads the note-file list into FileList, or runs the first-run set-up when
/// there is no list file. A list that cannot be read is kept aside and the
/// user told; the program then starts with an empty list.
void OpenFileList();
/// The first-run set-up: lists every titled note file of the default save
/// folder, after asking whether they all open at start-up; opens a new note
/// when the folder holds nothing or does not exist.
void SetupNewFileList();
/// Opens every listed note that is due and not open: all of them with
/// openAll, else those marked AutoOpen and, while the preference
/// "OpenFilesFromLastSession" is on, those open at the last quit.
void OpenTheFiles(bool openAll);

}  // namespace NoteFilesModule
