#!/usr/bin/env bash
# The to-do list's contextual menu from the keyboard, with real keys: the
# Menu key and Shift+F10 open it at the selected row, the arrow keys walk it,
# Return chooses and Escape closes it without acting. F10 still opens the
# note's menus.
#
# The Edit menu, however it is opened (F10 and the arrow keys, Alt+E, a
# click on the menu bar), acts on the control that had the focus: in every
# window kind an item name being typed is cut, the note field takes the
# paste, a word selected there is copied and pasted into the name.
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
# The menu closes and nothing opens in its place: the note is left alone.
e2e_wait_until "Escape did not close the menu without acting" e2e_windows_are 'Untitled*'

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

# The place of a row of the list and of the note field in the note window
# (a standard or metal note has its menu bar above the note's 250 x 300).
top=15
row_y() { echo $((top + 20 * $1 + 10)); }
note_field_y() { echo $((top + 230)); }

# One round in the note window $note of the word WORD, opening the Edit menu
# with the keys CUT_OPENER when the first enabled item is to be chosen and
# COPY_OPENER when the second is (the field's selection offers Cut, then
# Copy). A word typed as the first item's name is selected and cut; the
# second item's note takes the paste; the word, selected there, is copied
# and pasted after "Item" into the first item's name. Saving shows both.
edit_menu_round() {
    local word=$1 shot=$2
    local -a cut_opener=($3) copy_opener=($4)

    e2e_click "$note" 120 "$(row_y 0)"
    e2e_key Return
    e2e_type "$word"
    e2e_key shift+Home
    "${cut_opener[@]}"
    e2e_shot "$shot-cut"
    e2e_key Return
    e2e_type "Item"
    e2e_key Return

    e2e_click "$note" 120 "$(row_y 1)"
    e2e_click "$note" 120 "$(note_field_y)"
    e2e_key ctrl+End
    "${cut_opener[@]}"
    e2e_shot "$shot-paste"
    e2e_key Return
    e2e_key shift+ctrl+Left
    "${copy_opener[@]}"
    e2e_shot "$shot-copy"
    e2e_key Return
    e2e_key ctrl+End space

    e2e_click "$note" 120 "$(row_y 0)"
    e2e_key Return End
    "${cut_opener[@]}"
    e2e_key Return Return
    # Paste was chosen and the name committed; had the menu offered nothing
    # else, its first enabled item, Preferences, would have opened.
    e2e_wait_until "$word: the Edit menu did not offer Paste" e2e_windows_are 'Chores*'
    e2e_key ctrl+s
    e2e_wait_file_contains "$note_file" "<Name>Item$word</Name>"
    e2e_wait_file_contains "$note_file" "$word </Note>"
}

# Whether a note window other than $note shows; sets FOUND to it.
new_note_window() {
    e2e_find_window 'Chores\*?' && [[ "$FOUND" != "$note" ]]
}

# Waits for the note window that replaces $note after a change of window
# kind and sets note to it.
follow_new_window() {
    e2e_wait_until "no new window for the new kind" new_note_window
    note=$FOUND
    e2e_focus "$note"
    e2e_geometry "$note"
    top=$((WH - 300))
}

# F10 opens the colour note's pop-up with its File menu open: Left goes back
# to the menus, Down to Edit, Right opens it at its first enabled item.
colour_edit_menu() { e2e_key F10 Left Down Right; }
colour_edit_menu_second() { e2e_key F10 Left Down Right Down; }
e2e_step "the colour note's Edit menu from F10, with an item name and the note field"
edit_menu_round Colour colour colour_edit_menu colour_edit_menu_second

e2e_step "a standard note: F10 and Alt+E"
e2e_key F10 Left Down Down Down Down Right Right Down Down Return
follow_new_window
bar_edit_menu() { e2e_key F10 Right; }
alt_e_second() { e2e_key alt+e Down; }
edit_menu_round Normal normal bar_edit_menu alt_e_second

e2e_step "a metal note: a click on the menu bar, and F10"
e2e_key F10 Right Right Right Right Right Down Return
follow_new_window
click_edit_menu() { e2e_click "$note" 50 $((top / 2)); e2e_key Down; }
bar_edit_menu_second() { e2e_key F10 Right Down; }
edit_menu_round Metal metal click_edit_menu bar_edit_menu_second

e2e_step "F10 still opens the note's menus: quitting through them"
e2e_key F10 Up Return
e2e_expect_clean_exit

e2e_step "checking the note file"
names=$(grep -o "<Name>[^<]*</Name>" "$note_file" | tr '\n' ' ')
[[ "$names" == "<Name>ItemMetal</Name> <Name>Beta</Name> " ]] || e2e_fail "the items are: $names"
grep -q "<Note>Colour Normal Metal </Note>" "$note_file" || e2e_fail "the note text is: $(grep -o '<Note>[^<]*</Note>' "$note_file")"
grep -q "<NoteTitle>Chores</NoteTitle>" "$note_file" || e2e_fail "the title was not set"
e2e_log "passed"
