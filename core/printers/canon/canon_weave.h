// Canon soft weaving: a cyclic buffer of scan lines from which the head is printed in sweeps
// of many nozzles, sent as ESC ( z packets ("i320", "ip1500", "ip2200") or raster rows ("S200").
#ifndef QF_PRINTERS_CANON_CANON_WEAVE_H
#define QF_PRINTERS_CANON_CANON_WEAVE_H

#include <cstdint>

#include "support/newmem_class.h"

// Heads that weave in software.
enum canon_weave_head { WEAVE_I320 = 0, WEAVE_IP1500, WEAVE_IP2200, WEAVE_S200 };

// Weave channels: Black, Yellow, Magenta, Cyan.
#define CANON_WEAVE_CHANNELS 4

// Nozzle geometry of a soft-weaving head.
struct canon_weave_model {
    const char *model;
    canon_weave_head head;
    int borderless;             // the row for borderless pages
    int16_t nozzles, black_start, colour_nozzles;
    int16_t channel_start[CANON_WEAVE_CHANNELS];
    int16_t sweep_rows;
};
// Passes and paper feed (units of 1/1200 inch per rows) at a y resolution.
struct canon_weave_feed {
    int yres;                   // 0: any other resolution
    int16_t passes;
    int16_t units, rows;        // units fed per `rows` raster rows
};

// The weave tables (a model's rows in the order in which they match).
extern const canon_weave_model canon_weave_models[];
extern const canon_weave_feed canon_packet_feeds[];
extern const canon_weave_feed canon_s200_feeds[];
// Column offsets of Black, Yellow, Magenta, Cyan (odd and even nozzles) by head.
extern const int16_t canon_column_offsets[3][CANON_WEAVE_CHANNELS][2];

// One scan line of the cyclic buffer.
struct canon_scan_record {
    int32_t y;
    uint8_t in_use, all_empty, tag;
    uint8_t present[CANON_WEAVE_CHANNELS];
    uint8_t empty[CANON_WEAVE_CHANNELS];
};

class canon_weave : public newmem_class {
public:
    canon_weave();
    ~canon_weave();

    // Allocates the cyclic buffer and the nozzle rows; 0 or -4.
    int alloc_buffers();
    // Stores one scan line (nullptr data: an empty channel); -999 on overflow.
    int send_line(int32_t y, int tag, const uint8_t *const data[CANON_WEAVE_CHANNELS],
                  const int length[CANON_WEAVE_CHANNELS]);
    // Processes one head position: 1 when a pass was made (its rows in the nozzle buffers),
    // 0 for none, -999 when the buffer does not hold the rows it should.
    int get_head();
    // The row of nozzle j of channel i in the current pass, nullptr when it has none.
    const uint8_t *nozzle_row(int j, int i) const;

    // parameters
    canon_weave_head head;
    int16_t nozzles, black_start, colour_nozzles;
    int16_t channel_start[CANON_WEAVE_CHANNELS];
    int16_t channels;
    int32_t line_width;
    int32_t line_bytes[CANON_WEAVE_CHANNELS];
    int16_t passes;
    int32_t scan_buffers;
    int32_t units, unit_rows;       // feed ratio
    int32_t fine_drop, drop_setting, x300, borderless;
    // head state
    int32_t head_pos, last_pass_pos, prior_pass_pos;
    int16_t last_pass_nozzles;
    int32_t oldest, next, fill;
    // the current pass
    int32_t pass_y;
    int32_t pass_black;
    int32_t pass_tag;
    int32_t pass_nozzles;           // nozzles that took rows (e)

private:
    canon_scan_record *record(int32_t r);
    bool available(int32_t r) const;
    bool pending(int32_t r, int i);
    int lower_by_position(int e, int count);
    void take_rows(int e, bool black);

    canon_scan_record *records;
    uint8_t *record_data;           // scan_buffers x channels x row bytes
    uint8_t *nozzle_data;           // nozzles x channels x row bytes
    uint8_t *nozzle_used;           // nozzles x channels
    int32_t row_bytes;
    int32_t max_nozzles;
};

#endif
