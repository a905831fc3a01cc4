#!/usr/bin/env bash
# Takes away what an end-to-end test leaves when it is killed whole, as CTest
# kills a test that ran out of time: every process of its tree stopped and
# then killed (SIGKILL), so that its own clean-up never runs.
#
# e2e_setup starts it outside the test's process tree (so that the kill does
# not reach it) and, as root, in the mount namespace the test was started in
# (so that it keeps nothing of the test's own namespace alive). It waits for
# the test's shell to end; then it takes away the mounts in the test's folder
# that outlived it with their servers (a FUSE server runs as a daemon, out of
# the tree), ends the test's other processes, lets go of the loop devices of
# images in the folder, and removes the folder. After a test that ended by
# itself, all that is done already and it finds nothing to do.
#
# Usage: clean_after.sh <pid of the test's shell> <the test's folder>
# Every process the test started has E2E_WORK=<the test's folder> in its
# environment; this one has not.
set -u
shell=$1
work=$2

tail --pid="$shell" -f /dev/null

# The processes that carry the test's folder in their environment.
marked() {
    grep -lzxF -- "E2E_WORK=$work" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

# The mount points in the test's folder that the process PID sees, the
# deepest first.
mounts_seen_by() {
    local point
    while read -r _ _ _ _ point _; do
        point=$(printf '%b' "$point")
        [[ "$point" == "$work"/* ]] && printf '%s\n' "$point"
    done <"/proc/$1/mountinfo" | sort -r
}

# The mounts go first, in the namespace of each process left. Were their
# servers killed instead, the last of them to end would take the mounts
# away as it ends, and a server of a block device (exFAT) then waits in the
# kernel, for ever, for its own answer to the unmount.
declare -A unmounted=()
for pid in $(marked); do
    namespace=$(readlink "/proc/$pid/ns/mnt") || continue
    [[ -z "${unmounted[$namespace]:-}" ]] || continue
    unmounted[$namespace]=1
    mounts_seen_by "$pid" | while read -r point; do
        nsenter --mount="/proc/$pid/ns/mnt" umount --lazy "$point" 2>/dev/null
    done
done
# A server ends once its mount is gone; what is left then is killed.
for _ in $(seq 100); do
    [[ -z "$(marked)" ]] && break
    sleep 0.1
done
for _ in $(seq 100); do
    left=$(marked)
    [[ -z "$left" ]] && break
    # shellcheck disable=SC2086 # one id a word
    kill -KILL $left 2>/dev/null
    sleep 0.1
done

[[ -e "$work" ]] || exit 0
losetup -l -n -O NAME,BACK-FILE 2>/dev/null | while read -r device file; do
    [[ "$file" == "$work"/* ]] && losetup -d "$device" 2>/dev/null
done
rm -rf --one-file-system "$work"
