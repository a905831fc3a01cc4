#!/usr/bin/env bash
# A note's file that is swapped for a symbolic link while the note is open is
# not written through the link: Ctrl+S, Quit and the termination signal each
# say why in a message, the file the link leads to is left as it was, and the
# note stays open with its change. Once the link is gone, Ctrl+S writes the
# note's own file again. The same for a note whose folder is swapped for a
# link to another folder holding a note file of the same name: Ctrl+S and
# Quit say what changed, neither file is written, and once the folder is back
# Ctrl+S writes the note's own file.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

docs="$HOME/Documents"
note_file="$docs/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"
printf 'not a note, someone else'"'"'s file\n' >"$HOME/other.txt"
other_sum=$(md5sum <"$HOME/other.txt")
e2e_empty_note_list

# Closes the program's message box and waits until only the note (TITLE,
# Groceries by default) is left, still marked as changed.
close_message() {
    local message
    message=$(e2e_wait_program_dialog Quillpads)
    e2e_focus "$message"
    e2e_key Return
    e2e_wait_window_names "${1:-Groceries}*"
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

e2e_step "a note in a folder of its own, and another folder with a note file of the same name"
sub="$docs/sub"
mkdir -p "$sub" "$HOME/Other"
sed 's|<NoteTitle>Groceries<|<NoteTitle>Errands<|' "$(dirname "$0")/../data/Groceries.qpxml" >"$sub/f.qpxml"
sed 's|<NoteTitle>Groceries<|<NoteTitle>Not this one<|' "$(dirname "$0")/../data/Groceries.qpxml" >"$HOME/Other/f.qpxml"
own_sum=$(md5sum <"$sub/f.qpxml")
others_sum=$(md5sum <"$HOME/Other/f.qpxml")
e2e_empty_note_list
e2e_launch "$sub/f.qpxml"
errands=$(e2e_wait_window Errands)
e2e_wait_no_window "About Quillpads"
e2e_focus "$errands"
e2e_add_item "$errands" 3 "Stamps"
e2e_wait_window_names 'Errands*'

e2e_step "moving the note's folder away and putting a link to the other folder in its place"
mv "$sub" "$docs/sub moved"
ln -s "$HOME/Other" "$sub"

e2e_step "Ctrl+S with the folder swapped"
e2e_focus "$errands"
e2e_key ctrl+s
e2e_wait_program_dialog Quillpads >/dev/null
e2e_shot folder-swapped-refused
[[ "$(md5sum <"$HOME/Other/f.qpxml")" == "$others_sum" ]] || e2e_fail "the other folder's note file was written"
[[ "$(md5sum <"$docs/sub moved/f.qpxml")" == "$own_sum" ]] || e2e_fail "the note's own file was written"
close_message Errands

e2e_step "Ctrl+Q with the folder swapped"
e2e_focus "$errands"
e2e_key ctrl+q
e2e_wait_program_dialog Quillpads >/dev/null
e2e_expect_running
close_message Errands
[[ "$(md5sum <"$HOME/Other/f.qpxml")" == "$others_sum" ]] || e2e_fail "the other folder's note file was written"
[[ "$(md5sum <"$docs/sub moved/f.qpxml")" == "$own_sum" ]] || e2e_fail "the note's own file was written"

e2e_step "putting the folder back and saving again"
rm "$sub"
mv "$docs/sub moved" "$sub"
e2e_focus "$errands"
e2e_key ctrl+s
e2e_wait_file_contains "$sub/f.qpxml" "<Name>Stamps</Name>"
[[ "$(md5sum <"$HOME/Other/f.qpxml")" == "$others_sum" ]] || e2e_fail "the other folder's note file was written"
e2e_wait_window_names Errands

e2e_step "quitting"
e2e_focus "$errands"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
