// Job texts in printer data: the one place where a title or user name from outside the
// program is made safe for the format it goes into.
#ifndef QF_PIPELINE_JOB_TEXT_H
#define QF_PIPELINE_JOB_TEXT_H

#include <cstddef>

// The formats job texts are written in.
enum job_text_format {
    // A double-quoted value on a text line (frame header, PJL quoted values): no CR, LF or
    // other control character, no double quote.
    job_text_quoted = 0,
    // A double-quoted PJL value: no CR, LF, ESC or other control character; a double quote
    // becomes a single quote; bytes from 0x80 stay (printers declare UTF-8).
    job_text_pjl = 1,
};

// Copies text into out (size bytes, always terminated) in the safe form of the format: every
// character the format cannot carry becomes a blank (or its stand-in), and the text is cut to
// the field without splitting a UTF-8 sequence. Returns out.
char *job_text_clean(char *out, size_t size, const char *text, job_text_format format);

// Copies text into out (size bytes, always terminated) as the content of an XML CDATA
// section: "]]>" is split over two sections, control bytes become blanks and bytes that are
// no valid UTF-8 become "?"; the text is cut at whole characters. 5 x strlen(text) + 1 bytes
// always hold the whole text. Returns out.
char *job_text_xml_cdata(char *out, size_t size, const char *text);

// Copies text into out (size bytes, always terminated) as the inside of a PostScript string:
// "(", ")" and "\\" get a backslash, bytes outside 0x20 to 0x7E become octal escapes ("\\ooo"),
// and the text is cut before an escape that would not fit whole. Returns out.
char *job_text_ps_string(char *out, size_t size, const char *text);

#endif
