#!/usr/bin/env bash
# An export never replaces the file of an open note. File > Export Note > As
# Plain Text... (through F10) onto the note's own file, and As HTML... onto
# another open note's file, are refused with a message and write nothing; so
# is As Plain Text... onto the note's own file reached through its folder
# mounted at a second place (where the test may mount: as root), and so is a
# copy of the note (Ctrl+Shift+S, "Save Note As a Copy...") onto the other
# open note's file, and onto the note's own file reached through a symbolic
# link to its folder. The save dialog asks first about none of these files
# whether to replace it: the message is the one answer. Both notes open again
# at the next start. An export onto a free name still writes.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

docs="$HOME/Documents"
e2e_fixture_note "$docs" Groceries
e2e_fixture_note "$docs" Tools
e2e_empty_note_list
groceries_sum=$(md5sum <"$docs/Groceries.qpxml")
tools_sum=$(md5sum <"$docs/Tools.qpxml")

expect_unchanged() {
    [[ "$(md5sum <"$docs/Groceries.qpxml")" == "$groceries_sum" ]] || e2e_fail "Groceries.qpxml was changed"
    [[ "$(md5sum <"$docs/Tools.qpxml")" == "$tools_sum" ]] || e2e_fail "Tools.qpxml was changed"
}

# Exports the front note through F10 (File is opened with Right; Export Note
# is the sixth item down, its formats open with Right) in the format DOWN
# steps into the submenu, typing PATH into the save dialog titled TITLE.
export_to() {
    local down=$1 title=$2 path=$3 dialog keys=(F10 Left Right Down Down Down Down Down Down Right)
    for ((i = 0; i < down; ++i)); do keys+=(Down); done
    e2e_focus "$groceries"
    e2e_key "${keys[@]}" Return
    dialog=$(e2e_wait_window "$title")
    e2e_focus "$dialog"
    # The suggested name is selected: typing replaces it.
    e2e_type "$path"
    e2e_key Return
}

e2e_step "starting the program with two notes"
e2e_launch "$docs/Groceries.qpxml" "$docs/Tools.qpxml"
groceries=$(e2e_wait_window Groceries)
e2e_wait_window Tools >/dev/null
e2e_wait_no_window "About Quillpads"

e2e_step "As Plain Text... onto the note's own file: refused, unasked"
export_to 0 "Save as a Plain Text File" "$docs/Groceries.qpxml"
e2e_refused_unasked "Save as a Plain Text File" refused-own
e2e_wait_window_names Groceries Tools
expect_unchanged

e2e_step "As HTML... onto the other open note's file: refused, unasked"
export_to 1 "Save as a HTML Plain Text File" "$docs/Tools.qpxml"
e2e_refused_unasked "Save as a HTML Plain Text File" refused-other
e2e_wait_window_names Groceries Tools
expect_unchanged

e2e_step "As Plain Text... onto the note's own file through a bind mount of its folder: refused, unasked"
if e2e_bind_mount "$docs" "$HOME/bound"; then
    export_to 0 "Save as a Plain Text File" "$HOME/bound/Groceries.qpxml"
    e2e_refused_unasked "Save as a Plain Text File" refused-bound
    e2e_wait_window_names Groceries Tools
    expect_unchanged
else
    e2e_log "no bind mount here (it needs root): step left out"
fi

# Opens the front note's "Save Note As a Copy..." dialog with Ctrl+Shift+S
# and chooses PATH in it.
copy_to() {
    local dialog
    e2e_focus "$groceries"
    e2e_key ctrl+shift+s
    dialog=$(e2e_wait_window "Save Your Note")
    e2e_focus "$dialog"
    e2e_type "$1"
    e2e_key Return
}

e2e_step "Save Note As a Copy... onto the other open note's file: refused, unasked"
copy_to "$docs/Tools.qpxml"
e2e_refused_unasked "Save Your Note" refused-copy-other
e2e_wait_window_names Groceries Tools
expect_unchanged

e2e_step "Save Note As a Copy... onto the note's own file through a link to its folder: refused, unasked"
ln -s "$docs" "$HOME/linked"
copy_to "$HOME/linked/Groceries.qpxml"
e2e_refused_unasked "Save Your Note" refused-copy-own
e2e_wait_window_names Groceries Tools
expect_unchanged

e2e_step "As Plain Text... onto a free name writes the export"
export_to 0 "Save as a Plain Text File" "$docs/Groceries export.txt"
e2e_wait_file_contains "$docs/Groceries export.txt" "[ ] Bread"
e2e_wait_window_names Groceries Tools

e2e_step "quitting and starting again: both notes open"
e2e_focus "$groceries"
e2e_key ctrl+q
e2e_expect_clean_exit
expect_unchanged
e2e_launch
e2e_wait_window Groceries >/dev/null
e2e_wait_window Tools >/dev/null
e2e_wait_no_window "About Quillpads"
e2e_sync
e2e_find_program_dialog Quillpads && e2e_fail "a note could not be opened again"
quillpads_note=$(e2e_wait_window Groceries)
e2e_focus "$quillpads_note"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
