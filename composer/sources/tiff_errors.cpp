// tiff_errors: per-file message sinks for libtiff, and the process-wide callback that serves
// messages reported without a file.
#include "sources/tiff_errors.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <tiffio.h>
#include <unistd.h>

namespace {

// Guards the callback and its user pointer, which must be changed and read as a pair.
std::mutex process_lock;
errormessage_callback process_callback = nullptr;
void *process_user = nullptr;

// libtiff's plain handlers are global to the process, so they are set once, before the first open
// made here. Warnings are turned off.
void install_process_handler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(tiff_error_to_callback);
        TIFFSetWarningHandler(nullptr);
    });
}

// The user pointer is the sink given in make_options. Texts longer than 4095 bytes are cut.
int sink_error(TIFF *, void *user, const char *module, const char *format, va_list ap)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, ap);
    tiff_sink_message((tiff_error_sink *)user, module, text);
    return 1;   // handled: the process-wide handler is not called
}

int drop_warning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// The caller frees the options. The sink is kept by pointer and must outlive the handle opened
// with them.
TIFFOpenOptions *make_options(tiff_error_sink *sink)
{
    install_process_handler();
    TIFFOpenOptions *o = TIFFOpenOptionsAlloc();
    if (!o)
        return nullptr;
    // Caps each single allocation, so a damaged header asking for a huge buffer makes libtiff
    // report an error instead.
    TIFFOpenOptionsSetMaxSingleMemAlloc(o, (tmsize_t)image_buffer_limit);
    TIFFOpenOptionsSetErrorHandlerExtR(o, sink_error, sink);
    TIFFOpenOptionsSetWarningHandlerExtR(o, drop_warning, nullptr);
    return o;
}

} // namespace

void set_process_error_callback(errormessage_callback callback, void *user)
{
    std::lock_guard<std::mutex> g(process_lock);
    process_callback = callback;
    process_user = user;
}

void tiff_error_to_callback(const char *module, const char *format, va_list arguments)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
    errormessage_callback cb;
    void *user;
    {
        // The pair is copied under the lock and called outside it, so a callback may itself call
        // set_process_error_callback. A call under way can still use the former pair.
        std::lock_guard<std::mutex> g(process_lock);
        cb = process_callback;
        user = process_user;
    }
    if (cb)
        cb(module ? module : "", text, user);
}

tiff *tiff_open_read(const char *path, tiff_error_sink *sink)
{
    TIFFOpenOptions *o = make_options(sink);
    if (!o)
        return nullptr;
    // Read, not mapped: a mapped file's pages would count against the memory of every band.
    TIFF *t = TIFFOpenExt(path, "rm", o);
    // libtiff has copied the settings into the handle by now.
    TIFFOpenOptionsFree(o);
    return t;
}

tiff *tiff_create_exclusive(const char *path, tiff_error_sink *sink)
{
    // O_EXCL makes an existing path fail here, so the unlink below can only concern a file this
    // call created.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    TIFFOpenOptions *o = make_options(sink);
    TIFF *t = o ? TIFFFdOpenExt(fd, path, "w", o) : nullptr;
    if (o)
        TIFFOpenOptionsFree(o);
    // Reached also when the options could not be allocated. A failed open leaves the descriptor to
    // the caller; after success the handle owns it.
    if (!t) {
        ::close(fd);
        ::unlink(path);
    }
    return t;
}

// Keeps the first message, usually nearest the cause, and only counts later ones until
// tiff_flush_errors.
void tiff_sink_message(tiff_error_sink *sink, const char *module, const char *text)
{
    if (sink->first.empty()) {
        sink->module = module ? module : "";
        sink->first = text;
    } else {
        ++sink->more;
    }
}

void tiff_flush_errors(tiff_error_sink *sink)
{
    if (!sink || sink->first.empty())
        return;
    std::string text = sink->first;
    // Three messages give the first text followed by "(and 2 more)".
    if (sink->more > 0)
        text += " (and " + std::to_string(sink->more) + " more)";
    if (sink->callback)
        sink->callback(sink->module.c_str(), text.c_str(), sink->user);
    // Cleared after the callback, which reads the module text from the sink. Without a callback
    // the messages are dropped here.
    sink->module.clear();
    sink->first.clear();
    sink->more = 0;
}
