#!/usr/bin/env bash
# The menu tests that need a clipboard which says whose it is, on the X
# server: there a text copied in the program is told from another program's,
# so an empty text copied in the program offers no Paste. (They run with the
# unit tests too, on the offscreen platform, which tells no owner: there
# they are skipped.)
source "$(dirname "$0")/e2e_lib.sh"
QP_TST_MENUS=${QP_E2E_TST_MENUS:-$(dirname "$QP_BIN")/../tests/tst_menus}
e2e_setup "$QP_TST_MENUS"

e2e_step "running the menu tests that need the clipboard's owner"
code=0
"$QP_TST_MENUS" -platform xcb anEmptyTextCopiedHereOffersNoPaste >"$WORK/tst_menus.log" 2>&1 || code=$?
sed 's/^/    /' "$WORK/tst_menus.log"
[[ "$code" == 0 ]] || e2e_fail "the menu tests failed"
grep -q '^PASS   : TestMenus::anEmptyTextCopiedHereOffersNoPaste()' "$WORK/tst_menus.log" ||
    e2e_fail "the test of an empty text copied in the program did not pass"
e2e_log "passed"
