#!/usr/bin/env bash
# On a disk that ignores letter case and is served through FUSE (a FAT image
# mounted through fusefat, and an exFAT stick mounted from its block device
# through exfat-fuse, whose file system is of the type "fuseblk"; each numbers
# a file after the spelling it is looked up by), every spelling of a note's
# file names that note: a later launch handing the note over in other letters
# brings the open note to the front instead of opening it a second time, and
# File > Export Note > As Plain Text... (through F10) onto the note's file in
# other letters is refused, without the save dialog asking first whether to
# replace it, and writes nothing. Mounting needs the superuser, /dev/fuse and the tools; a disk that
# cannot be mounted is skipped, with its reason, and the test with it when
# neither can.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

# The test on the disk DISK (a name) mounted at the folder AT.
letter_case_on() {
    local disk=$1 at=$2 note note_sum dialog
    mkdir -p "$at/Notes"
    e2e_fixture_note "$at/Notes" Groceries
    e2e_empty_note_list
    note_sum=$(md5sum <"$at/Notes/Groceries.qpxml")
    expect_unchanged() {
        [[ "$(md5sum <"$at/Notes/Groceries.qpxml")" == "$note_sum" ]] || e2e_fail "Groceries.qpxml was changed"
    }

    e2e_step "$disk: starting the program with the note"
    e2e_launch "$at/Notes/Groceries.qpxml"
    note=$(e2e_wait_window Groceries)
    e2e_wait_no_window "About Quillpads"

    e2e_step "$disk: a later launch hands the note over in other letters: the note comes to the front, once"
    [[ "$(e2e_run "$at/NOTES/groceries.QPXML")" == 0 ]] || e2e_fail "the second launch failed"
    e2e_sync
    e2e_wait_window_names Groceries
    e2e_find_program_dialog Quillpads && e2e_fail "the handed-over spelling was refused"

    e2e_step "$disk: As Plain Text... onto the note's file in other letters: refused, unasked"
    e2e_focus "$note"
    # File is opened with Right; Export Note is the sixth item down, its
    # formats open with Right; As Plain Text... is the first.
    e2e_key F10 Left Right Down Down Down Down Down Down Right Return
    dialog=$(e2e_wait_window "Save as a Plain Text File")
    e2e_focus "$dialog"
    e2e_type "$at/notes/GROCERIES.qpxml"
    e2e_key Return
    e2e_refused_unasked "Save as a Plain Text File" "$disk-refused-other-letters"
    e2e_wait_window_names Groceries
    expect_unchanged

    e2e_step "$disk: quitting leaves the note's file as it was"
    e2e_focus "$note"
    e2e_key ctrl+q
    e2e_expect_clean_exit
    expect_unchanged
}

tested=0
if e2e_fat_mount "$HOME/FAT"; then
    letter_case_on FAT "$HOME/FAT"
    tested=$((tested + 1))
else
    e2e_log "FAT skipped: $WHY"
fi
if e2e_exfat_mount "$HOME/exFAT"; then
    [[ "$(stat -f -c %T "$HOME/exFAT")" == fuseblk ]] || e2e_log "the exFAT disk is not of the type fuseblk here"
    letter_case_on exFAT "$HOME/exFAT"
    tested=$((tested + 1))
else
    e2e_log "exFAT skipped: $WHY"
fi
((tested > 0)) || { echo "SKIP: no disk could be mounted"; exit 77; }
e2e_log "passed"
