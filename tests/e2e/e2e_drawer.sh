#!/usr/bin/env bash
# The completed-items drawer: an item checked off in a colour note shows in
# the drawer opened from the note's own menu (the glyph at the right end of
# its header), beside the note; its Close button closes it again.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

e2e_step "starting the program"
e2e_launch
note=$(e2e_wait_window Untitled)
e2e_sync "$note"

e2e_step "typing two items"
e2e_add_item "$note" 0 "Buy milk"
e2e_add_item "$note" 1 "Call the plumber"

e2e_step "checking off the first item"
# The check box of a top-level row spans x 18 to 32.
e2e_click "$note" 25 "$(e2e_row_y 0)"

e2e_step "opening the drawer from the note's menu"
e2e_geometry "$note"
note_x=$WX note_y=$WY note_w=$WW
e2e_click "$note" $((WW - 7)) 7
# The pop-up lists File, Edit, Item ...; the drawer's command ends the Item
# menu, one step up from its first item.
e2e_key Down Down Down Right
e2e_key Up Return
drawer=$(e2e_wait_window "Completed Items")
beside_note() {
    e2e_geometry "$drawer"
    ((WX >= note_x + note_w)) || { WHY="the drawer is at x $WX, the note's right edge at $((note_x + note_w))"; return 1; }
}
e2e_wait_until "the drawer is not beside the note" beside_note
((WY > note_y)) || e2e_fail "the drawer's top ($WY) is above the note's top ($note_y)"

e2e_step "checking what the drawer shows"
# The drawer's list starts 32 pixels down; only the checked-off item is in it.
shows_the_completed_item() {
    local shades
    shades=$(e2e_colours_in drawer-beside-note $((WX + 40)) $((WY + 32 + 3)) 150 14)
    ((shades > 4)) || { WHY="the drawer's first row shows no item ($shades colours)"; return 1; }
    shades=$(e2e_colours_in drawer-beside-note $((WX + 40)) $((WY + 32 + 20 + 3)) 150 14)
    ((shades <= 2)) || { WHY="the drawer shows a second row, but only one item is completed ($shades colours)"; return 1; }
}
e2e_wait_shot drawer-beside-note shows_the_completed_item

e2e_step "closing the drawer with its Close button"
e2e_click "$drawer" 39 16
e2e_wait_no_window "Completed Items"
e2e_expect_running

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_wait_exit >/dev/null
e2e_log "passed"
