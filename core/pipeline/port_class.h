// The output port of a job or control command: cached writes per pass into a stream, an own
// file or the job engine's callback, timed device reads and writes, and the USB device lookup.
#ifndef QF_PIPELINE_PORT_CLASS_H
#define QF_PIPELINE_PORT_CLASS_H

#include <cstdint>
#include <cstdio>

#include "support/newmem_class.h"
#include "support/result_codes.h"

// The job engine's output: data, length, user value, timeout in milliseconds (0 for cached
// writes). Returns 0 when every byte was taken.
typedef int (*port_write_callback)(const void *data, uint32_t length, void *user_data,
                                   int timeout_ms);

// How the port reaches USB printer devices: the device name patterns (one %d each, tried for
// 0..7 in order) and the device id request. Tests replace it; the default is the kernel's.
struct port_device_seam {
    const char *lp_pattern;       // "/dev/usb/lp%d"
    const char *usblp_pattern;    // "/dev/usblp%d"
    int (*ioctl_fn)(int fd, unsigned long request, void *arg);
};

class port_class : public newmem_class {
public:
    static constexpr int max_passes = 8;
    static constexpr uint32_t cache_size = 16384;
    // The USB printer driver's device id request and its reply buffer.
    static constexpr unsigned long device_id_request = 0x84005001UL;
    static constexpr int device_id_size = 1024;

    port_class();
    ~port_class();

    // Pass 0 writes to stream; without one the port creates "out.prn" itself. 0, -3, -4.
    int open(FILE *stream);
    // Pass 0 writes through the callback. 0 or -4.
    int open_callback(port_write_callback callback, void *user_data);
    // Splits the output into n passes (2 to 8); passes 1..n-1 go to "out%d.prn". 0, -999, -3, -4.
    int begin_multipass(int n);
    // Appends data to the pass's cache, flushing or writing through as needed. 0 or a failure.
    int write(int pass, const void *data, uint32_t length);
    // Writes out the pass's cache; 0 for an empty one.
    int flush_pass(int pass);
    // Flushes and frees every cache, closes the files the port opened: the first failure.
    int close();
    // Bytes accepted by the pass since it was opened.
    uint64_t pass_bytes(int pass);
    // Writes straight to pass 0 (after its cached bytes) with a time limit (0: none). 0 or -2.
    int write_timeout(const void *data, uint32_t length, int timeout_ms);
    // Reads a device reply with a time limit: the bytes read, 0 for none.
    int read_timeout(void *buffer, int length, int timeout_ms);
    // True when replies can be read through a device descriptor.
    bool has_device() const { return fd >= 0; }
    // Marks what the port writes as dropped by its reader (a pass nobody prints); until the
    // port is opened again.
    void set_discarding(bool on) { discarding = on; }
    bool discards() const { return discarding; }
    // Stores the device descriptor for replies (not owned).
    void set_fd(int descriptor) { fd = descriptor; }
    int get_fd() const { return fd; }
    // The IEEE 1284 device id of the printer on pass 0 into buffer: its length, 0 on failure.
    int read_idstring(char *buffer, int size, int timeout_ms = 0);
    // Opens the device of a path or "usb://maker/model" URI: the stream, or nullptr.
    FILE *open_device(const char *uri);
    // Points around a command transfer; 0.
    int begin_transfer() { return 0; }
    int end_transfer() { return 0; }
    int reset_transfer() { return 0; }
    // Passes open (0 when closed).
    int open_passes() const { return passes; }
    // The stream of pass 0 (nullptr in callback mode or when closed).
    FILE *pass_stream(int pass) const;

    // ---- information stream writer (records "META", tag, length, payload; big-endian) ----
    // Creates the stream file (0644, never through a link), keeping byte 15 of an old stream
    // at the path in its header: 0 or -5.
    int info_open(const char *path);
    // "META", the tag (exactly four characters, a short one padded with blanks), the length.
    int info_tag(const char *tag, uint32_t length);
    int info_u32(uint32_t value);
    int info_u64(uint64_t value);
    int info_u16(uint16_t value);
    int info_byte(uint8_t value);
    // A text with its terminating zero byte / exactly four characters / raw bytes.
    int info_string(const char *text);
    int info_fixed(const char *text);
    int info_write(const void *data, uint32_t length);
    int info_flush();
    void info_close();

    // The information stream of the job (written by the page loop), nullptr when off.
    FILE *info_file;

    // Replaces how USB devices are found (nullptr restores the kernel's).
    static void set_device_seam(const port_device_seam *seam);

private:
    int alloc_cache(int pass);
    int write_through(int pass, const void *data, uint32_t length);

    int fd;
    int passes;
    int owns_files;
    FILE *stream[max_passes];
    uint8_t *cache[max_passes];
    uint32_t cache_fill[max_passes];
    int callback_mode;
    bool discarding;
    port_write_callback write_callback;
    void *user_data;
    uint64_t bytes_written[max_passes];
};

// 1 when the maker and model of a "usb://" URI are those of the device id text, else 0.
int port_uri_matches_id(const char *uri, const char *device_id);

#endif
