// Receiving one job on a daemon connection: each frame goes to its tag's handler as its payload
// arrives; texts are gathered whole before they are cut to their field, the PPD and the job
// data are appended to the job files, and a dialog request is answered on the connection.
#include "instance_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "daemon_dialog.h"
#include "instance_thread.h"
#include "job/frame_reader.h"
#include "job/qffilter_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"
#include "system/write_all.h"

instance_job::instance_job()
    : outqueue_set(false), data_received(false), ended(false), write_failed(false), ppd_fd(-1),
      data_fd(-1)
{
    printer[0] = queue[0] = driver[0] = title[0] = user[0] = copies[0] = jobid[0] =
        outqueue[0] = 0;
}

namespace {

// A text field of fixed capacity (the terminator included) and the tag that fills it.
struct text_field {
    const char *tag;
    char *dest;
    size_t capacity;
};

// A text without fixed capacity, limited to long_text_max bytes.
struct long_field {
    const char *tag;
    std::string *dest;
};

// Appends every chunk of the current payload to fd; a failed write is logged once and marks the
// job, the rest of the payload is still read. 0 or the reader's failure.
int append_payload(filter::frame_reader &reader, int fd, instance_job &job, bool is_data)
{
    const unsigned char *p;
    int n;
    while ((n = reader.next_chunk(&p)) > 0) {
        if (is_data)
            job.data_received = true;
        if (job.write_failed)
            continue;
        if (fd < 0 || write_all(fd, p, (size_t)n) != 0) {
            std::string line = std::string("InstanceThread: writing the job file failed: ") +
                               std::strerror(errno);
            g_os->printerror_text(line.c_str());
            job.write_failed = true;
        }
    }
    return n;
}

// Gathers the payload (at most long_text_max bytes) into dest up to its first NUL.
int read_long_text(filter::frame_reader &reader, std::string &dest)
{
    dest.clear();
    bool ended = false;
    const unsigned char *p;
    int n;
    while ((n = reader.next_chunk(&p)) > 0) {
        if (ended)
            continue;
        const void *nul = std::memchr(p, 0, (size_t)n);
        size_t take = nul ? (size_t)(static_cast<const unsigned char *>(nul) - p) : (size_t)n;
        dest.append(reinterpret_cast<const char *>(p), take);
        ended = nul != nullptr;
    }
    return n;
}

// The entry of a table whose tag the current frame carries, or nullptr.
template <typename Field, size_t N>
const Field *find_field(const Field (&table)[N], const filter::frame_reader &reader)
{
    for (const Field &f : table)
        if (reader.is(f.tag))
            return &f;
    return nullptr;
}

} // namespace

receive_end receive_job(filter::frame_reader &reader, int fd, instance_job &job,
                        const instance_settings &settings)
{
    const text_field texts[] = {
        {"PNAM", job.printer, sizeof(job.printer)}, {"QUEU", job.queue, sizeof(job.queue)},
        {"DRIV", job.driver, sizeof(job.driver)},   {"JNAM", job.title, sizeof(job.title)},
        {"UNAM", job.user, sizeof(job.user)},       {"COPY", job.copies, sizeof(job.copies)},
        {"JOID", job.jobid, sizeof(job.jobid)},     {"ONAM", job.outqueue, sizeof(job.outqueue)},
    };
    const long_field long_texts[] = {
        {"JOPT", &job.options},
        {"MSGT", &job.dialog_text},
        {"MSGY", &job.yes_label},
        {"MSGN", &job.no_label},
    };

    for (;;) {
        int r = reader.next_frame();
        if (r == 0) {
            g_os->printlog("InstanceThread: client disconnected");
            return receive_disconnected;
        }
        if (r != 1) {
            g_os->printerror("InstanceThread: read header failed");
            return receive_failed;
        }
        // A frame without payload has nothing to handle (BJOB; an empty ALRT asks nothing).
        if (reader.length() == 0)
            continue;

        const text_field *text = find_field(texts, reader);
        const long_field *long_text = find_field(long_texts, reader);
        if (text) {
            r = reader.read_text(text->dest, text->capacity);
            if (text->dest == job.outqueue)
                job.outqueue_set = true;
        } else if (long_text) {
            if (reader.length() > long_text_max + 1) {
                char line[128];
                std::snprintf(line, sizeof(line),
                              "InstanceThread: text '%s' of %u bytes is over the limit, "
                              "connection ended",
                              reader.tag(), reader.length());
                g_os->printerror_text(line);
                return receive_refused;
            }
            r = read_long_text(reader, *long_text->dest);
        } else if (reader.is("PPDF")) {
            r = append_payload(reader, job.ppd_fd, job, false);
        } else if (reader.is("DATA")) {
            r = append_payload(reader, job.data_fd, job, true);
        } else if (reader.is("ALRT")) {
            r = reader.skip();
            if (r == QF_OK)
                answer_dialog(fd, job, settings);
        } else if (reader.is("STOM")) {
            // The end of a raw-container job whose data went to the printer: the daemon has no
            // answer for it, and says so at once, so that the filter need not wait for one.
            r = reader.skip_logged();
            static const unsigned char no_answer[4] = {0, 0, 0, 0};
            if (r == QF_OK && filter::write_pipe_command(fd, "MSGR", no_answer, sizeof(no_answer)) != 0)
                g_os->printerror("InstanceThread: the end of the raw job could not be answered");
        } else if (reader.is("EJOB")) {
            r = reader.skip();
            if (r == QF_OK) {
                job.ended = true;
                return receive_ejob;
            }
        } else {
            r = reader.skip_logged();
        }
        if (r != QF_OK) {
            g_os->printerror("InstanceThread: read data failed");
            return receive_failed;
        }
    }
}
