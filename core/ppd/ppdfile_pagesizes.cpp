// ppdfile_class: the page sizes of a PPD file (PageSize, PageRegion, PaperDimension,
// ImageableArea) and the custom page size, in points from the description's 1/1000 inch.
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "support/support.h"

namespace {

// A length in 1/1000 inch as points with two decimals ("595.30").
struct points {
    // Room for the largest 32-bit length: 2147483647 becomes 154618822.58, twelve characters.
    char text[24];
    // The text lives in the object, so points(x).text stays valid until the end of the full
    // expression, which covers the put call it is passed to. Several can appear in one call, as
    // each has its own buffer.
    explicit points(int32_t v)
    {
        // A thousandth of an inch is 72 thousandths of a point, and the 5 rounds to hundredths:
        // 8268 gives 595296 + 5 = 595301, printed as 595.30. The product is 64-bit because large
        // lengths times 72 overflow 32 bits.
        int64_t n = (int64_t)v * 72 + 5;
        bool negative = n < 0;
        if (negative)
            n = -n;
        // The sign is written apart from the digits because the whole part of a value between -1
        // and 0 is 0 and would lose it.
        std::snprintf(text, sizeof(text), "%s%lld.%02lld", negative ? "-" : "",
                      (long long)(n / 1000), (long long)((n / 10) % 100));
    }
};

// The working values of one page size.
struct size_work {
    // In 1/1000 inch like the description. Scaling and moving work on these copies, so the
    // description's sizes keep their values.
    int32_t width, height, left, right, top, bottom;
    // True when the size is a choice in the lists; the later loops skip the others.
    bool written;
};

// Two sizes whose widths and heights both differ by less than this share a PPD size name
// in CUPS' eyes; the later one is moved apart.
const int32_t size_separation = 70;

int32_t abs32(int32_t v)
{
    return v < 0 ? -v : v;
}

} // namespace

// An unknown id gives the first entry, which is the custom size and is not written as a choice.
// Null means there are no sizes.
const desc_pagesize *ppdfile_class::pagesize_by_id(int32_t id) const
{
    if (desc_->pagesize_count <= 0)
        return nullptr;
    for (int i = 0; i < desc_->pagesize_count; i++)
        if (desc_->pagesizes[i].id == id)
            return &desc_->pagesizes[i];
    return &desc_->pagesizes[0];
}

// Built-in sizes are named by their name, user sizes by their id. The result is in the shared
// keyword_ buffer.
const char *ppdfile_class::pagesize_keyword_by_id(int32_t id)
{
    const desc_pagesize *size = pagesize_by_id(id);
    if (!size) {
        keyword_[0] = 0;
    } else if (size->id < qffile_class::first_user_id) {
        support::safe_strncpy(keyword_, qffile_class::pagesize_keyword(size->name),
                              sizeof(keyword_));
    } else {
        std::snprintf(keyword_, sizeof(keyword_), "Custom%d", size->id);
    }
    return keyword_;
}

void ppdfile_class::write_pagesizes()
{
    const printer_description &d = *desc_;
    int count = d.pagesize_count < 0 ? 0 : d.pagesize_count;
    if (count > QF_DESC_MAX_PAGESIZES)
        count = QF_DESC_MAX_PAGESIZES;
    size_work work[QF_DESC_MAX_PAGESIZES];
    for (int i = 0; i < count; i++) {
        const desc_pagesize &s = d.pagesizes[i];
        size_work &w = work[i];
        w = {s.width, s.height, s.margin_left, s.margin_right, s.margin_top, s.margin_bottom,
             false};
        // A scale of 10000 leaves a length as it is, and the lengths are divided by it: 8000 with
        // a scale of 12500 becomes 6400. The lower limit also rules out a division by zero.
        if (s.type != 1 && s.scale_x > 100 && s.scale_x < 1000000 && s.scale_y > 100 &&
            s.scale_y < 1000000 && s.scale_x != 10000 && s.scale_y != 10000) {
            w.width = (int32_t)((int64_t)w.width * 10000 / s.scale_x);
            w.left = (int32_t)((int64_t)w.left * 10000 / s.scale_x);
            w.right = (int32_t)((int64_t)w.right * 10000 / s.scale_x);
            w.height = (int32_t)((int64_t)w.height * 10000 / s.scale_y);
            w.top = (int32_t)((int64_t)w.top * 10000 / s.scale_y);
            w.bottom = (int32_t)((int64_t)w.bottom * 10000 / s.scale_y);
        }
        // Entry 0 holds the limits of the custom size and is written by write_custom_pagesize
        // instead.
        w.written = i != 0 && s.type != 3 && (s.custom || s.cd_inner == 0);
        if (!w.written)
            continue;
        // Runs after the scaling because the sizes that reach the PPD are what must be compared.
        // It starts at 1 since entry 0 is no choice.
        for (int j = 1; j < i; j++) {
            if (abs32(work[j].width - w.width) < size_separation &&
                abs32(work[j].height - w.height) < size_separation)
                w.width = (work[j].width < w.width ? work[j].width : w.width) + size_separation;
        }
    }
    // A configuration with a size of its own gives that size's width and height.
    int32_t default_id = d.def_pagesize;
    // The item's id selects the default and its value is the index of the current size. The
    // override comes after the loop above, so the configured width and height are neither scaled
    // nor moved.
    if (prefs_) {
        default_id = prefs_->get_item_id(QFI_PAGESIZE);
        int current = prefs_->get_item_value(QFI_PAGESIZE);
        if (prefs_->get_item_value(QFI_PAGETYPE) != 0 && current >= 0 && current < count) {
            work[current].width = prefs_->get_item_value(QFI_PAGEWIDTH);
            work[current].height = prefs_->get_item_value(QFI_PAGEHEIGHT);
        }
    }
    // The default must name a size of the lists; the custom size stands in otherwise.
    char def[QF_PPD_TEXT];
    support::safe_strncpy(def, "Custom", sizeof(def));
    // An id that is not in the list yields entry 0 here. That entry is never marked as written, so
    // the search below finds nothing and def stays Custom.
    const desc_pagesize *def_size = pagesize_by_id(default_id);
    for (int i = 0; i < count; i++) {
        // Entries are compared by address, so the match is exactly the entry pagesize_by_id found,
        // even if an id occurs twice.
        if (work[i].written && &d.pagesizes[i] == def_size) {
            support::safe_strncpy(def, pagesize_keyword_by_id(def_size->id), sizeof(def));
            break;
        }
    }
    if (std::strcmp(def, "Custom") == 0)
        g_os->printlog("ppdfile::write_pagesizes: default size is no choice, Custom used");

    // PageSize and PageRegion have to offer the same choices, so both come from one loop over the
    // same working values.
    static const char *const options[] = {"PageSize", "PageRegion"};
    for (const char *option : options) {
        open_ui(option, nullptr, 10);
        put("*Default%s: %s\n", option, def);
        for (int i = 0; i < count; i++) {
            if (!work[i].written)
                continue;
            const desc_pagesize &s = d.pagesizes[i];
            char keyword[QF_PPD_TEXT];
            support::safe_strncpy(keyword, pagesize_keyword_by_id(s.id), sizeof(keyword));
            const char *label = ppd_text(s.name, 1, "size", s.display_name);
            put("*%s %s/%s: \"<</morv%s(%s)>>pop <</PageSize[%s %s]/ImagingBBox null", option,
                keyword, label, option, keyword, points(work[i].width).text,
                points(work[i].height).text);
            if (raster_)
                put("/cupsRowCount %d", s.id);
            put(">>setpagedevice\"\n");
        }
        close_ui(option);
        put("\n");
    }

    put("*DefaultPaperDimension: %s\n", def);
    for (int i = 0; i < count; i++) {
        if (!work[i].written)
            continue;
        const desc_pagesize &s = d.pagesizes[i];
        char keyword[QF_PPD_TEXT];
        support::safe_strncpy(keyword, pagesize_keyword_by_id(s.id), sizeof(keyword));
        put("*PaperDimension %s/%s: \"%s %s\"\n", keyword, ppd_text(s.name, 1, "size", s.display_name),
            points(work[i].width).text, points(work[i].height).text);
    }
    put("\n");

    put("*DefaultImageableArea: %s\n", def);
    for (int i = 0; i < count; i++) {
        if (!work[i].written)
            continue;
        const desc_pagesize &s = d.pagesizes[i];
        const size_work &w = work[i];
        char keyword[QF_PPD_TEXT];
        support::safe_strncpy(keyword, pagesize_keyword_by_id(s.id), sizeof(keyword));
        // The area is given as left, bottom, right and top edges measured from the lower left
        // corner, so the right and top margins are subtracted. A width of 8268 with a right margin
        // of 118 gives 8150, printed as 586.80.
        put("*ImageableArea %s/%s: \"%s %s %s %s\"\n", keyword,
            ppd_text(s.name, 1, "size", s.display_name), points(w.left).text,
            points(w.bottom).text, points(w.width - w.right).text,
            points(w.height - w.top).text);
    }
    put("\n");
    write_custom_pagesize();
}

void ppdfile_class::write_custom_pagesize()
{
    if (desc_->pagesize_count <= 0)
        return;
    // A reference into the description itself: the changes below stay in desc_ after the call.
    desc_pagesize &s = desc_->pagesizes[0];
    // A wider right margin is cut to the left one and the width shrinks by the difference: margins
    // 100 and 300 with width 13000 become 100 and 100 with 12800. A second call changes nothing,
    // as the margins are then equal.
    if (s.margin_left < s.margin_right) {
        s.width -= s.margin_right - s.margin_left;
        s.margin_right = s.margin_left;
    }
    put("*NonUIOrderDependency: 11 AnySetup *CustomPageSize\n");
    put("*LeadingEdge Short: \"\"\n");
    put("*DefaultLeadingEdge: Short\n");
    put("*MaxMediaWidth: \"%s\"\n", points(s.width).text);
    put("*MaxMediaHeight: \"%s\"\n", points(s.height).text);
    put("*HWMargins: %s ", points(s.margin_left).text);
    put("%s ", points(s.margin_bottom).text);
    put("%s ", points(s.margin_right).text);
    put("%s\n", points(s.margin_top).text);
    put("*ParamCustomPageSize Width: 1 points %s ", points(s.min_width).text);
    put("%s\n", points(s.width).text);
    put("*ParamCustomPageSize Height: 2 points %s ", points(s.min_height).text);
    put("%s\n", points(s.height).text);
    put("*ParamCustomPageSize WidthOffset: 3 points 0 0\n");
    put("*ParamCustomPageSize HeightOffset: 4 points 0 0\n");
    put("*ParamCustomPageSize Orientation: 5 int 1 1\n");
    // The five parameters are on the stack in their order numbers. Three pops drop orientation and
    // the offsets; then 5 -2 roll lifts width and height over the two marks and the PageSize name
    // into the array.
    put("*CustomPageSize True: \"pop pop pop << /PageSize [ 5 -2 roll ] /ImagingBBox null >> "
        "setpagedevice\"\n");
    put("\n");
}
