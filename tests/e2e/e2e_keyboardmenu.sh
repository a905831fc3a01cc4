#!/usr/bin/env bash
# The to-do list's contextual menu from the keyboard, with real keys: the
# Menu key and Shift+F10 open it at the selected row, the arrow keys walk it,
# Return chooses and Escape closes it without acting. F10 still opens the
# note's menus.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

note_file="$HOME/Documents/Chores.qpxml"

e2e_step "starting the program and typing an item"
e2e_launch
note=$(e2e_wait_window Untitled)
e2e_focus "$note"
e2e_add_item "$note" 0 "Alpha"
e2e_click "$note" 120 "$(e2e_row_y 0)"

e2e_step "the Menu key opens the menu, Escape closes it without acting"
e2e_key Menu
e2e_shot menu-open
e2e_key Escape
[[ -z "$(e2e_window_names | grep -x 'Text Prompt')" ]] || e2e_fail "Escape chose an item"
e2e_wait_window 'Untitled\*?' >/dev/null

e2e_step "Shift+F10 on the selected row: Add Item"
e2e_key shift+F10 Down Return
e2e_shot added
e2e_type "Beta"
e2e_key Return

e2e_step "the Menu key again: Set Note Title, answered in the prompt"
e2e_key Menu Up Return
prompt=$(e2e_wait_window "Text Prompt")
e2e_type "Chores"
e2e_key Return
e2e_wait_no_window "Text Prompt"
note=$(e2e_wait_window 'Chores\*?')
e2e_focus "$note"

e2e_step "saving"
e2e_key ctrl+s
dialog=$(e2e_wait_window "Save Your Note")
e2e_focus "$dialog"
e2e_type "Chores"
e2e_key Return
e2e_wait_no_window "Save Your Note"
e2e_wait_file_contains "$note_file" "<Name>Beta</Name>"
note=$(e2e_wait_window Chores)
e2e_focus "$note"

e2e_step "F10 still opens the note's menus: quitting through them"
e2e_key F10 Right Up Return
e2e_expect_clean_exit

e2e_step "checking the note file"
names=$(grep -o "<Name>[^<]*</Name>" "$note_file" | tr '\n' ' ')
[[ "$names" == "<Name>Alpha</Name> <Name>Beta</Name> " ]] || e2e_fail "the items are: $names"
grep -q "<NoteTitle>Chores</NoteTitle>" "$note_file" || e2e_fail "the title was not set"
e2e_log "passed"
