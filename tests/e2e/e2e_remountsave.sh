#!/usr/bin/env bash
# A note on a disk that is unmounted and mounted again, as another device,
# while the note is open (a disk plugged back in, a share mounted again) is
# in the same folder: Ctrl+S writes it without a question or a refusal, and
# the next save too. The disk is an ext4 image, attached again as another
# loop device; mounting needs the superuser and loop devices, and the test is
# skipped without them. Meanwhile another process makes a mount namespace of
# its own, as a unit test that mounts its disks does beside this test: the
# disk is not copied into it, so the unmount takes it away for good and the
# disk mounted again holds what was written to it.
source "$(dirname "$0")/e2e_lib.sh"
e2e_may_mount || { echo "SKIP: $WHY"; exit 77; }
e2e_setup losetup mkfs.ext4 mount umount nsenter unshare

image="$WORK/disk.img"
disk="$HOME/Disk"

# Attaches the image to a loop device of its own (LOOP).
attach() {
    e2e_loop_attach "$image" || { cat "$WORK/mount.log"; echo "SKIP: no loop device could be attached"; exit 77; }
}

# Mounts the loop device LOOP at $disk, which then holds it: the device goes
# when the disk is unmounted.
mount_disk() {
    mount "$LOOP" "$disk" || { echo "SKIP: the image could not be mounted"; exit 77; }
    e2e_loop_release "$LOOP"
}

e2e_step "a note on an ext4 disk image"
truncate -s 16M "$image"
mkfs.ext4 -q -F "$image"
mkdir -p "$disk"
attach
first_loop=$LOOP
mount_disk
E2E_MOUNTS+=("$disk")
mkdir -p "$disk/notes"
cp "$(dirname "$0")/../data/Groceries.qpxml" "$disk/notes/Groceries.qpxml"
note_file="$disk/notes/Groceries.qpxml"
device_before=$(stat -c %d "$disk/notes")
e2e_empty_note_list

e2e_step "another process makes a mount namespace of its own, a copy of the one the tests start in"
# It keeps it until the descriptor $copy is closed, or the test ends.
exec {copy}> >(qp_in_outer_mount_namespace unshare --mount --propagation private \
    sh -c 'echo made >"$0"; cat >/dev/null' "$WORK/copy")
e2e_wait_file_contains "$WORK/copy" made

e2e_step "starting the program and adding an item"
e2e_start_with_new_item "$note_file" Groceries Eggs
groceries=$NOTE_WINDOW

e2e_step "unmounting the disk and mounting it again as another loop device"
# The image is attached again while the first loop device still holds it, so
# it gets another one; the first goes with the unmount.
attach
second_loop=$LOOP
umount "$disk"
mount_disk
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
exec {copy}>&-

e2e_step "quitting"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
