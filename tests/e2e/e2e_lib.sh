#!/usr/bin/env bash
# Shared steps of the end-to-end tests. Each test runs the built program on a
# display of its own (Xvfb), with a fresh HOME and XDG folders, and drives it
# with real X input (xdotool): it finds windows by name, clicks, types and
# presses keys, then checks the files on disk and takes screenshots into the
# build folder (e2e/<test name>/) for a person to look at.
#
# A test script is run as: bash e2e_<name>.sh <quillpads binary> <output folder>
# It sources this file, calls e2e_setup, and uses the functions below. Exit
# code 77 tells CTest the test was skipped (a tool is missing).
#
# Run as root, a test runs in a mount namespace of its own (see
# ../support/mount_namespace.sh): the program, the FUSE servers and every disk
# the test mounts live there, out of reach of the other tests running beside
# it, and the mounts go with the test's processes.

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/mount_namespace.sh"
qp_own_mount_namespace "$0" "$@"

QP_BIN=$(realpath "${1:?the quillpads binary}")
# The tool that asks the program whether it has handled its input (xsync.cpp
# here); CTest names it, a test run by hand finds it in the build.
QP_XSYNC=${QP_E2E_XSYNC:-$(dirname "$QP_BIN")/../tests/e2e_xsync}
# The tool that holds the clipboard as another program would (clipboard_owner.cpp).
QP_CLIPBOARD_OWNER=${QP_E2E_CLIPBOARD_OWNER:-$(dirname "$QP_BIN")/../tests/e2e_clipboard_owner}
E2E_NAME=$(basename "$0" .sh)
SHOTS="${2:?the output folder}/$E2E_NAME"
QP_PID=""
XVFB_PID=""
# The further displays that e2e_another_display started.
E2E_MORE_XVFB=()
OWNER_PID=""
WM_PID=""
WORK=""
# The folders e2e_bind_mount and the other mounts below mounted, and the loop
# devices set up for them and not yet let go (e2e_loop_release), taken away
# again on every exit.
E2E_MOUNTS=()
E2E_LOOP_DEVICES=()
# The test's own functions that the clean-up runs first (e2e_at_exit).
E2E_AT_EXIT=()
STEP="setting up"

E2E_START=$(date +%s%N)

# How long a wait for a condition lasts, in seconds, before the test fails:
# long enough for a machine that is kept busy; on an idle one the conditions
# hold within a second or two.
E2E_WAIT=30

# Prints a line with the test's name and the seconds since it started.
e2e_log() {
    local ms=$((($(date +%s%N) - E2E_START) / 1000000))
    printf '[%s %d.%03ds] %s\n' "$E2E_NAME" $((ms / 1000)) $((ms % 1000)) "$*"
}

# Skips the test unless every tool it needs is installed.
e2e_require() {
    local tool
    for tool in Xvfb xdotool import xwininfo xprop "$QP_XSYNC" "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
            exit 77
        fi
    done
}

e2e_cleanup() {
    local status=$?
    # Every step below is tried, whatever the one before it did: a test that
    # failed leaves nothing behind either (no program, display, FUSE server,
    # mount or loop device).
    set +e
    local hook
    for hook in "${E2E_AT_EXIT[@]}"; do
        "$hook"
    done
    if [[ $status -ne 0 && $status -ne 77 ]]; then
        e2e_log "FAILED while $STEP"
        [[ -n "$XVFB_PID" ]] && import -window root "$SHOTS/failure.png" 2>/dev/null || true
        if [[ -n "$WORK" && -f "$WORK/quillpads.log" ]]; then
            e2e_log "program output:"
            sed 's/^/    /' "$WORK/quillpads.log" || true
        fi
        e2e_log "screenshots: $SHOTS"
    fi
    if [[ -n "$QP_PID" ]] && kill -0 "$QP_PID" 2>/dev/null; then
        kill -KILL "$QP_PID" 2>/dev/null || true
        { wait "$QP_PID"; } 2>/dev/null || true
    fi
    if [[ -n "$OWNER_PID" ]]; then
        kill "$OWNER_PID" 2>/dev/null || true
        { wait "$OWNER_PID"; } 2>/dev/null || true
    fi
    if [[ -n "$WM_PID" ]]; then
        kill "$WM_PID" 2>/dev/null || true
        { wait "$WM_PID"; } 2>/dev/null || true
    fi
    local xvfb
    for xvfb in "$XVFB_PID" "${E2E_MORE_XVFB[@]}"; do
        [[ -n "$xvfb" ]] || continue
        kill "$xvfb" 2>/dev/null
        { wait "$xvfb"; } 2>/dev/null
    done
    local mounted device
    for mounted in "${E2E_MOUNTS[@]}"; do
        umount --lazy "$mounted" 2>/dev/null
    done
    for device in "${E2E_LOOP_DEVICES[@]}"; do
        e2e_loop_release "$device"
    done
    [[ -n "$WORK" ]] && rm -rf --one-file-system "$WORK"
    exit $status
}

# Has the clean-up run the test's function FUNCTION first, however the test
# ends (it ends what the test started beside the program). A trap of the
# test's own would replace the clean-up's.
e2e_at_exit() {
    E2E_AT_EXIT+=("$1")
}

# Whether the test may mount: it runs as root, in a mount namespace of its
# own; WHY says why not.
e2e_may_mount() {
    if [[ $(id -u) != 0 ]]; then
        WHY="mounting needs the superuser"
        return 1
    fi
    qp_in_own_mount_namespace && return 0
    WHY="no mount namespace of the test's own could be made"
    return 1
}

# Sets a loop device up for the disk image IMAGE (LOOP, a block device of its
# own). False where none can be; the mounting tool's log says why.
e2e_loop_attach() {
    LOOP=$(losetup -f --show "$1" 2>>"$WORK/mount.log") || return 1
    E2E_LOOP_DEVICES+=("$LOOP")
}

# Lets the loop device DEVICE go: at once where nothing holds it, else once
# the last holder (its mount, its FUSE server) has let it go, however the
# test ends. Called as soon as the device is mounted, so that a test killed
# later leaves no loop device behind either (they are the machine's, not the
# mount namespace's). The device's number is then no longer the test's: the
# clean-up leaves it alone.
e2e_loop_release() {
    local device=$1 i
    losetup -d "$device" 2>>"$WORK/mount.log" || true
    for i in "${!E2E_LOOP_DEVICES[@]}"; do
        [[ "${E2E_LOOP_DEVICES[i]}" != "$device" ]] || unset 'E2E_LOOP_DEVICES[i]'
    done
}

# Mounts the folder FROM at the folder AT (made when missing) as well, for the
# rest of the test (a bind mount); it is taken away when the test ends, however
# it ends. False, with nothing mounted, where the test may not mount (it needs
# root).
e2e_bind_mount() {
    e2e_may_mount && command -v mount >/dev/null || return 1
    mkdir -p "$2"
    mount --bind "$1" "$2" 2>/dev/null || return 1
    E2E_MOUNTS+=("$2")
}

# Makes a FAT disk image and mounts it through FUSE (fusefat) at the folder AT
# (made when missing) for the rest of the test: a disk that ignores letter
# case and keeps no permissions or owners. It is taken away when the test
# ends, however it ends. False, with nothing mounted, where the test may not
# mount (it needs root, /dev/fuse, mkfs.fat and fusefat); WHY says why.
e2e_fat_mount() {
    local at=$1 image
    e2e_may_mount || return 1
    WHY="mounting a FAT disk needs /dev/fuse, mkfs.fat and fusefat"
    [[ -c /dev/fuse ]] && command -v mkfs.fat >/dev/null && command -v fusefat >/dev/null || return 1
    mkdir -p "$at"
    image=$(mktemp "$WORK/fat.XXXXXX")
    rm -f "$image"
    mkfs.fat -C "$image" 16384 >>"$WORK/mount.log" 2>&1 || { WHY="mkfs.fat failed"; return 1; }
    fusefat -o rw+ "$image" "$at" >>"$WORK/mount.log" 2>&1 || { WHY="fusefat could not mount $at"; return 1; }
    E2E_MOUNTS+=("$at")
    e2e_poll "$E2E_WAIT" mountpoint -q "$at" || { WHY="$at was not mounted"; return 1; }
}

# Makes an exFAT disk image, sets it up as a block device (a loop device) and
# mounts it from there through exfat-fuse at the folder AT (made when
# missing), as a memory stick is mounted where the kernel has no exFAT driver:
# a disk that ignores letter case, of the file system type "fuseblk" on a
# device of its own. It is taken away when the test ends, however it ends,
# and its loop device with it. False, with nothing mounted, where the test may
# not mount (it needs root, /dev/fuse, a loop device, mkfs.exfat and
# mount.exfat-fuse); WHY says why.
e2e_exfat_mount() {
    local at=$1 image mounted=0
    e2e_may_mount || return 1
    WHY="mounting an exFAT disk needs /dev/fuse, losetup, mkfs.exfat and mount.exfat-fuse"
    [[ -c /dev/fuse ]] && command -v mkfs.exfat >/dev/null &&
        command -v mount.exfat-fuse >/dev/null && command -v losetup >/dev/null || return 1
    mkdir -p "$at"
    image=$(mktemp "$WORK/exfat.XXXXXX")
    truncate -s 16M "$image"
    mkfs.exfat "$image" >>"$WORK/mount.log" 2>&1 || { WHY="mkfs.exfat failed"; return 1; }
    e2e_loop_attach "$image" || { WHY="no loop device could be set up"; return 1; }
    mount.exfat-fuse "$LOOP" "$at" >>"$WORK/mount.log" 2>&1 && mounted=1
    # The FUSE server, when it runs, has the device open and keeps it.
    e2e_loop_release "$LOOP"
    ((mounted)) || { WHY="mount.exfat-fuse could not mount $at"; return 1; }
    E2E_MOUNTS+=("$at")
    e2e_poll "$E2E_WAIT" mountpoint -q "$at" || { WHY="$at was not mounted"; return 1; }
}

# Ends the test as skipped after a mount above returned false: shows what the
# mounting tools said, where they ran at all, and WHY.
e2e_skip_unmounted() {
    [[ -f "$WORK/mount.log" ]] && cat "$WORK/mount.log"
    echo "SKIP: $WHY"
    exit 77
}

# Shows the folder FROM at the folder AT (made when missing) through bindfs,
# with the mount options OPTIONS (as "-o" takes them; none when empty), for
# the rest of the test: a FUSE disk that tells letter cases apart. It is taken
# away when the test ends, however it ends. False, with nothing mounted, where
# the test may not mount (it needs root, /dev/fuse and bindfs); WHY says why.
e2e_view_mount() {
    local from=$1 at=$2 options=${3:-}
    e2e_may_mount || return 1
    WHY="mounting a view through bindfs needs /dev/fuse and bindfs"
    [[ -c /dev/fuse ]] && command -v bindfs >/dev/null || return 1
    mkdir -p "$at"
    bindfs ${options:+-o "$options"} "$from" "$at" >>"$WORK/mount.log" 2>&1 ||
        { WHY="bindfs could not mount $at"; return 1; }
    E2E_MOUNTS+=("$at")
    e2e_poll "$E2E_WAIT" mountpoint -q "$at" || { WHY="$at was not mounted"; return 1; }
}

# CTest ends a test that ran out of time by killing every process of its
# tree at once (SIGKILL): the clean-up above never runs then. So a watcher
# (clean_after.sh) waits for the test's shell to end, outside the tree and,
# as root, in the mount namespace the test was started in, and then takes
# away what is left: the test's processes that outlived it, the loop devices
# of images in its folder, and the folder.
e2e_clean_after_a_kill() {
    local watcher enter=()
    watcher=$(realpath "$(dirname "${BASH_SOURCE[0]}")/clean_after.sh")
    if qp_in_own_mount_namespace; then
        enter=(nsenter "--mount=/proc/self/fd/$QP_OUTER_MOUNT_NAMESPACE_FD")
    fi
    # setsid -f leaves it a child of no process of the test's.
    (cd / && exec setsid -f env -u E2E_WORK "${enter[@]}" bash "$watcher" "$$" "$WORK" </dev/null >/dev/null 2>&1)
}

# A display of the test's own, a fresh home with its XDG folders, and the
# screenshot folder.
e2e_setup() {
    e2e_require "$@"
    trap e2e_cleanup EXIT
    rm -rf "$SHOTS"
    mkdir -p "$SHOTS"
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillpads-e2e.XXXXXX")
    # Every process the test starts carries its folder in its environment.
    export E2E_WORK="$WORK"
    e2e_clean_after_a_kill

    export HOME="$WORK/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_STATE_HOME="$HOME/.local/state"
    export XDG_RUNTIME_DIR="$WORK/runtime"
    export XDG_DOCUMENTS_DIR="$HOME/Documents"
    # The program's list of note files, among its settings.
    QP_NOTE_LIST="$XDG_CONFIG_HOME/Quillpads/Quillpads File List.qppref"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$HOME/Documents"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # The program keeps its locks in the user's /run/user/<uid> whatever
    # $XDG_RUNTIME_DIR says: in a namespace of the test's own, that folder is
    # the test's too.
    if qp_in_own_mount_namespace; then
        mkdir -p /run/user
        mount -t tmpfs -o mode=0755 quillpads-e2e /run/user
        mkdir -m 700 "/run/user/$(id -u)"
    fi
    export QT_QPA_PLATFORM=xcb
    export LC_ALL=C.UTF-8
    unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

    e2e_start_display
    XVFB_PID=$E2E_STARTED_XVFB
    export DISPLAY=$E2E_STARTED_DISPLAY
    e2e_log "display $DISPLAY, home $HOME"
}

# Starts a display server (Xvfb) of the test's own and waits until it is
# ready: E2E_STARTED_DISPLAY is its display (":n"), E2E_STARTED_XVFB its
# process.
e2e_start_display() {
    # A display of our own: the server picks a free display number itself
    # and writes it to the file given as its descriptor 3, so two tests
    # starting at once can never share one (a number picked here and checked
    # against the lock files could be taken by another server in between,
    # and the test then drove, and lost, that other server). It never resets
    # when its last client leaves (the readiness check, a program that quit),
    # so a program started then never meets a server starting over. The
    # display counts as ready once a client can talk to it.
    local attempt n i xvfb="" name
    # Each display's number and output in files of its own.
    E2E_DISPLAYS_STARTED=$((${E2E_DISPLAYS_STARTED:-0} + 1))
    name=display$E2E_DISPLAYS_STARTED
    for attempt in $(seq 5); do
        n=""
        : >"$WORK/$name"
        Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/$name" >"$WORK/$name.log" 2>&1 &
        xvfb=$!
        for i in $(seq 200); do
            kill -0 "$xvfb" 2>/dev/null || break
            if [[ -z "$n" ]]; then
                read -r n <"$WORK/$name" || n=""
                [[ "$n" =~ ^[0-9]+$ ]] || n=""
            fi
            [[ -n "$n" ]] && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break 2
            sleep 0.05
        done
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        xvfb=""
    done
    [[ -n "$xvfb" ]] || { cat "$WORK/$name.log"; e2e_fail "Xvfb did not start"; }
    E2E_STARTED_XVFB=$xvfb
    E2E_STARTED_DISPLAY=":$n"
}

# Starts another display (Xvfb) for the rest of the test, for a second
# program of the same user, say, as on a second login: E2E_OTHER_DISPLAY is
# that display (":n"). It ends with the test, however the test ends.
e2e_another_display() {
    e2e_start_display
    E2E_MORE_XVFB+=("$E2E_STARTED_XVFB")
    E2E_OTHER_DISPLAY=$E2E_STARTED_DISPLAY
    e2e_log "another display $E2E_OTHER_DISPLAY"
}

e2e_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

e2e_step() {
    STEP="$*"
    e2e_log "$STEP"
}

# Runs the command (a function of the test or of this file, with its
# arguments) until it succeeds, for up to SECONDS; returns 1 if it never did.
# The command may set WHY to what it saw. Tries are E2E_POLL_EVERY seconds
# apart (default 0.05).
e2e_poll() {
    local seconds=$1 deadline
    shift
    deadline=$(($(date +%s%N) + seconds * 1000000000))
    while true; do
        WHY=""
        "$@" && return 0
        (($(date +%s%N) < deadline)) || return 1
        sleep "${E2E_POLL_EVERY:-0.05}"
    done
}

# Waits until the command succeeds (see e2e_poll), for up to E2E_WAIT
# seconds; then fails the test with MESSAGE and what the command saw last.
e2e_wait_until() {
    local message=$1
    shift
    e2e_poll "$E2E_WAIT" "$@" || e2e_fail "$message${WHY:+ ($WHY)}"
}

# Waits until GOAL (a command) holds, for as long as COUNT (a command that
# prints how many of something the program has made so far, such as the
# notes of a request it is opening) grows: the test fails with MESSAGE and the
# count seen last once GOAL does not hold and COUNT has not grown for E2E_WAIT
# seconds. On a busy machine the whole may take longer than any one wait.
e2e_wait_while_growing() {
    # Named so as not to hide the test's own variables from GOAL and COUNT.
    local e2e_message=$1 e2e_goal=$2 e2e_counter=$3 e2e_seen=-1 e2e_now=-1
    e2e_goal_or_grown() {
        "$e2e_goal" && return 0
        e2e_now=$("$e2e_counter")
        WHY="$e2e_now so far"
        ((e2e_now > e2e_seen))
    }
    while true; do
        e2e_poll "$E2E_WAIT" e2e_goal_or_grown || e2e_fail "$e2e_message ($WHY)"
        "$e2e_goal" && return 0
        e2e_seen=$e2e_now
    done
}

# Writes the note-file list that an earlier run leaves with nothing on it:
# the program then opens no first-run note.
e2e_empty_note_list() {
    mkdir -p "$(dirname "$QP_NOTE_LIST")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<Root>\n</Root>\n' >"$QP_NOTE_LIST"
}

# Writes the test note (Groceries: Milk, its sub-item Skim, and Bread) into
# FOLDER as TITLE.qpxml, titled TITLE.
e2e_fixture_note() {
    local folder=$1 title=$2
    sed "s|<NoteTitle>Groceries</NoteTitle>|<NoteTitle>$title</NoteTitle>|" \
        "$(dirname "${BASH_SOURCE[0]}")/../data/Groceries.qpxml" >"$folder/$title.qpxml"
}

# Writes a note of Groceries' items and ITEMS more after them into FILE,
# titled TITLE: a note large enough that opening it takes a while. It shows
# its second row (Skim) selected, as saved.
e2e_heavy_note() {
    local file=$1 title=$2 items=$3
    # One process a note: the tests that hand over many notes write them
    # while the machine may be busy, where every process started costs.
    awk -v title="$title" -v items="$items" '
        part == 0 {
            at = index($0, "<NoteTitle>Groceries</NoteTitle>")
            if (at) $0 = substr($0, 1, at - 1) "<NoteTitle>" title "</NoteTitle>" substr($0, at + 32)
            print
            if (index($0, "<QuillpadList>")) part = 1
            next
        }
        part == 1 && index($0, "</QuillpadList>") {
            for (i = 1; i <= items; i++)
                printf "<ToDoItem><Name>Item %d of %s</Name><Completed>False</Completed><Expanded>False</Expanded><Note></Note></ToDoItem>\n", i, title
            print "</QuillpadList>"
            print "</QuillpadData>"
            part = 2
        }
        part == 1 { print }
    ' "$(dirname "${BASH_SOURCE[0]}")/../data/Groceries.qpxml" >"$file"
}

# Starts a window manager, openbox (the test's e2e_setup requires it), on the
# test's display, and waits until it manages windows: it has named its
# window on the root window. It ends with the test.
e2e_window_manager() {
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    e2e_wait_until "the window manager did not start" e2e_window_manager_runs
    e2e_log "window manager: openbox"
}

# Whether the window manager runs and manages the display; WHY tells what
# is missing.
e2e_window_manager_runs() {
    if ! kill -0 "$WM_PID" 2>/dev/null; then
        WHY="it ended: $(tr '\n' ' ' <"$WORK/openbox.log")"
        return 1
    fi
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*' || true)
    [[ -n "$check" ]] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"' && return 0
    WHY="it has not named its window on the root window"
    return 1
}

# Starts the program in the background with the given arguments (QP_PID).
e2e_launch() {
    "$QP_BIN" "$@" >>"$WORK/quillpads.log" 2>&1 &
    QP_PID=$!
}

# Copies the program, with what it loads from its own folder (the module that
# passes files between launches, the helper of the update check), into FOLDER
# (made when missing), open for every user to read and run, and prints the
# copy's path: a program that a test runs as another user, who may not be
# able to reach the build (a clone in a folder only its owner may enter).
e2e_program_copy() {
    local folder=$1 file
    mkdir -p "$folder"
    for file in "$QP_BIN" "$(dirname "$QP_BIN")/quillpads-instance.so" "$(dirname "$QP_BIN")/quillpads-fetch"; do
        cp "$file" "$folder/" || e2e_fail "cannot copy $file"
    done
    chmod -R a+rX "$folder"
    echo "$folder/$(basename "$QP_BIN")"
}

# Starts a copy of the program (e2e_program_copy) in the background as the
# user UID of the group GID, with setpriv's option GROUPS for the user's
# other groups (--groups=... or --init-groups), on the files ARGS, with a
# home, XDG folders and a runtime folder of that user's own in $WORK and an
# empty note-file list (QP_PID). The program takes the umask of the shell;
# the folders are made under 022.
e2e_launch_as_user() {
    local uid=$1 gid=$2 groups=$3 home="$WORK/home-$1"
    shift 3
    # The user's folders are made as a session makes them, whatever the
    # shell's umask.
    (
        umask 022
        mkdir -p "$home/.config/Quillpads" "$home/.local/share" "$home/.cache" "$home/Documents" "$home/runtime"
        chmod 700 "$home/runtime"
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<Root>\n</Root>\n' \
            >"$home/.config/Quillpads/Quillpads File List.qppref"
        chown -R "$uid:$gid" "$home"
        if qp_in_own_mount_namespace && [[ ! -d "/run/user/$uid" ]]; then
            mkdir -m 700 "/run/user/$uid"
            chown "$uid:$gid" "/run/user/$uid"
        fi
        e2e_program_copy "$WORK/program" >/dev/null
    )
    # The shell started in the background replaces itself with the program:
    # QP_PID is the program's.
    e2e_exec_as_user "$uid" "$gid" "$groups" "$@" >>"$WORK/quillpads.log" 2>&1 &
    QP_PID=$!
}

# Replaces the shell it is called in (call it in the background or in a
# subshell) with the copy of the program that e2e_launch_as_user made, run as
# the user UID of the group GID with setpriv's option GROUPS, with the home,
# XDG folders and runtime folder that e2e_launch_as_user made that user, on
# the files ARGS.
e2e_exec_as_user() {
    local uid=$1 gid=$2 groups=$3 home="$WORK/home-$1"
    shift 3
    # setpriv and env replace themselves with the program too.
    exec setpriv --reuid="$uid" --regid="$gid" "$groups" env HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
        XDG_RUNTIME_DIR="$home/runtime" XDG_DOCUMENTS_DIR="$home/Documents" \
        "$WORK/program/$(basename "$QP_BIN")" "$@"
}

# Runs the program as the user UID of the group GID, with setpriv's option
# GROUPS, as e2e_launch_as_user made it run, in the foreground (a second
# launch) on the files ARGS; prints its exit code.
e2e_run_as_user() {
    local code=0
    (e2e_exec_as_user "$@") >>"$WORK/quillpads.log" 2>&1 &
    local launched=$!
    e2e_poll 20 e2e_ended "$launched" || kill -KILL "$launched" 2>/dev/null || true
    wait "$launched" || code=$?
    echo "$code"
}

# The folder of the locks that the program of the user UID (this one's where
# none is given) takes its turns with: in that user's /run/user/<uid> where it
# is theirs, else in /tmp/quillpads-<uid>.
e2e_locks_folder() {
    local uid=${1:-$(id -u)}
    if [[ -d "/run/user/$uid" && ! -L "/run/user/$uid" && "$(stat -c %u "/run/user/$uid")" == "$uid" ]]; then
        echo "/run/user/$uid/quillpads-locks"
    else
        echo "/tmp/quillpads-$uid/quillpads-locks"
    fi
}

# Runs the program in the foreground (a second launch); prints its exit code.
e2e_run() {
    local code=0
    timeout 20 "$QP_BIN" "$@" >>"$WORK/quillpads.log" 2>&1 || code=$?
    echo "$code"
}

# The y of row ROW (0 first) in a colour note's list, which starts under the
# note's 15-pixel header; rows are 20 pixels high.
e2e_row_y() {
    echo $((15 + 20 * $1 + 10))
}

# Types NAME as a new item into row ROW of a colour note (the blank entry row):
# a click selects it, Return opens it for editing, Return again commits it.
e2e_add_item() {
    local window=$1 row=$2 name=$3
    e2e_click "$window" 120 "$(e2e_row_y "$row")"
    e2e_key Return
    e2e_type "$name"
    e2e_key Return
}

# Starts the program on the colour note FILE titled TITLE, made from the
# Groceries fixture (Milk, its sub-item Skim, Bread and the blank entry row),
# waits for the splash to go and types NAME as a new item into the blank entry
# row; the note, changed, is NOTE_WINDOW.
e2e_start_with_new_item() {
    local file=$1 title=$2 name=$3
    e2e_launch "$file"
    NOTE_WINDOW=$(e2e_wait_window "$title")
    e2e_wait_no_window "About Quillpads"
    e2e_focus "$NOTE_WINDOW"
    e2e_add_item "$NOTE_WINDOW" 3 "$name"
    e2e_wait_window_names "$title*"
}

# Puts a text of BYTES bytes (lines of LINE, see clipboard_owner.cpp) on the
# clipboard, held by another program (OWNER_PID) until another program
# copies or the test ends.
e2e_clipboard_owner() {
    local bytes=$1 line=${2:-Copied elsewhere}
    "$QP_CLIPBOARD_OWNER" "$bytes" "$line" >"$WORK/clipboard-owner.log" 2>&1 &
    OWNER_PID=$!
    e2e_wait_file_contains "$WORK/clipboard-owner.log" owning
}

# The number of times the clipboard's owner has handed its text out.
e2e_clipboard_transfers() {
    grep -c '^sent$' "$WORK/clipboard-owner.log" || true
}

# Prints the ids of the visible windows that xdotool's search finds with the
# options given, one a line. A window that goes while xdotool looks at it
# (a splash closing, a menu) ends xdotool with an X error, BadWindow, before
# it has printed what it found: it looks again then.
e2e_search_windows() {
    local found tries
    for tries in $(seq 20); do
        found=$(xdotool search --onlyvisible "$@" 2>"$WORK/xdotool-search.log") || true
        if [[ "$(<"$WORK/xdotool-search.log")" != *"X Error"* ]]; then
            [[ -z "$found" ]] || printf '%s\n' "$found"
            return 0
        fi
    done
    e2e_fail "xdotool search $* met an X error $tries times: $(<"$WORK/xdotool-search.log")"
}

# Sets FOUND to the id of a visible window whose whole name matches the
# regular expression NAME; fails if there is none.
e2e_find_window() {
    FOUND=$(e2e_search_windows --name "^${1}\$" | head -n1 || true)
    [[ -n "$FOUND" ]]
}

# Prints the id of the visible window whose whole name is NAME, waiting up to
# SECONDS (default E2E_WAIT) for it.
e2e_wait_window() {
    local name=$1 seconds=${2:-$E2E_WAIT}
    e2e_poll "$seconds" e2e_find_window "$name" ||
        e2e_fail "no window named '$name' after ${seconds}s (windows: $(e2e_window_names | tr '\n' ','))"
    echo "$FOUND"
}

# Sets FOUND to the id of the program's visible dialog window named NAME;
# fails if there is none.
e2e_find_program_dialog() {
    local id
    for id in $(e2e_search_windows --pid "$QP_PID"); do
        if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]] &&
            xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
            FOUND=$id
            return 0
        fi
    done
    return 1
}

# Prints the id of the program's visible dialog window (a message box) named
# NAME, waiting up to SECONDS (default E2E_WAIT). A search by name alone does
# not always find a message box, and its name may be another window's too:
# the small "Quillpads" window that stands while no note is open is no dialog.
e2e_wait_program_dialog() {
    local name=$1 seconds=${2:-$E2E_WAIT}
    e2e_poll "$seconds" e2e_find_program_dialog "$name" ||
        e2e_fail "no dialog named '$name' (windows: $(e2e_window_names | tr '\n' ','))"
    echo "$FOUND"
}

# Waits for the program's dialog named "Quillpads", takes a screenshot
# named after NAME, and answers the dialog with KEYS.
e2e_answer_dialog() {
    local dialog
    dialog=$(e2e_wait_program_dialog Quillpads)
    e2e_shot "question-$1"
    e2e_focus "$dialog"
    e2e_key "${@:2}"
}

# Waits for the program's message (a dialog named "Quillpads"), takes a
# screenshot named after NAME, copies the message's text to the clipboard
# (its text can be selected: a click on it, then Ctrl+A and Ctrl+C) and
# closes it. The program holds the clipboard: e2e_paste_into_note puts the
# text into a note, and a save of that note writes it to a file, where the
# test reads it.
e2e_copy_message() {
    local message
    message=$(e2e_wait_program_dialog Quillpads)
    e2e_shot "$1"
    e2e_focus "$message"
    e2e_click "$message" 100 30  # on its text
    e2e_key ctrl+a ctrl+c
    e2e_key Return
}

# Pastes the clipboard's text into the note text of row ROW (0 first) of the
# colour note WINDOW: a click selects the row, a click in the note text below
# the list puts the cursor there.
e2e_paste_into_note() {
    local window=$1 row=$2
    e2e_focus "$window"
    e2e_click "$window" 120 "$(e2e_row_y "$row")"
    e2e_click "$window" 120 240
    e2e_key ctrl+v
}

# Fails unless the file FILE holds each TEXT (fixed strings), read with every
# run of blanks and line breaks taken as one blank: a message pasted into a
# note keeps its line breaks, and the message of a stopped quit breaks the
# reasons under a note's name into indented lines.
e2e_expect_said() {
    local file=$1 said text
    shift
    said=$(tr -s ' \r\n\t' ' ' <"$file")
    for text in "$@"; do
        grep -qF -- "$text" <<<"$said" || e2e_fail "$(basename "$file") does not say: $text"
    done
}

# Waits for the program's message that refuses the file chosen in the save
# dialog titled TITLE, checks that the dialog has closed without asking
# whether to replace the file (its question is a dialog of its title), takes
# a screenshot named SHOT of the message and closes it.
e2e_refused_unasked() {
    local title=$1 shot=$2 message
    message=$(e2e_wait_program_dialog Quillpads)
    e2e_find_program_dialog "$title" && e2e_fail "the save dialog '$title' asked to replace the file"
    e2e_shot "$shot"
    e2e_focus "$message"
    e2e_key Return
}

# A changed colour note WINDOW titled TITLE whose file another program has
# changed: File > Save Note through F10 asks and Escape keeps the file,
# Ctrl+Q asks and Escape stops the quit, and the termination signal, which
# cannot ask, keeps the note and says so. CHECK (a command) tells after each
# that the other program's file still stands.
e2e_every_way_keeps_their_file() {
    local window=$1 title=$2 check=$3 message
    e2e_step "File > Save Note through F10 asks; Escape keeps the file"
    e2e_focus "$window"
    # F10 opens the colour note's menus with File's open; Left goes back to
    # the menus, Right opens File at New Note; four down is Save Note.
    e2e_key F10 Left Right Down Down Down Down Return
    e2e_answer_dialog f10 Escape
    e2e_wait_window_names "$title*"
    "$check"

    e2e_step "Ctrl+Q asks; Escape stops the quit"
    e2e_focus "$window"
    e2e_key ctrl+q
    e2e_answer_dialog quit Escape
    e2e_wait_window_names "$title*"
    e2e_expect_running
    "$check"

    e2e_step "the termination signal cannot ask: it keeps the note and says so"
    kill -TERM "$QP_PID"
    message=$(e2e_wait_program_dialog Quillpads 30)
    e2e_shot signal
    e2e_expect_running
    "$check"
    e2e_focus "$message"
    e2e_key Return
    e2e_wait_window_names "$title*"
}

# Whether no visible window's whole name matches NAME (a regular expression).
e2e_no_window() {
    ! e2e_find_window "$1"
}

# Waits until no visible window is named NAME (a regular expression), for up
# to SECONDS (default E2E_WAIT).
e2e_wait_no_window() {
    local name=$1 seconds=${2:-$E2E_WAIT}
    e2e_poll "$seconds" e2e_no_window "$name" ||
        e2e_fail "the window '$name' is still open after ${seconds}s"
}

# The names of all visible windows of the program, one a line.
e2e_window_names() {
    local id
    [[ -n "$QP_PID" ]] || return 0
    for id in $(e2e_search_windows --pid "$QP_PID"); do
        xdotool getwindowname "$id" 2>/dev/null || true
    done
}

# Waits until the program has, most likely, handled every key, click and
# window request sent to it so far: it answers three pings in a row sent to
# WINDOW (by default one of its visible windows). An answer only says that
# the program has read what came before the ping (xsync.cpp tells what was
# measured); each further round is answered, nearly always, in a later pass
# of its event loop, after what it read was handled. This is how the tests
# wait for the program instead of for a time; what they then check they
# still wait for as a condition where they can.
e2e_sync() {
    local id=${1:-} attempt code
    [[ -n "$QP_PID" ]] && kill -0 "$QP_PID" 2>/dev/null || return 0
    for attempt in 1 2 3 4 5; do
        [[ -n "$id" ]] || id=$(xdotool search --onlyvisible --pid "$QP_PID" 2>/dev/null | head -n1 || true)
        [[ -n "$id" ]] || return 0
        code=0
        "$QP_XSYNC" "$id" 3 60 2>/dev/null || code=$?
        case $code in
            0) return 0 ;;
            1) e2e_fail "the program did not answer within 60 s" ;;
        esac
        # The window went between being found and being asked (a menu that
        # closed, or the program ended): ask another.
        kill -0 "$QP_PID" 2>/dev/null || return 0
        id=""
    done
    e2e_fail "no window of the program answers"
}

# Whether the program's visible windows are exactly NAMES (one argument
# each, in any order); WHY tells which they are.
e2e_windows_are() {
    local expected names
    expected=$(printf '%s\n' "$@" | sort | tr '\n' ',')
    names=$(e2e_window_names | sort | tr '\n' ',')
    [[ "$names" == "$expected" ]] && return 0
    WHY="the windows are '$names', not '$expected'"
    return 1
}

# Waits until the program's visible windows are exactly NAMES (one
# argument each, in any order).
e2e_wait_window_names() {
    e2e_wait_until "the program's windows are not the ones expected" e2e_windows_are "$@"
}

# Brings the window to the front (there is no window manager to raise it on
# a click) and gives it the keyboard focus.
e2e_focus() {
    xdotool windowraise "$1" 2>/dev/null || true
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    e2e_sync "$1"
}

# Moves the pointer to X Y inside the window and waits until it is there.
# (xdotool's --sync waits for a motion, and there is none when the pointer
# stands there already: a step aside first makes sure there is one.)
e2e_pointer_to() {
    local id=$1 x=$2 y=$3
    xdotool mousemove --window "$id" $((x + 1)) "$y"
    xdotool mousemove --sync --window "$id" "$x" "$y" 2>/dev/null || xdotool mousemove --window "$id" "$x" "$y"
}

# A press of a mouse button comes at least this long after the one before:
# two presses closer in time than the desktop's double-click interval (400 ms)
# make a double click, which the tests never mean by two clicks.
E2E_LAST_PRESS=0
e2e_before_press() {
    local gap=$(($(date +%s%N) - E2E_LAST_PRESS))
    if ((gap < 600000000)); then
        sleep "0.$(printf '%09d' $((600000000 - gap)))"
    fi
    E2E_LAST_PRESS=$(date +%s%N)
}

# Clicks at X Y inside the window (button 1, or BUTTON).
e2e_click() {
    local id=$1 x=$2 y=$3 button=${4:-1}
    e2e_pointer_to "$id" "$x" "$y"
    e2e_sync "$id"
    e2e_before_press
    xdotool click "$button"
    e2e_sync "$id"
}

# Types text into the focused window.
e2e_type() {
    xdotool type --delay 25 -- "$1"
    e2e_sync
}

# Presses keys (xdotool names: Return, ctrl+s, alt+F4 ...).
e2e_key() {
    xdotool key --delay 60 "$@"
    e2e_sync
}

# Takes a screenshot of the whole screen into the screenshot folder.
e2e_shot() {
    import -window root "$SHOTS/$1.png"
    e2e_log "screenshot $SHOTS/$1.png"
}

# Takes the screenshot NAME and runs the command CHECK on it.
e2e_shot_shows() {
    import -window root "$SHOTS/$1.png" && "$2"
}

# Takes screenshots NAME until the command CHECK (a function of the test that
# looks at the screenshot NAME) succeeds, for up to SECONDS (default
# E2E_WAIT): the program paints a little after it has handled the input that
# changed the window. A check that fails sets WHY to what it saw.
e2e_wait_shot() {
    local name=$1 check=$2 seconds=${3:-$E2E_WAIT}
    E2E_POLL_EVERY=0.25 e2e_poll "$seconds" e2e_shot_shows "$name" "$check" ||
        e2e_fail "screenshot $name: $WHY"
    e2e_log "screenshot $SHOTS/$name.png"
}

e2e_expect_running() {
    kill -0 "$QP_PID" 2>/dev/null || e2e_fail "the program is no longer running"
}

# Whether the process PID has ended.
e2e_ended() {
    ! kill -0 "$1" 2>/dev/null
}

# Waits for the program to end by itself, for up to SECONDS (default
# E2E_WAIT); sets QP_EXIT to its exit code and prints it. Call it in the
# test's own shell (not as $(e2e_wait_exit)): only that shell can collect
# the program's exit code.
e2e_wait_exit() {
    local seconds=${1:-$E2E_WAIT} code=0
    e2e_poll "$seconds" e2e_ended "$QP_PID" || e2e_fail "the program did not end within ${seconds}s"
    wait "$QP_PID" || code=$?
    QP_PID=""
    QP_EXIT=$code
    echo "$code"
}

# Waits for the program to end and fails unless it ended with exit code 0.
e2e_expect_clean_exit() {
    e2e_wait_exit "$@" >/dev/null
    [[ "$QP_EXIT" == 0 ]] || e2e_fail "the program ended with exit code $QP_EXIT"
}

# Whether the file exists and holds TEXT (fixed string).
e2e_file_holds() {
    [[ -f "$1" ]] && grep -qF -- "$2" "$1"
}

# Fails unless the note file FILE holds TEXT as the note text of an item.
e2e_expect_note_text() {
    local file=$1 text=$2
    e2e_file_holds "$file" "<Note>$text</Note>" ||
        e2e_fail "$(basename "$file") does not hold the note text '$text': $(grep -o '<Note>[^<]*</Note>' "$file" | head -n3 | tr '\n' ' ')"
}

# Fails unless each file in the folder COPY is as the file of its name in the
# folder FOLDER.
e2e_expect_files_as() {
    local copy=$1 folder=$2 file
    for file in "$copy"/*; do
        cmp -s "$file" "$folder/$(basename "$file")" || e2e_fail "$folder/$(basename "$file") was changed"
    done
}

# Waits until the file exists and holds TEXT (fixed string), for up to
# SECONDS (default E2E_WAIT).
e2e_wait_file_contains() {
    local file=$1 text=$2 seconds=${3:-$E2E_WAIT}
    e2e_poll "$seconds" e2e_file_holds "$file" "$text" || e2e_fail "$file does not hold '$text'"
}

# The number of colours in a region (x y w h) of the last screenshot NAME:
# a blank region has one or two.
e2e_colours_in() {
    local name=$1 x=$2 y=$3 w=$4 h=$5
    convert "$SHOTS/$name.png" -crop "${w}x${h}+${x}+${y}" +repage -unique-colors -format '%w' info:
}

# Sets WX, WY, WW and WH to the window's place and size on the screen.
e2e_geometry() {
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

# Drags with button 1 from X Y inside the window by DX DY, in small steps as a
# hand would: press, ten moves, release, each handled by the program before
# the next.
e2e_drag() {
    local id=$1 x=$2 y=$3 dx=$4 dy=$5 steps=10 i
    e2e_pointer_to "$id" "$x" "$y"
    e2e_sync "$id"
    e2e_before_press
    xdotool mousedown 1
    e2e_sync "$id"
    for i in $(seq "$steps"); do
        xdotool mousemove_relative -- $((dx / steps)) $((dy / steps))
        e2e_sync "$id"
    done
    xdotool mousemove_relative -- $((dx % steps)) $((dy % steps))
    e2e_sync "$id"
    xdotool mouseup 1
    e2e_sync "$id"
}

# Whether the window stands at X Y with size W x H, give or take TOLERANCE
# pixels; sets WX, WY, WW and WH as e2e_geometry does.
e2e_geometry_is() {
    local id=$1 x=$2 y=$3 w=$4 h=$5 tolerance=$6
    near() { local d=$(($1 - $2)); ((d <= tolerance && d >= -tolerance)); }
    e2e_geometry "$id"
    near "$WX" "$x" && near "$WY" "$y" && near "$WW" "$w" && near "$WH" "$h" && return 0
    WHY="at ${WX},${WY} ${WW}x${WH}"
    return 1
}

# Waits until the window stands at X Y with size W x H, give or take
# TOLERANCE pixels (default 3).
e2e_wait_geometry() {
    local id=$1 x=$2 y=$3 w=$4 h=$5 tolerance=${6:-3}
    e2e_wait_until "the window is not at ${x},${y} ${w}x${h}" e2e_geometry_is "$id" "$x" "$y" "$w" "$h" "$tolerance"
}

# Opens the pop-up of all menus from the menu glyph at the right end of a
# colour note's header and presses KEYS in it (Down, Right, Up, Return ...).
e2e_glyph_menu() {
    local id=$1
    shift
    e2e_geometry "$id"
    e2e_click "$id" $((WW - 8)) 7
    e2e_key "$@"
}

# The number of pixels that differ between the region (x y w h) of the
# screenshots A and B.
e2e_pixels_differing() {
    local a=$1 b=$2 x=$3 y=$4 w=$5 h=$6
    convert "$SHOTS/$a.png" -crop "${w}x${h}+${x}+${y}" +repage "$WORK/crop-a.png"
    convert "$SHOTS/$b.png" -crop "${w}x${h}+${x}+${y}" +repage "$WORK/crop-b.png"
    # compare prints the count on stderr and exits 1 when the images differ.
    compare -metric AE -fuzz 3% "$WORK/crop-a.png" "$WORK/crop-b.png" null: 2>&1 | cut -d' ' -f1 || true
}

# Takes the screenshot NAME and tells whether its region (x y w h) looks as
# it did in the screenshot REFERENCE (at most 20 pixels differ).
e2e_shot_same_as() {
    local reference=$1 x=$2 y=$3 w=$4 h=$5 name=$6 differing
    import -window root "$SHOTS/$name.png"
    differing=$(e2e_pixels_differing "$reference" "$name" "$x" "$y" "$w" "$h")
    [[ "$differing" =~ ^[0-9]+$ ]] && ((differing <= 20)) && return 0
    WHY="$differing pixels of the region ${w}x${h}+${x}+${y} differ"
    return 1
}

# Takes screenshots NAME until the region (x y w h) looks as it did in the
# screenshot REFERENCE, for up to E2E_WAIT seconds.
e2e_wait_same_image() {
    local reference=$1 name=$6
    E2E_POLL_EVERY=0.5 e2e_poll "$E2E_WAIT" e2e_shot_same_as "$@" ||
        e2e_fail "$name differs from $reference: $WHY"
    e2e_log "screenshot $SHOTS/$name.png"
}
