#!/usr/bin/env bash
# The lock and the socket that pass files between launches live in a folder
# that only the user can write. Where neither the runtime folder nor the
# temporary folder's is fit (here a symbolic link stands in the latter's
# place), they go to the configuration folder, and a second launch hands its
# file over as usual; the folder the link leads to is left alone. Where the
# configuration folder is not fit either, one program still runs: a second
# launch says on screen that Quillpads is already running instead of starting.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

unset XDG_RUNTIME_DIR
mkdir "$WORK/tmp" "$WORK/elsewhere"
chmod 755 "$WORK/elsewhere"
export TMPDIR
TMPDIR=$(realpath "$WORK/tmp")
folder="$TMPDIR/quillpads-$(id -u)"
ln -s "$WORK/elsewhere" "$folder"
configuration="$XDG_CONFIG_HOME/Quillpads"
note_file="$HOME/Documents/Groceries.qpxml"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$note_file"

e2e_step "starting the program"
e2e_launch
e2e_wait_window Untitled >/dev/null
e2e_wait_file_contains "$WORK/quillpads.log" \
    "Quillpads keeps its lock and socket in $configuration: $folder is a symbolic link."

e2e_step "launching again with a note file"
code=$(e2e_run "$note_file")
[[ "$code" == 0 ]] || e2e_fail "the second launch ended with $code"
e2e_expect_running
groceries=$(e2e_wait_window Groceries)
[[ "$(xdotool getwindowpid "$groceries")" == "$QP_PID" ]] || e2e_fail "the note opened in another process"
e2e_shot handed-over

e2e_step "checking the folder the link leads to"
[[ "$(stat -c %a "$WORK/elsewhere")" == 755 ]] || e2e_fail "the folder's mode changed"
[[ -z "$(ls -A "$WORK/elsewhere")" ]] || e2e_fail "files were made in the folder: $(ls -A "$WORK/elsewhere")"

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_expect_clean_exit

e2e_step "starting the program afresh, with a configuration folder that others can write"
rm -rf "${configuration:?}"/*
chmod 777 "$configuration"
e2e_launch
e2e_wait_window Untitled >/dev/null
e2e_wait_file_contains "$WORK/quillpads.log" \
    "Quillpads runs without passing files between launches: $folder is a symbolic link; the configuration folder $configuration can be written by other users (mode 0777)."

e2e_step "launching again with a note file"
"$QP_BIN" "$note_file" >>"$WORK/quillpads.log" 2>&1 &
second=$!
# Sets dialog to the second launch's window named Quillpads.
second_shows_message() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$second" 2>/dev/null || true); do
        [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == Quillpads ]] && dialog=$id && return 0
    done
    kill -0 "$second" 2>/dev/null || e2e_fail "the second launch ended without a word"
    return 1
}
e2e_wait_until "the second launch shows no message" second_shows_message
e2e_wait_file_contains "$WORK/quillpads.log" "Quillpads is already running."
e2e_sync "$dialog"
e2e_shot already-running

e2e_step "closing the message"
e2e_focus "$dialog"
xdotool key Return
e2e_wait_until "the second launch did not end" e2e_ended "$second"
code=0
wait "$second" || code=$?
[[ "$code" == 1 ]] || e2e_fail "the second launch ended with $code"
e2e_expect_running
e2e_wait_window_names Untitled

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_expect_clean_exit
e2e_log "passed"
