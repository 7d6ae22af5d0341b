// os_pipe: one named pipe or device file opened by path through the system layer
// (os_class::new_pipe or os_class::create_pipe, released by os_class::pipe_close).
#ifndef QF_SYSTEM_OS_PIPE_H
#define QF_SYSTEM_OS_PIPE_H

#include <cstdint>

#include "system/os_class.h"

struct os_pipe {
    char access_mode;        // 'r' read, 'w' write, any other read and write
    uint8_t blocking;        // 0: opened non-blocking
    int32_t descriptor;      // open descriptor, -1 while not open
    uint8_t is_stderr;       // the path is "/dev/fd/2": the process's standard error is used
    uint8_t delete_on_close; // the record made the FIFO and deletes it when closed
    char path[QF_PATH_MAX];
};

#endif
