// cmmtarget: the driver information strip that records on a chart the settings it was printed
// with, and the chart codes with their check value that the profile report carries.
#include "calibration/cmmtarget.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "calibration/profile_report.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Sets up to three text lines on a chart page and, for a chart with an order number, sends its
// codes and names to the report endpoint. print_driver_info reads the driver's document and page
// records and its curves, so these must describe the job before it is called. It builds the code
// string, adds the check_value of that string, derives a figure with icc_value and hands the
// results to profile_report_server. Lines grow through append, which cuts an overlong line instead
// of failing.
const char product_name[] = "Quillforge";
const char product_version[] = "3.01-1";
const char report_version[] = "3.01-1 x64";

// The label of each colour code (nullptr: none).
const char *const channel_labels[] = {
    "R:", "G:", "B:", "W:", "K:", "C:", "M:", "Y:", "c:", "m:", nullptr, "k:", "k3:", "k4:", "O:",
    nullptr, nullptr, "b:",
};

// Indexed by linmode 0 to 4; the trailing space parts the name from the first channel label.
const char *const linmode_names[] = {"NoLin ", "Gamma ", "Lab ", "Dens ", "Hybrid "};

// Appends a formatted piece to a fixed line buffer, cut at its end.
__attribute__((format(printf, 3, 4))) void append(char *line, size_t size, const char *format, ...)
{
    const size_t used = std::strlen(line);
    // A full buffer drops the piece. The end is found with strlen, so a caller must terminate the
    // buffer before the first append.
    if (used + 1 >= size)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, size - used, format, args);
    va_end(args);
}

// "first-last" of a measured curve.
void append_curve(char *line, size_t size, int16_t count, const int16_t *values)
{
    if (count > 0)
        append(line, size, "%d-%d", int(values[0]), int(values[count - 1]));
    else
        append(line, size, "%d-%d", 0, 0);
}

} // namespace

// Starts at 7, adds each digit and rotates the 8-bit value left by one after every character.
// Other characters add nothing but still rotate, so dashes and padding count by position: "1-2"
// goes 8 to 16, then 32, then 34 to 68.
int cmmtarget::check_value(const char *codes)
{
    uint8_t value = 7;
    for (const char *c = codes; *c; c++) {
        if (*c >= '0' && *c <= '9')
            value = uint8_t(value + (*c - '0'));
        value = uint8_t((value << 1) | (value >> 7));
    }
    return value;
}

// The base is 100 for profile modes 3 and 4, otherwise 150. With linmode 1 it is scaled by
// 100/gamma in integers, gamma 0 counting as 50: base 150 gives 83 at gamma 180 and 300 at gamma
// 0.
int cmmtarget::icc_value(int profile_icc_mode, int linmode, int rgb_profile_gamma)
{
    int value = profile_icc_mode == 3 || profile_icc_mode == 4 ? 100 : 150;
    if (linmode == 1)
        value = value * 100 / (rgb_profile_gamma == 0 ? 50 : rgb_profile_gamma);
    return value;
}

int cmmtarget::print_driver_info(chart_info *info, int y)
{
    const docinfo &doc = driver->docinfo_rec;
    const pageinfo &p = driver->pageinfo_rec;
    const channelcurves *curves = driver->get_curves();
    const int linmode = curves ? curves->linmode : 0;
    const int height = compact ? 65 : 100;

    char codes[128] = "";
    char profile_codes[128] = "";
    int check = 0, icc = 0;
    if (info) {
        // The order number is padded or cut to exactly 19 characters, and the padding enters the
        // check value. The fifth field packs two values: hq_mode 1 with ink_limit 280 gives 1280.
        std::snprintf(codes, sizeof(codes), "%d-%d-%d-%d-%d-%19.19s", doc.number, p.quality_id,
                      info->paper_class, p.cartridge_id, info->hq_mode * 1000 + info->ink_limit,
                      info->order_number);
        check = check_value(codes);
        // The order number is left out here, but check was computed over it, so these codes still
        // depend on it.
        std::snprintf(profile_codes, sizeof(profile_codes), "%d-%d-%d-%d-%d-%d", doc.number,
                      p.quality_id, info->paper_class, p.cartridge_id,
                      info->hq_mode * 1000 + info->ink_limit, check);
        icc = icc_value(p.profile_icc_mode, linmode, p.rgb_profile_gamma);
    }

    char line[512];
    int day, month, year, hour, minute, second;
    g_os->get_local_time(&day, &month, &year, &hour, &minute, &second);
    line[0] = '\0';
    append(line, sizeof(line), "%s%s %02d.%02d.%02d %02d:%02d %s %s/%s/%s", product_name,
           product_version, day, month, year, hour, minute, doc.driver, p.mode_name,
           p.mode_description, p.curves);
    if (info)
        append(line, sizeof(line), " %s-%d", codes, check);
    int r = add_text(0, y, line, height, 0, 0);

    line[0] = '\0';
    if (info)
        append(line, sizeof(line), "Limit=%d ICC=%d ", info->ink_limit, icc);
    // Missing curves count as linmode 0 without channels. With an unknown linmode the channels
    // show just their label and maximum.
    if (linmode >= 0 && linmode <= 4)
        append(line, sizeof(line), "%s", linmode_names[linmode]);
    else
        g_os->printerror("cmmtarget::print_driver_info: unknown linmode %d", linmode);
    const int count = curves ? std::min<int>(curves->numchannels, QF_MAX_INK_CHANNELS) : 0;
    for (int i = 0; i < count; i++) {
        const channelcurve &ch = curves->channel[i];
        // A colour code beyond the table or without a label still gets its values printed. Code 4
        // with linmode 0 and max 255 reads "K:None,255 ".
        if (ch.color < sizeof(channel_labels) / sizeof(channel_labels[0]) && channel_labels[ch.color])
            append(line, sizeof(line), "%s", channel_labels[ch.color]);
        switch (linmode) {
        case 0: append(line, sizeof(line), "None"); break;
        case 1: append(line, sizeof(line), "%d-%d", int(ch.gamma), int(ch.saturation)); break;
        case 2: append_curve(line, sizeof(line), ch.lvalue_count, ch.lvalues); break;
        case 3: append_curve(line, sizeof(line), ch.density_count, ch.density); break;
        case 4: append_curve(line, sizeof(line), ch.hvalue_count, ch.hvalues); break;
        default: break;
        }
        append(line, sizeof(line), ",%d ", int(ch.max));
    }
    if (r == QF_OK)
        r = add_text(0, y + 100, line, height, 0, 0);

    if (info) {
        line[0] = '\0';
        append(line, sizeof(line), "%s %s, %s Ink:%s/%s Paper:%s/%s", info->order_number,
               info->email, info->name, info->ink_maker, info->ink_name, info->paper_maker,
               info->paper_name);
        if (r == QF_OK)
            r = add_text(0, y + 200, line, height, 0, 0);
        // Does not depend on r, so a text line that failed does not hold back the report.
        if (info->order_number[0])
            profile_report_server(info, profile_codes, doc.driver, p.paper_name, icc);
    }
    if (r != QF_OK)
        g_os->printerror("cmmtarget::print_driver_info: out of memory");
    return r;
}

int cmmtarget::profile_report_server(const chart_info *info, const char *codes, const char *printer,
                                     const char *paper, int icc)
{
    const char *endpoint = g_os->get_report_url();
    if (!endpoint || !*endpoint)
        return QF_OK;
    char icc_text[16];
    std::snprintf(icc_text, sizeof(icc_text), "%d", icc);
    // Matched by position in build_profile_report_url, so the order must stay as it is.
    const char *const values[PROFILE_REPORT_PAIRS] = {
        info->order_number, codes, info->paper_name, info->paper_maker, info->ink_name,
        info->ink_maker, printer, paper, product_name, report_version, icc_text,
    };
    char url[PROFILE_REPORT_URL_MAX];
    build_profile_report_url(endpoint, values, url);
    char origin[QF_PATH_MAX];
    profile_report_origin(url, origin, sizeof(origin));
    // The log gets the origin taken from url, not url itself, which is built from the order number
    // and codes.
    std::string text = std::string("cmmtarget::profile_report_server url='") + origin + "'";
    g_os->printlog_text(text.c_str());
    send_profile_report(url);
    return QF_OK;
}
