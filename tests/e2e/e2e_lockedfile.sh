#!/usr/bin/env bash
# Another program holds a lock on a note's file (flock, as a copy of
# Quillpads on another display holds it while it saves the same note): every
# save waits a few seconds for it, then says why it cannot write and keeps
# the note with its changes, and the file as it was. That holds for Ctrl+S,
# File > Save Note through F10, Ctrl+Q (the quit stops) and the termination
# signal (the note stays open, and a message says so). Once the lock is let
# go, Ctrl+S writes the note.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup flock md5sum

# The program that holds the lock: flock, which holds it itself (-o) while
# its command runs, and lets it go when that command ends.
LOCK_PID=""
let_lock_go() {
    [[ -n "$LOCK_PID" ]] || return 0
    pkill -P "$LOCK_PID" 2>/dev/null || true
    wait "$LOCK_PID" 2>/dev/null || true
    LOCK_PID=""
}
e2e_at_exit let_lock_go

e2e_fixture_note "$HOME/Documents" Groceries
note_file="$HOME/Documents/Groceries.qpxml"
e2e_empty_note_list

e2e_step "starting the program on the note and adding an item"
e2e_start_with_new_item "$note_file" Groceries Eggs
groceries=$NOTE_WINDOW

e2e_step "another program takes a lock on the note's file"
flock -o "$note_file" sleep 600 &
LOCK_PID=$!
lock_held() { ! flock -n "$note_file" true; }
e2e_wait_until "the other program did not take the lock" lock_held
sum=$(md5sum <"$note_file")
expect_unwritten() {
    [[ "$(md5sum <"$note_file")" == "$sum" ]] || e2e_fail "the note's file was written while another held its lock"
}

e2e_step "Ctrl+S waits, then says the file is locked; the note keeps its changes"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_answer_dialog ctrl-s Return
e2e_wait_window_names 'Groceries*'
expect_unwritten

e2e_step "File > Save Note through F10 the same"
e2e_focus "$groceries"
# F10 opens the colour note's menus with File's open; Left goes back to the
# menus, Right opens File at New Note; four down is Save Note.
e2e_key F10 Left Right Down Down Down Down Return
e2e_answer_dialog f10 Return
e2e_wait_window_names 'Groceries*'
expect_unwritten

e2e_step "Ctrl+Q cannot write the note: the quit stops and says so"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_answer_dialog quit Return
e2e_wait_window_names 'Groceries*'
e2e_expect_running
expect_unwritten

e2e_step "the termination signal tries a few times, then keeps the note and says so"
kill -TERM "$QP_PID"
message=$(e2e_wait_program_dialog Quillpads 60)
e2e_shot signal
e2e_expect_running
expect_unwritten
e2e_focus "$message"
e2e_key Return
e2e_wait_window_names 'Groceries*'

e2e_step "the lock let go, Ctrl+S writes the note"
let_lock_go
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
e2e_shot saved

e2e_step "quitting"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
