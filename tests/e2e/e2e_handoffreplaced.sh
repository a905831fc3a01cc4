#!/usr/bin/env bash
# A note open while a later launch hands over many notes and, last, that note
# again by another path; while the program works the request off, an editor
# replaces the note's file (writes a new file and renames it over the name).
# The note handed over again is the open note: it comes to the front once the
# request is done, and no second window opens on its file; its next save asks
# before it replaces the editor's file. Twice: the note opened by its own
# path and handed over through a symbolic link to its folder, then opened
# through a symbolic link to its file and handed over by its own path.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

real="$HOME/data/docs"
linked="$HOME/Documents/linked"
handed="$HOME/Documents/handed"
mkdir -p "$real" "$handed"
ln -s "$real" "$linked"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$real/Groceries.qpxml"
e2e_empty_note_list
# Notes enough that the request takes a while to work off.
notes=150
request=()
for i in $(seq "$notes"); do
    e2e_heavy_note "$handed/New $i.qpxml" "New $i" 2000
    request+=("$handed/New $i.qpxml")
done

new_notes_open() {
    e2e_window_names | grep -c '^New [0-9]*$' || true
}

# The program started on the note at OPENED; a later launch hands over the
# first COUNT notes of the request and, last, the note at HANDED; NAME names
# the case's screenshots.
hand_over_while_replaced() {
    local opened=$1 handed_note=$2 count=$3 name=$4 groceries their_sum open_then windows
    cp "$(dirname "$0")/../data/Groceries.qpxml" "$real/Groceries.qpxml"
    e2e_empty_note_list

    e2e_step "starting the program with the note at $opened"
    e2e_launch "$opened"
    groceries=$(e2e_wait_window Groceries)
    e2e_wait_no_window "About Quillpads"

    e2e_step "a later launch hands over $count notes and, last, the note at $handed_note"
    "$QP_BIN" "${request[@]:0:count}" "$handed_note" >>"$WORK/quillpads.log" 2>&1
    e2e_wait_until "no note of the request opened" e2e_find_window "New 1"

    e2e_step "meanwhile an editor replaces the note's file"
    sed 's|<Name>Bread</Name>|<Name>Butter</Name>|' "$(dirname "$0")/../data/Groceries.qpxml" >"$real/.editor.tmp"
    mv -f "$real/.editor.tmp" "$real/Groceries.qpxml"
    their_sum=$(md5sum <"$real/Groceries.qpxml")
    open_then=$(new_notes_open)
    ((open_then < count)) || e2e_fail "the request was done before the file was replaced: it shows nothing"
    e2e_log "replaced with $open_then of $count notes open"

    e2e_step "once the request is done, the note is in front, in its one window"
    all_open() {
        [[ "$(new_notes_open)" == "$count" ]]
    }
    e2e_wait_while_growing "the request's notes did not all open" all_open new_notes_open
    front_is_groceries() {
        [[ "$(xdotool getwindowname "$(xdotool getwindowfocus 2>/dev/null)" 2>/dev/null)" == Groceries ]]
    }
    e2e_wait_until "the note did not come to the front" front_is_groceries
    e2e_sync
    windows=$(e2e_window_names | grep -c '^Groceries\*\?$' || true)
    [[ "$windows" == 1 ]] || e2e_fail "$windows windows on the note's file"
    e2e_shot "request-done-$name"

    e2e_step "another item; Ctrl+S asks before it replaces the editor's file, Escape keeps it"
    e2e_focus "$groceries"
    e2e_add_item "$groceries" 3 "Eggs"
    e2e_key ctrl+s
    e2e_answer_dialog "escape-$name" Escape
    [[ "$(md5sum <"$real/Groceries.qpxml")" == "$their_sum" ]] || e2e_fail "the editor's file was overwritten"

    e2e_step "quitting without the note's changes"
    kill -KILL "$QP_PID"
    wait "$QP_PID" 2>/dev/null || true
    QP_PID=""
}

hand_over_while_replaced "$real/Groceries.qpxml" "$linked/Groceries.qpxml" "$notes" folder-link
ln -s "$real/Groceries.qpxml" "$HOME/Documents/Groceries link.qpxml"
hand_over_while_replaced "$HOME/Documents/Groceries link.qpxml" "$real/Groceries.qpxml" 60 file-link
e2e_log "passed"
