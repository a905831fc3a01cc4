#!/usr/bin/env bash
# Two copies of one user's Quillpads, on two displays, with one note open in
# both: each adds an item, then both get the termination signal at the same
# moment. The copies take turns over the note's file whatever their runtime
# folders say: the same folder, two different ones, or none at all in one of
# them (as after `su - user`). So one copy writes the note and quits, and the
# other then finds the file changed by another program: a quit for a signal
# cannot ask, so it leaves that file as it is, keeps its note open with its
# item and shows one message that names the note, its file's whole path and
# the reason. The file holds the first copy's whole note with its item and
# not the other's. The copy that stayed then saves its note with Ctrl+S,
# Replace, its message pasted into it: the file holds its item and says what
# the message said. Several rounds of each, as which copy writes first is up
# to the machine.
#
# The note is a large one (ITEMS items after Groceries' own), and its file's
# time lies ahead of the clock, as a disk written on a machine whose clock
# runs ahead leaves it. A file's time that is not well behind the clock does
# not tell that the file is unchanged, so the last look at the file before
# each write reads it whole, and takes a while. Copies that took no turns
# would then often both look before either replaced the file, and both
# replace it, the later one losing the earlier one's item without a word.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

ROUNDS=${QP_E2E_ROUNDS:-3}
ITEMS=20000

docs="$HOME/Documents"
note_file="$docs/Groceries.qpxml"
e2e_another_display
# Copy a runs on the test's display, copy b on the other one.
declare -A display=([a]=$DISPLAY [b]=$E2E_OTHER_DISPLAY)
declare -A pid=([a]="" [b]="")
declare -A item=([a]=Eggs [b]=Tea)

# The copies still running are killed, and what each said goes into the
# program's output that a failed test shows; a screenshot of each display
# is kept.
end_copies() {
    local copy
    for copy in a b; do
        DISPLAY=${display[$copy]} import -window root "$SHOTS/last-$copy.png" 2>/dev/null || true
        if [[ -n "${pid[$copy]}" ]] && kill -0 "${pid[$copy]}" 2>/dev/null; then
            kill -KILL "${pid[$copy]}" 2>/dev/null
            { wait "${pid[$copy]}"; } 2>/dev/null
        fi
        if [[ -f "$WORK/copy-$copy.log" ]]; then
            { echo "--- copy $copy on display ${display[$copy]}:"; cat "$WORK/copy-$copy.log"; } >>"$WORK/quillpads.log"
        fi
    done
}
e2e_at_exit end_copies

# The steps of e2e_lib.sh drive the program QP_PID on the display DISPLAY:
# they drive the copy COPY from here on.
drive() {
    DISPLAY=${display[$1]}
    QP_PID=${pid[$1]}
}

# Starts the copy COPY on the note with the runtime folder RUNTIME ("unset":
# none at all).
launch_copy() {
    local copy=$1 runtime=$2 environment
    if [[ "$runtime" == unset ]]; then
        environment=(-u XDG_RUNTIME_DIR)
    else
        environment=("XDG_RUNTIME_DIR=$runtime")
    fi
    # env replaces itself with the program: the process is the program's.
    env "${environment[@]}" DISPLAY="${display[$copy]}" "$QP_BIN" "$note_file" >>"$WORK/copy-$copy.log" 2>&1 &
    pid[$copy]=$!
}

# Waits for the note in the copy COPY, and adds the copy's own item to it
# in its last row, the blank entry row: a click selects the first row, End
# the blank row, Return opens it for typing and Return again commits it.
add_own_item() {
    local copy=$1 window
    drive "$copy"
    window=$(e2e_wait_window Groceries)
    e2e_wait_no_window "About Quillpads"
    e2e_focus "$window"
    e2e_click "$window" 120 "$(e2e_row_y 0)"
    e2e_key End Return
    e2e_type "${item[$copy]}"
    e2e_key Return
    e2e_wait_window_names 'Groceries*'
}

# Whether the copies have settled after the signal: one has quit and the
# other shows a message, or both have quit. WHY tells what each does.
settled() {
    local copy ended=0
    for copy in a b; do
        if e2e_ended "${pid[$copy]}"; then
            ended=$((ended + 1))
        else
            STAYED=$copy
        fi
    done
    ((ended == 2)) && return 0
    if ((ended == 1)); then
        drive "$STAYED"
        e2e_find_program_dialog Quillpads && return 0
    fi
    WHY="$ended of the copies have quit; the windows: $(for copy in a b; do
        drive "$copy"
        echo -n "$copy: $(e2e_window_names | tr '\n' ',') "
    done)"
    return 1
}

# What the note's file holds, in a few words: how many items, and the
# names of the first and the last three.
items_in_file() {
    local names
    names=$(grep -o '<Name>[^<]*</Name>' "$note_file" | sed 's|</\?Name>||g' || true)
    echo "$(wc -l <<<"$names") items: $(head -n3 <<<"$names" | tr '\n' ',') ... $(tail -n3 <<<"$names" | tr '\n' ',')"
}

# Round ROUND of the row ROW (a word, for the screenshots' names): the
# copies started with the runtime folders RUNTIME_A and RUNTIME_B, an item
# added in each, the signal sent to both at once.
one_round() {
    local row=$1 round=$2 runtime_a=$3 runtime_b=$4 copy wrote sum said window
    e2e_step "$row, round $round: both copies open the note and add an item"
    e2e_empty_note_list
    e2e_heavy_note "$note_file" Groceries "$ITEMS"
    touch -d '+1 hour' "$note_file"
    launch_copy a "$runtime_a"
    launch_copy b "$runtime_b"
    # Each copy on its own display, both at once.
    local adding_a adding_b
    (add_own_item a) &
    adding_a=$!
    (add_own_item b) &
    adding_b=$!
    wait "$adding_a" || { kill "$adding_b" 2>/dev/null; e2e_fail "copy a did not take its item"; }
    wait "$adding_b" || e2e_fail "copy b did not take its item"

    e2e_step "$row, round $round: the termination signal to both at once"
    kill -TERM "${pid[a]}" "${pid[b]}"
    STAYED=""
    e2e_wait_until "the copies did not settle after the signal" settled
    if e2e_ended "${pid[a]}" && e2e_ended "${pid[b]}"; then
        e2e_fail "$row, round $round: both copies quit, and the note's file holds: $(items_in_file)"
    fi
    wrote=a
    [[ "$STAYED" == b ]] || wrote=b
    e2e_log "copy $wrote wrote the note and quit; copy $STAYED stayed"
    drive "$wrote"
    e2e_expect_clean_exit
    pid[$wrote]=""

    e2e_step "$row, round $round: the file holds the whole note of copy $wrote, with its item alone"
    for said in Milk Skim Bread "Item $ITEMS of Groceries" "${item[$wrote]}"; do
        e2e_file_holds "$note_file" "<Name>$said</Name>" ||
            e2e_fail "the note's file lacks $said: it holds $(items_in_file)"
    done
    e2e_file_holds "$note_file" "<Name>${item[$STAYED]}</Name>" &&
        e2e_fail "the note's file holds the item of copy $STAYED, which stayed: $(items_in_file)"
    [[ $(grep -c '<Name>' "$note_file") == $((ITEMS + 4)) ]] ||
        e2e_fail "the note's file holds other items than the note's: $(items_in_file)"
    e2e_file_holds "$note_file" "</QuillpadData>" || e2e_fail "the note's file is cut short"
    sum=$(md5sum <"$note_file")

    e2e_step "$row, round $round: copy $STAYED says why, and keeps its note with its changes"
    drive "$STAYED"
    e2e_expect_running
    # The message's text is read in the first round of each row (copied
    # into the note text of Milk, to be read from the file once the note is
    # written); later rounds look at it on the screen only.
    if ((round == 1)); then
        e2e_copy_message "$row-$round-message"
    else
        e2e_answer_dialog "$row-$round-message" Return
    fi
    e2e_wait_window_names 'Groceries*'
    [[ "$(md5sum <"$note_file")" == "$sum" ]] || e2e_fail "copy $STAYED wrote over the note's file"
    window=$(e2e_wait_window 'Groceries\*')
    ((round > 1)) || e2e_paste_into_note "$window" 0

    e2e_step "$row, round $round: Ctrl+S in copy $STAYED asks; Replace writes its note"
    e2e_focus "$window"
    e2e_key ctrl+s
    e2e_answer_dialog "$row-$round-replace" alt+r
    e2e_wait_file_contains "$note_file" "<Name>${item[$STAYED]}</Name>"
    e2e_wait_window_names Groceries
    e2e_file_holds "$note_file" "<Name>${item[$wrote]}</Name>" &&
        e2e_fail "the note of copy $STAYED holds the item of copy $wrote"
    [[ $(grep -c '<Name>' "$note_file") == $((ITEMS + 4)) ]] ||
        e2e_fail "the note of copy $STAYED is not whole: $(items_in_file)"
    ((round > 1)) || e2e_expect_said "$note_file" \
        "A note could not be written, so Quillpads did not quit!" \
        "This one stays open with its changes: \"Groceries\"" \
        "The file \"$note_file\" could not be written. Another program has changed it since the note was opened or last saved, and nobody was there to be asked whether to replace it."

    e2e_step "$row, round $round: copy $STAYED quits"
    e2e_focus "$window"
    e2e_key ctrl+q
    e2e_expect_clean_exit
    pid[$STAYED]=""
}

# The rows: both copies with one runtime folder, each with its own, and
# copy b with none.
mkdir -m 700 "$WORK/runtime-b"
for round in $(seq "$ROUNDS"); do
    one_round same "$round" "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR"
    one_round different "$round" "$XDG_RUNTIME_DIR" "$WORK/runtime-b"
    one_round unset "$round" "$XDG_RUNTIME_DIR" unset
done
e2e_log "passed"
