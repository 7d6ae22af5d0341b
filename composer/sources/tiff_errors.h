// tiff_errors: where libtiff's messages go. Each opened file has its own sink that collects
// the messages about it for the request that opened it; messages without a file go to the
// process-wide error callback.
#ifndef QF_SOURCES_TIFF_ERRORS_H
#define QF_SOURCES_TIFF_ERRORS_H

#include <cstdint>
#include <string>

#include "sources/source_image.h"

// The largest single buffer libtiff, the decoders or a band may need for one file.
constexpr int64_t image_buffer_limit = (int64_t)1 << 30;

// The messages about one open file: the first one and how many followed it.
struct tiff_error_sink {
    errormessage_callback callback = nullptr;
    void *user = nullptr;
    std::string module;
    std::string first;
    int32_t more = 0;
};

// Sets the process-wide error callback (messages that name no open file).
void set_process_error_callback(errormessage_callback callback, void *user);

// libtiff's process-wide error handler: formats the message (at most 4096 bytes) and hands it
// to the process-wide error callback; dropped without one.
void tiff_error_to_callback(const char *module, const char *format, va_list arguments);

// Opens a TIFF file for reading with its messages going to sink (which must outlive the
// handle) and libtiff's allocations bounded; null when it cannot be opened.
tiff *tiff_open_read(const char *path, tiff_error_sink *sink);

// Creates a new TIFF file for writing, never through an existing file or link (0600); null
// when the name is taken or the file cannot be created (errno tells which).
tiff *tiff_create_exclusive(const char *path, tiff_error_sink *sink);

// Hands the collected messages to the sink's callback as one text: the first message, and
// "(and N more)" when others followed; then the sink is empty.
void tiff_flush_errors(tiff_error_sink *sink);

// Records one message in a sink, as libtiff's handler of an open file does.
void tiff_sink_message(tiff_error_sink *sink, const char *module, const char *text);

#endif
