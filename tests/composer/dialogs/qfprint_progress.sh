#!/bin/bash
# Stand-in of the chart tool for the dialog tests: records its arguments (each ended by a NUL
# byte) when QF_TEST_QFPRINT_ARGS is set, reports progress and its result on standard error as
# the tool does, writes a small chart into its output argument, and exits with
# QF_TEST_QFPRINT_EXIT (0 unless set). QF_TEST_QFPRINT_RESULT, when set, is the RESULT it writes.
if [ -n "$QF_TEST_QFPRINT_ARGS" ]; then
    printf '%s\0' "$0" "$@" > "$QF_TEST_QFPRINT_ARGS"
fi
echo "printing 40" >&2
for out in "$@"; do :; done
printf 'chart of the stand-in\n' > "$out"
echo "printing 100" >&2
if [ -n "$QF_TEST_QFPRINT_RESULT" ]; then
    echo "RESULT $QF_TEST_QFPRINT_RESULT" >&2
fi
exit "${QF_TEST_QFPRINT_EXIT:-0}"
