// The answer reader of raw-container jobs, over the shared frame reader in the filter's chunk
// size, with a limit on the peer's silence.
#include "answer_reader.h"

#include <cstdint>
#include <string>

#include "filter_output.h"
#include "job/filter_class.h"
#include "job/frame_reader.h"
#include "job/qffilter_class.h"
#include "system/os_class.h"

namespace cupsfilter {

int send_stop_raw(filter_class *job, int timeout_s)
{
    static const char nul = 0;
    // STOM carries a payload of a single zero byte. When it cannot be sent, the code goes back at
    // once and no answer is awaited.
    int r = filter::write_pipe_command(job->socket, "STOM", &nul, 1);
    if (r != QF_OK)
        return r;
    // A time-out of 0 waits for no answer at all.
    if (timeout_s == 0) {
        g_os->printlog("socket_read_thread: answers not awaited");
        return QF_OK;
    }
    // The peer's result is dropped here; once STOM is out, the return value is QF_OK whatever the
    // answers were.
    socket_read_thread(job, timeout_s);
    return QF_OK;
}

int socket_read_thread(filter_class *job, int timeout_s)
{
    g_os->printlog("socket_read_thread: started");
    // The limit is turned from seconds into milliseconds, 30 becoming 30000, and values of 0 or
    // below become -1 for no limit. A 0 meant as no wait has to be caught before this call, as
    // send_stop_raw does.
    filter::frame_reader reader(job->socket, filter::filter_chunk_size,
                                timeout_s > 0 ? timeout_s * 1000 : -1);
    int result = 0;
    for (;;) {
        int r = reader.next_frame();
        if (r != 1) {
            if (r == QF_TIMEOUT)
                g_os->printlog("socket_read_thread: no answer for %d seconds", timeout_s);
            else if (r == 0)
                g_os->printlog("socket_read_thread: client disconnected");
            else
                g_os->printerror("socket_read_thread: read header failed");
            break;
        }
        // The result is four bytes, highest first, which may arrive in several chunks: 0, 0, 1, 2
        // gives 258. Bytes that do not arrive stay 0, and bytes after the fourth are ignored.
        if (reader.is("MSGR")) {
            unsigned char v[4] = {0, 0, 0, 0};
            const unsigned char *p;
            int n, got = 0;
            while (got < 4 && (n = reader.next_chunk(&p)) > 0)
                for (int i = 0; i < n && got < 4; i++)
                    v[got++] = p[i];
            result = (int)((uint32_t)v[0] << 24 | (uint32_t)v[1] << 16 | (uint32_t)v[2] << 8 |
                           (uint32_t)v[3]);
            g_os->printlog("socket_read_thread: message returned result %d", result);
            break;
        }
        if (reader.is("INFO")) {
            char text[filter::filter_chunk_size + 1];
            r = reader.read_text(text, sizeof(text));
            std::string line = std::string("INFO:") + text;
            g_os->printlog_text(line.c_str());
        } else if (reader.is("BRAW") || reader.is("ERAW")) {
            g_os->printlog(reader.is("BRAW") ? "socket_read_thread: begin of raw data received"
                                             : "socket_read_thread: end of raw data received");
            bool end = reader.is("ERAW");
            // The payload is read past before ERAW may end the loop; if that fails, the common
            // check below reports it.
            r = reader.skip();
            if (end && r == 0)
                break;
        } else if (reader.is("DATA")) {
            const unsigned char *p;
            int n;
            // Chunks are passed on as they come, so the payload is never held whole. The loop ends
            // with 0 at the end of the payload or a negative code, which r carries on.
            while ((n = reader.next_chunk(&p)) > 0)
                write_output(job, p, (size_t)n);
            r = n;
        } else {
            r = reader.skip_logged();
        }
        // Whatever the tag, r is 0 only when the payload was consumed, and only then does the
        // reader stand at the next frame.
        if (r != 0) {
            if (r == QF_TIMEOUT)
                g_os->printlog("socket_read_thread: no answer for %d seconds", timeout_s);
            else
                g_os->printlog("InstanceThread: client disconnected");
            break;
        }
    }
    g_os->printlog("socket_read_thread: ended");
    return result;
}

} // namespace cupsfilter
