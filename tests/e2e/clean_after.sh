#!/usr/bin/env bash
# Takes away what an end-to-end test leaves when it is killed whole, as CTest
# kills a test that ran out of time: every process of its tree stopped and
# then killed (SIGKILL), so that its own clean-up never runs.
#
# e2e_setup starts it outside the test's process tree (so that the kill does
# not reach it) and, as root, in the mount namespace the test was started in
# (so that it keeps nothing of the test's own namespace alive). It waits for
# the test's shell to end; then it ends the processes of the test that
# outlived it (a FUSE server runs as a daemon, out of the tree), lets go of
# the loop devices of images in the test's folder, and removes the folder.
# After a test that ended by itself, all that is done already and it finds
# nothing to do.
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
