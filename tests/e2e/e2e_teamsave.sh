#!/usr/bin/env bash
# A team's note in a team folder, seen through a FUSE view (bindfs), where a
# save's temporary file has its name from the start: a member of the team
# whose own group is another saves a large note with Ctrl+S, again and
# again, while a user of that other group alone, who may not read the note,
# tries all the time to open the temporary file at the first name a save
# gives it. That user never opens it; the saved note stays the
# team's, as it was. The program runs as the member, the note is owned by a
# third user: all are throwaway user ids, which only the superuser can take;
# the test is skipped without them, and without /dev/fuse and bindfs.
source "$(dirname "$0")/e2e_lib.sh"
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: running the program as another user needs the superuser"
    exit 77
fi
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
e2e_setup stat

owner=4243   # whose note it is
member=4242  # who saves it: in the team, its own group "staff"
fellow=4245  # in "staff" alone
team=4252
staff=4251
saves=6

# The other group's user, trying to open the temporary file.
READER_PID=""
stop_reader() {
    if [[ -n "$READER_PID" ]]; then
        kill "$READER_PID" 2>/dev/null || true
        wait "$READER_PID" 2>/dev/null || true
    fi
    READER_PID=""
}
e2e_at_exit stop_reader

e2e_step "a team folder holding the team's note, seen through a view"
# The work folder holds the team's folder and the member's home: everybody
# may pass through it.
chmod 755 "$WORK"
plain="$WORK/team"
mkdir -m 775 "$plain"
note_file="$plain/Groceries.qpxml"
e2e_heavy_note "$note_file" Groceries 100000
chmod 660 "$note_file"
chown "$owner:$team" "$plain" "$note_file"
view="$WORK/view"
e2e_view_mount "$plain" "$view" || e2e_skip_unmounted
setpriv --reuid="$fellow" --regid="$staff" --groups="$staff" cat "$note_file" >/dev/null 2>&1 &&
    e2e_fail "the other group's user can read the note to begin with"

e2e_step "the member's home, and the program started as the member"
e2e_launch_as_user "$member" "$staff" --groups="$staff,$team" "$view/Groceries.qpxml"
groceries=$(e2e_wait_window Groceries)
e2e_wait_no_window "About Quillpads"

e2e_step "the other group's user tries all the time to open the temporary file"
# Each time it opens the file, which keeps what it may read of it, it says so.
temporary="$plain/.Groceries.qpxml.quillpads-000000"
setpriv --reuid="$fellow" --regid="$staff" --groups="$staff" sh -c '
    while :; do
        if (: <"$1") 2>/dev/null; then echo opened; fi
    done' sh "$temporary" >"$WORK/opened" &
READER_PID=$!

for i in $(seq "$saves"); do
    e2e_step "save $i of $saves: an item, Ctrl+S"
    e2e_focus "$groceries"
    e2e_add_item "$groceries" 3 "Eggs $i"
    e2e_wait_window_names 'Groceries*'
    e2e_key ctrl+s
    e2e_wait_file_contains "$note_file" "<Name>Eggs $i</Name>"
    e2e_wait_window_names Groceries
done
e2e_find_program_dialog Quillpads && e2e_fail "a save was refused or asked"
e2e_shot saved
stop_reader

e2e_step "the other group's user opened nothing; the note is still the team's"
opened=$(wc -l <"$WORK/opened")
e2e_log "the temporary file opened by the other group's user: $opened times"
((opened == 0)) || e2e_fail "the other group's user opened the temporary file $opened times"
e2e_log "the note: $(stat -c 'owner %u, group %g, mode %a' "$note_file")"
[[ "$(stat -c %g:%a "$note_file")" == "$team:660" ]] || e2e_fail "the saved note is not the team's as it was"
setpriv --reuid="$fellow" --regid="$staff" --groups="$staff" cat "$note_file" >/dev/null 2>&1 &&
    e2e_fail "the other group's user can read the note now"

e2e_step "quitting"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
