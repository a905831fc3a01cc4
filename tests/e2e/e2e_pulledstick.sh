#!/usr/bin/env bash
# A note at the root of a memory stick mounted at a folder that stays when
# the stick is unmounted (a mount point of the system's table of disks, or a
# folder of the user's): once the stick is pulled, that folder, on the home
# disk, shows at the note's place, with the same owner. Ctrl+S refuses with a
# message that says the stick is no longer mounted there, the note keeps its
# changes (its window's name ends in '*'), and nothing is written into the
# bare folder; Ctrl+Q and the termination signal stop with the message too.
# The stick mounted again (for ext4, as another device) takes the save: the
# note, with the messages of the save and the quit pasted into it, is
# written onto the stick. The same for an
# ext4 stick (an image mounted from a loop device) and a FAT stick (an image
# mounted through fusefat, which mounts only on an empty folder: it mounts
# again because nothing was written there). Mounting needs the superuser,
# loop devices and FUSE; the test is skipped without them.
source "$(dirname "$0")/e2e_lib.sh"
e2e_may_mount || { echo "SKIP: $WHY"; exit 77; }
e2e_setup losetup mkfs.ext4 mkfs.fat fusefat mount umount mountpoint
[[ -c /dev/fuse ]] || { echo "SKIP: the system has no /dev/fuse"; exit 77; }

# Whether the folder STICK, with no stick mounted at it, holds nothing.
bare_and_empty() {
    if mountpoint -q "$1"; then
        WHY="a disk is mounted at $1"
        return 1
    fi
    local names
    names=$(ls -A "$1")
    [[ -z "$names" ]] && return 0
    WHY="it holds: $(echo "$names" | tr '\n' ' ')"
    return 1
}

# Fails unless the bare folder STICK holds nothing: no note was written there.
expect_bare_and_empty() {
    bare_and_empty "$1" || e2e_fail "something was written into the folder the stick was mounted on ($WHY)"
}

# Closes the program's message box and waits until only the note is left,
# still marked as changed.
close_message() {
    local message
    message=$(e2e_wait_program_dialog Quillpads)
    e2e_focus "$message"
    e2e_key Return
    e2e_wait_window_names 'Groceries*'
}

# Copies the text of the program's message, closes it, and pastes the text
# into the note text of the item in row ROW of the note WINDOW, to be read
# from the note's file once it is saved.
copy_message_into() {
    local window=$1 row=$2 message
    message=$(e2e_wait_program_dialog Quillpads)
    e2e_focus "$message"
    e2e_click "$message" 100 30 # on its text
    e2e_key ctrl+a ctrl+c
    e2e_key Return
    e2e_wait_window_names 'Groceries*'
    e2e_focus "$window"
    e2e_click "$window" 120 "$(e2e_row_y "$row")"
    e2e_click "$window" 120 240 # the item's note text
    e2e_key ctrl+v
}

# ext4: an image mounted from a loop device of its own, which goes with the
# mount. The loop device it is mounted from again is set up before the first
# goes, so that the stick comes back as another device.
ext4_image="$WORK/ext4.img"
ext4_mount_loop() {
    mount "$LOOP" "$1" || { echo "SKIP: the image could not be mounted"; exit 77; }
    e2e_loop_release "$LOOP"
}
ext4_plug() {
    truncate -s 16M "$ext4_image"
    mkfs.ext4 -q -F "$ext4_image"
    e2e_loop_attach "$ext4_image" || { cat "$WORK/mount.log"; echo "SKIP: no loop device"; exit 77; }
    ext4_mount_loop "$1"
}
ext4_ready_again() {
    e2e_loop_attach "$ext4_image" || { cat "$WORK/mount.log"; echo "SKIP: no second loop device"; exit 77; }
}
ext4_put_back() {
    ext4_mount_loop "$1"
}

# FAT: an image mounted through fusefat, as it is again.
fat_image="$WORK/fat.img"
fat_mount() {
    fusefat -o rw+ "$fat_image" "$1" >>"$WORK/mount.log" 2>&1 || e2e_fail "fusefat could not mount $1"
    e2e_wait_until "the FAT stick was not mounted" mountpoint -q "$1"
}
fat_plug() {
    mkfs.fat -C "$fat_image" 16384 >>"$WORK/mount.log" 2>&1 || { echo "SKIP: mkfs.fat failed"; exit 77; }
    fat_mount "$1"
}
fat_ready_again() {
    :
}
fat_put_back() {
    fat_mount "$1"
}

# The note Groceries at the root of a stick of the kind KIND ("ext4", "fat")
# mounted at the folder STICK, pulled and put back while the note is open.
pulled_and_put_back() {
    local kind=$1 stick=$2 file message said device_before device_after
    file="$stick/Groceries.qpxml"
    e2e_step "$kind: a note at the root of a stick mounted at $stick"
    mkdir -p "$stick"
    "${kind}_plug" "$stick"
    E2E_MOUNTS+=("$stick")
    e2e_fixture_note "$stick" Groceries
    device_before=$(stat -c %d "$stick")
    e2e_empty_note_list
    e2e_start_with_new_item "$file" Groceries Eggs
    local groceries=$NOTE_WINDOW

    e2e_step "$kind: pulling the stick; its mount point stays"
    "${kind}_ready_again"
    umount "$stick"
    e2e_wait_until "the stick is still mounted" bare_and_empty "$stick"

    e2e_step "$kind: Ctrl+S refuses and says why; the note stays changed"
    e2e_focus "$groceries"
    e2e_key ctrl+s
    e2e_wait_program_dialog Quillpads >/dev/null
    e2e_shot "$kind-save-refused"
    copy_message_into "$groceries" 0
    expect_bare_and_empty "$stick"

    e2e_step "$kind: Ctrl+Q stops with the message; the note stays"
    e2e_focus "$groceries"
    e2e_key ctrl+q
    e2e_wait_program_dialog Quillpads >/dev/null
    e2e_shot "$kind-quit-refused"
    e2e_expect_running
    copy_message_into "$groceries" 2
    expect_bare_and_empty "$stick"

    e2e_step "$kind: the termination signal stops with the message; the note stays"
    kill -TERM "$QP_PID"
    e2e_wait_program_dialog Quillpads 30 >/dev/null
    e2e_shot "$kind-signal-refused"
    e2e_expect_running
    close_message
    expect_bare_and_empty "$stick"

    e2e_step "$kind: the stick mounted again; Ctrl+S writes onto it"
    "${kind}_put_back" "$stick"
    device_after=$(stat -c %d "$stick")
    e2e_log "the stick was device $device_before, and is $device_after now"
    [[ "$kind" != ext4 || "$device_before" != "$device_after" ]] || e2e_fail "the stick came back as the same device"
    e2e_focus "$groceries"
    e2e_key ctrl+s
    e2e_wait_file_contains "$file" "<Name>Eggs</Name>"
    e2e_wait_window_names Groceries
    e2e_find_program_dialog Quillpads && e2e_fail "the save on the stick put back asked or refused"
    # The messages are broken into lines as they were shown: the words are
    # read with the lines joined.
    said=$(tr -s ' \n\t' ' ' <"$file")
    for line in "<Note>The file \"$file\" could not be written." \
        "The disk that held this note is no longer mounted at \"$stick\"" \
        "Quillpads does not write the note there: it stays open with its changes." \
        "Mount the disk again at \"$stick\" and save again" \
        "<Note>A note could not be written, so Quillpads did not quit!"; do
        grep -qF -- "$line" <<<"$said" || e2e_fail "the messages do not say: $line"
    done

    e2e_step "$kind: quitting; the folder under the stick is still empty"
    e2e_key ctrl+q
    e2e_expect_clean_exit
    umount "$stick"
    e2e_wait_until "the stick is still mounted" bare_and_empty "$stick"
}

pulled_and_put_back ext4 "$HOME/stick"
pulled_and_put_back fat "$HOME/fat-stick"
e2e_log "passed"
