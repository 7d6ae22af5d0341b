// Job-time completion of a page's size: the description's size section or a user page size
// of pagesizes.lst on top of its base size, with borderless enlargement and CD geometry.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstring>

#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

// How deep a chain of user sizes may go (a user size based on a user size ...); a chain
// that returns to itself stops here instead of recursing without end.
const int max_size_chain = 4;

// The size types of user page sizes.
const int32_t size_plain = 0;
// Prints to the edge: margins drop to 0 and the page grows by the overprint.
const int32_t size_borderless = 1;
// The sheet keeps the base size, and the user size just places the disc on it.
const int32_t size_cd = 2;

// Reads an optional pair of numbers: both values when the item has two, the first alone (and
// the error message) when it has one; nothing when the item is missing.
void optional_pair(ini_class *c, const char *item, int32_t *a, int32_t *b, const char *error)
{
    int32_t v[2];
    int n = opt_lengths(c, item, v, 2);
    if (n >= 1)
        *a = v[0];
    if (n >= 2)
        *b = v[1];
    else if (n >= 0)
        g_os->printerror(error);
}

// Reads an optional number that defaults to def when the item is missing; an item without a
// value logs the error and gives def as well.
int32_t optional_number(ini_class *c, const char *item, int32_t def, const char *error)
{
    if (c->select_item(item) != 0)
        return def;
    int32_t value;
    if (c->first_number(&value) != 0) {
        g_os->printerror(error);
        return def;
    }
    return value;
}

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

// The centre of a size between its margins, limited to the lengths driver data may have.
int32_t centre(int32_t size, int32_t near_margin, int32_t far_margin)
{
    // The middle of the span from near_margin to size minus far_margin; the added 1 rounds a half
    // up. Size 2100 with margins 30 and 51 spans 30 to 2049, and (2100 + 30 - 51 + 1) / 2 gives
    // 1040 for the true middle 1039.5.
    int64_t c = ((int64_t)size + near_margin - far_margin + 1) / 2;
    return (int32_t)(c < -max_length ? -max_length : (c > max_length ? max_length : c));
}

// Raises a margin to its minimum, the two compared unsigned.
void raise_margin(int32_t &margin, int32_t minimum)
{
    // A negative margin counts as very large here and so stays as it is.
    if ((uint32_t)margin < (uint32_t)minimum)
        margin = minimum;
}

} // namespace

int qffile_class::complete_pagesize(pageinfo *page, int32_t size_id)
{
    if (!page || !description_)
        return QF_FAILED;
    return complete_pagesize_at(page, size_id, 0);
}

// Reads a built-in size straight from description_. A user size first completes its base into the
// same page and then lays its own values over it. The user branch returns before the last part, so
// the minimum margins, size parameters, size_id and size_mix_black of a user size are those of its
// base. depth counts the user sizes already passed through.
int qffile_class::complete_pagesize_at(pageinfo *page, int32_t size_id, int depth)
{
    static const char name[] = "qffile_class::complete_pageinfo";
    pageinfo *p = page;
    // Extra lengths beyond the edges, in the order left, right, top, bottom. They depend on the
    // module in doc_, so complete_docinfo has to run first.
    int32_t overprint[4];
    if (read_overprint(doc_.module, overprint))
        g_os->printlog("qffile_class::complete_pageinfo: reading overprint from driver file");

    // Ids from first_user_id upwards live in pagesizes_, which may not be open; such a size then
    // fails.
    const bool user = size_id >= first_user_id;
    ini_class *c = user ? pagesizes_ : description_;
    if (!c)
        return QF_FAILED;
    c->set_name(name);
    char section[32];
    std::snprintf(section, sizeof(section), "Size%d", size_id);
    int result = c->select_section(section);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::complete_pageinfo: section 'size' not found");
        return result;
    }

    int32_t base_width = 0, base_height = 0, cx = 0, cy = 0, type = size_plain;
    if (user) {
        int32_t base;
        if (opt_number(c, "BaseID", &base) != 0) {
            g_os->printerror("qffile_class::complete_pageinfo: custom pagesize base id not found");
            return QF_NOT_FOUND;
        }
        // Users at depths 0 to 3 may still name a base, so four user sizes can be chained and a
        // fifth fails. A built-in size at depth 4 is fine, as it doesn't come through here.
        if (depth >= max_size_chain) {
            g_os->printerror("qffile_class::complete_pageinfo: custom pagesize base id loops");
            return QF_FAILED;
        }
        result = complete_pagesize_at(p, base, depth + 1);
        if (result != QF_OK)
            return result;
        // Has to be saved now: reading the user size below overwrites width and height, and a CD
        // size needs the base's again.
        base_width = p->width;
        base_height = p->height;
        // Sizes kept from the job may come from outside: the centre is taken in 64 bits.
        cx = centre(base_width, p->margin_left, p->margin_right);
        cy = centre(base_height, p->margin_top, p->margin_bottom);
        // The base size was read through a cursor: select the user size again.
        c->set_name(name);
        if (c->select_section(section) != 0)
            return QF_NOT_FOUND;
        opt_number(c, "Type", &type);
    }

    const char *size_name = c->getitemstring("Name");
    if (!size_name)
        return QF_NOT_FOUND;
    support::safe_strncpy(p->size_name, size_name, sizeof(p->size_name));

    // The page brings its own width, height and margins, and the sections must not replace them.
    // The base call sees the same flag, so the base width and height of a user size are then the
    // kept ones as well.
    if (p->keep_size) {
        p->margin_bottom2 = p->margin_bottom;
    } else {
        int32_t v[5];
        int n = opt_lengths(c, "Size", v, 2);
        if (n < 0) {
            g_os->printerror("qffile_class::complete_pageinfo: item 'size/size' not found");
            return QF_NOT_FOUND;
        }
        if (n < 2) {
            g_os->printerror("qffile_class::complete_pageinfo: param'size/size' not found");
            return QF_NOT_FOUND;
        }
        p->width = v[0];
        p->height = v[1];
        n = opt_lengths(c, "Margins", v, 5);
        if (n < 0) {
            g_os->printerror("qffile_class::complete_pageinfo: item 'size/margins' not found");
            return QF_NOT_FOUND;
        }
        if (n < 4) {
            g_os->printerror("qffile_class::complete_pageinfo: param'size/margins' not found");
            return QF_NOT_FOUND;
        }
        p->margin_left = v[0];
        p->margin_right = v[1];
        p->margin_top = v[2];
        p->margin_bottom = v[3];
        // The fifth margin is optional and falls back to the bottom margin.
        p->margin_bottom2 = n >= 5 ? v[4] : v[3];
    }
    // The user size's own width and side margins, before a CD size replaces them.
    const int32_t own_width = p->width, own_left = p->margin_left, own_right = p->margin_right;

    // Mask, offsets, scale and minimum size are reset at each level, so what a base size set does
    // not leak into the user size built on it. In the item the value for cd_mask[1] comes first,
    // the one for cd_mask[0] second.
    p->cd_mask[0] = p->cd_mask[1] = 0;
    optional_pair(c, "CDMask", &p->cd_mask[1], &p->cd_mask[0],
                  "qffile_class::complete_pageinfo: param 'cdmask' not found");
    p->offset_left = p->offset_top = 0;
    // 10000 stands for unscaled, which makes the centring terms below 0.
    p->scale_x = p->scale_y = 10000;
    p->min_width = p->min_height = 0;

    if (user) {
        // Forces the flag on even over an ordinary base; the other types keep what the base set.
        if (type == size_borderless)
            p->borderless = 1;
        optional_pair(c, "Offset", &p->offset_left, &p->offset_top,
                      "qffile_class::complete_pageinfo: param'size/offset' not found");
        optional_pair(c, "Scale", &p->scale_x, &p->scale_y,
                      "qffile_class::complete_pageinfo: param'size/scale' not found");
        p->scale_x = clamp_value(p->scale_x, 0, max_scale, "Scale");
        p->scale_y = clamp_value(p->scale_y, 0, max_scale, "Scale");
        g_os->printlog("Custom user pagesize id=%d", size_id);
        g_os->printlog("width=%d height=%d", p->width, p->height);
        g_os->printlog("minmargins left=%d right=%d top=%d bottom=%d", p->min_margin_left,
                       p->min_margin_right, p->min_margin_top, p->min_margin_bottom);
        g_os->printlog("margins left=%d right=%d top=%d bottom=%d", p->margin_left,
                       p->margin_right, p->margin_top, p->margin_bottom);
        g_os->printlog("offset left=%d right=%d scale x=%d y=%d", p->offset_left,
                       p->offset_top, p->scale_x, p->scale_y);
        // A plain size drops the mask even if its section has a "CDMask" item.
        if (type == size_plain) {
            p->cd_mask[0] = p->cd_mask[1] = 0;
        } else if (type == size_borderless) {
            p->margin_left = p->margin_right = p->margin_top = p->margin_bottom = 0;
            p->min_margin_left = p->min_margin_right = p->min_margin_top =
                p->min_margin_bottom = 0;
            p->cd_mask[0] = p->cd_mask[1] = 0;
            // Half of what scaling removes goes to each side, which keeps the image centred: with
            // scale 9000 and width 2000, 1000 * 2000 / 20000 is 100, and an overprint of 25 makes
            // 125. This has to come before the width and height are enlarged, since it needs the
            // original lengths.
            p->offset_left += (int32_t)((10000 - (int64_t)p->scale_x) * p->width / 20000 +
                                        overprint[0]);
            p->offset_top += (int32_t)((10000 - (int64_t)p->scale_y) * p->height / 20000 +
                                       overprint[2]);
            p->width += overprint[0] + overprint[1];
            p->height += overprint[2] + overprint[3];
            g_os->printlog("corrected for borderless: width=%d height=%d", p->width, p->height);
            g_os->printlog("offset corrected to left=%d top=%d", p->offset_left, p->offset_top);
            g_os->printlog("margins corrected to l,r,t,b=%d,%d,%d,%d", p->margin_left,
                           p->margin_right, p->margin_top, p->margin_bottom);
        } else if (type == size_cd) {
            const int32_t d = p->cd_mask[0];
            p->width = base_width;
            p->height = base_height;
            // The offset shifts the disc from the centre cx, limited so that its edge stays
            // outside the minimum margin. With d 1200, cx 1050 and minimum 30 the lower limit is
            // 30 + 600 - 1050 = -420: offset 0 gives a margin of 450, while offset -500 is raised
            // to -420 and gives 30.
            p->margin_left = larger(p->min_margin_left + d / 2 - cx, p->offset_left) + cx - d / 2;
            p->margin_top = larger(p->min_margin_top + d / 2 - cy, p->offset_top) + cy - d / 2;
            // Right and bottom take what is left, so margin, disc and margin add up to the sheet:
            // 2100 - 450 - 1200 gives 450.
            p->margin_right = base_width - p->margin_left - d;
            p->margin_bottom = base_height - p->margin_top - d;
            // From here on the offsets hold how much wider the disc is than the user size's own
            // printable width: with d 1200, own width 1200 and side margins of 10, that is 20. The
            // margins above still need the old offsets, so this must come after them.
            p->offset_left = p->offset_top = d - (own_width - own_left - own_right);
            g_os->printlog("size corrected to %d %d", p->width, p->height);
            g_os->printlog("offset corrected for CD printing to left=%d top=%d", p->offset_left,
                           p->offset_top);
            g_os->printlog("margins corrected to l,r,t,b=%d,%d,%d,%d", p->margin_left,
                           p->margin_right, p->margin_top, p->margin_bottom);
            g_os->printlog("cdmask %d,%d", p->cd_mask[1], p->cd_mask[0]);
        }
        // The right minimum may not exceed the left one: 30 and 50 become 30 and 30. It has to be
        // settled before the margins are raised to their minimums.
        if (p->min_margin_left < p->min_margin_right)
            p->min_margin_right = p->min_margin_left;
        raise_margin(p->margin_left, p->min_margin_left);
        raise_margin(p->margin_right, p->min_margin_right);
        raise_margin(p->margin_top, p->min_margin_top);
        raise_margin(p->margin_bottom, p->min_margin_bottom);
        return QF_OK;
    }

    if (size_id == 0)
        optional_pair(c, "MinSize", &p->min_width, &p->min_height,
                      "qffile_class::complete_pageinfo: param'size/minsize' not found");
    const char *keyword = opt_text(c, "Sizeid");
    support::safe_strncpy(p->size_id, keyword ? keyword : "", sizeof(p->size_id));
    // Without "Minmargins" the minimums equal the margins. A short list replaces them from the
    // front: two numbers change left and right, and the error is logged, but the size is still
    // accepted.
    p->min_margin_left = p->margin_left;
    p->min_margin_right = p->margin_right;
    p->min_margin_top = p->margin_top;
    p->min_margin_bottom = p->margin_bottom;
    int32_t v[4];
    int n = opt_lengths(c, "Minmargins", v, 4);
    if (n >= 0 && n < 4)
        g_os->printerror("qffile_class::complete_pageinfo: param'size/minmargins' not found");
    int32_t *minimum[4] = {&p->min_margin_left, &p->min_margin_right, &p->min_margin_top,
                           &p->min_margin_bottom};
    for (int i = 0; i < n; i++)
        *minimum[i] = v[i];
    p->size_mix_black = optional_number(c, "MixBlack", 0,
                                        "qffile_class::complete_pageinfo: param 'mixblack' not found");
    // Set anew from each built-in section, so a borderless user size can switch it on only after
    // its base has been read.
    p->borderless = optional_number(c, "Borderless", 0,
                                    "qffile_class::complete_pageinfo: param 'borderless' not found");
    n = opt_numbers(c, "Param", v, 4);
    if (n < 0) {
        g_os->printerror("qffile_class::complete_pageinfo: item 'size/param' not found");
        return QF_NOT_FOUND;
    }
    for (int i = 0; i < 4; i++)
        p->size_param[i] = i < n ? v[i] : 0;
    // Four zero margins count as printing to the edge, whatever the Borderless item says. If this
    // size serves as a base, the user level resets these offsets and works out its own.
    if (p->margin_left == 0 && p->margin_right == 0 && p->margin_top == 0 &&
        p->margin_bottom == 0) {
        p->offset_left = overprint[0];
        p->offset_top = overprint[2];
    }
    return QF_OK;
}
