#!/usr/bin/env bash
# Printing a note to a PDF file through the note's own menu: the first print
# asks for the page set-up, then the print dialog prints to the file it
# offers (named after the note); the PDF holds the title and the items.
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup pdftotext pdfinfo

e2e_step "starting the program"
e2e_launch
note=$(e2e_wait_window Untitled)
e2e_sync "$note"

e2e_step "typing two items, the first checked off"
e2e_add_item "$note" 0 "Buy milk"
e2e_add_item "$note" 1 "Call the plumber"
e2e_click "$note" 25 "$(e2e_row_y 0)"

e2e_step "choosing Print Note... from the note's menu"
e2e_geometry "$note"
e2e_click "$note" $((WW - 7)) 7
# File is the pop-up's first menu; it ends with Print Note..., About,
# Check for New Version and Quit: four steps up from its first item.
e2e_key Down Right
e2e_key Up Up Up Up Return

e2e_step "confirming the page set-up"
setup=$(e2e_wait_window "Page Setup")
e2e_focus "$setup"
e2e_shot page-setup
e2e_key Return
e2e_wait_no_window "Page Setup"

e2e_step "printing to the offered PDF file"
dialog=$(e2e_wait_window "Print")
e2e_focus "$dialog"
e2e_shot print-dialog
e2e_key Return
e2e_wait_no_window "Print"

# The PDF is whole once it ends with its end-of-file mark.
pdf_written() {
    pdf=$(find "$HOME" -name '*.pdf' -size +0 2>/dev/null | head -n1)
    [[ -n "$pdf" ]] || { WHY="no PDF under $HOME"; return 1; }
    tail -c 64 "$pdf" | grep -q '%%EOF' || { WHY="$pdf is not finished"; return 1; }
}
e2e_wait_until "no PDF was written" pdf_written
[[ "$(basename "$pdf")" == "Untitled.pdf" ]] || e2e_fail "the PDF is named $(basename "$pdf"), not after the note"
cp "$pdf" "$SHOTS/printed.pdf"

e2e_step "checking the PDF"
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[[ "$pages" == 1 ]] || e2e_fail "the PDF has '$pages' pages, not 1"
text=$(pdftotext -layout "$pdf" -)
for line in Untitled "Buy milk" "Call the plumber"; do
    grep -qF -- "$line" <<<"$text" || e2e_fail "the PDF does not show '$line': $text"
done
e2e_expect_running

e2e_step "ending the program"
kill -TERM "$QP_PID"
e2e_wait_exit >/dev/null
e2e_log "passed"
