#!/usr/bin/env bash
# Another program's text on the clipboard: shortcuts and menus, which enable
# Paste before they act, only ask whether the clipboard offers text and never
# copy the text to find out; Paste copies it, into the note.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$QP_CLIPBOARD_OWNER"

note_file="$HOME/Documents/Pasted.qpxml"

e2e_step "another program holds a text of 64 KiB on the clipboard"
e2e_clipboard_owner 65536 "Copied elsewhere"

e2e_step "starting the program, typing an item and going to its note"
e2e_launch
note=$(e2e_wait_window Untitled)
e2e_focus "$note"
e2e_add_item "$note" 0 "Alpha"
e2e_click "$note" 120 "$(e2e_row_y 0)"
e2e_click "$note" 120 240

expect_transfers() {
    local count
    count=$(e2e_clipboard_transfers)
    [[ "$count" == "$1" ]] || e2e_fail "the clipboard's text was copied $count times $2, not $1"
}

e2e_step "shortcuts and menus leave the clipboard's text where it is"
e2e_key ctrl+a
e2e_key ctrl+shift+t
e2e_key F10
e2e_shot menus-open
e2e_key Escape Escape
e2e_glyph_menu "$note" Down Right
e2e_key Escape Escape
expect_transfers 0 "by shortcuts and menus"

e2e_step "Paste copies it into the note"
e2e_click "$note" 120 240
e2e_key ctrl+End ctrl+v
taken() { (($(e2e_clipboard_transfers) >= 1)); }
e2e_wait_until "Paste did not take the clipboard's text" taken
pasted=$(e2e_clipboard_transfers)
e2e_key ctrl+a F10 Escape Escape
expect_transfers "$pasted" "after the paste, by shortcuts and menus"

e2e_step "saving"
e2e_key ctrl+s
dialog=$(e2e_wait_window "Save Your Note")
e2e_focus "$dialog"
e2e_type "Pasted"
e2e_key Return
e2e_wait_no_window "Save Your Note"
e2e_wait_file_contains "$note_file" "Copied elsewhere"
note=$(e2e_wait_window Pasted)
e2e_focus "$note"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
