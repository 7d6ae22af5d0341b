// Binary blocks kept in a PPD file as a numbered series of attributes ("<key>0000", ...),
// each holding base64 text of one part of a single zlib stream; reader and two writers.
#ifndef QF_SETTINGS_PPD_BLOB_H
#define QF_SETTINGS_PPD_BLOB_H

#include <cstddef>
#include <cstdio>

#include <cups/ppd.h>

// Largest block a series may carry, and longest key.
#define QF_BLOB_MAX_SIZE 16777216
#define QF_BLOB_MAX_KEY 36
// Bytes of the zlib stream per attribute.
#define QF_BLOB_CHUNK 158

// The block of the series key in an open PPD file: a new buffer (released with free) holding
// the block and a zero byte after it, its length without the zero byte in *length (when
// given). nullptr with length 0 when the file or key is missing, "<key>0000" does not exist,
// the block would pass QF_BLOB_MAX_SIZE, or memory runs out. Corrupt chunks are reported on
// standard error and skipped; a missing chunk ends the series.
char *ppd_read_blob(ppd_file_t *ppd, const char *key, int *length);

// Writes the series of data as PPD lines "*<key>NNNN: <base64>" and the closing line
// "*<key>NNNN:" into out: 0; -999 without a key, with a key over 36 characters, with data
// missing but a length above 0 or a length above QF_BLOB_MAX_SIZE (nothing written); -9 when
// a write fails; -4 without memory. An empty block gives only the closing line 0000.
int ppd_write_blob(FILE *out, const char *key, const void *data, size_t length);

// The same series as filter messages on standard error that update the queue's PPD: lines
// "PPD: <key>NNNN=<base64> ..." of at most 1022 characters, the last ending with the entry
// "<key>NNNN=\"\"". Results as ppd_write_blob.
int ppd_send_blob(const char *key, const void *data, size_t length);

#endif
