#!/usr/bin/env bash
# Notes on disks that keep no permissions, mounted through FUSE. On a FAT
# image mounted through fusefat (which answers every change of permissions
# or owner with "Function not implemented", even to what the file has
# already) a note is saved like any other: Ctrl+S writes the changed note
# without a message, and so does a quit (Ctrl+Q) with a changed note; no
# temporary file is left.
#
# A view of a folder through bindfs --chmod-deny refuses every change of
# permissions, and a file made there keeps those it is made with, less the
# umask: a save never leaves the note giving anyone less access than it did.
# Under a umask of 002, the file made gives what the note gives (664): Ctrl+S
# and Ctrl+Q write it, and it stays 664. Under a umask of 077, it would give
# the note's group and the other users less: Ctrl+S is refused with a message
# naming them, the quit stops with the same reason, the note keeps its
# changes (Save Note As a Copy... keeps them in another file) and its file
# stays as it was. Mounting needs the superuser, /dev/fuse and the tools; the
# test is skipped, with its reason, without them.
source "$(dirname "$0")/e2e_lib.sh"
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: mounting through FUSE here needs the superuser"
    exit 77
fi
if [[ ! -c /dev/fuse ]]; then
    echo "SKIP: the system has no /dev/fuse"
    exit 77
fi
for tool in fusefat bindfs mkfs.fat mountpoint stat md5sum; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"; exit 77; }
done
e2e_setup

# Whether the folder holds exactly the file NAME, and nothing else (no
# temporary file left).
holds_only() {
    local names
    names=$(ls -A "$1")
    [[ "$names" == "$2" ]] && return 0
    WHY="it holds: $(echo "$names" | tr '\n' ' ')"
    return 1
}

# The note FILE, titled Groceries, on a disk: a new item and Ctrl+S write it
# without a message; another item and Ctrl+Q write it as the program quits.
save_and_quit() {
    local file=$1 folder
    folder=$(dirname "$file")
    e2e_step "starting the program on $file and adding an item"
    e2e_start_with_new_item "$file" Groceries Eggs

    e2e_step "Ctrl+S writes the note without a message"
    e2e_focus "$NOTE_WINDOW"
    e2e_key ctrl+s
    e2e_wait_file_contains "$file" "<Name>Eggs</Name>"
    e2e_wait_window_names Groceries
    e2e_find_program_dialog Quillpads && e2e_fail "the save was refused or asked"
    e2e_wait_until "a temporary file was left" holds_only "$folder" "$(basename "$file")"

    e2e_step "another item; Ctrl+Q writes the note and quits"
    e2e_add_item "$NOTE_WINDOW" 4 "Tea"
    e2e_wait_window_names 'Groceries*'
    e2e_key ctrl+q
    e2e_expect_clean_exit
    e2e_file_holds "$file" "<Name>Tea</Name>" || e2e_fail "the quit did not write the note"
    e2e_wait_until "a temporary file was left" holds_only "$folder" "$(basename "$file")"
}

e2e_step "a FAT image mounted through fusefat"
fat="$HOME/FAT"
e2e_fat_mount "$fat" || e2e_skip_unmounted
e2e_fixture_note "$fat" Groceries
e2e_empty_note_list
save_and_quit "$fat/Groceries.qpxml"
e2e_log "saved on FAT as mode $(stat -c %a "$fat/Groceries.qpxml")"

e2e_step "a folder seen through bindfs --chmod-deny"
plain="$WORK/plain"
view="$HOME/View"
mkdir -p "$plain"
e2e_fixture_note "$plain" Groceries
chmod 664 "$plain/Groceries.qpxml"
e2e_view_mount "$plain" "$view" chmod-deny || e2e_skip_unmounted
e2e_empty_note_list
note_file="$view/Groceries.qpxml"

e2e_step "under a umask of 002 the file made gives what the note gives: it is saved"
# The program takes the umask of the shell that starts it.
umask 002
save_and_quit "$note_file"
umask 022
mode=$(stat -c %a "$plain/Groceries.qpxml")
e2e_log "saved through the view as mode $mode (the note was 664)"
[[ "$mode" == 664 ]] || e2e_fail "the note saved through the view is $mode, not 664 as it was"

e2e_step "under a umask of 077 the file made would give less: Ctrl+S is refused and says why"
# The note anew (Milk, Skim, Bread), written through the view: the view's
# cache of the file's size and times stays true.
e2e_fixture_note "$view" Groceries
sum=$(md5sum <"$plain/Groceries.qpxml")
expect_unwritten() {
    [[ "$(md5sum <"$plain/Groceries.qpxml")" == "$sum" ]] || e2e_fail "the note's file was written"
    [[ "$(stat -c %a "$plain/Groceries.qpxml")" == 664 ]] || e2e_fail "the note's file is no longer 664"
    e2e_wait_until "a temporary file was left" holds_only "$plain" Groceries.qpxml
}
umask 077
e2e_start_with_new_item "$note_file" Groceries Jam
umask 022
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+s
e2e_copy_message ctrl-s-refused
e2e_wait_window_names 'Groceries*'
expect_unwritten
# The message goes into the note text of Milk, to be read from the copy
# below.
e2e_paste_into_note "$NOTE_WINDOW" 0

e2e_step "Ctrl+Q stops the quit with the same reason"
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+q
e2e_copy_message quit-refused
e2e_wait_window_names 'Groceries*'
e2e_expect_running
expect_unwritten
e2e_paste_into_note "$NOTE_WINDOW" 2  # Bread's

e2e_step "Save Note As a Copy... keeps the changes, with both messages, in another file"
kept="$HOME/Kept.qpxml"
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+shift+s
dialog=$(e2e_wait_window "Save Your Note")
e2e_focus "$dialog"
e2e_type "$kept"
e2e_key Return
e2e_wait_file_contains "$kept" "<Name>Jam</Name>"
e2e_wait_window_names 'Groceries*'
refusal="The file Quillpads would write in place of the note's file would give the group \"root\" and the other users less access than the note's file gives: the disk of the folder \"$view\" refuses every change of a file's permissions, so a file keeps those it is made with, less your umask (0077)."
e2e_expect_said "$kept" \
    "The file \"$note_file\" could not be written. $refusal" \
    "A note could not be written, so Quillpads did not quit! This one stays open with its changes: \"Groceries\" The file \"$note_file\" could not be written. $refusal"
expect_unwritten

e2e_step "closing the note without its changes, and quitting"
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+w
e2e_answer_dialog close alt+d  # "Save changes?": Don't Save
quillpads=$(e2e_wait_window Quillpads)
e2e_focus "$quillpads"
e2e_key ctrl+q
e2e_expect_clean_exit
expect_unwritten
e2e_log "passed"
