// The Epson microweave: the feed sequences of a page, the head buffers that collect the lines
// of one head pass each, the line intake, the pass scheduler and the overlap exchange.
#include <cstdio>
#include <cstring>
#include <new>

#include "printers/epson_class.h"
#include "support/buffer_list.h"
#include "support/fork_join_pool.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Default order of the head positions modulo the spacing (row t for a spacing of t).
const uint8_t modulo_table[17][16] = {
    {0},
    {0},
    {1, 0},
    {1, 2, 0},
    {3, 1, 2, 0},
    {3, 4, 1, 2, 0},
    {3, 5, 1, 4, 2, 0},
    {5, 3, 6, 1, 4, 2, 0},
    {7, 3, 5, 1, 6, 2, 4, 0},
    {4, 8, 3, 6, 1, 7, 2, 5, 0},
    {5, 9, 3, 7, 1, 4, 8, 2, 6, 0},
    {5, 10, 3, 9, 7, 1, 4, 8, 2, 6, 0},
    {11, 7, 3, 9, 5, 1, 10, 6, 2, 8, 4, 0},
    {11, 7, 12, 3, 9, 5, 1, 10, 6, 2, 8, 4, 0},
    {11, 5, 9, 3, 13, 7, 1, 10, 4, 8, 2, 12, 6, 0},
    {13, 5, 9, 14, 3, 11, 7, 1, 12, 4, 8, 2, 10, 6, 0},
    {15, 7, 11, 3, 13, 5, 9, 1, 14, 6, 10, 2, 12, 4, 8, 0},
};

// Row t holds each value from 0 to t-1 once and ends in 0, so a cycle that walks the whole row
// comes back to the position it started from. An index outside the table gives 0 instead of an
// error. The same rows also order the horizontal passes, with the pass count as the row.
int modulo_entry(int row, int column)
{
    if (row < 0 || row > 16 || column < 0 || column > 15)
        return 0;
    return modulo_table[row][column];
}

// The elements of a Weave string: per step the feed, the modulo and the pass.
struct weave_elements {
    int count;
    int feed[QF_EPSON_MAX_STEPS];
    int modulo[QF_EPSON_MAX_STEPS];
    int pass[QF_EPSON_MAX_STEPS];
    // The lines the head moves over one whole cycle; set at the end of parse_weave_string, when
    // the string has passed its checks.
    int sum;
};

void weave_error(const char *text)
{
    char line[128];
    std::snprintf(line, sizeof(line), "epson::calculate_weave_parameters: %s", text);
    g_os->printerror_text(line);
}

// Parses and checks a Weave string of four-character elements (at most 511 characters);
// false when it cannot be used (logged).
bool parse_weave_string(const char *text, int total_passes, int spacing, int x_passes,
                        weave_elements *out)
{
    // The scan stops at 511 characters. As 511 is no multiple of 4, a longer text fails the length
    // check below instead of being cut and used in part.
    size_t len = 0;
    while (len < 511 && text[len])
        len++;
    // One element is needed per pass of the cycle, and the arrays in weave_elements hold
    // QF_EPSON_MAX_STEPS entries, so both limits are checked before anything is stored.
    if (len % 4 != 0 || (int)(len / 4) != total_passes || total_passes > QF_EPSON_MAX_STEPS) {
        weave_error("wrong weave string length");
        return false;
    }
    out->count = (int)(len / 4);
    bool seen[16][8];
    std::memset(seen, 0, sizeof(seen));
    int y = 0;
    for (int i = 0; i < out->count; i++) {
        const char *e = text + 4 * i;
        if (e[0] < '0' || e[0] > '9' || e[1] < '0' || e[1] > '9' || e[3] < '0' || e[3] > '9') {
            weave_error("wrong weave string length");
            return false;
        }
        // An element is two digits of feed, a letter for the modulo and a digit for the pass.
        // "05B0" is a feed of 5, modulo 1 and pass 0.
        int feed = (e[0] - '0') * 10 + (e[1] - '0');
        int m = e[2] - 'A', pass = e[3] - '0';
        y += feed;
        if (m < 0 || m >= spacing) {
            weave_error("wrong modulo");
            return false;
        }
        // The modulo repeats what the feeds already determine, so it serves as a check: with a
        // spacing of 4, "05B0" as the first element gives y = 5, and 5 % 4 = 1 agrees with B.
        if (y % spacing != m) {
            weave_error("wrong weave feed or modulo");
            return false;
        }
        if (pass < 0 || pass >= x_passes || pass >= 8) {
            weave_error("wrong pass");
            return false;
        }
        seen[m][pass] = true;
        out->feed[i] = feed;
        out->modulo[i] = m;
        out->pass[i] = pass;
    }
    // A modulo and pass pair that does not occur would leave lines without one of their passes.
    // The caller asks for spacing times x_passes elements, so when all pairs are found, each
    // occurs exactly once.
    for (int m = 0; m < spacing; m++)
        for (int p = 0; p < x_passes; p++)
            if (!seen[m][p]) {
                weave_error("incomplete weave");
                return false;
            }
    // The cycle is repeated down the page, so it has to end on the modulo it began with. The
    // caller also divides this sum by the spacing to get the number of nozzles used, which needs
    // an exact multiple.
    if (y % spacing != 0) {
        weave_error("wrong weave feed sum");
        return false;
    }
    out->sum = y;
    return true;
}

} // namespace

// Gives an even feed for the page edges: the average feed, held to half the spacing and lowered
// until it has no common divisor with the spacing. Repeated steps of such a feed reach each modulo
// in turn. With total_feed 40, 8 passes and a spacing of 8 the average 5 is cut to 4, which shares
// a divisor with 8, so the result is 3. The result is at least 1, also for 0 passes.
int epson_class::compute_min_feed(int total_feed, int total_passes, int nozzle_spacing)
{
    int v = total_passes ? total_feed / total_passes : 0;
    if (nozzle_spacing / 2 < v)
        v = nozzle_spacing / 2;
    // Euclid's algorithm: a ends as the greatest common divisor, and a value above 1 means that
    // some modulos would be left out.
    auto shares_divisor = [](int a, int b) {
        while (b) {
            int t = a % b;
            a = b;
            b = t;
        }
        return a > 1;
    };
    while (v >= 2 && shares_divisor(v, nozzle_spacing))
        v--;
    if (v < 2)
        v = 1;
    g_os->printlog("compute_min_feed: total_feed=%d total_passes=%d nozzle_spacing=%d => "
                   "feed_value=%d",
                   total_feed, total_passes, nozzle_spacing, v);
    return v;
}

// Fills one feed table for a cycle: type 0 regular, 1 minimum, 2 buildup, 3 builddown. A nonzero
// min_feed replaces the modulo order by equal steps and switches the weave string off. The total
// is added to, not set, so it must be zero before the call. modulo_sequence, pass_sequence and
// cycle_length are shared by the four types and keep the values of the last call.
int epson_class::calculate_weave_parameters_sub(int type, int min_feed)
{
    epson_weave &w = weave_;
    const int Y = page_info.printer_dpi_y;
    const int ns = w.nozzle_spacing;
    int n, u;
    // n is the number of nozzles available to this type, u the number a full cycle uses. The edge
    // types are confined to their own nozzle ranges, both ends included.
    if (type == 2) {
        n = u = info_.top_nozzles_last + 1 - info_.top_nozzles_first;
    } else if (type == 3) {
        n = u = info_.bottom_nozzles_last + 1 - info_.bottom_nozzles_first;
    } else {
        n = head_.nozzles_per_column;
        u = n - info_.reserve_nozzle;
    }
    // Above 360 dpi a part of the nozzles is held back so that successive passes overlap: 90, 70
    // or 50 percent are used. For 180 nozzles with nozzle_use 0 the 90 percent would be 162, but
    // 159 is taken.
    if (Y > 360) {
        int p = info_.nozzle_use == 1 ? 70 : info_.nozzle_use == 2 ? 50 : 90;
        u = p * n / 100;
        if (n == 180 && info_.nozzle_use == 0)
            u = 159;
        // The share is raised to at least two spacings, or to the whole range when that is
        // shorter: n = 24 at 90 percent gives 21, and with a spacing of 16, where 32 does not fit,
        // u becomes 24.
        if (u < 2 * ns)
            u = 2 * ns < n ? 2 * ns : n;
    }
    weave_elements elements;
    bool use_string = false;
    // A string that fails its checks is logged and the built-in order takes its place; the page
    // goes on. For types 0 and 1 the string also decides the nozzle count: a sum of 360 with a
    // spacing of 4 means 90 nozzles.
    if (min_feed == 0 && w.weave_string && w.weave_string[0]) {
        use_string = parse_weave_string(w.weave_string, w.total_passes, ns, w.x_pass_count,
                                        &elements);
        if (use_string) {
            if (type <= 1)
                u = elements.sum / ns;
            g_os->printlog("epson::calculate_weave_parameters: weave string used, y=%d nozzles "
                           "used:%d",
                           elements.sum, u);
        }
    }
    w.cycle_length = (uint16_t)(use_string ? elements.count : w.total_passes);
    // The spacing came from an integer division, so multiplying back shows whether it was exact:
    // 720 dpi over 180 gives 4 and passes, 720 over 200 gives 3 and fails because 3 * 200 is 600.
    // The upper limit of 16 is that of modulo_table.
    if (ns < 1 || ns > 16 || ns * w.nozzle_spacing_copy != Y) {
        weave_error("wrong nozzle spacing");
        return QF_FAILED;
    }
    if (w.cycle_length < 1 || w.cycle_length > QF_EPSON_MAX_STEPS || w.x_pass_count < 1) {
        weave_error("wrong nozzle spacing");
        return QF_FAILED;
    }
    // the closing position of a single-feed cycle is the whole head
    if (w.single_feed)
        u = n;
    uint16_t *table = type == 0   ? w.feed_regular
                      : type == 1 ? w.feed_minimum
                      : type == 2 ? w.feed_buildup
                                  : w.feed_builddown;
    uint32_t *total = type == 0   ? &w.feed_total
                      : type == 1 ? &w.feed_minimum_total
                      : type == 2 ? &w.feed_buildup_total
                                  : &w.feed_builddown_total;
    const int xpc = w.x_pass_count, pkg = w.package ? w.package : 1;
    // The number of steps spent on one package of modulos before the next package starts. With a
    // package of 3 and two horizontal passes it is 6: the index below runs 0 1 2 0 1 2, then 3 4 5
    // 3 4 5.
    const int group = xpc * pkg / (w.pass_divisor ? w.pass_divisor : 1);
    int s = 0, mod = 0, prev = 0;
    // prev and next are head positions counted from the start of the cycle, and the feed is their
    // difference. With spacing 4, one horizontal pass and u = 48, the modulo order 3, 1, 2, 0
    // gives the regular positions 47, 97, 142, 192 and so the feeds 47, 50, 45, 50.
    for (int i = 0; i < w.cycle_length; i++) {
        int next;
        // The head creeps down one line per step and makes up the rest with the last feed: spacing
        // 4, one pass and 48 nozzles give 1, 1, 1, 189, together 192.
        if (w.single_feed) {
            next = prev + 1;
            if (i == w.cycle_length - 1)
                next = ns * n;
        } else {
            // s is the ideal position multiplied by the number of horizontal passes. For type 1 it
            // stays 0, so each step goes to the nearest later position with the wanted modulo: 3,
            // 5, 6, 8 for the order 3, 1, 2, 0 at a spacing of 4.
            if (type != 1)
                s += u;
            if (min_feed)
                mod = (min_feed + mod) % ns;
            else if (use_string)
                mod = elements.modulo[i];
            else
                mod = modulo_entry(ns, (i % pkg + pkg * (i / (group ? group : 1))) % ns);
            int q = s / xpc;
            // Moves the ideal position to the wanted modulo, going back when the way forward is
            // half a spacing or more. The test for 0 matters at a spacing of 1, where half the
            // spacing is 0 and an exact position would otherwise be moved back.
            int d = mod - q % ns;
            if (d != 0 && d >= ns / 2)
                d -= ns;
            next = q + d;
            // The paper moves in one direction, so a position at or above the previous one goes
            // down by whole spacings, which leaves its modulo unchanged.
            while (next <= prev)
                next += ns;
        }
        int f = next - prev;
        // The feeds of the string are upper limits for the computed ones, except in the last step,
        // which has to close the cycle. The regular table takes the feeds of the string as they
        // stand.
        if (use_string && i != w.cycle_length - 1 && f > elements.feed[i])
            f = elements.feed[i];
        int stored = type == 0 && use_string ? elements.feed[i] : f;
        if (f == 0 || stored == 0) {
            weave_error("zero feed");
            return QF_FAILED;
        }
        table[i] = (uint16_t)stored;
        *total += (uint32_t)stored;
        w.modulo_sequence[i] = (uint16_t)mod;
        prev = next;
    }
    // A full cycle has to move the head by the height of the nozzles in use, or the following
    // cycle would leave gaps or print lines twice. The minimum type is exempt, as it has no set
    // distance to cover.
    if (type != 1 && prev != ns * u) {
        g_os->printerror("epson::calculate_weave_parameters: wrong weave sequence (sum=%d "
                         "space=%d)",
                         prev, ns * n);
        return QF_FAILED;
    }
    // Gives each return to a modulo the horizontal pass after the one it had last; a modulo met
    // for the first time starts from its step number. For the modulos 3, 1, 2, 0, 3, 1, 2, 0 and
    // two passes this gives 0, 1, 0, 1, 1, 0, 1, 0.
    for (int j = 0; j < w.cycle_length; j++) {
        int v = j % xpc;
        for (int k = 0; k < j; k++)
            if (w.modulo_sequence[k] == w.modulo_sequence[j])
                v = (w.pass_sequence[k] + 1) % xpc;
        w.pass_sequence[j] = (uint16_t)v;
    }
    // A loop of its own, because the loop above reads the plain numbers of the earlier steps. Here
    // they are replaced by the order from modulo_table or by the passes of the string.
    for (int j = 0; j < w.cycle_length; j++)
        w.pass_sequence[j] =
            (uint16_t)(use_string ? elements.pass[j] : modulo_entry(xpc, w.pass_sequence[j]));
    g_os->printlog("nozzlenum=%d used_nozzles=%d cycle_length=%d feed_sum=%d", n, u,
                   w.cycle_length, (int)*total);
    g_os->printlog_nolf("Sequence ");
    for (int i = 0; i < w.cycle_length; i++)
        g_os->printlog_nolf("%d>%d(%d),", table[i], w.modulo_sequence[i], w.pass_sequence[i]);
    g_os->printlog("");
    return QF_OK;
}

// Derives the whole weave state of a page from the resolution, the head and the mode. It clears
// weave_ first, and has to run before alloc_head_buffers, which takes its sizes from here and
// places the buffers from y_nexthead on.
int epson_class::calculate_weave_parameters()
{
    epson_weave &w = weave_;
    const int Y = page_info.printer_dpi_y, X = page_info.printer_dpi_x;
    std::memset(&w, 0, sizeof(w));
    if (head_.head_pitch == 0 || head_.nozzle_spacing_dpi == 0) {
        g_os->printerror("epson::calculate_weave_parameters: head pitch of 0");
        return QF_FAILED;
    }
    // Two distances in printed lines: unit_pixels lies between neighbouring rows of the head,
    // nozzle_spacing between nozzles that follow each other in a column.
    w.unit_pixels = (uint16_t)(Y / head_.head_pitch);
    w.nozzle_spacing = w.package = (uint16_t)(Y / head_.nozzle_spacing_dpi);
    // Modes below 16 print each line in one horizontal pass. From 16 on the low four bits choose
    // the feed: 0 means single line feeds, anything else the ordinary weave, in packages of 3 for
    // a spacing of 12 or 6.
    if (info_.weave_mode < 16) {
        w.x_pass_count = w.pass_divisor = 1;
    } else {
        w.pass_divisor = 1;
        w.x_pass_count = info_.x_passes ? info_.x_passes : 1;
        if ((info_.weave_mode & 15) == 0)
            w.single_feed = 1;
        else if (w.nozzle_spacing == 12 || w.nozzle_spacing == 6)
            w.package = 3;
    }
    // The pass field of a weave string is checked against the same limit of 8.
    if (w.x_pass_count > 8) {
        g_os->printerror("epson::calculate_weave_parameters: %d x passes", w.x_pass_count);
        return QF_FAILED;
    }
    // With single feeds, neighbouring head positions lie one line apart, and schedule_passes
    // collects up to this many of them before it sends them. A size of 0 turns the grouping off.
    if (w.single_feed && w.nozzle_spacing > 1)
        w.group_size = w.nozzle_spacing;
    if (w.group_size > 16)
        w.group_size = 16;
    w.nozzle_spacing_copy = head_.nozzle_spacing_dpi;
    w.total_passes = (uint16_t)(w.nozzle_spacing * w.x_pass_count);
    w.x_dpi_per_pass = (uint16_t)(X / w.x_pass_count);
    // Two cycles of head positions and one more can be open at a time: spacing 4 with two passes
    // gives 8 passes and 17 buffers, or 21 in DTF mode.
    w.num_headbuffers = (uint16_t)(2 * w.total_passes + 1);
    if (info_.dtf_mode)
        w.num_headbuffers = (uint16_t)(w.num_headbuffers + w.total_passes / 2);
    w.weave_string = page_info.weave[0] ? page_info.weave : nullptr;
    if (w.unit_pixels == 0 || w.nozzle_spacing == 0 || w.x_dpi_per_pass == 0) {
        g_os->printerror("epson::calculate_weave_parameters: wrong nozzle spacing");
        return QF_FAILED;
    }
    g_os->printlog("Microweave information");
    g_os->printlog("nozzlespacing=%d package=%d totalpasses=%d unitpixels=%d", w.nozzle_spacing,
                   w.package, w.total_passes, w.unit_pixels);
    g_os->printlog("numbuffers=%d", w.num_headbuffers);

    // The minimum feeds come first: their total decides whether the edges need a smaller feed, and
    // the table stands in when one of the edge tables fails.
    g_os->printlog("calculate_weave_parameters_sub(min)");
    int rc = calculate_weave_parameters_sub(1, 0);
    if (rc != QF_OK)
        return rc;
    int min_feed = 0;
    if (info_.borderless_page) {
        int top_n = (info_.top_nozzles_last + 1 - info_.top_nozzles_first) * w.nozzle_spacing;
        int bottom_n =
            (info_.bottom_nozzles_last + 1 - info_.bottom_nozzles_first) * w.nozzle_spacing;
        int smaller = top_n < bottom_n ? top_n : bottom_n;
        // The edge nozzle ranges of a borderless page may be shorter than the minimum cycle. In
        // that case an even feed that fits the shorter range is worked out, and the total is
        // cleared before the second run, which would otherwise add to the first.
        if ((uint32_t)smaller < w.feed_minimum_total) {
            g_os->printlog("retry - calculate_weave_parameters_sub(min2)");
            min_feed = compute_min_feed(smaller, w.total_passes, w.nozzle_spacing);
            w.feed_minimum_total = 0;
            if ((rc = calculate_weave_parameters_sub(1, min_feed)) != QF_OK)
                return rc;
        }
        g_os->printlog("calculate_weave_parameters_sub(top)");
        // A failed edge table does not fail the page, as the minimum feeds are used in its place;
        // the same goes for the bottom below.
        if (calculate_weave_parameters_sub(2, min_feed) != QF_OK) {
            g_os->printlog("calculate_weave_parameters failed");
            std::memcpy(w.feed_buildup, w.feed_minimum, w.cycle_length * sizeof(uint16_t));
        }
        g_os->printlog("calculate_weave_parameters_sub(bottom)");
        if (calculate_weave_parameters_sub(3, min_feed) != QF_OK) {
            g_os->printlog("calculate_weave_parameters failed");
            std::memcpy(w.feed_builddown, w.feed_minimum, w.cycle_length * sizeof(uint16_t));
        }
    }
    // The regular table comes last, so the shared modulo and pass sequences that
    // next_head_position reads are those of the regular feeds.
    g_os->printlog("calculate_weave_parameters_sub(reg)");
    if ((rc = calculate_weave_parameters_sub(0, min_feed)) != QF_OK)
        return rc;
    if (info_.weave_mode >= 16)
        w.buildup_steps = w.builddown_steps = (uint16_t)(w.total_passes + w.feed_minimum_total);
    g_os->printlog("feed_total=%d feed_minimum_total=%d feed_buildup_total=%d "
                   "feed_builddown_total=%d",
                   (int)w.feed_total, (int)w.feed_minimum_total, (int)w.feed_buildup_total,
                   (int)w.feed_builddown_total);
    g_os->printlog("total_passes=%d buildup_steps=%d builddown_steps=%d", w.total_passes,
                   w.buildup_steps, w.builddown_steps);
    // A borderless page replaces the buildup and builddown lengths set above: a tenth of an inch
    // at the top plus top_feed and two tenths at the bottom, each followed by one edge cycle. At
    // 720 dpi these are 72 and 144 lines. Colours set below each other lengthen both edges by
    // their largest offset and need three times the buffers.
    if (info_.weave_mode >= 16 && info_.borderless_page) {
        g_os->printlog("calculate_weave_parameters: borderless_mode");
        w.borderless_buildup = Y * 100 / 1000 + info_.top_feed;
        w.borderless_builddown = Y * 200 / 1000;
        w.buildup_steps = (uint16_t)(w.borderless_buildup + w.feed_buildup_total);
        w.builddown_steps = (uint16_t)(w.borderless_builddown + w.feed_builddown_total);
        w.num_headbuffers = (uint16_t)(w.num_headbuffers + w.total_passes);
        if (info_.color_interleave) {
            g_os->printlog("calculate_weave_parameters: borderless_interleave");
            int add = info_.color_max_offset * w.unit_pixels;
            w.buildup_steps = (uint16_t)(w.buildup_steps + add);
            w.builddown_steps = (uint16_t)(w.builddown_steps + add);
            w.borderless_buildup += add;
            w.borderless_builddown += add;
            w.num_headbuffers = (uint16_t)(w.num_headbuffers * 3);
            g_os->printlog("borderless_interleave num_headbuffers=%d", w.num_headbuffers);
        }
    }
    if (info_.color_interleave && !info_.borderless_page && head_.nozzles_per_column) {
        // the colours sit one below the other: a buffer lives while the whole head passes
        // over a line, so as many more buffers are needed as the head is longer than a column
        const int span = (head_.y_cover + head_.nozzles_per_column - 1) / head_.nozzles_per_column;
        if (span > 1) {
            w.num_headbuffers = (uint16_t)(w.num_headbuffers * span);
            g_os->printlog("interleave num_headbuffers=%d", w.num_headbuffers);
        }
    }
    w.line_y = 0;
    w.y_nexthead = 0;
    // A start position is taken from the driver only when both parameters are set. It is in
    // thousandths of unit_y, rounded to the nearest line: 100 at a unit_y of 720 gives 72.
    if (doc_info.driver_param[1] && doc_info.driver_param[2])
        w.y_nexthead = (int32_t)(((int64_t)info_.unit_y * doc_info.driver_param[1] + 500) / 1000);
    w.first_top = w.y_nexthead;
    w.above_reach_dropped = 0;
    w.last_head_top = 0;
    w.step = 0;
    // The builddown has to begin while the head, down to the last row that the colours have in
    // common, still fits above the end of the page; y_builddown is the head top at that point.
    const int head_lines = (head_.y_cover - 1 - info_.color_max_offset) * w.unit_pixels;
    w.y_builddown = info_.max_height - w.builddown_steps - head_lines;
    g_os->printlog("borderless_buildup=%d buildup_steps=%d ", w.borderless_buildup,
                   w.buildup_steps);
    g_os->printlog("y_builddown=%d max_height=%d builddown_steps=%d", w.y_builddown,
                   info_.max_height, w.builddown_steps);
    g_os->printlog("y_cover=%d color_max_off=%d unit_pixels=%d", head_.y_cover,
                   info_.color_max_offset, w.unit_pixels);
    // From mode 16 on the start is corrected: an ordinary page runs a tenth of an inch further in
    // regular feeds. Without builddown the limit depends on the head height instead, half of it on
    // an ordinary page, all of it and twice the bottom margin on a borderless one.
    if (info_.weave_mode >= 16) {
        if (!info_.no_builddown) {
            if (!info_.borderless_page)
                w.y_builddown += Y * 100 / 1000;
        } else if (!info_.borderless_page) {
            w.y_builddown = info_.max_height - head_.y_cover * w.unit_pixels / 2;
            g_os->printlog("no builddown: y_builddown=%d", w.y_builddown);
        } else {
            w.y_builddown = info_.max_height - head_.y_cover * w.unit_pixels -
                            2 * w.borderless_builddown;
            g_os->printlog("no builddown borderless: y_builddown=%d max_height=%d "
                           "builddown_steps=%d head_height=%d",
                           w.y_builddown, info_.max_height, w.builddown_steps,
                           head_.y_cover * w.unit_pixels);
        }
    }
    w.feed_carry = w.group_count = w.group_printed = 0;
    return QF_OK;
}

// Creates the head buffers, the list that lends them their lines, and the nozzle index, then gives
// each buffer its first position. On failure it returns with the earlier allocations still in
// place; free_head_buffers releases whatever is set.
int epson_class::alloc_head_buffers()
{
    epson_weave &w = weave_;
    const int64_t bits = (int64_t)info_.bits_per_pixel * info_.line_pixels;
    // The bytes of one row in one horizontal pass, rounded up, and from them the worst size after
    // compression. 1000 pixels of 2 bits in two passes are 125 bytes before the compression bound
    // is added.
    const int64_t raw = (bits + 8 * w.x_pass_count - 1) / (8 * w.x_pass_count);
    w.line_bytes = (uint32_t)byterun1_bound((int)raw);
    const uint32_t size = (uint32_t)sizeof(epson_headbuffer) * w.num_headbuffers;
    headbuffer_ = static_cast<epson_headbuffer *>(
        g_support->memalloc(size, "epson_c::alloc_head_buf(headbuffers"));
    if (!headbuffer_) {
        g_os->printerror("epson::alloc_head_buffers: no memory");
        return QF_NO_MEMORY;
    }
    // The line pointers have to be zero before the first placement, because next_head_position
    // returns any line it finds to line_list_.
    for (int i = 0; i < w.num_headbuffers; i++) {
        epson_headbuffer &b = headbuffer_[i];
        b.state = 2;
        b.pass = -1;
        b.top = b.first_line = b.last_line = 0;
        std::memset(b.line, 0, sizeof(b.line[0]) * head_.total_nozzles);
        std::memset(b.length, 0, sizeof(b.length[0]) * head_.total_nozzles);
    }
    line_list_ = new (std::nothrow) buffer_list();
    if (!line_list_ || line_list_->set_size(w.line_bytes, "epson_c::alloc_head_buf(bufferlist)")) {
        g_os->printerror("epson::alloc_head_buffers: no memory");
        return QF_NO_MEMORY;
    }
    // Each call takes the next position down the page, so the buffers start out in ascending
    // order. This needs the line list and the finished feed tables.
    for (int i = 0; i < w.num_headbuffers; i++)
        next_head_position(&headbuffer_[i]);
    return build_nozzle_index();
}

// Builds the lookup behind first_nozzle. Each colour in use gets a slot, and the entry for a
// colour and row is slot * rows + row: slot 1 and row 3 of a 10-row head are entry 13. An entry of
// -1 means that no nozzle is there, a slot of 0xFF that the colour is absent.
int epson_class::build_nozzle_index()
{
    std::memset(nozzle_slot_, 0xFF, sizeof(nozzle_slot_));
    int slots = 0, rows = 0;
    for (int i = 0; i < head_.total_nozzles; i++) {
        const epson_nozzle &z = nozzle_[i];
        if (z.color < QF_EPSON_COLOR_IDS && nozzle_slot_[z.color] == 0xFF)
            nozzle_slot_[z.color] = (uint8_t)slots++;
        if (z.row + 1 > rows)
            rows = z.row + 1;
    }
    nozzle_rows_ = rows;
    const uint32_t entries = (uint32_t)(slots * rows);
    nozzle_first_ = static_cast<int16_t *>(g_support->memalloc(
        (entries ? entries : 1) * (uint32_t)sizeof(int16_t), "epson_c::alloc_head_buf(nozzle index)"));
    if (!nozzle_first_) {
        g_os->printerror("epson::alloc_head_buffers: no memory");
        return QF_NO_MEMORY;
    }
    for (uint32_t e = 0; e < entries; e++)
        nozzle_first_[e] = -1;
    // from the end, so that the first entry of each (colour, row) is the one kept
    for (int i = head_.total_nozzles - 1; i >= 0; i--) {
        const epson_nozzle &z = nozzle_[i];
        if (z.color < QF_EPSON_COLOR_IDS)
            nozzle_first_[nozzle_slot_[z.color] * rows + z.row] = (int16_t)i;
    }
    return QF_OK;
}

// Returns the lowest nozzle number with this colour and row, or -1. Colour ids too large for the
// index are still found, by a walk through the table, as is any colour while no index exists.
int epson_class::first_nozzle(int colour, int row) const
{
    if (colour >= QF_EPSON_COLOR_IDS || !nozzle_first_) {
        // an id outside the index: the table searched in order
        for (int i = 0; i < head_.total_nozzles; i++)
            if (nozzle_[i].color == colour && nozzle_[i].row == row)
                return i;
        return -1;
    }
    if (colour < 0 || nozzle_slot_[colour] == 0xFF || row < 0 || row >= nozzle_rows_)
        return -1;
    return nozzle_first_[nozzle_slot_[colour] * nozzle_rows_ + row];
}

// Allocates the working rows for splitting a line into passes, for packing, and for splitting one
// channel into two. The size covers a whole line, not one pass. On failure the planes obtained so
// far stay set for free_pass_buffers.
int epson_class::alloc_pass_buffers()
{
    const int64_t raw = ((int64_t)info_.bits_per_pixel * info_.line_pixels + 7) / 8;
    pass_buffer_bytes_ = (uint32_t)byterun1_bound((int)raw);
    for (int i = 0; i < weave_.x_pass_count; i++) {
        pass_plane_[i] = static_cast<uint8_t *>(
            g_support->memalloc(pass_buffer_bytes_, "epson_c::alloc_pass_buf(x_pass_buff)"));
        if (!pass_plane_[i]) {
            g_os->printerror("epson::alloc_pass_buffers: no memory");
            return QF_NO_MEMORY;
        }
    }
    // a row of the longest lines the weave takes, compressed, fits whatever its bytes
    const uint32_t packed = packed_row_bytes(weave_.line_bytes);
    overlap_buffer_ = static_cast<uint8_t *>(
        g_support->memalloc(packed > pass_buffer_bytes_ ? packed : pass_buffer_bytes_,
                            "epson_c::alloc_pass_buf(overlap_buff)"));
    if (!overlap_buffer_) {
        g_os->printerror("epson::alloc_pass_buffers: no memory");
        return QF_NO_MEMORY;
    }
    if (info_.split_flag) {
        static const char *const owners[2] = {"epson_c::alloc_h(split0)", "epson_c::alloc_h(split1)"};
        for (int i = 0; i < 2; i++) {
            split_plane_[i] =
                static_cast<uint8_t *>(g_support->memalloc(pass_buffer_bytes_, owners[i]));
            if (!split_plane_[i]) {
                g_os->printerror("epson::alloc_head_buffers: no memory");
                return QF_NO_MEMORY;
            }
        }
    }
    return QF_OK;
}

// An upper limit for one packed row: 1000 bytes give 1000 + 2 * 8 + 4 = 1020. Both the overlap
// buffer and the slots of the parallel rows are sized by it, so a change to the packing has to
// keep to this limit.
uint32_t epson_class::packed_row_bytes(uint32_t line_bytes)
{
    // PackBits adds a count byte to each literal run of 128 bytes and to each run that
    // follows a repeat of three or more (which saves a byte); zero runs of 128 bytes take 2
    return line_bytes + 2 * ((line_bytes + 127) / 128) + 4;
}

// Fewer than 4 threads give -1, no helpers. Otherwise half of what remains after two threads is
// used, at most 3: 4 threads give 1, 6 give 2, 8 and more give 3.
int epson_class::row_helpers_for(int threads)
{
    // the screening, the band threads and the conversion keep the others busy
    static const int most = 3;
    if (threads < 4)
        return -1;
    const int helpers = (threads - 2) / 2;
    return helpers < most ? helpers : most;
}

// Each nozzle row gets a packing slot, a length and an exchange record of its own, so pool workers
// do not write into each other's results. The set is complete or absent: if one allocation fails,
// all are released.
int epson_class::alloc_row_buffers()
{
    const uint32_t rows = head_.total_nozzles ? head_.total_nozzles : 1;
    packed_row_bytes_ = packed_row_bytes(weave_.line_bytes);
    packed_rows_ = static_cast<uint8_t *>(
        g_support->memalloc(rows * packed_row_bytes_, "epson_c::alloc_row_buf(packed rows)"));
    packed_length_ = static_cast<int32_t *>(
        g_support->memalloc(rows * (uint32_t)sizeof(int32_t), "epson_c::alloc_row_buf(lengths)"));
    row_exchange_ = static_cast<epson_row_exchange *>(g_support->memalloc(
        rows * (uint32_t)sizeof(epson_row_exchange), "epson_c::alloc_row_buf(exchanges)"));
    row_work_ = static_cast<int32_t *>(
        g_support->memalloc(rows * (uint32_t)sizeof(int32_t), "epson_c::alloc_row_buf(work)"));
    exchange_last_ = static_cast<int32_t *>(g_support->memalloc(
        (weave_.num_headbuffers ? weave_.num_headbuffers : 1) * (uint32_t)sizeof(int32_t),
        "epson_c::alloc_row_buf(last rows)"));
    if (!packed_rows_ || !packed_length_ || !row_exchange_ || !row_work_ || !exchange_last_) {
        // the rows are then printed one after another as they are written
        g_os->printlog("epson::alloc_row_buffers: no memory for the packed rows");
        free_row_buffers();
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

// Clears the pointers after freeing, so a second call finds nothing to release, and a partly
// allocated set can be passed in as well.
void epson_class::free_row_buffers()
{
    for (void *p : {(void *)packed_rows_, (void *)packed_length_, (void *)row_exchange_,
                    (void *)row_work_, (void *)exchange_last_})
        if (p)
            g_support->memfree(p);
    packed_rows_ = nullptr;
    packed_length_ = nullptr;
    row_exchange_ = nullptr;
    row_work_ = nullptr;
    exchange_last_ = nullptr;
    packed_row_bytes_ = 0;
}

void epson_class::free_pass_buffers()
{
    for (auto &p : pass_plane_) {
        if (p)
            g_support->memfree(p);
        p = nullptr;
    }
    for (auto &p : split_plane_) {
        if (p)
            g_support->memfree(p);
        p = nullptr;
    }
    if (overlap_buffer_)
        g_support->memfree(overlap_buffer_);
    overlap_buffer_ = nullptr;
}

void epson_class::free_head_buffers()
{
    if (headbuffer_)
        g_support->memfree(headbuffer_);
    headbuffer_ = nullptr;
    if (nozzle_first_)
        g_support->memfree(nozzle_first_);
    nozzle_first_ = nullptr;
    nozzle_rows_ = 0;
    std::memset(nozzle_slot_, 0xFF, sizeof(nozzle_slot_));
    // The line pointers inside the head buffers come from this list and are not returned one by
    // one; the list drops its buffers as a whole before it is deleted.
    if (line_list_) {
        line_list_->delete_buffers();
        delete line_list_;
        line_list_ = nullptr;
    }
}

// Moves a buffer to the next head position and advances y_nexthead by the feed that follows it.
// The lines still in the buffer are given back, so its contents must have been printed or be
// unwanted. The page falls into buildup, regular feeds and builddown, chosen by the position Y.
void epson_class::next_head_position(epson_headbuffer *b)
{
    epson_weave &w = weave_;
    const int32_t Y = w.y_nexthead;
    const int ns = w.nozzle_spacing, up = w.unit_pixels;
    const bool borderless = info_.borderless_page != 0;
    b->pass = -1;
    b->top = Y;
    // first_line and last_line bound the lines this position may take. Nozzles held in reserve at
    // the top are left out here; at the borderless edges the range shrinks to the edge nozzles.
    b->first_line = b->top + info_.reserve_nozzle * ns;
    b->last_line = b->top + (head_.y_cover - 1) * up;
    for (int i = 0; i < head_.total_nozzles; i++) {
        if (b->line[i])
            line_list_->free(b->line[i]);
        b->line[i] = nullptr;
        b->length[i] = 0;
    }
    bool assign = true;
    const int step = w.step;
    if (Y < w.buildup_steps + w.total_passes) {
        if (borderless && Y < w.borderless_buildup) {
            b->first_line = b->top + info_.top_nozzles_first * ns;
            b->last_line = b->top + (info_.top_nozzles_last + info_.color_max_offset) * ns;
        }
        // The first positions lie one line apart and get no pass number. pass stays -1, which lets
        // pick_head_buffer offer them for any pass, and the feed cycle does not advance yet.
        if (Y < w.total_passes) {
            w.y_nexthead += 1;
            assign = false;
        } else {
            w.y_nexthead += borderless ? w.feed_buildup[step] : w.feed_minimum[step];
        }
        b->state = 2;
    } else if (Y + w.feed_regular[step] < w.y_builddown) {
        w.y_nexthead += w.feed_regular[step];
        b->state = 2;
    } else {
        const int32_t end = w.y_builddown + w.builddown_steps;
        if (borderless && Y > end - w.borderless_builddown) {
            b->first_line = b->top + info_.bottom_nozzles_first * ns;
            b->last_line = b->top + (info_.bottom_nozzles_last + info_.color_max_offset) * ns;
        }
        if (!info_.no_builddown) {
            if (borderless && Y + w.feed_builddown[step] < end)
                w.y_nexthead = Y + w.feed_builddown[step];
            else
                w.y_nexthead = Y + w.feed_minimum[step];
            // The small feed may leave the head short of the builddown. Whole spacings are added
            // while they fit, which keeps the modulo: from 1003 with a spacing of 4 and a
            // builddown at 1050 the head goes to 1047.
            while (w.y_nexthead + ns <= w.y_builddown)
                w.y_nexthead += ns;
        } else {
            w.y_nexthead += borderless ? w.feed_builddown[step] : w.feed_minimum[step];
        }
        // State 2 marks buildup and regular positions, 4 the builddown and 5 a position whose
        // successor reaches the end. exchange_overlap reads these states and takes no partner in
        // state 5.
        b->state = (uint16_t)(w.y_nexthead < end ? 4 : 5);
    }
    if (assign) {
        // Entry i of the sequence belongs to the position reached by feed i. This position was
        // reached by the feed before the current step, so step 0 takes the last entry of the
        // cycle.
        b->pass = (int16_t)w.pass_sequence[step == 0 ? w.cycle_length - 1 : step - 1];
        w.step = (uint16_t)((step + 1) % w.cycle_length);
    }
    // Once a borderless position ends higher up than earlier ones, the earlier ranges are cut to
    // its end. Those buffers then become due sooner in schedule_passes instead of waiting for
    // lines the new position does not reach.
    if (borderless)
        for (int i = 0; i < w.num_headbuffers; i++)
            if (headbuffer_[i].last_line > b->last_line)
                headbuffer_[i].last_line = b->last_line;
}

int epson_class::virtual_colour(int colour, int line) const
{
    if (!info_.nonstandard_layout)
        return colour;
    const int r = line / weave_.unit_pixels;
    if (info_.multi_black && colour == 4 && info_.multi_black_rows) {
        for (int id = 21; id <= 23; id++)
            if (r % info_.multi_black_rows == info_.color_offset[id])
                return id;
    }
    if (info_.twin_heads) {
        static const int from[4] = {4, 7, 6, 5}, to[4] = {21, 24, 25, 26};
        for (int i = 0; i < 4; i++)
            if (colour == from[i] && r % 2 == info_.color_offset[to[i]] % 2)
                return to[i];
    }
    return colour;
}

// Converts the position of a colour in the head to lines. shift moves the start of a buffer's
// range down and max_shift moves its end: with unit_pixels 2, an offset of 1 and a largest offset
// of 3, they are 2 and -4.
void epson_class::colour_shift(int colour, int, int *shift, int *max_shift) const
{
    int t = 0;
    if (info_.nonstandard_layout && colour >= 0 && colour < QF_EPSON_COLOR_IDS)
        t = info_.color_offset[colour];
    *shift = weave_.unit_pixels * t;
    *max_shift = info_.nonstandard_layout ? weave_.unit_pixels * (t - info_.color_max_offset) : 0;
}

// Looks for the buffer whose range holds the line and whose nozzles fall on it. One that already
// has this pass goes before one still without a pass, and among equals the topmost is taken, as it
// is printed first. Returns null when none fits.
epson_headbuffer *epson_class::pick_head_buffer(int line, int colour, int pass)
{
    const epson_weave &w = weave_;
    colour = virtual_colour(colour, line);
    int shift, last_shift;
    colour_shift(colour, line, &shift, &last_shift);
    epson_headbuffer *same = nullptr, *free_one = nullptr;
    for (int i = 0; i < w.num_headbuffers; i++) {
        epson_headbuffer *b = &headbuffer_[i];
        const int32_t top = b->top + shift;
        if (line < b->first_line + shift || line > b->last_line + last_shift ||
            (line - top) % w.nozzle_spacing != 0)
            continue;
        if (b->pass == pass) {
            if (!same || b->top < same->top)
                same = b;
        } else if (b->pass == -1) {
            if (!free_one || b->top < free_one->top)
                free_one = b;
        }
    }
    return same ? same : free_one;
}

bool epson_class::above_head_reach(int line, int colour) const
{
    // Only a borderless page begins above the paper, in its overspray; on any other page the
    // first lines are printed matter, and a part of them the head cannot reach fails it.
    if (!info_.borderless_page)
        return false;
    const epson_weave &w = weave_;
    int shift, last_shift;
    colour_shift(virtual_colour(colour, line), line, &shift, &last_shift);
    // Head buffers only move down from the first position; a colour prints a line from its
    // shifted first nozzle on, and a line gets every horizontal pass only once as many
    // buffers above it hold it.
    const int first_row = info_.borderless_page ? info_.top_nozzles_first : info_.reserve_nozzle;
    return line < w.first_top + shift + (first_row + w.x_pass_count - 1) * w.nozzle_spacing;
}

// Finds the buffer and nozzle for one line of a colour and makes sure that a line buffer is there
// to write to. It may print and move other buffers through catch_up_head. QF_NO_MEMORY is kept
// apart from QF_FAILED, because head_addpass excuses just the latter at the page top.
int epson_class::find_head_buffer(int line, int colour, int pass, epson_headbuffer **buffer,
                                  int *nozzle)
{
    const epson_weave &w = weave_;
    epson_headbuffer *b = pick_head_buffer(line, colour, pass);
    if (!b) {
        int rc = catch_up_head(line, colour, pass, &b);
        if (rc != QF_OK)
            return rc;
        if (!b)
            return QF_FAILED;
    }
    colour = virtual_colour(colour, line);
    const int32_t offset = line - b->top;
    const int i = offset >= 0 && offset % w.unit_pixels == 0
                      ? first_nozzle(colour, offset / w.unit_pixels)
                      : -1;
    if (i >= 0) {
        if (!b->line[i]) {
            b->line[i] = static_cast<uint8_t *>(line_list_->alloc());
            if (!b->line[i]) {
                g_os->printerror("epson::find_head_buffer: no ram buffer");
                return QF_NO_MEMORY;
            }
            b->length[i] = 0;
        }
        *buffer = b;
        *nozzle = i;
        return QF_OK;
    }
    g_os->printerror("epson::find_head_buffer: no nozzle found headtop=%d y=%d pass=%d", b->top,
                     line, pass);
    return QF_FAILED;
}

// Stores one row of one pass in its head buffer. Rows without dots are accepted and stored
// nowhere, so a buffer whose lengths are all 0 has nothing to print.
int epson_class::head_addpass(int channel, int pass, const uint8_t *data, int length)
{
    if (!data || length <= 0)
        return QF_OK;
    length = trim_zeros(length, data);
    if (length == 0)
        return QF_OK;
    // line_bytes is the size of the buffers in line_list_, so this check guards the copy below.
    if ((uint32_t)length > weave_.line_bytes) {
        g_os->printerror("epson::head_addpass: data too long");
        return QF_FAILED;
    }
    const int colour = channel_set.channel[channel].id;
    epson_headbuffer *b = nullptr;
    int nozzle = 0;
    int rc = find_head_buffer(weave_.line_y, colour, pass, &b, &nozzle);
    if (rc == QF_FAILED && above_head_reach(weave_.line_y, colour)) {
        // A borderless page starts at the head's first position, its first lines in the
        // overspray above the paper: a colour set lower in the head, or a second horizontal
        // pass, cannot reach the first of them, and those parts are left out.
        if (!weave_.above_reach_dropped)
            g_os->printlog("epson::head_addpass: line %d colour %d pass %d out of the head's "
                           "reach at the page top, left out",
                           weave_.line_y, colour, pass);
        weave_.above_reach_dropped = 1;
        return QF_OK;
    }
    if (rc != QF_OK) {
        // losing dots of a line silently would band the page: the page fails instead
        g_os->printerror("epson::head_addpass: no head buffer for line %d colour %d pass %d",
                         weave_.line_y, colour, pass);
        return rc;
    }
    std::memcpy(b->line[nozzle], data, (size_t)length);
    b->length[nozzle] = (uint32_t)length;
    // Claims the buffer: one that was open to any pass belongs to this pass from here on, until
    // next_head_position places it again.
    b->pass = (int16_t)pass;
    return QF_OK;
}

int epson_class::add_line(int channel, const uint8_t *data, int length)
{
    // Lines beyond the printable height are accepted and dropped, so the caller can go on to the
    // end of its data without an error.
    if (weave_.line_y - info_.top_feed > info_.printable_lines)
        return QF_OK;
    const int xpc = weave_.x_pass_count;
    if (xpc == 1)
        return head_addpass(channel, 0, data, length);
    if (!data || length <= 0)
        return QF_OK;
    if ((uint32_t)length > pass_buffer_bytes_) {
        g_os->printerror("epson::head_addpass: data too long");
        return QF_FAILED;
    }
    g_support->chunky2planar(xpc, info_.bits_per_pixel, length, data, pass_plane_);
    // Each pass gets its share of the bytes, rounded up: 101 bytes in 4 passes are 26 each. The
    // planes go out in reverse, plane 0 as the last pass.
    const int part = (length + xpc - 1) / xpc;
    for (int i = 0; i < xpc; i++) {
        int rc = head_addpass(channel, xpc - 1 - i, pass_plane_[i], part);
        if (rc != QF_OK)
            return rc;
    }
    return QF_OK;
}

int epson_class::catch_up_head(int line, int colour, int pass, epson_headbuffer **buffer)
{
    // At the end of a borderless page the head moves in small feeds, and a buffer placed
    // there takes back the lines of the buffers above it: for a while the head may cover no
    // line still to come. Those buffers hold every line they will get, so they are printed
    // and placed now, as the next line would do, until the head reaches the line; every run
    // moves the head down, and a run that places nothing ends the search.
    *buffer = nullptr;
    while (!*buffer) {
        int placed = 0;
        // The line before counts as the last complete one, since other colours or passes of the
        // present line may still be to come. A buffer that ends on the present line must not be
        // printed yet.
        int rc = schedule_passes(line - 1, &placed);
        if (rc != QF_OK)
            return rc;
        if (placed == 0)
            break;
        *buffer = pick_head_buffer(line, colour, pass);
    }
    return QF_OK;
}

// To be called once for each page line, after all channels have been added. line_y moves on only
// on success.
int epson_class::print_ready_passes()
{
    int rc = schedule_passes(weave_.line_y, nullptr);
    if (rc == QF_OK)
        weave_.line_y++;
    return rc;
}

// Prints the buffers whose range ends at or before done_line and sends each to its next position;
// empty ones are moved without printing. With a group_size, black positions one line apart are
// held back and sent together. placed receives the number of buffers moved, which catch_up_head
// uses to end its search.
int epson_class::schedule_passes(int32_t done_line, int *placed)
{
    epson_weave &w = weave_;
    int moved = 0;
    for (int i = 0; i < w.num_headbuffers; i++) {
        epson_headbuffer *b = &headbuffer_[i];
        // On a borderless page the cut ranges can make several buffers due at once. Waiting until
        // a buffer has the smallest top keeps the printing in order down the page.
        if (info_.borderless_page) {
            bool lowest = true;
            for (int j = 0; j < w.num_headbuffers && lowest; j++)
                lowest = j == i || headbuffer_[j].top >= b->top;
            if (!lowest)
                continue;
        }
        if (b->last_line > done_line)
            continue;
        // A buffer without dots counts as black only, so it can join a group and keep the one-line
        // sequence unbroken.
        bool data = false, black_only = true;
        for (int k = 0; k < head_.total_nozzles; k++)
            if (b->length[k]) {
                data = true;
                if (nozzle_[k].color != 4)
                    black_only = false;
            }
        if (info_.hold_first && b->top > 16) {
            data = true;
            info_.hold_first = 0;
        }
        int rc;
        if (w.group_size) {
            bool member = false;
            for (int g = 0; g < w.group_count; g++)
                member |= w.group[g] == i;
            // A waiting member is still in place and still due, so later runs meet it again; it
            // must not be added twice.
            if (member)
                continue;
            bool joined = false;
            if (black_only) {
                const epson_headbuffer *last =
                    w.group_count ? &headbuffer_[w.group[w.group_count - 1]] : nullptr;
                // A group takes in positions exactly one line below its last member. Anything else
                // closes the group.
                if (!last || b->top == last->top + 1) {
                    w.group[w.group_count++] = i;
                    if (data)
                        w.group_printed++;
                    joined = true;
                    if ((rc = send_pass_group(w.group_count >= w.group_size)) != QF_OK)
                        return rc;
                }
            }
            // The waiting group is sent before the present buffer, which lies outside it, so the
            // order down the page holds. One member with dots is enough for all members to be
            // printed; without any they are just moved. A black buffer that did not fit then
            // begins the next group.
            if (!joined || w.group_count >= w.group_size) {
                for (int g = 0; g < w.group_count; g++) {
                    epson_headbuffer *m = &headbuffer_[w.group[g]];
                    if (w.group_printed && (rc = print_headbuffer(m)) != QF_OK)
                        return rc;
                    next_head_position(m);
                    moved++;
                }
                w.group_count = w.group_printed = 0;
                if (black_only && !joined) {
                    w.group[w.group_count++] = i;
                    if (data)
                        w.group_printed++;
                    joined = true;
                }
            }
            if (joined)
                continue;
        }
        if (data) {
            if (w.group_size && (rc = send_pass_group(0)) != QF_OK)
                return rc;
            if ((rc = print_headbuffer(b)) != QF_OK)
                return rc;
        }
        next_head_position(b);
        moved++;
    }
    if (placed)
        *placed = moved;
    return QF_OK;
}

int epson_class::flush_passes()
{
    // Feeds enough further lines to carry the head past what is still collected: 8 passes and a
    // cover of 180 rows make 1440 runs.
    const int runs = weave_.total_passes * head_.y_cover;
    for (int i = 0; i < runs; i++) {
        int rc = print_ready_passes();
        if (rc != QF_OK)
            return rc;
    }
    return QF_OK;
}

// Balances the dots of each row of a with the later head position that prints the same line in the
// same pass. With later given, the work is recorded for pack_pool_row where possible instead of
// being done here. It has to run before a is packed, as it changes the rows of both buffers.
void epson_class::exchange_overlap(epson_headbuffer *a, epson_row_exchange *later)
{
    const epson_weave &w = weave_;
    bool deferred = later != nullptr;
    if (later)
        for (int j = 0; j < w.num_headbuffers; j++)
            exchange_last_[j] = -1;
    for (int i = 0; i < head_.total_nozzles; i++) {
        if (later)
            later[i].count = 0;
        const epson_nozzle &z = nozzle_[i];
        const int32_t L = (int32_t)z.row * w.unit_pixels + a->top;
        int shift, last_shift;
        colour_shift(z.color, L, &shift, &last_shift);
        epson_headbuffer *g = nullptr;
        for (int j = 0; j < w.num_headbuffers; j++) {
            epson_headbuffer *c = &headbuffer_[j];
            // A partner must lie at or below this position, share its pass and not be in state 5.
            // At least one of the two has to be in state 2, so two builddown positions are not
            // balanced with each other.
            if (c == a || c->state == 5 || (c->state != 2 && a->state != 2) || c->top < a->top ||
                c->pass != a->pass)
                continue;
            if (L < c->first_line + shift || L > c->last_line + last_shift ||
                (L - c->top - shift) % w.nozzle_spacing != 0)
                continue;
            if (!g || c->top < g->top)
                g = c;
        }
        if (!g)
            continue;
        // The lower buffer prints the same line with a nozzle nearer its top, one number less per
        // spacing: tops 100 and 140 with a spacing of 4 give k = i - 10.
        const int k = i + (a->top - g->top) / w.nozzle_spacing;
        if (k < 0 || k >= head_.total_nozzles)
            continue;
        if (!a->length[i] && !g->length[k])
            continue;
        // A row without a buffer can still receive dots from its partner. When no buffer is to be
        // had, this row stays unbalanced and the page goes on.
        if (!a->line[i] && !(a->line[i] = static_cast<uint8_t *>(line_list_->alloc())))
            continue;
        if (!g->line[k] && !(g->line[k] = static_cast<uint8_t *>(line_list_->alloc())))
            continue;
        const int p_i = 100 * z.index / (z.column ? z.column : 1);
        const int p_k = 100 * nozzle_[k].index / (nozzle_[k].column ? nozzle_[k].column : 1);
        // p_i and p_k are the places in the column in percent, and the share falls as nozzle i
        // nears the end of its column. 90 and 10 give 20 * 100 / 40 = 50. The 120 keeps the
        // divisor at 20 or more while both places lie between 0 and 100.
        int share = (110 - p_i) * 100 / (p_k - p_i + 120);
        // Where one side is in the builddown the share is moved strongly to one end: 50 becomes 12
        // when a is the builddown side and 87 when g is.
        if (g->state == 2 && a->state != 2)
            share /= 4;
        else if (a->state == 2 && g->state != 2)
            share = (share + 300) / 4;
        uint32_t m = a->length[i] > g->length[k] ? a->length[i] : g->length[k];
        // The shorter row is filled with zeros up to the longer one, because the exchange runs
        // over m bytes of both and old contents would otherwise show up as dots.
        std::memset(a->line[i] + a->length[i], 0, m - a->length[i]);
        std::memset(g->line[k] + g->length[k], 0, m - g->length[k]);
        if (!m)
            continue;
        // Row i of this buffer is balanced with row k of g alone, and k grows with i for
        // each g: the balancings left for later touch rows of their own and may run side by
        // side. Were a row of g met twice, the balancings so far are done now, in order.
        const int gi = (int)(g - headbuffer_);
        if (deferred && k <= exchange_last_[gi]) {
            for (int r = 0; r < i; r++)
                if (later[r].count) {
                    g_support->exchange_bits_from(info_.bits_per_pixel, later[r].share,
                                                  later[r].count, a->line[r], later[r].other,
                                                  later[r].error);
                    later[r].count = 0;
                }
            deferred = false;
        }
        if (deferred) {
            exchange_last_[gi] = k;
            // The error value is fetched here, in row order, and handed back when the row is
            // worked on, so it does not depend on the order in which the pool takes the rows.
            later[i] = {g->line[k], share, (int32_t)m, g_support->exchange_error()};
        } else {
            g_support->exchange_bits(info_.bits_per_pixel, share, (int)m, a->line[i], g->line[k]);
        }
        // Both lengths are set at once, even when the exchange is left for later, because
        // pack_rows selects its rows by them.
        a->length[i] = g->length[k] = m;
    }
}

// Runs on a pool thread for one row. The exchange left over from exchange_overlap has to come
// before the packing, which reads the balanced row; the result goes to the slot of this row in
// packed_rows_.
void epson_class::pack_pool_row(void *context, int item)
{
    const pack_job &job = *static_cast<const pack_job *>(context);
    epson_class *e = job.generator;
    const int i = e->row_work_[item];
    epson_row_exchange &x = e->row_exchange_[i];
    if (x.count)
        g_support->exchange_bits_from(e->info_.bits_per_pixel, x.share, x.count,
                                      job.buffer->line[i], x.other, x.error);
    e->packed_length_[i] =
        e->pack_row(job.buffer, i, job.width, e->packed_rows_ + (size_t)i * e->packed_row_bytes_);
}

// Packs the rows that hold data on the pool and leaves the results in packed_rows_ and
// packed_length_. It needs the buffers of alloc_row_buffers.
void epson_class::pack_rows(epson_headbuffer *b, uint32_t width)
{
    int count = 0;
    for (int i = 0; i < head_.total_nozzles; i++)
        if (b->line[i] && b->length[i])
            row_work_[count++] = i;
    // The job lives on this stack and the workers get its address, so run must not return before
    // the last row is done.
    pack_job job = {this, b, width};
    row_pool_->run(count, pack_pool_row, &job);
}

// Takes the current dithered line: its channels go into the head buffers one by one, and after the
// last of them the buffers that have become complete are printed.
int epson_class::driver_print_line()
{
    if (info_.escpr)
        return escpr_line(current_line);
    // A negative top_feed drops lines at the start of the page: with -3 the first three calls
    // count it up to 0 and print nothing. line_y does not move meanwhile.
    if (info_.top_feed < 0) {
        info_.top_feed++;
        return QF_OK;
    }
    const ditheredline *l = current_line;
    for (int c = 0; c < channel_set.numchannels && c < l->count; c++) {
        const channelline &cl = l->channel[c];
        const int id = channel_set.channel[c].id;
        int rc;
        // This ink is printed from two channels. The row is divided into two planes of half the
        // length, 101 bytes giving 51; plane 1 stays with the channel and plane 0 goes to its
        // split_target.
        if (id < 20 && info_.split_planes[id] && cl.data && cl.len) {
            uint8_t *planes[2] = {split_plane_[0], split_plane_[1]};
            if ((cl.len + 1) / 2 > pass_buffer_bytes_) {
                g_os->printerror("epson::head_addpass: data too long");
                return QF_FAILED;
            }
            g_support->chunky2planar(2, info_.split_planes[id], (int)cl.len, cl.data, planes);
            const int half = ((int)cl.len + 1) / 2;
            if ((rc = add_line(c, planes[1], half)) != QF_OK)
                return rc;
            rc = add_line(info_.split_target[id], planes[0], half);
        } else {
            rc = add_line(c, cl.data, (int)cl.len);
        }
        if (rc != QF_OK)
            return rc;
    }
    return print_ready_passes();
}

// An empty line still has to move the position on. Without this line_y would fall behind the page,
// and buffers that are complete would not be printed.
int epson_class::driver_print_empty_line()
{
    if (info_.escpr) {
        info_.escpr_y++;
        return QF_OK;
    }
    if (info_.top_feed < 0) {
        info_.top_feed++;
        return QF_OK;
    }
    return print_ready_passes();
}
