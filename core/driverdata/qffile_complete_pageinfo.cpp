// Job-time completion of a page record: feed, tray, paper or user profile, cartridge, the
// print mode that fits cartridge, paper and quality (or the requested resolution), the mode's
// resolutions and weave, the printer settings and the description's defaults.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/malloc_ff.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

// Turns the numbers a page carries into names, parameters and resolutions taken from the
// description. complete_pageinfo runs the steps in a fixed order: page size, feed and tray,
// profile overrides, cartridge, paper, quality by resolution if asked for, mode, settings,
// defaults. Later steps read what earlier ones changed in the same record, such as borderless,
// cd_mask, paper_number and quality_id, so the order can't be changed freely. The steps share the
// cursor description_ and select their own sections on it. The first failure ends the run, and
// page_ is replaced only after full success.
const char cursor_name[] = "qffile_class::complete_pageinfo";

// Reads up to max numbers of a required item into values (the rest cleared): 0, or 1 with
// the error logged when the item is missing.
int required_numbers(ini_class *c, const char *item, int32_t *values, int max,
                     const char *error)
{
    // Room for the longest list requested here, so max must not exceed 5.
    int32_t v[5];
    int n = opt_numbers(c, item, v, max);
    if (n < 0) {
        g_os->printerror(error);
        return 1;
    }
    // The target is written only once the item is known to exist; a missing item leaves the
    // caller's values as they were.
    for (int i = 0; i < max; i++)
        values[i] = i < n ? v[i] : 0;
    return 0;
}

// An optional number with its default; an item without a value logs the error.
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

// Copies an optional text item into a field (empty when absent).
void optional_text(ini_class *c, const char *item, char *field, size_t size)
{
    const char *text = opt_text(c, item);
    support::safe_strncpy(field, text ? text : "", size);
}

// "Borderless" and "Monochrome" of a mode section: 1 when absent or without a value.
int32_t mode_switch(ini_class *c, const char *item)
{
    int32_t value = 1;
    if (c->select_item(item) == 0 && c->first_number(&value) != 0)
        value = 1;
    return value;
}

bool begins_with_mode(const char *name)
{
    // A cheap filter on the first four characters, ignoring case; scan_mode then decides whether
    // the section really counts as a mode.
    return support::strnicmp(name, "Mode", 4) == 0;
}

} // namespace

// Reads the feed section, then the tray section, through the same cursor, so each half must finish
// before the next select. Both need a Name. The feed's Param is required, while the tray's may be
// missing and then stays all 0.
int qffile_class::complete_feed_tray(pageinfo *p)
{
    ini_class *c = description_;
    char section[32];
    std::snprintf(section, sizeof(section), "Feed%d", p->feed_number);
    int result = c->select_section(section);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::complete_pageinfo: section 'feed' not found");
        return result;
    }
    const char *name = c->getitemstring("Name");
    if (!name)
        return QF_NOT_FOUND;
    support::safe_strncpy(p->feed_name, name, sizeof(p->feed_name));
    optional_text(c, "Feedid", p->feed_id, sizeof(p->feed_id));
    if (required_numbers(c, "Param", p->feed_param, 4,
                         "qffile_class::complete_pageinfo: item 'feed/param' not found") != 0)
        return QF_NOT_FOUND;

    std::snprintf(section, sizeof(section), "Tray%d", p->tray_number);
    result = c->select_section(section);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::complete_pageinfo: section 'tray%d' not found",
                         p->tray_number);
        return result;
    }
    name = c->getitemstring("Name");
    if (!name)
        return QF_NOT_FOUND;
    support::safe_strncpy(p->tray_name, name, sizeof(p->tray_name));
    std::memset(p->tray_param, 0, sizeof(p->tray_param));
    opt_numbers(c, "Param", p->tray_param, 4);
    return QF_OK;
}

// Runs after a profile has had its chance to replace cartridge_id. Name, Color, Matchtable and
// Param are required; Overlay falls back to 0.
int qffile_class::complete_cartridge(pageinfo *p)
{
    ini_class *c = description_;
    char section[32];
    std::snprintf(section, sizeof(section), "Cartridge%d", p->cartridge_id);
    int result = c->select_section(section);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::complete_pageinfo: section 'cartridge' not found");
        return result;
    }
    const char *name = c->getitemstring("Name");
    if (!name)
        return QF_NOT_FOUND;
    support::safe_strncpy(p->cartridge_name, name, sizeof(p->cartridge_name));
    result = c->getitemstring("Color", &p->cartridge_color);
    if (result != QF_OK)
        return result;
    const char *table = c->getitemstring("Matchtable");
    if (!table)
        return QF_NOT_FOUND;
    support::safe_strncpy(p->match_table, table, sizeof(p->match_table));
    p->overlay = optional_number(c, "Overlay", 0,
                                 "qffile_class::complete_pageinfo: param'cartridge/overlay' "
                                 "not found");
    return required_numbers(c, "Param", p->cartridge_param, 4,
                            "qffile_class::complete_pageinfo: item 'cartridge/param' not found");
}

// profile_file is null for an ordinary paper. A nonzero profile_named means paper_name already
// holds the profile's name, which the section's own Name must not overwrite.
int qffile_class::complete_paper(pageinfo *p, const char *profile_file, int profile_named)
{
    ini_class *c = description_;
    char section[32];
    std::snprintf(section, sizeof(section), "Paper%d", p->paper_number);
    int result = c->select_section(section);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::complete_pageinfo: section 'paper' not found");
        return result;
    }
    int32_t substitute = 0;
    // A borderless page may be moved to another paper, but just once: the substitute's own
    // substitute item is not looked at, so two papers naming each other can't loop. With paper 3
    // naming 7, everything below is read from Paper7, and since paper_number is now 7 the mode
    // search also looks for modes of paper 7.
    if (p->borderless == 1 && opt_number(c, "BorderlessSubstitutePaper", &substitute) == 0 &&
        substitute > 0) {
        p->paper_number = substitute;
        g_os->printlog("qffile::complete_pageinfo: using substitute borderless paper %d",
                       substitute);
        std::snprintf(section, sizeof(section), "Paper%d", substitute);
        result = c->select_section(section);
        if (result != QF_OK) {
            g_os->printerror("qffile_class::complete_pageinfo: section 'paper' not found");
            return result;
        }
    }
    if (!profile_named) {
        const char *name = c->getitemstring("Name");
        if (!name)
            return QF_NOT_FOUND;
        support::safe_strncpy(p->paper_name, name, sizeof(p->paper_name));
    }
    optional_text(c, "Mediaid", p->media_id, sizeof(p->media_id));
    const char *match = c->getitemstring("Match");
    if (!match)
        return QF_NOT_FOUND;
    // Both fields start with the same text; for a user profile match_name is replaced at the end,
    // while match keeps the paper's own value.
    support::safe_strncpy(p->match, match, sizeof(p->match));
    support::safe_strncpy(p->match_name, match, sizeof(p->match_name));
    if (required_numbers(c, "Param", p->paper_param, 5,
                         "qffile_class::complete_pageinfo: item 'paper/param' not found") != 0)
        return QF_NOT_FOUND;
    result = c->getitemstring("Gamma", &p->gamma);
    if (result != QF_OK)
        return result;
    result = c->getitemstring("Saturation", &p->saturation);
    if (result != QF_OK)
        return result;
    p->paper_mirror = optional_number(c, "Mirrorprint", 0,
                                      "qffile_class::complete_pageinfo: param 'paper/mirror' "
                                      "not found");
    p->screen_gamma = optional_number(c, "Screengamma", 100,
                                      "qffile_class::complete_pageinfo: param 'paper/sc' not "
                                      "found");
    p->grey_photo_in_printer = optional_number(c, "GreyPhotoInPrinter", 0,
                                               "qffile_class::complete_pageinfo: param "
                                               "'paper/gpip' not found");
    p->paper_mix_black = optional_number(c, "MixBlack", 0,
                                         "qffile_class::complete_pageinfo: param "
                                         "'paper/mixblack' not found");
    // A user profile's colour data lies in its own data file.
    if (profile_file)
        support::safe_strncpy(p->match_name, profile_file, sizeof(p->match_name));
    return QF_OK;
}

// Finds quality_id from the resolution in app_dpi_x and app_dpi_y by listing the modes of the
// cartridge and paper in a temporary description. Finding no mode is not an error: quality_id then
// stays as it was and choose_mode works with that.
int qffile_class::quality_by_resolution(pageinfo *p)
{
    void *block = malloc_ff(sizeof(printer_description));
    if (!block) {
        g_os->printerror("qffile_class::complete_pageinfo: out of memory");
        return QF_NO_MEMORY;
    }
    // Built in place in raw memory and released below with free, without a destructor call, so the
    // type must not own anything that needs one. Clearing it makes the counters start at 0.
    printer_description *d = new (block) printer_description();
    std::memset(d, 0, sizeof(*d));
    // The papers of the cartridge and the modes of cartridge and paper, without the colour
    // match check: the page's colour match data is opened later.
    int result = scan_defaults(d);
    if (result == QF_OK)
        result = scan_papers(p->cartridge_id, d, 0, nullptr);
    if (result == QF_OK)
        result = scan_modes(p->cartridge_id, p->paper_number, d, 0);
    // If this paper has no mode for the cartridge, the cartridge's first paper is tried instead,
    // and its id stays in the page.
    if (result == QF_OK && d->mode_count == 0 && d->paper_count > 0) {
        p->paper_id = d->papers[0].id;
        result = scan_modes(p->cartridge_id, p->paper_id, d, 0);
    }
    if (result == QF_OK && d->mode_count > 0) {
        // Compared unsigned, so a negative requested resolution counts as a very large one.
        const uint32_t want_x = (uint32_t)p->app_dpi_x, want_y = (uint32_t)p->app_dpi_y;
        int32_t exact = -1;
        int chosen = 0;
        // exact numbers the equal modes from 0, so resolution_variant 1 means the second match.
        // For modes 360x360, 720x720, 720x720, 1440x720 and a request of 720x720 with variant 1,
        // the first sets chosen to 0, the second makes exact 0, the third makes it 1 and stops
        // with chosen 2. A variant beyond the last match keeps the last match.
        for (int i = 0; i < d->mode_count; i++) {
            const uint32_t x = (uint32_t)d->modes[i].app_dpi_x;
            const uint32_t y = (uint32_t)d->modes[i].app_dpi_y;
            if (x == want_x && y == want_y) {
                exact++;
                chosen = i;
                if (exact == p->resolution_variant)
                    break;
            } else if (x >= want_x && y >= want_y) {
                // Without an exact match, the first mode at least as fine in both directions is
                // taken: a request of 600x600 in that list gives 720x720. The search stops here
                // either way, so the result depends on coarser modes being listed before finer
                // ones.
                if (exact == -1)
                    chosen = i;
                break;
            } else if (exact == -1) {
                // Remembers the latest coarser mode, which is the answer if nothing equal or finer
                // follows.
                chosen = i;
            }
        }
        p->quality_id = d->modes[chosen].quality_id;
    }
    std::free(block);
    return result;
}

// Leaves in taken the name of the mode section whose quality lies nearest to quality_id. A mode
// made for this very paper beats one for any paper, whatever the distances: an own mode 5 away
// replaces a general one that fits exactly. A cartridge or paper of -1 in a mode matches
// everything.
int qffile_class::choose_mode(pageinfo *p, char *taken, int size)
{
    ini_class *c = description_;
    // 999 is both the starting value and the cap on distances, and the comparisons are strict, so
    // a mode 999 or more away is not taken. For quality 10, a mode of quality 1200 is 1190 away,
    // capped to 999, and loses.
    int32_t best_own = 999, best_any = 999;
    bool own_taken = false;
    taken[0] = 0;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t mc, mp, mq;
        if (!begins_with_mode(s) || scan_mode(s, &mc, &mp, &mq) != 0)
            continue;
        const int32_t borderless = mode_switch(c, "Borderless");
        const int32_t monochrome = mode_switch(c, "Monochrome");
        // Drops modes that forbid what the page needs: Borderless 0 on a borderless page, or
        // Monochrome 0 with color_mode below 2. If the wanted quality was 3 and its mode is
        // dropped, a mode of quality 4 met later has distance 0. Distances of modes already passed
        // are not worked out again, and the raised quality_id stays in the page.
        if ((borderless == 0 && p->borderless) || (monochrome == 0 && p->color_mode < 2)) {
            log_with_text("qffile::complete_pageinfo: skipping ", s);
            // The wanted quality moves up, so the next quality's mode is preferred.
            if (mp == p->paper_number && mq == p->quality_id)
                p->quality_id++;
            continue;
        }
        if ((mc != -1 && mc != p->cartridge_id) || (mp != -1 && mp != p->paper_number))
            continue;
        // Taken in 64 bits because the difference of two 32-bit numbers can overflow.
        const int64_t diff = (int64_t)mq - p->quality_id;
        const int32_t distance = (int32_t)(diff < 0 ? (diff < -999 ? 999 : -diff)
                                                    : (diff > 999 ? 999 : diff));
        if (mp != -1) {
            // Strictly nearer, so on a tie the mode met first stays: for quality 5, modes 4 and 6
            // are equally near and the earlier one wins. An own mode at distance 0 can't be beaten
            // and ends the walk.
            if (distance < best_own) {
                best_own = distance;
                own_taken = true;
                support::safe_strncpy(taken, s, size);
                if (distance == 0)
                    break;
            }
        } else if (!own_taken && distance < best_any) {
            // A general mode does not end the walk even at distance 0, since a mode for this paper
            // may still follow and takes precedence.
            best_any = distance;
            support::safe_strncpy(taken, s, size);
        }
    }
    p->exact_mode_match = best_own == 0 || best_any == 0;
    if (!taken[0]) {
        g_os->printerror("qffile_class::complete_pageinfo: section 'mode' not found");
        return 1;
    }
    return 0;
}

// Reads the chosen section into the page. It overwrites app_dpi_x and app_dpi_y, which until now
// held the requested resolution, so quality_by_resolution has to run before it.
int qffile_class::complete_mode(pageinfo *p, const char *section)
{
    ini_class *c = description_;
    if (c->select_section(section) != 0)
        return 1;
    const char *name = c->getitemstring("Name");
    if (!name)
        return 1;
    support::safe_strncpy(p->mode_name, name, sizeof(p->mode_name));
    const char *description = c->getitemstring("Description");
    if (!description)
        return 1;
    support::safe_strncpy(p->mode_description, description, sizeof(p->mode_description));
    const char *curves = c->getitemstring("Curves");
    if (!curves)
        return 1;
    support::safe_strncpy(p->curves, curves, sizeof(p->curves));
    optional_text(c, "Weave", p->weave, sizeof(p->weave));
    if (required_numbers(c, "Param", p->mode_param, 5,
                         "qffile_class::complete_pageinfo: item 'mode/param' not found") != 0)
        return 1;

    // The two resolutions, each an item with an x and a y value.
    struct dpi_item {
        const char *item;
        int32_t *x;
        int32_t *y;
        const char *missing[3];
    };
    const dpi_item items[] = {
        {"ApplicationDPI", &p->app_dpi_x, &p->app_dpi_y,
         {"qffile_class::complete_pageinfo: item 'mode/applicationdpi' not found",
          "qffile_class::complete_pageinfo: param 'mode/xapplicationdpi' not found",
          "qffile_class::complete_pageinfo: param 'mode/yapplicationdpi' not found"}},
        {"PrinterDPI", &p->printer_dpi_x, &p->printer_dpi_y,
         {"qffile_class::complete_pageinfo: item 'mode/printerdpi' not found",
          "qffile_class::complete_pageinfo: param 'mode/xprinterdpi' not found",
          "qffile_class::complete_pageinfo: param 'mode/yprinterdpi' not found"}},
    };
    for (const dpi_item &item : items) {
        int32_t v[2];
        int n = opt_numbers(c, item.item, v, 2);
        if (n < 2) {
            // The count plus one picks the message: -1 (no item) gives entry 0, 0 (no x) gives
            // entry 1, and 1 (no y) gives entry 2.
            g_os->printerror(item.missing[n + 1]);
            return 1;
        }
        *item.x = v[0];
        *item.y = v[1];
    }
    // Colour and dither resolution start as the printer's, and their optional items replace them
    // value by value. With a printer resolution of 1440x720, "DitherDPI" holding just 720 gives a
    // dither resolution of 720x720, as y keeps its start value.
    p->color_dpi_x = p->dither_dpi_x = p->printer_dpi_x;
    p->color_dpi_y = p->dither_dpi_y = p->printer_dpi_y;
    int32_t v[2];
    int n = opt_numbers(c, "PrinterColorDPI", v, 2);
    if (n >= 1)
        p->color_dpi_x = v[0];
    if (n >= 2)
        p->color_dpi_y = v[1];
    n = opt_numbers(c, "DitherDPI", v, 2);
    if (n >= 1)
        p->dither_dpi_x = v[0];
    if (n >= 2)
        p->dither_dpi_y = v[1];
    return 0;
}

// Fills one slot per setting letter. A missing section leaves the slot empty and the loop goes on,
// but a section that exists must have a Name and the chosen Choice item, or the page fails. Needs
// doc_ from complete_docinfo for the module test.
int qffile_class::complete_settings(pageinfo *p)
{
    ini_class *c = description_;
    for (int i = 0; i < QF_PAGE_SETTINGS; i++) {
        p->setting_name[i][0] = 0;
        p->choice_name[i][0] = 0;
        std::memset(p->setting_value[i], 0, sizeof(p->setting_value[i]));
        char section[32];
        // The slot index becomes a letter: 0 reads SettingA, 2 reads SettingC.
        std::snprintf(section, sizeof(section), "Setting%c", 'A' + i);
        if (c->select_section(section) != 0) {
            // The built-in setting applies to slot 0 alone, and a SettingA section in the
            // description takes its place.
            if (i == 0 && support::stricmp(doc_.module, "EPSON") == 0) {
                // Epson printers always offer the print direction as their first setting.
                const int32_t choice = p->setting_choice[0];
                support::safe_strncpy(p->setting_name[0], "Print Direction", QF_NAME_MAX);
                support::safe_strncpy(p->choice_name[0],
                                      choice == 1   ? "Unidirectional"
                                      : choice == 2 ? "Bidirectional"
                                                    : "Default",
                                      QF_NAME_MAX);
                p->setting_value[0][0] = 1;
                p->setting_value[0][1] = choice;
            }
            continue;
        }
        const char *name = opt_text(c, "Name");
        if (!name) {
            g_os->printerror("qffile_class::complete_pageinfo: item 'setting/name' not found");
            return 1;
        }
        support::safe_strncpy(p->setting_name[i], name, QF_NAME_MAX);
        char item[32];
        std::snprintf(item, sizeof(item), "Choice%d", p->setting_choice[i]);
        if (c->select_item(item) != 0) {
            g_os->printerror("qffile_class::complete_pageinfo: item 'setting/choice' not found");
            return 1;
        }
        // Values first (up to four numbers), the choice's name last.
        const char *values[8];
        int count = 0;
        // The name is the last text, however many there are, so once eight slots are used further
        // texts overwrite the last one. Of ten texts, slots 0 to 6 hold the first seven and slot 7
        // the tenth. The pointers are kept across the walk and must stay valid until they are
        // copied below.
        for (const char *v = c->first_param(); v; v = c->next_param())
            values[count < 8 ? count++ : 7] = v;
        if (count == 0) {
            g_os->printerror("qffile_class::complete_pageinfo: param 'setting/choice/name' not "
                             "found");
            return 1;
        }
        // Stops before the last text, which is the name: "1", "2", "High" gives values 1 and 2 and
        // the name High, while a single text is a name without values.
        for (int k = 0; k < count - 1 && k < 4; k++) {
            char *end = nullptr;
            long value = std::strtol(values[k], &end, 10);
            // A text that isn't wholly a number, such as "12a", ends the values; the remaining
            // ones keep the 0 set above.
            if (end == values[k] || *end)
                break;
            p->setting_value[i][k] = (int32_t)value;
        }
        support::safe_strncpy(p->choice_name[i], values[count - 1], QF_NAME_MAX);
    }
    return 0;
}

// Works directly in the caller's record, which therefore changes even when the call fails. On
// success the paper, cartridge and quality in it may differ from those requested, because
// profiles, CD sizes and substitute papers can replace them.
int qffile_class::complete_pageinfo(pageinfo *page)
{
    ini_class *c = description_;
    if (!page || !c)
        return QF_FAILED;
    pageinfo *p = page;
    c->set_name(cursor_name);
    // Comes first because it sets cd_mask and borderless, which decide the paper and the allowed
    // modes below.
    int result = complete_pagesize(p, p->size_number);
    if (result != QF_OK)
        return result;
    // The cursor is shared and the methods called in between may have put another name on it, so
    // it is set again after such calls.
    c->set_name(cursor_name);
    result = complete_feed_tray(p);
    if (result != QF_OK)
        return result;

    // Paper or user profile: a profile brings its paper class's paper, its name, and may fix
    // cartridge and quality.
    char profile_file[QF_PATH_MAX] = "";
    char profile_name[QF_NAME_MAX] = "";
    // -1 means that the profile doesn't fix the value, and the page's own choice stands.
    int32_t cartridge = -1, quality = -1, calibrated = 0, uncalibrated = 0;
    p->paper_number = get_profile_paper(p->paper_id, profile_file, &cartridge, &quality,
                                        &calibrated, &uncalibrated, profile_name);
    const bool profile = p->paper_id >= first_user_id;
    if (profile && profile_name[0])
        support::safe_strncpy(p->paper_name, profile_name, sizeof(p->paper_name));
    // A CD size without a paper of its own gets the paper of class 95. The profile flag was set
    // before this, so it still follows the id that was requested.
    if (p->cd_mask[0] != 0 && p->paper_number == 0) {
        int32_t cd = paperclass2paper(95);
        g_os->printlog("qffile::complete_pageinfo: overriding paper_id %d with %d", p->paper_id,
                       cd);
        p->paper_id = p->paper_number = cd;
    }
    if (cartridge != -1) {
        g_os->printlog("qffile::complete_pageinfo: overriding cartridge_id %d with %d",
                       p->cartridge_id, cartridge);
        p->cartridge_id = cartridge;
    }
    // The profile's quality counts if either calibration flag is set or the page asks for it. The
    // search by resolution is then switched off, as it would replace this quality again.
    if ((calibrated || p->use_profile_quality || uncalibrated) && quality != -1) {
        g_os->printlog("qffile::complete_pageinfo: overriding quality_id %d with %d",
                       p->quality_id, quality);
        p->quality_id = quality;
        p->quality_by_resolution = 0;
    }
    c->set_name(cursor_name);
    result = complete_cartridge(p);
    if (result != QF_OK)
        return result;
    result = complete_paper(p, profile ? profile_file : nullptr, profile && profile_name[0]);
    if (result != QF_OK)
        return result;
    // Runs after complete_paper, so it looks at the modes of a substitute borderless paper when
    // one was taken.
    if (p->quality_by_resolution) {
        result = quality_by_resolution(p);
        if (result != QF_OK)
            return result;
        c->set_name(cursor_name);
    }
    char mode[256];
    result = choose_mode(p, mode, sizeof(mode));
    if (result != QF_OK)
        return result;
    result = complete_mode(p, mode);
    if (result != QF_OK)
        return result;
    result = complete_settings(p);
    if (result != QF_OK)
        return result;
    // These values stand when the Default section or one of its items is missing; the section is
    // optional.
    p->rgb_profile_gamma = 0;
    p->profile_icc_mode = 2;
    if (c->select_section("Default") == 0) {
        opt_number(c, "RgbProfileGamma", &p->rgb_profile_gamma);
        opt_number(c, "ProfileICCMode", &p->profile_icc_mode);
    }
    page_ = *p;
    return QF_OK;
}
