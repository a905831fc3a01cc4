#!/usr/bin/env bash
# A note on a disk served through FUSE whose times come from a cache (a view
# of a folder through bindfs that keeps them 20 seconds, as sshfs does): right
# after Ctrl+S, another program rewrites the note's file in the folder beneath
# the view, in place, to the same size, and puts its time back, as a sync tool
# or a program on a server may. The next Ctrl+S asks before it replaces that
# file (Escape keeps it), so do File > Save Note through F10 and Ctrl+Q, the
# termination signal keeps the note and says so, and Replace writes the note. Mounting needs the
# superuser, /dev/fuse and bindfs; the test is skipped, with its reason,
# without them.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum mountpoint

plain="$WORK/plain"
view="$HOME/View"
mkdir -p "$plain"
e2e_fixture_note "$plain" Groceries
e2e_empty_note_list
e2e_view_mount "$plain" "$view" attr_timeout=20,entry_timeout=20 || e2e_skip_unmounted
note_file="$view/Groceries.qpxml"
beneath="$plain/Groceries.qpxml"

e2e_step "starting the program on the note through the view and adding an item"
e2e_start_with_new_item "$note_file" Groceries Eggs
groceries=$NOTE_WINDOW

e2e_step "Ctrl+S writes the note without a question"
e2e_key ctrl+s
e2e_wait_file_contains "$beneath" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
e2e_find_program_dialog Quillpads && e2e_fail "the first save asked"

e2e_step "another program rewrites the file beneath the view, the same size, its time put back"
written_time=$(stat -c %y "$beneath")
sed 's|<Name>Bread</Name>|<Name>Bagel</Name>|' "$beneath" >"$WORK/theirs"
[[ $(stat -c %s "$WORK/theirs") == $(stat -c %s "$beneath") ]] || e2e_fail "their version is not the same size"
cat "$WORK/theirs" >"$beneath"  # the same file, truncated and written again
touch -m -d "$written_time" "$beneath"
their_sum=$(md5sum <"$beneath")
[[ "$(stat -c %y "$note_file")" == "$written_time" ]] || e2e_log "the view shows the file's new time already"

e2e_step "another item; Ctrl+S asks, Escape keeps their file"
e2e_focus "$groceries"
e2e_add_item "$groceries" 4 "Tea"
e2e_wait_window_names 'Groceries*'
e2e_key ctrl+s
e2e_answer_dialog escape Escape
e2e_wait_window_names 'Groceries*'
expect_theirs() {
    [[ "$(md5sum <"$beneath")" == "$their_sum" ]] || e2e_fail "the other program's file was overwritten"
}
expect_theirs
e2e_every_way_keeps_their_file "$groceries" Groceries expect_theirs

e2e_step "Ctrl+S asks again; Replace (Alt+R) writes the note"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_answer_dialog replace alt+r
e2e_wait_file_contains "$beneath" "<Name>Tea</Name>"
e2e_wait_window_names Groceries

e2e_step "quitting"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
