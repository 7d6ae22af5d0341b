// Epson control commands: remote mode, the ink query through the port or an IEEE 1284.4
// channel, nozzle check, cleaning, test page, head alignment with and without tables, and
// the cartridge exchange with a bounded wait for the printer.
#include <cstdio>
#include <cstring>

#include "pipeline/ieee_class.h"
#include "printers/epson_alignment.h"
#include "printers/epson_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "support/version_text.h"
#include "system/os_class.h"

namespace {

// Control types of the Epson family.
enum { ctl_ink = 1, ctl_nozzlecheck = 2, ctl_clean = 3, ctl_testpage = 5, ctl_align = 6, ctl_change_ink = 12 };

// Next actions of the caller.
enum { next_continue = 0, next_show_choices = 1, next_cleaning = 2, next_nozzle_check = 3,
       next_align_done = 4, next_unreachable = 5, next_done = 6, next_exchange = 8 };

// The switch into packet mode that precedes remote mode from command level 19 on.
const uint8_t entry_1284[27] = {0x00, 0x00, 0x00, 0x1B, 0x01, '@', 'E', 'J', 'L', ' ', '1', '2', '8', '4',
                                '.',  '4',  0x0A, '@',  'E',  'J', 'L', ' ', ' ', ' ', ' ', ' ', 0x0A};
// The length bytes 08 00, low byte first, count what follows them: one 00 and the seven characters
// of "REMOTE1".
const uint8_t remote_enter[13] = {0x1B, '(', 'R', 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'};
const uint8_t remote_job_start[8] = {'J', 'S', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t remote_exit[4] = {0x1B, 0x00, 0x00, 0x00};
// Enters remote mode a second time, sends "LD" without data and "JE" with one data byte, and
// leaves again: 13 + 4 + 5 + 4 = 26 bytes.
const uint8_t remote_exit_19[26] = {0x1B, '(', 'R', 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1',
                                    'L',  'D', 0x00, 0x00, 'J',  'E', 0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};
const uint8_t form_feed = 0x0C;
const uint8_t store_values[4] = {'S', 'V', 0x00, 0x00};

// Ink words of the colour codes of an ink reply field (0: not reported).
struct ink_code_row {
    uint8_t code;
    // Index into control_values->value, where store_ink_levels puts the level.
    uint8_t word;
};
// Codes 1 and 11 share word 69, and 14 and 15 share word 80. If a reply holds both codes of a
// pair, the later entry overwrites the earlier one.
const ink_code_row ink_codes[] = {{1, 69}, {11, 69}, {3, 70}, {4, 71}, {5, 72}, {6, 73}, {7, 74},
                                  {10, 76}, {12, 77}, {13, 79}, {14, 80}, {15, 80}};

// Ink words of the "IQ:" levels by their count and model.
const uint8_t iq_three[3] = {70, 71, 72};
// In these lists, entry i names the word that takes the i-th level of the reply, so their order is
// the printer's reporting order and must not be sorted.
const uint8_t iq_eight_pro[8] = {69, 70, 71, 72, 76, 73, 74, 80};
const uint8_t iq_eight[8] = {72, 71, 70, 69, 76, 77, 79, 80};
const uint8_t iq_other[8] = {69, 70, 71, 72, 73, 74, 75, 76};
const char *const pro_models[] = {"PRO4800", "PRO3800", nullptr};

// Alignment adjustments of the table-free alignment: T(v) for v = 0 to 9.
const int8_t align_t[10] = {0, -6, -4, -2, -1, 0, 1, 2, 4, 6};

// Prepared alignment pattern files of step 0 by model.
struct pattern_file_row {
    const char *model;
    const char *file;
};
const pattern_file_row pattern_files[] = {
    {"STP900", "sc60align"}, {"STP810", "sc60align"}, {"SC60", "sc60align"},
    {"R800", "r800align"},   {"R1800", "r1800align"}, {"R2400", "r2400align"},
    {"R1900", "r1900align"}, {"STP1400", "stp1400align"}, {"C82", "sc82align"},
    {"C64", "sc64align"},    {"D120", "d120align"},
};

// Models whose value commands of the table-free alignment are fixed per pattern.
struct fixed_value_row {
    const char *model;
    // Room for four pairs and the end mark. The 0xFF is needed because the unused rest of a row is
    // zero and 0 is a valid p2, as in the pair 6, 0 of R285.
    uint8_t pairs[4][9];        // per pattern: p1, p2 pairs, 0xFF ends
};
const fixed_value_row fixed_values[] = {
    {"RX560", {{1, 1, 6, 1, 0xFF}, {2, 1, 8, 1, 0xFF}, {3, 1, 7, 1, 0xFF}, {4, 1, 0xFF}}},
    {"R285", {{1, 1, 2, 1, 6, 1, 6, 0, 0xFF}, {3, 1, 7, 1, 0xFF}, {4, 1, 8, 1, 8, 0, 0xFF}, {5, 1, 9, 1, 0xFF}}},
    {"RX640", {{5, 1, 0xFF}, {6, 1, 0xFF}, {3, 1, 7, 1, 0xFF}, {4, 1, 8, 1, 0xFF}}},
};

// Compares no further than the prefix, so whatever follows it in a printer reply has no influence.
bool starts_with_nocase(const char *text, const char *prefix)
{
    return support::strnicmp(text, prefix, int(std::strlen(prefix))) == 0;
}

} // namespace

// Opens a remote session in up to three writes and stops at the first that fails. From level 19
// on, the packet mode switch has to come before the remote entry and the "JS" command after it. It
// relies on info_.command_level, which driver_control sets before it starts any control command.
int epson_class::init_remote()
{
    int rc = QF_OK;
    if (info_.command_level >= 19)
        rc = write_port_timeout(entry_1284, sizeof entry_1284);
    if (rc == QF_OK)
        rc = write_port(remote_enter, sizeof remote_enter);
    if (rc == QF_OK && info_.command_level >= 19)
        rc = write_port(remote_job_start, sizeof remote_job_start);
    if (rc != QF_OK)
        g_os->printerror("epson::init_remote failed");
    return rc;
}

// Ends the session of init_remote. The form feed goes out after remote mode has been left, and
// from level 19 on the "LD" and "JE" commands follow in a short remote session of their own.
// Callers also use it after a failed command, so that the printer does not stay in remote mode.
int epson_class::exit_remote(bool with_form_feed)
{
    int rc = write_port(remote_exit, sizeof remote_exit);
    if (rc == QF_OK && with_form_feed)
        rc = write_port(&form_feed, 1);
    if (rc == QF_OK && info_.command_level >= 19)
        rc = write_port(remote_exit_19, sizeof remote_exit_19);
    if (rc != QF_OK)
        g_os->printerror("epson::exit_remote failed");
    return rc;
}

// Reads a reply of at most 126 bytes, once more when it does not begin with "@B" (the second
// reply replaces the first when it brought bytes).
static int read_ink_reply(int (*read)(void *, uint8_t *, int), void *source, uint8_t *reply)
{
    int n = read(source, reply, 126);
    // The length test comes first, so a failed or one-byte read leads to the second try without a
    // look at bytes that never arrived.
    if (n < 2 || reply[0] != '@' || reply[1] != 'B') {
        int again = read(source, reply, 126);
        // When the second read brings nothing, the count of the first stays, which may be zero or
        // negative. The callers test for that.
        if (again > 0)
            n = again;
    }
    return n;
}

// Decodes either of two reply formats, chosen by byte 7, into the ink words of the control values.
// Levels are stored times ten, so a reported 100 becomes 1000. The first format returns QF_OK even
// if it held no ink field; the second returns QF_NO_DATA when it finds no level.
int epson_class::store_ink_levels(const uint8_t *reply, int length)
{
    int32_t *v = control_values->value;
    // Clear every ink word first: -1 means not reported, and a level of an earlier query must not
    // survive in a word this reply leaves out.
    for (int i = QF_CTRL_INK_FIRST; i <= QF_CTRL_INK_LAST; i++)
        v[i] = -1;
    if (length > 7 && reply[7] == '2') {
        // Fields {type, length, data} from byte 12, each within the bytes read.
        int at = 12;
        while (at + 2 <= length) {
            int type = reply[at], n = reply[at + 1];
            const uint8_t *data = reply + at + 2;
            // A field that claims more bytes than were read ends the walk. With 40 bytes read, a
            // field at 30 with n = 12 would need 44.
            if (at + 2 + n > length)
                break;
            // The first data byte of this field gives the size of one entry and the entries follow
            // it. In an entry, byte 0 is the colour code and byte 2 the level.
            if (type == 0x0F && n > 0) {
                int size = data[0];
                // Below 3 an entry has no level byte, and a size of 0 would divide by zero; both
                // give no entries.
                int entries = size >= 3 ? n / size : 0;
                if (entries > 16)
                    entries = 16;
                // The size byte counts in n, so n / size can be one too high. With size 3 and n =
                // 12 the quotient is 4, but the fourth entry would need 13 bytes, and the loop
                // stops after three.
                for (int e = 0; e < entries && 1 + (e + 1) * size <= n; e++) {
                    const uint8_t *entry = data + 1 + e * size;
                    // A code without a row in the table is passed over, and its level is dropped.
                    for (const ink_code_row &r : ink_codes)
                        if (r.code == entry[0])
                            v[r.word] = entry[2] * 10;
                }
            }
            // Even an empty field moves on by its two header bytes, so the walk always ends.
            at += 2 + n;
        }
        // With nothing reported for word 69, the level of word 76 moves there, and 76 reads as not
        // reported. If both are missing, nothing changes.
        if (v[69] == -1) {
            v[69] = v[76];
            v[76] = -1;
        }
        return QF_OK;
    }
    // "IQ:" and two-digit hexadecimal levels up to the first NUL or the end of the reply.
    int at = -1;
    for (int i = 0; i + 3 <= length && at < 0; i++)
        if (reply[i] == 'I' && reply[i + 1] == 'Q' && reply[i + 2] == ':')
            at = i + 3;
    int32_t levels[16];
    int count = 0;
    // Two digits make one level, and the first character that is no hexadecimal digit ends the
    // list. "IQ:64645032" gives 0x64, 0x64, 0x50 and 0x32, stored as 1000, 1000, 800 and 500;
    // being four levels, they go to words 69 to 72.
    while (at >= 0 && at + 2 <= length && count < 16) {
        int hi = support::hex_value(char(reply[at])), lo = support::hex_value(char(reply[at + 1]));
        if (hi < 0 || lo < 0)
            break;
        levels[count++] = (hi * 16 + lo) * 10;
        at += 2;
    }
    if (count == 0) {
        g_os->printerror("epson::get_ink_quantity: no ink data");
        return QF_NO_DATA;
    }
    const uint8_t *words = count == 3 ? iq_three : count == 8 ? (is_model_in(pro_models) ? iq_eight_pro : iq_eight)
                                                              : iq_other;
    // Caps the count at the length of the chosen list: of nine or more levels only the first eight
    // are stored.
    int used = count == 3 ? 3 : count < 8 ? count : 8;
    for (int i = 0; i < used; i++)
        v[words[i]] = levels[i];
    return QF_OK;
}

// Reads through the port with the printer's time limit.
static int read_through_port(void *printer, uint8_t *buffer, int length)
{
    // Gives the port read the plain function form that read_ink_reply takes, so that both routes
    // of the ink query share one retry rule.
    return static_cast<printer_class *>(printer)->read_port(buffer, length);
}

// Reads one message of channel 2.
static int read_through_channel(void *ieee, uint8_t *buffer, int length)
{
    return static_cast<ieee_class *>(ieee)->read_channel(2, buffer, length);
}

// Asks for the ink levels by one of two routes: remote mode commands straight through the port, or
// a message on channel 2 of a 1284.4 session. Both end in store_ink_levels. The result words are
// first set to finished and done, and the next action is changed to unreachable where the printer
// cannot be written to or stays silent.
int epson_class::get_ink_quantity(bool use_1284)
{
    int32_t *v = control_values->value;
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = next_done;
    // The reads take at most 126 bytes, so at least two zero bytes remain behind a reply.
    uint8_t reply[128];
    std::memset(reply, 0, sizeof reply);
    int rc;
    if (!use_1284) {
        // 27 bytes of packet mode entry, 13 of remote entry and 5 of "IQ" go out in a single
        // write. This path does not use init_remote: the entry is sent at every command level, and
        // no "JS" follows.
        uint8_t query[45];
        static const uint8_t iq[5] = {'I', 'Q', 0x01, 0x00, 0x01};
        std::memcpy(query, entry_1284, 27);
        std::memcpy(query + 27, remote_enter, 13);
        std::memcpy(query + 40, iq, 5);
        if ((rc = write_port_timeout(query, sizeof query)) != QF_OK) {
            g_os->printerror("epson::get_ink_quantity: send iq command failed");
            v[QF_CTRL_NEXT_ACTION] = next_unreachable;
            return rc;
        }
        int n = read_ink_reply(read_through_port, this, reply);
        // Up to 15 bytes count as no usable answer to "IQ". The "ST" command with 11 then asks for
        // a status reply, and "ST" with 10 follows whether or not a reply came.
        if (n <= 15) {
            uint8_t st[6] = {'S', 'T', 0x02, 0x00, 0x00, 0x11};
            if ((rc = write_port_timeout(st, sizeof st)) != QF_OK) {
                g_os->printerror("epson::get_ink_quantity: send st command failed");
                v[QF_CTRL_NEXT_ACTION] = next_unreachable;
                return rc;
            }
            int again = read_ink_reply(read_through_port, this, reply);
            // An empty second answer must not wipe out the length of a short first one.
            if (again > 0)
                n = again;
            st[5] = 0x10;
            if ((rc = write_port_timeout(st, sizeof st)) != QF_OK) {
                g_os->printerror("epson::get_ink_quantity: send st command failed");
                v[QF_CTRL_NEXT_ACTION] = next_unreachable;
                return rc;
            }
        }
        if (n <= 0) {
            g_os->printerror("epson::get_ink_quantity: no input data");
            v[QF_CTRL_NEXT_ACTION] = next_unreachable;
            // Leave remote mode although nothing was read. The missing data is the error to
            // report, so the result of the exit is not used.
            exit_remote(false);
            return QF_NO_DATA;
        }
        // The session is closed whatever the decoding gave; a decoding error takes precedence over
        // one from the exit.
        rc = store_ink_levels(reply, n);
        int left = exit_remote(false);
        return rc != QF_OK ? rc : left;
    }

    g_os->printlog("epson::get_ink_quantity: using 1284.4 mode");
    if ((rc = write_port_timeout(entry_1284, sizeof entry_1284)) != QF_OK) {
        g_os->printerror("epson::get_ink_quantity: enter 1284.4 failed");
        v[QF_CTRL_NEXT_ACTION] = next_unreachable;
        return rc;
    }
    ieee_class *ieee = new ieee_class();
    if (!ieee) {
        g_os->printerror("epson::get_ink_quantity: no mem");
        return QF_NO_MEMORY;
    }
    // Tells the clean-up below whether channel 2 has to be closed.
    bool opened = false;
    int n = 0;
    if ((rc = ieee->init(this)) != QF_OK) {
        g_os->printerror("epson::get_ink_quantity: ieee->init returned %d", rc);
    } else if ((rc = ieee->open_channel(2)) != QF_OK) {
        g_os->printerror("epson::get_ink_quantity: ieee->open_channel returned %d", rc);
    } else {
        opened = true;
        static const uint8_t query[5] = {'s', 't', 0x01, 0x00, 0x01};
        int w = ieee->write_channel(2, query, sizeof query);
        if (w != QF_OK) {
            g_os->printerror("epson::get_ink_quantity: ieee->write returned %d", w);
            rc = QF_NO_MEMORY;
        } else {
            // The same retry as on the port route, here with one channel message per read.
            n = read_ink_reply(read_through_channel, ieee, reply);
            if (n <= 0) {
                g_os->printerror("epson::get_ink_quantity: no input data");
                v[QF_CTRL_NEXT_ACTION] = next_unreachable;
                rc = QF_NO_DATA;
            } else {
                rc = store_ink_levels(reply, n);
            }
        }
    }
    // Take down in reverse order: the channel, then the session, then the object. Each later error
    // is logged but becomes the result only if all went well before it.
    if (opened) {
        int c = ieee->close_channel(2);
        if (c != QF_OK) {
            g_os->printerror("epson::get_ink_quantity: ieee->close_channel returned %d", c);
            if (rc == QF_OK)
                rc = c;
        }
    }
    // The session is also ended after a failed init or open_channel. In that case rc already holds
    // the failure, so an error of exit is not logged.
    if (opened || rc != QF_OK) {
        int e = ieee->exit();
        if (e != QF_OK && opened) {
            g_os->printerror("epson::get_ink_quantity: ieee->exit returned %d", e);
            if (rc == QF_OK)
                rc = e;
        }
    }
    delete ieee;
    return rc;
}

// Prints the nozzle pattern with the "NC" command, whose last byte is the first control parameter;
// D700 gets a prepared file instead. It sets the model flags itself and is also the last part of
// the test page.
int epson_class::nozzle_check()
{
    set_model_flags();
    int32_t *v = control_values->value;
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = next_nozzle_check;
    if (is_model("D700"))
        return send_dump_file("d700nozzle");
    int rc = init_remote();
    if (rc != QF_OK)
        return rc;
    const uint8_t command[6] = {'N', 'C', 0x02, 0x00, 0x00, uint8_t(control_info.param[0])};
    rc = write_port(command, sizeof command);
    // The form feed ejects the sheet with the pattern. It is sent even if the command failed,
    // because the same call leaves remote mode.
    int left = exit_remote(true);
    return rc != QF_OK ? rc : left;
}

// Sends "CH" with 0 for a cleaning, except that parameter 1 turns the command into "NC" with 1.
// SX110 gets a prepared file without entering remote mode.
int epson_class::clean()
{
    int32_t *v = control_values->value;
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = next_cleaning;
    if (is_model("SX110"))
        return send_dump_file("sx110clean");
    int rc = init_remote();
    if (rc != QF_OK)
        return rc;
    const int p = control_info.param[0];
    uint8_t command[6] = {'C', 'H', 0x02, 0x00, 0x00, 0x00};
    // D700 must be tested before the parameter: it takes any value, 1 included, as the last byte
    // of "CH".
    if (is_model("D700")) {
        command[5] = uint8_t(p);
    } else if (p == 1) {
        command[0] = 'N';
        command[1] = 'C';
        command[5] = 0x01;
    }
    rc = write_port(command, sizeof command);
    int left = exit_remote(false);
    return rc != QF_OK ? rc : left;
}

// ---- test page ----

namespace {

// 360 bytes are the 2880 dots that the raster header of write_testpage_line announces; the two
// have to change together.
const int line_bytes = 360;
// The longest header is the wide colour command with 7 bytes plus 9 of raster header, exactly 16.
const int line_header = 16;     // room for the colour and raster header before the bytes
const uint8_t raster_setup[] = {0x1B, '(', 'G', 0x01, 0x00, 0x01, 0x1B, '(', 'U', 0x01, 0x00, 0x0A,
                                0x1B, 'U',  0x00, 0x1B, '(', 'i', 0x01, 0x00, 0x00, 0x1B, '(', 'e',
                                0x02, 0x00, 0x00, 0x00};
const uint8_t line_feed_unit[] = {0x1B, '(', 'v', 0x02, 0x00, 0x01, 0x00};
// Has to follow raster_setup, which contains ESC U 0 and would switch back to bidirectional
// printing.
const uint8_t unidirectional[] = {0x1B, 'U', 0x01};

// Entries of the colour order a test page can use.
const int order_entries = 21;

} // namespace

// Writes the line whose bytes start at line + line_header in a colour code: ESC r (or
// ESC ( r for wide codes), CR and the raster header of one uncompressed 2880-dot line.
static int write_testpage_line(printer_class *p, uint8_t *line, int code, bool wide_code)
{
    // The header is built here first because its length varies, then copied so that it ends right
    // before the line's bytes and one write sends both. A narrow code takes 3 + 9 = 12 bytes, so
    // the write starts at line + 4 with 372 bytes; a wide one takes 16 and starts at line with
    // 376.
    uint8_t head[line_header];
    int n = 0;
    if (!wide_code) {
        head[n++] = 0x1B;
        head[n++] = 'r';
        head[n++] = uint8_t(code);
    } else {
        const uint8_t r[5] = {0x1B, '(', 'r', 0x02, 0x00};
        std::memcpy(head, r, 5);
        n = 5;
        // The wide code goes high byte first, unlike the length before it and the dot count of the
        // raster header.
        head[n++] = uint8_t(code >> 8);
        head[n++] = uint8_t(code);
    }
    // The CR returns the head to the left edge, so several colours can print on the same row. The
    // last two bytes are the dot count, low byte first: 0x0B40 = 2880.
    const uint8_t raster[9] = {0x0D, 0x1B, '.', 0x00, 0x0A, 0x0A, 0x01, 0x40, 0x0B};
    std::memcpy(head + n, raster, 9);
    n += 9;
    // Only the room before the bytes is written, so the caller can send the same pattern again and
    // again, even in another colour.
    std::memcpy(line + line_header - n, head, size_t(n));
    return p->write_port(line + line_header - n, uint32_t(n + line_bytes));
}

// A text block: ESC @ CR LF, the text, CR LF.
static int write_title(printer_class *p, const char *text)
{
    // ESC @ resets the printer. Raster output after a title therefore needs raster_setup again.
    const uint8_t start[4] = {0x1B, '@', 0x0D, 0x0A};
    int rc = p->write_port(start, sizeof start);
    if (rc == QF_OK)
        rc = p->write_port(text, uint32_t(std::strlen(text)));
    if (rc == QF_OK)
        rc = p->write_port("\r\n", 2);
    return rc;
}

// Prints a page of four blocks: colour bars, the thin pattern bidirectionally and
// unidirectionally, and the thin pattern in bands of changing colour. It ends with the nozzle
// check. Each step runs only while rc is QF_OK.
int epson_class::print_testpage()
{
    const int c = control_info.param[0];
    // At least four colours are printed, even for a parameter of 0. From five on, the codes are
    // sent in the wide form.
    int colours = c > 4 ? c : 4;
    const bool wide = c >= 5;
    if (colours > order_entries) {
        g_os->printerror("epson::print_testpage: %d colours, the colour order has %d", colours, order_entries);
        colours = order_entries;
    }
    // The header: 32 bytes, cut there and padded with blanks.
    char header[33];
    std::memset(header, ' ', 32);
    header[32] = 0;
    char text[160];
    std::snprintf(text, sizeof text, "\x1b@Testpage for %s %s", doc_info.driver, qf_version_text());
    size_t length = std::strlen(text);
    // Copies at most 32 characters and no NUL. A shorter text keeps the blanks behind it, so the
    // header has a fixed length.
    std::memcpy(header, text, length < 32 ? length : 32);
    int rc = write_port(header, 32);
    if (rc == QF_OK)
        rc = write_port("\r\n\r\n", 4);
    if (rc == QF_OK)
        rc = write_port(raster_setup, sizeof raster_setup);
    if (rc != QF_OK)
        return rc;

    // One buffer serves all lines. From here to memfree, errors only set rc and end the loops; a
    // return in between would leak the buffer.
    uint8_t *line = static_cast<uint8_t *>(g_support->memalloc(line_header + line_bytes, "epson::print_testpage(line)"));
    if (!line)
        return QF_NO_MEMORY;
    uint8_t *bytes = line + line_header;
    // Bar i takes bytes 60 i to 60 i + 29: from the seventh colour on no bar fits the line.
    int bars = colours;
    if (bars > line_bytes / 60) {
        g_os->printerror("epson::print_testpage: bars of colours %d and up left out", line_bytes / 60 + 1);
        bars = line_bytes / 60;
    }
    // Each of the 300 rows is sent once per bar, and the paper moves only after the last bar, so
    // the bars stand side by side.
    for (int y = 0; y < 300 && rc == QF_OK; y++) {
        for (int i = 0; i < bars && rc == QF_OK; i++) {
            std::memset(bytes, 0, line_bytes);
            // 30 bytes are 240 dots. Bar 2, for example, fills bytes 120 to 149.
            std::memset(bytes + 60 * i, 0xFF, 30);
            rc = write_testpage_line(this, line, colour_order_code(i), wide);
        }
        if (rc == QF_OK)
            rc = write_port(line_feed_unit, sizeof line_feed_unit);
    }
    // The thin pattern: 01 in every eighth byte.
    std::memset(bytes, 0, line_bytes);
    // One dot in every 64 gives 45 thin vertical lines, on which an offset between the two print
    // directions shows.
    for (int x = 0; x < line_bytes; x += 8)
        bytes[x] = 0x01;
    for (int part = 0; part < 2 && rc == QF_OK; part++) {
        rc = write_title(this, part == 0 ? "Bidirectional" : "Unidirectional");
        // Needed for both parts, since the title before each has reset the printer.
        if (rc == QF_OK)
            rc = write_port(raster_setup, sizeof raster_setup);
        if (rc == QF_OK && part == 1)
            rc = write_port(unidirectional, sizeof unidirectional);
        for (int y = 0; y < 300 && rc == QF_OK; y++) {
            rc = write_testpage_line(this, line, 0x00, wide);
            if (rc == QF_OK)
                rc = write_port(line_feed_unit, sizeof line_feed_unit);
        }
    }
    if (rc == QF_OK)
        rc = write_port("\r\n\r\n", 4);
    for (int y = 0; y < 300 && rc == QF_OK; y++) {
        // Bands of 40 rows, the eighth only 20 high. With four colours the order runs through
        // twice; of more than eight colours, only the first eight appear. The buffer still holds
        // the thin pattern.
        rc = write_testpage_line(this, line, colour_order_code((y / 40) % colours), wide);
        if (rc == QF_OK)
            rc = write_port(line_feed_unit, sizeof line_feed_unit);
    }
    g_support->memfree(line);
    if (rc == QF_OK)
        rc = write_title(this, "Nozzle check pattern");
    return rc != QF_OK ? rc : nozzle_check();
}

// ---- alignment ----

// Sends one adjustment command with its value: "DD" 05 00 00 p1 p2 value suffix or "DA" 04
// 00 00 p1 p2 value.
static int send_adjustment(printer_class *p, char op, int p1, int p2, int value, int suffix)
{
    // The length byte counts what follows the two length bytes: 00, p1, p2 and value, plus the
    // suffix for 'D'. A negative value goes out in two's complement, -6 as 0xFA. For 'A' the
    // suffix is built but not sent.
    uint8_t command[9] = {'D', uint8_t(op), uint8_t(op == 'D' ? 0x05 : 0x04), 0x00, 0x00,
                          uint8_t(p1), uint8_t(p2), uint8_t(value), uint8_t(suffix)};
    return p->write_port(command, op == 'D' ? 9 : 8);
}

// Works through the model's table over several calls, with the step word as index of the next
// record. One call either prints a pattern and offers its choices or sends a run of values chosen
// for it. The caller has to keep the control values between the calls, because count, lowest
// values and choices are read back from there.
int epson_class::set_alignment_new()
{
    const epson_align_record *table = epson_alignment::find_table(doc_info.id, control_info.param[0]);
    if (!table)
        return QF_NOT_OPENED;
    int32_t *v = control_values->value;
    int length = 0;
    // The records end at the first kind that is none of these four.
    while (table[length].kind == EPSON_ALIGN_PATTERN || table[length].kind == EPSON_ALIGN_VALUE ||
           table[length].kind == EPSON_ALIGN_SILENT || table[length].kind == EPSON_ALIGN_ADDED)
        length++;
    int a = v[QF_CTRL_STEP];
    // A step outside the table sends nothing and leaves the control values as they are.
    if (a < 0 || a >= length)
        return QF_OK;
    const epson_align_record &r = table[a];
    auto is_value = [](int kind) { return kind == EPSON_ALIGN_VALUE || kind == EPSON_ALIGN_SILENT; };

    if (r.kind == EPSON_ALIGN_PATTERN) {
        int rc = send_dump_file(r.name);
        // Moves on even if the file could not be sent; the error is returned all the same.
        v[QF_CTRL_STEP] = a + 1;
        int offered = 0;
        // Offers the records up to the next pattern, since their values belong to the sheet just
        // printed. Silent records stay out, but later take the choice of their slot.
        for (int i = a + 1; i < length && table[i].kind != EPSON_ALIGN_PATTERN; i++) {
            const epson_align_record &t = table[i];
            if (t.kind == EPSON_ALIGN_SILENT || t.slot < 0 || t.slot > 15)
                continue;
            v[QF_CTRL_PATTERN_FIRST + t.slot] = t.slot + 1;
            // Words 37 to 52 hold the lowest and 53 to 68 the highest choice of the 16 slots,
            // which is why slots above 15 are skipped.
            v[37 + t.slot] = t.lowest;
            v[53 + t.slot] = t.highest;
            offered++;
        }
        if (offered) {
            v[QF_CTRL_COUNT] = offered;
            v[QF_CTRL_FINISHED] = 0;
            v[QF_CTRL_NEXT_ACTION] = next_show_choices;
        } else {
            v[QF_CTRL_FINISHED] = 1;
            v[QF_CTRL_NEXT_ACTION] = next_done;
        }
        return rc;
    }
    // The added record sends nothing itself. Stepping over it starts the loop at the value record
    // behind it, where the look back at table[a - 1] finds it again.
    if (r.kind == EPSON_ALIGN_ADDED)
        a++;
    int rc = init_remote();
    if (rc != QF_OK) {
        exit_remote(false);
        v[QF_CTRL_FINISHED] = 1;
        return rc;
    }
    for (; a < length && is_value(table[a].kind); a++) {
        const epson_align_record &t = table[a];
        const int s = t.slot;
        // The slot selects words of the control values, so it must be below the offered count and
        // within the 16 slots.
        if (s < 0 || s >= v[QF_CTRL_COUNT] || s > 15) {
            g_os->printerror("epson::set_alignment_new: wrong align struct %d >= %d", s, v[QF_CTRL_COUNT]);
            exit_remote(false);
            return QF_FAILED;
        }
        // The position in the value table is the choice minus the lowest one: with lowest 1,
        // choice 4 takes entry[3]. The 64-bit difference cannot overflow, whatever the caller left
        // in the words.
        int64_t index = int64_t(v[QF_CTRL_ALIGN_FIRST + s]) - v[37 + s];
        if (a > 0 && table[a - 1].kind == EPSON_ALIGN_ADDED)
            index += v[s];
        // A choice outside the table ends the call before "SV" is sent, although values of earlier
        // slots may already have gone out.
        if (!t.values || index < 0 || index >= t.values->count) {
            g_os->printerror("epson::set_alignment_new: value %d of pattern %d outside its table", int(index), s + 1);
            exit_remote(false);
            return QF_FAILED;
        }
        if ((rc = send_adjustment(this, t.op, t.p1, t.p2, t.values->entry[index], t.suffix)) != QF_OK) {
            exit_remote(false);
            return rc;
        }
    }
    // Set only after the whole run was sent, so a call that failed on a value starts again at the
    // same record.
    v[QF_CTRL_STEP] = a;
    // If another pattern follows, the caller is to call again at once; otherwise the table is
    // done.
    bool pattern_next = a < length && table[a].kind == EPSON_ALIGN_PATTERN;
    v[QF_CTRL_FINISHED] = pattern_next ? 0 : 1;
    v[QF_CTRL_NEXT_ACTION] = pattern_next ? next_continue : next_done;
    rc = write_port(store_values, sizeof store_values);
    int left = exit_remote(true);
    return rc != QF_OK ? rc : left;
}

// The "DD" commands (p1, p2, value) of pattern i with the choice v in step 1 of the
// table-free alignment, by the first matching model row: their count; -1 for a choice
// outside T's table; 0 with da set for the models that send one "DA" command instead.
int epson_class::align_commands(int i, int32_t v, uint8_t (*out)[3], bool *da)
{
    *da = false;
    // An invalid choice is not refused yet, because the first rows below use v - 5 and not T.
    const bool t_ok = v >= 0 && v <= 9;
    const int t = t_ok ? align_t[v] : 0;
    const bool bit1 = (info_.model_flags & 0x1) != 0;
    // Patterns 0, 1, 2, 3 give 1, 2, 3, 0.
    const int f = (i + 1) % 4;
    int n = 0;
    // Does not check for room: out must hold six commands, the most that a row produces.
    auto put = [&](int p1, int p2, int value) {
        out[n][0] = uint8_t(p1);
        out[n][1] = uint8_t(p2);
        out[n][2] = uint8_t(value);
        n++;
    };
    auto six = [&](int u, int w) {
        put(u, 0x01, t);
        put(u, 0x02, t);
        put(u, 0x03, 0x00);
        put(w, 0x01, t);
        put(w, 0x02, t);
        put(w, 0x03, 0x00);
    };
    // v - 5 centres the choice: 2 gives -3, kept as the byte 0xFD until set_alignment turns it
    // back into a signed value.
    if (is_model("C64")) {
        put(f, 0x00, v - 5);
        return n;
    }
    if (is_model("STP1400")) {
        put(i + 1, 0x01, v - 5);
        // Pattern 0 sends one command, the others three: pattern 2 sends p1 = 3, 6 and 9.
        if (i > 0) {
            put(i + 4, 0x01, v - 5);
            put(i + 7, 0x01, v - 5);
        }
        return n;
    }
    // Models with neither flag and not named here take the single "DA" command. The rows for R2400
    // and R1900 below are therefore reached only with a flag set.
    if (!bit1 && (info_.model_flags & 0x4) == 0 && !is_model("DX4250") && !is_model("D120") &&
        !is_model("RX560") && !is_model("R285") && !is_model("RX640")) {
        *da = true;
        return 0;
    }
    // Every other row uses T(v).
    if (!t_ok) {
        g_os->printerror("epson::set_alignment: value %d outside 0 to 9", v);
        return -1;
    }
    if (is_model("DX4250") || is_model("D120")) {
        // The two differ at the fourth pattern: D120 sends p1 = 0, DX4250 sends 4.
        int p1 = is_model("D120") ? f : i + 1;
        put(p1, 0x01, t);
        put(p1, 0x00, t);
        return n;
    }
    for (const fixed_value_row &row : fixed_values) {
        if (!is_model(row.model))
            continue;
        // Patterns past the fourth have no row and send nothing. For RX560, pattern 1 yields the
        // pairs 2, 1 and 8, 1.
        for (int k = 0; i < 4 && k + 1 < 9 && row.pairs[i][k] != 0xFF; k += 2)
            put(row.pairs[i][k], row.pairs[i][k + 1], t);
        return n;
    }
    // Without bit 0x1 this model got here by flag 0x4, so the row has to stand before the general
    // one for that flag.
    if (is_model("R2400") && !bit1) {
        static const uint8_t c[3] = {0x05, 0x02, 0x08};
        if (i < 3) {
            put(c[i], 0x01, t);
            put(c[i], 0x02, t);
            put(c[i], 0x03, 0x00);
        }
        return n;
    }
    if (is_model("R1900")) {
        six(i + 1, i + 4);
        return n;
    }
    if (info_.model_flags & 0x4) {
        // Pattern 0 addresses p1 = 1 and 4, pattern 3 addresses 0 and 3. The R1900 row does not
        // wrap and sends 4 and 7 there.
        six(f, f + 3);
        return n;
    }
    // What remains has bit 0x1 set and 0x4 clear. Pattern 1 sends p1 = 2 and 18.
    put(f, 0x00, t);
    put(f + 16, 0x00, t);
    return n;
}

// Alignment without a table, one step per call: 0 prints the patterns, 1 sends the choices, and
// for C64 and models with bit 0x1 steps 2 and 3 do the same with a second pattern. The step word
// advances before anything is sent, so it also moves on when the call fails.
int epson_class::set_alignment()
{
    int32_t *v = control_values->value;
    const int n = control_info.param[0];
    const int step = v[QF_CTRL_STEP];
    v[QF_CTRL_COUNT] = n;
    v[QF_CTRL_STEP] = step + 1;
    // The lowest and highest choices have 16 words each, so more patterns would write past them.
    if (n < 0 || n > 16) {
        g_os->printerror("epson::set_alignment: %d patterns, at most 16", n);
        return QF_FAILED;
    }
    const bool bit1 = (info_.model_flags & 0x1) != 0;
    int rc = QF_OK;
    if (step == 0) {
        v[QF_CTRL_FINISHED] = 0;
        v[QF_CTRL_NEXT_ACTION] = next_show_choices;
        for (int i = 0; i < n; i++) {
            v[QF_CTRL_PATTERN_FIRST + i] = i + 1;
            v[37 + i] = control_info.param[1];
            v[53 + i] = control_info.param[2];
        }
        // The flag takes precedence over the model list, and the search below stops changing the
        // file once one is set.
        const char *file = bit1 ? "r200align" : nullptr;
        for (const pattern_file_row &row : pattern_files)
            if (!file && is_model(row.model))
                file = row.file;
        if (file)
            return send_dump_file(file);
        if ((rc = init_remote()) != QF_OK) {
            exit_remote(false);
            v[QF_CTRL_FINISHED] = 1;
            return rc;
        }
        // Without a prepared file the printer draws the patterns itself, one "DT" command each.
        // The first pattern is 1, 1 for these models, 5, 1 for RX640 and 0, 0 for the others.
        const bool from_one = is_model("DX4250") || is_model("RX560") || is_model("R285");
        for (int i = 0; i < n && rc == QF_OK; i++) {
            uint8_t a = uint8_t(from_one ? i + 1 : is_model("RX640") ? i + 5 : i);
            uint8_t b = uint8_t(from_one || is_model("RX640") ? 0x01 : 0x00);
            const uint8_t command[7] = {'D', 'T', 0x03, 0x00, 0x00, a, b};
            rc = write_port(command, sizeof command);
        }
        int left = exit_remote(true);
        return rc != QF_OK ? rc : left;
    }
    if (step == 2) {
        v[QF_CTRL_FINISHED] = 0;
        v[QF_CTRL_NEXT_ACTION] = next_show_choices;
        if (is_model("C64"))
            return send_dump_file("sc64align2");
        return bit1 ? send_dump_file("r200align2") : QF_OK;
    }
    if (step != 1 && step != 3)
        return QF_OK;
    // Only these models have a second round; for the others the alignment ends with step 1.
    const bool more = step == 1 && (is_model("C64") || bit1);
    v[QF_CTRL_FINISHED] = more ? 0 : 1;
    v[QF_CTRL_NEXT_ACTION] = more ? next_continue : next_align_done;
    if ((rc = init_remote()) != QF_OK) {
        exit_remote(false);
        v[QF_CTRL_FINISHED] = 1;
        return rc;
    }
    for (int i = 0; i < n && rc == QF_OK; i++) {
        const int32_t value = v[QF_CTRL_ALIGN_FIRST + i];
        uint8_t commands[6][3];
        int count = 0;
        bool da = false;
        // Step 1 chooses commands by model. In step 3, C64 sends the same p1 as before but with p2
        // = 01, and models with neither condition send no adjustment.
        if (step == 1) {
            count = align_commands(i, value, commands, &da);
        } else if (is_model("C64")) {
            commands[0][0] = uint8_t((i + 1) % 4);
            commands[0][1] = 0x01;
            commands[0][2] = uint8_t(value - 5);
            count = 1;
        } else if (bit1) {
            if (value < 0 || value > 9) {
                g_os->printerror("epson::set_alignment: value %d outside 0 to 9", value);
                count = -1;
            } else {
                const uint8_t f = uint8_t((i + 1) % 4);
                const uint8_t pairs[2][3] = {{f, 0x01, uint8_t(align_t[value])}, {uint8_t(f + 16), 0x01, uint8_t(align_t[value])}};
                std::memcpy(commands, pairs, sizeof pairs);
                count = 2;
            }
        }
        // Leaves before "SV" and "DC" are sent; commands of earlier patterns have already gone
        // out.
        if (count < 0) {
            exit_remote(false);
            return QF_FAILED;
        }
        // This form takes the choice itself, neither centred nor translated, and a pattern index
        // from 0. The count is 0 here, so the loop below adds nothing.
        if (da) {
            const uint8_t command[8] = {'D', 'A', 0x04, 0x00, 0x00, uint8_t(i), 0x00, uint8_t(value)};
            rc = write_port(command, sizeof command);
        }
        for (int k = 0; k < count && rc == QF_OK; k++)
            rc = send_adjustment(this, 'D', commands[k][0], commands[k][1], int8_t(commands[k][2]), 0x02);
    }
    // Follows the last adjustment and is skipped if one of them failed.
    if (rc == QF_OK)
        rc = write_port(store_values, sizeof store_values);
    static const char *const no_dc[] = {"C64", "R200", "R220", nullptr};
    // After "SV" in step 1, one "DC" command per pattern, numbered from 0, except for the models
    // listed.
    for (int i = 0; step == 1 && i < n && rc == QF_OK && !is_model_in(no_dc); i++) {
        const uint8_t command[5] = {'D', 'C', 0x02, 0x00, 0x00};
        uint8_t dc[6];
        std::memcpy(dc, command, 5);
        dc[5] = uint8_t(i);
        rc = write_port(dc, sizeof dc);
    }
    int left = exit_remote(true);
    return rc != QF_OK ? rc : left;
}

// ---- cartridge exchange ----

// Writes a command on channel 2 and reads its reply (at most 99 bytes, ended with a NUL).
int epson_class::exchange_reply(ieee_class *ieee, const uint8_t *command, int length, char *reply)
{
    // Leaves an empty string if the write fails, so the caller never compares an older reply.
    reply[0] = 0;
    int rc = ieee->write_channel(2, command, length);
    if (rc != QF_OK) {
        g_os->printerror("epson::change_cartridge: ieee->write returned %d", rc);
        return rc;
    }
    // The buffer must hold 100 bytes: 99 for the reply and one for the NUL. A read of 0 bytes
    // succeeds with an empty reply.
    int n = ieee->read_channel(2, reply, 99);
    if (n < 0)
        return n;
    reply[n] = 0;
    return QF_OK;
}

// Two calls make one exchange: step 0 brings the carriage to the exchange position, the next one
// sends it home. Each call opens and ends its own 1284.4 session, so nothing stays open while the
// user changes the cartridge.
int epson_class::change_cartridge()
{
    int32_t *v = control_values->value;
    const int step = v[QF_CTRL_STEP];
    int rc = write_port_timeout(entry_1284, sizeof entry_1284);
    if (rc != QF_OK) {
        g_os->printerror("epson::change_cartridge: enter 1284.4 failed");
        v[QF_CTRL_NEXT_ACTION] = next_unreachable;
        return rc;
    }
    ieee_class *ieee = new ieee_class();
    if (!ieee) {
        g_os->printerror("epson::change_cartridge: no mem");
        return QF_NO_MEMORY;
    }
    if ((rc = ieee->init(this)) != QF_OK) {
        g_os->printerror("epson::change_cartridge: ieee->init returned %d", rc);
        ieee->exit();
        delete ieee;
        return rc;
    }
    if ((rc = ieee->open_channel(2)) != QF_OK) {
        g_os->printerror("epson::change_cartridge: ieee->open_channel returned %d", rc);
        ieee->exit();
        delete ieee;
        return rc;
    }
    char reply[100];
    uint8_t xi[5] = {'x', 'i', 0x01, 0x00, 0x00};
    static const uint8_t cx[5] = {'c', 'x', 0x01, 0x00, 0x01};
    const char *wanted;
    if (step == 0) {
        v[QF_CTRL_FINISHED] = 0;
        v[QF_CTRL_NEXT_ACTION] = next_exchange;
        xi[4] = uint8_t(control_info.param[0]);
        wanted = "cx:01";
    } else {
        v[QF_CTRL_FINISHED] = 1;
        v[QF_CTRL_NEXT_ACTION] = next_done;
        xi[4] = v[19] == 8 ? 0xFF : 0x80;
        wanted = "cx:00";
    }
    // Only the success of this command counts; its reply is overwritten by the first "cx" answer.
    rc = exchange_reply(ieee, xi, sizeof xi, reply);
    // The printer answers "cx:FF" while the carriage moves: ask again a bounded number of
    // times, pausing between the questions.
    int tries = 0;
    while (rc == QF_OK) {
        rc = exchange_reply(ieee, cx, sizeof cx, reply);
        if (rc != QF_OK || !starts_with_nocase(reply, "cx:FF"))
            break;
        // With a limit of 3 there are three questions and two pauses before the timeout. A limit
        // of 1 or less asks once.
        if (++tries >= exchange_tries_) {
            g_os->printerror("epson::change_cartridge: printer busy after %d tries", tries);
            ieee->close_channel(2);
            ieee->exit();
            delete ieee;
            v[QF_CTRL_NEXT_ACTION] = next_unreachable;
            return QF_TIMEOUT;
        }
        g_os->sleep_ms(exchange_pause_ms_);
    }
    // The carriage has stopped, but it must also be where this step wanted it: "cx:01" for the
    // exchange, "cx:00" for home.
    if (rc == QF_OK && !starts_with_nocase(reply, wanted)) {
        g_os->printerror(step == 0 ? "epson::change_cartridge: cartridge not in exchange position"
                                   : "epson::change_cartridge: cartridge not in home position");
        rc = QF_FAILED;
    }
    // Sent only once the carriage is confirmed at home.
    if (rc == QF_OK && step != 0) {
        static const uint8_t ei[5] = {'e', 'i', 0x01, 0x00, 0x00};
        rc = exchange_reply(ieee, ei, sizeof ei, reply);
    }
    int c = ieee->close_channel(2);
    if (c != QF_OK)
        g_os->printerror("epson::change_cartridge: ieee->close_channel returned %d", c);
    int e = ieee->exit();
    if (e != QF_OK)
        g_os->printerror("epson::change_cartridge: ieee->exit returned %d", e);
    delete ieee;
    // The command's own error is reported first, then that of closing the channel, then that of
    // ending the session.
    if (rc != QF_OK)
        return rc;
    if (c != QF_OK)
        return c;
    if (e != QF_OK)
        return e;
    // Advances only after complete success, so a failed or timed-out call can be repeated for the
    // same step.
    v[QF_CTRL_STEP] = step + 1;
    return QF_OK;
}

// Entry for all control commands. The level, feature bits and model flags are set here because
// control commands use them for their mode and model choices.
int epson_class::driver_control(control_record *record, int)
{
    if (!record)
        return QF_FAILED;
    // One number packs both values: 8019 gives level 19 and feature set 8, whose bit 0x8 selects
    // the 1284.4 ink query.
    info_.command_level = uint16_t(doc_info.driver_param[0] % 1000);
    info_.feature_set = uint16_t(doc_info.driver_param[0] / 1000);
    set_model_flags();
    switch (control_info.type) {
    case ctl_ink:
        return get_ink_quantity((info_.feature_set & 0x8) != 0);
    case ctl_nozzlecheck:
        return nozzle_check();
    case ctl_clean:
        return clean();
    case ctl_testpage:
        return print_testpage();
    case ctl_align:
        // Models and pattern sets without a table take the table-free alignment.
        if (!epson_alignment::find_table(doc_info.id, control_info.param[0]))
            return set_alignment();
        return set_alignment_new();
    case ctl_change_ink:
        return change_cartridge();
    default:
        return QF_NO_SEQUENCE;
    }
}
