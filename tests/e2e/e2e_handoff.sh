#!/usr/bin/env bash
# Hand-offs to a desktop that has no program for them say so. The program runs
# with an xdg-open first on its PATH that finds no program (it exits 3, as the
# real one does then) and no file manager on D-Bus. Show Note File (Ctrl+R)
# and Info > Quillpads Website, Quillpads Message Board and E-mail the
# Developer (through the F10 menus) each hand their file or address to
# xdg-open and then say in a message what could not be opened and why. The
# messages are copied into the note's text and saved, so that they can be
# read from the note file.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

note_file="$HOME/Documents/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"
tools="$WORK/tools"
asked="$WORK/xdg-open-asked"
mkdir -p "$tools"
cat >"$tools/xdg-open" <<EOF
#!/bin/sh
echo "\$*" >>"$asked"
echo "xdg-open: no method available for opening '\$1'" >&2
exit 3
EOF
chmod +x "$tools/xdg-open"
e2e_empty_note_list

e2e_step "starting the program with a note file and an xdg-open that finds no program"
PATH="$tools:$PATH" e2e_launch "$note_file"
note=$(e2e_wait_window Groceries)
e2e_wait_no_window "About Quillpads"

# Waits for the message, copies its text to the end of the note's text and
# closes it.
copy_message() {
    local message
    message=$(e2e_wait_program_dialog Quillpads 30)
    e2e_shot "$1"
    e2e_focus "$message"
    e2e_click "$message" 100 30  # on its text
    e2e_key ctrl+a ctrl+c
    e2e_key Return
    e2e_wait_no_window Quillpads
    e2e_focus "$note"
    e2e_click "$note" 120 "$(e2e_row_y 0)"
    e2e_click "$note" 120 240
    e2e_key ctrl+End ctrl+v Return
}

e2e_step "Show Note File (Ctrl+R)"
e2e_focus "$note"
e2e_click "$note" 120 "$(e2e_row_y 0)"
e2e_key ctrl+r
copy_message reveal

e2e_step "Info > Quillpads Website, Message Board and E-mail the Developer through F10"
# F10 opens the colour note's menus with File's open; Left goes back to the
# menus, Up to Info, the last of them, and Right opens it at its first item:
# Additional Hot Keys, then Website, Message Board, E-mail.
for downs in "Down" "Down Down" "Down Down Down"; do
    e2e_focus "$note"
    # shellcheck disable=SC2086
    e2e_key F10 Left Up Right $downs Return
    copy_message "info-$(wc -w <<<"$downs")"
done

e2e_step "saving the note with the messages in its text"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "No e-mail to the developer could be started!"
for line in "The note file could not be shown!" \
    "Its folder could not be opened either. The desktop did not open it: xdg-open found no program for it on this desktop (its error 3)." \
    "$note_file" \
    "The Quillpads website could not be opened!" \
    "The Quillpads message board could not be opened!" \
    "No e-mail to the developer could be started!" \
    "mailto:support@quillpads.example"; do
    grep -qF -- "$line" "$note_file" || e2e_fail "the messages do not say: $line"
done
[[ $(grep -c "xdg-open found no program for it on this desktop (its error 3)." "$note_file") == 4 ]] ||
    e2e_fail "not every message says why"
expected="$HOME/Documents
https://quillpads.example/
https://quillpads.example/board/
mailto:support@quillpads.example"
[[ "$(cat "$asked")" == "$expected" ]] || e2e_fail "xdg-open was asked: $(cat "$asked")"

e2e_step "quitting"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
