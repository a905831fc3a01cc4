#!/usr/bin/env bash
# A note listed under one path and handed over by a later launch under
# another path to the same file (through a symbolic link to its folder, as a
# file manager may spell it) is still the note's own file: once another
# program has changed it, Ctrl+S, File > Save Note through F10 and Ctrl+Q ask
# before they replace it, and the termination signal leaves it as it is.
# Replace (Alt+R) then writes the note, and the next save asks nothing. Each
# time the other program's file is compared byte for byte.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

real="$HOME/data/docs"
linked="$HOME/Documents/linked"
mkdir -p "$real"
ln -s "$real" "$linked"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$real/Groceries.qpxml"
e2e_empty_note_list

renamed_over() {
    sed 's|<Name>Bread</Name>|<Name>Butter</Name>|' "$(dirname "$0")/../data/Groceries.qpxml" >"$real/.other.tmp"
    mv -f "$real/.other.tmp" "$real/Groceries.qpxml"
    their_sum=$(md5sum <"$real/Groceries.qpxml")
}
expect_theirs() {
    [[ "$(md5sum <"$real/Groceries.qpxml")" == "$their_sum" ]] ||
        e2e_fail "the other program's file was overwritten"
}

e2e_step "starting the program with the note through the link, then closing it"
e2e_launch "$linked/Groceries.qpxml"
note=$(e2e_wait_window Groceries)
e2e_wait_no_window "About Quillpads"
e2e_focus "$note"
e2e_key ctrl+w
e2e_wait_window_names Quillpads

e2e_step "a later launch hands the note over by its real path"
[[ "$(e2e_run "$real/Groceries.qpxml")" == 0 ]] || e2e_fail "the second launch failed"
note=$(e2e_wait_window Groceries)
e2e_focus "$note"
e2e_add_item "$note" 3 "Eggs"
e2e_wait_window_names 'Groceries*'

e2e_step "another program renames its version over the note's file"
renamed_over

e2e_step "Ctrl+S asks; Escape keeps the file"
e2e_focus "$note"
e2e_key ctrl+s
e2e_answer_dialog ctrl-s Escape
e2e_wait_window_names 'Groceries*'
expect_theirs

e2e_every_way_keeps_their_file "$note" Groceries expect_theirs

e2e_step "Ctrl+S asks; Replace (Alt+R) writes the note at its own path"
e2e_focus "$note"
e2e_key ctrl+s
e2e_answer_dialog replace alt+r
e2e_wait_file_contains "$real/Groceries.qpxml" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
[[ -L "$linked" ]] || e2e_fail "the link to the folder was replaced"
grep -qF "<Name>Butter</Name>" "$real/Groceries.qpxml" && e2e_fail "the note written holds the other program's item"

e2e_step "saved again with no change by another program: no question"
e2e_focus "$note"
e2e_add_item "$note" 4 "Tea"
e2e_key ctrl+s
e2e_wait_file_contains "$real/Groceries.qpxml" "<Name>Tea</Name>"
e2e_wait_window_names Groceries
e2e_find_program_dialog Quillpads && e2e_fail "a save with nothing changed asked"

e2e_step "quitting"
e2e_focus "$note"
e2e_key ctrl+q
e2e_expect_clean_exit
# The note is listed once, under the path it was first listed by.
[[ "$(grep -c "<MenuText>Groceries</MenuText>" "$QP_NOTE_LIST")" == 1 ]] || e2e_fail "the note is listed twice"
e2e_log "passed"
