#!/usr/bin/env bash
# A new colour note, moved and resized with the mouse, gets two items, a note
# text, a check mark and, from the keyboard, an item with a sub-item (and one
# under that, added while its name is typed), is saved through the real save dialog, and the
# program quits through the note's menu. Started again, the program reopens
# the note as it was left: same place and size, same items, check mark, note
# text and selection.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

list_file=$QP_NOTE_LIST
note_file="$HOME/Documents/Groceries.qpxml"

e2e_step "starting the program"
e2e_launch
note=$(e2e_wait_window Untitled)
e2e_focus "$note"

e2e_step "moving the note by its header and resizing it at its corner"
e2e_drag "$note" 120 7 300 120
e2e_drag "$note" 247 297 40 60
e2e_wait_geometry "$note" 360 180 290 360
e2e_geometry "$note"
left=$WX top=$WY width=$WW height=$WH

e2e_step "typing two items, checking the second and a note text for the first"
e2e_add_item "$note" 0 "Buy milk"
e2e_add_item "$note" 1 "Call the plumber"
e2e_click "$note" 26 "$(e2e_row_y 1)"
e2e_click "$note" 120 "$(e2e_row_y 0)"
e2e_click "$note" 120 $((height - 60))
e2e_type "Two litres, semi-skimmed"
e2e_click "$note" 120 "$(e2e_row_y 0)"

e2e_step "adding an item after the first with Shift+Return, then a sub-item under it with Ctrl+Alt+N, and one under that while its name is typed"
# The item named with Return stays selected, so Ctrl+Alt+N acts on it.
e2e_key shift+Return
e2e_type "Bread"
e2e_key Return
e2e_key ctrl+alt+n
e2e_type "Rye"
# Ctrl+Alt+N while a name is typed ends the typing, the name kept, and adds
# the sub-item under the item typed.
e2e_key ctrl+alt+n
e2e_type "Dark"
e2e_key Return

e2e_step "saving through the save dialog"
e2e_key ctrl+s
dialog=$(e2e_wait_window "Save Your Note")
e2e_focus "$dialog"
e2e_shot save-dialog
# The suggested name is selected: typing replaces it; ".qpxml" is added.
e2e_type "Groceries"
e2e_key Return
e2e_wait_no_window "Save Your Note"
e2e_wait_file_contains "$note_file" "Call the plumber"
note=$(e2e_wait_window Groceries)
e2e_focus "$note"
e2e_shot before-quit

e2e_step "quitting through the note's menu"
e2e_glyph_menu "$note" Down Right Up Return
e2e_expect_clean_exit

e2e_step "checking the files the program left"
grep -q "<Name>Buy milk</Name>" "$note_file" || e2e_fail "the note file has no 'Buy milk'"
grep -q "<Note>Two litres, semi-skimmed</Note>" "$note_file" || e2e_fail "the note text was not saved"
grep -A1 "<Name>Call the plumber</Name>" "$note_file" | grep -q "<Completed>True</Completed>" ||
    e2e_fail "the check mark was not saved"
# Rye is written inside Bread's element, before Bread's element ends.
sed -n '/<Name>Bread<\/Name>/,/<\/ToDoItem>/p' "$note_file" | grep -q "<Name>Rye</Name>" ||
    e2e_fail "Rye is not a sub-item of Bread"
sed -n '/<Name>Rye<\/Name>/,/<\/ToDoItem>/p' "$note_file" | grep -q "<Name>Dark</Name>" ||
    e2e_fail "Dark is not a sub-item of Rye"
grep -q "<MenuText>Groceries</MenuText>" "$list_file" || e2e_fail "the note is not on the note-file list"
grep -A4 "<MenuText>Groceries</MenuText>" "$list_file" | grep -q "<WasOpenWhenQuit>True</WasOpenWhenQuit>" ||
    e2e_fail "the note is not marked open at quit"

e2e_step "starting again"
e2e_launch
note=$(e2e_wait_window Groceries)
e2e_wait_geometry "$note" "$left" "$top" "$width" "$height"
e2e_focus "$note"
e2e_wait_same_image before-quit "$left" "$top" "$width" "$height" after-restart
# Once the splash has closed, the reopened note is the only window: no new
# note opened beside it.
e2e_wait_until "a new note opened beside the reopened one" e2e_windows_are Groceries

e2e_step "ending the program"
e2e_glyph_menu "$note" Down Right Up Return
e2e_expect_clean_exit
e2e_log "passed"
