// report_markup: text handling of the XHTML colour accuracy report: user texts escaped, and
// labels (which are markup of their own) made well-formed.
#ifndef QF_CALIBRATION_REPORT_MARKUP_H
#define QF_CALIBRATION_REPORT_MARKUP_H

#include <cstddef>

namespace report_markup {

// Copies text into out (size bytes, always terminated) with & < > " ' as character
// references; returns the length the full result needs, without its terminator.
size_t escape_text(const char *text, char *out, size_t size);

// Copies a label into out (size bytes, always terminated), its entities and tags kept, every
// "&" that starts no reference written as "&amp;" and every "<br>" as the empty element
// "<br />"; returns the length the full result needs.
size_t label_markup(const char *label, char *out, size_t size);

// Formats a value as "%3.1f" with a point as the decimal mark whatever the user's locale;
// out holds at least 32 bytes.
void decimal_text(double value, char *out);

} // namespace report_markup

#endif
