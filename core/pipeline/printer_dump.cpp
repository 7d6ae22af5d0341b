// Prepared printer data: dump files of the share directory's "dump" folder, read whole and
// sent to the printer unchanged.
#include "pipeline/printer_class.h"

#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

// Sends a ready-made .prn file to the printer port as it is. get_dump_file builds the path, reads
// the whole file into an allocated block and hands block and length to the caller, who returns it
// through free_dump_file; on failure the outputs stay null and 0. send_dump_file chains the two
// around write_port.
int printer_class::get_dump_file(const char *name, uint8_t **buffer, long *length)
{
    *buffer = nullptr;
    *length = 0;
    char path[QF_PATH_MAX];
    char file[QF_PATH_MAX];
    g_os->get_share_dir(path);
    os_class::append_path(path, "dump");
    support::safe_strncpy(file, name, sizeof(file));
    support::safe_strncat(file, ".prn", sizeof(file));
    os_class::append_path(path, file);
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        g_os->printerror("printer::get_dump_file: file not found");
        g_os->printlog_text(path);
        return QF_NOT_OPENED;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    std::rewind(f);
    uint8_t *data = nullptr;
    // The extra byte holds the closing zero, so size + 1 must still fit a 32-bit long. A failed
    // seek leaves size at -1 and ends as QF_NO_MEMORY.
    if (size >= 0 && size < 0x7FFFFFFF)
        data = static_cast<uint8_t *>(g_support->memalloc(uint32_t(size + 1), "printer::get_dump_file(buffer)"));
    if (!data) {
        g_os->printerror("printer::get_dump_file: could not alloc input buffer");
        std::fclose(f);
        return QF_NO_MEMORY;
    }
    if (std::fread(data, 1, size_t(size), f) != size_t(size)) {
        g_os->printerror("printer::get_dump_file: could not read file: ");
        g_os->printlog_text(path);
        g_support->memfree(data);
        std::fclose(f);
        return QF_READ_FAILED;
    }
    std::fclose(f);
    // The zero lies past the reported length, so write_port is not asked to send it.
    data[size] = 0;
    *buffer = data;
    *length = size;
    return QF_OK;
}

void printer_class::free_dump_file(uint8_t *buffer)
{
    if (buffer)
        g_support->memfree(buffer);
}

int printer_class::send_dump_file(const char *name)
{
    uint8_t *data = nullptr;
    long length = 0;
    int r = get_dump_file(name, &data, &length);
    if (r != QF_OK)
        return r;
    r = write_port(data, uint32_t(length));
    free_dump_file(data);
    return r;
}
