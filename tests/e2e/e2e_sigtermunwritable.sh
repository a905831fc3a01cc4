#!/usr/bin/env bash
# A termination signal that meets a note it cannot write writes every other
# note it can: of two changed notes, the one in front cannot be written (a
# file stands where its folder was, which stops a write whoever runs the
# test; the folder itself is moved aside), the one behind it can. The signal writes the second note and closes
# its window, keeps the first open with its changes, and names it in one
# message; the note-file list is written all the same. The message's text
# is copied into the kept note, which is saved once its folder is back, so
# that the message can be read from a file.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

docs="$HOME/Documents"
stuck_dir="$HOME/Stuck"
mkdir -p "$stuck_dir"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$docs/Groceries.qpxml"
sed 's|<NoteTitle>Groceries</NoteTitle>|<NoteTitle>Stuck</NoteTitle>|' \
    "$(dirname "$0")/../data/Groceries.qpxml" >"$stuck_dir/Stuck.qpxml"
e2e_empty_note_list

e2e_step "starting the program with two notes"
e2e_launch "$docs/Groceries.qpxml" "$stuck_dir/Stuck.qpxml"
groceries=$(e2e_wait_window Groceries)
stuck=$(e2e_wait_window Stuck)

e2e_step "adding an item to each note"
# Each note shows Milk, its sub-item Skim, Bread and the blank entry row.
e2e_focus "$groceries"
e2e_add_item "$groceries" 3 "Eggs"
e2e_focus "$stuck"
e2e_add_item "$stuck" 3 "Flour"
e2e_shot typed

e2e_step "putting a file where the front note's folder was"
mv "$stuck_dir" "$stuck_dir.away"
echo "not a folder" >"$stuck_dir"

e2e_step "sending the termination signal"
kill -TERM "$QP_PID"
e2e_wait_file_contains "$docs/Groceries.qpxml" "<Name>Eggs</Name>"
message=$(e2e_wait_program_dialog Quillpads 30)
e2e_shot message
e2e_expect_running
e2e_wait_window_names 'Stuck*' Quillpads
# The session may end before anyone reads the message: the note-file list
# already names both notes, to be reopened at the next start.
for title in Groceries Stuck; do
    e2e_wait_file_contains "$QP_NOTE_LIST" "<MenuText>$title</MenuText>"
done

e2e_step "copying the message and closing it"
e2e_focus "$message"
e2e_click "$message" 100 30  # on its text
e2e_key ctrl+a ctrl+c
e2e_key Return
e2e_wait_window_names 'Stuck*'

e2e_step "pasting the message into the kept note and saving it in its folder, which is back"
rm "$stuck_dir"
mv "$stuck_dir.away" "$stuck_dir"
e2e_focus "$stuck"
e2e_click "$stuck" 120 "$(e2e_row_y 0)"
e2e_click "$stuck" 120 240
e2e_key ctrl+v
e2e_key ctrl+s
e2e_wait_file_contains "$stuck_dir/Stuck.qpxml" "<Name>Flour</Name>"
# The reasons under the note's name are broken into indented lines, as the
# message shows them: the words are read with the lines joined.
said=$(tr -s ' \n\t' ' ' <"$stuck_dir/Stuck.qpxml")
for line in "A note could not be written, so Quillpads did not quit!" \
    "Every other note is saved. This one stays open with its changes:" \
    "Stuck.qpxml\" could not be written."; do
    grep -qF -- "$line" <<<"$said" || e2e_fail "the message does not say: $line"
done
grep -qF "Groceries" "$stuck_dir/Stuck.qpxml" && e2e_fail "the message names the note that was written"

e2e_step "quitting"
e2e_key ctrl+q
e2e_expect_clean_exit
grep -q "<Name>Eggs</Name>" "$docs/Groceries.qpxml" || e2e_fail "the written note lost its item"
grep -q "<Name>Flour</Name>" "$stuck_dir/Stuck.qpxml" || e2e_fail "the kept note lost its item"
e2e_log "passed"
