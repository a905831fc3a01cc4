#!/usr/bin/env bash
# Locks and saves. Two copies of Quillpads of the same user take turns over
# a save's last look and rename through a lock file in the user's private
# runtime folder: while another copy holds the turn over the note, Ctrl+S
# waits three seconds for it, then says so and keeps the note with its
# changes, and the file as it was; Ctrl+Q stops the quit with the same
# reason. Once the turn is let go, Ctrl+S writes the note.
#
# A lock that anyone else holds holds no save up: another user who may only
# read the note holds flock -s on its file and on its folder, then flock -x
# on both, and Ctrl+S, File > Save Note through F10, Ctrl+Q and the
# termination signal each write the note at once, without a message. The
# other user is a throwaway user id, which only the superuser can take:
# without it, the other user's locks are left out.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup flock pgrep md5sum sha256sum stat

other=4248  # may read the note, not write it or its folder

# The programs that hold locks: flock, which holds its lock itself (-o)
# while its command runs and lets it go when that command ends.
LOCK_PIDS=()
let_locks_go() {
    local pid
    for pid in "${LOCK_PIDS[@]}"; do
        pkill -P "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    LOCK_PIDS=()
}

# Whether the lock holder PID holds its lock on FILE (a file or a folder) and
# runs its command: an exclusive lock of the test's own cannot be had, and
# the command that let_locks_go ends has started.
holds_lock() {
    ! flock -n -x "$2" true && pgrep -P "$1" >/dev/null
}

# Runs the command given, flock with its options and the file to lock last
# (through setpriv as another user, or not), with sleep as flock's command,
# and waits until flock holds its lock and sleep runs.
hold_lock() {
    local file=${*: -1}
    "$@" sleep 600 &
    LOCK_PIDS+=($!)
    e2e_wait_until "no lock was taken on $file" holds_lock "$!" "$file"
}
e2e_at_exit let_locks_go

docs="$HOME/Documents"
note_file="$docs/Groceries.qpxml"
e2e_empty_note_list
# Everybody may pass through the folders down to the note and read it; only
# the note's owner may write it.
chmod 755 "$WORK" "$HOME" "$docs"

# Writes the test note anew (Milk, its sub-item Skim, Bread) and starts the
# program on it with NAME added as a new item in its fourth row, the blank
# entry row: the note, changed, is NOTE_WINDOW.
start_on_fresh_note() {
    e2e_fixture_note "$docs" Groceries
    chmod 644 "$note_file"
    e2e_start_with_new_item "$note_file" Groceries "$1"
}

# Adds NAME as a new item into row ROW, the blank entry row, of the note.
add_item() {
    e2e_focus "$NOTE_WINDOW"
    e2e_add_item "$NOTE_WINDOW" "$1" "$2"
    e2e_wait_window_names 'Groceries*'
}

e2e_step "starting the program on the note and adding an item"
start_on_fresh_note Eggs
sum=$(md5sum <"$note_file")
expect_unwritten() {
    [[ "$(md5sum <"$note_file")" == "$sum" ]] || e2e_fail "the note's file was written while another copy held the turn"
}

e2e_step "another copy of the program holds the turn over the note"
# The turn's lock file, in the user's folder of locks, is named by a digest
# of the note's folder (its inode) and the note's name in lower case.
key="turn $(stat -c %i "$docs")/groceries.qpxml"
locks=$(e2e_locks_folder)
turn="$locks/turn-$(printf '%s' "$key" | sha256sum | cut -c1-3).lock"
mkdir -p -m 700 "$(dirname "$locks")" "$locks"
hold_lock flock -o "$turn"

e2e_step "Ctrl+S waits for the turn, then says why; the note keeps its changes"
e2e_focus "$NOTE_WINDOW"
started=$(date +%s%N)
e2e_key ctrl+s
refusal=$(e2e_wait_program_dialog Quillpads)
waited=$((($(date +%s%N) - started) / 1000000))
e2e_log "the refusal came after $waited ms"
((waited >= 3000)) || e2e_fail "the save gave up after $waited ms, before the 3 seconds a turn is waited for"
e2e_copy_message ctrl-s
e2e_wait_window_names 'Groceries*'
expect_unwritten
# The message goes into the note text of Milk, to be read from the file
# once the note is written.
e2e_paste_into_note "$NOTE_WINDOW" 0

e2e_step "Ctrl+Q cannot write the note either: the quit stops and says why"
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+q
e2e_copy_message quit
e2e_wait_window_names 'Groceries*'
e2e_expect_running
expect_unwritten
e2e_paste_into_note "$NOTE_WINDOW" 2  # Bread's

e2e_step "the turn let go, Ctrl+S writes the note with both messages in it"
let_locks_go
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
e2e_shot saved
turn_reason="Quillpads on another display (or another copy of it) is saving the same note and has not finished within 3 seconds. Save again in a moment."
e2e_expect_said "$note_file" \
    "The file \"$note_file\" could not be written. $turn_reason Its previous contents were left unchanged." \
    "A note could not be written, so Quillpads did not quit! This one stays open with its changes: \"Groceries\"" \
    "$turn_reason"
[[ $(grep -oF "within 3 seconds" "$note_file" | wc -l) == 2 ]] || e2e_fail "the note does not hold both messages"

# Has the other user hold locks of the kind KIND (-s or -x) on the note's
# file, as it is now, and on its folder. A save puts a new file in the old
# one's place: each save meets locks taken anew.
others_lock() {
    let_locks_go
    local locked
    for locked in "$note_file" "$docs"; do
        hold_lock setpriv --reuid="$other" --regid="$other" --clear-groups flock -o "$1" "$locked"
    done
}

# Has the other user hold locks of the kind KIND, then runs the command SAVE
# (the keys or the signal of WAY, a save's way) and waits until the note's
# file holds the item NAME; logs how long the file took to change.
written_at_once() {
    local kind=$1 way=$2 name=$3 started ms
    shift 3  # what is left is SAVE
    others_lock "$kind"
    started=$(date +%s%N)
    "$@"
    e2e_wait_file_contains "$note_file" "<Name>$name</Name>"
    ms=$((($(date +%s%N) - started) / 1000000))
    e2e_log "$way wrote the note in $ms ms, the other user holding flock $kind on its file and folder"
}
ctrl_s() {
    e2e_focus "$NOTE_WINDOW"
    e2e_key ctrl+s
}
f10_save() {
    e2e_focus "$NOTE_WINDOW"
    # F10 opens the colour note's menus with File's open; Left goes back to
    # the menus, Right opens File at New Note; four down is Save Note.
    e2e_key F10 Left Right Down Down Down Down Return
}
ctrl_q() {
    e2e_focus "$NOTE_WINDOW"
    e2e_key ctrl+q
}
signal() {
    kill -TERM "$QP_PID"
}
no_message() {
    e2e_wait_window_names Groceries
    e2e_find_program_dialog Quillpads && e2e_fail "the save asked or was refused" || true
}

if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null; then
    e2e_log "the other user's locks are left out: running the lock holder as another user needs the superuser and setpriv"
    e2e_step "quitting"
    ctrl_q
    e2e_expect_clean_exit
    e2e_log "passed"
    exit 0
fi

# The first round goes on with the note as the turn left it, the second
# starts on the note anew: both with Eggs in the fourth row.
for kind in -s -x; do
    e2e_step "flock $kind by another user on the note's file and folder: Ctrl+S writes at once"
    [[ $kind == -s ]] || start_on_fresh_note Eggs
    add_item 4 Tea
    written_at_once "$kind" Ctrl+S Tea ctrl_s
    no_message

    e2e_step "flock $kind: File > Save Note through F10 writes at once"
    add_item 5 Jam
    written_at_once "$kind" "File > Save Note" Jam f10_save
    no_message

    e2e_step "flock $kind: Ctrl+Q writes the note at once and quits"
    add_item 6 Rice
    written_at_once "$kind" Ctrl+Q Rice ctrl_q
    e2e_expect_clean_exit

    e2e_step "flock $kind: the termination signal writes the note at once and quits"
    start_on_fresh_note Salt
    written_at_once "$kind" "The termination signal" Salt signal
    e2e_expect_clean_exit
done
e2e_log "passed"
