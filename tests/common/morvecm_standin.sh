#!/bin/sh
# Stand-in of the measurement program morvecm for the tests: records its arguments (one a line)
# in $QF_TEST_MORVECM_DIR/args and plays the dialogue of the script $QF_TEST_MORVECM_SCRIPT,
# one command a line:
#   open           opens its log pipe, then its input pipe
#   openlog        opens its log pipe only
#   send TEXT      writes TEXT (printf %b escapes, no line end added) to its log pipe
#   readline       reads one line of its input into $QF_TEST_MORVECM_DIR/chartinfo
#   readdata       reads its input to the end into $QF_TEST_MORVECM_DIR/data
#   measure FILE   copies FILE to its output file
#   close          closes its log pipe
#   modes          writes the modes of its pipes' directory and input pipe to $QF_TEST_MORVECM_DIR/modes
#   sleep N        waits N seconds
#   die            kills itself
#   exit N         ends with N
dir=$QF_TEST_MORVECM_DIR
for a in "$0" "$@"; do printf '%s\n' "$a"; done > "$dir/args"
for a in "$@"; do
  case "$a" in
    --log=*) log=${a#--log=};;
    --input=*) input=${a#--input=};;
    --output=*) output=${a#--output=};;
  esac
done
while read -r cmd rest <&9 || [ -n "$cmd" ]; do
  case "$cmd" in
    open) exec 3>"$log"; exec 4<"$input";;
    openlog) exec 3>"$log";;
    send) printf '%b' "$rest" >&3;;
    readline) IFS= read -r line <&4; printf '%s\n' "$line" > "$dir/chartinfo";;
    readdata) cat <&4 > "$dir/data";;
    measure) cp "$rest" "$output";;
    close) exec 3>&-;;
    modes) stat -c %a "$(dirname "$input")" "$input" > "$dir/modes";;
    sleep) sleep "$rest";;
    die) kill -9 $$;;
    exit) exit "$rest";;
  esac
done 9< "$QF_TEST_MORVECM_SCRIPT"
exit 0
