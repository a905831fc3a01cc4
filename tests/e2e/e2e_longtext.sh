#!/usr/bin/env bash
# A note whose item name is thirty million characters long opens, shows the
# start of the name and answers at once: to the user's clicks and typing, to
# a second launch and to the termination signal. The name is never cut: the
# note saved at the end holds it whole.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup convert

note_file="$HOME/Documents/Longtext.qpxml"
length=30000000
e2e_step "writing a note with a name of $length characters"
{
    printf '<?xml version="1.0"?>\n<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n'
    printf '<HideCompleted>False</HideCompleted>\n<WindowColor>255,228,94</WindowColor>\n'
    printf '<NoteTitle>Longtext</NoteTitle>\n<OldHeight>0</OldHeight>\n<WindowHeight>300</WindowHeight>\n'
    printf '<WindowWidth>250</WindowWidth>\n<WindowLeft>120</WindowLeft>\n<WindowTop>90</WindowTop>\n'
    printf '<WindowSplitterTop>160</WindowSplitterTop>\n<WindowSelectedRow>0</WindowSelectedRow>\n'
    printf '<WindowLBScrollPosition>0</WindowLBScrollPosition>\n'
    printf '<WindowNoteScrollPosition>0</WindowNoteScrollPosition>\n<QuillpadList>\n<ToDoItem>\n<Name>'
    head -c "$length" /dev/zero | tr '\0' 'q'
    printf '</Name>\n<Completed>False</Completed>\n<Expanded>False</Expanded>\n<Note></Note>\n'
    printf '</ToDoItem>\n</QuillpadList>\n</QuillpadData>\n'
} >"$note_file"
# Every "q" of the file is in the name.
name_length() { tr -cd 'q' <"$1" | wc -c; }
[[ "$(name_length "$note_file")" == "$length" ]] || e2e_fail "the note file was not written as meant"

e2e_step "opening the note"
e2e_launch "$note_file"
note=$(e2e_wait_window Longtext 30)
e2e_wait_window Untitled >/dev/null
e2e_focus "$note"
e2e_step "waiting for the first row to show the start of the name"
# The row is painted once the name's text stands across the list's width.
first_row_shows_text() {
    local rows
    rows=$(e2e_colours_in opened $((120 + 30)) $((90 + 15)) 200 20)
    ((rows > 2)) || { WHY="the first row shows no text ($rows colours)"; return 1; }
}
e2e_wait_shot opened first_row_shows_text

e2e_step "adding an item below the long one"
e2e_add_item "$note" 1 "Eggs"
e2e_shot added

e2e_step "launching again"
code=$(e2e_run)
[[ "$code" == 0 ]] || e2e_fail "the second launch ended with $code: $(tail -n 3 "$WORK/quillpads.log")"
e2e_expect_running

e2e_step "sending the termination signal"
kill -TERM "$QP_PID"
e2e_expect_clean_exit
grep -q "<Name>Eggs</Name>" "$note_file" || e2e_fail "the added item is not in the note file"
saved=$(name_length "$note_file")
[[ "$saved" == "$length" ]] || e2e_fail "the saved name has $saved characters, not $length"
e2e_log "passed"
