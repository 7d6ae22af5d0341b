// The daemon's dialog request: the texts a client sent go to the dialog server (DIALOG2 with
// graphic 2) under the daemon's own user name, and the user's choice returns as a MSGR frame.
#include "daemon_dialog.h"

#include <cstdint>

#include "instance_job.h"
#include "instance_thread.h"
#include "job/qffilter_class.h"
#include "pipeline/com.h"
#include "system/os_class.h"

void answer_dialog(int fd, const instance_job &job, const instance_settings &settings)
{
    com client;
    client.set_name(g_os->get_user_name());
    client.ack_timeout_ms = settings.dialog_ack_ms;
    client.piece_timeout_ms = settings.dialog_piece_ms;
    client.answer_timeout_ms = settings.dialog_answer_ms;
    int result = client.send_command(2, job.dialog_text.c_str(), job.yes_label.c_str(),
                                     job.no_label.c_str(), nullptr, nullptr);
    g_os->printlog("print_file: dialog returned %d", result);

    uint32_t answer = result == 2 ? 0 : 1;
    unsigned char payload[4] = {(unsigned char)(answer >> 24), (unsigned char)(answer >> 16),
                                (unsigned char)(answer >> 8), (unsigned char)answer};
    if (filter::write_pipe_command(fd, "MSGR", payload, sizeof(payload)) != 0)
        g_os->printerror("InstanceThread: the dialog's answer could not be sent");
}
