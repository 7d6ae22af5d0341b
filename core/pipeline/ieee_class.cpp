// IEEE 1284.4 packets: transactions on channel 0, data channels with credits, and the
// optional trace of every packet into a private file of the log directory.
#include "pipeline/ieee_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"
#include "system/write_all.h"

// Speaks packets to a printer through the port of another printer object. Commands travel on
// channel 0 as a request and a checked reply, data on the other channels against credits. Sending
// and reading both fall back on a channel 0 transaction when a credit is lacking, so rx_header,
// rx_length and rx_reply describe just the latest packet and change with the next. init must come
// first: it sets the port and creates the record of channel 0, without which open_channel refuses.
ieee_class::ieee_class() : printer(nullptr), trace(-1), rx_channel(-1), rx_length(0)
{
    std::memset(rx_header, 0, sizeof(rx_header));
    std::memset(rx_reply, 0, sizeof(rx_reply));
    for (int c = 0; c < 256; c++)
        channel[c] = nullptr;
}

ieee_class::~ieee_class()
{
    for (int c = 0; c < 256; c++)
        free_channel(c);
    if (trace >= 0)
        ::close(trace);
}

// A new trace file "ieee<n>" beside the log files, only when the configuration asks for it.
void ieee_class::open_trace()
{
    if (trace >= 0 || !g_os->get_ieee_trace())
        return;
    char path[QF_PATH_MAX];
    trace = g_os->create_log_side_file("ieee", nullptr, path);
    if (trace < 0)
        g_os->printerror("ieee::init: could not create trace file");
}

void ieee_class::trace_bytes(char letter, const uint8_t *data, int length)
{
    if (trace < 0)
        return;
    // Letter 0 writes the data alone, so a payload follows its header in the trace without a
    // second mark.
    if (letter)
        write_all(trace, &letter, 1);
    if (length > 0)
        write_all(trace, data, size_t(length));
}

int ieee_class::allocate_channel(int c)
{
    if (channel[c])
        return QF_OK;
    ieee_channel *ch = static_cast<ieee_channel *>(
        g_support->memalloc(sizeof(ieee_channel), "ieee::allocate_channel(struct)"));
    if (!ch)
        return QF_NO_MEMORY;
    // Zeroed credits make the first write on a data channel ask the printer for credit before it
    // sends. The printer in turn is granted one credit at a time.
    std::memset(ch, 0, sizeof(*ch));
    ch->max_grant = 1;
    ch->buffer_size = int32_t(sizeof(ch->buffer));
    channel[c] = ch;
    return QF_OK;
}

void ieee_class::free_channel(int c)
{
    if (channel[c])
        g_support->memfree(channel[c]);
    channel[c] = nullptr;
}

int ieee_class::send_packet(int c, uint8_t *packet, int length)
{
    ieee_channel *ch = channel[c];
    if (!ch || !printer)
        return QF_FAILED;
    // Channel 0 needs no credit, which also ends the recursion: the transaction below sends on
    // channel 0 and cannot come back to this branch.
    if (c != 0 && ch->send_credit == 0) {
        const uint8_t request[] = {0x04, uint8_t(c), uint8_t(c), 0x00, 0x80, 0xFF, 0xFF};
        int r = transaction(request, sizeof(request), 0x84, 12);
        if (r != QF_OK)
            return r;
        ch->send_credit += (rx_reply[4] << 8) | rx_reply[5];
    }
    // Bytes 0 to 4 are filled here; byte 5 is the caller's and must be set before. The length
    // counts the header too, high byte first: 4096 gives 0x10, 0x00.
    packet[0] = uint8_t(c);
    packet[1] = uint8_t(c);
    packet[2] = uint8_t(length >> 8);
    packet[3] = uint8_t(length);
    packet[4] = 0;
    // A credit for the printer rides along when it holds none, so a transaction's own request
    // allows its reply.
    if (ch->granted < ch->max_grant) {
        packet[4] = 1;
        ch->granted += 1;
    }
    trace_bytes('O', packet, length);
    int r = printer->write_port_timeout(packet, uint32_t(length));
    if (ch->send_credit > 0)
        ch->send_credit -= 1;
    return r;
}

int ieee_class::transaction(const uint8_t *request, int length, uint8_t reply_command, int reply_length)
{
    // Room for 16 request bytes; the longest request here, that of open_channel, has 11.
    uint8_t packet[header_size + 16];
    std::memcpy(packet + header_size, request, size_t(length));
    packet[5] = 0;
    int r = send_packet(0, packet, header_size + length);
    if (r == QF_OK)
        r = receive_reply(0);
    if (r != QF_OK)
        return r;
    // The expected length includes the 6 header bytes: the 16 of open_channel means 10 payload
    // bytes, exactly reply_size. Byte 1 of the reply must be zero. A packet of another channel in
    // place of the reply also fails here and is logged as -1.
    if (rx_channel != 0 || rx_length != reply_length || rx_reply[0] != reply_command || rx_reply[1] != 0) {
        g_os->printerror("ieee::transaction: reply %d of length %d to command %d refused",
                         rx_channel == 0 ? rx_reply[0] : -1, rx_length, request[0]);
        return QF_FAILED;
    }
    return QF_OK;
}

// Reads exactly length bytes through the printer's port: the count read (less at a time-out).
int ieee_class::read_bytes(uint8_t *buffer, int length)
{
    int got = 0;
    while (got < length) {
        int n = printer->read_port(buffer + got, length - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

int ieee_class::receive_packet()
{
    int n = read_bytes(rx_header, header_size);
    trace_bytes('I', rx_header, n);
    if (n < header_size)
        return QF_TIMEOUT;
    int c = rx_header[1];
    ieee_channel *ch = channel[c];
    if (!ch) {
        g_os->printerror("ieee:receive_packet: packet for channel %d without record", c);
        return QF_FAILED;
    }
    rx_channel = c;
    rx_length = (rx_header[2] << 8) | rx_header[3];
    // The length counts the header, so below 6 the payload size would turn negative; exactly 6 is
    // an empty payload and passes.
    if (rx_length <= 5) {
        g_os->printerror("ieee:receive_packet: packet length %d too short", rx_length);
        return QF_FAILED;
    }
    int payload = rx_length - header_size;
    int got;
    if (c != 0) {
        // Compares the whole packet length, header included, so an empty 256-byte buffer takes up
        // to 250 payload bytes.
        if (ch->buffer_size - ch->received < rx_length) {
            g_os->printerror("ieee:receive_packet: buffer overrun");
            return QF_FAILED;
        }
        got = read_bytes(ch->buffer + ch->received, payload);
        trace_bytes(0, ch->buffer + ch->received, got);
        ch->received += got;
    } else if (payload > reply_size) {
        // Read the over-long reply off the line, then refuse it.
        uint8_t discard[256];
        got = 0;
        while (got < payload) {
            int want = payload - got < int(sizeof(discard)) ? payload - got : int(sizeof(discard));
            int k = read_bytes(discard, want);
            trace_bytes(0, discard, k);
            got += k;
            if (k < want)
                break;
        }
        g_os->printerror("ieee:receive_packet: reply of %d bytes too long", payload);
        return got < payload ? QF_TIMEOUT : QF_FAILED;
    } else {
        got = read_bytes(rx_reply, payload);
        trace_bytes(0, rx_reply, got);
    }
    // The packet used up one credit of the printer's. The test keeps the count from going
    // negative, as with the first packet init reads, for which none was granted.
    if (ch->granted > 0)
        ch->granted -= 1;
    ch->send_credit += rx_header[4];
    return got < payload ? QF_TIMEOUT : QF_OK;
}

int ieee_class::receive_reply(int c)
{
    ieee_channel *ch = channel[c];
    if (!ch)
        return QF_FAILED;
    // The printer sends data against a credit, so one is granted by a transaction when no earlier
    // packet carried it.
    if (c != 0 && ch->granted == 0) {
        const uint8_t request[] = {0x03, uint8_t(c), uint8_t(c), 0x00, 0x01};
        int r = transaction(request, sizeof(request), 0x83, 10);
        if (r != QF_OK)
            return r;
        ch->granted += 1;
    }
    int r = receive_packet();
    if (r != QF_OK || rx_channel != 0)
        return r;
    // Codes below 16 are commands; replies have 0x80 added. The length is tested first because an
    // empty packet leaves rx_reply as it was.
    if (rx_length > header_size && rx_reply[0] < 16) {
        g_os->printerror("ieee::receive_reply: request %d from the printer", rx_reply[0]);
        return QF_FAILED;
    }
    return QF_OK;
}

int ieee_class::init(printer_class *p)
{
    printer = p;
    open_trace();
    int r = allocate_channel(0);
    if (r != QF_OK)
        return r;
    r = receive_reply(0);
    if (r != QF_OK)
        return r;
    const uint8_t request[] = {0x00, 0x10};
    return transaction(request, sizeof(request), 0x80, 9);
}

int ieee_class::exit()
{
    const uint8_t request[] = {0x08};
    int r = channel[0] ? transaction(request, sizeof(request), 0x88, 8) : QF_FAILED;
    free_channel(0);
    return r;
}

int ieee_class::open_channel(int c)
{
    if (c < 1 || c > 255 || !channel[0])
        return QF_FAILED;
    // The record is made before the request goes out, as receive_packet refuses packets of a
    // channel without one.
    int r = allocate_channel(c);
    if (r != QF_OK)
        return r;
    const uint8_t request[] = {0x01, uint8_t(c), uint8_t(c), 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0};
    r = transaction(request, sizeof(request), 0x81, 16);
    if (r == QF_OK) {
        int max_send = (rx_reply[4] << 8) | rx_reply[5];
        int max_receive = (rx_reply[6] << 8) | rx_reply[7];
        if (max_send == 0) {
            // A channel that takes no payload could never be written.
            g_os->printerror("ieee::open_channel: channel %d takes no data", c);
            r = QF_FAILED;
        } else {
            // The smaller limit wins, so a piece fits tx_packet whatever the printer offers.
            channel[c]->max_send = max_send < packet_payload ? max_send : packet_payload;
            channel[c]->max_receive = max_receive;
        }
    }
    if (r != QF_OK)
        free_channel(c);
    return r;
}

int ieee_class::close_channel(int c)
{
    if (c < 1 || c > 255 || !channel[c])
        return QF_FAILED;
    const uint8_t request[] = {0x02, uint8_t(c), uint8_t(c), 0x00};
    int r = transaction(request, sizeof(request), 0x82, 10);
    free_channel(c);
    return r;
}

int ieee_class::write_channel(int c, const void *data, int length)
{
    if (c < 1 || c > 255 || !channel[c])
        return QF_FAILED;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (length > 0) {
        int max_send = channel[c]->max_send;
        int piece = length < max_send ? length : max_send;
        std::memcpy(tx_packet + header_size, p, size_t(piece));
        // With max_send 4090, 10000 bytes go as 4090, 4090 and 1820, flagged 0, 0 and 1.
        tx_packet[5] = max_send >= length ? 1 : 0;   // end of message on the last piece
        int r = send_packet(c, tx_packet, header_size + piece);
        if (r != QF_OK)
            return r;
        p += piece;
        length -= piece;
        if (!channel[c])
            return QF_FAILED;
    }
    return QF_OK;
}

int ieee_class::read_channel(int c, void *buffer, int length)
{
    if (c < 1 || c > 255 || !channel[c])
        return QF_FAILED;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    int copied = 0;
    bool end = false;
    while (copied < length && !end) {
        ieee_channel *ch = channel[c];
        // received restarts at 0 for each packet, whose payload is then copied, cut to the room
        // left in the caller's buffer.
        ch->received = 0;
        int r = receive_reply(c);
        if (r != QF_OK)
            return r;
        int n = ch->received < length - copied ? ch->received : length - copied;
        std::memcpy(out + copied, ch->buffer, size_t(n));
        copied += n;
        if (rx_channel == c)
            end = (rx_header[5] & 1) != 0;
    }
    return copied;
}
