// HP job and page commands: the printer classification of a page, the PJL job header and
// trailer, the PCL3GUI and PCL page set-up, the large-format set-up and the exit sequences.
#include "printers/hp/hp_class.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pipeline/job_text.h"
#include "support/support.h"
#include "support/version_text.h"

// Channel output orders: channel ids, 15 a slot sent as empty planes, 20 the end.
static const uint8_t order_default[12] = {4, 5, 6, 7, 8, 9, 11, 12, 20, 20, 20, 20};
// Same nine slots as the matte order below, with the first and seventh swapped: here slot one goes
// out empty and id 4 follows id 9.
static const uint8_t order_b9180_photo[12] = {15, 5, 6, 7, 8, 9, 4, 11, 12, 20, 20, 20};
static const uint8_t order_b9180_matte[12] = {4, 5, 6, 7, 8, 9, 15, 11, 12, 20, 20, 20};
// This order has five slots and no empty one, with id 4 behind the colours. The plain order below
// has six slots, which matches the component count of 6 in its ink_sets row.
static const uint8_t order_t2500_photo[12] = {5, 6, 7, 4, 12, 20, 20, 20, 20, 20, 20, 20};
static const uint8_t order_t2500[12] = {4, 5, 6, 7, 15, 12, 20, 20, 20, 20, 20, 20};

// Model-specific ink sets by the paper's second parameter: -1 matches any value not listed
// before it for the same model.
struct hp_ink_set {
    const char *model;
    // Compared with paper_param[1] of the page, not with the paper id.
    int32_t paper_param;
    const uint8_t *order;
    int16_t photo;
    int16_t black_type;
    int16_t components;         // 0 keeps the count of the channels
};

// setup_printer_info stops at the first match, so the -1 row of a model has to stay below its
// numbered rows. A B9180 page whose parameter is neither 1 nor 2 matches nothing and keeps
// order_default and the black type it came with.
static const hp_ink_set ink_sets[] = {
    {"B9180", 1, order_b9180_photo, 1, 4, 0},
    {"B9180", 2, order_b9180_matte, 0, 3, 0},
    {"T2500", 1, order_t2500_photo, 1, 4, 0},
    {"T2500", -1, order_t2500, 0, 3, 6},
};

// Model sets of the conditions.
static const char *const eoj_blank_models[] = {"HP110", "B9180", "Z2100", "Z3100",
                                               "HP4000", "T120", "T520", nullptr};
// setup_large_format leaves out the colour space, print area, job attribute, time stamp and name
// lines for these models, and also the later quality command.
static const char *const no_colorspace_models[] = {"HP130", "HP110", nullptr};

// Matches the whole id, not a prefix. The set has to end with nullptr, because the loop has no
// other bound.
bool hp_model_in(const char *id, const char *const *set)
{
    for (; *set; set++)
        if (support::stricmp(id, *set) == 0)
            return true;
    return false;
}

// PJL keywords by kind: values with their keyword, then the keyword of every other value.
struct pjl_value_row {
    // The kinds follow the callers in setup_large_format: 0 media source, 1 print quality, 2 plain
    // on/off, 3 maximum detail, 4 gloss enhancer, 5 print area, 6 media destination, 7 margins.
    int kind;
    int value;          // ignored for the default row
    bool is_default;
    const char *keyword;
};

// The default row of a kind matches whatever value is asked for, so it must stay the last row of
// its kind; a row placed after it would never be found.
static const pjl_value_row pjl_values[] = {
    {0, 1, false, "TRAY1"},     {0, 2, false, "MANUALFEED"}, {0, 5, false, "TRAY2"},
    {0, 10, false, "REARPATH"}, {0, 11, false, "ROLL1"},     {0, 12, false, "ROLL2"},
    {0, 15, false, "ROLL"},     {0, 0, true, "AUTOSELECT"},  {1, -1, false, "DRAFT"},
    {1, 1, false, "HIGH"},      {1, 2, false, "HIGH"},       {1, 0, true, "NORMAL"},
    {2, 1, false, "ON"},        {2, 0, true, "OFF"},         {3, 2, false, "ON"},
    {3, 0, true, "OFF"},        {4, 1, false, "INKEDAREA"},  {4, 2, false, "FULLPAGE"},
    {4, 0, true, "OFF"},        {5, 1, false, "INKEDAREA"},  {5, 0, true, "FULLSIZE"},
    {6, 1, false, "BIN"},       {6, 2, false, "STACKER"},    {6, 0, true, "AUTOSELECT"},
    {7, 1, false, "SMALLER"},   {7, 0, true, "NORMAL"},
};

// Returns the keyword of the first row that fits. Kind 0 with value 11 gives "ROLL1", while kind 0
// with value 3 passes the numbered rows and ends at the default "AUTOSELECT". The result points to
// static text and must not be freed.
const char *hp_pjl_value(int kind, int value)
{
    for (const pjl_value_row &r : pjl_values)
        if (r.kind == kind && (r.is_default || r.value == value))
            return r.keyword;
    // Reached only for a kind without rows, since kinds 0 to 7 each have a default row.
    return "OFF";
}

// Label settings by setting kind: the field of the label block and its factor.
struct label_kind {
    int kind;
    // A pointer to member lets one loop in dedeziri_init store into a different field for each
    // kind.
    int32_t pageinfo::*field;
    // Distances arrive in tenths of an inch and are kept in thousandths: a gap of 3 is stored as
    // 300, which the job header writes as "0.300". Switches and counts use factor 1.
    int factor;
};

// A setting whose kind is not listed here is passed over by dedeziri_init. The fields have to be
// filled before write_label_header reads them through label_lines.
static const label_kind label_kinds[] = {
    {900, &pageinfo::nlp_cut_after_present, 1},
    {901, &pageinfo::nlp_mode, 1},
    {902, &pageinfo::nlp_print_speed, 1},
    {905, &pageinfo::nlp_gap_between_labels, 100},
    {906, &pageinfo::nlp_leading_edge_adjustment, 100},
    {907, &pageinfo::nlp_mark_adjustment, 100},
    {909, &pageinfo::nlp_left_offset, 100},
    {915, &pageinfo::nlp_units, 1},
    {916, &pageinfo::nlp_mark_mode, 1},
    {917, &pageinfo::nlp_start_print, 1},
    {918, &pageinfo::nlp_auto_present, 1},
    {919, &pageinfo::nlp_print_head_height, 1},
    {920, &pageinfo::nlp_job_hold, 1},
    {921, &pageinfo::nlp_background_spitting, 1},
    {922, &pageinfo::nlp_auto_present_distance, 100},
    {923, &pageinfo::nlp_auto_present_time, 1},
    {924, &pageinfo::nlp_present_speed, 1},
    {925, &pageinfo::nlp_leading_blank_pages, 1},
    {926, &pageinfo::nlp_pause_after_leading_blanks, 1},
    {927, &pageinfo::nlp_trailing_blank_pages, 1},
    {928, &pageinfo::nlp_printer_setting, 1},
};

// Label settings of the job header in their order: name, field, and how the value is
// written (0 "%d", 1 "%.3f" of value / 1000, 2 "%.3f" of value / 100).
struct label_line {
    const char *name;
    int32_t pageinfo::*field;
    int form;
};

// The rows are sent from top to bottom. The row without a name only marks where the quality line
// goes; its field pointer is null too, so the name has to be tested before the field is read.
static const label_line label_lines[] = {
    {"RotateLabels", &pageinfo::nlp_rotate_labels, 0},
    {"BackgroundSpitting", &pageinfo::nlp_background_spitting, 0},
    {"Mode", &pageinfo::nlp_mode, 0},
    {"MarkMode", &pageinfo::nlp_mark_mode, 0},
    {"StartPrint", &pageinfo::nlp_start_print, 0},
    {"GapBetweenLabels", &pageinfo::nlp_gap_between_labels, 1},
    {"MarkAdjustment", &pageinfo::nlp_mark_adjustment, 1},
    {"LeadingEdgeAdjustment", &pageinfo::nlp_leading_edge_adjustment, 1},
    {"LeftOffset", &pageinfo::nlp_left_offset, 1},
    {"Units", &pageinfo::nlp_units, 0},
    {"AutoPresent", &pageinfo::nlp_auto_present, 0},
    {"CutAfterPresent", &pageinfo::nlp_cut_after_present, 0},
    {"AutoPresentDistance", &pageinfo::nlp_auto_present_distance, 1},
    {"AutoPresentTime", &pageinfo::nlp_auto_present_time, 0},
    {"PresentSpeed", &pageinfo::nlp_present_speed, 0},
    {"JobHold", &pageinfo::nlp_job_hold, 0},
    {"PrintSpeed", &pageinfo::nlp_print_speed, 0},
    {"PrinterSetting", &pageinfo::nlp_printer_setting, 0},
    {"PrintHeadHeight", &pageinfo::nlp_print_head_height, 0},
    {"LeadingBlankPages", &pageinfo::nlp_leading_blank_pages, 0},
    {"PauseAfterLeadingBlanks", &pageinfo::nlp_pause_after_leading_blanks, 0},
    {"TrailingBlankPages", &pageinfo::nlp_trailing_blank_pages, 0},
    {nullptr, nullptr, 0},      // PrintQuality: the quality of the mode
    {"ColorMode", &pageinfo::nlp_color_mode, 0},
    {"InkLevel", &pageinfo::nlp_ink_level, 0},
    {"BlackLevel", &pageinfo::nlp_black_level, 0},
    {"Brightness", &pageinfo::nlp_brightness, 0},
    {"Contrast", &pageinfo::nlp_contrast, 0},
    {"CyanAdjustment", &pageinfo::nlp_cyan, 0},
    {"MagentaAdjustment", &pageinfo::nlp_magenta, 0},
    {"YellowAdjustment", &pageinfo::nlp_yellow, 0},
};

// Sunday comes first because tm_wday counts from 0 for Sunday.
static const char *const weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char *hp_class::weekday_name(int wday)
{
    // The second modulo brings negative numbers into range: -1 % 7 is -1, plus 7 is 6, which gives
    // "Sat". A plain remainder would index before the array.
    return weekdays[((wday % 7) + 7) % 7];
}

// Fifteen bytes: five that end the raster, a form feed, and the nine-byte escape that leaves the
// printer language. driver_get_exit_sequence reports that last part as the tail.
static const char exit_sequence[] = "\x1b*rbC\x0c\x1b%-12345X";
// The job end is a PJL command, so the escape that returns the printer to PJL has to come before
// it; the second escape closes the PJL part.
static const char abort_sequence[] = "\x1b%-12345X@PJL EOJ\n\x1b%-12345X";

// Room of the command buffer: the label job header with two 63-character names fits whole.
static const int hp_buffer_size = 8192;

// The pointers and heads start as null because the destructor may run before a document or page
// has allocated anything.
hp_class::hp_class()
    : printer_class(), scratch(nullptr), head_count(0), contone_out(nullptr),
      contone_pixels(nullptr), contone_seed(nullptr), raw_buffer(nullptr)
{
    for (hp_head *&h : heads)
        h = nullptr;
}

// Releases what is left when a job stops early. In the normal course driver_document_end frees
// scratch and driver_page_end frees raw_buffer, and both set the pointer to null, so nothing is
// freed twice here.
hp_class::~hp_class()
{
    free_head_buffers();
    if (scratch)
        g_support->memfree(scratch);
    if (raw_buffer)
        g_support->memfree(raw_buffer);
}

// Tests the id of the document. The model branches of the set-up, start and end methods rest on
// it, so an id that differs in one letter falls to the general branch without an error.
bool hp_class::model(const char *name) const
{
    return support::stricmp(doc_info.id, name) == 0;
}

// Formats into a fixed 256-byte array and appends the result to the command buffer. Text beyond
// 255 characters is cut, and a formatting error appends nothing. A literal percent sign has to be
// doubled here, unlike in buffer_text.
void hp_class::cmd(const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had, which can exceed the array, so
    // the count is limited to the 255 characters really stored.
    buffers(text, n < (int)sizeof(text) ? n : (int)sizeof(text) - 1);
}

// Writes thousandths as a decimal with three places, using integers only, so the decimal point
// does not depend on the locale: 11990 becomes "11.990".
void hp_class::put_milli(int64_t v)
{
    char text[40];
    // The sign is written on its own because the whole part may be zero: -500 has to become
    // "-0.500", and -500 / 1000 alone would lose the minus.
    const char *sign = v < 0 ? "-" : "";
    uint64_t a = v < 0 ? (uint64_t)(-v) : (uint64_t)v;
    std::snprintf(text, sizeof(text), "%s%llu.%03llu", sign, (unsigned long long)(a / 1000),
                  (unsigned long long)(a % 1000));
    buffer_text(text);
}

// Puts the high byte first: 600 is 0x0258 and goes out as 02 58. Bits above the low 16 are
// dropped.
void hp_class::put16(int v)
{
    put_byte((uint8_t)(v >> 8));
    put_byte((uint8_t)v);
}

// Puts the highest of three bytes first: 70000 is 0x011170 and goes out as 01 11 70. Together with
// two leading bytes it fills a five-byte command block.
void hp_class::put24(int v)
{
    put_byte((uint8_t)(v >> 16));
    put_byte((uint8_t)(v >> 8));
    put_byte((uint8_t)v);
}

// Copies the job values that later methods branch on, makes the buffers and sends the job opening.
// Protocol 0 is the PCL3GUI path, 1 the PCL path, and 2 the large-format path, which gets its
// header in setup_large_format for each page.
int hp_class::driver_document_start()
{
    if (doc_info.dump_mode != 0)
        return QF_OK;
    protocol = (int16_t)doc_info.driver_param[0];
    pcl_level = (int16_t)doc_info.driver_param[1];
    duplex_value = (int16_t)doc_info.duplex_param[0];
    copies = (int16_t)doc_info.copies;
    page_count = 0;
    // scratch is kept if an earlier document left it behind, so a second start does not leak it.
    if (!scratch)
        scratch = static_cast<uint8_t *>(g_support->memalloc(512, "hp_c::alloc_h(cbuf)"));
    if (!scratch || alloc_buffer(hp_buffer_size) != 0)
        return QF_NO_MEMORY;
    reset_buffer();
    // These two models get their opening from write_label_header on the first page, because it
    // contains page settings that are not evaluated yet at this point.
    if (model("SPRINT") || model("DEDEZIRI"))
        return write_buffer(0);
    // Below level 40 no PJL line follows the zero bytes, and driver_document_end correspondingly
    // sends no closing escape for protocol 0 there.
    if (protocol == 0) {
        for (int i = 0; i < 512; i++)
            put_byte(0);
        if (pcl_level >= 50) {
            if (model("B9180"))
                buffer_text("\x1b"
                            "E\x1b%-12345X@PJL JOB NAME = \"Morvaly printer driver printing\" \n"
                            "@PJL SET MINIMIZEBOTTOMMARGIN = ON \n"
                            "@PJL ENTER LANGUAGE = PCL3GUI \n");
            else
                buffer_text("\x1b"
                            "E\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\n");
        } else if (pcl_level >= 40) {
            // The literal is broken after \x1b, here and elsewhere, because E is a hexadecimal
            // digit: written together, "\x1bE" would be read as one oversized character code
            // instead of escape and E.
            buffer_text("\x1b"
                        "E\x1b%-12345X@PJL ENTER LANGUAGE=PCLSLEEK\n");
        }
        if (duplex_value != 0)
            cmd("\x1b&l%dS", duplex_value);
    } else if (protocol == 1 && pcl_level >= 140) {
        // Both names end up between quotes on a PJL line, so they are passed through
        // job_text_clean first. The 64-byte arrays also keep these lines well below the 255
        // characters that cmd can write.
        char name[64], user[64];
        job_text_clean(name, sizeof(name), doc_info.job_name, job_text_pjl);
        job_text_clean(user, sizeof(user), doc_info.user_name, job_text_pjl);
        buffer_text("\x1b"
                    "E\x1b%-12345X@PJL JOB\n");
        cmd("@PJL SET JOBNAME = \"%s\"\n", name);
        cmd("@PJL SET USERNAME = \"%s\"\n", user);
        buffer_text("\x1b"
                    "E\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n");
    }
    return write_buffer(0);
}

// Closes the job in the language it was opened in, then ends the transfer. It depends on the
// protocol, level and duplex values taken at the document start and on the page count kept by
// driver_page_end.
int hp_class::driver_document_end()
{
    if (doc_info.dump_mode != 0)
        return QF_OK;
    reset_buffer();
    // An odd count means that the last page was a front side: after three pages the second sheet
    // still has no back, so an extra form feed is sent for it.
    if (protocol == 0 && duplex_value != 0 && (page_count & 1))
        buffer_text("\x1b&l-2H\x0c");
    buffer_text("\x1b"
                "E");
    // The same level limits as in driver_document_start: only a job that was opened with PJL gets
    // a PJL ending.
    if ((protocol == 0 && pcl_level >= 40) || (protocol == 1 && pcl_level >= 140) ||
        protocol == 2) {
        buffer_text("\x1b%-12345X");
        // The order of the tests matters. The page count is written only here, once it is final,
        // and the listed models take a job end without the closing escape before the general
        // protocol 1 case is reached.
        if (model("DEDEZIRI")) {
            cmd("@PJL SET NLP_PageCount=%d\n", page_count);
            buffer_text("@PJL EOJ\n\x1b%-12345X");
        } else if (hp_model_in(doc_info.id, eoj_blank_models)) {
            buffer_text("@PJL EOJ \n");
        } else if (protocol == 1) {
            buffer_text("@PJL EOJ\n\x1b%-12345X");
        }
    }
    int result = write_buffer(0);
    // The transfer is ended even if the last write failed; the write error still takes precedence
    // in the returned value.
    int end = end_transfer();
    if (scratch) {
        g_support->memfree(scratch);
        scratch = nullptr;
    }
    return result != 0 ? result : end;
}

// Returns the full length of 15 whatever the size of the buffer, so a call with a null buffer asks
// for the length. A smaller buffer gets only the first bytes, a negative size gets none, and no
// terminating zero is added.
int hp_class::driver_get_exit_sequence(uint8_t *buffer, int size, int *tail_length)
{
    int n = (int)sizeof(exit_sequence) - 1;
    if (buffer)
        std::memcpy(buffer, exit_sequence, (size_t)(size < n ? (size > 0 ? size : 0) : n));
    // Nine is the length of the closing escape at the end of the sequence, from the escape byte to
    // the X. It has to change if that part of exit_sequence does.
    if (tail_length)
        *tail_length = 9;
    return n;
}

// Hands out a newly allocated copy of 27 bytes without a terminating zero. The class keeps no
// pointer to it, so releasing it is up to the caller. If memory runs out, both output values stay
// untouched.
int hp_class::driver_get_abort_sequence(uint8_t **buffer, int *length)
{
    int n = (int)sizeof(abort_sequence) - 1;
    uint8_t *block = static_cast<uint8_t *>(
        g_support->memalloc((uint32_t)n, "hp::driver_get_abort_sequence"));
    if (!block)
        return QF_NO_MEMORY;
    std::memcpy(block, abort_sequence, (size_t)n);
    *buffer = block;
    *length = n;
    return QF_OK;
}

// Derives all page values from page_info and channel_set, and has to run before check_page, the
// head allocation and the set-up commands. The order inside matters too: channels give planes,
// planes give levels, the resolutions give the ratios and the unit, and the unit gives the
// distances in dots.
int hp_class::setup_printer_info()
{
    const pageinfo &p = page_info;
    // Cleared first because the settings list need not contain these kinds, and a value from the
    // previous page would otherwise stay. If a kind appears twice, the later entry wins.
    print_area = extra_passes = setting_kind4 = margins = 0;
    for (int i = 0; i < QF_PAGE_SETTINGS; i++) {
        int kind = p.setting_value[i][0], value = p.setting_value[i][1];
        if (kind == 2)
            print_area = (int16_t)value;
        else if (kind == 3)
            extra_passes = (int16_t)value;
        else if (kind == 4)
            setting_kind4 = (int16_t)value;
        else if (kind == 5)
            margins = (int16_t)value;
    }
    num_channels = (int16_t)channel_set.numchannels;
    contone = 0;
    vip_bytes = 3;
    contone_type = 0;
    order = order_default;
    economode = (int16_t)p.cartridge_param[0];
    contone_mode = (int16_t)p.cartridge_param[1];
    gloss = (int16_t)p.cartridge_param[2];
    render_mode = (int16_t)p.mode_param[0];
    few_channels = channel_set.numchannels < 4;
    // A starting value only: the contone branches of setup_page and setup_large_format replace it
    // with 15, 10 or 0 when they announce their raster format.
    compression = (protocol == 1 && contone_mode != 0) ? 3 : 2;
    photo = 0;
    mono_config = 0;
    pixel_width = p.printer_width;
    g_os->printlog("hp::setup_printer_info: number of channels=%d", num_channels);
    black_planes = 0;
    added_black = 0;

    if (contone_mode != 0) {
        channel_set.rgb_mode = 1;
        // With protocol 1 contone stays 0 although contone_mode is set, which is why check_page
        // tests both.
        if (protocol == 0 || protocol == 2) {
            contone = 1;
            if (p.color_mode < 2)
                mono_config = 2;
            // Modes 3 and 4 fix the type and four bytes a pixel. For other modes the channel count
            // decides: four channels give type 4 with four bytes, any other count gives type 2
            // with three.
            if (contone_mode == 3 || contone_mode == 4) {
                contone_type = contone_mode;
                vip_bytes = 4;
                g_os->printlog("hp::setup_printer_info: CMYK contone mode=%d", contone_mode);
            } else if (num_channels == 4) {
                vip_bytes = 4;
                contone_type = 4;
                g_os->printlog("hp::setup_printer_info: CMYK contone mode");
            } else {
                contone_type = 2;
                g_os->printlog("hp::setup_printer_info: RGB mode=%d", 1);
            }
        }
        // A mismatch is only logged; the page goes on with the byte count chosen above.
        if (num_channels != vip_bytes)
            g_os->printerror("hp::setup_printer_info: num_channels=%d != vip_bytes=%d",
                             num_channels, vip_bytes);
        // From here on contone data counts as a single channel, with vip_bytes holding the size of
        // its pixel. This also keeps the black channel below from being added, as that needs a
        // count of 3.
        num_channels = 1;
    }
    // Remembers the count before a black channel may be added, so the loop below walks only the
    // channels supplied with the page.
    int walk = channel_set.numchannels;
    // Three-colour pages on these printers get a fourth channel with id 4. Only num_channels grows
    // to 4; channel_set.numchannels stays 3, so loops over that count do not see the new entry.
    if ((protocol == 0 || protocol == 2) && pcl_level >= 45 && num_channels == 3 &&
        walk <= 3) {
        num_channels = 4;
        black_planes = 1;
        added_black = 1;
        channelinfo &k = channel_set.channel[3];
        k.id = 4;
        k.bits = 1;
        k.planes = 1;
        if (protocol == 2) {
            black_planes = 2;
            k.planes = 2;
        }
    }
    // Stays true only if the channels have two planes each and the tested drop size is 100: entry
    // 2 for id 4, entry 1 for the others. One channel that differs is enough to clear it.
    bool two_bit = true;
    color_planes = 0;
    for (int i = 0; i < walk && i < QF_MAX_INK_CHANNELS; i++) {
        const channelinfo &c = channel_set.channel[i];
        if (c.id == 4) {
            black_planes = c.planes;
            two_bit = two_bit && c.planes == 2 && c.drop_size[2] == 100;
        } else {
            if (c.planes > color_planes)
                color_planes = c.planes;
            if (c.planes != 2 || c.drop_size[1] != 100)
                two_bit = false;
        }
    }
    // Four planes are counted as three, so color_levels becomes 8 rather than 16.
    if (color_planes == 4)
        color_planes = 3;
    // Levels are two to the power of the planes: two planes give 4. Without black planes black
    // takes over the colour value, and it does so before the two-bit case lowers the colour levels
    // to 3.
    color_levels = (int16_t)(1 << color_planes);
    black_levels = black_planes ? (int16_t)(1 << black_planes) : color_levels;
    if (two_bit && protocol != 2)
        color_levels = 3;
    // This model takes its levels straight from its first two channels instead of from the plane
    // counts.
    if (model("B9180")) {
        black_levels = channel_set.channel[0].levels;
        color_levels = channel_set.channel[1].levels;
    }
    g_os->printlog("hp::setup_printer_info: black_levels=%d, color_levels=%d black_planes=%d, "
                   "color_planes=%d",
                   black_levels, color_levels, black_planes, color_planes);

    black_dpi_x = (int16_t)p.printer_dpi_x;
    black_dpi_y = (int16_t)p.printer_dpi_y;
    // The separate colour resolution counts only with more than one channel; a value of 0 means
    // the same resolution as black.
    bool several = channel_set.numchannels > 1;
    color_dpi_x = several && p.color_dpi_x ? (int16_t)p.color_dpi_x : black_dpi_x;
    color_dpi_y = several && p.color_dpi_y ? (int16_t)p.color_dpi_y : black_dpi_y;
    // Whole-number division: 1200 over 600 gives 2, but 600 over 1200 gives 0, which check_page
    // then turns down.
    x_ratio = color_dpi_x > 0 ? (int16_t)(black_dpi_x / color_dpi_x) : 0;
    y_ratio = color_dpi_y > 0 ? (int16_t)(black_dpi_y / color_dpi_y) : 0;
    // Rounds to the nearest colour pixel: a width of 4801 at ratio 2 gives (1 + 4801) / 2 = 2401.
    color_width = x_ratio > 0 ? (x_ratio / 2 + pixel_width) / x_ratio : 0;
    components = num_channels;
    if (model("B9180"))
        components = 8;
    // A large-format page with one channel, which includes contone, still announces four
    // components, or six on the HP130. The colour levels follow black because the plane walk need
    // not have found a colour channel.
    if (protocol == 2 && components == 1) {
        components = model("HP130") ? 6 : 4;
        color_levels = black_levels;
    }

    source = (int16_t)p.feed_param[0];
    cutter = (int16_t)p.feed_param[1];
    mediadest = (int16_t)p.tray_param[0];
    size = (int16_t)p.size_param[0];
    quality = (int16_t)p.mode_param[0];
    medium = (int16_t)p.paper_param[0];
    paper_option = (int16_t)p.paper_param[2];
    // Runs after the component count is set, so that a row with a count of its own can override
    // it. The break keeps a later -1 row from replacing an exact match.
    for (const hp_ink_set &s : ink_sets) {
        if (!model(s.model) || (s.paper_param >= 0 && s.paper_param != p.paper_param[1]))
            continue;
        order = s.order;
        photo = s.photo;
        channel_set.black_type = (uint8_t)s.black_type;
        if (s.components)
            components = s.components;
        break;
    }
    // A paper parameter of 0 becomes print mode 1, so 0 is never sent as the mode.
    print_mode = p.paper_param[1] != 0 ? (int16_t)p.paper_param[1] : 1;
    mode_option = (int16_t)p.mode_param[1];
    // A nonzero mode option takes the place of the paper's medium and is also kept as mode_option.
    if (p.mode_param[1] != 0)
        medium = (int16_t)p.mode_param[1];
    if (model("Z3100") && p.paper_param[1] == 0)
        gloss = 0;
    // The vertical colour resolution is the unit of the distances below and is sent to the printer
    // as such by the set-up methods.
    unit = color_dpi_y;
    g_os->printlog("hp::setup_printer_info: components=%d unit=%d mediadest=%d", components,
                   unit, mediadest);
    g_os->printlog("hp::setup_printer_info: black_dpi=%dx%d, color_dpi=%dx%d", black_dpi_x,
                   black_dpi_y, color_dpi_x, color_dpi_y);
    g_os->printlog("hp::setup_printer_info: source=%d size=%d quality=%d medium=%d", source,
                   size, quality, medium);

    borderless = 0;
    first_row = leading_rows = 0;
    spitting = 0;
    spitting_rows = 0;
    // Page distances are thousandths of an inch and are rounded to dots: a margin of 125 at 600
    // dpi gives (75000 + 500) / 1000 = 75.
    top_offset = (p.min_margin_top * unit + 500) / 1000;
    // Dots to 1/720 inch, rounded: 4800 dots at 600 dpi give 5760. The product is formed in 64
    // bits so that wide pages do not overflow.
    width_720 = p.printer_dpi_x > 0
                    ? (int32_t)(((int64_t)p.printer_width * 720 + p.printer_dpi_x / 2) / p.printer_dpi_x)
                    : 0;
    height_720 = p.printer_dpi_y > 0
                     ? (int32_t)(((int64_t)p.printer_height * 720 + p.printer_dpi_y / 2) / p.printer_dpi_y)
                     : 0;
    custom_width = (int32_t)(((int64_t)p.width * unit + 500) / 1000);
    custom_length = (int32_t)(((int64_t)p.height * unit + 500) / 1000);
    // Taken before dedeziri_init, which may change pixel_width to a multiple of 64; line_width
    // keeps the width before that.
    line_width = pixel_width;
    // Has to come after unit, custom_length and pixel_width are set, because the label set-up
    // starts from them and changes them.
    if (model("DEDEZIRI")) {
        int result = dedeziri_init();
        if (result != 0)
            return result;
    }
    // Hundredths of an inch, rounded: 8500 becomes 850. setup_large_format sends them under a unit
    // of 100.
    width_100 = (p.width + 5) / 10;
    length_100 = (p.height + 5) / 10;
    // Four zero margins mean printing to the edge. At 600 dpi the two bleeds are 36 and 38 dots,
    // and a width of 8500 is sent as (8500 - 120) * 600 / 1000 = 5028 dots.
    if (p.margin_left == 0 && p.margin_right == 0 && p.margin_top == 0 && p.margin_bottom == 0) {
        borderless = 1;
        bleed_1 = (unit * 60 + 500) / 1000;
        bleed_2 = (unit * 63 + 500) / 1000;
        custom_width = (int32_t)(((int64_t)(p.width - 120) * unit + 500) / 1000);
        custom_length = (int32_t)(((int64_t)(p.height - 130) * unit + 500) / 1000);
    }
    return QF_OK;
}

// Stores the label settings in page_info, then fits the label to the print head: it limits the
// length, rounds the width, and works out how many empty rows go before the image.
int hp_class::dedeziri_init()
{
    pageinfo &p = page_info;
    for (int i = 0; i < QF_PAGE_SETTINGS; i++)
        for (const label_kind &k : label_kinds)
            if (k.kind == p.setting_value[i][0])
                p.*k.field = p.setting_value[i][1] * k.factor;
    // The longest printable extent, 11.99 inches in dots: 7194 at 600 dpi. The paper width in the
    // job header has the same limit of 11990.
    int32_t c = (unit * 11990 + 500) / 1000;
    // A longer label is cut evenly on both sides: 8000 dots are 806 too many, so printing starts
    // at row 403 and covers 7194 rows.
    if (custom_length > c) {
        first_row = (custom_length - c) / 2;
        p.printer_height = c;
        custom_length = c;
    }
    // Mode 2 rounds the width to the nearest multiple of 64, so 2390 becomes 2368. Mode 1 with a
    // gap below 0.4 inch adds the gap and rounds up: 2400 dots and a gap of 300 at 600 dpi give
    // 2580, then 2624.
    if (p.nlp_mode == 2) {
        pixel_width = custom_width = (p.printer_width + 32) / 64 * 64;
    } else if (p.nlp_mode == 1 && p.nlp_gap_between_labels < 400) {
        pixel_width = custom_width =
            (p.printer_width + (p.nlp_gap_between_labels * unit + 500) / 1000 + 63) / 64 * 64;
    }
    int32_t left = p.nlp_left_offset * unit / 1000;
    int32_t h;
    // Without background spitting the length grows by twice the offset, so that the image can be
    // moved either way, but not beyond the limit c. With it, the extra rows fill the whole extent
    // up to c.
    if (p.nlp_background_spitting == 0) {
        h = 2 * (left < 0 ? -left : left);
        if (custom_length + h > c)
            h = c - custom_length;
    } else {
        spitting = 1;
        spitting_rows = c;
        h = custom_length < c ? c - custom_length : 0;
    }
    custom_length = custom_length + h < c ? custom_length + h : c;
    // Half the added rows centre the image and the offset moves it from there. With h = 120, an
    // offset of 60 leaves no leading rows and an offset of -60 leaves 120.
    leading_rows = h / 2 - left;
    // Adds about a third of an inch, 200 dots at 600 dpi, to the size that is announced; the rows
    // and the pixel width are not affected.
    custom_width += unit * 334 / 1000;
    custom_length += unit * 334 / 1000;
    // Keeps the leading rows and the image together within c. The test for a negative result has
    // to come last, since both the offset and this limit can push the value below zero.
    if (leading_rows + p.printer_height > c)
        leading_rows = c - p.printer_height;
    if (leading_rows < 0)
        leading_rows = 0;
    return QF_OK;
}

// Turns down pages whose geometry the head buffers and the row output cannot take. It runs after
// setup_printer_info and before alloc_head_buffers, so a refused page has allocated no heads and
// sent nothing.
int hp_class::check_page()
{
    // A colour resolution above the black one leaves no ratio to divide by.
    if (x_ratio <= 0 || y_ratio <= 0) {
        g_os->printerror("hp::driver_page_start: colour resolution %dx%d above the black "
                         "resolution %dx%d",
                         color_dpi_x, color_dpi_y, black_dpi_x, black_dpi_y);
        return QF_FAILED;
    }
    // A head holds 8 rows of 8 planes.
    if (y_ratio > 8 || black_planes > 8 || color_planes > 8) {
        g_os->printerror("hp::driver_page_start: %d rows of %d and %d planes do not fit a head",
                         y_ratio, black_planes, color_planes);
        return QF_FAILED;
    }
    // Checked channel by channel because black_planes keeps only the last channel with id 4 and so
    // does not speak for all of them.
    for (int i = 0; i < channel_set.numchannels && i < QF_MAX_INK_CHANNELS; i++) {
        if (channel_set.channel[i].planes > 8) {
            g_os->printerror("hp::driver_page_start: channel %d has %d planes", i,
                             channel_set.channel[i].planes);
            return QF_FAILED;
        }
    }
    // The output order concerns screened channels only. contone_mode is tested as well because
    // protocol 1 leaves contone at 0.
    if (contone || contone_mode)
        return QF_OK;
    // Every screened channel must have its place in the output order, or its head is never
    // sent and the row's closing "W" never comes.
    for (int i = 0; i < num_channels && i < QF_MAX_INK_CHANNELS; i++) {
        int id = channel_set.channel[i].id;
        bool listed = false;
        // The value 20 ends the list and is not a slot. With order_t2500, for instance, id 8 is
        // not found before the first 20 and the page is refused.
        for (int k = 0; k < 12 && order[k] != 20; k++)
            listed = listed || order[k] == id;
        if (!listed) {
            g_os->printerror("hp::driver_page_start: channel id %d has no place in the "
                             "output order",
                             id);
            return QF_FAILED;
        }
    }
    return QF_OK;
}

// Prepares the page and sends its set-up commands. Page values, checks and head buffers come
// first, so an error in them returns before a command is written. In dump mode only the raw header
// mark is reset.
int hp_class::driver_page_start()
{
    if (doc_info.dump_mode != 0) {
        raw_header = 0;
        return QF_OK;
    }
    int result = setup_printer_info();
    if (result == 0)
        result = check_page();
    if (result == 0)
        result = alloc_head_buffers();
    if (result != 0)
        return result;
    row_counter = 0;
    blank_rows = 0;
    seed_valid = 0;
    reset_buffer();
    // Large-format printers get a complete header on each page. The others get the label header,
    // which writes only on the first page of two models, and then the page set-up.
    if (protocol == 2) {
        setup_large_format();
    } else {
        result = write_label_header();
        if (result != 0)
            return result;
        setup_page();
    }
    result = write_buffer(0);
    if (result != 0)
        return result;
    // Moves the image down by the leading rows from dedeziri_init. The loop relies on
    // driver_print_empty_line to advance row_counter.
    if (model("DEDEZIRI")) {
        while (row_counter < leading_rows) {
            result = driver_print_empty_line();
            if (result != 0)
                return result;
        }
    }
    return QF_OK;
}

// Sends the job opening that driver_document_start held back for these two models. It returns at
// once for other models and later pages, and needs the label fields that dedeziri_init has already
// filled.
int hp_class::write_label_header()
{
    if (page_count != 0 || !(model("SPRINT") || model("DEDEZIRI")))
        return QF_OK;
    const pageinfo &p = page_info;
    bool label = model("DEDEZIRI");
    char name[64], user[64];
    job_text_clean(name, sizeof(name), doc_info.job_name, job_text_pjl);
    job_text_clean(user, sizeof(user), doc_info.user_name, job_text_pjl);
    time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    buffer_text("\x1b"
                "E\x1b%-12345X");
    if (label)
        buffer_text("@PJL SET STRINGCODESET=UTF8\n");
    cmd("@PJL JOB NAME=\"%s\"\n", name);
    cmd("@PJL SET JOB NAME=\"%s\"\n", name);
    cmd("@PJL SET USERNAME=\"%s\"\n", user);
    cmd("@PJL SET TIMESTAMP=%04d%02d%02d%02d%02d%02d\n", t.tm_year + 1900, t.tm_mon + 1,
        t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    cmd("@PJL COMMENT=\"%s\"\n", qf_version_text());
    cmd("@PJL COMMENT=\"Job Start Time: %s %s %d %02d:%02d:%02d:00 %d\"\n",
        weekday_name(t.tm_wday), months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min,
        t.tm_sec, t.tm_year + 1900);
    cmd("@PJL COMMENT=\"Username: %s; App Filename: %s;\"\n", user, name);
    if (label) {
        cmd("@PJL SET COPIES=%d\n", copies);
        buffer_text("@PJL SET NLP_PaperWidth=");
        // Width and length are swapped on purpose of the feed direction: the page height lies
        // across the head and is limited to 11990. A page 4000 wide and 6000 high is sent as width
        // 6.000 and length 4.000.
        put_milli(p.height < 11990 ? p.height : 11990);
        buffer_text("\n@PJL SET NLP_PaperLength=");
        put_milli(p.width);
        buffer_text("\n@PJL SET NLP_FullBleedOverspray=");
        // The overspray is kept in hundredths, so the factor 10 brings it to the thousandths that
        // put_milli expects: 12 is written as 0.120.
        put_milli((int64_t)p.nlp_full_bleed_overspray * 10);
        cmd("\n@PJL SET NLP_MediaType=%d\n", p.paper_id);
        for (const label_line &l : label_lines) {
            if (!l.name) {
                cmd("@PJL SET NLP_PrintQuality=%d\n", quality);
                continue;
            }
            if (l.form == 0) {
                cmd("@PJL SET NLP_%s=%d\n", l.name, p.*l.field);
            } else {
                cmd("@PJL SET NLP_%s=", l.name);
                put_milli(p.*l.field);
                put_byte('\n');
            }
        }
        g_os->printlog("hp::setup_page: dedeziri cut_mode=%d, print_mode=%d gap_size=%d, "
                       "top_offset=%d mark_offset=%d",
                       p.nlp_cut_after_present, p.nlp_mode, p.nlp_gap_between_labels,
                       p.nlp_leading_edge_adjustment, p.nlp_mark_adjustment);
    }
    // Everything after this line is read as PCL3GUI, so the PJL settings have to be complete
    // before it.
    buffer_text("@PJL ENTER LANGUAGE=PCL3GUI\n");
    return write_buffer(0);
}

// Describes the raster for screened data: two leading bytes, then six bytes a component, hence 6 *
// 4 + 2 = 26 bytes for four. The first component has the black resolution and levels, the others
// the colour ones. The announced length has to match the bytes written.
void hp_class::raster_configuration_format2()
{
    cmd("\x1b*g%dW", 6 * components + 2);
    put_byte(0x02);
    put_byte((uint8_t)components);
    put16(black_dpi_x);
    put16(black_dpi_y);
    put16(black_levels);
    for (int i = 1; i < components; i++) {
        put16(color_dpi_x);
        put16(color_dpi_y);
        put16(color_levels);
    }
}

// Writes the commands before the first raster row for protocols 0 and 1, choosing them by protocol
// and level. Apart from the raster format, it uses the values as setup_printer_info left them; the
// contone branches also set the compression for the rows that follow.
void hp_class::setup_page()
{
    const pageinfo &p = page_info;
    bool label = model("DEDEZIRI");
    // In duplex the even page counts are fronts. Source, destination, duplex and size are sent for
    // a front only, as the back lies on the same sheet.
    bool front = duplex_value == 0 || (page_count % 2) == 0;
    if (protocol == 1) {
        // The PJL resolution and economy lines are sent once, before the first page. Economy mode
        // 10 is an explicit OFF, 11 is ON with level 2, and other nonzero values are plain ON.
        if (pcl_level >= 140 && page_count == 0) {
            cmd("\x1b"
                "E\x1b%%-12345X@PJL SET RESOLUTION=%d\n",
                unit);
            if (economode != 0) {
                cmd("@PJL SET ECONOMODE=%s\n", economode == 10 ? "OFF" : "ON");
                if (economode == 11)
                    buffer_text("@PJL SET ECONOLEVEL=2\n");
            }
        }
        cmd("\x1b&l%dX", copies);
    }
    if (front && !label)
        cmd("\x1b&l%dH", source);
    if (p.media_id[0]) {
        // strnlen stops at the end of the array in case the id fills it without a zero. The length
        // sent is one more because it includes the letter d: a five-character id is announced as
        // 6.
        size_t n = strnlen(p.media_id, sizeof(p.media_id));
        cmd("\x1b&n%dWd", (int)n + 1);
        buffers(p.media_id, (int)n);
    }
    if (front && mediadest != 0)
        cmd("\x1b&l%dG", mediadest);
    if (front) {
        if (!label)
            cmd("\x1b&l%dS", duplex_value);
        cmd("\x1b&l%dA", size);
    }
    if (protocol == 0) {
        // Levels below 25 know only the quality, levels 25 to 34 add the print mode and option,
        // and from 35 on quality and medium use other commands.
        if (pcl_level < 25) {
            cmd("\x1b*r%dQ", quality);
        } else if (pcl_level < 35) {
            cmd("\x1b*r%dQ", quality);
            cmd("\x1b*o%dD", print_mode);
            cmd("\x1b*o%dQ", mode_option);
            buffer_text("\x1b*b2B");
        } else {
            if (setting_kind4 != 0 && !label) {
                buffer_text("\x1b*o5W");
                put_byte(0x0B);
                put_byte(0x09);
                put_byte(0x00);
                put_byte(0x00);
                put_byte((uint8_t)setting_kind4);
            }
            cmd("\x1b*o%dM", quality);
            cmd("\x1b&l%dM", medium);
            if (!label)
                buffer_text("\x1b*b2B");
        }
    }
    cmd("\x1b&u%dD", unit);
    if (contone || protocol == 0) {
        // Only size 101 carries its own dimensions. Two leading bytes and a 24-bit value make up
        // the five announced bytes.
        if (size == 101) {
            buffer_text("\x1b*o5W");
            put_byte(0x0E);
            put_byte(0x05);
            put24(custom_width);
            buffer_text("\x1b*o5W");
            put_byte(0x0E);
            put_byte(0x06);
            put24(custom_length);
        }
        if (borderless) {
            buffer_text("\x1b*o5W");
            put_byte(0x0E);
            put_byte(0x02);
            put_byte(0x00);
            // A 16-bit bleed needs the zero byte before it to fill the announced five bytes.
            put16(bleed_2);
            buffer_text("\x1b*o5W");
            put_byte(0x0E);
            put_byte(0x01);
            put_byte(0x00);
            put16(bleed_1);
        }
        cmd("\x1b*r%dS", pixel_width);
    }
    if (paper_option != 0 && !label) {
        buffer_text("\x1b*o5W");
        put_byte(0x0D);
        put_byte(0x03);
        put_byte(0x00);
        put16(paper_option);
    }
    if (protocol == 0) {
        if (pcl_level >= 50 && !label)
            buffer_text("\x1b&l-2H");
        if (!label)
            buffer_text("\x1b&l0E\x1b&l0L\x1b*p0Y\x1b*p0X");
    } else {
        cmd("\x1b&l0E\x1b&l0L\x1b*p%dY\x1b*p0X", top_offset);
        cmd("\x1b*c0T\x1b*c%dX\x1b*c%dY", width_720, height_720);
    }
    // From level 35 the raster is described by a configuration block; other cases send the
    // component count or the plain resolution instead.
    if (protocol == 0 && pcl_level >= 35) {
        if (!contone) {
            raster_configuration_format2();
        } else if (contone_type == 4) {
            // Twelve bytes: four leading ones, two 16-bit resolutions and four closing ones. The
            // compression is only stored for the row output here, since the compression command
            // below is not sent for contone.
            buffer_text("\x1b*g12W");
            put_byte(0x06);
            put_byte(0x0E);
            put_byte(0x00);
            put_byte(0x01);
            put16(black_dpi_x);
            put16(black_dpi_y);
            put_byte(0x0F);
            put_byte(0x01);
            put_byte(0x20);
            put_byte(0x01);
            compression = 15;
        } else {
            buffer_text("\x1b*o5W");
            put_byte(0x0B);
            put_byte(0x01);
            put_byte(0x00);
            put_byte(0x00);
            put_byte((uint8_t)mono_config);
            buffer_text("\x1b*g12W");
            put_byte(0x06);
            put_byte(0x07);
            put_byte(0x00);
            put_byte(0x01);
            put16(black_dpi_x);
            put16(black_dpi_y);
            put_byte(0x0A);
            put_byte(0x01);
            put_byte(0x20);
            put_byte(0x01);
            compression = 10;
        }
    } else {
        if (protocol == 0 && pcl_level >= 25)
            cmd("\x1b*r-%dU", components);
        cmd("\x1b*t%dR", unit);
        // Protocol 1 contone did not pass the width command above, because contone is 0 there, so
        // the width is sent here with the render mode and the mono switch.
        if (protocol == 1 && contone_mode != 0) {
            buffer_text("\x1b*v6W");
            const uint8_t cid[6] = {0x00, 0x03, 0x00, 0x08, 0x08, 0x08};
            buffers(cid, 6);
            cmd("\x1b*t%dJ", render_mode);
            cmd("\x1b&b%dM", p.color_mode < 2 ? 1 : 0);
            cmd("\x1b*r%dS", pixel_width);
        }
    }
    // Raster rows may follow only after this start command, so the format, width and resolution
    // have to be sent before it.
    buffer_text("\x1b*r1A");
    if (!contone)
        cmd("\x1b*b%dM", compression);
    buffer_text("\x1b*b0Y");
}

// Writes a full PJL header and the raster set-up for one large-format page. The PJL lines come
// first, then the language switch, then the escape commands, because each part is understood only
// in its own language.
void hp_class::setup_large_format()
{
    const pageinfo &p = page_info;
    char user[64], name[64];
    job_text_clean(name, sizeof(name), doc_info.job_name, job_text_pjl);
    job_text_clean(user, sizeof(user), doc_info.user_name, job_text_pjl);
    time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    bool small_model = hp_model_in(doc_info.id, no_colorspace_models);
    buffer_text("\x1b"
                "E\x1b%-12345X");
    cmd("@PJL SET MEDIASOURCE = %s\n", hp_pjl_value(0, source));
    if (mediadest != 0)
        cmd("@PJL SET MEDIADESTINATION = %s\n", hp_pjl_value(6, mediadest));
    cmd("@PJL SET CUTTER = %s\n", hp_pjl_value(2, cutter));
    // Only option 1 gives ON; any other value gives OFF.
    cmd("@PJL SET RET = %s\n", hp_pjl_value(2, mode_option));
    buffer_text("@PJL SET RENDERMODE = COLOR\n");
    if (!small_model)
        buffer_text("@PJL SET COLORSPACE = DEVICE\n");
    // One quality value feeds two lines: 2 gives maximum detail ON and quality HIGH, 1 gives OFF
    // and HIGH, and -1 gives OFF and DRAFT.
    cmd("@PJL SET MAXDETAIL = %s\n", hp_pjl_value(3, quality));
    cmd("@PJL SET PRINTQUALITY = %s\n", hp_pjl_value(1, quality));
    // Thousandths of an inch to 1/720 inch, with the fraction dropped: 11000 becomes 7920.
    cmd("@PJL SET PAPERLENGTH = %d\n", (int)((int64_t)p.height * 720 / 1000));
    cmd("@PJL SET PAPERWIDTH = %d\n", (int)((int64_t)p.width * 720 / 1000));
    if (!small_model) {
        cmd("@PJL SET PRINTAREA = %s\n", hp_pjl_value(5, print_area));
        cmd("@PJL SET JOBATTR = \"JobAcct1=%s\"\n", user);
        buffer_text("@PJL SET JOBATTR = \"JobAcct2=localhost\"\n");
        buffer_text("@PJL SET JOBATTR = \"JobAcct3=localhost\"\n");
        cmd("@PJL SET JOBATTR = \"JobAcct4=%04d%02d%02d%02d%02d%02d\"\n", t.tm_year + 1900,
            t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        cmd("@PJL SET TIMESTAMP = \"%04d%02d%02d%02d%02d%02d\"\n", t.tm_year + 1900,
            t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        cmd("@PJL SET JOBNAME = \"%s\"\n", name);
        cmd("@PJL SET USERNAME = \"%s\"\n", user);
    }
    if (model("Z2100") || model("Z3100")) {
        if (medium != 0)
            cmd("@PJL SET MEDIAID = %d\n", medium);
        cmd("@PJL SET EXTRAPASSES = %s\n", hp_pjl_value(2, extra_passes));
        cmd("@PJL SET MARGINS = %s\n", hp_pjl_value(7, margins));
        if (model("Z3100"))
            cmd("@PJL SET GLOSSENHANCER = %s\n", hp_pjl_value(4, gloss));
    }
    // This model is sized in HP-GL/2, whose plotter units are 1016 to the inch: 6000 dots at 600
    // dpi give 10160. The height goes first in PS, and the last text returns to PCL for the
    // raster.
    if (model("HP4000")) {
        cmd("@PJL SET RESOLUTION=%d\n", unit);
        buffer_text("@PJL ENTER LANGUAGE=HPGL2\n\x1b"
                    "E\x1b%0B");
        int h = p.printer_dpi_y > 0
                    ? (int)(((int64_t)p.printer_height * 1016 + p.printer_dpi_y / 2) / p.printer_dpi_y)
                    : 0;
        int w = p.printer_dpi_x > 0
                    ? (int)(((int64_t)p.printer_width * 1016 + p.printer_dpi_x / 2) / p.printer_dpi_x)
                    : 0;
        cmd("BP 5,1;IN;PS %d,%d;TR 0;", h, w);
        buffer_text("\x1b%0A\x1b*v1N\x1b*v1O\x1b&a1N");
    } else {
        buffer_text("@PJL ENTER LANGUAGE=PCL3GUI\n");
    }
    if (model("T120"))
        buffer_text("\x1b&l101A");
    if (model("T120") || model("T520")) {
        // The unit of 100 applies to the size values that follow, given in hundredths of an inch.
        // The command after this block sets the real unit again, so the order must be kept.
        buffer_text("\x1b&u100D");
        cmd("\x1b&l%dH", source);
        buffer_text("\x1b*o5W");
        put_byte(0x0E);
        put_byte(0x05);
        put24(width_100);
        buffer_text("\x1b*o5W");
        put_byte(0x0E);
        put_byte(0x06);
        put24(length_100);
        if (cutter == 0) {
            buffer_text("\x1b*o5W");
            const uint8_t b[5] = {0x0E, 0x14, 0x00, 0x00, 0x00};
            buffers(b, 5);
        }
        if (print_area != 0) {
            buffer_text("\x1b*o5W");
            const uint8_t b[5] = {0x0E, 0x15, 0x00, 0x00, 0x01};
            buffers(b, 5);
        }
        buffer_text("\x1b*o5W");
        const uint8_t b[5] = {0x0E, 0x03, 0x00, 0x00, 0x05};
        buffers(b, 5);
    }
    cmd("\x1b&l%dM", medium);
    if (!small_model)
        cmd("\x1b*o%dM", quality);
    cmd("\x1b&u%dD", unit);
    cmd("\x1b*r%dS", pixel_width);
    buffer_text("\x1b*p0Y");
    // Types 2 and 4 share a twelve-byte block and differ in two of its bytes. The compression has
    // to agree with the block: 10 for type 2 and 0 for type 4.
    if (contone_type == 2 || contone_type == 4) {
        buffer_text("\x1b*g12W");
        put_byte(0x06);
        put_byte(contone_type == 2 ? 0x1F : 0x0F);
        put_byte(0x00);
        put_byte(0x01);
        put16(black_dpi_x);
        put16(black_dpi_y);
        put_byte(contone_type == 2 ? 0x0A : 0x00);
        put_byte(0x01);
        put_byte(0x20);
        put_byte(0x01);
        compression = contone_type == 2 ? 10 : 0;
    } else if (contone_type == 3) {
        // Four leading bytes and eight for each component: 36 bytes for four components. The first
        // component is written separately with the black resolution, and the loop adds the others
        // with their index.
        cmd("\x1b*g%dW", 8 * components + 4);
        put_byte(0x07);
        put_byte((uint8_t)components);
        put_byte(0x00);
        put_byte(0x00);
        put16(black_dpi_x);
        put16(black_dpi_y);
        const uint8_t b[4] = {0x01, 0x00, 0x00, 0x00};
        buffers(b, 4);
        for (int i = 1; i < components; i++) {
            put16(color_dpi_x);
            put16(color_dpi_y);
            put_byte(0x01);
            put_byte(0x00);
            put_byte(0x00);
            put_byte((uint8_t)i);
        }
        buffer_text("\x1b*b2M");
    } else {
        raster_configuration_format2();
        buffer_text("\x1b*b2M");
    }
    buffer_text("\x1b*r1A\x1b*b0Y");
}

// Completes the raster, ends the page and releases the head buffers. The buffers are freed and the
// page counted even after an error, so the next page starts from a clean state.
int hp_class::driver_page_end()
{
    if (doc_info.dump_mode != 0) {
        if (raw_buffer) {
            g_support->memfree(raw_buffer);
            raw_buffer = nullptr;
        }
        return QF_OK;
    }
    int result = QF_OK;
    // As many empty lines as black rows fall on one colour row: two at 1200 over 600 dpi. They
    // have to go out before the raster is ended below.
    for (int i = 0; i < y_ratio && result == 0; i++)
        result = driver_print_empty_line();
    // With background spitting the page is filled with empty rows up to the full extent that
    // dedeziri_init put into spitting_rows.
    if (result == 0 && model("DEDEZIRI") && spitting)
        while (result == 0 && row_counter < spitting_rows)
            result = driver_print_empty_line();
    reset_buffer();
    if (protocol == 0 || protocol == 2 || pcl_level >= 140) {
        // This model was set up in HP-GL/2, so its page is ended by returning there and sending PG
        // instead of a form feed.
        if (model("HP4000"))
            buffer_text("\x1b*rC\x1b%0BPG;");
        else
            buffer_text("\x1b*rbC\x0c");
    } else {
        buffer_text("\x1b*rB\x0c");
    }
    int written = write_buffer(0);
    free_head_buffers();
    // Counted only now, so that during the first page the count is still 0, which the first-page
    // headers and the front-side test rely on.
    page_count++;
    return result != 0 ? result : written;
}
