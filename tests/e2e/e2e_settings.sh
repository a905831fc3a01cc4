#!/usr/bin/env bash
# The program's own windows, reached from the menus as a user reaches them:
# the splash and the about box, the preferences window (each tab; Save writes
# the file, Cancel and Escape leave it alone), the colour editor of a colour note, the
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

# The value that the preferences file holds for a Boolean key: true or false.
stored_boolean() {
    grep -A1 "<key>$1</key>" "$PREFS" | sed -n '2s/[^a-z]//gp'
}

# The program's windows named "About Quillpads" or "Untitled" that are
# shown, one a line, from the top-most down (xwininfo lists the windows from
# the top-most down, hidden ones too).
shown_splash_and_note() {
    local line id re='"(About Quillpads|Untitled)"'
    while read -r line; do
        id=$(grep -oE '^0x[0-9a-f]+' <<<"$line") || continue
        [[ "$line" =~ $re ]] || continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        echo "${BASH_REMATCH[1]}"
    done < <(xwininfo -root -children | sed 's/^ *//')
}

e2e_step "starting the program: the splash stays in front of the note and closes by itself"
e2e_launch
splash=$(e2e_wait_window "About Quillpads")
note=$(e2e_wait_window Untitled)
# The note comes up after the splash, which then raises itself again. Once
# the program has acted on the note's showing, the splash must be in front,
# unless its two seconds ran out first (a very busy machine): seen behind
# the note, it must come in front before it closes.
splash_in_front=""
splash_behind=""
splash_in_front_or_gone() {
    local order
    order=$(shown_splash_and_note | tr '\n' ',')
    case $order in
        "About Quillpads,"*)
            splash_in_front=yes
            ;;
        *"About Quillpads"*)
            splash_behind=yes
            WHY="in front: ${order%%,*}"
            return 1
            ;;
        *)
            [[ -z "$splash_behind" ]] || e2e_fail "the note covered the splash until the splash closed"
            ;;
    esac
}
e2e_sync "$note"
e2e_wait_until "the note covers the splash" splash_in_front_or_gone
if [[ -n "$splash_in_front" ]]; then
    e2e_shot splash
else
    e2e_log "the splash closed before the note showed: its place in front is not checked"
fi
e2e_wait_no_window "About Quillpads"

# The silent update check at start-up runs in a helper process; once that
# has ended and the program has handled its end, nothing may have shown.
no_helper() { ! pgrep -P "$QP_PID" >/dev/null; }
e2e_sync "$note"
e2e_wait_until "the update check's helper is still running" no_helper
e2e_sync "$note"
e2e_wait_until "the silent update check showed something" e2e_windows_are Untitled

e2e_step "the preferences window (Ctrl+,), every tab"
e2e_focus "$note"
e2e_key ctrl+comma
prefs=$(e2e_wait_window "Quillpads Preferences")
e2e_sync "$prefs"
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
# Whether the preferences file stores the Boolean KEY as VALUE.
stores() {
    local value
    value=$(stored_boolean "$1" 2>/dev/null)
    [[ "$value" == "$2" ]] || { WHY="$1 is stored as '$value'"; return 1; }
}
e2e_wait_until "Save did not store the changed box" stores AutoAdd false
stores VersionChecking true || e2e_fail "VersionChecking was not stored: $WHY"

e2e_step "Cancel leaves the file untouched"
before=$(md5sum <"$PREFS")
e2e_focus "$note"
e2e_key ctrl+comma
prefs=$(e2e_wait_window "Quillpads Preferences")
click_at "$prefs" 108 355   # "Check for a new version when Quillpads launches"
click_at "$prefs" 400 931   # Cancel
e2e_wait_no_window "Quillpads Preferences"
e2e_sync "$note"
[[ "$(md5sum <"$PREFS")" == "$before" ]] || e2e_fail "Cancel changed the preferences file"

e2e_step "Escape acts as Cancel"
e2e_focus "$note"
e2e_key ctrl+comma
prefs=$(e2e_wait_window "Quillpads Preferences")
click_at "$prefs" 108 355
e2e_key Escape
e2e_wait_no_window "Quillpads Preferences"
e2e_sync "$note"
[[ "$(md5sum <"$PREFS")" == "$before" ]] || e2e_fail "Escape changed the preferences file"

e2e_step "the colour editor from the colour menu; Return presses Finished"
e2e_focus "$note"
e2e_click "$note" 90 293   # the colour name at the note's foot opens its colour menu
e2e_key Up Return          # its last row: "Customize Colors"
editor=$(e2e_wait_window "Custom Colors")
e2e_shot colour-editor
e2e_focus "$editor"
e2e_key Return
e2e_wait_no_window "Custom Colors"

e2e_step "the about box (File > About Quillpads...), closed with its button, with Ctrl+W, with Escape"
menu_keys Down Right Up Up Up Return
about=$(e2e_wait_window "About Quillpads")
# The splash closes itself two seconds after it opened; the about box must
# not. What is tested is a timer that must not fire, so the test lets that
# time pass (this wait cannot make it fail), then waits until the program
# has run every timer that was due.
shown_at=$(date +%s%N)
while (($(date +%s%N) - shown_at < 2500000000)); do sleep 0.1; done
e2e_sync "$about"
e2e_wait_window "About Quillpads" 1 >/dev/null
e2e_shot about
# The upper part of "Close", where the information text reaches over it.
click_at "$about" 833 773
e2e_wait_no_window "About Quillpads"
menu_keys Down Right Up Up Up Return
about=$(e2e_wait_window "About Quillpads")
e2e_focus "$about"
e2e_key ctrl+w
e2e_wait_no_window "About Quillpads"
menu_keys Down Right Up Up Up Return
about=$(e2e_wait_window "About Quillpads")
e2e_focus "$about"
e2e_key Escape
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
message=$(e2e_wait_program_dialog Quillpads)
e2e_shot update-check-failed
e2e_focus "$message"
e2e_key Return
e2e_wait_until "the message is still open" e2e_windows_are Untitled

e2e_step "quitting"
e2e_focus "$note"
e2e_key ctrl+q
e2e_expect_clean_exit
e2e_log "passed"
