#!/usr/bin/env bash
# A note whose file another program changes while the note is open (a new
# file renamed over it, then rewritten in place) is never overwritten without
# a question. Ctrl+S asks (Escape and Return keep the file), File > Save Note
# through F10 asks, Ctrl+Q asks and Cancel stops the quit, the termination
# signal cannot ask: it leaves the file, keeps the note and says so. Replace
# (Alt+R) writes the note, and the next save asks nothing; closing the note
# (Ctrl+W, Save) asks again after another change. Each time the other
# program's file is compared byte for byte.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

docs="$HOME/Documents"
note_file="$docs/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"
e2e_empty_note_list

# Another program's version of the note: Bread becomes Butter.
theirs() {
    sed 's|<Name>Bread</Name>|<Name>Butter</Name>|' "$(dirname "$0")/../data/Groceries.qpxml"
}
renamed_over() {
    theirs >"$docs/.other-program.tmp"
    mv -f "$docs/.other-program.tmp" "$note_file"
    their_sum=$(md5sum <"$note_file")
}
rewritten_in_place() {
    theirs | sed 's|Butter|Cheese|' >"$WORK/theirs"
    cat "$WORK/theirs" >"$note_file"  # the same file, truncated and written again
    their_sum=$(md5sum <"$note_file")
}
expect_theirs() {
    [[ "$(md5sum <"$note_file")" == "$their_sum" ]] || e2e_fail "the other program's file was overwritten"
}

e2e_step "starting the program and adding an item"
e2e_start_with_new_item "$note_file" Groceries Eggs
groceries=$NOTE_WINDOW

e2e_step "another program renames its version over the note's file"
renamed_over

e2e_step "Ctrl+S asks; Escape keeps the file"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_answer_dialog escape Escape
e2e_wait_window_names 'Groceries*'
expect_theirs

e2e_step "Ctrl+S asks; Return (the default) keeps the file"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_answer_dialog return Return
e2e_wait_window_names 'Groceries*'
expect_theirs

e2e_every_way_keeps_their_file "$groceries" Groceries expect_theirs

e2e_step "Ctrl+S asks; Replace (Alt+R) writes the note"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_answer_dialog replace alt+r
e2e_wait_file_contains "$note_file" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
grep -qF "<Name>Butter</Name>" "$note_file" && e2e_fail "the note written holds the other program's item"

e2e_step "saved again with no change by another program: no question"
e2e_focus "$groceries"
e2e_add_item "$groceries" 4 "Tea"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Tea</Name>"
e2e_wait_window_names Groceries
e2e_find_program_dialog Quillpads && e2e_fail "a save with nothing changed asked"

e2e_step "another program rewrites the file in place; Ctrl+W, Save asks, Replace closes the note"
e2e_add_item "$groceries" 5 "Jam"
e2e_wait_window_names 'Groceries*'
rewritten_in_place
e2e_focus "$groceries"
e2e_key ctrl+w
e2e_answer_dialog close-save Return  # "Save changes?": Save
e2e_answer_dialog close-replace alt+r
e2e_wait_file_contains "$note_file" "<Name>Jam</Name>"
e2e_wait_until "the note did not close" e2e_no_window 'Groceries.*'

e2e_step "quitting"
quillpads=$(e2e_wait_window Quillpads)
e2e_focus "$quillpads"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
