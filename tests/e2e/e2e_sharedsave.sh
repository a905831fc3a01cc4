#!/usr/bin/env bash
# A note that its owner shares with another user by access-control lists
# alone (an entry for the other user on the note and on its folder), saved by
# that other user with Ctrl+S: the saved file is the other user's (only the
# superuser may give a file to another user), and its owner can still read
# and write it; a third user still cannot read it. The note's group may read
# it: its members still may, and the members of the other user's own group,
# which the saved file takes, still may not. The program runs as the other
# user, the note is owned by a third: all are throwaway user ids, which only
# the superuser can take; the test is skipped without them.
source "$(dirname "$0")/e2e_lib.sh"
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: running the program as another user needs the superuser"
    exit 77
fi
for tool in setpriv setfacl getfacl stat; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"; exit 77; }
done
e2e_setup

owner=4243   # whose note it is
writer=4242  # who saves it
stranger=4244
fellow=4245  # in the writer's own group
member=4246  # in the note's group

# Runs the command as the user UID (its group the same number, no others).
as_user() {
    local uid=$1
    shift
    setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
}

# Whether the user UID may read FILE, and write it (opened to append nothing).
may_read_and_write() {
    as_user "$1" sh -c 'cat "$1" >/dev/null && : >>"$1"' sh "$2" 2>/dev/null
}
may_read() {
    as_user "$1" cat "$2" >/dev/null 2>&1
}
# Whether the user UID, a member of the group GID too, may read FILE.
member_may_read() {
    setpriv --reuid="$1" --regid="$1" --groups="$2" cat "$3" >/dev/null 2>&1
}

e2e_step "a note of one user, shared with another by access-control lists"
# The work folder holds both users' folders: everybody may pass through it.
chmod 755 "$WORK"
shared="$WORK/shared"
note_file="$shared/Groceries.qpxml"
mkdir -m 711 "$shared"  # others may pass, to be judged by the note alone
e2e_fixture_note "$shared" Groceries
chmod 640 "$note_file"
chown "$owner:$owner" "$shared" "$note_file"
setfacl -m "u:$writer:rwx" "$shared" 2>/dev/null || { echo "SKIP: the work folder's disk takes no access-control lists"; exit 77; }
setfacl -m "u:$writer:rw" "$note_file"
e2e_log "before: $(getfacl -cp "$note_file" 2>/dev/null | tr '\n' ' ')"
may_read_and_write "$owner" "$note_file" || e2e_fail "the owner cannot read and write the note to begin with"
may_read "$stranger" "$note_file" && e2e_fail "a third user can read the note to begin with"
member_may_read "$member" "$owner" "$note_file" || e2e_fail "a member of the note's group cannot read it to begin with"
member_may_read "$fellow" "$writer" "$note_file" && e2e_fail "a member of the writer's group can read the note to begin with"

e2e_step "the other user's home, and the program started as that user"
writer_home="$WORK/writer-home"
mkdir -p "$writer_home/.config/Quillpads" "$writer_home/.local/share" "$writer_home/.cache" \
    "$writer_home/Documents" "$writer_home/runtime"
chmod 700 "$writer_home/runtime"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Root>\n</Root>\n' \
    >"$writer_home/.config/Quillpads/Quillpads File List.qppref"
chown -R "$writer:$writer" "$writer_home"
# The other user runs a copy of the program in the work folder: the build may
# lie in a folder that only its owner may enter.
program=$(e2e_program_copy "$WORK/program")
# setpriv and env replace themselves with the program: QP_PID is the program's.
setpriv --reuid="$writer" --regid="$writer" --clear-groups env HOME="$writer_home" XDG_CONFIG_HOME="$writer_home/.config" \
    XDG_DATA_HOME="$writer_home/.local/share" XDG_CACHE_HOME="$writer_home/.cache" \
    XDG_STATE_HOME="$writer_home/.local/state" XDG_RUNTIME_DIR="$writer_home/runtime" \
    XDG_DOCUMENTS_DIR="$writer_home/Documents" "$program" "$note_file" >>"$WORK/quillpads.log" 2>&1 &
QP_PID=$!
groceries=$(e2e_wait_window Groceries)
e2e_wait_no_window "About Quillpads"
e2e_focus "$groceries"
e2e_add_item "$groceries" 3 "Eggs"
e2e_wait_window_names 'Groceries*'

e2e_step "Ctrl+S writes the note without a message"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
e2e_find_program_dialog Quillpads && e2e_fail "the save was refused or asked"
e2e_shot saved
e2e_log "after: $(stat -c 'owner %u, group %g, mode %a' "$note_file"); $(getfacl -cp "$note_file" 2>/dev/null | tr '\n' ' ')"
[[ "$(stat -c %u "$note_file")" == "$writer" ]] || e2e_fail "the saved note is not the writer's"

e2e_step "the owner can still read and write the note; a third user still cannot read it"
may_read_and_write "$owner" "$note_file" || e2e_fail "the owner has lost the access to the note"
may_read "$stranger" "$note_file" && e2e_fail "a third user can read the note now"
member_may_read "$member" "$owner" "$note_file" || e2e_fail "a member of the note's group cannot read it now"
member_may_read "$fellow" "$writer" "$note_file" && e2e_fail "a member of the writer's group can read the note now"

e2e_step "quitting"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
