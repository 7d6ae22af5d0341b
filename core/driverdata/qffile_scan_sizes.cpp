// Paper handling of a description: page sizes (with the user's sizes, borderless pairs, size
// choices and roll widths), feeds, trays, duplex modes, and the user's halftone screens.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/stringpool_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

// The widths offered on roll feeds, narrowest first.
const desc_roll_width roll_width_table[] = {
    {"11\"", 11000},           {"11.69\" A3 297mm", 11693}, {"12\"", 12000},
    {"16.54\" A2 420mm", 16535}, {"17\"", 17000},           {"23.39\" A1 594mm", 23386},
    {"24\"", 24000},           {"33.11\" A0 841mm", 33110}, {"36\"", 36000},
    {"40\"", 40000},           {"42\"", 42000},             {"44\"", 44000},
};

// An item of a page size entry with several values: the messages for a missing item and for
// each missing value after the first.
struct size_values_row {
    const char *item;
    int required;               // 1: the item must be present
    int needed;                 // values the item must have when present
    const char *missing_item;   // error for a missing required item
    const char *missing_value[4];
};

// Each row's missing_value is indexed by the number of values found, so slot 0 stays null. Margins
// with two values, for example, reports slot 2, the missing top margin.
const size_values_row minsize_row = {
    "MinSize", 0, 2, nullptr, {nullptr, "qffile_class::scan_pagesizes: param 'minsize/height' not found"}};
const size_values_row size_row = {
    "Size", 1, 2, "qffile_class::scan_pagesizes: item 'size' not found",
    {nullptr, "qffile_class::scan_pagesizes: param 'size/height' not found"}};
const size_values_row margins_row = {
    "Margins", 1, 4, "qffile_class::scan_pagesizes: item 'margins' not found",
    {nullptr, "qffile_class::scan_pagesizes: param 'margins/right' not found",
     "qffile_class::scan_pagesizes: param 'margins/top' not found",
     "qffile_class::scan_pagesizes: param 'margins/bottom' not found"}};
const size_values_row offset_row = {
    "Offset", 0, 2, nullptr, {nullptr, "qffile_class::scan_pagesizes: param 'offset/y' not found"}};
const size_values_row scale_row = {
    "Scale", 0, 2, nullptr, {nullptr, "qffile_class::scan_pagesizes: param 'scale/y' not found"}};
const size_values_row cdmask_row = {
    "CDMask", 0, 2, nullptr, {nullptr, "qffile_class::scan_pagesizes: param 'cdmask_outer' not found"}};

// Reads the values of one such item into values: 1 (logged) when they are incomplete, else 0;
// *present tells whether the item exists.
int read_size_values(ini_class *c, const size_values_row &row, int32_t *values, int *present)
{
    // At most row.needed values are requested, so the caller's array must hold that many. A
    // negative result means the item does not exist, which is an error only for a required row.
    int n = opt_lengths(c, row.item, values, row.needed);
    *present = n >= 0;
    if (n < 0) {
        // A missing optional item leaves values untouched, so callers must test *present before
        // they use them or keep their defaults.
        if (!row.required)
            return 0;
        g_os->printerror(row.missing_item);
        return 1;
    }
    if (n >= row.needed)
        return 0;
    // An item always has a first value; the first missing one is reported.
    g_os->printerror(row.missing_value[n > 0 ? n : 1]);
    return 1;
}

// Inserts a width into the ascending list without duplicates, while there is room.
void add_borderless_width(printer_description *d, int32_t width)
{
    int n = d->borderless_width_count;
    int i = 0;
    while (i < n && d->borderless_widths[i] < width)
        i++;
    if ((i < n && d->borderless_widths[i] == width) || n >= QF_DESC_MAX_BORDERLESS_WIDTHS)
        return;
    std::memmove(&d->borderless_widths[i + 1], &d->borderless_widths[i],
                 (size_t)(n - i) * sizeof(int32_t));
    d->borderless_widths[i] = width;
    d->borderless_width_count = n + 1;
}

// A screen item and the field it fills, in reading order.
struct screen_item_row {
    const char *item;
    int32_t desc_screen::*field;
};

// Every item here is required. The order decides which missing item is reported first, because
// scan_screens stops at the first one it cannot read.
const screen_item_row screen_items[] = {
    {"CartridgeID", &desc_screen::cartridge_id},
    {"PaperID", &desc_screen::paper_id},
    {"QualityID", &desc_screen::quality_id},
    {"LPI", &desc_screen::lpi},
    {"Angle", &desc_screen::angle},
    {"Shape", &desc_screen::shape},
    {"Inksaturation", &desc_screen::ink_saturation},
    {"Multiblack", &desc_screen::multiblack},
    {"HalftoneMode", &desc_screen::halftone_mode},
    {"MinInkdropsize", &desc_screen::min_inkdrop_size},
    {"WidthCorrection", &desc_screen::width_correction},
    {"LengthCorrection", &desc_screen::length_correction},
};

// Logs "qffile_class::scan_screens: item '<key>' not found" and returns 1.
int screen_item_missing(const char *key)
{
    char text[128];
    std::snprintf(text, sizeof(text), "qffile_class::scan_screens: item '%s' not found", key);
    g_os->printerror_text(text);
    return 1;
}

} // namespace

// ---- page sizes ----

int qffile_class::scan_pagesizes(printer_description *d, ini_class *cursor, int32_t *entry,
                                 int32_t *wnumber)
{
    // The next free user id starts afresh with each scan, so the last file scanned decides it.
    next_pagesize_id_ = first_user_id;
    int32_t count = *entry;
    int32_t numbered = 0;  // description sizes taken so far, for the numbering check
    cursor->set_name("qffile_class::scan_pagesizes");
    int result = 0;
    for (const char *s = cursor->first_section(); s; s = cursor->next_section()) {
        int32_t id;
        if (section_number(s, "Size", &id) != 0)
            continue;
        // The id alone separates the two kinds of size. Ids from first_user_id up are the user's
        // and must name their printer; lower ones belong to the description and take part in the
        // numbering check.
        bool user = id >= first_user_id;
        if (user) {
            // This comes before the printer test, so user sizes of other printers also reserve
            // their ids. Ids first_user_id and first_user_id + 4 make the next one first_user_id +
            // 5. The INT32_MAX test keeps the addition from overflowing.
            if (id >= next_pagesize_id_ && id < INT32_MAX)
                next_pagesize_id_ = id + 1;
            const char *printer = opt_text(cursor, "Printer");
            // A user size without a printer ends the whole scan, yet result is still 0, so the
            // sizes read so far are kept and the caller carries on.
            if (!printer)
                break;
            if (support::stricmp(printer, name_) != 0)
                continue;
        } else {
            // Description ids are expected to run 0, 1, 2 and so on. A deviation is only logged
            // and the size is still taken. After a gap such as 0, 1, 3 the sizes that follow in
            // sequence are logged as well, since numbered counts sizes and does not jump to the
            // id.
            if (id != numbered) {
                g_os->printlog_nolf("qffile::scan_pagesizes: pagesize numbers not increasing "
                                    "at %d; printer=%d=",
                                    id, d->printer_number);
                g_os->printlog_text(d->printer_id ? d->printer_id : "");
            }
            numbered++;
        }
        // The test must come before the reference to the next slot is formed. Sizes of other
        // printers have been skipped by now and do not use up room.
        if (count >= QF_DESC_MAX_PAGESIZES) {
            list_full("qffile_class::scan_pagesizes: more than %d page sizes, the rest ignored",
                      QF_DESC_MAX_PAGESIZES);
            break;
        }
        desc_pagesize &e = d->pagesizes[count];
        std::memset(&e, 0, sizeof(e));
        e.id = id;
        e.choice_index = -1;
        opt_number(cursor, "Custom", &e.custom);
        opt_number(cursor, "Type", &e.type);
        // A size without its own WNumber gets the next one from the caller's counter, which moves
        // on only in that case.
        if (opt_number(cursor, "WNumber", &e.wnumber) != 0)
            e.wnumber = (*wnumber)++;
        opt_number(cursor, "DevmodeID", &e.devmode_id);
        opt_number(cursor, "BaseID", &e.base_id);
        e.display_name = opt_text(cursor, "DisplayName");
        e.name = opt_text(cursor, "Name");
        if (!e.name) {
            g_os->printerror("qffile_class::scan_pagesizes: item 'name' not found");
            result = 1;
            break;
        }
        // The label starts as the plain name; pair_borderless_sizes later replaces it for a
        // borderless partner.
        e.label = e.name;
        int32_t v[4];
        int present;
        // These defaults apply when MinSize is missing. They last only for a borderless size or
        // for the first size in the list, because the other sizes take their minimum from the
        // first one below.
        e.min_width = e.min_height = 350;
        if ((result = read_size_values(cursor, minsize_row, v, &present)) != 0)
            break;
        if (present) {
            e.min_width = v[0];
            e.min_height = v[1];
        }
        if ((result = read_size_values(cursor, size_row, v, &present)) != 0)
            break;
        e.width = v[0];
        e.height = v[1];
        if ((result = read_size_values(cursor, margins_row, v, &present)) != 0)
            break;
        e.margin_left = v[0];
        e.margin_right = v[1];
        e.margin_top = v[2];
        e.margin_bottom = v[3];
        if ((result = read_size_values(cursor, offset_row, v, &present)) != 0)
            break;
        if (present) {
            e.offset_x = v[0];
            e.offset_y = v[1];
        }
        e.scale_x = e.scale_y = 10000;
        if ((result = read_size_values(cursor, scale_row, v, &present)) != 0)
            break;
        if (present)
            e.scale_x = e.scale_y = clamp_value(v[0], 0, max_scale, "Scale");
        if ((result = read_size_values(cursor, cdmask_row, v, &present)) != 0)
            break;
        if (present) {
            e.cd_inner = v[0];
            e.cd_outer = v[1];
        }
        // Only description sizes can set these two ids. The first size marked Borderless wins,
        // while a later size with a CDMask replaces an earlier one. present still belongs to the
        // CDMask item here, so no other item may be read in between.
        if (!user) {
            int32_t borderless = 0;
            opt_number(cursor, "Borderless", &borderless);
            if (borderless && d->first_borderless_id == 0)
                d->first_borderless_id = id;
            if (present)
                d->cd_size_id = id;
        }

        // A description size whose four margins are all zero counts as borderless, whatever its
        // Type said. Its stored size is reduced by the overprint on both sides: a width of 8740
        // with overprints of 120 and 120 becomes 8500. That makes it comparable with the normal
        // size in pair_borderless_sizes.
        if (!user && !e.margin_left && !e.margin_right && !e.margin_top && !e.margin_bottom) {
            e.type = 1;
            e.width -= d->overprint[0] + d->overprint[1];
            e.height -= d->overprint[2] + d->overprint[3];
            add_borderless_width(d, e.width);
            e.max_width = e.width;
            e.max_height = e.height;
        } else {
            // The first size in the list sets the limits for the others. When the list is still
            // empty, the entry refers to itself and its own size becomes the maximum, which
            // scan_pagesize_lists later compares with the roll widths.
            const desc_pagesize &first = count > 0 ? d->pagesizes[0] : e;
            e.min_width = first.min_width;
            e.min_height = first.min_height;
            e.max_width = first.width;
            e.max_height = first.height;
        }
        count++;
    }
    *entry = count;
    d->pagesize_count = count;
    return result;
}

// Moves each borderless size directly behind the normal size of exactly the same width and height
// and labels it after that size. Normal A, normal B, borderless A, borderless B becomes A,
// borderless A, B, borderless B. It must run before build_size_choices, which stores positions in
// this list.
int qffile_class::pair_borderless_sizes(printer_description *d, int32_t count)
{
    desc_pagesize *sizes = d->pagesizes;
    for (int32_t i = 1; i < count; i++) {
        const desc_pagesize &normal = sizes[i - 1];
        if (normal.type != 0)
            continue;
        // The search starts at i, so partners already placed further up are not found again.
        int32_t j = i;
        while (j < count &&
               !(sizes[j].type == 1 && sizes[j].width == normal.width &&
                 sizes[j].height == normal.height))
            j++;
        if (j >= count)
            continue;
        // The partner is copied out first because the move writes over its slot. Sizes i to j - 1
        // shift up by one and keep their order; when the partner is already at i, nothing moves.
        desc_pagesize partner = sizes[j];
        std::memmove(&sizes[i + 1], &sizes[i], (size_t)(j - i) * sizeof(desc_pagesize));
        char label[32];
        support::safe_strncpy(label, sizes[i - 1].label, sizeof(label));
        support::safe_strncat(label, " borderless", sizeof(label));
        // The label is built in a local buffer and has to outlive this call, so the entry points
        // to the pool's string.
        partner.label = pool_ ? pool_->add_string(label) : nullptr;
        // Without a pool or a pooled string the partner keeps its own name as label. It is still
        // put back in its slot before the return, since otherwise the list would hold a duplicate
        // and lack the partner.
        if (!partner.label) {
            partner.label = partner.name;
            sizes[i] = partner;
            return QF_NO_MEMORY;
        }
        sizes[i] = partner;
    }
    return QF_OK;
}

// Rebuilds the choices from the finished size list in three passes and links both ways: a choice
// holds list positions, a size holds its choice_index. The passes start at position 1, so size 0
// gets no choice. A size that no pass takes keeps -1.
void qffile_class::build_size_choices(printer_description *d)
{
    d->size_choice_count = 0;
    for (int32_t i = 0; i < d->pagesize_count; i++) {
        d->pagesizes[i].choice_index = -1;
        d->pagesizes[i].borderless_member = 0;
    }
    auto add = [d](int32_t pos, int32_t kind) {
        desc_pagesize &s = d->pagesizes[pos];
        desc_size_choice &c = d->size_choices[d->size_choice_count];
        c.kind = kind;
        c.width = s.width;
        c.height = s.height;
        c.normal_index = kind == QF_SIZE_CHOICE_BORDERLESS ? -1 : pos;
        c.borderless_index = kind == QF_SIZE_CHOICE_BORDERLESS ? pos : -1;
        c.devmode_id = s.devmode_id;
        c.name = s.name;
        c.label = s.label;
        c.display_name = s.display_name;
        // The new choice's position is stored before the count grows, so it matches the slot just
        // filled.
        s.choice_index = d->size_choice_count++;
        s.borderless_member = kind == QF_SIZE_CHOICE_BORDERLESS ? 1 : 0;
    };
    auto custom_kind = [](const desc_pagesize &s) { return s.custom == 2 || s.custom == 3; };

    // Pass 1: normal sizes.
    for (int32_t i = 1; i < d->pagesize_count; i++) {
        const desc_pagesize &s = d->pagesizes[i];
        if (s.id != d->cd_size_id && s.type != 1 && s.type != 2 && !custom_kind(s))
            add(i, QF_SIZE_CHOICE_NORMAL);
    }
    // Pass 2: borderless sizes join a normal choice of (nearly) their size, or stand alone.
    for (int32_t i = 1; i < d->pagesize_count; i++) {
        // Both dimensions may differ by up to 9. A normal choice of 8500 x 11000 takes a
        // borderless size of 8509 x 10991, but not one that is 8510 wide.
        desc_pagesize &s = d->pagesizes[i];
        if (s.type != 1 || custom_kind(s))
            continue;
        int32_t k = 0;
        for (; k < d->size_choice_count; k++) {
            const desc_size_choice &c = d->size_choices[k];
            if (c.kind == QF_SIZE_CHOICE_NORMAL && std::abs(c.width - s.width) <= 9 &&
                std::abs(c.height - s.height) <= 9)
                break;
        }
        if (k < d->size_choice_count) {
            // The changed kind keeps a second borderless size from joining the same choice. The
            // choice keeps the size, name and label of its normal member.
            d->size_choices[k].kind = QF_SIZE_CHOICE_PAIRED;
            d->size_choices[k].borderless_index = i;
            s.choice_index = k;
            s.borderless_member = 1;
        } else {
            add(i, QF_SIZE_CHOICE_BORDERLESS);
        }
    }
    // Pass 3: sizes with the custom values 2 and 3.
    for (int32_t i = 1; i < d->pagesize_count; i++) {
        const desc_pagesize &s = d->pagesizes[i];
        if (!custom_kind(s))
            continue;
        // Types 0, 1 and 2 have a kind of their own. Another type repeats the kind of the choice
        // added before it, or is normal when there is none.
        int32_t kind;
        if (s.type == 1)
            kind = QF_SIZE_CHOICE_BORDERLESS;
        else if (s.type == 2)
            kind = QF_SIZE_CHOICE_TYPE2;
        else if (s.type == 0)
            kind = QF_SIZE_CHOICE_NORMAL;
        else
            kind = d->size_choice_count > 0 ? d->size_choices[d->size_choice_count - 1].kind
                                            : QF_SIZE_CHOICE_NORMAL;
        add(i, kind);
    }
}

// Builds the complete size list in a fixed order: description sizes, pairing, user sizes, then
// choices. scan_feeds must have run before, because roll_feed decides whether roll widths are
// offered. An error returns early with no choices and no roll widths.
int qffile_class::scan_pagesize_lists(printer_description *d)
{
    int32_t entry = 0;
    int32_t wnumber = 256;
    d->pagesize_count = 0;
    d->size_choice_count = 0;
    d->roll_width_count = 0;
    int result = scan_pagesizes(d, description_, &entry, &wnumber);
    if (result != QF_OK)
        return result;
    // Pairing happens before the user's sizes are appended, so those are neither moved nor used as
    // partners.
    result = pair_borderless_sizes(d, entry);
    if (result != QF_OK)
        return result;
    // The user's file is optional; without an open one the description sizes stand alone.
    if (pagesizes_ && pagesizes_->get_file()) {
        result = scan_pagesizes(d, pagesizes_, &entry, &wnumber);
        if (result != QF_OK)
            return result;
    }
    build_size_choices(d);
    // With no borderless width collected, custom borderless sizes have nothing to be based on.
    if (d->borderless_width_count == 0)
        d->custom_borderless = 0;
    if (d->roll_feed && d->pagesize_count > 0) {
        // The ascending table lets the loop stop at the first width that is too large. A maximum
        // of 17000 yields the five rows from 11000 to 17000.
        for (const desc_roll_width &row : roll_width_table) {
            if (row.width > d->pagesizes[0].max_width)
                break;
            d->roll_widths[d->roll_width_count++] = row;
        }
    }
    return QF_OK;
}

// ---- feeds, trays, duplex modes ----

int qffile_class::scan_feeds(printer_description *d)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_feeds");
    d->feed_count = 0;
    d->roll_feed = 0;
    d->cut_roll_feed = 0;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Feed", &id) != 0)
            continue;
        if (d->feed_count >= QF_DESC_MAX_FEEDS) {
            list_full("qffile_class::scan_feeds: more than %d feeds, the rest ignored",
                      QF_DESC_MAX_FEEDS);
            break;
        }
        desc_feed &e = d->feeds[d->feed_count];
        // Cleared first, so that optional items missing from the section read as zero or null.
        std::memset(&e, 0, sizeof(e));
        e.id = id;
        opt_number(c, "DevmodeID", &e.devmode_id);
        e.display_name = opt_text(c, "DisplayName");
        e.name = opt_text(c, "Name");
        if (!e.name) {
            g_os->printerror("qffile_class::scan_feeds: item 'name' not found");
            return 1;
        }
        e.label = e.name;
        // Rolls are recognised by the start of the feed's name, in upper or lower case. One such
        // feed is enough to set roll_feed for the printer.
        if (support::strnicmp(e.name, "Roll", 4) == 0) {
            e.roll = 1;
            d->roll_feed = 1;
        }
        // This longer prefix also begins with "Roll", so a cut roll feed sets both flags.
        if (support::strnicmp(e.name, "Roll Paper (cut", 15) == 0)
            d->cut_roll_feed = 1;
        d->feed_count++;
    }
    return 0;
}

int qffile_class::scan_trays(printer_description *d)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_trays");
    d->tray_count = 0;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Tray", &id) != 0)
            continue;
        if (d->tray_count >= QF_DESC_MAX_TRAYS) {
            list_full("qffile_class::scan_trays: more than %d trays, the rest ignored",
                      QF_DESC_MAX_TRAYS);
            break;
        }
        desc_tray &e = d->trays[d->tray_count];
        e.id = id;
        // Trays have no display name item, and the slot is not cleared as a whole, so the pointer
        // is reset here.
        e.display_name = nullptr;
        e.name = opt_text(c, "Name");
        if (!e.name) {
            g_os->printerror("qffile_class::scan_trays: item 'name' not found");
            return 1;
        }
        d->tray_count++;
    }
    return 0;
}

// Reads the printer's duplex modes, then adds manual modes while the list is short, and sets up
// the page turning choices with their default. No mode in the file gives two manual entries, one
// gives itself plus two, two gives themselves plus the landscape entry, and three or more stay as
// they are.
int qffile_class::scan_duplex(printer_description *d)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_duplex");
    d->duplex_count = 0;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Duplex", &id) != 0)
            continue;
        if (d->duplex_count >= QF_DESC_MAX_DUPLEX) {
            list_full("qffile_class::scan_duplex: more than %d duplex modes, the rest ignored",
                      QF_DESC_MAX_DUPLEX);
            break;
        }
        desc_duplex &e = d->duplex[d->duplex_count];
        e.id = id;
        e.name = opt_text(c, "Name");
        if (!e.name) {
            g_os->printerror("qffile_class::scan_duplex: item 'name' not found");
            return 1;
        }
        d->duplex_count++;
    }
    // HP printers turn the sheets the other way round for manual duplex.
    bool hp = d->module && support::stricmp(d->module, "HP") == 0;
    // The first value is the preferred order and becomes the default when the printer has at most
    // one mode of its own: 3 for HP, 1 for others. Both values are offered in either case.
    const int32_t manual_order[2] = {hp ? 3 : 1, hp ? 1 : 3};
    d->duplex_adjust_count = 0;
    auto add_adjust = [d](int32_t id) {
        d->duplex_adjust[d->duplex_adjust_count].id = id;
        d->duplex_adjust[d->duplex_adjust_count].keyword = duplex_adjust_name(id);
        d->duplex_adjust_count++;
    };
    // duplex_count still holds only the modes from the file here. The second test below sees the
    // count after this branch has added its entry.
    if (d->duplex_count <= 1) {
        d->duplex[d->duplex_count].id = 1;
        d->duplex[d->duplex_count].name = "Manual (portrait)";
        d->duplex_count++;
        d->def_duplex_adjust = manual_order[0];
    } else {
        add_adjust(0);
        d->def_duplex_adjust = 0;
    }
    add_adjust(manual_order[0]);
    add_adjust(manual_order[1]);
    if (d->duplex_count <= 2) {
        d->duplex[d->duplex_count].id = 2;
        d->duplex[d->duplex_count].name = "Manual (landscape)";
        d->duplex_count++;
    }
    return 0;
}

// ---- screens ----

int qffile_class::scan_screens(printer_description *d)
{
    next_screen_id_ = first_user_id;
    d->screen_count = 0;
    if (!screens_ || !screens_->get_file())
        return 0;
    ini_class *c = screens_;
    c->set_name("qffile_class::scan_screens");
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Screen", &id) != 0)
            continue;
        // Screens of other printers count too, so a new id will not clash with theirs in the
        // shared file.
        if (id >= next_screen_id_ && id < INT32_MAX)
            next_screen_id_ = id + 1;
        const char *printer = opt_text(c, "Printer");
        // A screen without a printer ends the scan without an error and keeps the screens read so
        // far.
        if (!printer)
            return 0;
        if (support::stricmp(printer, name_) != 0)
            continue;
        if (d->screen_count >= QF_DESC_MAX_SCREENS) {
            list_full("qffile_class::scan_screens: more than %d screens, the rest ignored",
                      QF_DESC_MAX_SCREENS);
            break;
        }
        desc_screen &e = d->screens[d->screen_count];
        std::memset(&e, 0, sizeof(e));
        e.id = id;
        e.name = opt_text(c, "Name");
        if (!e.name)
            return screen_item_missing("name");
        for (const screen_item_row &row : screen_items)
            if (opt_number(c, row.item, &(e.*row.field)) != 0)
                return screen_item_missing(row.item);
        d->screen_count++;
    }
    return 0;
}
