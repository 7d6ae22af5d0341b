// The "name=value" words of a print-command option text, for the composer's option string.
#ifndef QF_JOB_OPTION_WORDS_H
#define QF_JOB_OPTION_WORDS_H

#include <string>

// Every word of text that holds "=", each followed by a blank; blanks inside single or double
// quotes do not end a word, so a quoted value stays one word with its quotes. Option switches
// ("-o", "-r name") drop out.
std::string option_assignments(const char *text);

#endif
