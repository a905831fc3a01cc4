#!/usr/bin/env bash
# A hand-off to the desktop outlives a quit that comes right after it. The
# program runs with an xdg-open first on its PATH that takes a moment before
# it acts: it waits until the test lets it go (a file appears), then records
# what it was given. Show Note File (Ctrl+R) followed at once by Quit
# (Ctrl+Q), and Info > Quillpads Website followed at once by File > Quit
# (both through the F10 menus): each time the program ends at once, without
# waiting for the helper, and the helper, still running, acts once let go.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

note_file="$HOME/Documents/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"
tools="$WORK/tools"
mkdir -p "$tools"
# Waits for $WORK/go-<n> (n counts its runs), for at most a minute, then
# writes what it was given to $WORK/acted-<n>.
cat >"$tools/xdg-open" <<EOF2
#!/bin/sh
n=\$(ls "$WORK" | grep -c '^started-')
n=\$((n + 1))
: >"$WORK/started-\$n"
i=0
while [ ! -e "$WORK/go-\$n" ] && [ \$i -lt 1200 ]; do sleep 0.05; i=\$((i + 1)); done
[ -e "$WORK/go-\$n" ] || exit 1
echo "\$*" >"$WORK/acted-\$n"
exit 0
EOF2
chmod +x "$tools/xdg-open"
e2e_empty_note_list

# Let the helper of run N go, and wait for what it did.
let_go() {
    local n=$1 expected=$2
    [[ ! -e "$WORK/acted-$n" ]] || e2e_fail "the helper acted before it was let go"
    : >"$WORK/go-$n"
    e2e_wait_until "the helper did not act once let go: it did not outlive the quit" \
        test -s "$WORK/acted-$n"
    [[ "$(cat "$WORK/acted-$n")" == "$expected" ]] ||
        e2e_fail "the helper was given $(cat "$WORK/acted-$n"), not $expected"
}

start_program() {
    PATH="$tools:$PATH" e2e_launch "$note_file"
    note=$(e2e_wait_window Groceries)
    e2e_wait_no_window "About Quillpads"
    e2e_focus "$note"
    e2e_click "$note" 120 "$(e2e_row_y 0)"
}

e2e_step "Show Note File (Ctrl+R), then Quit (Ctrl+Q) at once"
start_program
e2e_key ctrl+r
e2e_wait_until "xdg-open was not started" test -e "$WORK/started-1"
e2e_key ctrl+q
e2e_expect_clean_exit
let_go 1 "$HOME/Documents"

e2e_step "Info > Quillpads Website, then File > Quit, through F10"
start_program
# F10 opens the colour note's menus with File's open; Left goes back to the
# menus, Up to Info, the last of them, Right opens it at its first item
# (Additional Hot Keys), Down goes to the website.
e2e_key F10 Left Up Right Down Return
e2e_wait_until "xdg-open was not started" test -e "$WORK/started-2"
# Right opens File at its first item; Up goes round to Quit, its last.
e2e_focus "$note"
e2e_key F10 Left Right Up Return
e2e_expect_clean_exit
let_go 2 "https://quillpads.example/"
e2e_log "passed"
