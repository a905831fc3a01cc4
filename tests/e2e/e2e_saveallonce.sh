#!/usr/bin/env bash
# With "Save All Notes" chosen, Save Note (Ctrl+S, F10 and the menu glyph)
# saves the note in front once, however its save is answered, and writes
# every other changed note: the question about a file another program
# changed comes once (Escape keeps the file), and a new note's save dialog,
# cancelled, does not open again. Each time the other changed note is
# written by the same command.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

docs="$HOME/Documents"
fixture="$(dirname "$0")/../data/Groceries.qpxml"
e2e_fixture_note "$docs" Groceries
e2e_fixture_note "$docs" Tools
e2e_empty_note_list
cat >"$XDG_CONFIG_HOME/Quillpads/Quillpads Preferences.qppref" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>SaveAllNotes</key>
	<true/>
</dict>
</plist>
EOF

# Whether the file NAME holds TEXT, or a dialog of the program stands open
# (which the test then fails on).
saved_or_asked() {
    e2e_file_holds "$docs/$1" "$2" || e2e_find_program_dialog "$3"
}
expect_saved_without_asking() {
    e2e_wait_until "$1 was not saved" saved_or_asked "$1" "$2" "$3"
    e2e_sync
    e2e_find_program_dialog "$3" && e2e_fail "the note saved was asked about a second time"
    e2e_file_holds "$docs/$1" "$2" || e2e_fail "$1 was not saved"
}

e2e_step "starting the program with two notes, each changed"
e2e_launch "$docs/Groceries.qpxml" "$docs/Tools.qpxml"
groceries=$(e2e_wait_window Groceries)
tools=$(e2e_wait_window Tools)
e2e_wait_no_window "About Quillpads"
e2e_focus "$tools"
e2e_add_item "$tools" 3 "Nails"
e2e_focus "$groceries"
e2e_add_item "$groceries" 3 "Eggs"
e2e_wait_window_names 'Groceries*' 'Tools*'

e2e_step "another program renames its version over the front note's file"
sed 's|<Name>Bread</Name>|<Name>Butter</Name>|' "$fixture" >"$docs/.other.tmp"
mv -f "$docs/.other.tmp" "$docs/Groceries.qpxml"
their_sum=$(md5sum <"$docs/Groceries.qpxml")

e2e_step "Ctrl+S asks once; Escape keeps the file, and the other note is written"
e2e_focus "$groceries"
e2e_key ctrl+s
question=$(e2e_wait_program_dialog Quillpads)
e2e_shot question
e2e_focus "$question"
e2e_key Escape
expect_saved_without_asking Tools.qpxml "<Name>Nails</Name>" Quillpads
[[ "$(md5sum <"$docs/Groceries.qpxml")" == "$their_sum" ]] || e2e_fail "the other program's file was overwritten"
e2e_wait_window_names 'Groceries*' Tools

e2e_step "File > Save Note through F10, and through the menu glyph: each asks once, the other note is written"
row=4
for route in f10 glyph; do
    e2e_focus "$tools"
    e2e_add_item "$tools" "$row" "Tape-$route"
    row=$((row + 1))
    e2e_focus "$groceries"
    if [[ $route == f10 ]]; then
        e2e_key F10 Left Right Down Down Down Down Return
    else
        # A click on the colour note's menu glyph; File opens with Right.
        e2e_glyph_menu "$groceries" Down Right Down Down Down Down Return
    fi
    question=$(e2e_wait_program_dialog Quillpads)
    e2e_shot "question-$route"
    e2e_focus "$question"
    e2e_key Escape
    expect_saved_without_asking Tools.qpxml "<Name>Tape-$route</Name>" Quillpads
    [[ "$(md5sum <"$docs/Groceries.qpxml")" == "$their_sum" ]] || e2e_fail "the other program's file was overwritten"
    e2e_wait_window_names 'Groceries*' Tools
done

e2e_step "Ctrl+S asks again; Replace (Alt+R) writes the front note"
e2e_focus "$groceries"
e2e_key ctrl+s
question=$(e2e_wait_program_dialog Quillpads)
e2e_focus "$question"
e2e_key alt+r
e2e_wait_file_contains "$docs/Groceries.qpxml" "<Name>Eggs</Name>"
e2e_wait_window_names Groceries Tools

e2e_step "a new note: Ctrl+S shows its save dialog once; Escape cancels it, the other note is written"
e2e_focus "$tools"
e2e_add_item "$tools" 6 "Glue"
e2e_focus "$groceries"
e2e_key ctrl+n
untitled=$(e2e_wait_window Untitled)
e2e_focus "$untitled"
e2e_add_item "$untitled" 0 "Stamps"
e2e_wait_window_names Groceries 'Tools*' 'Untitled*'
e2e_key ctrl+s
dialog=$(e2e_wait_program_dialog "Save Your Note")
e2e_shot save-dialog
e2e_focus "$dialog"
e2e_key Escape
expect_saved_without_asking Tools.qpxml "<Name>Glue</Name>" "Save Your Note"
e2e_find_program_dialog Quillpads && e2e_fail "the pass asked about the note in front again"
e2e_wait_window_names Groceries Tools 'Untitled*'

e2e_step "the quit writes the new note without a dialog"
e2e_focus "$untitled"
e2e_key ctrl+q
e2e_expect_clean_exit
grep -rlF --include='*.qpxml' "<Name>Stamps</Name>" "$HOME" >/dev/null || e2e_fail "the quit did not write the new note"
e2e_log "passed"
