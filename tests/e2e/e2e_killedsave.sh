#!/usr/bin/env bash
# A save killed right at the rename that would put the written note in the
# old file's place (strace kills the program at that system call) leaves the
# old note as it was and the written one under its hidden temporary name; the
# next save of that note, by the program started again, removes it. The
# program is traced by strace, which needs the permission to trace it; the
# test is skipped without strace or that permission.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup strace

docs="$HOME/Documents"
note_file="$docs/Groceries.qpxml"
e2e_fixture_note "$docs" Groceries
e2e_empty_note_list
TRACER_PID=""
stop_tracer() {
    [[ -z "$TRACER_PID" ]] || kill "$TRACER_PID" 2>/dev/null
}
e2e_at_exit stop_tracer

# Whether the tracer has attached to the program, or has given up.
tracer_ready() {
    grep -q "attached" "$WORK/strace.err" 2>/dev/null && return 0
    kill -0 "$TRACER_PID" 2>/dev/null || { cat "$WORK/strace.err"; echo "SKIP: strace could not trace the program"; exit 77; }
    return 1
}

# The names in the notes' folder other than the note's own.
others_in_docs() {
    ls -A "$docs" | grep -vx "Groceries.qpxml" || true
}

# Whether the notes' folder holds the note's file alone.
docs_hold_the_note_alone() {
    [[ -z "$(others_in_docs)" ]] && return 0
    WHY="it holds $(others_in_docs | tr '\n' ' ')"
    return 1
}

e2e_step "starting the program and adding an item"
e2e_start_with_new_item "$note_file" Groceries Eggs

e2e_step "tracing the program: killed at a rename in the notes' folder"
strace -f -p "$QP_PID" -P "$docs" -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:signal=KILL -o "$WORK/strace.log" 2>"$WORK/strace.err" &
TRACER_PID=$!
e2e_wait_until "strace did not attach" tracer_ready

e2e_step "Ctrl+S: the program is killed at the rename"
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+s
e2e_wait_exit >/dev/null
e2e_log "the program ended with exit code $QP_EXIT"
[[ "$QP_EXIT" == 137 ]] || e2e_fail "the program was not killed at the rename (exit code $QP_EXIT)"
wait "$TRACER_PID" 2>/dev/null || true
TRACER_PID=""
e2e_file_holds "$note_file" "<Name>Eggs</Name>" && e2e_fail "the killed save replaced the note"
left=$(others_in_docs)
[[ "$left" =~ ^\.Groceries\.qpxml\.quillpads-[A-Za-z0-9]{6}$ ]] ||
    e2e_fail "the killed save did not leave its temporary file (the folder holds: $left)"
e2e_file_holds "$docs/$left" "<Name>Eggs</Name>" || e2e_fail "$left does not hold the note written"

e2e_step "started again: another item, and Ctrl+S removes what the killed save left"
e2e_start_with_new_item "$note_file" Groceries Tea
e2e_focus "$NOTE_WINDOW"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Tea</Name>"
e2e_wait_window_names Groceries
e2e_wait_until "the temporary file of the killed save is still there" docs_hold_the_note_alone

e2e_step "quitting"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
