#!/usr/bin/env bash
# A team's note in a team folder, seen through a FUSE view (bindfs
# --chmod-deny) that refuses every change of permissions, saved by a member
# of the team whose own group is another. A file made there keeps the
# permissions it is made with, in the group it is made in:
# - in a team folder without the set-group-ID bit, the file Quillpads can
#   make is made in the member's own group, and cannot be given the note's
#   group and permissions both: Ctrl+S is refused, naming the note's owner
#   and the team, who would lose access; the note keeps its changes, and its
#   file its owner, group, mode 660 and contents;
# - with the set-group-ID bit on the team folder, and the program's umask
#   002, the file is made in the team's group with the note's permissions:
#   Ctrl+S writes the note, which stays 660 and the team's, and the note's
#   owner and another member of the team may still read and write it; a user
#   of the member's own group alone still may not read it.
# The users and groups are throwaway ids, named in the test's own copies of
# the account files (mounted over /etc/passwd and /etc/group in its own
# mount namespace): who is in which group is known to the program, as on a
# system where they are real accounts. Only the superuser can do that and
# take those ids; the test is skipped without them, and without /dev/fuse
# and bindfs.
source "$(dirname "$0")/e2e_lib.sh"
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: running the program as another user needs the superuser"
    exit 77
fi
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
e2e_setup stat md5sum getent

owner=4243   # whose note it is: qp-owner, in the team
member=4242  # who saves it: qp-member, in the team, its own group qp-staff
mate=4246    # qp-mate, in the team
fellow=4245  # qp-fellow, in qp-staff alone
team=4252
staff=4251

e2e_step "the accounts, known in the test's own account files"
e2e_may_mount || { echo "SKIP: $WHY"; exit 77; }
{
    cat /etc/passwd
    echo "qp-owner:x:$owner:$owner::/nonexistent:/usr/sbin/nologin"
    echo "qp-member:x:$member:$staff::/nonexistent:/usr/sbin/nologin"
    echo "qp-mate:x:$mate:$mate::/nonexistent:/usr/sbin/nologin"
    echo "qp-fellow:x:$fellow:$staff::/nonexistent:/usr/sbin/nologin"
} >"$WORK/passwd"
{
    cat /etc/group
    echo "qp-owner:x:$owner:"
    echo "qp-mate:x:$mate:"
    echo "qp-staff:x:$staff:qp-member,qp-fellow"
    echo "qp-team:x:$team:qp-owner,qp-member,qp-mate"
} >"$WORK/group"
chmod 644 "$WORK/passwd" "$WORK/group"
for accounts in passwd group; do
    mount --bind "$WORK/$accounts" "/etc/$accounts" || e2e_fail "cannot mount the test's /etc/$accounts"
    E2E_MOUNTS+=("/etc/$accounts")
done
[[ "$(id -Gn qp-member 2>/dev/null)" == "qp-staff qp-team" ]] ||
    { echo "SKIP: the system does not read its accounts from /etc/passwd and /etc/group ($(id qp-member 2>&1))"; exit 77; }

# Runs the command as the user UID, whose own group is GID, in the groups
# the accounts give the user.
as_user() {
    local uid=$1 gid=$2
    shift 2
    setpriv --reuid="$uid" --regid="$gid" --init-groups "$@"
}
# Whether the user UID (own group GID) may read and write the note's file.
may_read_and_write() {
    as_user "$1" "$2" test -r "$note_file" -a -w "$note_file"
}
may_read() {
    as_user "$1" "$2" test -r "$note_file"
}

# Whether the folder holds the note's file alone: no temporary file is left.
holds_the_note_alone() {
    local names
    names=$(ls -A "$plain")
    [[ "$names" == Groceries.qpxml ]] && return 0
    WHY="it holds: $(echo "$names" | tr '\n' ' ')"
    return 1
}

e2e_step "a team folder (775, no set-group-ID bit) holding the team's note, seen through a view"
# The work folder holds the team's folder and the member's home: everybody
# may pass through it.
chmod 755 "$WORK"
plain="$WORK/team"
mkdir "$plain"
note_file="$plain/Groceries.qpxml"
e2e_fixture_note "$plain" Groceries
chown "$owner:$team" "$plain" "$note_file"
chmod 775 "$plain"
chmod 660 "$note_file"
view="$WORK/view"
e2e_view_mount "$plain" "$view" chmod-deny || e2e_skip_unmounted
may_read_and_write "$owner" "$owner" || e2e_fail "the owner cannot read and write the note to begin with"
may_read_and_write "$mate" "$mate" || e2e_fail "another member of the team cannot read and write the note to begin with"
may_read "$fellow" "$staff" && e2e_fail "a user of the member's own group can read the note to begin with"

e2e_step "the member's home, and the program started as the member with the umask 002"
# The program takes the umask of the shell that starts it.
umask 002
e2e_launch_as_user "$member" "$staff" --init-groups "$view/Groceries.qpxml"
umask 022
groceries=$(e2e_wait_window Groceries)
e2e_wait_no_window "About Quillpads"
e2e_focus "$groceries"
e2e_add_item "$groceries" 3 Eggs
e2e_wait_window_names 'Groceries*'

e2e_step "no set-group-ID bit: Ctrl+S is refused, naming who would lose access"
sum=$(md5sum <"$note_file")
e2e_key ctrl+s
e2e_copy_message refused
e2e_wait_window_names 'Groceries*'
e2e_log "the note: $(stat -c 'owner %u, group %g, mode %a' "$note_file")"
[[ "$(stat -c %u:%g:%a "$note_file")" == "$owner:$team:660" ]] || e2e_fail "the note's file lost its owner, group or mode"
[[ "$(md5sum <"$note_file")" == "$sum" ]] || e2e_fail "the note's file was written"
e2e_wait_until "a temporary file was left" holds_the_note_alone
# The message goes into the note text of Milk, to be read from the file
# once the note is written.
e2e_paste_into_note "$groceries" 0

e2e_step "the set-group-ID bit on the team folder: Ctrl+S writes the note"
chmod 2775 "$plain"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
e2e_find_program_dialog Quillpads && e2e_fail "the save asked or was refused"
e2e_shot saved
e2e_wait_until "a temporary file was left" holds_the_note_alone
e2e_expect_said "$note_file" \
    "The file \"$view/Groceries.qpxml\" could not be written. The file Quillpads would write in place of the note's file would give the user \"qp-owner\" and the group \"qp-team\" less access than the note's file gives: the disk of the folder \"$view\" refuses every change of a file's permissions, so a file keeps those it is made with"

e2e_step "the note is still the team's: 660, its owner and the team may read and write it"
e2e_log "the note: $(stat -c 'owner %u, group %g, mode %a' "$note_file")"
[[ "$(stat -c %g:%a "$note_file")" == "$team:660" ]] || e2e_fail "the saved note is not the team's 660 as it was"
may_read_and_write "$owner" "$owner" || e2e_fail "the note's owner can no longer read and write it"
may_read_and_write "$mate" "$mate" || e2e_fail "another member of the team can no longer read and write the note"
may_read "$fellow" "$staff" && e2e_fail "a user of the member's own group can read the note now"

e2e_step "quitting"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
