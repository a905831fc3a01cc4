#!/usr/bin/env bash
# Taking notes off the Notes menu with the keyboard alone: Remove From
# Menu... opens the list of notes; Space ticks the chosen note, Tab reaches
# the trash box and Okay. The ticked note leaves the note-file list and its
# file goes to the trash under a free name (the trash already holds one of
# that name); the note that stays open keeps its place on the list.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

list_file=$QP_NOTE_LIST
trash="$XDG_DATA_HOME/Trash/files"
data="$(dirname "$0")/../data/Groceries.qpxml"

e2e_step "listing two notes, one of them open at start-up"
mkdir -p "$(dirname "$list_file")" "$trash"
cp "$data" "$HOME/Documents/Groceries.qpxml"
sed 's|<NoteTitle>Groceries</NoteTitle>|<NoteTitle>Plans</NoteTitle>|' "$data" >"$HOME/Documents/Plans.qpxml"
echo "an older note" >"$trash/Plans.qpxml"
entry() {
    printf '\t<QuillpadFileInfo>\n\t\t<AutoOpen>%s</AutoOpen>\n\t\t<FileData>%s</FileData>\n' \
        "$3" "$(printf %s "$2" | base64 -w0)"
    printf '\t\t<MenuName>%sMenuItem</MenuName>\n\t\t<MenuText>%s</MenuText>\n' "$1" "$1"
    printf '\t\t<WasOpenWhenQuit>False</WasOpenWhenQuit>\n\t</QuillpadFileInfo>\n'
}
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<Root>'
    entry Groceries "$HOME/Documents/Groceries.qpxml" True
    entry Plans "$HOME/Documents/Plans.qpxml" False
    echo '</Root>'
} >"$list_file"

e2e_step "starting the program"
e2e_launch
note=$(e2e_wait_window Groceries)
e2e_focus "$note"

e2e_step "choosing Remove From Menu... from the note's menu"
# Notes is the pop-up's fourth menu; Remove From Menu... its second item.
e2e_glyph_menu "$note" Down Down Down Down Right Down Return
remove=$(e2e_wait_window "Delete From Note List")
e2e_focus "$remove"

e2e_step "ticking Plans and the trash box, then Okay, by the keyboard"
# The list has the focus: Down selects Groceries, Down again Plans.
e2e_key Down Down space
e2e_shot list-focused
e2e_key Tab space
e2e_shot ticked
e2e_key Tab Tab space
e2e_wait_no_window "Delete From Note List"

e2e_step "checking the files"
moved_to_trash() {
    [[ ! -e "$HOME/Documents/Plans.qpxml" ]] || { WHY="Plans.qpxml is still in Documents"; return 1; }
    grep -q "<NoteTitle>Plans</NoteTitle>" "$trash/Plans001.qpxml" 2>/dev/null ||
        { WHY="the trash has no Plans001.qpxml with the note (trash: $(ls "$trash" | tr '\n' ' '))"; return 1; }
}
e2e_wait_until "the ticked note did not go to the trash" moved_to_trash
grep -q "an older note" "$trash/Plans.qpxml" || e2e_fail "the older Plans.qpxml in the trash was replaced"
[[ -f "$HOME/Documents/Groceries.qpxml" ]] || e2e_fail "Groceries.qpxml left Documents"
e2e_expect_running
e2e_wait_window Groceries >/dev/null

e2e_step "quitting"
e2e_focus "$note"
e2e_key ctrl+q
e2e_expect_clean_exit
grep -q "<MenuText>Groceries</MenuText>" "$list_file" || e2e_fail "Groceries left the note-file list"
! grep -q "<MenuText>Plans</MenuText>" "$list_file" || e2e_fail "Plans is still on the note-file list"
e2e_log "passed"
