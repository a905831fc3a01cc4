#!/usr/bin/env bash
# The lock and the socket that pass files between launches live in a folder of
# the user's own. Where the one the program would use could be reached by
# someone else (here a symbolic link stands in its place), the program leaves
# it alone: it starts as if it were the only one and says why on standard
# error, and a second launch does the same instead of handing its file over.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

unset XDG_RUNTIME_DIR
mkdir "$WORK/tmp" "$WORK/elsewhere"
chmod 755 "$WORK/elsewhere"
export TMPDIR
TMPDIR=$(realpath "$WORK/tmp")
folder="$TMPDIR/quillpads-$(id -u)"
ln -s "$WORK/elsewhere" "$folder"
note_file="$HOME/Documents/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"

e2e_step "starting the program"
e2e_launch
e2e_wait_window Untitled >/dev/null
e2e_wait_file_contains "$WORK/quillpads.log" \
    "Quillpads runs without passing files between launches: $folder is a symbolic link."

e2e_step "launching again with a note file"
"$QP_BIN" "$note_file" >>"$WORK/quillpads.log" 2>&1 &
second=$!
groceries=$(e2e_wait_window Groceries)
[[ "$(xdotool getwindowpid "$groceries")" == "$second" ]] || e2e_fail "the note did not open in the second launch"
e2e_expect_running
e2e_shot two-programs

e2e_step "checking the folder the link leads to"
[[ "$(stat -c %a "$WORK/elsewhere")" == 755 ]] || e2e_fail "the folder's mode changed"
[[ -z "$(ls -A "$WORK/elsewhere")" ]] || e2e_fail "files were made in the folder: $(ls -A "$WORK/elsewhere")"

e2e_step "ending both programs"
kill -TERM "$second"
code=0
wait "$second" || code=$?
[[ "$code" == 0 ]] || e2e_fail "the second program ended with $code"
kill -TERM "$QP_PID"
e2e_expect_clean_exit
e2e_log "passed"
