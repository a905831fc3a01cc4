#!/usr/bin/env bash
# One program per user: a second launch with a note file hands the file to
# the running program, which opens it (once, however often it is handed
# over), and the second process ends at once; without files it only brings
# the running program's notes to the front.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

note_file="$HOME/Documents/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"

e2e_step "starting the program"
e2e_launch
e2e_wait_window Untitled >/dev/null

e2e_step "launching again with a note file"
code=$(e2e_run "$note_file")
[[ "$code" == 0 ]] || e2e_fail "the second launch ended with $code"
e2e_expect_running
groceries=$(e2e_wait_window Groceries)
[[ "$(xdotool getwindowpid "$groceries")" == "$QP_PID" ]] || e2e_fail "the note opened in another process"

e2e_step "launching again with the same file, with a relative path, and without files"
code=$(cd "$HOME/Documents" && e2e_run Groceries.qpxml)
[[ "$code" == 0 ]] || e2e_fail "the third launch ended with $code"
code=$(e2e_run)
[[ "$code" == 0 ]] || e2e_fail "the launch without files ended with $code"
e2e_expect_running
# The running program acts on a request after it has answered it: once it
# has gone round its event loop, a second window, if one were made, shows.
e2e_sync "$groceries"
count=$(e2e_search_windows --name '^Groceries$' | wc -l)
[[ "$count" == 1 ]] || e2e_fail "$count windows show the note"
for id in $(e2e_search_windows --name '.'); do
    pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
    [[ -z "$pid" || "$pid" == "$QP_PID" ]] || e2e_fail "window '$(xdotool getwindowname "$id")' belongs to process $pid"
done
e2e_shot handed-over

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_expect_clean_exit
e2e_log "passed"
