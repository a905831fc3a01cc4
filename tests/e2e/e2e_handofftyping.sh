#!/usr/bin/env bash
# The keyboard stays with the user while a hand-over is opened. With 10 notes
# open, the user types into one of them (into its selected item's text) while
# a later launch hands over 30 notes, each with an item selected, and 30
# paths of files that are not there, which the program opens in parts. The
# keys reach the note typed into and no other: no item of the new notes is
# ticked by a typed space. Once the request is worked off, its last note
# comes to the front and the message that names the missing files shows; it
# stays until it is answered. Quitting then saves the typed text and leaves
# the new notes' files as they were.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup cmp

docs="$HOME/Documents"
handed="$docs/handed"
mkdir -p "$handed"
for i in $(seq 9); do
    e2e_fixture_note "$docs" "Open $i"
done
# The note typed into stands apart from where the others open.
e2e_fixture_note "$docs" Typing
sed -i 's|<WindowLeft>120</WindowLeft>|<WindowLeft>800</WindowLeft>|; s|<WindowTop>90</WindowTop>|<WindowTop>420</WindowTop>|' \
    "$docs/Typing.qpxml"
# The request: a note, then a missing path, and so on. The notes are large
# enough that the request takes a while to work off.
request=()
for i in $(seq 30); do
    e2e_heavy_note "$handed/New $i.qpxml" "New $i" 20000
    request+=("$handed/New $i.qpxml" "$handed/Missing $i.qpxml")
done
cp -r "$handed" "$WORK/handed-before"
e2e_empty_note_list

e2e_step "starting the program with 10 notes"
e2e_launch "$docs"/Open*.qpxml "$docs/Typing.qpxml"
typing=$(e2e_wait_window Typing)
e2e_wait_no_window "About Quillpads"
e2e_wait_window_names "Open 1" "Open 2" "Open 3" "Open 4" "Open 5" "Open 6" "Open 7" "Open 8" "Open 9" Typing

e2e_step "typing into the note's text of its first item"
e2e_focus "$typing"
e2e_click "$typing" 120 "$(e2e_row_y 0)"
e2e_click "$typing" 120 240
e2e_type "Before"

# The new notes that show now.
new_notes() {
    e2e_search_windows --name '^New [0-9]+\*?$' | wc -l
}
some_new_note() {
    (($(new_notes) > 0))
}
no_message() {
    ! e2e_find_program_dialog Quillpads
}

e2e_step "a later launch hands over 30 notes and 30 missing paths; typing on while they open"
code=$(e2e_run "${request[@]}")
[[ "$code" == 0 ]] || e2e_fail "the later launch ended with $code"
e2e_wait_until "no note of the request opens" some_new_note
# The keys are typed while the request is worked off: the last of its notes
# has not come yet once they are all typed (the X server gives each key to
# the window that has the keyboard as it is typed, and that note would take
# it only once it has come). A space among them would tick the selected item
# of a note that took the keyboard.
xdotool key --delay 40 space a space b space c space d
count=$(new_notes)
((count < 30)) || e2e_fail "the request was worked off before the typing ended: make its notes larger"
e2e_log "typed while $count of the 30 notes were open"
typed=" a b c d"

e2e_step "the message that names the missing files shows once every note is open"
message=$(e2e_wait_program_dialog Quillpads 120)
e2e_shot message
count=$(new_notes)
[[ "$count" == 30 ]] || e2e_fail "the message shows with $count of the 30 notes open"
# The keys reached the note typed into (its modified mark) and no other.
e2e_find_window 'Typing\*' || e2e_fail "the typed note is not marked changed (windows: $(e2e_window_names | tr '\n' ','))"
changed=$(e2e_window_names | grep -E '^(New|Open) [0-9]+\*$' || true)
[[ -z "$changed" ]] || e2e_fail "keys reached other notes: $(tr '\n' ',' <<<"$changed")"
e2e_find_program_dialog Quillpads || e2e_fail "the message is gone before it was answered"

e2e_step "answering the message and quitting"
e2e_focus "$message"
e2e_key Return
e2e_poll "$E2E_WAIT" no_message || e2e_fail "the message is still open"
e2e_focus "$typing"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_expect_note_text "$docs/Typing.qpxml" "Before$typed"
e2e_expect_files_as "$WORK/handed-before" "$handed"
e2e_log "passed"
