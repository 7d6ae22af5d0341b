// Shell-line building for the few commands that must run through "sh -c" (a command the user or
// administrator configured): every outside value goes in as one single-quoted word.
#ifndef QF_SYSTEM_SHELL_QUOTE_H
#define QF_SYSTEM_SHELL_QUOTE_H

#include <cstddef>

// Longest command line (terminator included) that the system layer hands to the shell.
#define QF_SHELL_LINE_MAX 4096

// Appends value to the line in line (a buffer of cap bytes) as one shell word in single quotes,
// each ' written as '\''. 0, or -999 when the result and its terminator would not fit in cap
// bytes: the line is then left as it was (a line is refused, never cut).
int shell_quote_append(char *line, size_t cap, const char *value);

// Appends a text of the program's own (a fixed word, a blank, a configured command) unquoted,
// under the same rule: 0, or -999 with the line unchanged when it would not fit.
int shell_text_append(char *line, size_t cap, const char *text);

#endif
