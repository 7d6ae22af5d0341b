// cmmtarget: the chart page engine. Chart generators add filled shapes, text and grey images in
// 1/1000 inch; the engine fits them to the printable area and sends the page to an open print
// driver line by line, as four components per pixel or as raw ink values.
#ifndef QF_CALIBRATION_CMMTARGET_H
#define QF_CALIBRATION_CMMTARGET_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "calibration/chart_info.h"
#include "colour/cmm_class.h"
#include "support/newmem_class.h"

class pdrive_class;
class halftone;
struct channelset;
struct channelcurves;
struct matchtable_reference;

// Element shapes.
enum target_shape {
    TARGET_RECT = 0,
    TARGET_CHARACTER = 1,
    TARGET_HEXAGON = 2,
    TARGET_MARKER = 3,
    TARGET_DIAMOND = 4,
    TARGET_IMAGE = 5
};

// Line formats and flags of the line requests.
#define TARGET_FORMAT_RGB 1
#define TARGET_FORMAT_EMPTY 5
#define TARGET_FORMAT_INK 12
#define TARGET_FLAG_RAW 0x8000u
#define TARGET_FLAG_DITHER 0x4000u
#define TARGET_FLAG_CURVE 0x2000u

// Every channel, for the raw characters that clear the inks below them.
#define TARGET_ALL_CHANNELS 255

// One element of a chart page; lengths in 1/1000 inch until placed, pixels afterwards.
struct target_element {
    target_element *next;
    int32_t x, y, width, height;
    int32_t colour_kind;
    uint16_t c0, c1, c2, c3;
    int32_t rotated;
    uint8_t character;
    int32_t shape;
    int32_t image_width, image_height;
    uint8_t *image;           // grey bitmap, image_width bytes a row (tagged allocator)
    int32_t image_value;
};

// One patch of the profiling and evaluation charts.
struct target_patch {
    double L, a, b;
    uint8_t inks[7];          // K, C, M, Y, c, m and the extra value
    int32_t marker;
    const char *name;
    uint8_t group;
};

#define TARGET_PATCHES 20000

// Largest test image (pixels) a screen page reads.
#define TARGET_IMAGE_MAX_PIXELS (64 * 1024 * 1024)
// Entries of the brightness curve.
#define TARGET_CURVE_ENTRIES 65536

// Channel values of one separated patch.
#define TARGET_SEPARATION_CHANNELS 12

// Where the engine hands each line request (normally pdrive_class::send_data); tests and
// benchmarks put a recorder or a null driver here.
typedef int (*target_line_sink)(pdrive_class *driver, void *context);

// The driver's page steps a chart takes; a page sink in place of the driver receives them.
enum target_page_step {
    TARGET_COMPLETE_PAGEINFO = 0,
    TARGET_BEGIN_PAGE = 1,
    TARGET_END_PAGE = 2
};
typedef int (*target_page_sink)(pdrive_class *driver, void *context, int step);

class cmmtarget : public newmem_class {
public:
    // The engine on an open print driver (not owned) and an optional progress stream.
    cmmtarget(pdrive_class *driver, FILE *progress);
    ~cmmtarget();

    // Runs the chart named by command (case ignored); its result, -999 for an unknown name.
    int print_page(const char *command, chart_info *info);

    // ---- elements (prepended; the new element takes the current rotation flag) ----
    // Colour arguments in the order c1, c2, c3, c0. 0, or -4 without memory.
    int add_element(int x, int y, int width, int height, int colour_kind, int c1, int c2, int c3,
                    int c0, int shape);
    int add_rect(int x, int y, int width, int height, int colour_kind, int c1, int c2, int c3, int c0);
    int add_hexagon(int x, int y, int width, int height, int colour_kind, int c1, int c2, int c3,
                    int c0);
    int add_marker(int x, int y, int width, int height, int colour_kind, int c1, int c2, int c3,
                   int c0);
    int add_diamond(int x, int y, int width, int height, int colour_kind, int c1, int c2, int c3,
                    int c0);
    // One character element per character of text, wrapped at wrap_width.
    int add_text(int x, int y, const char *text, int height, int raw, int value);
    // A grey image (copied) drawn as (255 - v, 0, 0, value) per pixel.
    int add_image(int x, int y, int width, int height, const uint8_t *pixels, int image_width,
                  int image_height, int value);
    void set_rotated(int flag) { rotated = flag; }
    // Deletes every element with its image.
    void free_elements();

    // Places and renders the element list into the driver's current page.
    int output_page();

    // ---- the driver information strip (and the profile report of an order) ----
    // Two text lines at y (three with info) of the settings the page prints with; with an
    // order number in info the profile report is sent. 0, or -4 without memory.
    int print_driver_info(chart_info *info, int y);
    // The check value of a chart codes text.
    static int check_value(const char *codes);
    // The ICC value of the strip and the report.
    static int icc_value(int profile_icc_mode, int linmode, int rgb_profile_gamma);

    // ---- profiling charts ----
    // The profiling chart of type 0 "qfprofile", 1 "hqprofile", 4 "greyprofile", 2 "cdprofile"
    // or 3 "hpzprofile" for the page at hand. info gets the ink limit and HQ mode used.
    int print_profile_quillforge(chart_info *info, int type);
    // The full-page layout with the chart-number column (pages of 8000 x 10000 and more).
    int print_profile_large(chart_info *info, int type);
    // The chart-number column's codes of the order number for n patches a column.
    void encode_chart_number(const chart_info *info, int n);
    // Copies a patch table into the patch records (after alloc). 0, or -999 for no table.
    int load_patches(const char *table);

    // ---- raw-ink charts: linearisation, calibration and ink limits ----
    // "calib": a 0..255 ramp per channel and a row of its drop-size levels.
    int print_calibration();
    // "linear"/"prelinear" (test 0), "lintest"/"prelintest" (1): two ramps a channel.
    int print_linearization(chart_info *info, int test);
    // "rgbinklimit": the linearisation ramps of the red, green, blue and black groups.
    int print_rgb_inklimit(chart_info *info, int test);
    // "hplinear9180"/"hplintest9180": the B9180's linearisation chart.
    int print_linearization_hp_b9180(chart_info *info, int test);
    // "hplinear"/"hplintest": the HP 130's linearisation chart.
    int print_linearization_hp_130(chart_info *info, int test);
    // "lingrey"/"lingreytest": grey ramps through the profiling separation.
    int print_grey_linearization(chart_info *info);
    // "inklimit"/"hqinklimit": nine blocks of separated colours for limits 100..300.
    int print_hq_inklimit(chart_info *info);
    // Columns of three channels for total ink limits 200..300 percent.
    int print_inklimit_ladder();
    // A ramp of steps with their marker strips; the value in tenths for colour kinds 7 and 8.
    int add_ramp(int x, int y, int width, int height, int channel, int low, int high, int steps,
                 int colour_kind);
    // The HP chart tone of a for limit b (a itself with the test flag).
    static int hp_tone_value(int selector, int a, int b, int test);
    // The ramp ends in tenths for a channel limit: first end, second start, second end.
    static void limit_ranges(int limit, int *ranges);
    // The colour code and the limit in percent (100 without curves) of a channel.
    int colour_code(int channel) const;
    int channel_limit(int channel) const;

    // ---- screen-printing test pages ----
    // "screenbrightness", "screencalibration", "screeninkvolume": film positives screened
    // line by line with the driver's screens. 0 or the first failure; a test image that
    // cannot be read returns its code before anything is printed.
    int print_screen_brightness();
    int print_screen_calibration();
    int print_screen_inkvolume();
    // Adds the 8-bit grey image of that name in the share directory's "dump" folder as an
    // image element. 0, -4 without memory, -5 when it cannot be opened or read, -999 for
    // another depth than 8 bits or a size beyond TARGET_IMAGE_MAX_PIXELS.
    int print_image(int x, int y, const char *name, int width, int height, int value);
    // Screens the current scan line (line number y of the page) in place.
    void screen_line(int y);
    // The ink-volume steps (percent) for a maximum ink; their number.
    static int inkvolume_steps(int max_ink, const int **steps);

    // ---- evaluation chart, Lab test page and colour-table page (RGB through the driver) ----
    // "eval" (type 0) and "hpzeval" (type 3, the HP Z layout): the 334 reference patches of the
    // accuracy report in rows, with the reference strip.
    int print_evaluation(chart_info *info, int type);
    // "labtest": a* / b* grids at four lightnesses and five lightness ramps, labelled.
    int print_lab_test();
    // "info": the entries of the driver's colour table and a reference row of Lab patches.
    int print_table_info();
    // A patch of a CIELAB colour as RGB of working space 7 (a hexagon with the flag); with the
    // label flag "L,a,b" below it. 0, or -4 without memory.
    int add_lab_patch(int x, int y, int width, int height, int label, double L, double a, double b,
                      int hexagon);
    // An entry of the colour table as raw patches on channels 0 to 5; with the label flag its
    // Lab above it. 0, or -4 without memory.
    int add_table_patch(int x, int y, int width, int height, const matchtable_reference &entry,
                        int label);
    // Copies the evaluation table into the patch records (after alloc).
    void load_evaluation_patches();

    // ---- patch-set tools (no chart command runs them) ----
    // Fills the patch records with the ramps, a white patch and the grid of type 3, 4, 6, 7
    // or 8. 0, or -999 before alloc.
    int generate_patch_set(int type);
    // Drops repeated patches and those of more than 768 ink; sets patch_rows (26 a row).
    void remove_duplicate_patches();
    // Pads to whole rows and orders by brightness, then the halves by hue, interleaved.
    void sort_patches();
    // The order of two patches: by value (0), hue (1) or hue turned by 240 degrees (2).
    static int compare_patches(const target_patch &first, const target_patch &second, int mode);
    // Writes "patches.txt" in the working directory. 0, or -5 when it cannot be opened.
    int write_patch_list();
    // Patches a CMYK profile reproduces within 1 delta E, from "../../icc/isocoated.icc",
    // written to "lab.txt" in the working directory. 0, -4 without memory, -5 for files.
    int evaluation_patches();

    // ---- patch ink separation ----
    // Prepares the multichannel split for the ink set of the driver's page (after hq_mode and
    // hq_flags are set) and sets main_inks for the ink sets that have one.
    void setup_separation(int limit, int *main_inks);
    // The same for a given channel set and colour-match curves (nullptr: none).
    void setup_separation(const channelset &set, const channelcurves *curves, int limit,
                          int *main_inks);
    // Separates one patch of the generic ink model into the channels of the ink set; the record
    // is changed in place. out gets TARGET_SEPARATION_CHANNELS values, not yet clipped.
    void separate_patch(multichannel_ink *ink, int extra, int limit, int main_inks, int32_t *out);
    // A separated value as it is drawn (0..255).
    static int clip_ink(int32_t value) { return value < 0 ? 0 : (value > 255 ? 255 : int(value)); }

    // ---- tables and buffers ----
    int alloc();
    void free_patches();
    int alloc_buffers();
    void free_buffers();

    // The receiver of the page steps (nullptr: the driver's own).
    void set_page_sink(target_page_sink sink, void *context)
    {
        page_sink = sink;
        page_context = context;
    }
    // The receiver of the line requests (nullptr: the driver's send_data).
    void set_line_sink(target_line_sink sink, void *context)
    {
        line_sink = sink;
        sink_context = context;
    }

    pdrive_class *driver;
    target_element *elements;
    uint8_t *scan_buffer;
    int32_t channels;
    uint16_t *raw_buffer;
    int32_t line_width;
    int32_t glyph_width, glyph_height;
    const uint8_t *font;
    int32_t rotated;
    uint8_t ink_direct;
    target_patch *patches;
    int32_t patch_count, patch_rows;
    int32_t hq_mode, hq_flags;
    cmm_class cmm;
    int32_t bbox_width, bbox_height;
    FILE *progress;
    int32_t wrap_width;
    int32_t rows_per_page;
    int32_t compact;
    int32_t chart_number_codes[3][32];
    halftone *halftone1, *halftone2;
    uint16_t *halftone_line;
    int32_t brightness_mode;
    int32_t curve_gamma;
    uint16_t *curve_table;
    // The ink set the separation was set up for.
    int32_t sep_channels, sep_ink_set;
    uint32_t sep_white_channels;   // bit i: channel i is a DTF white channel

private:
    struct page_walk;

    int place_elements();
    int render_lines(page_walk &walk);
    void draw_line(int y, uint32_t background, size_t raw_stride, page_walk &walk);
    int send_line(uint32_t command, uint32_t repeat);
    void draw_shape_line(const target_element *e, int row, page_walk &walk);
    void draw_bitmap(const target_element *e, int row, page_walk &walk);
    void draw_span(const target_element *e, int64_t from, int64_t width, page_walk &walk);
    int raw_channel_ok(int channel, page_walk &walk);
    void drop_rendered(int line);
    int profile_report_server(const chart_info *info, const char *codes, const char *printer,
                              const char *paper, int icc_value);

    int page_step(int step);
    // Begins page `page` of a chart whose rows (or columns) run `per_page` a page: the first
    // and the count of this page's rows; pages after the first begin a new printer page.
    int next_chart_page(int page, int per_page, int total, int *first, int *count);
    // Ends a chart page: its elements printed when r is 0, the page ended and its elements
    // freed; the first failure, else the page end's result.
    int end_chart_page(int r);
    // Neutral colour adjustments, colour input and a new unrotated page for a reference chart.
    int begin_neutral_chart();
    int profile_setup(chart_info *info, int *type, int *main_inks);
    int add_separated_patch(int x, int y, int width, int height, int shape, const target_patch &patch,
                            int limit, int main_inks, int *kcm);
    int add_black_point_strip(int x0, int y, int n, int limit);
    int begin_raw_chart(int input_mode);
    int finish_raw_chart(int result);
    int add_linearisation_ramps(int channel, int y, int test);
    int read_test_image(const char *name, uint8_t **bitmap, int *width, int *height);
    // The screen page's colour mode and page information, then its test image.
    int open_screen_image(const char *name, uint8_t **bitmap, int *width, int *height);
    int add_image_bitmap(int x, int y, int width, int height, uint8_t *bitmap, int image_width,
                         int image_height, int value);
    int begin_screen_page(int second_screen, int max_ink);
    int finish_screen_page(int result);
    void free_screens();
    void build_curve(int gamma);

    target_line_sink line_sink;
    void *sink_context;
    target_page_sink page_sink;
    void *page_context;
};

#endif
