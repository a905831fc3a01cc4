#!/usr/bin/env bash
# Notes on disks that keep no permissions, mounted through FUSE, are saved
# like any other: a FAT image mounted through fusefat (which answers every
# change of permissions or owner with "Function not implemented", even to
# what the file has already) and a view of a folder through bindfs
# --chmod-deny (which refuses every change of permissions). Ctrl+S writes the
# changed note there without a message, and so does a quit (Ctrl+Q) with a
# changed note; no temporary file is left, and the note saved on the view is
# no more open than it was. Mounting needs the superuser, /dev/fuse and the
# tools; the test is skipped, with its reason, without them.
source "$(dirname "$0")/e2e_lib.sh"
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: mounting through FUSE here needs the superuser"
    exit 77
fi
if [[ ! -c /dev/fuse ]]; then
    echo "SKIP: the system has no /dev/fuse"
    exit 77
fi
for tool in fusefat bindfs mkfs.fat mountpoint stat; do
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
# A umask that takes the group's write bit from the file as it is made: the
# saved file differs from the old one's permissions, which the view refuses
# to change.
umask 077
save_and_quit "$view/Groceries.qpxml"
umask 022
mode=$(stat -c %a "$plain/Groceries.qpxml")
e2e_log "saved through the view as mode $mode (the note was 664)"
(((8#$mode & ~8#664) == 0)) || e2e_fail "the note saved through the view is more open ($mode) than it was (664)"
e2e_log "passed"
