#!/usr/bin/env bash
# The termination signal quits as the Quit command does, without asking: a
# changed note is written to its file, and a new note that never had a file
# goes into the default save folder under its title. Nothing typed is lost.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

note_file="$HOME/Documents/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"

e2e_step "starting the program with a note file"
e2e_launch "$note_file"
groceries=$(e2e_wait_window Groceries)
untitled=$(e2e_wait_window Untitled)

e2e_step "adding an item to the note and typing into the new note"
# Groceries shows Milk, its sub-item Skim, Bread and the blank entry row.
e2e_focus "$groceries"
e2e_add_item "$groceries" 3 "Eggs"
e2e_focus "$untitled"
e2e_add_item "$untitled" 0 "Water the plants"
e2e_click "$untitled" 120 "$(e2e_row_y 0)"
e2e_click "$untitled" 120 240
e2e_type "Twice a week"
e2e_shot typed

e2e_step "sending the termination signal"
kill -TERM "$QP_PID"
e2e_expect_clean_exit
grep -q "<Name>Eggs</Name>" "$note_file" || e2e_fail "the added item is not in the note file"
grep -q "<Name>Bread</Name>" "$note_file" || e2e_fail "the note file lost an item"
new_file="$HOME/Documents/Untitled.qpxml"
[[ -f "$new_file" ]] || e2e_fail "the new note was not saved (Documents: $(ls "$HOME/Documents" | tr '\n' ' '))"
grep -q "<Name>Water the plants</Name>" "$new_file" || e2e_fail "the new note's item was not saved"
grep -q "<Note>Twice a week</Note>" "$new_file" || e2e_fail "the new note's note text was not saved"
grep -q "<MenuText>Untitled</MenuText>" "$QP_NOTE_LIST" ||
    e2e_fail "the new note is not on the note-file list"
e2e_log "passed"
