// One job as the daemon receives it on a connection: the job's fields from the hand-off
// messages, its PPD and data written into the job files, and the dialog texts of a client.
#ifndef QF_USERDAEMON_INSTANCE_JOB_H
#define QF_USERDAEMON_INSTANCE_JOB_H

#include <cstdint>
#include <string>

namespace filter {
class frame_reader;
}
struct instance_settings;

// Longest option string and dialog text taken; a longer one ends the connection.
constexpr uint32_t long_text_max = 1u << 20;

struct instance_job {
    char printer[1024];     // PNAM (kept, not used further)
    char queue[1024];       // QUEU
    char driver[512];       // DRIV (kept, not used further)
    char title[1024];       // JNAM
    char user[512];         // UNAM
    char copies[8];         // COPY
    char jobid[30];         // JOID
    char outqueue[1024];    // ONAM
    std::string options;    // JOPT
    std::string dialog_text, yes_label, no_label;   // MSGT, MSGY, MSGN
    bool outqueue_set;      // ONAM arrived
    bool data_received;     // the first DATA chunk arrived
    bool ended;             // EJOB arrived with its whole payload
    bool write_failed;      // a job file did not take every byte
    int ppd_fd;             // the job files, -1 when not open
    int data_fd;

    instance_job();
};

// How receiving ended.
enum receive_end {
    receive_ejob,          // EJOB complete
    receive_disconnected,  // the client closed the connection between two frames
    receive_failed,        // the connection ended inside a frame, or a read failed
    receive_refused        // a text over its limit ended the connection
};

// Reads frames from reader into job until EJOB or the end of the connection; PPDF and DATA go
// into the job's files, MSGT/MSGY/MSGN/ALRT are served at once on fd (the dialog and its MSGR
// answer). Every reason to stop is logged.
receive_end receive_job(filter::frame_reader &reader, int fd, instance_job &job,
                        const instance_settings &settings);

#endif
