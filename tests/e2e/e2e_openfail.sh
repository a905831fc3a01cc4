#!/usr/bin/env bash
# Files that open no note say why. Started with a missing path, a note file of
# a kind the program does not know, a named pipe, a file that is not
# well-formed XML, a good note and a good note in UTF-16, the program opens
# the two notes and names the other four, each with its reason (the parser's
# reason and line for the broken one), in one message; nothing else opens,
# the pipe is never read and the unknown file is left as it was. A second
# launch with a missing path gets its message too, and Open Note of a text
# file names it. The message's text is selected and copied, pasted into the
# note's text and saved, so that it can be read from the note file.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

docs="$HOME/Documents"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$docs/Groceries.qpxml"
sed 's|<WindowType>ColorWindow</WindowType>|<WindowType>StandardWindow</WindowType>|' \
    "$(dirname "$0")/../data/Groceries.qpxml" >"$docs/Other.qpxml"
mkfifo "$docs/pipe.qpxml"
printf '<QuillpadData>\n</Quillpad>\n' >"$docs/Broken.qpxml"
sed 's|<NoteTitle>Groceries</NoteTitle>|<NoteTitle>Wide</NoteTitle>|; s|<?xml version="1.0"?>|<?xml version="1.0" encoding="UTF-16"?>|' \
    "$(dirname "$0")/../data/Groceries.qpxml" | iconv -f UTF-8 -t UTF-16 >"$docs/Wide.qpxml"
printf 'a shopping list\n' >"$docs/list.txt"
other_sum=$(md5sum <"$docs/Other.qpxml")
e2e_empty_note_list

e2e_step "starting the program with a missing path, an unknown kind, a pipe, a broken file and two notes"
e2e_launch "$docs/Missing.qpxml" "$docs/Other.qpxml" "$docs/pipe.qpxml" "$docs/Broken.qpxml" \
    "$docs/Groceries.qpxml" "$docs/Wide.qpxml"
groceries=$(e2e_wait_window Groceries)
e2e_wait_window Wide >/dev/null
message=$(e2e_wait_program_dialog Quillpads)
e2e_wait_no_window "About Quillpads"
e2e_shot message
e2e_wait_window_names Groceries Wide Quillpads

e2e_step "copying the message and closing it"
e2e_focus "$message"
e2e_click "$message" 100 30  # on its text
e2e_key ctrl+a ctrl+c
e2e_key Return
e2e_wait_window_names Groceries Wide

e2e_step "pasting the message into the note's text and saving the note"
e2e_focus "$groceries"
e2e_click "$groceries" 120 "$(e2e_row_y 0)"
e2e_click "$groceries" 120 240
e2e_key ctrl+v
e2e_key ctrl+s
e2e_wait_file_contains "$docs/Groceries.qpxml" "4 notes could not be opened."
for line in "$docs/Missing.qpxml: The file does not exist." \
    "$docs/Other.qpxml: It is not a note Quillpads can open." \
    "$docs/pipe.qpxml: It is not a regular file (a pipe or a device)." \
    "$docs/Broken.qpxml: It is not well-formed XML. Start-end tags mismatch, line 2."; do
    grep -qF -- "$line" "$docs/Groceries.qpxml" || e2e_fail "the message does not say: $line"
done
[[ "$(md5sum <"$docs/Other.qpxml")" == "$other_sum" ]] || e2e_fail "the unknown file was changed"
[[ -p "$docs/pipe.qpxml" ]] || e2e_fail "the pipe is gone"

e2e_step "launching again with a missing path"
code=$(e2e_run "$docs/Nothing.qpxml")
[[ "$code" == 0 ]] || e2e_fail "the second launch ended with $code"
message=$(e2e_wait_program_dialog Quillpads)
e2e_shot second-launch
e2e_focus "$message"
e2e_key Return
e2e_wait_window_names Groceries Wide

e2e_step "opening a text file with Open Note"
e2e_focus "$groceries"
e2e_key ctrl+o
dialog=$(e2e_wait_window "Select a Quillpad File...")
e2e_focus "$dialog"
e2e_type "$docs/list.txt"
e2e_key Return
message=$(e2e_wait_program_dialog Quillpads)
e2e_shot not-a-note
e2e_focus "$message"
e2e_click "$message" 100 30  # on its text
e2e_key ctrl+a ctrl+c
e2e_key Return
e2e_wait_window_names Groceries Wide
e2e_focus "$groceries"
e2e_click "$groceries" 120 240
e2e_key ctrl+a ctrl+v
e2e_key ctrl+s
e2e_wait_file_contains "$docs/Groceries.qpxml" "This does not appear to be a Quillpads File."
grep -qF -- "$docs/list.txt" "$docs/Groceries.qpxml" || e2e_fail "the message does not name the text file"

e2e_step "quitting"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
list=$QP_NOTE_LIST
grep -qF "<MenuText>Groceries</MenuText>" "$list" || e2e_fail "the note is not on the note-file list"
grep -qF "<MenuText>Wide</MenuText>" "$list" || e2e_fail "the note in UTF-16 is not on the note-file list"
[[ $(grep -c "<QuillpadFileInfo>" "$list") == 2 ]] || e2e_fail "files that opened no note were listed"
e2e_log "passed"
