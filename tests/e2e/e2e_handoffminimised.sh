#!/usr/bin/env bash
# Under a window manager (openbox), a minimised note that a later launch hands
# over comes back without taking the keyboard from the note the user types
# into, as the request's new notes do; once the request is done its last note
# comes to the front and takes the keyboard. The user types into the note
# Typing while three minimised notes, one of each window kind, come back in
# the middle of a request of 40 large notes: the keyboard stays with Typing
# (no other window is ever the active one before the last note comes), the
# keys change Typing alone, and each minimised note comes back where it
# stood. A minimised note of each kind handed over alone comes back, to the
# front, and takes the keyboard.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup cmp openbox

docs="$HOME/Documents"
handed="$docs/handed"
mkdir -p "$handed"
# The note typed into, and the minimised notes by kind, each at a place of
# its own beside where the new notes open (120,90).
kinds=(ColorWindow NormalWindow MetalWindow)
declare -A title=([ColorWindow]="Min colour" [NormalWindow]="Min standard" [MetalWindow]="Min metal")
declare -A place=([ColorWindow]="420 90" [NormalWindow]="720 90" [MetalWindow]="420 450")
# A note TITLE in the Documents folder of window kind KIND at LEFT TOP.
placed_note() {
    local title=$1 kind=$2 left=$3 top=$4
    e2e_fixture_note "$docs" "$title"
    sed -i "s|<WindowType>ColorWindow</WindowType>|<WindowType>$kind</WindowType>|;
            s|<WindowLeft>120</WindowLeft>|<WindowLeft>$left</WindowLeft>|;
            s|<WindowTop>90</WindowTop>|<WindowTop>$top</WindowTop>|" "$docs/$title.qpxml"
}
placed_note Typing ColorWindow 800 440
for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2086 # the place is two numbers
    placed_note "${title[$kind]}" "$kind" ${place[$kind]}
done
# The request: 40 notes large enough that it takes a while to work off,
# with a minimised note after the 4th, the 8th and the 12th.
request=()
for i in $(seq 40); do
    e2e_heavy_note "$handed/New $i.qpxml" "New $i" 40000
    request+=("$handed/New $i.qpxml")
    ((i % 4 == 0 && i <= 12)) && request+=("$docs/${title[${kinds[i / 4 - 1]}]}.qpxml")
done
cp -r "$handed" "$WORK/handed-before"
e2e_empty_note_list

e2e_window_manager

e2e_step "starting the program with Typing and a note of each kind"
e2e_launch "$docs/Typing.qpxml" "$docs/Min colour.qpxml" "$docs/Min standard.qpxml" "$docs/Min metal.qpxml"
typing=$(e2e_wait_window Typing)
e2e_wait_no_window "About Quillpads"
e2e_wait_window_names Typing "Min colour" "Min standard" "Min metal"
e2e_shot start
declare -A window geometry
for kind in "${kinds[@]}"; do
    window[$kind]=$(e2e_wait_window "${title[$kind]}")
    e2e_geometry "${window[$kind]}"
    geometry[$kind]="$WX $WY $WW $WH"
done

# The name of the active window ("none" when no window is).
active_name() {
    local id
    id=$(xdotool getactivewindow 2>/dev/null) && xdotool getwindowname "$id" 2>/dev/null || echo none
}
# Whether the active window's whole name matches NAME (a regular
# expression); WHY tells which window is active.
is_active() {
    local now
    now=$(active_name)
    [[ "$now" =~ ^($1)$ ]] && return 0
    WHY="the active window is '$now'"
    return 1
}
# Activates the window through the window manager, as a click on it does.
activate() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowactivate "$1"
    e2e_sync "$1"
}
# Minimises the notes of the given kinds and gives Typing the keyboard.
minimise() {
    local kind
    for kind in "$@"; do
        xdotool windowminimize --sync "${window[$kind]}"
        e2e_wait_no_window "${title[$kind]}"
    done
    activate "$typing"
    e2e_wait_until "Typing is not the active window" is_active 'Typing\*?'
}
# Whether the window manager shows each note of the given kinds again (not
# minimised). Each is asked by its window: a search of every window by name
# takes half a second, and more while the program opens large notes.
back() {
    local kind
    for kind in "$@"; do
        xprop -id "${window[$kind]}" WM_STATE 2>/dev/null | grep -q 'window state: Normal' ||
            { WHY="${title[$kind]} is not back"; return 1; }
    done
}
# Whether each note of the given kinds is back on the screen where it stood.
back_where_they_stood() {
    local kind
    back "$@" || return 1
    for kind in "$@"; do
        # shellcheck disable=SC2086 # the geometry is four numbers
        e2e_geometry_is "${window[$kind]}" ${geometry[$kind]} 0 || { WHY="${title[$kind]} is $WHY"; return 1; }
    done
}
# The number of the request's new notes that are open.
new_notes() {
    xwininfo -root -tree | grep -cE '"New [0-9]+\*?"' || true
}

e2e_step "minimising a note of each kind and typing into Typing's note text"
minimise "${kinds[@]}"
e2e_shot minimised
e2e_click "$typing" 120 "$(e2e_row_y 0)"
e2e_click "$typing" 120 240
e2e_type "Before"

e2e_step "a later launch hands over 40 notes and the three minimised ones; typing on while they open"
code=$(e2e_run "${request[@]}")
[[ "$code" == 0 ]] || e2e_fail "the later launch ended with $code"
# Keys are typed, and the active window looked at, until the three notes are
# back, and on while fewer than 30 of the new notes are open (the last one
# comes to the front once all are). A space would tick the selected item of a
# note that took the keyboard.
typed=""
seen=()
# Looks at the active window and types " x" until CONDITION (a command with
# its arguments) holds; false when it does not within SECONDS.
type_until() {
    local deadline=$(($(date +%s) + $1))
    shift
    while ! "$@"; do
        (($(date +%s) < deadline)) || return 1
        seen+=("$(active_name)")
        xdotool key --delay 20 space x
        typed+=" x"
    done
}
# Looks at the active window and types " x" until TARGET of the new notes are
# open, for as long as more of them open: false once none has opened for
# E2E_WAIT seconds (opening 30 large notes on a busy machine takes longer than
# a wait for one condition).
type_while_opening() {
    local target=$1 opened=-1 grew=0 now
    while now=$(new_notes) && ((now < target)); do
        if ((now > opened)); then
            opened=$now
            grew=$(date +%s)
        fi
        (($(date +%s) - grew < E2E_WAIT)) || return 1
        seen+=("$(active_name)")
        xdotool key --delay 20 space x
        typed+=" x"
    done
}
type_until "$E2E_WAIT" back "${kinds[@]}" || e2e_fail "the minimised notes did not come back: $WHY"
count=$(new_notes)
((count < 30)) || e2e_fail "$count of the 40 new notes were open before the minimised notes were seen back: make the notes larger"
e2e_log "the minimised notes are back with $count of the 40 new notes open; typed '$typed'"
e2e_shot back
type_while_opening 30 || e2e_fail "30 of the new notes are not open: $(new_notes) are, and none opened for ${E2E_WAIT}s"
e2e_log "typed '$typed' in all"
back_where_they_stood "${kinds[@]}" || e2e_fail "the minimised notes did not come back where they stood: $WHY"

e2e_step "once the request is done its last note comes to the front"
last_has_keyboard() {
    is_active "New 40"
}
e2e_wait_while_growing "the last note of the request does not take the keyboard" last_has_keyboard new_notes
count=$(new_notes)
[[ "$count" == 40 ]] || e2e_fail "the last note took the keyboard with $count of the 40 notes open"
e2e_shot done
others=$(printf '%s\n' "${seen[@]}" | grep -vxE 'Typing\*?' | sort -u | tr '\n' ',' || true)
[[ -z "$others" ]] || e2e_fail "the keyboard left Typing while the request was worked off: $others"
e2e_find_window 'Typing\*' || e2e_fail "the typed note is not marked changed (windows: $(e2e_window_names | tr '\n' ','))"
changed=$(e2e_window_names | grep -E '^(New [0-9]+|Min .*)\*$' || true)
[[ -z "$changed" ]] || e2e_fail "keys reached other notes: $(tr '\n' ',' <<<"$changed")"

for kind in "${kinds[@]}"; do
    e2e_step "${title[$kind]}, minimised, handed over alone, comes back to the front and takes the keyboard"
    minimise "$kind"
    code=$(e2e_run "$docs/${title[$kind]}.qpxml")
    [[ "$code" == 0 ]] || e2e_fail "the later launch ended with $code"
    e2e_wait_until "${title[$kind]} does not take the keyboard" is_active "${title[$kind]}"
    e2e_wait_until "${title[$kind]} did not come back where it stood" back_where_they_stood "$kind"
    e2e_shot "alone-$kind"
done

e2e_step "quitting"
activate "$typing"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_expect_note_text "$docs/Typing.qpxml" "Before$typed"
e2e_expect_files_as "$WORK/handed-before" "$handed"
e2e_log "passed"
