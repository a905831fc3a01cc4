#!/usr/bin/env bash
# The program's own windows, reached from the menus as a user reaches them:
# the splash and the about box, the preferences window (each tab; Save writes
# the file, Cancel leaves it alone), the colour editor of a colour note, the
# hot-key list and the update check. Screenshots of each go to the build
# folder for a person to look at.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup md5sum

# The update check goes to a loopback port where nobody listens: the silent
# check at start-up says nothing, the one asked for reports the failure.
export QUILLPADS_UPDATE_URL="https://127.0.0.1:9/apps/qpd/qpd_version.xml"
PREFS="$XDG_CONFIG_HOME/Quillpads/Quillpads Preferences.qppref"

# Opens the pop-up of all menus from the colour note's menu glyph and walks
# it with the keys given (Down, Right, Up ..., Return).
menu_keys() {
    e2e_focus "$note"
    e2e_click "$note" $((250 - 7)) 7
    e2e_key "$@"
}

# Clicks at the fractions FX FY (in thousandths) of the window's width and
# height: the program's own windows grow with the desktop's fonts.
click_at() {
    local id=$1 fx=$2 fy=$3
    e2e_geometry "$id"
    e2e_click "$id" $((WW * fx / 1000)) $((WH * fy / 1000))
}

# Prints the id of the program's visible window named NAME (a message box,
# which a search by name alone does not always find), waiting up to 10 s.
program_window() {
    local name=$1 id i
    for i in $(seq 200); do
        for id in $(xdotool search --onlyvisible --pid "$QP_PID" 2>/dev/null || true); do
            if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$name" ]]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.05
    done
    e2e_fail "no window named '$name' (windows: $(e2e_window_names | tr '\n' ','))"
}

# The value that the preferences file holds for a Boolean key: true or false.
stored_boolean() {
    grep -A1 "<key>$1</key>" "$PREFS" | sed -n '2s/[^a-z]//gp'
}

e2e_step "starting the program: the splash stays in front of the note and closes by itself"
e2e_launch
splash=$(e2e_wait_window "About Quillpads")
note=$(e2e_wait_window Untitled)
# The note comes up after the splash; xwininfo lists the windows from the
# top-most down.
for i in $(seq 20); do
    front=$(xwininfo -root -children | grep -oE '"(About Quillpads|Untitled)"' | head -n1)
    [[ "$front" == '"About Quillpads"' ]] && break
    sleep 0.05
done
[[ "$front" == '"About Quillpads"' ]] || e2e_fail "the note covers the splash (in front: $front)"
e2e_shot splash
e2e_wait_no_window "About Quillpads" 4
sleep 1
[[ "$(e2e_window_names)" == "Untitled" ]] || e2e_fail "the silent update check showed something: $(e2e_window_names)"

e2e_step "the preferences window (Ctrl+,), every tab"
e2e_focus "$note"
e2e_key ctrl+comma
prefs=$(e2e_wait_window "Quillpads Preferences")
sleep 0.3
e2e_shot prefs-general
click_at "$prefs" 424 71
e2e_shot prefs-saving
click_at "$prefs" 688 71
e2e_shot prefs-formats
click_at "$prefs" 835 71
e2e_shot prefs-printing

e2e_step "Save stores a changed box and writes the file at once"
click_at "$prefs" 163 71
click_at "$prefs" 108 264   # "Auto Add a Blank Line to Note Windows"
click_at "$prefs" 598 931   # Save
e2e_wait_no_window "Quillpads Preferences"
e2e_wait_file_contains "$PREFS" "<key>AutoAdd</key>"
[[ "$(stored_boolean AutoAdd)" == false ]] || e2e_fail "AutoAdd is stored as '$(stored_boolean AutoAdd)'"
[[ "$(stored_boolean VersionChecking)" == true ]] || e2e_fail "VersionChecking was not stored"

e2e_step "Cancel leaves the file untouched"
before=$(md5sum <"$PREFS")
e2e_focus "$note"
e2e_key ctrl+comma
prefs=$(e2e_wait_window "Quillpads Preferences")
click_at "$prefs" 108 355   # "Check for a new version when Quillpads launches"
click_at "$prefs" 400 931   # Cancel
e2e_wait_no_window "Quillpads Preferences"
[[ "$(md5sum <"$PREFS")" == "$before" ]] || e2e_fail "Cancel changed the preferences file"

e2e_step "the colour editor from the colour menu; Return presses Finished"
e2e_focus "$note"
e2e_click "$note" 90 293   # the colour name at the note's foot opens its colour menu
e2e_key Up Return          # its last row: "Customize Colors"
editor=$(e2e_wait_window "Custom Colors")
e2e_shot colour-editor
e2e_focus "$editor"
e2e_key Return
e2e_wait_no_window "Custom Colors"

e2e_step "the about box (File > About Quillpads...), closed with its button, then with Ctrl+W"
menu_keys Down Right Up Up Up Return
about=$(e2e_wait_window "About Quillpads")
sleep 2.5   # past the splash's time: the about box stays
e2e_wait_window "About Quillpads" 1 >/dev/null
e2e_shot about
# The upper part of "Close", where the information text reaches over it.
click_at "$about" 833 773
e2e_wait_no_window "About Quillpads" 2
menu_keys Down Right Up Up Up Return
about=$(e2e_wait_window "About Quillpads")
e2e_focus "$about"
e2e_key ctrl+w
e2e_wait_no_window "About Quillpads"

e2e_step "the hot-key list (Info > Additional Hot Keys...), closed with Ctrl+W"
menu_keys Up Right Return
hotkeys=$(e2e_wait_window "Useful Hotkeys in Quillpads")
e2e_shot hotkeys
e2e_focus "$hotkeys"
e2e_key ctrl+w
e2e_wait_no_window "Useful Hotkeys in Quillpads"

e2e_step "File > Check for New Version reports that the server cannot be reached"
menu_keys Down Right Up Up Return
message=$(program_window Quillpads)
e2e_shot update-check-failed
e2e_focus "$message"
e2e_key Return
sleep 0.5
[[ "$(e2e_window_names)" == "Untitled" ]] || e2e_fail "the message is still open: $(e2e_window_names)"

e2e_step "quitting"
e2e_focus "$note"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
