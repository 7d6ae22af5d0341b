#!/bin/sh
# Stand-in of the closed-loop linearisation program morvclc for the tests: records its arguments
# (its name first, one a line) in $QF_TEST_MORVCLC_DIR/args, reads its standard input to the end into
# $QF_TEST_MORVCLC_DIR/input and ends with $QF_TEST_MORVCLC_EXIT (default 0).
dir=$QF_TEST_MORVCLC_DIR
for a in "$0" "$@"; do printf '%s\n' "$a"; done > "$dir/args"
cat > "$dir/input"
exit "${QF_TEST_MORVCLC_EXIT:-0}"
