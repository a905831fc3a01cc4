#!/usr/bin/env bash
# A note's file that is swapped for a symbolic link while the note is open is
# not written through the link: Ctrl+S, Quit and the termination signal each
# say why in a message, the file the link leads to is left as it was, and the
# note stays open with its change. Once the link is gone, Ctrl+S writes the
# note's own file again.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

docs="$HOME/Documents"
note_file="$docs/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"
printf 'not a note, someone else'"'"'s file\n' >"$HOME/other.txt"
other_sum=$(md5sum <"$HOME/other.txt")
e2e_empty_note_list

# Closes the program's message box and waits until only the note is left,
# still marked as changed.
close_message() {
    local message
    message=$(e2e_wait_program_dialog Quillpads)
    e2e_focus "$message"
    e2e_key Return
    e2e_wait_window_names 'Groceries*'
}

e2e_step "starting the program with a note and adding an item"
e2e_launch "$note_file"
groceries=$(e2e_wait_window Groceries)
e2e_wait_no_window "About Quillpads"
e2e_focus "$groceries"
# Milk, its sub-item Skim, Bread and the blank entry row.
e2e_add_item "$groceries" 3 "Eggs"

e2e_step "swapping the note's file for a link to another file"
mv "$note_file" "$docs/Groceries moved.qpxml"
moved_sum=$(md5sum <"$docs/Groceries moved.qpxml")
ln -s "$HOME/other.txt" "$note_file"

e2e_step "Ctrl+S"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_wait_program_dialog Quillpads >/dev/null
e2e_shot save-refused
close_message

e2e_step "Ctrl+Q"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_wait_program_dialog Quillpads >/dev/null
e2e_expect_running
close_message

e2e_step "the termination signal"
kill -TERM "$QP_PID"
e2e_wait_program_dialog Quillpads 30 >/dev/null
e2e_expect_running
e2e_shot signal-refused
[[ "$(md5sum <"$HOME/other.txt")" == "$other_sum" ]] || e2e_fail "the file the link leads to was written"
[[ "$(md5sum <"$docs/Groceries moved.qpxml")" == "$moved_sum" ]] || e2e_fail "the moved note file was written"
[[ -L "$note_file" ]] || e2e_fail "the link was replaced"
close_message

e2e_step "removing the link and saving again"
rm "$note_file"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Eggs</Name>"
[[ -L "$note_file" ]] && e2e_fail "the note was written through a link"
[[ "$(md5sum <"$HOME/other.txt")" == "$other_sum" ]] || e2e_fail "the file the link led to was written"

e2e_step "quitting"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
