#!/usr/bin/env bash
# Importing a text file through File > Import Note > Import Text File...
# (reached through the F10 menus): the new note, titled with the file's name,
# shows one item per non-empty line and no blank entry row, although "Auto
# Add a Blank Line to List" is on; once activated again it gets one, as every
# note does.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

docs="$HOME/Documents"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$docs/Groceries.qpxml"
printf 'Milk\n\nBread\n' >"$docs/list.txt"
e2e_empty_note_list

e2e_step "starting the program with a note"
e2e_launch "$docs/Groceries.qpxml"
groceries=$(e2e_wait_window Groceries)
e2e_wait_no_window "About Quillpads"

e2e_step "File > Import Note > Import Text File... through F10"
e2e_focus "$groceries"
# F10 opens the colour note's menus with File's open; Left goes back to the
# menus, Right opens File at New Note; Import Note is the third item.
e2e_key F10 Left Right Down Down Right Return
dialog=$(e2e_wait_window "Select a text file")
e2e_focus "$dialog"
e2e_type "$docs/list.txt"
e2e_key Return
imported=$(e2e_wait_window list.txt)
e2e_sync
e2e_shot imported

# The colours of row ROW (0 first) of the note's list in the screenshot NAME,
# its check box's place included, one a line.
row_colours() {
    local name=$1 row=$2
    e2e_geometry "$imported"
    convert "$SHOTS/$name.png" -crop "$((WW - 30))x16+$((WX + 2))+$((WY + 15 + 20 * row + 2))" +repage \
        -unique-colors txt:- | tail -n +2 | awk '{print $3}' | sort
}
# Whether the row after the items (row 2) is drawn as the empty list below
# it (row 5) is: no blank entry row.
no_blank_row() {
    [[ "$(row_colours "$1" 2)" == "$(row_colours "$1" 5)" ]] && return 0
    WHY="row 2 shows $(row_colours "$1" 2 | tr '\n' ' ')"
    return 1
}
blank_row() { ! no_blank_row "$1" && [[ "$(row_colours "$1" 3)" == "$(row_colours "$1" 5)" ]]; }
shows_items_only() { no_blank_row imported; }
shows_blank_row() { blank_row reactivated; }

e2e_step "the imported note shows its two items and no blank entry row"
e2e_wait_shot imported shows_items_only
[[ "$(row_colours imported 0)" != "$(row_colours imported 5)" ]] || e2e_fail "the items are not shown"

e2e_step "activated again, the imported note gets its blank entry row"
focused() { [[ "$(xdotool getwindowfocus)" == "$1" ]]; }
e2e_focus "$groceries"
e2e_wait_until "Groceries did not take the focus" focused "$groceries"
e2e_focus "$imported"
e2e_wait_until "list.txt did not take the focus" focused "$imported"
e2e_wait_shot reactivated shows_blank_row

e2e_step "quitting without saving the imported note"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
