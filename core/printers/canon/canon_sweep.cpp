// Canon soft weaving output: the set-up of the weave, its packets at page start and end, and
// each pass as ESC ( z sweeps with column blocks or as the "S200"'s raster rows.
#include <algorithm>
#include <cstring>

#include "printers/canon/canon_class.h"
#include "printers/canon/canon_models.h"
#include "printers/canon/canon_packets.h"
#include "printers/canon/canon_weave.h"
#include "support/support.h"
#include "system/os_class.h"

// Colour ids of the weave channels.
static const uint8_t weave_colour[CANON_WEAVE_CHANNELS] = {CANON_BLACK, CANON_YELLOW,
                                                            CANON_MAGENTA, CANON_CYAN};

// Picks the nozzle geometry by model and margins and the pass count by vertical resolution, then
// sizes the buffers from both. The order matters: passes must be set before max_delay and
// scan_buffers, and scan_buffers before alloc_buffers.
int canon_class::init_weaving()
{
    g_os->printlog("canon::setup_printer_info: S200/i320 softweaving");
    // Called before the page set-up has its borderless flag: the same rule on the margins.
    bool borderless = page_info.min_margin_left == 0 && page_info.min_margin_right == 0 &&
                      page_info.min_margin_bottom == 0;
    const canon_weave_model *m = canon_weave_models;
    // The first fitting row wins, so a model's borderless row must stand before its general one. A
    // row with borderless 0 fits pages of both kinds.
    for (; m->model; m++)
        if (model_is(m->model) && (!m->borderless || borderless))
            break;
    if (!m->model) {
        g_os->printerror("canon::init_weaving: no weave table for this model");
        return QF_FAILED;
    }
    // Drops the weave and sweep buffers of an earlier set-up, which would otherwise leak when this
    // runs again.
    free_weaving();
    weave = new canon_weave();
    if (!weave)
        return QF_NO_MEMORY;
    canon_weave &w = *weave;
    const int yres = page_info.printer_dpi_y, xres = page_info.printer_dpi_x;
    const canon_weave_feed *f = m->head == WEAVE_S200 ? canon_s200_feeds : canon_packet_feeds;
    while (f->yres && f->yres != yres)
        f++;
    // The end row of canon_packet_feeds has 0 passes and so rejects an unlisted resolution; that
    // of canon_s200_feeds has 1 pass and accepts it.
    if (!f->passes) {
        g_os->printerror("canon::init_weaving: no weave for %d dpi", yres);
        return QF_FAILED;
    }
    w.head = m->head;
    w.nozzles = m->nozzles;
    w.black_start = m->black_start;
    w.colour_nozzles = m->colour_nozzles;
    memcpy(w.channel_start, m->channel_start, sizeof w.channel_start);
    w.channels = CANON_WEAVE_CHANNELS;
    w.line_width = info.line_pixels;
    // One bit a pixel, rounded up to whole bytes: 4801 pixels take 601 bytes.
    for (int32_t &b : w.line_bytes)
        b = (w.line_width + 7) / 8;
    w.passes = f->passes;
    w.units = f->units;
    w.unit_rows = f->rows;
    w.x300 = xres == 300;
    w.borderless = borderless;
    w.fine_drop = yres >= 2400;
    w.drop_setting = 0;
    // The channel count is tested first because the drop code is read from the second channel.
    if (yres == 3600 && channel_set.numchannels > 1 && channel_set.channel[1].zpass_code == 2) {
        g_os->printlog("canon::init_weaving: ip1500large & small drops");
        w.drop_setting = 2;
    } else if (yres == 4800 || yres == 6000) {
        w.drop_setting = 1;
    }
    max_delay = m->sweep_rows * w.passes;
    // The furthest nozzle position that a black or a colour pass reaches. For WEAVE_I320 at 1200
    // dpi it is max(320 + 0, 128 + 176) = 320; with 2 passes the buffer gets 1280 lines and
    // head_pos starts at -640, which is -max_delay.
    int most = w.nozzles + w.black_start;
    for (int i = 0; i < CANON_WEAVE_CHANNELS; i++)
        most = std::max(most, w.colour_nozzles + w.channel_start[i]);
    w.scan_buffers = 2 * w.passes * most;
    w.head_pos = w.last_pass_pos = w.prior_pass_pos = -(w.scan_buffers / 2);
    // While no pass has been made, 0 keeps lower_by_position from shortening one in its k == 1
    // branch.
    w.last_pass_nozzles = 0;
    w.oldest = w.next = w.fill = 0;
    g_os->printlog("canon::init_weaving: initial head_pos=%d num_scan_buffers=%d "
                   "num_nozzle_buffers=%d",
                   w.head_pos, w.scan_buffers, std::max(w.nozzles, w.colour_nozzles));
    if (w.alloc_buffers() != QF_OK)
        return QF_NO_MEMORY;
    // The two sweep buffers: the column bytes of a run and the compressed runs of a block.
    sweep_raw_size = max_delay * 16;
    sweep_out_size = 8 * byterun1_bound(std::max(sweep_raw_size, w.line_bytes[0])) + 8;
    sweep_raw = (uint8_t *)g_support->memalloc(sweep_raw_size, "canon_c::alloc_h(i320r)");
    sweep_out = (uint8_t *)g_support->memalloc(sweep_out_size, "canon_c::alloc_h(i320o)");
    if (!sweep_raw || !sweep_out)
        return QF_NO_MEMORY;
    // The weave's own resolution goes out in ESC ( d.
    info.xres = info.yres = m->head == WEAVE_S200 ? 720 : 600;
    return QF_OK;
}

void canon_class::free_weaving()
{
    delete weave;
    weave = nullptr;
    // Clearing the pointers lets this run repeatedly, also after a set-up that stopped halfway.
    for (uint8_t **b : {&sweep_raw, &sweep_out})
        if (*b) {
            g_support->memfree(*b);
            *b = nullptr;
        }
}

// ---- ESC ( z packets ----


int canon_class::weave_page_start()
{
    canon_weave &w = *weave;
    zwriter z{this, doc_info.driver_param[2] & 0xFFFF, w.head != WEAVE_IP2200};
    const int xres = w.x300 ? 300 : 600;
    // True for each head but WEAVE_I320, so WEAVE_IP2200 takes these branches too.
    const bool ip1500_type = w.head != WEAVE_I320;
    z.packet('H', 0, nullptr, 0);
    z.packet('a', 1, {0x01});
    // Both values go low byte first: 600 is sent as 0x58, 0x02.
    z.packet('d', 1, {1200 & 0xFF, 1200 >> 8, xres & 0xFF, xres >> 8});
    z.packet('g', 1, {0x00});
    uint8_t h[10];
    int n = 0;
    h[n++] = 0;
    h[n++] = 0;
    h[n++] = w.borderless ? 0x80 : 0x00;
    if (w.x300) {
        h[n++] = 0;
        h[n++] = 0;
        h[n++] = 0;
    } else {
        h[n++] = w.fine_drop ? 0x03 : 0x01;
        h[n++] = w.fine_drop ? 0x01 : 0x03;
        h[n++] = 0x01;
    }
    // The packet has six bytes for WEAVE_I320 and seven for the others. Drop settings 1 and 2 both
    // give 1 here, and only on WEAVE_IP2200.
    if (ip1500_type)
        h[n++] = (w.head == WEAVE_IP2200 && w.drop_setting) ? 1 : 0;
    z.packet('h', 1, h, n);
    z.packet('b', 1, {w.head == WEAVE_IP1500 ? 0 : 1});
    if (ip1500_type)
        z.packet('r', 1, {0x80, 0x00});
    else
        z.packet('r', 1, {0x00, 0x01});
    z.packet('f', 1, {0x00});
    if (!ip1500_type) {
        const int x = w.x300;
        z.packet('j', 1, {0x10, 1, 0});
        z.packet('j', 1, {0x20, 1, 0});
        z.packet('j', 1, {0x13, 0, 0});
        z.packet('j', 1, {0x23, x ? 0 : 1, x ? 0 : 1});
        z.packet('j', 1, {0x12, 1, 1});
        z.packet('j', 1, {0x22, 0, 0});
        z.packet('j', 1, {0x11, x ? 0 : 1, x ? 0 : 1});
        z.packet('j', 1, {0x21, x ? 1 : 0, x ? 1 : 0});
        z.packet('m', 2, {0x00, 0x01, 0x01});
    } else {
        // Computed in 64 bits and clamped below, since the packet has room for 16. With
        // WEAVE_IP1500, a top margin of 300 and no borderless page this is 66 + 48 + 360 = 474,
        // sent as 0xDA, 0x01.
        int64_t top = 66 + (w.head == WEAVE_IP2200 ? 0 : 48) +
                      (int64_t)page_info.min_margin_top * 12 / 10;
        if (w.borderless)
            top += w.head == WEAVE_IP2200 ? 567 : 227;
        int t = (int)std::min<int64_t>(std::max<int64_t>(top, 0), 0xFFFF);
        z.packet('m', 2, {t & 0xFF, t >> 8, 0x00});
    }
    return z.rc;
}

// ---- one pass ----

int canon_class::weave_print_line(bool empty)
{
    const uint8_t *data[CANON_WEAVE_CHANNELS] = {nullptr, nullptr, nullptr, nullptr};
    int length[CANON_WEAVE_CHANNELS] = {0, 0, 0, 0};
    if (!empty && current_line) {
        // Channels are matched by colour id, so the job may hold them in another order. A colour
        // that is not found keeps its null pointer and counts as empty.
        for (int i = 0; i < CANON_WEAVE_CHANNELS; i++)
            for (int c = 0; c < current_line->count && c < QF_MAX_INK_CHANNELS; c++)
                if (channel_set.channel[c].id == weave_colour[i] && current_line->channel[c].data) {
                    data[i] = current_line->channel[c].data;
                    length[i] = trim_zeros((int)current_line->channel[c].len, data[i]);
                    break;
                }
    }
    // Blank lines are stored too, because get_head fails unless the buffered rows have consecutive
    // numbers. The line goes in before weave_step so that this step can already use it.
    int rc = weave->send_line(weave_line, even_pass, data, length);
    if (rc != QF_OK)
        return rc;
    weave_line++;
    return weave_step();
}

// Runs max_delay more steps without new lines, as many rows as the head started above the page, so
// that the rows still buffered can be printed. Only then may the closing packet go out.
int canon_class::weave_page_end()
{
    int rc = QF_OK;
    for (int i = 0; i < max_delay && rc == QF_OK; i++)
        rc = weave_step();
    if (rc != QF_OK)
        return rc;
    // WEAVE_S200 prints raster rows and gets no closing packet here.
    if (weave->head != WEAVE_S200) {
        zwriter z{this, doc_info.driver_param[2] & 0xFFFF, weave->head != WEAVE_IP2200};
        if ((rc = begin_transfer()) != QF_OK)
            return rc;
        z.packet('N', 0, nullptr, 0);
        end_transfer();
        rc = z.rc;
    }
    return rc;
}

