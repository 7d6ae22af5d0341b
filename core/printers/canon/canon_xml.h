// IJ XML documents of Canon's command set: the declaration, the two namespaces, the operation
// with its service type and job id, fragments and the closing text, into a command buffer.
#ifndef QF_PRINTERS_CANON_CANON_XML_H
#define QF_PRINTERS_CANON_CANON_XML_H

#include "pipeline/printer_class.h"

namespace canon_xml {

// Host part of the namespaces of the IJ command set.
extern const char ns_host[];
// Bytes of the text buffer each fragment is formatted in.
const int fragment_size = 1024;

// Appends a document's head up to its job id ("%08d").
void open(printer_class *p, const char *operation, const char *servicetype, int job_id = 1);
// Appends "</ivec:param_set></ivec:contents></cmd>".
void close(printer_class *p);
// Appends one formatted fragment (cut at fragment_size bytes, logged).
void fragment(printer_class *p, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Appends the local date and time as "<ivec:datetime>...</ivec:datetime>".
void datetime(printer_class *p);
// The local date and time as fourteen digits.
void datetime_digits(char out[16]);
// Appends the job name, user name, computer name and job description as CDATA elements.
void job_names(printer_class *p, const char *job_name, const char *user_name);

} // namespace canon_xml

#endif
