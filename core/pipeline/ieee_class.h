// The host side of IEEE 1284.4 packets over a printer object's port: the transaction
// channel 0 and data channels with credit flow control, every packet bounded and checked.
#ifndef QF_PIPELINE_IEEE_CLASS_H
#define QF_PIPELINE_IEEE_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"

// One open channel.
struct ieee_channel {
    int32_t max_send;          // largest payload the host may send
    int32_t max_receive;       // largest payload the printer sends
    int32_t send_credit;       // packets the host may still send
    int32_t granted;           // credits given to the printer and not used yet
    int32_t max_grant;         // 1
    int32_t buffer_size;       // 256
    int32_t received;          // bytes in the receive buffer
    uint8_t buffer[256];
};

class ieee_class : public printer_class {
public:
    static constexpr int header_size = 6;
    // Longest transaction reply payload (the OpenChannel reply of 16 bytes).
    static constexpr int reply_size = 10;
    // Largest payload of a data packet the host sends.
    static constexpr int packet_payload = 4090;

    ieee_class();
    ~ieee_class() override;

    // Starts packet mode over the printer's port: reads one packet, then Init. 0 or a failure.
    int init(printer_class *printer);
    // Exit, then channel 0 goes.
    int exit();
    int open_channel(int c);
    int close_channel(int c);
    // Writes data on channel c in packets of at most max_send payload bytes.
    int write_channel(int c, const void *data, int length);
    // Reads packets of channel c until length bytes or the end of a message: the bytes copied.
    int read_channel(int c, void *buffer, int length);

private:
    int allocate_channel(int c);
    void free_channel(int c);
    int send_packet(int c, uint8_t *packet, int length);
    int transaction(const uint8_t *request, int length, uint8_t reply_command, int reply_length);
    int receive_packet();
    int receive_reply(int c);
    int read_bytes(uint8_t *buffer, int length);
    void trace_bytes(char letter, const uint8_t *data, int length);
    void open_trace();

    printer_class *printer;
    int trace;                          // trace file descriptor, -1 when off
    uint8_t rx_header[header_size];
    int32_t rx_channel;
    int32_t rx_length;
    uint8_t rx_reply[reply_size];
    uint8_t tx_packet[header_size + packet_payload];
    ieee_channel *channel[256];
};

#endif
