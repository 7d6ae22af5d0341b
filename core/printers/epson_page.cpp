// The Epson ESC/P page: page start, the page header, one head pass with its feed and raster
// blocks, the page and document end, and the exit and abort sequences.
#include <cstring>
#include <new>

#include "printers/epson_class.h"
#include "printers/epson_stream.h"
#include "support/fork_join_pool.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Colour order of a pass and the colour code of each id.
struct colour_code_row {
    uint8_t id;
    uint16_t code;
};

// Serves twice: color_code looks up the base code by id, and print_headbuffer sends the colours of
// a pass in this order. An id that is absent here has no code and its nozzles are not sent, so a
// new colour id needs an entry.
const colour_code_row colour_order[] = {
    {4, 0x00},   {6, 0x01},   {5, 0x02},   {7, 0x04},   {11, 0x100}, {9, 0x101}, {8, 0x102},
    {10, 0x104}, {0, 0x07},   {14, 0x0A},  {1, 0x0B},   {2, 0x08},   {3, 0x09},  {12, 0x30},
    {13, 0x30},  {21, 0x40},  {22, 0x80},  {23, 0xC0},  {25, 0x41},  {26, 0x42}, {24, 0x44},
};

// Conditions of the colour code overrides.
enum code_condition {
    k_bit4_seven,      // model bit 0x4 and seven channels
    k_pro4900_cart,    // PRO4900 with a cartridge id above 1
    k_model,           // the models alone
    k_black_select,    // black_select equals value
    k_single_head,     // single_head equals value
    k_black_select_23, // black_select 2 or 3
};

struct code_override {
    const char *models[5];
    code_condition condition;
    int value;
    int16_t id;      // -1: any id
    uint16_t code;
};

// Tried in order; the first matching row gives the code.
const code_override overrides[] = {
    {{nullptr}, k_bit4_seven, 0, 4, 0x40},
    {{"PRO4900", nullptr}, k_pro4900_cart, 0, 12, 0x100},
    {{"PRO4000", "PRO7600", "XP15000", nullptr}, k_model, 0, 12, 0x100},
    {{"T7200", nullptr}, k_black_select, 1, 4, 0x40},
    {{"T3100", nullptr}, k_single_head, 2, 6, 0x41},
    {{"T3100", nullptr}, k_single_head, 2, 7, 0x44},
    {{"T3100", nullptr}, k_single_head, 2, 5, 0x42},
    {{"T3100", nullptr}, k_single_head, 2, -1, 0x40},
    {{"P700", nullptr}, k_black_select, 2, 4, 0x05},
    {{"WT7900", nullptr}, k_model, 0, 11, 0x3F},
    {{"XP510", nullptr}, k_black_select_23, 0, 4, 0x40},
    {{"XP800", "XP15000", "ET8550", nullptr}, k_black_select_23, 0, 4, 0x60},
};

// The ET8550's further codes by black_select (0 for id 12 means any selection).
struct et8550_code {
    int select;
    uint8_t id;
    uint16_t code;
};

// color_code walks this table to its end and the last match wins. Id 12 at selection 3 first gets
// 0x100 from the general entry and then 0x00, so the entry with selection 0 must stay ahead of the
// specific ones.
const et8550_code et8550_codes[] = {
    {0, 12, 0x100}, {2, 4, 0x40},  {2, 11, 0x00}, {3, 4, 0x40},  {3, 12, 0x00},
    {4, 4, 0x100},  {4, 12, 0x00}, {4, 11, 0x40}, {5, 4, 0x40},  {5, 11, 0x02},
    {5, 12, 0x01},  {5, 13, 0x04},
};

const char *const split_code_models[] = {"XP510", "XP800", "XP15000", "ET8550", nullptr};
const char *const wide_weave_models[] = {"PRO4900", "T7200", "WT7900", nullptr};

const uint8_t exit_sequence[4] = {0x0D, 0x0C, 0x1B, 0x40};
// Starts with zero bytes, so it has to be handled by its length and not as a string.
const uint8_t abort_sequence[31] = {0x00, 0x00, 0x00, 0x1B, 0x01, '@',  'E',  'J', 'L', ' ',  '1',
                                    '2',  '8',  '4',  '.',  '4',  0x0A, '@',  'E', 'J', 'L',  ' ',
                                    ' ',  ' ',  ' ',  ' ',  0x0A, 0x1B, 0x40, 0x1B, 0x40};

} // namespace

// Takes a position in colour_order, not a colour id. Positions outside the table are clamped: -1
// gives the first code, 0x00, and 100 the last, 0x44.
int epson_class::colour_order_code(int entry)
{
    const int n = int(sizeof colour_order / sizeof colour_order[0]);
    return colour_order[entry < 0 ? 0 : entry < n ? entry : n - 1].code;
}

// Each stage can replace the result of the one before: base code, first matching override, ET8550
// table, split codes. For an ET8550 with black_select 2 and other than seven channels, id 4 goes
// from 0x00 to 0x60 and ends as 0x40. An unknown id returns -1 before the overrides, so the row
// for any id cannot give it a code.
int epson_class::color_code(int id) const
{
    int code = -1;
    for (const colour_code_row &r : colour_order)
        if (r.id == id)
            code = r.code;
    if (code < 0)
        return -1;
    for (const code_override &o : overrides) {
        if (o.models[0] ? !is_model_in(o.models) : false)
            continue;
        // The T3100 rows for ids 6, 7 and 5 must precede its row with id -1, which would otherwise
        // give them 0x40 too.
        if (o.id >= 0 && o.id != id)
            continue;
        bool cond = false;
        switch (o.condition) {
        case k_bit4_seven:
            cond = (info_.model_flags & 0x4) && channel_set.numchannels == 7;
            break;
        case k_pro4900_cart:
            cond = page_info.cartridge_id > 1;
            break;
        case k_model:
            cond = true;
            break;
        case k_black_select:
            cond = info_.black_select == o.value;
            break;
        case k_single_head:
            cond = info_.single_head == o.value;
            break;
        case k_black_select_23:
            cond = info_.black_select == 2 || info_.black_select == 3;
            break;
        }
        if (cond) {
            code = o.code;
            break;
        }
    }
    if (is_model("ET8550"))
        for (const et8550_code &e : et8550_codes)
            if (e.id == id && (e.select == 0 || e.select == info_.black_select))
                code = e.code;
    if (info_.split_flag && is_model_in(split_code_models)) {
        if (id == 8)
            code = 0x82;
        else if (id == 9)
            code = 0x81;
    }
    return code;
}

// One command carries at most 32767 units, so 40000 goes out as 32767 and 7233. Zero or a negative
// amount sends nothing. Below command level 19 the amount takes two bytes, from 19 on four, and
// the length field in front changes with it.
int epson_class::put_feed(int32_t f)
{
    while (f > 0) {
        const int32_t s = f < 0x7FFF ? f : 0x7FFF;
        static const uint8_t esc_v[3] = {0x1B, '(', 'v'};
        buffers(esc_v, 3);
        if (info_.command_level < 19) {
            epson_le16(this, 2);
            epson_le16(this, (uint32_t)s);
        } else {
            epson_le16(this, 4);
            epson_le32(this, (uint32_t)s);
        }
        int rc = write_buffer(0);
        if (rc != QF_OK)
            return rc;
        f -= s;
    }
    return QF_OK;
}

int epson_class::send_pass_group(int last)
{
    static const uint8_t group[5] = {0x1B, '(', 'K', 0x03, 0x00};
    buffers(group, 5);
    put_byte(0x00);
    put_byte(last ? 1 : 0);
    put_byte(0x01);
    return write_buffer(0);
}

// Fills the command buffer and leaves the writing to driver_page_start. Each command opening with
// ESC ( states the number of bytes that follow, so a change to its parameters must change that
// count as well. The weave parameters must be calculated first, since the divisions at the end use
// them.
void epson_class::put_escp_header()
{
    const epson_weave &w = weave_;
    const int level = info_.command_level;
    auto esc = [this](char a, char b) {
        put_byte(0x1B);
        put_byte((uint8_t)a);
        put_byte((uint8_t)b);
    };
    esc('(', 'G');
    epson_le16(this, 1);
    put_byte(1);
    esc('(', 'K');
    epson_le16(this, 2);
    put_byte(0);
    put_byte((uint8_t)info_.esc_k);
    esc('(', 'U');
    if (level < 19) {
        epson_le16(this, 1);
        put_byte((uint8_t)(3600 / info_.unit_y));
    } else {
        epson_le16(this, 5);
        int m, p, h;
        // Resolutions are sent as divisors of a base m. With unit_x 720 and unit_y 360 the base is
        // 1440, p is 4 and h is 2; with unit_x 2880 and unit_y 720 the base is 2880, p is 4 and h
        // is 1.
        if (info_.res150 || info_.unit_x >= 2880) {
            m = info_.unit_x;
            p = info_.unit_x / info_.unit_y;
            h = 1;
        } else {
            m = 1440;
            p = 1440 / info_.unit_y;
            h = 1440 / info_.unit_x;
        }
        put_byte((uint8_t)p);
        put_byte((uint8_t)p);
        put_byte((uint8_t)h);
        epson_le16(this, (uint32_t)m);
    }
    put_byte(0x1B);
    put_byte('U');
    put_byte((uint8_t)info_.unidirectional);
    if (info_.high_speed) {
        esc('(', 's');
        epson_le16(this, 1);
        put_byte(2);
    }
    esc('(', 'i');
    if (is_model_in(wide_weave_models)) {
        epson_le16(this, 3);
        put_byte(info_.weave_mode == 1 || info_.weave_mode == 2 ? 1 : 0);
        put_byte(info_.weave_mode == 2 ? 10 : 0);
        put_byte(0);
    } else {
        epson_le16(this, 1);
        put_byte(info_.weave_mode == 1 ? 1 : info_.weave_mode == 2 ? 6 : 0);
    }
    esc('(', 'e');
    epson_le16(this, 2);
    put_byte(0);
    put_byte((uint8_t)info_.dot_size);
    if (level < 19) {
        esc('(', 'C');
        epson_le16(this, 2);
        epson_le16(this, (uint32_t)info_.page_length_units);
        esc('(', 'c');
        epson_le16(this, 4);
        epson_le16(this, (uint32_t)info_.top_margin);
        epson_le16(this, (uint32_t)info_.bottom_margin);
        if (level == 18) {
            esc('(', 'S');
            epson_le16(this, 8);
            epson_le32(this, (uint32_t)info_.page_width_units);
            epson_le32(this, (uint32_t)info_.page_length_units);
        }
        // Levels below 19 end here; the commands further down, with their four-byte page sizes,
        // are for 19 and above.
        return;
    }
    if (is_model("D700")) {
        esc('(', 'g');
        epson_le16(this, 4);
        // The D700 gets its page length in steps of 1/2880: at a unit_y of 720, each unit counts
        // as 4.
        epson_le32(this, (uint32_t)((2880 / info_.unit_y) * info_.page_length_units));
        esc('(', 'v');
        epson_le16(this, 4);
        epson_le16(this, (uint32_t)(info_.unit_y / info_.y_pixel_units * (info_.y_double ? 2 : 1)));
        epson_le16(this, 0);
    } else {
        esc('(', 'C');
        epson_le16(this, 4);
        epson_le32(this, (uint32_t)info_.page_length_units);
        esc('(', 'c');
        epson_le16(this, 8);
        epson_le32(this, (uint32_t)info_.top_margin);
        epson_le32(this, (uint32_t)info_.bottom_margin);
    }
    esc('(', 'S');
    epson_le16(this, 8);
    epson_le32(this, (uint32_t)info_.page_width_units);
    epson_le32(this, (uint32_t)info_.page_length_units);
    // The same base as in the unit command above. With 1440, a nozzle spacing of 180 is sent as 8
    // and 360 dpi per pass as 4.
    const int r = info_.unit_x >= 2880 || info_.res150 ? info_.unit_x : 1440;
    esc('(', 'D');
    epson_le16(this, 4);
    epson_le16(this, (uint32_t)r);
    put_byte((uint8_t)(r / w.nozzle_spacing_copy));
    put_byte((uint8_t)(r / w.x_dpi_per_pass));
    if (is_model("T3100")) {
        esc('(', 'm');
        epson_le16(this, 4);
        put_byte((uint8_t)info_.esc_m);
        put_byte(0);
        put_byte(0);
        put_byte(0);
        g_os->printlog("esc(m %d", info_.esc_m);
    } else if (level >= 21 || is_model("DX4250")) {
        esc('(', 'm');
        epson_le16(this, 1);
        put_byte((uint8_t)info_.esc_m);
        g_os->printlog("esc(m %d", info_.esc_m);
    }
}

// Sends one head pass: the feed from the previous pass, then for each colour with data its code,
// the horizontal position, a raster header and the rows. Passes must arrive with tops that do not
// decrease, because the feed runs forward only. A failure returns at once, with the part already
// written left as it is.
int epson_class::print_headbuffer(epson_headbuffer *b)
{
    epson_weave &w = weave_;
    // with the row pool the rows are balanced and compressed beforehand, side by side, and
    // written below in the same order as without it
    const bool packed = row_pool_ && packed_rows_;
    exchange_overlap(b, packed ? row_exchange_ : nullptr);
    // The longest row sets the width for all of them, as a raster block has one width. Starting at
    // 1 keeps it from being zero when every row is empty.
    uint32_t width = 1;
    for (int i = 0; i < head_.total_nozzles; i++)
        if (b->length[i] > width)
            width = b->length[i];
    if (packed)
        pack_rows(b, width);
    int32_t f = (b->top - w.last_head_top) * info_.y_pixel_units;
    // Halves the feed and carries the odd unit over. Two feeds of 5 become 2 with carry 1, then (5
    // + 1) / 2 = 3, so the sum stays exact over the page.
    if (info_.y_double) {
        int32_t sum = f + w.feed_carry;
        f = sum / 2;
        w.feed_carry = (uint16_t)(sum % 2);
    }
    w.last_head_top = b->top;
    if (f < 0) {
        g_os->printerror("epson::print_headbuffer: negative feed (%d)", f);
        return QF_FAILED;
    }
    int rc = put_feed(f);
    if (rc != QF_OK)
        return rc;
    // Converts the pass number to units of unit_x. Pass 1 at 360 dpi with 2 passes and a unit_x of
    // 1440 starts at 1440 / 720 = 2. The 64-bit product keeps large values from overflowing.
    const int32_t x = b->pass < 0 ? 0
                                  : (int32_t)((int64_t)b->pass * info_.unit_x /
                                              ((int64_t)w.x_dpi_per_pass * w.x_pass_count));
    const int level = info_.command_level;
    for (const colour_code_row &order : colour_order) {
        const int id = order.id;
        // A colour without a single filled row is skipped whole, header included.
        bool data = false;
        for (int i = 0; i < head_.total_nozzles && !data; i++)
            data = nozzle_[i].color == id && b->length[i];
        if (!data)
            continue;
        const int code = color_code(id);
        const int dtf = info_.dtf_mode && id < QF_EPSON_COLOR_IDS ? info_.dtf_offset[id] : 0;
        // The header announces this many rows, so as many must follow: the dtf blank rows first,
        // then one for each nozzle of the colour, empty ones included. That relies on every colour
        // having exactly nozzles_per_column nozzles.
        const int rows = head_.nozzles_per_column + dtf;
        if (level < 19) {
            // This header counts dots in 16 bits, so 8191 bytes (65528 dots) is the widest row it
            // can describe.
            if (width * 8 > 0xFFFF) {
                g_os->printerror("epson::print_headbuffer: %d dots do not fit ESC .",
                                 (int)width * 8);
                return QF_FAILED;
            }
            if (info_.num_channels < 5) {
                put_byte(0x1B);
                put_byte('r');
                put_byte((uint8_t)(code & 0xFF));
            } else {
                static const uint8_t r2[5] = {0x1B, '(', 'r', 0x02, 0x00};
                buffers(r2, 5);
                put_byte((uint8_t)(code >> 8));
                put_byte((uint8_t)(code & 0xFF));
            }
            // The carriage return brings the head back to the left edge, from which the position
            // that follows is counted.
            put_byte(0x0D);
            if (info_.unit_x == 1440) {
                static const uint8_t pos[7] = {0x1B, '(', '\\', 0x04, 0x00, 0xA0, 0x05};
                buffers(pos, 7);
                epson_le16(this, (uint32_t)x);
            } else if (info_.unit_x < 1440) {
                put_byte(0x1B);
                put_byte('\\');
                epson_le16(this, (uint32_t)x);
            } else {
                static const uint8_t pos[5] = {0x1B, '(', '\\', 0x04, 0x00};
                buffers(pos, 5);
                epson_le16(this, info_.unit_x);
                epson_le16(this, (uint32_t)x);
            }
            put_byte(0x1B);
            put_byte('.');
            put_byte(1);
            put_byte((uint8_t)(3600 / w.nozzle_spacing_copy));
            put_byte((uint8_t)(3600 / w.x_dpi_per_pass));
            put_byte((uint8_t)rows);
            epson_le16(this, width * 8);
        } else {
            if (width > 0xFFFF || rows > 0xFFFF) {
                g_os->printerror("epson::print_headbuffer: ESC i of %d bytes and %d rows",
                                 (int)width, rows);
                return QF_FAILED;
            }
            static const uint8_t pos[5] = {0x1B, '(', '$', 0x04, 0x00};
            put_byte(0x0D);
            buffers(pos, 5);
            epson_le32(this, (uint32_t)x);
            put_byte(0x1B);
            put_byte('i');
            // Folds the two-byte code into one, with the high byte moved to the upper nibble:
            // 0x104 becomes 0x14, while 0x40 stays 0x40.
            put_byte((uint8_t)((code & 0xFF) | ((code >> 4) & 0xF0)));
            put_byte(1);
            const bool three = info_.split_flag && is_model_in(split_code_models) &&
                               (id == 5 || id == 6 || id == 8 || id == 9);
            put_byte((uint8_t)(three ? 3 : info_.bits_per_pixel));
            epson_le16(this, width);
            epson_le16(this, (uint32_t)rows);
        }
        // The header must leave the command buffer before write_pass sends the rows that belong to
        // it.
        if ((rc = write_buffer(0)) != QF_OK)
            return rc;
        uint8_t *out = overlap_buffer_;
        for (int e = 0; e < dtf; e++) {
            int n = byterun1_zeros((int)width, out);
            if ((rc = write_pass(0, out, (uint32_t)n)) != QF_OK)
                return rc;
        }
        for (int i = 0; i < head_.total_nozzles; i++) {
            if (nozzle_[i].color != id)
                continue;
            // Logged but not fatal: pack_row turns such a row into blanks, and the announced row
            // count still holds.
            if (b->length[i] && !b->line[i])
                g_os->printerror("epson::print_headbuffer: length =%d but no buffer allocated!",
                                 (int)b->length[i]);
            const uint8_t *row = out;
            int n;
            if (packed && b->line[i] && b->length[i]) {
                row = packed_rows_ + (size_t)i * packed_row_bytes_;
                n = packed_length_[i];
            } else {
                n = pack_row(b, i, width, out);
            }
            if ((uint32_t)n > w.line_bytes && (uint32_t)n > pass_buffer_bytes_) {
                g_os->printerror("epson::print_headbuffer: buffer overflow is=%d max=%d", n,
                                 (int)w.line_bytes);
                return QF_FAILED;
            }
            if ((rc = write_pass(0, row, (uint32_t)n)) != QF_OK)
                return rc;
        }
    }
    return QF_OK;
}

// Each result unpacks to exactly width bytes. A row of 100 bytes at width 250 becomes its
// compressed data and 150 packed zeros; a row without a buffer is all zeros. The return value is
// the packed length.
int epson_class::pack_row(const epson_headbuffer *b, int i, uint32_t width, uint8_t *out) const
{
    int n = 0;
    if (b->length[i] && b->line[i])
        n = byterun1compress((int)b->length[i], b->line[i], out);
    const uint32_t have = b->line[i] ? b->length[i] : 0;
    if (have < width)
        n += byterun1_zeros((int)(width - have), out + n);
    return n;
}

// The order is fixed by what each step needs: printer setup, weave, buffers, row pool, then the
// commands. The ESC/P-R path has neither weave nor head buffers and ends after its settings. From
// the buffers on, each failure frees what the page holds.
int epson_class::driver_page_start()
{
    int rc = setup_printer_info();
    if (rc == QF_OK && !info_.escpr)
        rc = calculate_weave_parameters();
    if (rc != QF_OK)
        return rc;
    if (!info_.escpr) {
        rc = alloc_head_buffers();
        if (rc == QF_OK)
            rc = alloc_pass_buffers();
        if (rc != QF_OK) {
            free_page_buffers();
            return rc;
        }
        start_row_pool();
    }
    // page_count rises at the end of a page, so this header goes out ahead of the first page and
    // is not repeated once that page has succeeded.
    if (info_.page_count == 0 && (info_.command_level > 19 || (info_.feature_set & 0x1)))
        put_remote_header();
    if (info_.escpr) {
        rc = put_escpr_settings();
        if (rc != QF_OK)
            free_page_buffers();
        return rc;
    }
    put_escp_header();
    rc = write_buffer(0);
    for (int i = 0; rc == QF_OK && i < info_.top_feed; i++)
        rc = driver_print_empty_line();
    if (rc != QF_OK)
        free_page_buffers();
    return rc;
}

// The pool lives on from page to page while its row buffers are allocated anew for each one, as
// free_page_buffers releases them. A negative row_helpers_ turns it off. Dropping the pool after a
// failed allocation makes print_headbuffer pack the rows itself.
void epson_class::start_row_pool()
{
    if (row_helpers_ < 0)
        return;
    if (!row_pool_ && (row_pool_ = new (std::nothrow) fork_join_pool()) != nullptr)
        row_pool_->start(row_helpers_);
    // without the pool or its buffers the rows are compressed as they are written
    if (row_pool_ && alloc_row_buffers() != QF_OK) {
        delete row_pool_;
        row_pool_ = nullptr;
    }
}

void epson_class::end_row_pool()
{
    delete row_pool_;
    row_pool_ = nullptr;
}

// Called after a failed start, at the end of a page and from the destructor, so it can run twice
// for one page; the pointers are set to null for that reason.
void epson_class::free_page_buffers()
{
    free_row_buffers();
    free_pass_buffers();
    free_head_buffers();
    // buffers of a page that never had them (a page not begun, the other protocol) stay null
    for (uint8_t **b : {&escpr_line_, &escpr_compressed_}) {
        if (*b)
            g_support->memfree(*b);
        *b = nullptr;
    }
}

int epson_class::driver_page_end()
{
    int rc;
    if (info_.escpr) {
        // the page's buffers go whatever the write gives
        free_page_buffers();
        static const uint8_t endp[11] = {0x1B, 'p', 0x01, 0x00, 0x00, 0x00,
                                         'e',  'n', 'd',  'p',  0x00};
        buffers(endp, 11);
        rc = write_buffer(0);
        if (rc == QF_OK)
            info_.page_count++;
        return rc;
    }
    rc = headbuffer_ ? flush_passes() : QF_OK;
    // A last_head_top still at 0 means that no pass has moved down the page. The paper is then fed
    // explicitly, by top_feed plus 720 units: with a top_feed of 30, by 750.
    if (rc == QF_OK && weave_.last_head_top == 0) {
        put_byte(0x0D);
        static const uint8_t esc_v[3] = {0x1B, '(', 'v'};
        buffers(esc_v, 3);
        const int32_t f = info_.top_feed + 720;
        if (info_.command_level < 19) {
            epson_le16(this, 2);
            epson_le16(this, (uint32_t)f);
        } else {
            epson_le16(this, 4);
            epson_le32(this, (uint32_t)f);
        }
        put_byte(0x0D);
    }
    if (rc == QF_OK) {
        put_byte(0x0D);
        const bool p700 = is_model("P700") && info_.feed_mode2;
        if ((info_.extra_inch || p700) && headbuffer_) {
            g_os->printlog("epson::driver_page_end: weaveparam.y_nexthead %d => %d",
                           weave_.y_nexthead, info_.max_height);
            // One more pass is made from the first head buffer, positioned from max_height, or 2
            // less on the P700 with feed_mode2. print_headbuffer sends the feed that leads to it.
            weave_.y_nexthead = info_.max_height - (p700 ? 2 : 0);
            next_head_position(&headbuffer_[0]);
            // the command buffer goes first so that the feed follows it
            rc = write_buffer(0);
            if (rc == QF_OK)
                rc = print_headbuffer(&headbuffer_[0]);
        }
    }
    if (rc == QF_OK) {
        // With extra_inch the form feed is left out; ESC @ resets the printer either way.
        if (!info_.extra_inch)
            put_byte(0x0C);
        put_byte(0x1B);
        put_byte(0x40);
        rc = write_buffer(0);
    }
    // every buffer of the page goes, also after a failed write
    free_page_buffers();
    if (rc == QF_OK)
        info_.page_count++;
    return rc;
}

int epson_class::driver_document_end()
{
    int rc = QF_OK;
    // An odd page count leaves the last duplex sheet with one side, so a blank page is added:
    // after 3 pages one more, after 4 none. page_count holds just the pages that ended without
    // error.
    if (info_.duplex_flag && info_.page_count % 2 == 1) {
        if (info_.escpr) {
            rc = driver_page_start();
            if (rc == QF_OK)
                rc = driver_page_end();
            if (rc != QF_OK)
                return rc;
        } else {
            int start = driver_page_start();
            if (start == QF_OK) {
                put_byte(0x0D);
                static const uint8_t esc_v[3] = {0x1B, '(', 'v'};
                buffers(esc_v, 3);
                const int32_t f = info_.top_feed + 720;
                if (info_.command_level < 19) {
                    epson_le16(this, 2);
                    epson_le16(this, (uint32_t)f);
                } else {
                    epson_le16(this, 4);
                    epson_le32(this, (uint32_t)f);
                }
                put_byte(0x0D);
                rc = write_buffer(0);
            }
            driver_page_end();
            if (rc != QF_OK) {
                end_row_pool();
                return rc;
            }
        }
    }
    if (info_.escpr) {
        static const uint8_t endj[10] = {0x1B, 'j', 0x00, 0x00, 0x00, 0x00, 'e', 'n', 'd', 'j'};
        buffers(endj, 10);
    }
    // The same test as for the remote header at the start of the first page, without the page
    // count. The block enters remote mode, sends its commands and leaves again.
    if (info_.command_level > 19 || (info_.feature_set & 0x1)) {
        static const uint8_t remote1[] = {0x1B, '(', 'R', 0x08, 0x00, 0x00,
                                          'R',  'E', 'M', 'O',  'T',  'E', '1'};
        buffers(remote1, (int)sizeof(remote1));
        buffer_text("LD");
        epson_le16(this, 0);
        if (is_model("T3100"))
            epson_remote(this, "JX", 5, 0x00, 0x00, 0x01, 0x01, 0x02);
        else
            epson_remote(this, "JE", 1, 0x00);
        static const uint8_t leave[] = {0x1B, 0x00, 0x00, 0x00};
        buffers(leave, (int)sizeof(leave));
    }
    // Released ahead of the last write, so a failed write does not keep the pool.
    end_row_pool();
    return write_buffer(0);
}

// Returns 4 whatever was copied, so a call with a null buffer asks for the length. A smaller size
// gets just the first bytes, zero or less none.
int epson_class::driver_get_exit_sequence(uint8_t *buffer, int size, int *tail_length)
{
    if (buffer)
        std::memcpy(buffer, exit_sequence, (size_t)(size < 4 ? (size > 0 ? size : 0) : 4));
    if (tail_length)
        *tail_length = 0;
    return 4;
}

// On success the block belongs to the caller, who must free it. Without memory the two output
// parameters stay untouched.
int epson_class::driver_get_abort_sequence(uint8_t **buffer, int *length)
{
    uint8_t *block = static_cast<uint8_t *>(
        g_support->memalloc((uint32_t)sizeof(abort_sequence), "epson::driver_get_abort_sequence"));
    if (!block)
        return QF_NO_MEMORY;
    std::memcpy(block, abort_sequence, sizeof(abort_sequence));
    *buffer = block;
    *length = (int)sizeof(abort_sequence);
    return QF_OK;
}

epson_class::~epson_class()
{
    // a page the page loop did not end keeps its buffers until here
    free_page_buffers();
    end_row_pool();
}
