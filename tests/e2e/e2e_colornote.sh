#!/usr/bin/env bash
# The colour note at first start: it opens, takes items typed into its list
# and a note text for the selected item, and shows them.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

e2e_step "starting the program"
e2e_launch
note=$(e2e_wait_window Untitled)
sized() {
    e2e_geometry "$note"
    [[ "$WW" == 250 && "$WH" == 300 ]] || { WHY="it is ${WW}x${WH}"; return 1; }
}
e2e_wait_until "a new note is not 250x300" sized
e2e_sync "$note"

e2e_step "checking the window's icon"
# Sets icons to the sizes of the window's icons; fails unless every size
# that the window hands the X server is among them.
has_icons() {
    local size
    icons=$(xprop -id "$note" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    for size in 16 32 48 64; do
        [[ "$icons" == *"Icon ($size x $size)"* ]] || { WHY="no ${size}-pixel icon; it has: $icons"; return 1; }
    done
}
e2e_wait_until "the window lacks an icon" has_icons
# Larger pictures come from the installed icon theme, not from every window.
[[ "$icons" != *"Icon (128 x 128)"* ]] || e2e_fail "the window hands the X server a 128-pixel icon"

e2e_step "typing two items into the blank entry row"
e2e_add_item "$note" 0 "Buy milk"
e2e_add_item "$note" 1 "Call the plumber"

e2e_step "typing a note text for the first item"
e2e_click "$note" 120 "$(e2e_row_y 0)"
e2e_click "$note" 120 240
e2e_type "Two litres, semi-skimmed"
e2e_expect_running

e2e_step "checking what the note shows"
# Text leaves many shades (anti-aliasing); an empty row only its background.
shows_what_was_typed() {
    local text_x=$((WX + 40)) row shades
    for row in 0 1; do
        shades=$(e2e_colours_in colour-note-typed "$text_x" $((WY + 15 + 20 * row + 3)) 150 14)
        ((shades > 4)) || { WHY="row $row shows no text ($shades colours)"; return 1; }
    done
    shades=$(e2e_colours_in colour-note-typed "$text_x" $((WY + 15 + 20 * 2 + 3)) 150 14)
    ((shades <= 2)) || { WHY="the blank entry row is not empty ($shades colours)"; return 1; }
    shades=$(e2e_colours_in colour-note-typed $((WX + 5)) $((WY + 210)) 150 14)
    ((shades > 4)) || { WHY="the note field shows no text ($shades colours)"; return 1; }
}
e2e_wait_shot colour-note-typed shows_what_was_typed

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_wait_exit >/dev/null
e2e_log "passed"
