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
# written onto the stick.
#
# The same for notes in a folder "sub" of the stick reached through symbolic
# links, one through a link to that folder (~/Notes), one through a link to
# its file there, with a folder "sub" standing under the bare mount point
# once the stick is pulled (a copy the user made earlier): Ctrl+S, File >
# Save Note through F10, Ctrl+Q and the termination signal each refuse with
# the message, and nothing is written under the mount point.
#
# All for an ext4 stick (an image mounted from a loop device) and a FAT
# stick (an image mounted through fusefat, which mounts only on an empty
# folder: it mounts again because nothing was written there). Mounting needs
# the superuser, loop devices and FUSE; the test is skipped without them.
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
# from the note's file once it is saved. The notes left, still marked as
# changed, are NAMES (Groceries where none are given).
copy_message_into() {
    local window=$1 row=$2 message names=("${@:3}")
    ((${#names[@]})) || names=('Groceries*')
    message=$(e2e_wait_program_dialog Quillpads)
    e2e_focus "$message"
    e2e_click "$message" 100 30 # on its text
    e2e_key ctrl+a ctrl+c
    e2e_key Return
    e2e_wait_window_names "${names[@]}"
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

# What the folder FOLDER holds, each file's contents by their digest.
tree_of() {
    (cd "$1" && find . -printf '%p %y %s\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# Fails unless the folder STICK, with no stick mounted at it, holds what it
# held when the stick was pulled (TREE): nothing was written there.
expect_bare_as_pulled() {
    local stick=$1 tree=$2
    mountpoint -q "$stick" && e2e_fail "a disk is mounted at $stick"
    [[ "$(tree_of "$stick")" == "$tree" ]] ||
        e2e_fail "something was written under the folder the stick was mounted on: $(tree_of "$stick" | tr '\n' ' ')"
}

# Writes the test note into FOLDER as TITLE.qpxml, titled TITLE, its
# window LEFT pixels from the screen's left edge, and with its item Bread
# named BREAD (Bread where none is given).
note_at() {
    local folder=$1 title=$2 left=$3 bread=${4:-Bread}
    e2e_fixture_note "$WORK" "$title"
    sed -e "s|<WindowLeft>[0-9]*</WindowLeft>|<WindowLeft>$left</WindowLeft>|" \
        -e "s|<Name>Bread</Name>|<Name>$bread</Name>|" "$WORK/$title.qpxml" >"$folder/$title.qpxml"
    rm "$WORK/$title.qpxml"
}

# Fails unless the note file FILE says TEXT, with its lines joined, COUNT
# times (with "+" after it, at least COUNT times).
expect_said_times() {
    local file=$1 count=$2 text=$3 said
    said=$(tr -s ' \n\t' ' ' <"$file" | { grep -oF -- "$text" || true; } | wc -l)
    if [[ "$count" == *+ ]]; then
        ((said >= ${count%+})) && return 0
    else
        ((said == count)) && return 0
    fi
    e2e_fail "$(basename "$file") says '$text' $said times, not $count"
}

# Whether the note file FILE says TEXT, with its lines joined.
file_says() {
    tr -s ' \n\t' ' ' <"$1" | grep -qF -- "$2"
}

# The notes in a folder "sub" of a stick that are reached through symbolic
# links, by title: the path each is opened by (set up by
# linked_notes_on_pulled_stick), and where its window stands.
declare -A LINKED_PATH=([Lunch]=Notes/Lunch.qpxml [Pantry]=Pantry.qpxml)
declare -A LINKED_LEFT=([Lunch]=120 [Pantry]=500)
LINKED_NOTES=(Lunch Pantry)

# The notes of LINKED_NOTES in a folder "sub" of a stick of the kind KIND
# ("ext4", "fat") mounted at the folder STICK, each reached through a
# symbolic link: Lunch through the link ~/Notes to that folder, Pantry
# through the link ~/Pantry.qpxml to its file there. The stick is pulled,
# and a folder "sub" stands under the bare mount point, a copy the user made
# earlier, with an earlier Lunch in it and no Pantry: Lunch's path leads to
# that earlier Lunch, Pantry's link to no file. Ctrl+S and File > Save
# Note through F10 in each note, Ctrl+Q and the termination signal each
# refuse and say that the disk is no longer mounted there; the notes keep
# their changes, and nothing is written under the mount point. The stick put
# back, Ctrl+S writes each note onto it, with the messages pasted into it.
linked_notes_on_pulled_stick() {
    local kind=$1 stick=$2 tree title window names=() paths=() first last count said
    local -A window_of=()
    first=${LINKED_NOTES[0]}
    last=${LINKED_NOTES[-1]}
    e2e_step "$kind: notes in a folder of a stick, reached through links: ${LINKED_NOTES[*]}"
    rm -f "$ext4_image" "$fat_image"
    mkdir -p "$stick"
    "${kind}_plug" "$stick"
    E2E_MOUNTS+=("$stick")
    mkdir "$stick/sub"
    rm -f "$HOME/Notes"
    ln -s "$stick/sub" "$HOME/Notes"
    for title in "${LINKED_NOTES[@]}"; do
        note_at "$stick/sub" "$title" "${LINKED_LEFT[$title]}"
        # A note's own link to its file in that folder.
        if [[ "${LINKED_PATH[$title]}" != Notes/* ]]; then
            rm -f "$HOME/${LINKED_PATH[$title]}"
            ln -s "$stick/sub/$title.qpxml" "$HOME/${LINKED_PATH[$title]}"
        fi
        names+=("$title*")
        paths+=("$HOME/${LINKED_PATH[$title]}")
    done
    e2e_empty_note_list
    e2e_launch "${paths[@]}"
    for title in "${LINKED_NOTES[@]}"; do
        window_of[$title]=$(e2e_wait_window "$title")
    done
    e2e_wait_no_window "About Quillpads"
    for title in "${LINKED_NOTES[@]}"; do
        e2e_focus "${window_of[$title]}"
        e2e_add_item "${window_of[$title]}" 3 "Eggs for $title"
    done
    e2e_wait_window_names "${names[@]}"

    e2e_step "$kind: pulling the stick; a folder sub, an earlier copy, stands under its mount point"
    "${kind}_ready_again"
    umount "$stick"
    e2e_wait_until "the stick is still mounted" bare_and_empty "$stick"
    mkdir "$stick/sub"
    note_at "$stick/sub" Lunch 120 "Earlier bread"
    tree=$(tree_of "$stick")

    for title in "${LINKED_NOTES[@]}"; do
        window=${window_of[$title]}
        e2e_step "$kind: $title: Ctrl+S refuses and says why; the notes stay changed"
        e2e_focus "$window"
        e2e_key ctrl+s
        e2e_wait_program_dialog Quillpads >/dev/null
        e2e_shot "$kind-$title-save-refused"
        copy_message_into "$window" 0 "${names[@]}"
        expect_bare_as_pulled "$stick" "$tree"

        e2e_step "$kind: $title: File > Save Note through F10 refuses and says why"
        e2e_focus "$window"
        # F10 opens the colour note's menus with File's open; Left goes back
        # to the menus, Right opens File at New Note; four down is Save Note.
        e2e_key F10 Left Right Down Down Down Down Return
        e2e_wait_program_dialog Quillpads >/dev/null
        e2e_shot "$kind-$title-f10-refused"
        copy_message_into "$window" 1 "${names[@]}"
        expect_bare_as_pulled "$stick" "$tree"
    done

    e2e_step "$kind: Ctrl+Q stops with the message; the notes stay"
    e2e_focus "${window_of[$first]}"
    e2e_key ctrl+q
    e2e_wait_program_dialog Quillpads >/dev/null
    e2e_shot "$kind-linked-quit-refused"
    e2e_expect_running
    copy_message_into "${window_of[$first]}" 2 "${names[@]}"
    expect_bare_as_pulled "$stick" "$tree"

    e2e_step "$kind: the termination signal stops with the message; the notes stay"
    kill -TERM "$QP_PID"
    e2e_wait_program_dialog Quillpads 30 >/dev/null
    e2e_shot "$kind-linked-signal-refused"
    e2e_expect_running
    copy_message_into "${window_of[$last]}" 3 "${names[@]}"
    expect_bare_as_pulled "$stick" "$tree"

    e2e_step "$kind: the earlier copy taken away, the stick mounted again; Ctrl+S writes onto it"
    rm -r "$stick/sub"
    "${kind}_put_back" "$stick"
    for title in "${LINKED_NOTES[@]}"; do
        e2e_focus "${window_of[$title]}"
        e2e_key ctrl+s
        e2e_wait_file_contains "$stick/sub/$title.qpxml" "<Name>Eggs for $title</Name>"
    done
    e2e_wait_window_names "${LINKED_NOTES[@]}"
    e2e_find_program_dialog Quillpads && e2e_fail "a save on the stick put back asked or refused"
    for title in "${LINKED_NOTES[@]}"; do
        [[ -L "$HOME/${LINKED_PATH[$title]%%/*}" ]] || e2e_fail "the link to $title was replaced"
        # Each note holds the messages of its own saves, the first that of
        # the quit too, which stopped at a note it could not write, and the
        # last that of the signal, which names every note.
        count=2
        [[ "$title" != "$first" ]] || count=$((count + 1))
        [[ "$title" != "$last" ]] || count=$((count + ${#LINKED_NOTES[@]}))
        expect_said_times "$stick/sub/$title.qpxml" "$count" \
            "The disk that held this note is no longer mounted at \"$stick\""
        expect_said_times "$stick/sub/$title.qpxml" 2 \
            "<Note>The file \"$HOME/${LINKED_PATH[$title]}\" could not be written."
        e2e_expect_said "$stick/sub/$title.qpxml" "Mount the disk again at \"$stick\" and save again"
    done
    # The quit's message names the note it stopped at, the signal's every
    # note, each with its file's whole path and the reason.
    local quit_named=""
    for title in "${LINKED_NOTES[@]}"; do
        said="\"$title\" The file \"$HOME/${LINKED_PATH[$title]}\" could not be written. The disk that held this note is no longer mounted at \"$stick\""
        e2e_expect_said "$stick/sub/$last.qpxml" "$said"
        ! file_says "$stick/sub/$first.qpxml" "$said" || quit_named=$title
    done
    [[ -n "$quit_named" ]] || e2e_fail "the quit's message names no note with its path and reason"
    e2e_expect_said "$stick/sub/$first.qpxml" "<Note>A note could not be written, so Quillpads did not quit!"
    if ((${#LINKED_NOTES[@]} == 1)); then
        e2e_expect_said "$stick/sub/$last.qpxml" "<Note>A note could not be written, so Quillpads did not quit!"
    else
        e2e_expect_said "$stick/sub/$last.qpxml" \
            "<Note>${#LINKED_NOTES[@]} notes could not be written, so Quillpads did not quit!"
    fi

    e2e_step "$kind: quitting; the folder under the stick is empty"
    e2e_key ctrl+q
    e2e_expect_clean_exit
    umount "$stick"
    e2e_wait_until "the stick is still mounted" bare_and_empty "$stick"
}

pulled_and_put_back ext4 "$HOME/stick"
pulled_and_put_back fat "$HOME/fat-stick"
linked_notes_on_pulled_stick ext4 "$HOME/stick"
linked_notes_on_pulled_stick fat "$HOME/fat-stick"
e2e_log "passed"
