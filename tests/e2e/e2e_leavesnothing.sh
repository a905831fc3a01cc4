#!/usr/bin/env bash
# A test that mounts disks leaves nothing behind, however it ends: not its
# program, its display, its FUSE servers, its mounts, its loop devices or its
# folder. Another test, written here, runs the program on a note on a FAT
# disk beside an exFAT disk, a bindfs view, a bind mount and an ext4 disk (and
# a process of its own, which it ends through e2e_at_exit), and then fails,
# halfway through mounting the ext4 disk again (one of its mounts gone
# already, a loop device set up and not yet mounted); or is killed as CTest
# kills a test that ran out of time (its whole process tree, with SIGKILL: a
# watcher outside it cleans up); or has every one of its processes killed,
# the watcher too, when nothing of its own can clean up. Last,
# the disks the unit tests mount (e2e_disk_holder mounts them) go when the
# process that mounted them is killed. Mounting needs the superuser,
# /dev/fuse and the tools; the test is skipped, with its reason, without
# them.
source "$(dirname "$0")/e2e_lib.sh"
e2e_may_mount || { echo "SKIP: $WHY"; exit 77; }
e2e_setup losetup mkfs.ext4 mount umount pgrep stat

inner="$WORK/e2e_mounting.sh"
cat >"$inner" <<'EOF'
source "$E2E_LIB"
e2e_setup
e2e_step "mounting disks and starting the program on a note on one"
e2e_fat_mount "$HOME/FAT" || e2e_skip_unmounted
# Not where every process is killed: an exFAT server (fuseblk) that is the
# last process of its mount namespace to end waits in the kernel, for ever,
# for its own answer to the unmount its end makes.
if [[ "$E2E_ENDING" != "has every process killed" ]]; then
    e2e_exfat_mount "$HOME/exFAT" || e2e_skip_unmounted
fi
e2e_view_mount "$HOME/Documents" "$HOME/View" || e2e_skip_unmounted
e2e_bind_mount "$HOME/Documents" "$HOME/Bound" || { echo "SKIP: no bind mount could be made"; exit 77; }
image="$WORK/disk.img"
truncate -s 16M "$image"
mkfs.ext4 -q -F "$image"
mkdir -p "$HOME/Disk"
e2e_loop_attach "$image" || { WHY="no loop device could be set up"; e2e_skip_unmounted; }
mount "$LOOP" "$HOME/Disk"
e2e_loop_release "$LOOP"
E2E_MOUNTS+=("$HOME/Disk")
# A process the test starts beside the program, which it ends itself.
sleep 600 &
BESIDE_PID=$!
end_beside() {
    kill "$BESIDE_PID" 2>/dev/null
}
e2e_at_exit end_beside
e2e_fixture_note "$HOME/FAT" Groceries
e2e_empty_note_list
e2e_launch "$HOME/FAT/Groceries.qpxml"
e2e_wait_window Groceries >/dev/null
if [[ "$E2E_ENDING" != "has every process killed" ]]; then
    e2e_loop_attach "$image"
    umount "$HOME/Disk"
fi
echo "$WORK" >"$E2E_STATE"
[[ "$E2E_ENDING" != fails ]] || e2e_fail "on purpose"
# Waits to be killed, for two minutes at most.
for _ in $(seq 600); do
    sleep 0.2
done
e2e_fail "not killed"
EOF

# The processes (ids, space-separated) of the test whose state file is
# STATE: every process it started has it in its environment. (Its mount
# namespace would name them too, but the number of a namespace that has gone
# is soon another's.)
processes_of() {
    grep -lzxF -- "E2E_STATE=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | tr '\n' ' ' || true
}

# Kills every process of the test whose state file is STATE; true once there
# is none left.
killed_all_of() {
    local pid left
    left=$(processes_of "$1")
    [[ -z "$left" ]] && return 0
    for pid in $left; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    return 1
}

# Kills the process PID and every process beneath it as CTest kills a test
# that ran out of time: each one stopped, so that it starts no other, its
# children found and killed so in turn, and then itself killed (SIGKILL).
# Nothing of the test's own runs after it.
kill_as_ctest_does() {
    local pid=$1 child
    kill -STOP "$pid" 2>/dev/null || return 0
    for child in $(pgrep -P "$pid" || true); do
        kill_as_ctest_does "$child"
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# Whether nothing of the test whose state file is STATE and whose folder is
# WORK is left: none of its processes (its program, display and FUSE servers;
# its mount namespace and the mounts in it go with the last of them), no
# process that names the folder, no loop device of an image in it, and, where
# GOES is 1, not the folder itself. WHY tells what is left.
nothing_left() {
    local state=$1 work=$2 goes=$3 left
    left=$(processes_of "$state")
    [[ -z "$left" ]] || { WHY="its processes: $left"; return 1; }
    left=$(pgrep -d ' ' -f -- "$work" || true)
    [[ -z "$left" ]] || { WHY="processes naming its folder: $left"; return 1; }
    left=$(losetup -l -n -O NAME,BACK-FILE | grep -F -- "$work" | tr '\n' ' ' || true)
    [[ -z "$left" ]] || { WHY="loop devices: $left"; return 1; }
    if ((goes)) && [[ -e "$work" ]]; then
        WHY="its folder is there: $(find "$work" -maxdepth 2 | head -n 20 | tr '\n' ' ')"
        return 1
    fi
}

# Whether the test has written its state file STATE, or its process PID has
# ended.
ready_or_ended() {
    [[ -s "$1" ]] || e2e_ended "$2"
}

# Whether the file LOG holds TEXT, or the process PID has ended.
says_or_ended() {
    e2e_file_holds "$1" "$2" || e2e_ended "$3"
}

mkdir -p "$WORK/tmp"
for ending in fails "is killed by CTest" "has every process killed"; do
    e2e_step "a test that mounts disks, then $ending"
    state="$WORK/$ending.state"
    log="$WORK/$ending.log"
    # It makes a mount namespace of its own, as any test run as root does.
    E2E_LIB="$(realpath "$(dirname "$0")")/e2e_lib.sh" E2E_ENDING=$ending E2E_STATE=$state TMPDIR="$WORK/tmp" \
        env -u QP_OUTER_MOUNT_NAMESPACE_FD bash "$inner" "$QP_BIN" "$WORK/shots" >"$log" 2>&1 &
    pid=$!
    e2e_poll 120 ready_or_ended "$state" "$pid" || e2e_fail "the test did not get ready: $(cat "$log")"
    if [[ ! -s "$state" ]]; then
        code=0
        wait "$pid" || code=$?
        cat "$log"
        [[ $code != 77 ]] || exit 77
        e2e_fail "the test ended with exit code $code before it was ready"
    fi
    work=$(<"$state")
    e2e_log "its folder: $work"
    code=0
    goes=1
    case $ending in
        fails)
            wait "$pid" || code=$?
            ;;
        "is killed by CTest")
            kill_as_ctest_does "$pid"
            wait "$pid" 2>/dev/null || true
            ;;
        "has every process killed")
            e2e_wait_until "the test's processes could not be killed" killed_all_of "$state"
            wait "$pid" 2>/dev/null || true
            goes=0
            ;;
    esac
    e2e_poll "$E2E_WAIT" nothing_left "$state" "$work" "$goes" ||
        e2e_fail "a test that $ending left something behind ($WHY): $(cat "$log")"
    if [[ "$ending" == fails ]] && ! { [[ $code == 1 ]] && grep -q 'FAIL: on purpose' "$log"; }; then
        e2e_fail "the test did not fail as meant (exit code $code): $(cat "$log")"
    fi
    rm -rf --one-file-system "$work"
done

e2e_step "the disks a unit test mounts, the test killed"
holder=${QP_E2E_DISK_HOLDER:-$(dirname "$QP_BIN")/../tests/e2e_disk_holder}
state="$WORK/unit test.state"
log="$WORK/unit test.log"
work="$WORK/tmp/unit test"
E2E_STATE=$state "$holder" "$work" >"$log" 2>&1 &
pid=$!
e2e_poll 120 says_or_ended "$log" mounted "$pid" || e2e_fail "the disks were not mounted: $(cat "$log")"
if ! e2e_file_holds "$log" mounted; then
    code=0
    wait "$pid" || code=$?
    cat "$log"
    [[ $code != 77 ]] || exit 77
    e2e_fail "e2e_disk_holder ended with exit code $code"
fi
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
e2e_poll "$E2E_WAIT" nothing_left "$state" "$work" 0 ||
    e2e_fail "the unit test's disks left something behind ($WHY): $(cat "$log")"
rm -rf --one-file-system "$work"
e2e_log "passed"
