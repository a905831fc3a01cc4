#!/usr/bin/env bash
# A note on a disk that is unmounted and mounted again, as another device,
# while the note is open (a disk plugged back in, a share mounted again) is
# in the same folder: Ctrl+S writes it without a question or a refusal, and
# the next save too. The disk is an ext4 image, attached again as another
# loop device; mounting needs the superuser and loop devices, and the test is
# skipped without them.
source "$(dirname "$0")/e2e_lib.sh"
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: mounting a disk image needs the superuser"
    exit 77
fi
for tool in losetup mkfs.ext4 mount umount; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
e2e_setup

image="$WORK/disk.img"
disk="$HOME/Disk"
loops=()
mounted=""
undo_mounts() {
    [[ -n "$mounted" ]] && umount -l "$mounted" 2>/dev/null
    local loop
    for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
    return 0
}
trap 'status=$?; undo_mounts; (exit $status); e2e_cleanup' EXIT

# Attaches the image to a free loop device (LOOP) and mounts it at $disk.
attach_and_mount() {
    LOOP=$(losetup -f --show "$image") || { echo "SKIP: no loop device could be attached"; exit 77; }
    loops+=("$LOOP")
    mount "$LOOP" "$disk" || { echo "SKIP: the image could not be mounted"; exit 77; }
    mounted="$disk"
}

e2e_step "a note on an ext4 disk image"
truncate -s 16M "$image"
mkfs.ext4 -q -F "$image"
mkdir -p "$disk"
attach_and_mount
first_loop=$LOOP
mkdir -p "$disk/notes"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$disk/notes/Groceries.qpxml"
note_file="$disk/notes/Groceries.qpxml"
device_before=$(stat -c %d "$disk/notes")
e2e_empty_note_list

e2e_step "starting the program and adding an item"
e2e_start_with_new_item "$note_file" Groceries Eggs
groceries=$NOTE_WINDOW

e2e_step "unmounting the disk and mounting it again as another loop device"
umount "$disk"
mounted=""
# The first loop device stays attached, so the image gets another one.
attach_and_mount
second_loop=$LOOP
device_after=$(stat -c %d "$disk/notes")
e2e_log "$first_loop (device $device_before), then $second_loop (device $device_after)"
[[ "$device_before" != "$device_after" ]] || e2e_fail "the disk came back as the same device"

e2e_step "Ctrl+S writes the note, asking nothing"
e2e_focus "$groceries"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries
e2e_find_program_dialog Quillpads && e2e_fail "the save asked or refused"

e2e_step "another item, Ctrl+S again"
e2e_add_item "$groceries" 4 "Tea"
e2e_key ctrl+s
e2e_wait_file_contains "$note_file" "<Name>Tea</Name>"
e2e_wait_window_names Groceries
e2e_shot saved

e2e_step "quitting"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
