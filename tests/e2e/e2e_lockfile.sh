#!/usr/bin/env bash
# Quillpads starts whatever became of its lock file and of the folders that
# hold it:
# - a start under the umask 0277 leaves the lock file readable to its user
#   alone (0400); once that program has ended, a start under the umask 022
#   takes the lock file again: its note window comes up, and a second launch
#   with another note file hands it over;
# - with a runtime folder that has no room left (a disk in memory, full), the
#   program keeps its lock and socket in its folder in the temporary folder
#   and says so: its window comes up, and a second launch with a note file
#   hands it over there. Mounting the disk needs the superuser and a mount
#   namespace of the test's own; without them this part is left out.
# The superuser may open any file whatever its permissions: run as the
# superuser, the test runs the program of the first part as the user nobody.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup stat

display=${DISPLAY#:}
if [[ $(id -u) == 0 ]]; then
    command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
    user=65534
    # Everybody may pass through the work folder to the user's home and notes.
    chmod 755 "$WORK"
    notes="$WORK/notes"
    mkdir "$notes"
    runtime="$WORK/home-$user/runtime"
    start_program() { e2e_launch_as_user "$user" "$user" --clear-groups "$@"; }
    launch_again() { e2e_run_as_user "$user" "$user" --clear-groups "$@"; }
else
    notes="$HOME/Documents"
    runtime="$XDG_RUNTIME_DIR"
    start_program() { e2e_launch "$@"; }
    launch_again() { e2e_run "$@"; }
fi
e2e_fixture_note "$notes" Groceries
e2e_fixture_note "$notes" Week
[[ -z "${user:-}" ]] || chown -R "$user:$user" "$notes"
lock="$runtime/quillpads-$display.lock"
socket="$runtime/quillpads-$display.socket"

# Whether the window WINDOW belongs to the program.
is_the_programs() {
    [[ "$(xdotool getwindowpid "$1")" == "$QP_PID" ]]
}

e2e_step "starting the program under the umask 0277"
# The program takes the umask of the shell that starts it.
umask 0277
start_program "$notes/Groceries.qpxml"
umask 022
e2e_wait_window Groceries >/dev/null
e2e_wait_no_window "About Quillpads"

e2e_step "ending it: it leaves its lock file readable to its user alone"
kill -TERM "$QP_PID"
e2e_expect_clean_exit
[[ "$(stat -c %a "$lock")" == 400 ]] || e2e_fail "the lock file is left $(stat -c %a "$lock"), not 400"

e2e_step "starting the program under the umask 022"
start_program "$notes/Groceries.qpxml"
groceries=$(e2e_wait_window Groceries)
is_the_programs "$groceries" || e2e_fail "the note opened in another process"
e2e_wait_no_window "About Quillpads"
[[ -S "$socket" ]] || e2e_fail "the program does not listen in the runtime folder"

e2e_step "launching again with another note file"
code=$(launch_again "$notes/Week.qpxml")
[[ "$code" == 0 ]] || e2e_fail "the second launch ended with $code"
e2e_expect_running
week=$(e2e_wait_window Week)
is_the_programs "$week" || e2e_fail "the note opened in another process"
e2e_shot lock-file-taken-again

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_expect_clean_exit

if ! e2e_may_mount; then
    e2e_log "the full runtime folder is left out: $WHY"
    e2e_log "passed"
    exit 0
fi

e2e_step "a runtime folder with no room left"
export TMPDIR
TMPDIR=$(realpath "$WORK")/tmp
mkdir -m 1777 "$TMPDIR"
mount -t tmpfs -o size=64k,nr_inodes=16,mode=0700 quillpads-e2e "$XDG_RUNTIME_DIR"
E2E_MOUNTS+=("$XDG_RUNTIME_DIR")
filled=0
while : 2>/dev/null >"$XDG_RUNTIME_DIR/filler-$filled"; do
    filled=$((filled + 1))
done
e2e_log "the runtime folder took $filled files"
e2e_fixture_note "$HOME/Documents" Groceries
e2e_fixture_note "$HOME/Documents" Week

e2e_step "starting the program"
e2e_launch "$HOME/Documents/Groceries.qpxml"
groceries=$(e2e_wait_window Groceries)
is_the_programs "$groceries" || e2e_fail "the note opened in another process"
e2e_wait_no_window "About Quillpads"
e2e_wait_file_contains "$WORK/quillpads.log" \
    "Quillpads keeps its lock and socket in $TMPDIR/quillpads-$(id -u): the runtime folder $XDG_RUNTIME_DIR cannot hold the lock file (No space left on device)."

e2e_step "launching again with another note file"
code=$(e2e_run "$HOME/Documents/Week.qpxml")
[[ "$code" == 0 ]] || e2e_fail "the second launch ended with $code"
e2e_expect_running
week=$(e2e_wait_window Week)
is_the_programs "$week" || e2e_fail "the note opened in another process"
e2e_shot runtime-folder-full

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_expect_clean_exit
e2e_log "passed"
